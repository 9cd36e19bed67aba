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

// One request the console can build. `options` are the names the subcommand takes; `build`
// turns the parsed words into the datagram, or throws tools::UsageError for words that are off.
struct EncodeCommand {
    std::string_view name;
    tools::OptionNames options;
    std::function<std::vector<std::uint8_t>(const tools::ParsedArgs& parsed)> build;
};

// Every subcommand, sorted by name.
const std::vector<EncodeCommand>& EncodeCommands();

// `encode NAME [OPTIONS]` on all its arguments (args[0] is "encode"): prints the datagram as
// one line of lowercase hexadecimal digits.
int Encode(const std::vector<std::string>& args, std::ostream& out);

}  // namespace t55::ctl
