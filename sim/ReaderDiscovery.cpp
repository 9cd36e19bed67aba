// Reader-side discovery: parameter reports, answers to searches, generated and defined readers.
#include "sim/ReaderDiscovery.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/HexText.h"
#include "protocol/Codes.h"
#include "protocol/Discovery.h"
#include "protocol/LittleEndian.h"

namespace t55::sim {
namespace {

namespace oldReport = protocol::readerParams;
namespace gatewayReport = protocol::gatewayParams;

using core::Ipv4Address;

// Overwrites bytes that are already there and never grows the vector, so the caller must size the
// report first and `offset` plus the length of `bytes` must stay within it. The encoders below
// create each report at its full size for this reason.
template <class Bytes>
void Put(std::vector<std::uint8_t>& report, std::size_t offset, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), report.begin() + static_cast<std::ptrdiff_t>(offset));
}

Ipv4Address FirstHost(const Ipv4Address& address, const Ipv4Address& mask) {
    return Ipv4Address::FromValue((address.Value() & mask.Value()) + 1);
}

Ipv4Address LastHost(const Ipv4Address& address, const Ipv4Address& mask) {
    return Ipv4Address::FromValue((address.Value() | ~mask.Value()) - 1);
}

// Shifts instead of copying memory, so the order does not depend on the host's byte order:
// 0x01020304 becomes 1, 2, 3, 4.
std::array<std::uint8_t, 4> HighByteFirst(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Reads an unsigned number that must fill the whole text. Leading zeros are accepted, so "007" is
// 7, while a sign, a space or trailing characters make it nullopt, as does a value above `max` or
// one too large for `unsigned`.
std::optional<unsigned> Decimal(std::string_view text, unsigned max) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// Groups of 1 to `maxDigits` characters between separators, each read by `group`.
template <std::size_t N, class ReadGroup>
std::optional<std::array<std::uint8_t, N>> Groups(std::string_view text,
                                                  std::string_view separators,
                                                  std::size_t maxDigits, ReadGroup group) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const bool last = i + 1 == N;
        const std::size_t end = last ? text.size() : text.find_first_of(separators);
        // Each group but the last must be followed by a separator, and the last must contain none.
        // For four groups, "1-2-3" fails at the third and "1-2-3-4-5" at the fourth, so exactly N
        // groups pass.
        if (end == std::string_view::npos ||
            (last && text.find_first_of(separators) != std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view digits = text.substr(0, end);
        // Doubled, leading and trailing separators show up here as an empty group.
        if (digits.empty() || digits.size() > maxDigits) {
            return std::nullopt;
        }
        const std::optional<std::uint8_t> value = group(digits);
        if (!value) {
            return std::nullopt;
        }
        bytes[i] = *value;
        // Steps over the group and its separator. The last group has no separator after it, and
        // removing one character more than the view holds would be undefined.
        text.remove_prefix(last ? end : end + 1);
    }
    return bytes;
}

std::optional<std::uint8_t> DecimalByte(std::string_view digits) {
    const auto value = Decimal(digits, 255);
    return value ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

// Padded like the table shows it (001-002-003-004) or not (1-2-3-4).
std::optional<std::array<std::uint8_t, 4>> ParseSerial(std::string_view text) {
    // The limit of three characters counts padding too: "001-002-003-004" and "1-2-3-4" give the
    // same bytes, but "0001-2-3-4" is refused although its value would fit.
    return Groups<4>(text, "-", 3, DecimalByte);
}

std::optional<MacBytes> ParseMac(std::string_view text) {
    // One separator throughout, so "00-1A:2B-..." is a slip rather than a MAC.
    const char separator = text.find(':') != std::string_view::npos ? ':' : '-';
    // A single colon anywhere selects the colon. In a mixed text the other mark then stays inside
    // a group, making it too long or not hexadecimal, and the whole text is refused.
    return Groups<6>(text, std::string_view(&separator, 1), 2,
                     [](std::string_view digits) -> std::optional<std::uint8_t> {
                         // `Groups` also lets one character through, so the exact width is checked
                         // here. Two digits make one byte, which is the one taken with `front()`
                         // below.
                         if (digits.size() != 2) {
                             return std::nullopt;
                         }
                         const auto bytes = core::ParseHexPairs(digits);
                         return bytes ? std::optional<std::uint8_t>(bytes->front()) : std::nullopt;
                     });
}

enum class Key {
    Model,
    Ip,
    Mask,
    Host,
    Machine,
    Serial,
    Port,
    Gateway,
    GatewayMac,
    HostMac,
    Flags,
    Params,
    Display,
};

// `gatewayOnly` marks keys that a definition with model=old may not contain. ParseReaderDefinition
// checks this after its loop, once the model is known.
struct KeyInfo {
    std::string_view name;
    Key key;
    bool gatewayOnly;
};

// An entry's position is also its index in the `seen` flags of ParseReaderDefinition. Entries may
// be reordered freely, but each name may occur once only, because FindKey stops at the first
// match.
constexpr std::array<KeyInfo, 13> kKeys{{
    {"model", Key::Model, false},
    {"ip", Key::Ip, false},
    {"mask", Key::Mask, false},
    {"host", Key::Host, false},
    {"machine", Key::Machine, false},
    {"serial", Key::Serial, false},
    {"port", Key::Port, true},
    {"gateway", Key::Gateway, true},
    {"gateway-mac", Key::GatewayMac, true},
    {"host-mac", Key::HostMac, true},
    {"flags", Key::Flags, true},
    {"params", Key::Params, true},
    {"display", Key::Display, false},
}};

// Shown when a key is unknown. It is written by hand and not built from `kKeys`, so a key added to
// the table has to be added here too.
constexpr std::string_view kKeyList =
    "model, ip, mask, host, machine, serial, port, gateway, gateway-mac, host-mac, flags, params, "
    "display, card, card-page1, card-config, card-password, card-data, card-locked";
constexpr std::string_view kCardKey = "card";
constexpr std::string_view kCardItemPrefix = "card-";

// Returns a pointer into `kKeys` itself, not to a copy, because the caller subtracts the start of
// the table to get the index. Names must match exactly, including case.
const KeyInfo* FindKey(std::string_view name) {
    for (const KeyInfo& info : kKeys) {
        if (info.name == name) {
            return &info;
        }
    }
    return nullptr;
}

// The values of one definition as given, before defaults fill the gaps.
struct Given {
    // Every field is optional so that a value of zero differs from no value: machine=0 counts as
    // given and satisfies the required key.
    std::optional<ReaderModel> model;
    std::optional<Ipv4Address> ip;
    std::optional<Ipv4Address> mask;
    std::optional<Ipv4Address> host;
    std::optional<std::uint16_t> machine;
    std::optional<std::array<std::uint8_t, 4>> serial;
    std::optional<std::uint16_t> port;
    std::optional<Ipv4Address> gateway;
    std::optional<MacBytes> gatewayMac;
    std::optional<MacBytes> hostMac;
    std::optional<std::uint8_t> flags;
    std::optional<std::uint8_t> params;
    std::optional<protocol::DisplayKind> display;
};

// Reads one value into `given`; the reason it is refused, or empty.
std::string Take(const KeyInfo& info, std::string_view value, Given& given) {
    // The common start of the refusal messages, for example: port= takes a number from 0 to 65535,
    // not "70000".
    const std::string refused = std::string(info.name) + "= takes ";
    // Padded octets such as 001 are refused in addresses, unlike in serials. After a failure
    // `into` is empty, which does no harm because the caller drops the whole definition on any
    // message.
    const auto address = [&](std::optional<Ipv4Address>& into) -> std::string {
        into = Ipv4Address::Parse(value, core::LeadingZeros::Refused);
        return into ? "" : refused + "a dotted address A.B.C.D, not " + Quoted(value);
    };
    const auto mac = [&](std::optional<MacBytes>& into) -> std::string {
        into = ParseMac(value);
        return into ? ""
                    : refused + "six pairs of hexadecimal digits joined by - or :, not " +
                          Quoted(value);
    };
    // T is the type of the field being filled. `max` must not exceed what T can hold, or the cast
    // below would silently cut the value: 65535 goes with the 16-bit fields and 255 with the 8-bit
    // ones.
    const auto number = [&]<class T>(std::optional<T>& into, unsigned max) -> std::string {
        const auto parsed = Decimal(value, max);
        if (!parsed) {
            return refused + "a number from 0 to " + std::to_string(max) + ", not " + Quoted(value);
        }
        into = static_cast<T>(*parsed);
        return "";
    };
    switch (info.key) {
        case Key::Model:
            if (value == "old") {
                given.model = ReaderModel::Old;
            } else if (value == "gateway") {
                given.model = ReaderModel::CrossGateway;
            } else {
                return refused + "old or gateway, not " + Quoted(value);
            }
            return "";
        case Key::Ip: return address(given.ip);
        case Key::Mask: return address(given.mask);
        case Key::Host: return address(given.host);
        case Key::Gateway: return address(given.gateway);
        case Key::Machine: return number(given.machine, 65535U);
        case Key::Port: return number(given.port, 65535U);
        case Key::Flags: return number(given.flags, 255U);
        case Key::Params: return number(given.params, 255U);
        case Key::Serial:
            given.serial = ParseSerial(value);
            return given.serial
                       ? ""
                       : refused + "four numbers from 0 to 255 joined by -, not " + Quoted(value);
        case Key::GatewayMac: return mac(given.gatewayMac);
        case Key::HostMac: return mac(given.hostMac);
        case Key::Display:
            if (value == "2") {
                given.display = protocol::DisplayKind::TwoLine;
            } else if (value == "4") {
                given.display = protocol::DisplayKind::FourLine;
            } else {
                return refused + "2 (two-line) or 4 (four-line), not " + Quoted(value);
            }
            return "";
    }
    // Reached only by a key without a case above. The text is not empty, so the caller treats it
    // as a refusal and does not lose the value unnoticed.
    return "unhandled key " + std::string(info.name);
}

}  // namespace

std::vector<std::uint8_t> EncodeReaderParams(const VirtualReader& reader) {
    // Zero-filled at full size, so bytes that no field covers are sent as 0.
    std::vector<std::uint8_t> report(oldReport::kSize, 0);
    report[0] = protocol::ToByte(protocol::ReportCode::ReaderParams);
    Put(report, oldReport::kReaderAddress, reader.address);
    Put(report, oldReport::kMask, reader.mask);
    Put(report, oldReport::kTargetHost, reader.targetHost);
    // The machine number goes low byte first, so 258 is sent as 02 01, whereas addresses and the
    // serial are copied in their stored order.
    protocol::WriteLittleEndian(report, oldReport::kMachineNo, 2, reader.machineNo);
    Put(report, oldReport::kSerial, reader.serial);
    return report;
}

// Does not look at the model. Callers choose: EncodeOwnReport by the reader's model, and AnswersTo
// by skipping old readers.
std::vector<std::uint8_t> EncodeReaderGatewayParams(const VirtualReader& reader) {
    std::vector<std::uint8_t> report(gatewayReport::kSize, 0);
    report[0] = protocol::ToByte(protocol::ReportCode::ReaderGatewayParams);
    Put(report, gatewayReport::kReaderAddress, reader.address);
    Put(report, gatewayReport::kMask, reader.mask);
    protocol::WriteLittleEndian(report, gatewayReport::kPort, 2, reader.port);
    protocol::WriteLittleEndian(report, gatewayReport::kMachineNo, 2, reader.machineNo);
    Put(report, gatewayReport::kGateway, reader.gateway);
    Put(report, gatewayReport::kGatewayMac, reader.gatewayMac);
    Put(report, gatewayReport::kTargetHost, reader.targetHost);
    Put(report, gatewayReport::kTargetHostMac, reader.targetHostMac);
    report[gatewayReport::kSearchFlags] = reader.searchFlags;
    report[gatewayReport::kParamBits] = reader.paramBits;
    Put(report, gatewayReport::kSerial, reader.serial);
    return report;
}

std::vector<std::uint8_t> EncodeOwnReport(const VirtualReader& reader) {
    switch (reader.model) {
        case ReaderModel::Old: return EncodeReaderParams(reader);
        case ReaderModel::CrossGateway: return EncodeReaderGatewayParams(reader);
    }
    // The switch covers both models, so this is reached only by a value outside the enumeration.
    throw std::invalid_argument("unhandled reader model");
}

// Only the first byte of the datagram is looked at. A search is answered by each reader with its
// own kind of report. A request for gateway parameters is answered by cross-gateway readers alone,
// so with one old and one gateway reader it yields a single answer.
std::vector<Answer> AnswersTo(std::span<const VirtualReader> readers,
                              std::span<const std::uint8_t> datagram) {
    std::vector<Answer> answers;
    if (datagram.empty()) {
        return answers;
    }
    const auto code = static_cast<protocol::CommandCode>(datagram[0]);
    if (code != protocol::CommandCode::SearchReaders &&
        code != protocol::CommandCode::RequestGatewayParams) {
        return answers;
    }
    answers.reserve(readers.size());
    for (std::size_t i = 0; i < readers.size(); ++i) {
        const VirtualReader& reader = readers[i];
        if (code == protocol::CommandCode::SearchReaders) {
            // The index is the reader's place in `readers`, not in the answers, so it still points
            // at the right reader when others were skipped.
            answers.push_back({i, EncodeOwnReport(reader)});
        } else if (reader.model == ReaderModel::CrossGateway) {
            answers.push_back({i, EncodeReaderGatewayParams(reader)});
        }
    }
    return answers;
}

std::vector<VirtualReader> GenerateReaders(std::size_t count, const GeneratorOptions& options) {
    // Checked first because the machine number is i + 1 narrowed to 16 bits, and too large a count
    // would make numbers repeat.
    if (count > kMaxGeneratedReaders) {
        throw std::invalid_argument(std::to_string(count) + " readers cannot have distinct " +
                                    "machine numbers; at most " +
                                    std::to_string(kMaxGeneratedReaders) + " are generated");
    }
    constexpr Ipv4Address kMask{255, 255, 0, 0};
    const Ipv4Address host = FirstHost(options.firstAddress, kMask);
    const Ipv4Address gateway = LastHost(options.firstAddress, kMask);
    const std::uint32_t hostNumber = host.Value();
    const std::uint32_t gatewayNumber = gateway.Value();
    const auto usable = [&](std::uint64_t address) {
        const std::uint64_t last = address & 0xFFU;
        return last != 0 && last != 0xFF && address != hostNumber && address != gatewayNumber;
    };

    std::vector<VirtualReader> readers;
    readers.reserve(count);
    // Wide enough to step past 255.255.255.255 without wrapping to 0.0.0.0.
    std::uint64_t next = options.firstAddress.Value();
    for (std::size_t i = 0; i < count; ++i, ++next) {
        while (next <= 0xFFFFFFFFU && !usable(next)) {
            ++next;
        }
        // The skipping loop also stops once the address space is used up, so the limit is tested
        // again before the number is narrowed to 32 bits. The exception discards the readers built
        // so far.
        if (next > 0xFFFFFFFFU) {
            throw std::invalid_argument(std::to_string(count) + " readers from " +
                                        options.firstAddress.Text() + " run past 255.255.255.254");
        }
        VirtualReader reader;
        // Without a fixed model every third reader is an old one: i = 0 and 1 are gateways, i = 2
        // is old, and so on.
        reader.model =
            options.model.value_or(i % 3 == 2 ? ReaderModel::Old : ReaderModel::CrossGateway);
        reader.address = Ipv4Address::FromValue(static_cast<std::uint32_t>(next));
        reader.mask = kMask;
        reader.targetHost = host;
        reader.machineNo = static_cast<std::uint16_t>(i + 1);
        // An odd multiplier is a bijection on 32-bit numbers and n = i + 1 is never 0, so the
        // serials are distinct, never 000-000-000-000 (what a truncated report shows), and do
        // not look like a counter.
        const std::uint32_t serial = static_cast<std::uint32_t>(i + 1) * 2654435761U;
        // For the first reader the product is 0x9E3779B1, which makes the serial 158-055-121-177.
        reader.serial = HighByteFirst(serial);
        // The gateway fields are filled for old readers too. That does not show on the wire, since
        // EncodeReaderParams leaves them out.
        reader.port = kDefaultReaderPort;
        reader.gateway = gateway;
        reader.gatewayMac = MacFor(gateway);
        reader.targetHostMac = MacFor(host);
        reader.searchFlags = static_cast<std::uint8_t>(i % 4);
        // Bit 0 is always set, bit 2 is set for odd i, and i % 5 sits from bit 3 upward, because
        // the shift binds tighter than the or. For i = 3 this is 1 + 4 + 24 = 29; the largest
        // possible value, 37, fits the byte.
        reader.paramBits = static_cast<std::uint8_t>(1U | (i % 2 == 1 ? 4U : 0U) | (i % 5) << 3);
        reader.display =
            i % 2 == 1 ? protocol::DisplayKind::FourLine : protocol::DisplayKind::TwoLine;
        readers.push_back(reader);
    }
    return readers;
}

// Splits the text into key=value items, then checks what depends on several items, then fills the
// gaps with defaults. The reader is stored in the result only at the very end, so a refusal
// carries an error and no half-built reader.
ParsedReader ParseReaderDefinition(std::string_view text) {
    ParsedReader result;
    const auto refuse = [&result](std::string message) {
        result.error = std::move(message);
        return result;
    };
    if (text.empty()) {
        return refuse("an empty reader definition; it needs at least ip=, machine= and serial=");
    }
    Given given;
    std::array<bool, kKeys.size()> seen{};
    bool gatewayKeyGiven = false;
    // Remembered for the check after the loop, since model= may come after a gateway key:
    // "port=8000,model=old" is refused just as the reverse order is.
    std::string_view firstGatewayKey;
    std::optional<std::string_view> cardType;
    std::vector<CardItem> cardItems;
    std::size_t itemNumber = 0;
    // Ends at the item that has no comma after it. A trailing comma therefore leaves one more
    // item, an empty one, which is refused with its number, counted from 1.
    for (std::string_view rest = text;;) {
        ++itemNumber;
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        if (item.empty()) {
            return refuse("item " + std::to_string(itemNumber) + " is empty");
        }
        // Splits at the first equals sign, so any later one belongs to the value.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            return refuse(Quoted(item) + " is not key=value");
        }
        const std::string_view name = item.substr(0, eq);
        const KeyInfo* info = FindKey(name);
        // The card's items are checked together once the whole definition is read.
        if (name == kCardKey || name.starts_with(kCardItemPrefix)) {
            if (name == kCardKey) {
                if (cardType) {
                    return refuse("card= is given more than once");
                }
                cardType = item.substr(eq + 1);
            } else {
                // The prefix is cut off, so card-data is passed on as "data". Repeated card items
                // are not caught here, because `seen` covers only the keys of the table.
                cardItems.emplace_back(name.substr(kCardItemPrefix.size()), item.substr(eq + 1));
            }
            // This branch has to move on to the next item itself, since `continue` skips the same
            // step at the end of the loop.
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
            continue;
        }
        if (info == nullptr) {
            return refuse("unknown key " + Quoted(name) + " (" + std::string(kKeyList) + ")");
        }
        const auto index = static_cast<std::size_t>(info - kKeys.data());
        if (seen[index]) {
            return refuse(std::string(name) + "= is given more than once");
        }
        seen[index] = true;
        if (std::string error = Take(*info, item.substr(eq + 1), given); !error.empty()) {
            return refuse(std::move(error));
        }
        // Only the first gateway key is kept, so the refusal names the one that comes first in the
        // text.
        if (info->gatewayOnly && !gatewayKeyGiven) {
            gatewayKeyGiven = true;
            firstGatewayKey = info->name;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    // When several are missing, only the first is named, in the order ip, machine, serial.
    if (!given.ip || !given.machine || !given.serial) {
        return refuse(std::string("the definition needs ") + (!given.ip        ? "ip="
                                                              : !given.machine ? "machine="
                                                                               : "serial="));
    }
    const ReaderModel model = given.model.value_or(ReaderModel::CrossGateway);
    if (model == ReaderModel::Old && gatewayKeyGiven) {
        return refuse(std::string(firstGatewayKey) +
                      "= applies to the gateway model only, not to model=old");
    }
    VirtualReader reader;
    reader.model = model;
    reader.address = *given.ip;
    reader.mask = given.mask.value_or(Ipv4Address{255, 255, 255, 0});
    reader.targetHost = given.host.value_or(FirstHost(reader.address, reader.mask));
    reader.machineNo = *given.machine;
    reader.serial = *given.serial;
    reader.display = given.display.value_or(protocol::DisplayKind::TwoLine);
    // An old reader keeps the initial values of VirtualReader in these fields; the check above has
    // already refused any of them given explicitly.
    if (model == ReaderModel::CrossGateway) {
        reader.port = given.port.value_or(kDefaultReaderPort);
        reader.gateway = given.gateway.value_or(LastHost(reader.address, reader.mask));
        reader.gatewayMac = given.gatewayMac.value_or(MacFor(reader.gateway));
        reader.targetHostMac = given.hostMac.value_or(MacFor(reader.targetHost));
        reader.searchFlags = given.flags.value_or(std::uint8_t{3});
        reader.paramBits = given.params.value_or(std::uint8_t{1});
    }
    if (cardType) {
        if (!ParseCardType(*cardType)) {
            return refuse("card= takes t5557, t5567 or t5577, not " + Quoted(*cardType));
        }
        // Comes after the reader's serial is set, because the card is made with it. The prefix
        // goes along because the item names were stored without it.
        ParsedCard card = MakeCard(*cardType, cardItems, reader.serial, kCardItemPrefix);
        if (!card.card) {
            return refuse(std::move(card.error));
        }
        result.card = card.card;
    } else if (!cardItems.empty()) {
        // Card items without card= are refused rather than dropped, and the message names the
        // first of them with its prefix put back.
        return refuse(std::string(kCardItemPrefix) + std::string(cardItems.front().first) +
                      "= describes the card and needs card=t5557, t5567 or t5577");
    }
    result.reader = reader;
    return result;
}

}  // namespace t55::sim
