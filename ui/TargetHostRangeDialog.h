// TargetHostRangeDialog, what the two batch target-host dialogs share: the choice of readers by
// machine number, the row of the target host's IP, the OK and cancel buttons, the rows of their
// control tables for these, and the TargetHostBatch they return. Both start empty; each subclass
// lays out its own target-host part.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>

#include "core/NetDialogChecks.h"
#include "protocol/NetParams.h"
#include "ui/CheckFeedback.h"
#include "ui/ControlTable.h"
#include "ui/DialogButtons.h"
#include "ui/Lookups.h"

namespace t55::ui {

class Prompter;

inline constexpr int kTargetHostRangeClientWidth = 600;

struct TargetHostRangeControls {
    QGroupBox* readerChoiceGroupBox = nullptr;
    QRadioButton* allReadersRadioButton = nullptr;
    QRadioButton* machineRangeRadioButton = nullptr;  // chosen at start
    QLineEdit* firstMachineNumberEdit = nullptr;
    QLineEdit* lastMachineNumberEdit = nullptr;
    // The computer that receives the readers' card reports.
    std::array<QLineEdit*, 4> targetHostIpOctets{};
    QPushButton* localIpButton = nullptr;  // fills in this computer's IP
    // Cross-gateway models only (null for old models): the target host's MAC.
    QGroupBox* targetHostGroupBox = nullptr;
    QRadioButton* targetHostMacAutoRadioButton = nullptr;    // searched by the reader, at start
    QRadioButton* targetHostMacLockedRadioButton = nullptr;  // specified and locked
    std::array<QLineEdit*, 6> targetHostMacOctets{};
    QPushButton* localMacButton = nullptr;  // fills in this computer's MAC
    QPushButton* okButton = nullptr;        // "change and download"
    QPushButton* cancelButton = nullptr;
};

class TargetHostRangeDialog : public QDialog {
    Q_OBJECT

public:
    const TargetHostRangeControls& controls() const { return c_; }
    // The batch the dialog returned; set once it closed with OK.
    const std::optional<protocol::TargetHostBatch>& batch() const { return batch_; }
    // What that batch's boxes hold, as the checks passed them; set with batch().
    const std::optional<core::TargetHostValues>& values() const { return values_; }
    // The batch as the boxes hold it now, before the OK checks.
    protocol::TargetHostBatch typed() const;

protected:
    // Sets up the window and lays out the choice of readers; the subclass then lays out its
    // target-host part and calls addConfirmButtons.
    TargetHostRangeDialog(core::TargetHostDialog kind, const QString& caption, int clientHeight,
                          Prompter& prompter, LookupServices lookups, QWidget* parent);

    // The target host's IP: `caption` at `captionPlace` (x, y, width) in `parent`, the boxes
    // "Edit<firstEdit>"... from `octetsX`, and the button that fills in this computer's IP after
    // them.
    void addTargetHostIpRow(QWidget* parent, const QString& caption, const QRect& captionPlace,
                            int octetsX, int firstEdit);
    // The last of the layout: the OK and exit buttons at `confirmTop`, then the handlers of
    // Dialog's control table.
    template <class Dialog>
    void finishLayout(Dialog* dialog, int confirmTop) {
        addConfirmButtons(confirmTop);
        connectHandlers(dialog, c_, Dialog::controlTable(), prompter_);
        removeDefaultButtons(this);
    }
    // A subclass's control table: the rows of the choice of readers, `own`, then OK and exit.
    template <class Dialog, std::size_t N>
    static std::array<ControlEntry<Dialog, TargetHostRangeControls>, N + 7> withSharedRows(
        const ControlEntry<Dialog, TargetHostRangeControls> (&own)[N]);

    void confirm();
    void fillLocalIp();
    void fillLocalMac();

    // The subclasses create their controls into it.
    TargetHostRangeControls c_;

private:
    void addMachineRangeEdits();
    void addConfirmButtons(int y);

    core::TargetHostDialog kind_;
    Prompter& prompter_;
    LookupServices lookups_;
    std::optional<protocol::TargetHostBatch> batch_;
    std::optional<core::TargetHostValues> values_;
    FieldEdits fieldEdits_;  // made once the subclass's layout is complete
};

template <class Dialog, std::size_t N>
std::array<ControlEntry<Dialog, TargetHostRangeControls>, N + 7>
TargetHostRangeDialog::withSharedRows(
    const ControlEntry<Dialog, TargetHostRangeControls> (&own)[N]) {
    using Controls = TargetHostRangeControls;
    using Window = Dialog;
    using Entry = ControlEntry<Dialog, Controls>;
    const Entry first[] = {
        T55_CONTROL("GroupBox1", readerChoiceGroupBox),
        T55_CONTROL("RadioButton1", allReadersRadioButton),
        T55_CONTROL("RadioButton2", machineRangeRadioButton),
        T55_CONTROL("Edit1", firstMachineNumberEdit),
        T55_CONTROL("Edit2", lastMachineNumberEdit),
    };
    const Entry last[] = {
        T55_HANDLED("Button2", okButton, confirm),
        T55_HANDLED("Button1", cancelButton, reject),
    };
    std::array<Entry, N + 7> rows{};
    auto next = std::copy(std::begin(first), std::end(first), rows.begin());
    next = std::copy(std::begin(own), std::end(own), next);
    std::copy(std::begin(last), std::end(last), next);
    return rows;
}

}  // namespace t55::ui
