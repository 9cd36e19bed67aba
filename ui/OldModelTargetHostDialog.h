// OldModelTargetHostDialog, the batch target-host dialog of the old models: the target host's IP,
// without MAC, for a range of readers (cmdSetTargetHostRangeOld).
#pragma once

#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {

class OldModelTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    OldModelTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent);
};

}  // namespace t55::ui
