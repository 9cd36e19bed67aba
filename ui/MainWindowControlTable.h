// The main window's control table: every named control's object name, the member that holds it
// and the handler it runs. Start here to go from a control named in a note or an issue
// ("Button27", "Edit2") to its code.
#pragma once

#include <span>

#include "ui/CardPanel.h"
#include "ui/ControlTable.h"
#include "ui/MainWindow.h"

namespace t55::ui {

using MainWindowControlEntry = ControlEntry<MainWindow, MainWindowControls>;
using CardPanelControlEntry = ControlEntry<CardPanel, CardPanelControls>;

std::span<const MainWindowControlEntry> mainWindowControlTable();
// The card panel (GroupBox2) in the main window.
std::span<const CardPanelControlEntry> cardPanelControlTable();

}  // namespace t55::ui
