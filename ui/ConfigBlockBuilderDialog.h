// ConfigBlockBuilderDialog: builds a configuration block (block 0) field by field or from a named
// preset, showing the block in hexadecimal and what it means as it is built.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/T55x7Config.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace t55::ui {

// One control per field of the block. The widgets belong to the dialog.
struct ConfigBlockBuilderControls {
    QComboBox* presetList = nullptr;  // the named presets, or "custom" for any other block
    QSpinBox* masterKeyBox = nullptr;
    QCheckBox* extendedBox = nullptr;  // only with master key 6 or 9
    QComboBox* basicRateList = nullptr;
    QSpinBox* extendedRateBox = nullptr;  // RF/(2n+2), extended mode only
    QComboBox* modulationList = nullptr;
    QComboBox* pskClockList = nullptr;
    QSpinBox* maxBlockBox = nullptr;
    QCheckBox* passwordBox = nullptr;
    QCheckBox* sequenceTerminatorBox = nullptr;
    QCheckBox* answerOnRequestBox = nullptr;
    QCheckBox* oneTimeProgrammableBox = nullptr;
    QCheckBox* porDelayBox = nullptr;
    QCheckBox* fastWriteBox = nullptr;    // extended mode only
    QCheckBox* inverseDataBox = nullptr;  // extended mode only
    QLabel* hexLabel = nullptr;           // the block as it stands, or why there is none
    QLabel* meaningLabel = nullptr;
    QPushButton* okButton = nullptr;  // only while the fields make a block
    QPushButton* cancelButton = nullptr;
};

class ConfigBlockBuilderDialog final : public QDialog {
    Q_OBJECT

public:
    // Starts from `block`, the value the panel's field holds.
    ConfigBlockBuilderDialog(std::uint32_t block, QWidget* parent);

    const ConfigBlockBuilderControls& controls() const { return c_; }
    // The fields as they stand, and the block they make (nullopt while one cannot be carried).
    core::T55x7Config config() const;
    std::optional<std::uint32_t> block() const;
    // The block as the panel's field takes it: eight upper-case hexadecimal digits.
    QString blockText() const;

private:
    void showBlock(std::uint32_t block);
    void choosePreset(int index);
    // Enables what the mode allows and shows the block the fields make.
    void refresh();

    ConfigBlockBuilderControls c_;
    bool showing_ = false;  // true while showBlock fills the fields
};

}  // namespace t55::ui
