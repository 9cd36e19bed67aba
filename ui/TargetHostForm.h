// The batch target-host dialogs: TForm3 (Unit3, cross-gateway models, with the host's MAC) and
// TForm6 (Unit6, old models, without). Both start empty and return a TargetHostBatch.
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

struct TargetHostControls {
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // every reader
    QRadioButton* RadioButton2 = nullptr;  // machine numbers from Edit1 to Edit2, at start
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    // TForm3: Edit9 to Edit12; TForm6: Edit10 to Edit13.
    std::array<QLineEdit*, 4> host{};
    QPushButton* Button3 = nullptr;  // this computer's IP
    // TForm3 only (null in TForm6): the MAC mode, Edit3 to Edit8, this computer's MAC.
    QRadioButton* RadioButton5 = nullptr;  // searched automatically, at start
    QRadioButton* RadioButton6 = nullptr;  // specified and locked
    std::array<QLineEdit*, 6> mac{};
    QPushButton* Button4 = nullptr;
    QPushButton* Button2 = nullptr;  // OK
    QPushButton* Button1 = nullptr;  // cancel
};

class TargetHostForm : public QDialog {
    Q_OBJECT

public:
    const TargetHostControls& Controls() const { return c_; }
    const std::optional<protocol::TargetHostBatch>& Result() const { return result_; }
    protocol::TargetHostBatch Typed() const;

    void Button2Click();
    void Button3Click();
    void Button4Click();

protected:
    TargetHostForm(core::TargetHostDialog kind, Prompter& prompter, LookupServices lookups,
                   QWidget* parent);

private:
    void PlaceRangeBoxes();

    core::TargetHostDialog kind_;
    Prompter& prompter_;
    LookupServices lookups_;
    TargetHostControls c_;
    std::optional<protocol::TargetHostBatch> result_;
};

class TForm3 final : public TargetHostForm {
    Q_OBJECT

public:
    TForm3(Prompter& prompter, LookupServices lookups, QWidget* parent)
        : TargetHostForm(core::TargetHostDialog::CrossGateway, prompter, std::move(lookups),
                         parent) {}
};

class TForm6 final : public TargetHostForm {
    Q_OBJECT

public:
    TForm6(Prompter& prompter, LookupServices lookups, QWidget* parent)
        : TargetHostForm(core::TargetHostDialog::OldModel, prompter, std::move(lookups), parent) {}
};

}  // namespace t55::ui
