// Capture files written by the tests byte by byte, in the layouts capture tools write, so that
// what reads them is checked against the files' formats rather than against itself.
#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace t55::testing {

// One UDP datagram over IPv4 as captured.
struct CapturedUdp {
    std::string from;
    std::uint16_t fromPort = 0;
    std::string to;
    std::uint16_t toPort = 0;
    std::vector<std::uint8_t> payload;
    std::uint64_t timeUs = 0;  // since the epoch
    // How the capture holds it: the first fragment of a larger datagram, or only so many bytes
    // of the frame (0: all), as a short snapshot length keeps them.
    bool moreFragments = false;
    std::size_t capturedBytes = 0;
};

enum class Framing { Ethernet, EthernetVlan, LinuxSll, LinuxSll2, RawIp, Loopback };

inline std::uint32_t LinkType(Framing framing) {
    switch (framing) {
        case Framing::Ethernet:
        case Framing::EthernetVlan: return 1;
        case Framing::LinuxSll: return 113;
        case Framing::LinuxSll2: return 276;
        case Framing::RawIp: return 101;
        case Framing::Loopback: return 0;
    }
    return 0;
}

class Bytes {
public:
    void Le16(std::uint32_t v) { U8(v), U8(v >> 8); }
    void Le32(std::uint32_t v) { Le16(v & 0xFFFF), Le16(v >> 16); }
    void Be16(std::uint32_t v) { U8(v >> 8), U8(v); }
    void Be32(std::uint32_t v) { Be16(v >> 16), Be16(v & 0xFFFF); }
    void U8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void Add(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
    }
    void Address(const std::string& dotted) {
        in_addr a{};
        inet_pton(AF_INET, dotted.c_str(), &a);
        Be32(ntohl(a.s_addr));
    }
    std::vector<std::uint8_t>& Get() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The IPv4 packet of a datagram, header checksum left at zero as offloading captures show it.
inline std::vector<std::uint8_t> Ipv4Udp(const CapturedUdp& d) {
    Bytes b;
    const std::uint32_t udpLength = 8 + static_cast<std::uint32_t>(d.payload.size());
    b.U8(0x45), b.U8(0), b.Be16(20 + udpLength), b.Be16(1),
        b.Be16(d.moreFragments ? 0x2000 : 0x4000), b.U8(64), b.U8(17), b.Be16(0);
    b.Address(d.from), b.Address(d.to);
    b.Be16(d.fromPort), b.Be16(d.toPort), b.Be16(udpLength), b.Be16(0);
    b.Add(d.payload);
    return b.Get();
}

inline std::vector<std::uint8_t> Frame(Framing framing, const std::vector<std::uint8_t>& ip) {
    Bytes b;
    switch (framing) {
        case Framing::Ethernet:
        case Framing::EthernetVlan:
            b.Add({0x02, 0, 0, 0, 0, 1, 0x02, 0, 0, 0, 0, 2});
            if (framing == Framing::EthernetVlan) {
                b.Be16(0x8100), b.Be16(7);
            }
            b.Be16(0x0800);
            break;
        case Framing::LinuxSll:
            b.Be16(0), b.Be16(1), b.Be16(6), b.Add({0x02, 0, 0, 0, 0, 2, 0, 0}), b.Be16(0x0800);
            break;
        case Framing::LinuxSll2:
            b.Be16(0x0800), b.Be16(0), b.Be32(2), b.Be16(1), b.U8(0), b.U8(6),
                b.Add({0x02, 0, 0, 0, 0, 2, 0, 0});
            break;
        case Framing::RawIp: break;
        case Framing::Loopback: b.Le32(2); break;
    }
    b.Add(ip);
    return b.Get();
}

// A classic pcap file (microsecond times, this host's byte order).
inline std::vector<std::uint8_t> PcapFile(Framing framing, const std::vector<CapturedUdp>& all) {
    Bytes b;
    b.Le32(0xA1B2C3D4), b.Le16(2), b.Le16(4), b.Le32(0), b.Le32(0), b.Le32(65535),
        b.Le32(LinkType(framing));
    for (const CapturedUdp& d : all) {
        std::vector<std::uint8_t> frame = Frame(framing, Ipv4Udp(d));
        const auto wire = static_cast<std::uint32_t>(frame.size());
        if (d.capturedBytes != 0) {
            frame.resize(d.capturedBytes);
        }
        b.Le32(static_cast<std::uint32_t>(d.timeUs / 1000000)),
            b.Le32(static_cast<std::uint32_t>(d.timeUs % 1000000));
        b.Le32(static_cast<std::uint32_t>(frame.size())), b.Le32(wire);
        b.Add(frame);
    }
    return b.Get();
}

// A pcapng file: a section header, one interface (microsecond times) and enhanced packets.
inline std::vector<std::uint8_t> PcapngFile(Framing framing, const std::vector<CapturedUdp>& all) {
    Bytes b;
    b.Le32(0x0A0D0D0A), b.Le32(28), b.Le32(0x1A2B3C4D), b.Le16(1), b.Le16(0), b.Le32(0xFFFFFFFF),
        b.Le32(0xFFFFFFFF), b.Le32(28);
    b.Le32(1), b.Le32(20), b.Le16(LinkType(framing)), b.Le16(0), b.Le32(0), b.Le32(20);
    for (const CapturedUdp& d : all) {
        std::vector<std::uint8_t> frame = Frame(framing, Ipv4Udp(d));
        const auto length = static_cast<std::uint32_t>(frame.size());
        while (frame.size() % 4 != 0) {
            frame.push_back(0);
        }
        const auto total = static_cast<std::uint32_t>(32 + frame.size());
        b.Le32(6), b.Le32(total), b.Le32(0), b.Le32(static_cast<std::uint32_t>(d.timeUs >> 32)),
            b.Le32(static_cast<std::uint32_t>(d.timeUs & 0xFFFFFFFF)), b.Le32(length),
            b.Le32(length);
        b.Add(frame);
        b.Le32(total);
    }
    return b.Get();
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace t55::testing
