// Card-swipe, keypad, query-answer and card-leave reports, and cmdAck.
#include "protocol/CardReports.h"

#include <algorithm>
#include <string_view>

#include "core/HexText.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/LittleEndian.h"

namespace t55::protocol {
namespace {

// The card bytes of a report go to the front of CardBuffer; the bytes it does not carry keep
// what the previous card left there.
void CopyCardBytes(const ReceiveBuffer& buffer, std::size_t offset, std::size_t count,
                   CardBuffer& card) {
    // In query answers and card-leave reports the count is a byte of the datagram, so it can be
    // anything up to 255. Clamping it to kMaxCardBytes keeps the copy inside the front of
    // CardBuffer: a count of 200 asks for 10 bytes.
    const auto bytes = buffer.Bytes(offset, std::min(count, card_report::kMaxCardBytes));
    std::copy(bytes.begin(), bytes.end(), card.begin());
}

std::string ZeroPadded(std::uint32_t value, int digits) {
    std::string text;
    AppendDecimal(text, value, digits);
    return text;
}

// The longest header line with a card number fits, so a report line takes one allocation.
constexpr std::size_t kReportLineRoom = 128;

// A report line: `lead`, the header, then the rest the caller appends.
std::string ReportLine(std::string_view lead, const ReportHeader& h) {
    // The callers here continue with "],", so the text built so far ends inside an open bracket
    // and isn't a finished line by itself.
    std::string line;
    line.reserve(kReportLineRoom);
    line += lead;
    AppendReportHeaderText(line, h);
    return line;
}

// Gives the same digits as CardNumber32Text but appends them to the line in place, without a
// temporary string. Bytes 01 02 03 04 read as 0x04030201, shown as 0067305985.
void AppendCardNumber32(std::string& out, const CardBuffer& card) {
    AppendDecimal(out, ReadLittleEndian(card, 0, 4), 10);
}

// A key byte of value b is shown as the one character whose code point is b.
void AppendLatin1(std::string& out, std::uint8_t b) {
    // The output is UTF-8: values below 0x80 are their own encoding, and the rest take two bytes.
    if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        // The lead byte holds the top two bits and the next byte the low six. For example, 0xE9
        // becomes 0xC3 0xA9.
        out.push_back(static_cast<char>(0xC0 | b >> 6));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
}

}  // namespace

// Nothing is sent here; a SendEffect joins the list. The card and keypad decoders call this last,
// so the acknowledgement follows the report line and, for a card, the card-number effect.
void Acknowledge(const ReceiveBuffer& buffer, const ReportHeader& h, std::uint16_t port,
                 Effects& out) {
    const auto ack = BuildAck(buffer);
    out.emplace_back(SendEffect{h.replyAddress, port, {ack.begin(), ack.end()}});
}

// Byte 0 is the command code and the echo fills the other eight, so asking for kAckSize - 1 bytes
// keeps the copy within the array. The array starts zeroed, so a byte the copy doesn't reach goes
// out as 0.
std::array<std::uint8_t, kAckSize> BuildAck(const ReceiveBuffer& report) {
    std::array<std::uint8_t, kAckSize> ack{};
    ack[0] = ToByte(CommandCode::Ack);
    const auto echoed = report.Bytes(header::kReaderAddress, kAckSize - 1);
    std::copy(echoed.begin(), echoed.end(), ack.begin() + 1);
    return ack;
}

std::string CardNumber32Text(const CardBuffer& card) {
    return ZeroPadded(ReadLittleEndian(card, 0, 4), 10);
}

// Uses the two low bytes only: 34 12 reads as 0x1234, shown as 04660. The largest value, 65535,
// just fills the five digits.
std::string CardNumber16Text(const CardBuffer& card) {
    return ZeroPadded(ReadLittleEndian(card, 0, 2), 5);
}

// Takes the same four bytes as the 32-bit number but in reverse order, so the hexadecimal text and
// the decimal text name one value.
std::string CardHexText(const CardBuffer& card) {
    return HighByteFirstHex(std::span<const std::uint8_t>(card).first(4));
}

// The text can have more bytes than there are keys, because a key of 0x80 or above takes two.
std::string KeysText(std::span<const std::uint8_t> keys) {
    std::string text;
    for (const std::uint8_t key : keys) {
        AppendLatin1(text, key);
    }
    return text;
}

void DecodeCardSwipe(const ReceiveBuffer& buffer, ConsoleState& state, const DecodeInputs& inputs,
                     Effects& out) {
    const std::uint8_t code = buffer.Byte(header::kCode);
    const ReportHeader h = ReadReportHeader(buffer);
    // The older form has one more byte before the card, so its number starts at 10 instead of 9.
    // This copy must come before the texts below, which read the card from the shared buffer and
    // not from the datagram.
    CopyCardBytes(buffer,
                  code == ToByte(ReportCode::CardSwipeOld) ? card_report::kSwipeCardOld
                                                           : card_report::kSwipeCard,
                  4, state.cardBuffer);
    std::string line = ReportLine("接收：", h);
    line += "],物理卡号[";
    // The two forms differ only in the report line. All four card bytes are in the buffer either
    // way, and the card-number effect below shows all of them even for CardSwipe16.
    if (code == ToByte(ReportCode::CardSwipe16)) {
        AppendDecimal(line, ReadLittleEndian(state.cardBuffer, 0, 2), 5);
    } else {
        AppendCardNumber32(line, state.cardBuffer);
    }
    line += ']';
    out.emplace_back(ReportEffect{std::move(line)});
    out.emplace_back(CardEffect{CardHexText(state.cardBuffer)});
    Acknowledge(buffer, h, inputs.udpPort, out);
}

void DecodeKeypad(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out) {
    const ReportHeader h = ReadReportHeader(buffer);
    std::string line = ReportLine("接收：", h);
    line += "],按键信息[";
    // The count at byte 9 sets how many bytes are read from byte 10 on: with a count of 3, bytes
    // 10 to 12. Keys never enter CardBuffer, so this decoder needs no console state and gives no
    // CardEffect.
    for (const std::uint8_t key :
         buffer.Bytes(card_report::kKeys, buffer.Byte(card_report::kKeyCount))) {
        AppendLatin1(line, key);
    }
    line += ']';
    out.emplace_back(ReportEffect{std::move(line)});
    Acknowledge(buffer, h, inputs.udpPort, out);
}

void DecodeQueryAnswer(const ReceiveBuffer& buffer, ConsoleState& state, Effects& out) {
    const ReportHeader h = ReadReportHeader(buffer);
    std::string line = ReportLine("响应电脑查询指令信息包：", h);
    // Without a card the decoder stops before the copy, so CardBuffer and the card-number field
    // keep the previous card. Neither outcome is acknowledged, unlike a swipe or a card leave.
    if (buffer.Byte(card_report::kCardFlag) == 0) {
        line += "],信息为空NULL";
        out.emplace_back(ReportEffect{std::move(line)});
        return;
    }
    // The count comes from the report, while the number shown is always made from the first four
    // bytes. With a count of 6, bytes 4 and 5 are stored but not shown.
    CopyCardBytes(buffer, card_report::kCardBytes, buffer.Byte(card_report::kCardByteCount),
                  state.cardBuffer);
    line += "],物理卡号[";
    AppendCardNumber32(line, state.cardBuffer);
    line += ']';
    out.emplace_back(ReportEffect{std::move(line)});
    out.emplace_back(CardEffect{CardHexText(state.cardBuffer)});
}

void DecodeCardLeave(const ReceiveBuffer& buffer, ConsoleState& state, const DecodeInputs& inputs,
                     Effects& out) {
    const ReportHeader h = ReadReportHeader(buffer);
    // The layout is that of a query answer, but byte 9 isn't tested here. A count of 0 copies
    // nothing, and the line then names the card already in the buffer.
    CopyCardBytes(buffer, card_report::kCardBytes, buffer.Byte(card_report::kCardByteCount),
                  state.cardBuffer);
    std::string line = ReportLine("卡离开信息包：", h);
    line += "],物理卡号[";
    AppendCardNumber32(line, state.cardBuffer);
    line += ']';
    out.emplace_back(ReportEffect{std::move(line)});
    out.emplace_back(CardEffect{CardHexText(state.cardBuffer)});
    Acknowledge(buffer, h, inputs.udpPort, out);
}

}  // namespace t55::protocol
