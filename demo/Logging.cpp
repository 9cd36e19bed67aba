// Demo mode's logging category, off unless turned on by QT_LOGGING_RULES.
#include "demo/Logging.h"

namespace t55::demo {

Q_LOGGING_CATEGORY(lcDemo, "t55.demo", QtCriticalMsg)

}  // namespace t55::demo
