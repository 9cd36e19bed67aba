// What the batch target-host dialogs share.
#include "ui/TargetHostRangeDialog.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "ui/CheckFeedback.h"
#include "ui/Controls.h"
#include "ui/NetDialogLayout.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct RangeTexts {
    // Supplies a static tr() that looks texts up under the context RangeTexts, so renaming the
    // struct cuts the captions off from their translations.
    Q_DECLARE_TR_FUNCTIONS(RangeTexts)
};

}  // namespace

// Runs before the subclass has laid out anything: the target-host edits in c_ are still null and
// fieldEdits_ holds no rows. typed() and confirm() may therefore run only after the subclass has
// created its edits and called addConfirmButtons().
TargetHostRangeDialog::TargetHostRangeDialog(core::TargetHostDialog kind, const QString& caption,
                                             int clientHeight, Prompter& prompter,
                                             LookupServices lookups, QWidget* parent)
    : QDialog(parent), kind_(kind), prompter_(prompter), lookups_(std::move(lookups)) {
    setUpParameterDialog(this, caption, kTargetHostRangeClientWidth, clientHeight);
    c_.readerChoiceGroupBox =
        makeGroupBox(this, "GroupBox1", RangeTexts::tr("选择读卡器"), 8, 8, 584, 88);
    c_.allReadersRadioButton = makeRadioButton(c_.readerChoiceGroupBox, "RadioButton1",
                                               RangeTexts::tr("所有读卡器"), 10, 22, 140, 26);
    c_.machineRangeRadioButton =
        makeRadioButton(c_.readerChoiceGroupBox, "RadioButton2", RangeTexts::tr("机号从        到"),
                        10, 54, 200, 26);
    // typed() reads this button and not its counterpart, so a dialog left untouched yields
    // allReaders = false.
    c_.machineRangeRadioButton->setChecked(true);
    addMachineRangeEdits();
}

// The caption reads "机号从        到" with the edits in its blanks: the button shows its words up
// to the blanks, the first edit follows, then "到" and the second edit, whatever width the font
// in use gives the blanks. Both edits stay enabled whichever button is chosen.
void TargetHostRangeDialog::addMachineRangeEdits() {
    constexpr int editWidth = 60;
    constexpr int y = 54;
    QRadioButton* radio = c_.machineRangeRadioButton;
    const QFontMetrics metrics(radio->font());
    QStyleOptionButton option;
    option.initFrom(radio);
    // The style decides how much room the round indicator takes, so the start of the caption is
    // asked of it instead of assumed.
    const int textStart =
        radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio).x();
    const int leadWidth = metrics.horizontalAdvance(RangeTexts::tr("机号从"));
    // Narrowing the button cuts its caption off after the lead words and keeps it from lying under
    // the first edit. With textStart 20 and leadWidth 45 it becomes 69 wide, and at x 10 the edit
    // starts at 10 + 69 + 2 = 81.
    radio->resize(textStart + leadWidth + 4, radio->height());
    const int editStart = radio->x() + radio->width() + 2;
    c_.firstMachineNumberEdit =
        makeEdit(c_.readerChoiceGroupBox, "Edit1", QString(), 5, editStart, y, editWidth, 26);
    // The same width places the second edit, so the word fills the gap exactly: with editStart 81
    // and toWidth 27 that edit starts at 81 + 60 + 27 = 168.
    const int toWidth = metrics.horizontalAdvance(RangeTexts::tr("到")) + 12;
    makeSeparator(c_.readerChoiceGroupBox, RangeTexts::tr("到"), editStart + editWidth, y, toWidth,
                  26);
    c_.lastMachineNumberEdit = makeEdit(c_.readerChoiceGroupBox, "Edit2", QString(), 5,
                                        editStart + editWidth + toWidth, y, editWidth, 26);
}

void TargetHostRangeDialog::addTargetHostIpRow(QWidget* parent, const QString& caption,
                                               const QRect& captionPlace, int octetsX,
                                               int firstEdit) {
    const int y = captionPlace.y();
    makeLabel(parent, "", caption, captionPlace.x(), y, captionPlace.width(), 26);
    c_.targetHostIpOctets = makeOctetBoxes(parent, "Edit", firstEdit, octetsX, y);
    c_.localIpButton = makeLocalIpButton(parent, "Button3", octetsX + 210, y - 2);
}

void TargetHostRangeDialog::addConfirmButtons(int y) {
    const ConfirmButtons buttons =
        makeConfirmButtons(this, "Button2", "Button1", RangeTexts::tr("退  出"), 140, y);
    c_.okButton = buttons.ok;
    c_.cancelButton = buttons.cancel;
    // The last of the layout: every box the checks can refuse now exists.
    std::vector<FieldEdits::Row> rows{
        {core::Field::FirstMachineNumber, {c_.firstMachineNumberEdit}},
        {core::Field::LastMachineNumber, {c_.lastMachineNumberEdit}},
        {core::Field::TargetHost, boxesOf(c_.targetHostIpOctets)},
    };
    if (c_.targetHostMacOctets[0] != nullptr) {
        rows.push_back({core::Field::HostMac, boxesOf(c_.targetHostMacOctets)});
    }
    fieldEdits_ = FieldEdits(std::move(rows));
}

// Takes the texts over as typed, without trimming or parsing; judging them is left to confirm().
protocol::TargetHostBatch TargetHostRangeDialog::typed() const {
    protocol::TargetHostBatch typedBatch;
    typedBatch.allReaders = !c_.machineRangeRadioButton->isChecked();
    typedBatch.firstMachineNo = c_.firstMachineNumberEdit->text().toStdString();
    typedBatch.lastMachineNo = c_.lastMachineNumberEdit->text().toStdString();
    for (std::size_t i = 0; i < 4; ++i) {
        typedBatch.hostIp[i] = c_.targetHostIpOctets[i]->text().toStdString();
    }
    // Without the MAC buttons the mode counts as automatic.
    typedBatch.hostMacAuto = c_.targetHostMacLockedRadioButton == nullptr ||
                             !c_.targetHostMacLockedRadioButton->isChecked();
    // Stops at the first null box, so a dialog without the MAC part leaves hostMac as it was
    // constructed.
    for (std::size_t i = 0; i < 6 && c_.targetHostMacOctets[i] != nullptr; ++i) {
        typedBatch.hostMac[i] = c_.targetHostMacOctets[i]->text().toStdString();
    }
    return typedBatch;
}

void TargetHostRangeDialog::confirm() {
    const protocol::TargetHostBatch typedBatch = typed();
    const auto checked = protocol::ReadTargetHostBatch(kind_, typedBatch);
    if (!passes(prompter_, this, checked.refused, fieldEdits_)) {
        return;
    }
    batch_ = protocol::ConfirmedTargetHostBatch(kind_, typedBatch);
    values_ = checked.value;
    accept();
}

void TargetHostRangeDialog::fillLocalIp() {
    // The ui:: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    ui::fillLocalIp(lookups_, c_.targetHostIpOctets);
}

void TargetHostRangeDialog::fillLocalMac() {
    ui::fillLocalMac(lookups_, prompter_, this, c_.targetHostMacOctets);
}

}  // namespace t55::ui
