// Capture files through libpcap, which reads both pcap and pcapng; the link layers are taken
// apart here, down to UDP over IPv4.
#include "tools/t55sim/Capture.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "protocol/Codes.h"

namespace t55::simtool {
namespace {

using protocol::CommandCode;
using protocol::ReportCode;
using protocol::ToByte;

// ReadCapture takes packets one at a time, strips each frame down to its IPv4 packet with IpPacket
// and passes that to UdpDatagram, whose three-way answer decides whether the packet is skipped,
// counted as incomplete or stored. ReaderSide works afterwards on the stored list alone and goes
// over it twice: first to collect the console's addresses, then to judge each datagram. The two
// code tables serve only that second stage. Nothing is kept between calls.
constexpr std::uint16_t kEtherIpv4 = 0x0800;
constexpr std::uint16_t kEtherVlan = 0x8100;
constexpr std::uint16_t kEtherQinQ = 0x88A8;
constexpr std::uint8_t kProtocolUdp = 17;

// Network headers store the high byte first, so the bytes 08 00 give 0x0800. There is no bounds
// check: the caller must have made sure that `at + 1` lies inside the span.
std::uint16_t Be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

core::Ipv4Address AddressAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return core::Ipv4Address{bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// The IPv4 packet inside a frame, or nothing when the frame carries something else.
std::optional<std::span<const std::uint8_t>> IpPacket(int link,
                                                      std::span<const std::uint8_t> frame) {
    std::size_t offset = 0;
    std::uint16_t type = 0;
    switch (link) {
        case DLT_EN10MB:
            if (frame.size() < 14) {
                return std::nullopt;
            }
            // The type follows the two 6-byte MAC addresses.
            type = Be16(frame, 12);
            offset = 14;
            // A VLAN tag is four bytes, the last two being the type of what follows. With one tag
            // the type is read again at byte 16 and the packet starts at 18; stacked tags repeat
            // the step. A frame that ends inside a tag keeps the VLAN type and is turned away by
            // the check after the switch.
            while ((type == kEtherVlan || type == kEtherQinQ) && frame.size() >= offset + 4) {
                type = Be16(frame, offset + 2);
                offset += 4;
            }
            break;
        case DLT_LINUX_SLL:
            if (frame.size() < 16) {
                return std::nullopt;
            }
            // The cooked header ends with the protocol, while the SLL2 header below begins with
            // it.
            type = Be16(frame, 14);
            offset = 16;
            break;
        case DLT_LINUX_SLL2:
            if (frame.size() < 20) {
                return std::nullopt;
            }
            type = Be16(frame, 0);
            offset = 20;
            break;
        case DLT_NULL:
            if (frame.size() < 4) {
                return std::nullopt;
            }
            // AF_INET is 2 on every system, written in the capturing host's order.
            if (!((frame[0] == 2 && frame[1] == 0 && frame[2] == 0 && frame[3] == 0) ||
                  (frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 2))) {
                return std::nullopt;
            }
            // This header holds an address family instead of an EtherType, so the packet is
            // returned before the type check.
            return frame.subspan(4);
        default:  // raw IP: DLT_RAW, DLT_IPV4
            return frame;
    }
    if (type != kEtherIpv4) {
        return std::nullopt;
    }
    // The offset cannot pass the end of the frame, because each step above tested the size first,
    // but the rest may be empty. UdpDatagram checks for that.
    return frame.subspan(offset);
}

enum class Parsed { NotUdp, Incomplete, Datagram };

// The UDP datagram of an IPv4 packet whose bytes were captured up to `packet`'s end.
Parsed UdpDatagram(std::span<const std::uint8_t> packet, CapturedDatagram& out) {
    // The shortest IPv4 header is 20 bytes, and the high four bits of its first byte are the
    // version. This also turns away IPv6 from raw IP captures.
    if (packet.size() < 20 || (packet[0] >> 4) != 4) {
        return Parsed::NotUdp;
    }
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x46 gives 24 with
    // options.
    const std::size_t headerLength = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (headerLength < 20 || packet[9] != kProtocolUdp) {
        return Parsed::NotUdp;
    }
    // The top three bits are flags and the low 13 the fragment offset. A plain packet with "don't
    // fragment" set has 0x4000 and passes both tests.
    const std::uint16_t fragment = Be16(packet, 6);
    const bool moreFragments = (fragment & 0x2000) != 0;
    const bool laterFragment = (fragment & 0x1FFF) != 0;
    if (laterFragment) {
        return Parsed::Incomplete;  // no UDP header of its own
    }
    const std::size_t totalLength = Be16(packet, 2);
    // A first fragment has the UDP header but not all the data. The length the sender stated and
    // the bytes captured must both reach past the 8-byte UDP header before it is read.
    if (moreFragments || totalLength < headerLength + 8 || packet.size() < headerLength + 8) {
        return Parsed::Incomplete;
    }
    const std::span<const std::uint8_t> udp = packet.subspan(headerLength);
    const std::size_t udpLength = Be16(udp, 4);
    // The UDP length includes its own header, so 8 is an empty datagram and is accepted. With a
    // 20-byte IP header and a total of 48, a UDP length of 28 just fits.
    if (udpLength < 8 || headerLength + udpLength > totalLength) {
        return Parsed::Incomplete;
    }
    if (udp.size() < udpLength) {
        return Parsed::Incomplete;
    }
    // `out` is written only once all checks have passed.
    out.from = {AddressAt(packet, 12), Be16(udp, 0)};
    out.to = {AddressAt(packet, 16), Be16(udp, 2)};
    // The end comes from the UDP length, not from the span, since short Ethernet frames carry
    // padding after the packet. A length of 12 copies bytes 8 to 11.
    out.bytes.assign(udp.begin() + 8, udp.begin() + static_cast<std::ptrdiff_t>(udpLength));
    return Parsed::Datagram;
}

struct PcapClose {
    void operator()(pcap_t* handle) const { pcap_close(handle); }
};

// A code missing from this table counts as unknown to ReaderSide, so a new command has to be added
// here as well; the same goes for kReportCodes.
constexpr std::array kCommandCodes = {CommandCode::SetAdminPassword,
                                      CommandCode::SetStandbyTexts,
                                      CommandCode::WriteConfigBlock,
                                      CommandCode::ReadBlocks,
                                      CommandCode::WriteBlocks,
                                      CommandCode::ChangeCardPassword,
                                      CommandCode::SetReadBlocks,
                                      CommandCode::ShowTextLegacy,
                                      CommandCode::ShowText,
                                      CommandCode::Ack,
                                      CommandCode::Relay,
                                      CommandCode::Beep,
                                      CommandCode::SearchReaders,
                                      CommandCode::RequestGatewayParams,
                                      CommandCode::SetClock,
                                      CommandCode::ReadClock,
                                      CommandCode::SetTargetHostRangeOld,
                                      CommandCode::SetTargetHostRange,
                                      CommandCode::SetNetParamsOld,
                                      CommandCode::SetNetParams};

constexpr std::array kReportCodes = {ReportCode::WriteConfigResult,
                                     ReportCode::ReadBlocksResult,
                                     ReportCode::WriteBlocksResult,
                                     ReportCode::ChangePasswordResult,
                                     ReportCode::SetReadBlocksResult,
                                     ReportCode::SetConfirm,
                                     ReportCode::CardSwipeOld,
                                     ReportCode::KeypadOld,
                                     ReportCode::SectorData,
                                     ReportCode::CardAreaRead,
                                     ReportCode::CardAreaUpdate,
                                     ReportCode::QueryAnswerOld,
                                     ReportCode::CardLeaveOld,
                                     ReportCode::CardSwipe,
                                     ReportCode::Keypad,
                                     ReportCode::CardSwipe16,
                                     ReportCode::CardBlocks,
                                     ReportCode::QueryAnswer,
                                     ReportCode::CardLeave,
                                     ReportCode::ReaderParams,
                                     ReportCode::ReaderGatewayParams,
                                     ReportCode::Clock};

// This and SentByReaders can both be true for one byte, so neither alone tells the side.
bool SentByConsole(std::uint8_t code) {
    return std::any_of(kCommandCodes.begin(), kCommandCodes.end(),
                       [code](CommandCode c) { return ToByte(c) == code; });
}

bool SentByReaders(std::uint8_t code) {
    return std::any_of(kReportCodes.begin(), kReportCodes.end(),
                       [code](ReportCode c) { return ToByte(c) == code; });
}

}  // namespace

Capture ReadCapture(const std::string& path) {
    Capture capture;
    char errors[PCAP_ERRBUF_SIZE] = {};
    const std::unique_ptr<pcap_t, PcapClose> handle(
        pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, errors));
    if (!handle) {
        capture.error = errors;
        return capture;
    }
    const int link = pcap_datalink(handle.get());
    // This list has to match the cases of IpPacket, whose default takes any other link layer as
    // raw IP.
    switch (link) {
        case DLT_NULL:
        case DLT_EN10MB:
        case DLT_RAW:
        case DLT_LINUX_SLL:
        case DLT_IPV4:
        case DLT_LINUX_SLL2: break;
        default: {
            // libpcap returns null for a number it has no name for, and a std::string must not be
            // built from null.
            const char* name = pcap_datalink_val_to_name(link);
            capture.error = "its link layer " + std::string(name != nullptr ? name : "") + " (" +
                            std::to_string(link) +
                            ") is not one of Ethernet, Linux cooked (SLL, SLL2), raw IP or "
                            "loopback";
            return capture;
        }
    }
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const std::uint8_t* data = nullptr;
        // The data stays valid only until the next read, which is why UdpDatagram copies the
        // payload out.
        const int got = pcap_next_ex(handle.get(), &header, &data);
        if (got == PCAP_ERROR_BREAK) {
            break;
        }
        if (got != 1) {
            // The packet that failed has not been counted yet, hence the + 1. Datagrams read
            // before it are still in the result, so callers look at `error` first.
            capture.error =
                "packet " + std::to_string(capture.packets + 1) + ": " + pcap_geterr(handle.get());
            return capture;
        }
        // Counted before any packet is skipped, so that the numbers given to datagrams match their
        // place in the file.
        ++capture.packets;
        const std::span<const std::uint8_t> frame(data, header->caplen);
        const auto packet = IpPacket(link, frame);
        if (!packet) {
            continue;
        }
        CapturedDatagram datagram;
        switch (UdpDatagram(*packet, datagram)) {
            case Parsed::NotUdp: continue;
            case Parsed::Incomplete: ++capture.incomplete; continue;
            case Parsed::Datagram: break;
        }
        datagram.packet = capture.packets;
        // With nanosecond precision asked for, tv_usec holds nanoseconds.
        datagram.timeNs = static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000'000 +
                          static_cast<std::int64_t>(header->ts.tv_usec);
        capture.datagrams.push_back(std::move(datagram));
    }
    return capture;
}

std::vector<bool> ReaderSide(const std::vector<CapturedDatagram>& datagrams,
                             std::uint16_t readerPort) {
    // The whole list is scanned first, because a source may send a shared code before the command
    // that gives it away as the console.
    std::set<std::uint32_t> console;
    for (const CapturedDatagram& datagram : datagrams) {
        if (!datagram.bytes.empty() && SentByConsole(datagram.bytes[0]) &&
            !SentByReaders(datagram.bytes[0])) {
            console.insert(datagram.from.address.Value());
        }
    }
    std::vector<bool> readers;
    readers.reserve(datagrams.size());
    for (const CapturedDatagram& datagram : datagrams) {
        bool reader = datagram.from.port == readerPort;
        if (reader) {
            const std::optional<std::uint8_t> code =
                datagram.bytes.empty() ? std::nullopt : std::optional(datagram.bytes[0]);
            const bool consoles = code && SentByConsole(*code);
            const bool fromReaders = code && SentByReaders(*code);
            // The code belongs to one side only, which settles it without looking at the address.
            // An empty datagram has both flags false and goes to the other branch.
            if (consoles != fromReaders) {
                reader = fromReaders;
            } else {
                // A code both sides use, or one neither does: by who sent it.
                reader = !console.contains(datagram.from.address.Value());
            }
        }
        readers.push_back(reader);
    }
    return readers;
}

}  // namespace t55::simtool
