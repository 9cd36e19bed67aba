// t55sim peer: plays the readers on a real socket, sending datagrams given as hexadecimal text
// and printing every datagram that reaches them as a JSON line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ipv4Address.h"

namespace t55::simtool {

inline constexpr std::uint16_t kReaderPort = 39169;

// One datagram to send; unset fields take the peer's defaults (--from, --to, --to-port).
struct PeerDatagram {
    std::optional<core::Ipv4Address> from;
    std::optional<core::Ipv4Address> to;
    std::optional<std::uint16_t> toPort;
    std::vector<std::uint8_t> bytes;
};

// A line of the peer's input, `[from=ADDR] [to=ADDR[:PORT]] HEX`: a datagram, the reason the
// line is refused, or neither for a blank line.
struct PeerLine {
    std::optional<PeerDatagram> datagram;
    std::string error;
};

PeerLine ParsePeerLine(std::string_view line);

// The peer command on all its arguments (args[0] is "peer"). Reads standard input itself, so
// that receiving goes on while input is slow; writes JSON lines to `out`, a failure to open the
// socket to `err` (exit 1). Throws UsageError for a call whose words are off.
int RunPeer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::simtool
