// OldModelSettingsDialog, the dialog that edits the network settings of one old-model reader (a
// model without gateway support) before the main window broadcasts them (cmdSetNetParamsOld).
#pragma once

#include <QDialog>
#include <array>
#include <optional>
#include <span>

#include "protocol/NetParams.h"
#include "ui/CheckFeedback.h"
#include "ui/ControlTable.h"
#include "ui/Lookups.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace t55::ui {

class Prompter;

inline constexpr int kOldModelSettingsClientWidth = 560;
inline constexpr int kOldModelSettingsClientHeight = 300;

struct OldModelSettingsControls {
    QLineEdit* machineNumberEdit = nullptr;
    std::array<QLineEdit*, 4> readerIpOctets{};
    std::array<QLineEdit*, 4> subnetMaskOctets{};
    // The computer that receives the reader's card reports.
    std::array<QLineEdit*, 4> targetHostIpOctets{};
    QPushButton* localIpButton = nullptr;      // fills in this computer's IP
    QCheckBox* beepOnSwipeCheckBox = nullptr;  // ticked at every opening
    QLineEdit* portEdit = nullptr;             // shown only
    QLineEdit* factorySerialEdit = nullptr;
    QPushButton* okButton = nullptr;  // "change and download", focused at opening
    QPushButton* cancelButton = nullptr;
};

class OldModelSettingsDialog final : public QDialog {
    Q_OBJECT

public:
    OldModelSettingsDialog(Prompter& prompter, LookupServices lookups,
                           const protocol::OldReaderNetSettings& settings, QWidget* parent);

    using ControlTableEntry = ControlEntry<OldModelSettingsDialog, OldModelSettingsControls>;
    // Every named control: its object name, its member, and the handler its click runs.
    static std::span<const ControlTableEntry> controlTable();

    const OldModelSettingsControls& controls() const { return c_; }
    // The record the dialog returned; set once it closed with OK.
    const std::optional<protocol::OldReaderNetSettings>& settings() const { return settings_; }
    // What that record's boxes hold, as the checks passed them; set with settings().
    const std::optional<protocol::OldReaderNetParams>& params() const { return params_; }
    // The record as the boxes hold it now, before the OK checks.
    protocol::OldReaderNetSettings typed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    void fillLocalIp();

    Prompter& prompter_;
    LookupServices lookups_;
    OldModelSettingsControls c_;
    FieldEdits fieldEdits_;
    std::optional<protocol::OldReaderNetSettings> settings_;
    std::optional<protocol::OldReaderNetParams> params_;
};

}  // namespace t55::ui
