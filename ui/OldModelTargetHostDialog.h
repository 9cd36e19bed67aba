// OldModelTargetHostDialog, the batch target-host dialog of the old models: the target host's IP,
// without MAC, for a range of readers (cmdSetTargetHostRangeOld).
#pragma once

#include <span>

#include "ui/ControlTable.h"
#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {

class OldModelTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    using ControlTableEntry = ControlEntry<OldModelTargetHostDialog, TargetHostRangeControls>;
    // Every named control: its object name, its member, and the handler its click runs.
    static std::span<const ControlTableEntry> controlTable();

    OldModelTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent);
};

}  // namespace t55::ui
