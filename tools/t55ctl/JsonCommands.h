// The window commands driven by JSON: one object a command, with the options of `t55ctl send`
// as its keys ({"to":"10.55.0.7","machine":"1","text":"欢迎"}), run through send's own option
// tables and checks, and one JSON object back that says what became of it. The watch reads them
// from standard input; other front ends (a broker's command topics) call RunJsonCommand.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace t55::ctl {

// Sends one datagram to a dotted address and port; throws std::exception with the reason when
// it cannot go.
using CommandSender = std::function<void(const std::string& address, std::uint16_t port,
                                         std::span<const std::uint8_t> bytes)>;

// Why a command may not go to `address` (words such as "a loopback address"), or nullopt for an
// address a reader can have.
using DestinationCheck = std::function<std::optional<std::string>(const std::string& address)>;

// What a command's datagram is sent with.
struct CommandContext {
    CommandSender send;
    // The reader port a command goes to without "dest-port" (the watch's own port).
    std::uint16_t readerPort = 39169;
    // Every destination but the broadcast that a command asks for ("broadcast": true, or a
    // network-parameter command, which always broadcasts) passes it; none: every one goes.
    DestinationCheck refuseDestination;
};

// Runs the command `name` with the options of `body` (an object; "cmd" and "id" are not
// options). A string is the option's text, a number its decimal text, true a flag given (false
// one not given), an array of numbers a block LIST. The result is one of
//   {"sent":{"to":A,"port":P,"hex":H}}
//   {"refused":TEXT,"option":NAME[,"part":N]}   the window's checks refused a text
//   {"refused":TEXT,"option":NAME,"options":[NAME,...]}
//                                               ... of several fields together (the blocks of
//                                               both pages), the first of them as "option"
//   {"refused":TEXT,"usage":true}               the words are off (unknown command or option ...)
//   {"refused":TEXT,"option":"to"}              the destination is no reader's (nothing sent)
//   {"failed":TEXT}                             the datagram could not be sent
nlohmann::json RunJsonCommand(std::string_view name, const nlohmann::json& body,
                              const CommandContext& context);

// One line of command input: a JSON object with "cmd", and optionally "id". The answer carries
// "reply_to": the "id" when given, else `lineNumber`. nullopt for a blank line.
std::optional<nlohmann::json> RunJsonCommandLine(std::string_view line, std::uint64_t lineNumber,
                                                 const CommandContext& context);

}  // namespace t55::ctl
