// One cell of the tools' CSV output.
#pragma once

#include <string>
#include <string_view>

namespace t55::tools {

// `text` as a CSV cell: in double quotes (a quote doubled) when it holds a comma, a quote or a
// line break. A cell that begins with "=", "+", "-", "@", a tab or a carriage return gets a "'"
// in front and is quoted, so that a spreadsheet opens it as the text it is and never as a
// formula, however a forged report or a tampered file filled it in.
std::string CsvCell(std::string_view text);

}  // namespace t55::tools
