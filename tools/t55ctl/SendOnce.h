// t55ctl send: one datagram out of a socket of its own, and the line that says so.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "protocol/ConsoleState.h"
#include "protocol/Requests.h"

namespace t55::tools {
struct ParsedArgs;
}

namespace t55::ctl {

// The ports of one send: the local one that the socket binds (0: the system chooses) and the
// reader's when an option gives it (else the port the command itself goes to). `localOption`
// names the option that gave the local one, for the message when another program holds it.
struct Ports {
    std::uint16_t local = protocol::kDefaultUdpPort;
    std::optional<std::uint16_t> destination;
    std::string_view localOption = "--port";
};

// Where a datagram goes: the port the options give, else the command's own.
std::uint16_t DestinationPort(const Ports& ports, const protocol::Outgoing& outgoing);

// The local port from `localOption` (the default when not given) and the reader's from
// --dest-port (none when not given); the reader's may not be 0, for nothing can be sent there.
// `localOption` ("--port" or "--local-port") must outlive the result, which keeps it for its
// messages.
Ports PortOptions(const tools::ParsedArgs& parsed, std::string_view localOption = "--port");

// Opens the socket a send goes out of, on 0.0.0.0:local without sharing the port; its
// descriptor, or nullopt with the reason on `err` (another program holding the port, named by
// the option that gave it).
std::optional<long long> OpenSendSocket(const Ports& ports, std::ostream& err);

// Sends the datagram once from 0.0.0.0:local without sharing the port and prints
// "sent N bytes to A.B.C.D:P: HEX"; a failure goes to `err` with kExitNetwork.
int SendOnce(const protocol::Outgoing& outgoing, Ports ports, std::ostream& out, std::ostream& err);

// Where send puts a datagram that passed the checks, in place of SendOnce: the watch sends it
// from the socket it watches on. Returns the exit code, as SendOnce does.
using DatagramSink = std::function<int(const protocol::Outgoing& outgoing, Ports ports,
                                       std::ostream& out, std::ostream& err)>;

}  // namespace t55::ctl
