// CrossGatewayTargetHostDialog, the batch target-host dialog of the cross-gateway models: the
// target host's IP and MAC for a range of readers (cmdSetTargetHostRange).
#pragma once

#include "ui/TargetHostRangeDialog.h"

namespace t55::ui {

class CrossGatewayTargetHostDialog final : public TargetHostRangeDialog {
    Q_OBJECT

public:
    CrossGatewayTargetHostDialog(Prompter& prompter, LookupServices lookups, QWidget* parent);
};

}  // namespace t55::ui
