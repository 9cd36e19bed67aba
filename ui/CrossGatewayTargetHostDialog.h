// CrossGatewayTargetHostDialog, the batch target-host dialog of the cross-gateway models: the
// target host's IP and MAC for a range of readers (cmdSetTargetHostRange).
#pragma once

#include <span>

#include "ui/ControlTable.h"
#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {

class CrossGatewayTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    using ControlTableEntry = ControlEntry<CrossGatewayTargetHostDialog, TargetHostRangeControls>;
    // Every named control: its object name, its member, and the handler its click runs.
    static std::span<const ControlTableEntry> controlTable();

    CrossGatewayTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent);
};

}  // namespace t55::ui
