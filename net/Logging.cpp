// Logging categories of the console's Qt layers, off unless turned on by QT_LOGGING_RULES.
#include "net/Logging.h"

namespace t55::net {

// QtCriticalMsg as the least severity enabled by default keeps debug, info and warning lines
// off until a rule turns them on.
Q_LOGGING_CATEGORY(lcNet, "t55.net", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcReceive, "t55.receive", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSend, "t55.send", QtCriticalMsg)

}  // namespace t55::net
