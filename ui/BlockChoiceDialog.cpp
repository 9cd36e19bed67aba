// The block-choice dialog.
#include "ui/BlockChoiceDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/DialogButtons.h"
#include "ui/Facilities.h"
#include "ui/KeyFilters.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct BlockTexts {
    // The macro gives the struct a static tr() whose translation context is the name BlockTexts,
    // so renaming the struct would detach its captions from their existing translations.
    Q_DECLARE_TR_FUNCTIONS(BlockTexts)
};

}  // namespace

// Builds all controls first, then attaches the key filter, the field map and the handlers, because
// those steps use the pointers stored in c_. The given password prefills the edit.
BlockChoiceDialog::BlockChoiceDialog(Prompter& prompter, const QString& password, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    const QString caption = BlockTexts::tr("设定读卡的块号及密码");
    setWindowTitle(caption);
    setObjectName(QStringLiteral("Form4"));
    if (parent != nullptr) {
        // A dialog is a window of its own, and Qt does not pass a parent's font on to windows by
        // default, so it is copied here.
        setFont(parent->window()->font());
    }
    // A fixed border: the dialog keeps its size.
    setFixedSize(kBlockChoiceClientWidth, kBlockChoiceClientHeight);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    constexpr int left = 16;
    constexpr int column = 66;
    c_.usePasswordCheckBox =
        makeCheckBox(this, "CheckBox13", BlockTexts::tr("密码："), left, 14, 72, 26);
    c_.passwordEdit = makeEdit(this, "Edit1", password, 8, 90, 14, 96, 26);
    c_.passwordEdit->setEchoMode(QLineEdit::Password);
    c_.passwordHintLabel =
        makeLabel(this, "Label1", BlockTexts::tr("密码用十六进制数表示。"), 196, 14, 250, 26);
    c_.page0Label = makeLabel(this, "Label3", BlockTexts::tr("第0页"), left, 46, 80, 20);
    // Control names count from 1 while blocks count from 0: block 7 is CheckBox8, at x = 16 + 7 *
    // 66 = 478.
    for (int block = 0; block < 8; ++block) {
        const QByteArray name = "CheckBox" + QByteArray::number(block + 1);
        c_.page0Blocks[static_cast<std::size_t>(block)] =
            makeCheckBox(this, name.constData(), BlockTexts::tr("第%1块").arg(block),
                         left + block * column, 68, column - 2, 24);
    }
    c_.page1Label = makeLabel(this, "Label4", BlockTexts::tr("第1页"), left, 96, 80, 20);
    // Page 1 offers blocks 1 to 4 and has no box for block 0. Names continue after page 0 (block 1
    // is CheckBox9), and x still uses the block number, so each box stands under its page 0
    // namesake.
    for (int block = 1; block <= 4; ++block) {
        const QByteArray name = "CheckBox" + QByteArray::number(block + 8);
        c_.page1Blocks[static_cast<std::size_t>(block - 1)] =
            makeCheckBox(this, name.constData(), BlockTexts::tr("第%1块").arg(block),
                         left + block * column, 118, column - 2, 24);
    }
    c_.page1SizeNoteLabel = makeLabel(
        this, "Label5", BlockTexts::tr("注：T5557卡的第1页只有2块，T5567、T5577卡的第1页有4块。"),
        left, 148, kBlockChoiceClientWidth - 2 * left, 22);
    c_.okButton = makeButton(this, "Button2", BlockTexts::tr("设定"), 170, 178, 96, 30);
    c_.cancelButton = makeButton(this, "Button1", BlockTexts::tr("取消"), 290, 178, 96, 30);

    installHexKeyFilter(c_.passwordEdit, HexKeys::Edit);
    // Ties the password field to its edit; confirm() hands this map to passes() together with the
    // check's result.
    fieldEdits_ = FieldEdits({{core::Field::BlockChoicePassword, {c_.passwordEdit}}});
    connectHandlers(this, c_, controlTable(), prompter_);
    removeDefaultButtons(this);
}

std::span<const BlockChoiceDialog::ControlTableEntry> BlockChoiceDialog::controlTable() {
    using Controls = BlockChoiceControls;
    using Window = BlockChoiceDialog;
    static const ControlTableEntry table[] = {
        T55_CONTROL("CheckBox13", usePasswordCheckBox),
        T55_CONTROL("Edit1", passwordEdit),
        T55_CONTROL("Label1", passwordHintLabel),
        T55_CONTROL("Label3", page0Label),
        T55_BOXES(page0Blocks, "CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5",
                  "CheckBox6", "CheckBox7", "CheckBox8"),
        T55_CONTROL("Label4", page1Label),
        T55_BOXES(page1Blocks, "CheckBox9", "CheckBox10", "CheckBox11", "CheckBox12"),
        T55_CONTROL("Label5", page1SizeNoteLabel),
        T55_HANDLED("Button2", okButton, confirm),
        T55_HANDLED("Button1", cancelButton, reject),
    };
    return table;
}

// Reads the controls as they stand, without checking anything. The password is copied as typed,
// even when its check box is clear.
core::BlockChoiceTexts BlockChoiceDialog::choice() const {
    core::BlockChoiceTexts texts;
    texts.usePassword = c_.usePasswordCheckBox->isChecked();
    texts.password = c_.passwordEdit->text().toStdString();
    for (std::size_t n = 0; n < c_.page0Blocks.size(); ++n) {
        texts.page0[n] = c_.page0Blocks[n]->isChecked();
    }
    // Index 0 is block 1 here, unlike page 0: a tick on CheckBox11 sets page1[2], which means
    // block 3.
    for (std::size_t n = 0; n < c_.page1Blocks.size(); ++n) {
        texts.page1[n] = c_.page1Blocks[n]->isChecked();
    }
    return texts;
}

// A password that does not convert reaches the general error display and the dialog stays
// open, as it does for a refused one.
void BlockChoiceDialog::confirm() {
    if (passes(prompter_, this, core::CheckBlockChoice(choice()), fieldEdits_)) {
        accept();
    }
}

}  // namespace t55::ui
