// TargetHostRangeDialog, what the two batch target-host dialogs share: the choice of readers by
// machine number, the OK and cancel buttons, and the TargetHostBatch they return. Both start
// empty; each subclass lays out its own target-host part.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <optional>

#include "core/NetDialogChecks.h"
#include "protocol/NetParams.h"
#include "ui/CheckFeedback.h"
#include "ui/Lookups.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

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
    // The batch as the boxes hold it now, before the OK checks.
    protocol::TargetHostBatch typed() const;

protected:
    // Sets up the window and lays out the choice of readers; the subclass then lays out its
    // target-host part and calls addConfirmButtons.
    TargetHostRangeDialog(core::TargetHostDialog kind, const QString& caption, int clientHeight,
                          Prompter& prompter, LookupServices lookups, QWidget* parent);

    void addConfirmButtons(int y);

    void confirm();
    void fillLocalIp();
    void fillLocalMac();

    // The subclasses create their controls into it.
    TargetHostRangeControls c_;

private:
    void addMachineRangeEdits();

    core::TargetHostDialog kind_;
    Prompter& prompter_;
    LookupServices lookups_;
    std::optional<protocol::TargetHostBatch> batch_;
    FieldEdits fieldEdits_;  // made once the subclass's layout is complete
};

}  // namespace t55::ui
