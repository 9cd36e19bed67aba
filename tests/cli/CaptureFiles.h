// Capture files written by the tests from golden bytes: IPv4 UDP packets in the link layers that
// capture tools write, saved as pcap or pcapng.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace t55::testing {

using PacketBytes = std::vector<std::uint8_t>;
using Address = std::array<std::uint8_t, 4>;

// The link types of the files, as the file formats number them.
enum class Link : std::uint32_t { Ethernet = 1, Raw = 101, Sll = 113, Sll2 = 276, Wifi = 105 };

inline void PutBig16(PacketBytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
inline void PutLittle(PacketBytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

struct IpOptions {
    std::uint8_t protocol = 17;  // UDP
    std::uint16_t fragment = 0;  // flags and offset: 0x2000 more fragments, low 13 bits offset
};

// An IPv4 packet (no options) holding one UDP datagram.
inline PacketBytes Ipv4Udp(const Address& from, std::uint16_t sourcePort, const Address& to,
                           std::uint16_t destinationPort, const PacketBytes& payload,
                           IpOptions options = {}) {
    PacketBytes ip;
    const std::size_t total = 20 + 8 + payload.size();
    ip.push_back(0x45);
    ip.push_back(0);
    PutBig16(ip, static_cast<std::uint32_t>(total));
    PutBig16(ip, 0x1234);  // identification
    PutBig16(ip, options.fragment);
    ip.push_back(64);
    ip.push_back(options.protocol);
    PutBig16(ip, 0);  // checksum, which no reader of files checks
    ip.insert(ip.end(), from.begin(), from.end());
    ip.insert(ip.end(), to.begin(), to.end());
    PutBig16(ip, sourcePort);
    PutBig16(ip, destinationPort);
    PutBig16(ip, static_cast<std::uint32_t>(8 + payload.size()));
    PutBig16(ip, 0);
    ip.insert(ip.end(), payload.begin(), payload.end());
    return ip;
}

// The packet behind the link header of `link`; Ethernet frames may carry a VLAN tag.
inline PacketBytes Framed(Link link, const PacketBytes& ip, bool vlan = false) {
    PacketBytes frame;
    switch (link) {
        case Link::Ethernet:
            frame = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x37, 0x00, 0x07};
            if (vlan) {
                PutBig16(frame, 0x8100);
                PutBig16(frame, 42);
            }
            PutBig16(frame, 0x0800);
            break;
        case Link::Sll:
            PutBig16(frame, 0);  // sent to us
            PutBig16(frame, 1);  // ARPHRD_ETHER
            PutBig16(frame, 6);
            for (int i = 0; i < 8; ++i) {
                frame.push_back(static_cast<std::uint8_t>(i < 6 ? 0x10 + i : 0));
            }
            PutBig16(frame, 0x0800);
            break;
        case Link::Sll2:
            PutBig16(frame, 0x0800);
            PutBig16(frame, 0);
            frame.insert(frame.end(), {0, 0, 0, 2});  // interface index
            PutBig16(frame, 1);
            frame.push_back(0);
            frame.push_back(6);
            for (int i = 0; i < 8; ++i) {
                frame.push_back(static_cast<std::uint8_t>(i < 6 ? 0x10 + i : 0));
            }
            break;
        case Link::Raw:
        case Link::Wifi: break;
    }
    frame.insert(frame.end(), ip.begin(), ip.end());
    return frame;
}

struct Record {
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0;
    PacketBytes bytes;               // as captured
    std::size_t originalLength = 0;  // on the wire; 0 for the captured length
};

inline std::size_t OriginalLength(const Record& record) {
    return record.originalLength != 0 ? record.originalLength : record.bytes.size();
}

inline void WriteBytes(const std::string& path, const PacketBytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A classic pcap file, little-endian, of microsecond times, or of nanosecond ones (a record's
// `microseconds` then holds nanoseconds).
inline PacketBytes PcapFile(Link link, const std::vector<Record>& records,
                            bool nanoseconds = false) {
    PacketBytes file;
    PutLittle(file, nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4, 4);
    PutLittle(file, 2, 2);
    PutLittle(file, 4, 2);
    PutLittle(file, 0, 4);
    PutLittle(file, 0, 4);
    PutLittle(file, 65535, 4);
    PutLittle(file, static_cast<std::uint32_t>(link), 4);
    for (const Record& r : records) {
        PutLittle(file, r.seconds, 4);
        PutLittle(file, r.microseconds, 4);
        PutLittle(file, r.bytes.size(), 4);
        PutLittle(file, OriginalLength(r), 4);
        file.insert(file.end(), r.bytes.begin(), r.bytes.end());
    }
    return file;
}

// A pcapng file: one section, one interface of `link` (microsecond times), one enhanced packet
// block a record.
inline PacketBytes PcapngFile(Link link, const std::vector<Record>& records) {
    PacketBytes file;
    PutLittle(file, 0x0A0D0D0A, 4);  // section header
    PutLittle(file, 28, 4);
    PutLittle(file, 0x1A2B3C4D, 4);
    PutLittle(file, 1, 2);
    PutLittle(file, 0, 2);
    PutLittle(file, ~std::uint64_t{0}, 8);  // section length not given
    PutLittle(file, 28, 4);
    PutLittle(file, 1, 4);  // interface description
    PutLittle(file, 20, 4);
    PutLittle(file, static_cast<std::uint32_t>(link), 2);
    PutLittle(file, 0, 2);
    PutLittle(file, 65535, 4);
    PutLittle(file, 20, 4);
    for (const Record& r : records) {
        const std::size_t padded = (r.bytes.size() + 3) / 4 * 4;
        const std::size_t length = 32 + padded;
        const std::uint64_t time = std::uint64_t{r.seconds} * 1000000 + r.microseconds;
        PutLittle(file, 6, 4);  // enhanced packet
        PutLittle(file, length, 4);
        PutLittle(file, 0, 4);
        PutLittle(file, time >> 32, 4);
        PutLittle(file, time & 0xFFFFFFFFU, 4);
        PutLittle(file, r.bytes.size(), 4);
        PutLittle(file, OriginalLength(r), 4);
        file.insert(file.end(), r.bytes.begin(), r.bytes.end());
        file.resize(file.size() + padded - r.bytes.size(), 0);
        PutLittle(file, length, 4);
    }
    return file;
}

}  // namespace t55::testing
