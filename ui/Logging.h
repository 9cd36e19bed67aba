// The window layer's logging category, t55.ui: failures caught in the window layer, among them
// every one that reached a handler's guard. Off by default; QT_LOGGING_RULES="t55.*=true" turns
// it on with the other layers' categories.
#pragma once

#include <QLoggingCategory>

namespace t55::ui {

Q_DECLARE_LOGGING_CATEGORY(lcUi)

}  // namespace t55::ui
