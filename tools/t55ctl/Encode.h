// t55ctl encode: the console's requests as hexadecimal text, one subcommand per request.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/CommandArgs.h"

namespace t55::ctl {

// One request of the discovery family, which takes no texts. `options` are the names the subcommand
// takes; `build` turns the parsed words into the datagram, or throws tools::UsageError for words
// that are off.
struct EncodeCommand {
    std::string_view name;
    tools::OptionNames options;
    std::function<std::vector<std::uint8_t>(const tools::ParsedArgs& parsed)> build;
};

// The discovery requests, sorted by name; the window's commands are in WindowCommands.h.
const std::vector<EncodeCommand>& EncodeCommands();

// `encode NAME [OPTIONS]` on all its arguments (args[0] is "encode"): prints the datagram as
// one line of lowercase hexadecimal digits, or a window command's refusal on `err`.
int Encode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
