// Text that came from a reader, made inert before a widget shows it: a control character (C0 but
// the tab, DEL, C1) or a bidirectional embedding, override or isolate is shown as U+FFFD, so a
// forged report can neither break a line, nor reorder what is shown around it, nor carry an
// escape sequence into a copy of what the window shows. Any other text comes back as it was.
#pragma once

#include <QString>
#include <string>

namespace t55::ui {

std::string inertText(std::string utf8);
QString inertText(const QString& text);

}  // namespace t55::ui
