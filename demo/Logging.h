// Demo mode's logging category, t55.demo: what the in-process segment drops. Off by default;
// QT_LOGGING_RULES="t55.*=true" turns it on with the other layers' categories.
#pragma once

#include <QLoggingCategory>

namespace t55::demo {

Q_DECLARE_LOGGING_CATEGORY(lcDemo)

}  // namespace t55::demo
