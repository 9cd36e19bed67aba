// BlockChoiceDialog, the dialog that chooses the blocks a reader reads from cards and the password
// it reads with. It is made anew, with its start values, every time it is opened.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <span>

#include "core/CardChecks.h"
#include "ui/CheckFeedback.h"
#include "ui/ControlTable.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace t55::ui {

class Prompter;

inline constexpr int kBlockChoiceClientWidth = 554;
inline constexpr int kBlockChoiceClientHeight = 219;

struct BlockChoiceControls {
    QCheckBox* usePasswordCheckBox = nullptr;  // read with the password
    QLineEdit* passwordEdit = nullptr;         // 8 hexadecimal digits
    QLabel* passwordHintLabel = nullptr;
    QLabel* page0Label = nullptr;
    std::array<QCheckBox*, 8> page0Blocks{};  // blocks 0 to 7
    QLabel* page1Label = nullptr;
    std::array<QCheckBox*, 4> page1Blocks{};  // blocks 1 to 4
    QLabel* page1SizeNoteLabel = nullptr;     // how many page-1 blocks each card type has
    QPushButton* okButton = nullptr;          // "set": checks, then closes with OK
    QPushButton* cancelButton = nullptr;
};

class BlockChoiceDialog final : public QDialog {
    Q_OBJECT

public:
    // `password` is the start text of the password edit, the site's card password. `prompter`
    // shows the dialog's boxes and must outlive it.
    BlockChoiceDialog(Prompter& prompter, const QString& password, QWidget* parent);

    using ControlTableEntry = ControlEntry<BlockChoiceDialog, BlockChoiceControls>;
    // Every named control: its object name, its member, and the handler its click runs.
    static std::span<const ControlTableEntry> controlTable();

    const BlockChoiceControls& controls() const { return c_; }
    // The dialog as the operator left it.
    core::BlockChoiceTexts choice() const;

private:
    void confirm();

    Prompter& prompter_;
    BlockChoiceControls c_;
    FieldEdits fieldEdits_;
};

}  // namespace t55::ui
