// Reader-side encoders of the card and keypad reports, and the check of their acknowledgement.
#include "sim/ReaderReports.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/HexText.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/Dispatch.h"
#include "protocol/LittleEndian.h"

namespace t55::sim {
namespace {

namespace header = protocol::header;
namespace card_report = protocol::card_report;

constexpr std::size_t kCardNumberWidth = 4;
// The acknowledgement without its code byte: the 8 header bytes it repeats, which are address,
// machine number and sequence.
constexpr std::size_t kEchoedHeaderBytes = protocol::kAckSize - 1;

// The console's own table of codes decides which codes form a kind, so a reader cannot send a
// code that the console would hand to another decoder.
void RequireKind(std::uint8_t code, protocol::ReceivedKind kind, std::string_view what) {
    if (protocol::ReceivedKindOf(code) != kind) {
        // Gives a text such as "0xc1 is not a code of a keypad report (c2, d2)".
        std::string message = "0x";
        core::AppendHexByte(message, code, core::HexCase::Lower);
        throw std::invalid_argument(message + " is not a code of " + std::string(what));
    }
}

// Has to run before ReportWithItems, whose cast to one byte would turn a count of 256 into 0.
void RequireCountable(std::size_t count, std::string_view what) {
    if (count > kMaxReportItems) {
        throw std::invalid_argument(std::to_string(count) + " " + std::string(what) +
                                    " do not fit one count byte (at most 255)");
    }
}

// The report starts as all zeros, so a byte that an encoder does not write goes out as 0. `size`
// must cover at least the header, which is written without a check.
std::vector<std::uint8_t> StartReport(std::uint8_t code, const ReaderHeader& h, std::size_t size) {
    std::vector<std::uint8_t> report(size, 0);
    report[header::kCode] = code;
    std::copy(h.address.begin(), h.address.end(),
              report.begin() + static_cast<std::ptrdiff_t>(header::kReaderAddress));
    protocol::WriteLittleEndian(report, header::kMachineNo, 2, h.machineNo);
    protocol::WriteLittleEndian(report, header::kSequence, 2, h.sequence);
    return report;
}

// Count byte, then the items: the shared tail of the keypad, query-answer and card-leave reports.
std::vector<std::uint8_t> ReportWithItems(std::uint8_t code, const ReaderHeader& h,
                                          std::size_t countAt,
                                          std::span<const std::uint8_t> items) {
    // One byte for the count and then the items: a count at byte 9 with three items makes 13
    // bytes.
    std::vector<std::uint8_t> report = StartReport(code, h, countAt + 1 + items.size());
    report[countAt] = static_cast<std::uint8_t>(items.size());
    std::copy(items.begin(), items.end(),
              report.begin() + static_cast<std::ptrdiff_t>(countAt + 1));
    return report;
}

}  // namespace

std::vector<std::uint8_t> EncodeCardSwipe(std::uint8_t code, const ReaderHeader& header,
                                          std::uint32_t cardNumber) {
    RequireKind(code, protocol::ReceivedKind::CardSwipe, "a card swipe (c1, d1, d4)");
    // CardSwipeOld leaves byte 9 as a zero filler in front of the card.
    const std::size_t at = code == protocol::ToByte(protocol::ReportCode::CardSwipeOld)
                               ? card_report::kSwipeCardOld
                               : card_report::kSwipeCard;
    std::vector<std::uint8_t> report = StartReport(code, header, at + kCardNumberWidth);
    // 0x12345678 goes out as 78 56 34 12, in the last four bytes of the report.
    protocol::WriteLittleEndian(report, at, kCardNumberWidth, cardNumber);
    return report;
}

std::vector<std::uint8_t> EncodeKeypad(std::uint8_t code, const ReaderHeader& header,
                                       std::span<const std::uint8_t> keys) {
    RequireKind(code, protocol::ReceivedKind::Keypad, "a keypad report (c2, d2)");
    RequireCountable(keys.size(), "keys");
    // ReportWithItems puts the items directly behind the count; a layout constant that said
    // otherwise would stop the build here.
    static_assert(card_report::kKeys == card_report::kKeyCount + 1);
    return ReportWithItems(code, header, card_report::kKeyCount, keys);
}

std::vector<std::uint8_t> EncodeQueryAnswer(std::uint8_t code, const ReaderHeader& header,
                                            std::optional<std::span<const std::uint8_t>> card) {
    RequireKind(code, protocol::ReceivedKind::QueryAnswer, "a query answer (ce, de)");
    // No card and an empty card give the same empty span here, so the flag below has to be taken
    // from `card` and not from `bytes`.
    const std::span<const std::uint8_t> bytes = card.value_or(std::span<const std::uint8_t>{});
    RequireCountable(bytes.size(), "card bytes");
    static_assert(card_report::kCardByteCount == card_report::kCardFlag + 1);
    static_assert(card_report::kCardBytes == card_report::kCardByteCount + 1);
    std::vector<std::uint8_t> report =
        ReportWithItems(code, header, card_report::kCardByteCount, bytes);
    // A card of zero bytes sends flag 1 and count 0; no card sends flag 0 and count 0.
    report[card_report::kCardFlag] = card ? 1 : 0;
    return report;
}

std::vector<std::uint8_t> EncodeCardLeave(std::uint8_t code, const ReaderHeader& header,
                                          std::span<const std::uint8_t> card) {
    RequireKind(code, protocol::ReceivedKind::CardLeave, "a card leave report (cf, df)");
    RequireCountable(card.size(), "card bytes");
    // Byte 9 is not read by the console; the reader sends it as 0.
    return ReportWithItems(code, header, card_report::kCardByteCount, card);
}

bool IsAckFor(std::span<const std::uint8_t> report, std::span<const std::uint8_t> datagram) {
    // The size is tested first, so byte 0 is not read from an empty datagram. A longer datagram
    // that starts with the right bytes is refused too.
    if (datagram.size() != protocol::kAckSize ||
        datagram[0] != protocol::ToByte(protocol::CommandCode::Ack)) {
        return false;
    }
    // The report's code is not compared. Two reports of one reader are told apart by their
    // sequence numbers, so two with the same number match the same acknowledgement.
    for (std::size_t i = 0; i < kEchoedHeaderBytes; ++i) {
        const std::size_t at = header::kReaderAddress + i;
        // For a report cut to 7 bytes, its bytes 1 to 6 are compared and the last two echoed bytes
        // must be 0.
        const std::uint8_t expected = at < report.size() ? report[at] : 0;
        if (datagram[1 + i] != expected) {
            return false;
        }
    }
    return true;
}

}  // namespace t55::sim
