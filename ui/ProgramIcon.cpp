#include "ui/ProgramIcon.h"

#include <QString>

namespace t55::ui {

QIcon programIcon() {
#if defined(_WIN32)
    // Windows builds carry no SVG plugin: the icon drawn at 256 pixels.
    return QIcon(QStringLiteral(":/t55console/t55console.png"));
#else
    return QIcon(QStringLiteral(":/t55console/t55console.svg"));
#endif
}

}  // namespace t55::ui
