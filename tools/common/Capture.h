// UDP datagrams over IPv4 read back from a capture file (pcap or pcapng), in capture order, for
// t55ctl decode --pcap and t55sim replay.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace t55::tools {

struct CapturedDatagram {
    std::size_t frame = 0;     // the packet's number in the file, from 1, as capture tools count
    std::int64_t seconds = 0;  // capture time since the epoch, UTC
    std::uint32_t nanoseconds = 0;  // into that second, below 10^9
    // The packet's record gives a fraction of a second that is none (one second or more, which
    // libpcap passes on as it is or wrapped below 0): `nanoseconds` is then 0, and the time only
    // the second.
    bool brokenFraction = false;
    std::array<std::uint8_t, 4> source{};  // first octet first
    std::array<std::uint8_t, 4> destination{};
    std::uint16_t sourcePort = 0;
    std::uint16_t destinationPort = 0;
    std::vector<std::uint8_t> payload;
};

// A packet to or from the port that cannot be taken as a whole datagram (the first fragment of
// one, a packet cut by the capture's snap length, a UDP length that does not fit), and why.
struct CaptureNote {
    std::size_t frame = 0;
    std::string text;
};

// The file cannot be opened or read, or its link type is none of those read here. what() is
// "PATH: REASON"; Reason() leaves the path out for callers that name the file themselves.
class CaptureError : public std::runtime_error {
public:
    CaptureError(const std::string& path, std::string reason);
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// Calls `each` for every whole UDP datagram of the file whose source or destination port is
// `port`, and `note` for every such packet that is skipped. Every other packet (not IPv4, not
// UDP, other ports, a later fragment, which has no ports to tell) is passed over in silence.
// Link types: Ethernet (with VLAN tags), Linux cooked captures (SLL and SLL2), raw IP and BSD
// loopback. Gives the number of packets in the file. Throws CaptureError when the file cannot be
// read, after the datagrams before the fault have been handed on.
std::size_t ReadCapture(const std::string& path, std::uint16_t port,
                        const std::function<void(const CapturedDatagram&)>& each,
                        const std::function<void(const CaptureNote&)>& note);

}  // namespace t55::tools
