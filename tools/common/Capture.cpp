// Capture files through libpcap, which reads both pcap and pcapng.
#include "tools/common/Capture.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace t55::tools {

namespace {

using Span = std::span<const std::uint8_t>;

// Reads UDP datagrams out of a capture file and hands them to the caller one by one. ReadCapture
// opens the file, refuses link types that Ipv4Offset cannot handle, then wraps each packet in a
// short-lived Packet. Its Read peels off the link, IPv4 and UDP headers in turn, checking sizes
// before it looks at bytes. BigEndian16 and Dotted check nothing themselves, so their callers must
// have made sure of two and four bytes. A packet ends as a datagram, as a note, or in silence, and
// silence is the rule until its ports are known to match.
std::uint16_t BigEndian16(Span bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint8_t kIpUdp = 17;
constexpr std::size_t kUdpHeader = 8;

// Where the IPv4 packet starts behind the link header, or nullopt when the frame holds none.
std::optional<std::size_t> Ipv4Offset(int linkType, Span frame) {
    switch (linkType) {
        case DLT_EN10MB: {
            // The EtherType follows two 6-byte addresses. Each VLAN tag puts 4 bytes before the
            // real type, so one tag moves it from 12 to 16 and the packet starts at 18; stacked
            // tags just repeat the step.
            std::size_t at = 12;
            while (frame.size() >= at + 2 &&
                   (BigEndian16(frame, at) == kEtherVlan || BigEndian16(frame, at) == kEtherQinQ)) {
                at += 4;
            }
            if (frame.size() < at + 2 || BigEndian16(frame, at) != kEtherIpv4) {
                return std::nullopt;
            }
            return at + 2;
        }
        case DLT_LINUX_SLL:
            if (frame.size() < 16 || BigEndian16(frame, 14) != kEtherIpv4) {
                return std::nullopt;
            }
            return 16;
        case DLT_LINUX_SLL2:
            if (frame.size() < 20 || BigEndian16(frame, 0) != kEtherIpv4) {
                return std::nullopt;
            }
            return 20;
        // Nothing in front of the packet to check, so even an empty or IPv6 frame gives 0. Read
        // tests the size and version itself for this reason.
        case DLT_RAW:
        case DLT_IPV4: return 0;
        case DLT_NULL:
        case DLT_LOOP: {
            // The address family, in the byte order of the machine that captured (DLT_NULL) or
            // big-endian (DLT_LOOP); 2 is IPv4 everywhere.
            if (frame.size() < 4) {
                return std::nullopt;
            }
            const bool ipv4 = (frame[0] == 2 && frame[1] == 0 && frame[2] == 0 && frame[3] == 0) ||
                              (frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 2);
            return ipv4 ? std::optional<std::size_t>(4) : std::nullopt;
        }
        default: return std::nullopt;
    }
}

// Must list the same types as the cases of Ipv4Offset. A type accepted here but absent there would
// make ReadCapture pass over every packet without a word.
bool LinkTypeRead(int linkType) {
    return linkType == DLT_EN10MB || linkType == DLT_LINUX_SLL || linkType == DLT_LINUX_SLL2 ||
           linkType == DLT_RAW || linkType == DLT_IPV4 || linkType == DLT_NULL ||
           linkType == DLT_LOOP;
}

std::string Dotted(Span address) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

class Packet {
public:
    Packet(std::size_t frame, const pcap_pkthdr& header, Span captured, std::uint16_t port,
           const std::function<void(const CapturedDatagram&)>& each,
           const std::function<void(const CaptureNote&)>& note)
        : frame_(frame),
          header_(header),
          captured_(captured),
          port_(port),
          each_(each),
          note_(note) {}

    void Read(int linkType) {
        const auto offset = Ipv4Offset(linkType, captured_);
        if (!offset) {
            return;
        }
        const Span ip = captured_.subspan(*offset);
        if (ip.size() < 20 || ip[0] >> 4 != 4 || ip[9] != kIpUdp) {
            return;
        }
        const std::size_t ipHeader = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
        const std::uint16_t fragment = BigEndian16(ip, 6);
        const bool moreFragments = (fragment & 0x2000) != 0;
        const bool laterFragment = (fragment & 0x1FFF) != 0;
        if (laterFragment || ipHeader < 20 || ip.size() < ipHeader + kUdpHeader) {
            // No UDP header to tell the ports by.
            return;
        }
        const Span udp = ip.subspan(ipHeader);
        const std::uint16_t sourcePort = BigEndian16(udp, 0);
        const std::uint16_t destinationPort = BigEndian16(udp, 2);
        if (sourcePort != port_ && destinationPort != port_) {
            return;
        }
        const std::string between = Dotted(ip.subspan(12, 4)) + ":" + std::to_string(sourcePort) +
                                    " to " + Dotted(ip.subspan(16, 4)) + ":" +
                                    std::to_string(destinationPort);
        if (moreFragments) {
            Note("the first fragment of a datagram from " + between +
                 ", skipped: fragments are not put together");
            return;
        }
        const std::size_t udpLength = BigEndian16(udp, 4);
        const std::size_t ipLength = BigEndian16(ip, 2);
        if (udpLength < kUdpHeader || ipLength < ipHeader + udpLength) {
            Note("a UDP length of " + std::to_string(udpLength) +
                 " that does not fit its packet, " + between + ", skipped");
            return;
        }
        if (udp.size() < udpLength) {
            Note("the capture holds " + std::to_string(udp.size() - kUdpHeader) + " of the " +
                 std::to_string(udpLength - kUdpHeader) + " bytes of a datagram from " + between +
                 " (" + std::to_string(header_.caplen) + " of " + std::to_string(header_.len) +
                 " captured), skipped");
            return;
        }
        CapturedDatagram datagram;
        datagram.frame = frame_;
        datagram.seconds = header_.ts.tv_sec;
        // Opened with nanosecond precision: tv_usec holds nanoseconds, as the file gives them
        // (libpcap passes a fraction on unchecked, a microsecond one times 1000, and reads the
        // 32 bits of a classic record's fraction as a signed number).
        const std::int64_t fraction = header_.ts.tv_usec;
        if (fraction >= 0 && fraction < 1'000'000'000) {
            datagram.nanoseconds = static_cast<std::uint32_t>(fraction);
        } else {
            datagram.brokenFraction = true;
        }
        std::copy_n(ip.begin() + 12, 4, datagram.source.begin());
        std::copy_n(ip.begin() + 16, 4, datagram.destination.begin());
        datagram.sourcePort = sourcePort;
        datagram.destinationPort = destinationPort;
        const Span payload = udp.subspan(kUdpHeader, udpLength - kUdpHeader);
        datagram.payload.assign(payload.begin(), payload.end());
        each_(datagram);
    }

private:
    void Note(std::string text) { note_(CaptureNote{frame_, std::move(text)}); }

    std::size_t frame_;
    const pcap_pkthdr& header_;
    Span captured_;
    std::uint16_t port_;
    const std::function<void(const CapturedDatagram&)>& each_;
    const std::function<void(const CaptureNote&)>& note_;
};

}  // namespace

// The base is built before the member, so the reason is still whole when the message is joined and
// is moved from only afterwards.
CaptureError::CaptureError(const std::string& path, std::string reason)
    : std::runtime_error(path + ": " + reason), reason_(std::move(reason)) {}

std::size_t ReadCapture(const std::string& path, std::uint16_t port,
                        const std::function<void(const CapturedDatagram&)>& each,
                        const std::function<void(const CaptureNote&)>& note) {
    char error[PCAP_ERRBUF_SIZE] = {};
    // Closes the capture on every way out, including exceptions thrown by the callbacks. The
    // deleter is not run when opening failed and the pointer is null.
    const std::unique_ptr<pcap_t, decltype(&pcap_close)> capture(
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error),
        &pcap_close);
    if (!capture) {
        // libpcap names the file when it cannot open it, not when it cannot read its format.
        std::string reason = error;
        // CaptureError puts the path in front itself, so a path left in here would show twice in
        // what().
        if (reason.starts_with(path + ": ")) {
            reason.erase(0, path.size() + 2);
        }
        throw CaptureError(path, std::move(reason));
    }
    const int linkType = pcap_datalink(capture.get());
    if (!LinkTypeRead(linkType)) {
        // The name is null for a type libpcap does not know, and a std::string must not be built
        // from null; the number is still shown then.
        const char* name = pcap_datalink_val_to_name(linkType);
        throw CaptureError(path, "its link layer " + std::string(name != nullptr ? name : "") +
                                     " (" + std::to_string(linkType) +
                                     ") is not one of Ethernet, Linux cooked (SLL, SLL2), raw IP "
                                     "or loopback");
    }
    std::size_t frame = 0;
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const std::uint8_t* data = nullptr;
        const int got = pcap_next_ex(capture.get(), &header, &data);
        // For a file this result means the end was reached, and frame then equals the number of
        // packets read.
        if (got == PCAP_ERROR_BREAK) {
            return frame;
        }
        // Anything but 1 is a read error. The packet at fault was not counted, hence frame + 1:
        // after 7 good packets the message names packet 8.
        if (got != 1) {
            throw CaptureError(
                path, "packet " + std::to_string(frame + 1) + ": " + pcap_geterr(capture.get()));
        }
        ++frame;
        // The span covers caplen, the bytes really stored, not len, the size on the wire. The
        // temporary is gone before the next pcap_next_ex call replaces the header and data.
        Packet(frame, *header, Span(data, header->caplen), port, each, note).Read(linkType);
    }
}

}  // namespace t55::tools
