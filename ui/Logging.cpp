// The window layer's logging category, off unless turned on by QT_LOGGING_RULES.
#include "ui/Logging.h"

namespace t55::ui {

Q_LOGGING_CATEGORY(lcUi, "t55.ui", QtCriticalMsg)

}  // namespace t55::ui
