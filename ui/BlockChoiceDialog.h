// BlockChoiceDialog, the dialog that chooses the blocks a reader reads from cards and the password
// it reads with. It is made anew, with its start values, every time it is opened.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "core/CardChecks.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace t55::ui {

class Prompter;

inline constexpr int kBlockChoiceClientWidth = 554;
inline constexpr int kBlockChoiceClientHeight = 219;

struct BlockChoiceControls {
    QCheckBox* CheckBox13 = nullptr;  // read with the password
    QLineEdit* Edit1 = nullptr;       // the password, 8 hexadecimal digits
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    std::array<QCheckBox*, 8> page0{};  // CheckBox1 to CheckBox8: blocks 0 to 7
    QLabel* Label4 = nullptr;
    std::array<QCheckBox*, 4> page1{};  // CheckBox9 to CheckBox12: blocks 1 to 4
    QLabel* Label5 = nullptr;
    QPushButton* Button2 = nullptr;  // set: checks, then closes with OK
    QPushButton* Button1 = nullptr;  // cancel
};

class BlockChoiceDialog final : public QDialog {
    Q_OBJECT

public:
    // `password` is the start text of Edit1, the site's card password. `prompter` shows the
    // dialog's boxes and must outlive it.
    BlockChoiceDialog(Prompter& prompter, const QString& password, QWidget* parent);

    const BlockChoiceControls& Controls() const { return c_; }
    // The dialog as the operator left it.
    core::BlockChoiceTexts Choice() const;

    void Button1Click();
    void Button2Click();

private:
    Prompter& prompter_;
    BlockChoiceControls c_;
};

}  // namespace t55::ui
