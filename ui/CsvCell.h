// One cell of the window's CSV exports.
#pragma once

#include <string>
#include <string_view>

namespace t55::ui {

// `text` as a CSV cell: in double quotes (a quote doubled) when it holds a comma, a quote or a
// line break. A cell that begins with "=", "+", "-", "@", a tab or a carriage return gets a "'"
// in front, so that a spreadsheet opens it as the text it is and never as a formula, however a
// forged report filled it in.
std::string csvCell(std::string_view text);

}  // namespace t55::ui
