// Logging categories of the console's Qt layers, off unless turned on by QT_LOGGING_RULES.
#include "net/Logging.h"

#include <QString>

#include "net/Diagnostics.h"

namespace t55::net {

// QtCriticalMsg as the least severity enabled by default keeps debug, info and warning lines
// off until a rule turns them on.
Q_LOGGING_CATEGORY(lcNet, "t55.net", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcReceive, "t55.receive", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSend, "t55.send", QtCriticalMsg)

namespace {

void ToNetCategory(std::string_view line) {
    qCDebug(lcNet).noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// The look-ups and the adapter list live below Qt; whatever links these categories (the
// endpoint does) hears what they pass over.
[[maybe_unused]] const bool kDiagnosticsRouted = [] {
    SetDiagnosticListener(ToNetCategory);
    return true;
}();

}  // namespace

}  // namespace t55::net
