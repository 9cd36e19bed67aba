// A program's arguments and console text as UTF-8 on either system. Windows hands a program
// built with main() its arguments in the ANSI code page, which cannot hold every character (nor
// is it UTF-8 on most machines): there they are taken again from the wide command line, the
// console is set to show and read UTF-8, and the standard streams pass bytes as they are (lines
// end in LF, as on Linux, so that the output is the same byte for byte).
#pragma once

#include <string>
#include <vector>

namespace t55::portable {

// The arguments after the program's name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console window (if any) show and read UTF-8 and puts standard input, output and
// error in binary mode; nothing on POSIX.
void SetUpStandardStreams();

}  // namespace t55::portable
