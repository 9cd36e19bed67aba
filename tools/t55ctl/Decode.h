// t55ctl decode: datagrams given as hexadecimal text, read from standard input or taken from a
// capture file, each taken apart into its fields and, when a reader sent it, run through the
// console's receive dispatcher.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace t55::ctl {

// args[0] is "decode". `in` is read for the HEX argument "-".
int Decode(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err);

}  // namespace t55::ctl
