/*
 * Makes the program's window icon from an embedded SVG resource.
 */
#include "ui/ProgramIcon.h"

#include <QString>

namespace t55::ui {

QIcon programIcon() {
    return QIcon(QStringLiteral(":/t55console/t55console.svg"));
}

}  // namespace t55::ui
