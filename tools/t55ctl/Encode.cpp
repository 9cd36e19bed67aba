// t55ctl encode: the console's requests as hexadecimal text.
#include "tools/t55ctl/Encode.h"

#include <algorithm>
#include <ostream>

#include "core/HexText.h"
#include "protocol/Discovery.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

// ParseArgs gathers stray words in `positional`, so a request that takes none has to refuse them
// here. The message quotes only the first one.
void RefusePositional(const ParsedArgs& parsed, std::string_view name) {
    if (!parsed.positional.empty()) {
        throw UsageError{"encode " + std::string(name) + " takes no arguments, not " +
                         Quoted(parsed.positional.front())};
    }
}

// Every name encode takes, the window's commands included, sorted.
std::string Names() {
    // A local list, so appending and sorting leave the source tables alone. The views of the
    // EncodeCommands() names stay valid because that table is static.
    std::vector<std::string_view> all(WindowCommandNames());
    for (const EncodeCommand& command : EncodeCommands()) {
        all.push_back(command.name);
    }
    std::sort(all.begin(), all.end());
    std::string names;
    for (const std::string_view name : all) {
        names += names.empty() ? "" : ", ";
        names += name;
    }
    return names;
}

}  // namespace

// The lambda builds and sorts the table on the first call; later calls share it, so the reference
// stays good for the rest of the run.
const std::vector<EncodeCommand>& EncodeCommands() {
    static const std::vector<EncodeCommand> commands = [] {
        std::vector<EncodeCommand> list{
            {"search",
             {},
             [](const ParsedArgs& parsed) {
                 RefusePositional(parsed, "search");
                 return protocol::EncodeSearchReaders();
             }},
            {"gateway-params",
             {},
             [](const ParsedArgs& parsed) {
                 RefusePositional(parsed, "gateway-params");
                 return protocol::EncodeRequestGatewayParams();
             }},
        };
        // Entries can be listed above in any order; here gateway-params moves ahead of search.
        std::sort(list.begin(), list.end(),
                  [](const EncodeCommand& a, const EncodeCommand& b) { return a.name < b.name; });
        return list;
    }();
    return commands;
}

int Encode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        throw UsageError{"encode needs the name of a request (" + Names() + ")"};
    }
    const std::string& name = args[1];
    // Window commands are looked up first, so a name in both tables would run as the window
    // command. It gets `args` whole, with the name still at index 1.
    if (IsWindowCommand(name)) {
        return RunWindowCommand(Delivery::Encode, args, out, err);
    }
    const auto& commands = EncodeCommands();
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&name](const EncodeCommand& c) { return c.name == name; });
    if (command == commands.end()) {
        throw UsageError{"unknown request " + Quoted(name) + " for encode (" + Names() + ")"};
    }
    // Parsing starts at index 2, past "encode" and the name. Words that are off throw before the
    // write below, so a usage error prints nothing on `out`.
    const std::vector<std::uint8_t> bytes = command->build(ParseArgs(args, 2, command->options));
    out << core::BytesToHex(bytes, core::HexCase::Lower) << '\n';
    out.flush();
    return kExitOk;
}

}  // namespace t55::ctl
