// The UDP datagrams of a capture file (pcap or pcapng) over IPv4, in capture order, with their
// capture times and addresses: what a replay sends again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/t55sim/PeerSocket.h"

namespace t55::simtool {

struct CapturedDatagram {
    std::size_t packet = 0;   // the packet's number in the file, from 1, as capture tools count
    std::int64_t timeNs = 0;  // the capture time, nanoseconds since the epoch
    Ipv4Endpoint from;
    Ipv4Endpoint to;
    std::vector<std::uint8_t> bytes;
};

struct Capture {
    std::vector<CapturedDatagram> datagrams;
    std::size_t packets = 0;  // every packet of the file, UDP over IPv4 or not
    // Packets that hold UDP over IPv4 but not the whole datagram: cut short by the capture's
    // snapshot length, or a fragment. They are left out rather than sent in part.
    std::size_t incomplete = 0;
    std::string error;  // why the file could not be read; then nothing else is meant
};

// Reads the whole file. Link layers: Ethernet (with VLAN tags), Linux cooked (SLL and SLL2), raw
// IP and the BSD loopback header.
Capture ReadCapture(const std::string& path);

// Whether each datagram is one a reader sent: from `readerPort`, and not the console's. The
// console is told by its commands: a source that sent a code only the console sends (a search,
// an acknowledgement, a text...) is the console's, and so are its datagrams of codes both sides
// use (the card commands and their results share codes) or of no known code; a code only
// readers send is a reader's wherever it comes from.
std::vector<bool> ReaderSide(const std::vector<CapturedDatagram>& datagrams,
                             std::uint16_t readerPort);

}  // namespace t55::simtool
