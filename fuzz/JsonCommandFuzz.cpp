// Fuzz target: arbitrary text as a line of the watch's command input and as the body of a
// command from the broker (whose topic names the command and the reader), through the window
// commands' option tables and checks. Sending is recorded, never done: the process may open no
// socket at all, and the settings file it may read or create lives in a folder of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "net/ReplyAddress.h"
#include "tools/t55ctl/JsonCommands.h"
#include "tools/t55ctl/NetCommands.h"
#include "tools/t55ctl/WindowCommands.h"

namespace {

using nlohmann::json;

std::string g_config;

void Require(bool holds, unsigned line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "JsonCommandFuzz.cpp:%u: check failed\n", line);
        std::abort();
    }
}

constexpr std::uint16_t kReaderPort = 40001;
// The address whose sending fails, as a missing route would.
constexpr std::string_view kUnreachable = "10.55.0.99";

struct Sent {
    std::string address;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> bytes;
};

// The watch's rule with this host on 10.55.0.1/16: no broadcast, loopback, multicast, network
// address or own address.
std::optional<std::string> Refused(const std::string& address) {
    const auto parsed = t55::core::Ipv4Address::Parse(address, t55::core::LeadingZeros::Refused);
    if (!parsed) {
        return std::string("no IPv4 address");
    }
    static const t55::net::LocalNetwork networks[] = {{0x0A370001U, 0xFFFF0000U, "eth0"},
                                                      {0x7F000001U, 0xFF000000U, "lo"}};
    const auto refusal = t55::net::RefusedReplyAddress(parsed->Value(), networks);
    if (refusal == t55::net::ReplyRefusal::None) {
        return std::nullopt;
    }
    return std::string(t55::net::ReplyRefusalText(refusal));
}

struct Recorder {
    std::vector<Sent> sent;

    t55::ctl::CommandContext Context() {
        return {[this](const std::string& address, std::uint16_t port,
                       std::span<const std::uint8_t> bytes) {
                    sent.push_back({address, port, {bytes.begin(), bytes.end()}});
                    if (address == kUnreachable) {
                        throw std::runtime_error("no route to " + address);
                    }
                },
                kReaderPort, Refused};
    }
};

// The datagram t55ctl encode makes of the same options, when it makes one: what was sent must be
// it, wherever it went.
void CheckAsEncoded(const json& body, std::string_view name, const Sent& sent) {
    std::vector<std::string> args{"encode", std::string(name)};
    for (const auto& [key, value] : body.items()) {
        if (key == "cmd" || key == "id" || key == "to" || key == "dest-port" ||
            key == "broadcast") {
            continue;
        }
        if (value.is_boolean()) {
            if (value.get<bool>()) {
                args.push_back("--" + key);
            }
            continue;
        }
        args.push_back("--" + key);
        if (value.is_string()) {
            args.push_back(value.get<std::string>());
        } else if (value.is_array()) {
            std::string list;
            for (const json& element : value) {
                list += (list.empty() ? "" : ",") + element.dump();
            }
            args.push_back(list);
        } else {
            args.push_back(value.dump());
        }
    }
    std::ostringstream out;
    std::ostringstream err;
    try {
        if (t55::ctl::RunWindowCommand(t55::ctl::Delivery::Encode, args, out, err) != 0) {
            return;
        }
    } catch (const std::exception&) {
        return;
    }
    const std::string hex = t55::core::BytesToHex(sent.bytes, t55::core::HexCase::Lower) + "\n";
    if (out.str() != hex) {
        std::fprintf(stderr, "sent %s, encoded %s", hex.c_str(), out.str().c_str());
        std::abort();
    }
}

// What any answer must be: exactly one outcome; a datagram sent once, to where it may go, as
// the answer says; nothing sent when refused.
void CheckAnswer(const json& answer, const json& body, std::string_view name,
                 const std::vector<Sent>& sent) {
    Require(answer.is_object());
    const int outcomes = static_cast<int>(answer.contains("sent")) +
                         static_cast<int>(answer.contains("refused")) +
                         static_cast<int>(answer.contains("failed"));
    Require(outcomes == 1);
    // The watch writes answers with invalid UTF-8 replaced; a message that breaks a character
    // is still a fault.
    Require(!answer.dump().empty());
    if (answer.contains("refused")) {
        Require(answer["refused"].is_string() && sent.empty());
        // The option a refusal names is an option's name, the part of it counted from 1.
        if (answer.contains("option")) {
            const json& option = answer["option"];
            Require(option.is_string() && !option.get<std::string>().empty());
            for (const char c : option.get<std::string>()) {
                Require((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
            }
        }
        Require(!answer.contains("part") ||
                (answer["part"].is_number_integer() && answer["part"].get<int>() >= 1));
        return;
    }
    Require(sent.size() == 1);
    const Sent& one = sent.front();
    if (answer.contains("failed")) {
        Require(one.address == kUnreachable && answer["failed"].is_string());
        return;
    }
    const json& what = answer["sent"];
    Require(what["to"] == one.address && what["port"] == one.port && !one.bytes.empty() &&
            what["hex"] == t55::core::BytesToHex(one.bytes, t55::core::HexCase::Lower));
    // Without a destination port (false is an option not given) the watch's own.
    const bool portGiven = body.contains("dest-port") && body["dest-port"] != false;
    Require(portGiven || one.port == kReaderPort);
    CheckAsEncoded(body, name, one);
    if (Refused(one.address)) {
        const bool asked =
            body.is_object() && body.contains("broadcast") && body["broadcast"] == true;
        Require(one.address == "255.255.255.255" && (asked || t55::ctl::IsNetCommand(name)));
    }
}

// A broker's topic: which command and which reader.
constexpr std::string_view kCommands[] = {"beep",         "text2",        "text4",       "standby4",
                                          "set-clock",    "write-blocks", "read-blocks", "set-net",
                                          "target-range", "relay-open",   "nosuch",      ""};
constexpr std::string_view kReaders[] = {"10.55.0.7",  "10.55.0.1",       "127.0.0.1",
                                         "10.55.0.99", "255.255.255.255", "10.55.255.255",
                                         "010.55.0.7", "224.0.0.1",       "1.2.3"};

}  // namespace

// Every path a command takes must do without the network; any socket is a fault.
extern "C" int socket(int, int, int) {
    std::fprintf(stderr, "JsonCommandFuzz: a socket was opened\n");
    std::abort();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/t55-fuzz-json-XXXXXX";
    Require(mkdtemp(folder) != nullptr);
    g_config = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("HOME", folder, 1);
    std::atexit([] { std::filesystem::remove_all(g_config); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    // A line of standard input.
    {
        Recorder recorder;
        const auto reply = t55::ctl::RunJsonCommandLine(line, size, recorder.Context());
        if (!reply) {
            Require(line.find_first_not_of(" \t\r") == std::string_view::npos &&
                    recorder.sent.empty());
        } else {
            const json body = json::parse(line, nullptr, false);
            Require(reply->contains("reply_to"));
            const bool named = body.is_object() && body.contains("cmd") && body["cmd"].is_string();
            CheckAnswer(*reply, body, named ? body["cmd"].get<std::string>() : "", recorder.sent);
        }
    }

    // The same text as a broker's body, as the watch's bridge runs it.
    json body = json::parse(line, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return 0;
    }
    const std::string_view name = kCommands[size % std::size(kCommands)];
    body["cmd"] = name;
    body["to"] = kReaders[size / std::size(kCommands) % std::size(kReaders)];
    Recorder recorder;
    const json answer = t55::ctl::RunJsonCommand(name, body, recorder.Context());
    CheckAnswer(answer, body, name, recorder.sent);
    return 0;
}
