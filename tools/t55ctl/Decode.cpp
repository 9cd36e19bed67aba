// t55ctl decode.
#include "tools/t55ctl/Decode.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "protocol/CommandText.h"
#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"
#include "protocol/EffectJson.h"
#include "tools/common/Capture.h"
#include "tools/common/CommandArgs.h"
#include "tools/common/TimeText.h"
#include "tools/t55ctl/WindowInputs.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == ':' || c == '-' || c == ',';
}

// Hexadecimal as capture tools and people write it: plain, in groups separated by blanks,
// colons, dashes or commas, each group (or the whole) with or without "0x". Every group holds
// whole bytes. nullopt for anything else; the empty text is the empty datagram.
std::optional<std::vector<std::uint8_t>> ParseDatagramHex(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        std::string_view group = text.substr(at, end - at);
        if (group.size() >= 2 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X')) {
            group.remove_prefix(2);
        }
        const auto part = core::ParseHexPairs(group);
        if (!part || part->empty()) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), part->begin(), part->end());
        at = end;
    }
    return bytes;
}

// A datagram given as text: a code that only the console sends is a command, any other (the
// codes of both directions included) a report, as the console would receive it; with --sent
// every datagram is a command.
protocol::Direction DirectionOfText(std::span<const std::uint8_t> bytes, bool sent) {
    if (sent) {
        return protocol::Direction::ToReader;
    }
    const bool commandOnly =
        !bytes.empty() && protocol::CommandCodeOf(bytes[0]) && !protocol::ReceivedKindOf(bytes[0]);
    return commandOnly ? protocol::Direction::ToReader : protocol::Direction::FromReader;
}

protocol::TimeOfDay LocalTimeOfDay(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec};
}

std::string Dotted(const std::array<std::uint8_t, 4>& address) {
    return core::Ipv4Address(address[0], address[1], address[2], address[3]).Text();
}

// One console state for the whole call, as the console keeps it between datagrams.
class Decoder {
public:
    Decoder(protocol::DecodeInputs inputs, Keys keys)
        : inputs_(std::move(inputs)), keys_(std::move(keys)) {}

    // `line` holds what is known of the datagram besides its bytes (a capture's time and
    // addresses); the code, the dissection and the effects follow.
    // `packetProblems` are what is wrong with the packet besides its datagram; they come first
    // in the line's problems.
    std::string Line(Json line, std::span<const std::uint8_t> bytes, protocol::Direction direction,
                     std::optional<protocol::TimeOfDay> receivedAt = std::nullopt,
                     const std::vector<std::string>& packetProblems = {}) {
        std::optional<protocol::WriteGuard> guard;
        if (direction == protocol::Direction::ToReader && !bytes.empty() &&
            protocol::CarriesWriteGuard(bytes[0])) {
            guard = keys_.Guard();
        }
        const protocol::Dissection dissection = protocol::Dissect(bytes, direction, guard);
        // The console's own commands change nothing in it: only a reader's datagram is run
        // through the dispatcher.
        protocol::Dispatched dispatched;
        if (direction == protocol::Direction::FromReader) {
            protocol::DecodeInputs inputs = inputs_;
            if (receivedAt) {
                inputs.receivedAt = receivedAt;
            }
            dispatched = protocol::DispatchDatagram(bytes, state_, inputs);
        } else if (!bytes.empty()) {
            dispatched.code = bytes[0];
        }
        const nlohmann::json base = protocol::DispatchedToJson(dispatched);
        line["code"] = base["code"].get<std::string>();
        const Json fields = protocol::DissectionToJson(dissection);
        for (const auto& [key, value] : fields.items()) {
            line[key] = value;
        }
        if (!packetProblems.empty()) {
            Json problems(packetProblems);
            for (const Json& problem : line["problems"]) {
                problems.push_back(problem);
            }
            line["problems"] = std::move(problems);
        }
        line["effects"] = Json::parse(
            base["effects"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return line.dump(-1, ' ', false, Json::error_handler_t::replace);
    }

private:
    protocol::DecodeInputs inputs_;
    Keys keys_;
    protocol::ConsoleState state_;
};

int DecodeCapture(const std::string& path, Decoder& decoder, std::uint16_t port, std::ostream& out,
                  std::ostream& err) {
    try {
        ReadCapture(
            path, port,
            [&](const CapturedDatagram& datagram) {
                const auto direction =
                    protocol::CapturedDirection(datagram.sourcePort, datagram.destinationPort, port,
                                                datagram.payload, datagram.source);
                Json line;
                line["frame"] = datagram.frame;
                // A fraction of a second that is not one is no part of the time: the second
                // alone is shown, and the fraction among the packet's problems.
                std::vector<std::string> problems;
                if (datagram.brokenFraction) {
                    problems.emplace_back(
                        "capture time fraction is not below one second; the time is shown to the "
                        "second");
                    line["time"] = tools::UtcText(datagram.seconds, 0, 0);
                } else {
                    line["time"] = tools::UtcText(datagram.seconds, datagram.nanoseconds / 1000, 6);
                }
                line["from"] = Dotted(datagram.source);
                line["sport"] = datagram.sourcePort;
                line["to"] = Dotted(datagram.destination);
                line["dport"] = datagram.destinationPort;
                out << decoder.Line(std::move(line), datagram.payload,
                                    direction.value_or(protocol::Direction::FromReader),
                                    LocalTimeOfDay(datagram.seconds), problems)
                    << '\n';
            },
            [&](const CaptureNote& note) {
                err << "t55ctl: "
                    << core::EscapeControlCharacters(path + ": packet " +
                                                     std::to_string(note.frame) + ": " + note.text)
                    << '\n';
            });
    } catch (const CaptureError& e) {
        out.flush();
        err << "t55ctl: " << core::EscapeControlCharacters(e.what()) << '\n';
        return kExitUsage;
    }
    out.flush();
    return kExitOk;
}

}  // namespace

int Decode(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"machine", "port", "pcap", "write-guard"},
                                        {.repeatable = {}, .flags = {"sent"}});
    protocol::DecodeInputs inputs;
    if (auto machine = parsed.Option("machine")) {
        inputs.machineText = std::move(*machine);
    }
    if (const auto port = parsed.Option("port")) {
        inputs.udpPort = ParseU16Option("port", *port);
    }
    std::optional<protocol::WriteGuard> guard;
    if (const auto text = parsed.Option("write-guard")) {
        guard = ParseWriteGuardOption(*text);
    }
    const auto pcap = parsed.Option("pcap");
    if (pcap) {
        if (!parsed.positional.empty()) {
            throw UsageError{"decode takes no HEX with --pcap"};
        }
        if (parsed.Flag("sent")) {
            throw UsageError{"--sent is for HEX: a capture tells the direction by the ports"};
        }
        Decoder decoder(inputs, Keys(guard, err));
        return DecodeCapture(*pcap, decoder, inputs.udpPort, out, err);
    }
    if (parsed.positional.empty()) {
        throw UsageError{"decode needs at least one datagram (HEX, or - for standard input)"};
    }
    // Every argument is checked before anything is decoded, so a usage error prints nothing.
    std::vector<std::optional<std::vector<std::uint8_t>>> datagrams;  // nullopt: standard input
    for (std::size_t i = 0; i < parsed.positional.size(); ++i) {
        const std::string& text = parsed.positional[i];
        if (text == "-") {
            if (std::find(datagrams.begin(), datagrams.end(), std::nullopt) != datagrams.end()) {
                throw UsageError{"- is given more than once"};
            }
            datagrams.emplace_back(std::nullopt);
            continue;
        }
        auto bytes = ParseDatagramHex(text);
        if (!bytes) {
            throw UsageError{"datagram " + std::to_string(i + 1) +
                             " is not hexadecimal bytes: " + Quoted(text)};
        }
        datagrams.emplace_back(std::move(*bytes));
    }
    const bool sent = parsed.Flag("sent");
    Decoder decoder(inputs, Keys(guard, err));
    for (const auto& datagram : datagrams) {
        if (datagram) {
            out << decoder.Line(Json::object(), *datagram, DirectionOfText(*datagram, sent))
                << '\n';
            continue;
        }
        // One datagram a line, each printed as soon as it is read, so that decode can follow
        // a capture as it grows.
        std::size_t number = 0;
        for (std::string text; std::getline(in, text);) {
            ++number;
            if (text.find_first_not_of(" \t\r") == std::string::npos) {
                continue;
            }
            const auto bytes = ParseDatagramHex(text);
            if (!bytes) {
                out.flush();
                throw UsageError{"standard input line " + std::to_string(number) +
                                 " is not hexadecimal bytes: " + Quoted(text)};
            }
            out << decoder.Line(Json::object(), *bytes, DirectionOfText(*bytes, sent)) << '\n';
        }
    }
    out.flush();
    return kExitOk;
}

}  // namespace t55::ctl
