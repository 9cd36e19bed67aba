// Logging categories of the console's Qt layers. All are off by default, so the operator sees
// only what the window shows; QT_LOGGING_RULES="t55.*=true" turns them on.
//   t55.net      adapters, binding, the host look-ups (also what the plain layer tells through
//                net/Diagnostics.h)
//   t55.receive  datagrams dropped or abandoned on the receive path
//   t55.send     sends refused or failed
#pragma once

#include <QLoggingCategory>

namespace t55::net {

Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcReceive)
Q_DECLARE_LOGGING_CATEGORY(lcSend)

}  // namespace t55::net
