// How a reader answers a search: its parameter report, the answers of a set of readers to one
// datagram, a generator of many distinct readers, and the text that defines one reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ipv4Address.h"
#include "protocol/Peripherals.h"
#include "sim/ReaderCard.h"

namespace t55::sim {

using MacBytes = std::array<std::uint8_t, 6>;  // first byte first

// A locally administered MAC that shows which address it stands for: 02-00-A-B-C-D, the MAC of
// every host a generated reader knows.
constexpr MacBytes MacFor(const core::Ipv4Address& address) {
    return {0x02, 0x00, address[0], address[1], address[2], address[3]};
}

// Old models know only the search and answer with ReaderParams; cross-gateway models answer with
// ReaderGatewayParams and also know the request for cross-gateway parameters.
enum class ReaderModel { Old, CrossGateway };

inline constexpr std::uint16_t kDefaultReaderPort = 39169;

struct VirtualReader {
    ReaderModel model = ReaderModel::CrossGateway;
    core::Ipv4Address address;
    core::Ipv4Address mask;
    core::Ipv4Address targetHost;  // the computer that receives the reader's reports
    std::uint16_t machineNo = 0;
    std::array<std::uint8_t, 4> serial{};  // the factory serial, unique per unit
    // The text display it has: which layouts of the display commands it can show.
    protocol::DisplayKind display = protocol::DisplayKind::TwoLine;

    // Reported by cross-gateway models only.
    std::uint16_t port = kDefaultReaderPort;
    core::Ipv4Address gateway;
    MacBytes gatewayMac{};
    MacBytes targetHostMac{};
    std::uint8_t searchFlags = 0;  // bit 0: finds the host's MAC itself, bit 1: the gateway's
    std::uint8_t paramBits = 0;    // bit 0 beep, 1 DHCP, 2 card-leave report, 3-5 resend interval

    bool operator==(const VirtualReader&) const = default;
};

// ReaderParams at its 19 bytes; the cross-gateway fields of `reader` are not part of it.
std::vector<std::uint8_t> EncodeReaderParams(const VirtualReader& reader);
// ReaderGatewayParams at its 39 bytes.
std::vector<std::uint8_t> EncodeReaderGatewayParams(const VirtualReader& reader);
// The report of the reader's own model: what it sends on a search and when powered up.
std::vector<std::uint8_t> EncodeOwnReport(const VirtualReader& reader);

// One datagram that a reader sends in answer.
struct Answer {
    std::size_t reader = 0;  // index into the readers asked
    std::vector<std::uint8_t> bytes;
};

// The answers of `readers`, in their order, to one received datagram. Readers look at byte 0
// only, whatever the length: a search (SearchReaders) makes every reader send its own report; a
// request for cross-gateway parameters (RequestGatewayParams) makes every cross-gateway reader
// send ReaderGatewayParams, while old models do not know the code; any other datagram (their own
// reports heard back included) and an empty one get no answer.
std::vector<Answer> AnswersTo(std::span<const VirtualReader> readers,
                              std::span<const std::uint8_t> datagram);

// Generated readers get machine numbers 1 to N, so at most this many are distinct.
inline constexpr std::size_t kMaxGeneratedReaders = 65535;

struct GeneratorOptions {
    // Unset: a fixed mix, every third reader an old model, the others cross-gateway. Whatever
    // the model, every second reader (machine numbers 2, 4, ...) has a four-line display.
    std::optional<ReaderModel> model;
    // The first reader's address; the next readers take the following addresses.
    core::Ipv4Address firstAddress{10, 55, 0, 7};
};

// `count` readers with distinct serials, addresses and machine numbers, the same for the same
// call. All share the mask 255.255.0.0 and, within the first address's /16, the target host
// x.y.0.1 and the gateway x.y.255.254; addresses skip those two and every last octet 0 or 255.
// Throws std::invalid_argument for more than kMaxGeneratedReaders or addresses past
// 255.255.255.254.
std::vector<VirtualReader> GenerateReaders(std::size_t count, const GeneratorOptions& options);

// A reader definition, comma-separated key=value items (addresses in dotted decimal without
// leading zeros, which other tools would read as octal):
//   ip=A.B.C.D,machine=N,serial=A-B-C-D                    (required)
//   model=old|gateway (default gateway)  mask=A.B.C.D (default 255.255.255.0)
//   host=A.B.C.D (default the first host of the reader's subnet)
//   display=2|4 (the two-line or four-line text display, default 2)
// and, for the gateway model only:
//   port=N (default 39169)  gateway=A.B.C.D (default the last host of the subnet)
//   gateway-mac=HH-HH-HH-HH-HH-HH  host-mac=... (':' also separates; default 02-00 and then
//   the four bytes of the gateway's or host's address)  flags=N (default 3)  params=N
//   (default 1)
// and a card in the reader's field: card=t5557|t5567|t5577 with the card's items (see
// MakeCard), each written with "card-" in front: card-page1=HEX, card-config=HEX8,
// card-password=HEX8, card-data=HEX48, card-locked=N+N...
// Either the reader (and its card), or the reason the text is refused naming the item at fault.
struct ParsedReader {
    std::optional<VirtualReader> reader;
    std::optional<VirtualCard> card;
    std::string error;
};

ParsedReader ParseReaderDefinition(std::string_view text);

}  // namespace t55::sim
