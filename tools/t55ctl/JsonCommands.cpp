// Window commands driven by JSON.
#include "tools/t55ctl/JsonCommands.h"

#include <exception>
#include <sstream>
#include <vector>

#include "core/HexText.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/NetCommands.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {
namespace {

using nlohmann::json;

json Usage(std::string text) {
    return {{"refused", std::move(text)}, {"usage", true}};
}

// What a command wrote on its error stream, as one refusal: "t55ctl: MESSAGE (--OPTION, part N)".
json Refusal(const std::string& written) {
    std::string text = written.substr(0, written.find('\n'));
    if (text.starts_with("t55ctl: ")) {
        text.erase(0, 8);
    }
    json result = {{"refused", text}};
    const std::size_t open = text.rfind(" (--");
    if (open == std::string::npos || !text.ends_with(")")) {
        return result;
    }
    const std::string inside = text.substr(open + 4, text.size() - open - 5);
    result["refused"] = text.substr(0, open);
    // A refusal of the blocks of both pages names both options: "option" is the first, and
    // "options" all of them.
    if (inside.find(", --") != std::string::npos) {
        json options = json::array();
        for (std::size_t at = 0; at != std::string::npos;) {
            const std::size_t next = inside.find(", --", at);
            options.push_back(inside.substr(at, next == std::string::npos ? next : next - at));
            at = next == std::string::npos ? next : next + 4;
        }
        result["option"] = options.front();
        result["options"] = std::move(options);
        return result;
    }
    const std::size_t comma = inside.find(", part ");
    result["option"] = inside.substr(0, comma);
    if (comma != std::string::npos) {
        try {
            result["part"] = std::stoi(inside.substr(comma + 7));
        } catch (const std::exception&) {
            result["option"] = inside;
        }
    }
    return result;
}

// The option's words for send, or a usage refusal.
std::optional<std::string> OptionWords(const std::string& key, const json& value,
                                       std::vector<std::string>& args) {
    const std::string option = "--" + key;
    // A flag is present or absent on a command line, so false adds no word at all.
    if (value.is_boolean()) {
        if (value.get<bool>()) {
            args.push_back(option);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        args.push_back(option);
        args.push_back(value.get<std::string>());
        return std::nullopt;
    }
    // A number with a fraction fails this test and ends in the refusal at the bottom, as null and
    // objects do.
    if (value.is_number_integer()) {
        args.push_back(option);
        args.push_back(value.dump());
        return std::nullopt;
    }
    // The list becomes one comma-separated word: [1,2,3] gives "1,2,3". One element that is not an
    // integer refuses the whole option, and `args` is left as it was.
    if (value.is_array()) {
        std::string list;
        for (const json& element : value) {
            if (!element.is_number_integer()) {
                return option + " takes a list of block numbers";
            }
            list += list.empty() ? "" : ",";
            list += element.dump();
        }
        args.push_back(option);
        args.push_back(list);
        return std::nullopt;
    }
    return option + " takes a text, a whole number, true or false, or a list of numbers";
}

}  // namespace

json RunJsonCommand(std::string_view name, const json& body, const CommandContext& context) {
    if (!body.is_object()) {
        return Usage("a command is a JSON object");
    }
    std::vector<std::string> args{"send", std::string(name)};
    for (const auto& [key, value] : body.items()) {
        if (key == "cmd" || key == "id") {
            continue;
        }
        if (key == "port" || key == "local-port") {
            return Usage("--" + key +
                         " does not apply: commands leave from the socket the watch listens on");
        }
        if (const auto refused = OptionWords(key, value, args)) {
            return Usage(*refused);
        }
    }
    // false is an option not given, and so leaves the watch's port.
    if (!body.contains("dest-port") || body["dest-port"] == false) {
        args.push_back("--dest-port");
        args.push_back(std::to_string(context.readerPort));
    }
    // The broadcast a command asks for is what it is; every other destination must be one a
    // reader can have.
    const bool asksBroadcast =
        IsNetCommand(name) || (body.contains("broadcast") && body["broadcast"] == true);
    json sent;
    std::string failure;
    json refusedDestination;
    const DatagramSink sink = [&](const protocol::Outgoing& outgoing, Ports ports, std::ostream&,
                                  std::ostream&) {
        const bool broadcast = asksBroadcast && outgoing.address == core::kBroadcast;
        const std::string to = outgoing.address.Text();
        if (!broadcast && context.refuseDestination) {
            if (const auto why = context.refuseDestination(to)) {
                refusedDestination = {
                    {"refused", to + " is " + *why + ": commands go to readers only"},
                    {"option", "to"}};
                return kExitRefused;
            }
        }
        try {
            context.send(to, DestinationPort(ports, outgoing), outgoing.bytes);
        } catch (const std::exception& e) {
            failure = e.what();
            return 3;
        }
        sent = {{"to", to},
                {"port", DestinationPort(ports, outgoing)},
                {"hex", core::BytesToHex(outgoing.bytes, core::HexCase::Lower)}};
        return tools::kExitOk;
    };
    std::ostringstream out;
    std::ostringstream err;
    int code = 0;
    try {
        if (!IsWindowCommand(name)) {
            return Usage("unknown command " + tools::Quoted(name));
        }
        code = RunWindowCommand(Delivery::Send, args, out, err, sink);
    } catch (const tools::UsageError& e) {
        return Usage(e.message);
    }
    if (code == tools::kExitOk && !sent.is_null()) {
        return {{"sent", std::move(sent)}};
    }
    if (!refusedDestination.is_null()) {
        return refusedDestination;
    }
    if (!failure.empty()) {
        return {{"failed", failure}};
    }
    if (code == tools::kExitUsage) {
        json usage = Refusal(err.str());
        usage["usage"] = true;
        return usage;
    }
    return Refusal(err.str());
}

std::optional<json> RunJsonCommandLine(std::string_view line, std::uint64_t lineNumber,
                                       const CommandContext& context) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
        return std::nullopt;
    }
    json answer;
    // With false as the third argument the parser does not throw; malformed text gives a discarded
    // value, tested next.
    const json body = json::parse(line, nullptr, false);
    if (body.is_discarded()) {
        answer = Usage("not a JSON object");
    } else if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
        answer = Usage("a command needs \"cmd\": the name of a window command");
    } else {
        // `body` is const, so "cmd" may be indexed only once contains() has found it; the
        // condition above tests in that order.
        answer = RunJsonCommand(body["cmd"].get<std::string>(), body, context);
    }
    json reply = {{"reply_to", lineNumber}};
    // A discarded value is not an object, so an unreadable line is answered by its number. The
    // "id" is copied as it stands, whatever its JSON type, and is used even when "cmd" is missing.
    if (body.is_object() && body.contains("id")) {
        reply["reply_to"] = body["id"];
    }
    reply.update(answer);
    return reply;
}

}  // namespace t55::ctl
