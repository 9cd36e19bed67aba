// The main window's control table: every named control's object name, the member that holds it
// and the handler it runs. Start here to go from a control named in a note or an issue
// ("Button27", "Edit2") to its code.
#pragma once

#include <span>

#include "ui/ControlTable.h"
#include "ui/MainWindow.h"

namespace t55::ui {

using MainWindowControlEntry = ControlEntry<MainWindow, MainWindowControls>;

std::span<const MainWindowControlEntry> mainWindowControlTable();

}  // namespace t55::ui
