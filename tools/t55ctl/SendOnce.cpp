// One datagram sent from a socket of its own.
#include "tools/t55ctl/SendOnce.h"

#include <ostream>
#include <string>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "core/Validation.h"
#include "net/SocketOptions.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/UdpSend.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;

// Sends one datagram from a freshly opened UDP socket, then prints what was sent or explains why
// it was not. PortOptions turns a command's port options into a Ports value and throws on bad
// words; SendOnce binds and sends with that value. The option's own name travels along in Ports,
// so the message for a taken port can name the option the user has to change. Network failures go
// to `err` and return kExitNetwork.
std::string PortTaken(std::uint16_t port, std::string_view option) {
    return "port " + std::to_string(port) +
           " is taken: another program, such as a running t55console, holds it. Close that "
           "program first, or give another " +
           std::string(option) + " (0 lets the system choose a free one).";
}

}  // namespace

Ports PortOptions(const ParsedArgs& parsed, std::string_view localOption) {
    Ports ports;
    ports.localOption = localOption;
    const std::string_view local = localOption.substr(2);
    if (const auto port = parsed.Option(local)) {
        ports.local = ParseU16Option(local, *port);
    }
    if (const auto port = parsed.Option("dest-port")) {
        // A reader's port is never 0, so every refusal names the range 1 to 65535.
        std::uint16_t destination = 0;
        try {
            destination = ParseU16Option("dest-port", *port);
        } catch (const UsageError&) {
            destination = 0;
        }
        if (destination == 0) {
            throw UsageError{"--dest-port takes a number from 1 to 65535, not " + Quoted(*port)};
        }
        ports.destination = destination;
    }
    return ports;
}

std::uint16_t DestinationPort(const Ports& ports, const protocol::Outgoing& outgoing) {
    return ports.destination.value_or(outgoing.port);
}

std::optional<long long> OpenSendSocket(const Ports& ports, std::ostream& err) {
    const net::OpenedSocket opened = net::OpenUdpSocket(0, ports.local, std::string());
    if (opened.failure == net::BindFailure::AddressInUse) {
        err << "t55ctl: " << PortTaken(ports.local, ports.localOption) << '\n';
        return std::nullopt;
    }
    if (opened.failure != net::BindFailure::None) {
        err << "t55ctl: cannot open a UDP socket on 0.0.0.0:" << ports.local << ": "
            << opened.message << '\n';
        return std::nullopt;
    }
    return opened.descriptor;
}

int SendOnce(const protocol::Outgoing& outgoing, Ports ports, std::ostream& out,
             std::ostream& err) {
    const std::string hex = core::BytesToHex(outgoing.bytes, core::HexCase::Lower);
    const auto descriptor = OpenSendSocket(ports, err);
    if (!descriptor) {
        return kExitNetwork;
    }
    const SocketGuard socket(*descriptor);
    const std::string to = outgoing.address.Text();
    const std::uint16_t port = DestinationPort(ports, outgoing);
    if (const int error = SendTo(socket.Fd(), outgoing.bytes, outgoing.address.Value(), port)) {
        err << "t55ctl: cannot send the datagram " << hex << " to " << to << ':' << port << ": "
            << SendFailureText(error, outgoing.address == core::kBroadcast) << '\n';
        return kExitNetwork;
    }
    out << "sent " << outgoing.bytes.size() << " bytes to " << to << ':' << port << ": " << hex
        << '\n';
    out.flush();
    return kExitOk;
}

}  // namespace t55::ctl
