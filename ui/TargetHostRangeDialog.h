// The batch target-host dialogs: CrossGatewayTargetHostDialog (cross-gateway models, with the host's MAC) and
// OldModelTargetHostDialog (old models, without). Both start empty and return a TargetHostBatch.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "core/NetDialogChecks.h"
#include "protocol/NetParams.h"
#include "ui/Lookups.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace t55::ui {

class Prompter;

struct TargetHostRangeControls {
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // every reader
    QRadioButton* RadioButton2 = nullptr;  // machine numbers from Edit1 to Edit2, at start
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    // CrossGatewayTargetHostDialog: Edit9 to Edit12; OldModelTargetHostDialog: Edit10 to Edit13.
    std::array<QLineEdit*, 4> host{};
    QPushButton* Button3 = nullptr;  // this computer's IP
    // CrossGatewayTargetHostDialog only (null in OldModelTargetHostDialog): the MAC mode, Edit3 to Edit8, this computer's MAC.
    QRadioButton* RadioButton5 = nullptr;  // searched automatically, at start
    QRadioButton* RadioButton6 = nullptr;  // specified and locked
    std::array<QLineEdit*, 6> mac{};
    QPushButton* Button4 = nullptr;
    QPushButton* Button2 = nullptr;  // OK
    QPushButton* Button1 = nullptr;  // cancel
};

class TargetHostRangeDialog : public QDialog {
    Q_OBJECT

public:
    const TargetHostRangeControls& Controls() const { return c_; }
    const std::optional<protocol::TargetHostBatch>& Result() const { return result_; }
    protocol::TargetHostBatch Typed() const;

    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    TargetHostRangeDialog(core::TargetHostDialog kind, Prompter& prompter, LookupServices lookups,
                   QWidget* parent);

private:
    void PlaceRangeBoxes();

    core::TargetHostDialog kind_;
    Prompter& prompter_;
    LookupServices lookups_;
    TargetHostRangeControls c_;
    std::optional<protocol::TargetHostBatch> result_;
};

class CrossGatewayTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    CrossGatewayTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent)
        : TargetHostRangeDialog(core::TargetHostDialog::CrossGateway, prompter, std::move(lookups),
                         parent) {}
};

class OldModelTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    OldModelTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent)
        : TargetHostRangeDialog(core::TargetHostDialog::OldModel, prompter, std::move(lookups), parent) {}
};

}  // namespace t55::ui
