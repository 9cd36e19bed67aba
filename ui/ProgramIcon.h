// The program's icon (app/t55console.svg, built into the program), for every window's title bar
// and task bar entry.
#pragma once

#include <QIcon>

namespace t55::ui {

// Drawn by Qt's SVG icon engine (Debian: libqt6svg6); null when the engine is missing.
QIcon programIcon();

}  // namespace t55::ui
