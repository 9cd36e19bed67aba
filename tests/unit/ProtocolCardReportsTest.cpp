// Card-swipe, keypad, query-answer and card-leave reports: golden bytes in, the ordered effects
// (report line, card number edit, acknowledgement) and the card store out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "protocol/CardReports.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// The reader of most cases: 192.168.1.218, machine number 5, packet sequence number 42.
const Bytes kHeader{0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00};
// The acknowledgement is code 0x69 followed by the eight header bytes, so it must change together
// with kHeader. Address, machine number and sequence number go back exactly as they came in.
const Bytes kAck{0x69, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00};
// The four address bytes C0 A8 01 DA in dotted decimal. It is both the text inside the report
// lines and the destination of the acknowledgement.
const std::string kAddress = "192.168.1.218";
// Start of the report line for swipes and key presses; a case appends the part that follows the
// sequence number. The numbers come from kHeader, low byte first: 05 00 is machine 5 and 2A 00 is
// packet 42.
const std::string kReceived = "接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42]";
const std::string kQuery =
    "响应电脑查询指令信息包：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42]";
const std::string kLeave = "卡离开信息包：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42]";

// A report from the reader above: the code, the common header, then `tail` from byte 9 on.
Bytes Report(std::uint8_t code, const Bytes& tail) {
    // Byte 0 is the code and the eight header bytes take positions 1 to 8, so tail[0] lands at
    // byte 9. An empty tail gives a datagram of nine bytes, which the truncation cases rely on.
    Bytes bytes{code};
    bytes.insert(bytes.end(), kHeader.begin(), kHeader.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// Expected acknowledgement for a report built with kHeader. A case with a different reader has to
// write out its own SendEffect, because both the address and the echoed bytes differ.
SendEffect AckTo(std::uint16_t port = kDefaultUdpPort) {
    return SendEffect{kAddress, port, kAck};
}

// Turns the effects into readable lines for the failure message; it takes no part in the
// comparison itself. Order is kept, so a swapped pair of effects can be seen in the output.
std::string Describe(const Effects& effects) {
    std::ostringstream out;
    for (const Effect& effect : effects) {
        // The visitor is a generic lambda, so one body is compiled per effect type. The parameter
        // is a const reference, hence the decay before the type comparisons; without it no branch
        // but the last would match.
        std::visit(
            [&out](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, ReportEffect>) {
                    out << "\n  report: " << e.text;
                } else if constexpr (std::is_same_v<T, CardEffect>) {
                    out << "\n  card: " << e.text;
                } else if constexpr (std::is_same_v<T, SendEffect>) {
                    out << "\n  send to " << e.address << ":" << e.port << ":";
                    for (const std::uint8_t b : e.bytes) {
                        // The cast makes the stream print a number instead of a character.
                        // std::hex stays in force on the stream, so std::dec follows at once;
                        // otherwise the port of a later send would be printed in hexadecimal.
                        out << ' ' << std::hex << static_cast<unsigned>(b) << std::dec;
                    }
                } else {
                    // Catches effect types that these reports are not expected to produce, so an
                    // unexpected one still shows up in the message.
                    out << "\n  other effect";
                }
            },
            effect);
    }
    return out.str();
}

// CardBuffer from byte 10 on belongs to the card data reports; these reports never touch it.
constexpr std::uint8_t kSectorFill = 0x5A;

// One row of a table: the card store before, the reports that lead up to the tested one, the
// tested datagram, and the effects and store expected after it. The fields are filled by position,
// so their order must match the rows.
struct Case {
    const char* name;
    // At most ten bytes: a longer list would run over the fill pattern from byte 10 on and make
    // the last check in ExpectCases fail.
    Bytes cardBefore;            // CardBuffer[0..] before the reports (the rest of 0..9 is 0)
    // These run against the same state and the same port as the tested datagram, so what they
    // leave in the card store is the starting point of the case.
    std::vector<Bytes> earlier;  // reports handled first; their effects are not checked here
    Bytes datagram;
    std::uint16_t udpPort;
    Effects expected;
    // All ten bytes must be written out, including those that stay 0; ExpectCases checks the
    // length first.
    Bytes cardAfter;  // CardBuffer[0..9] afterwards
};

// Runs the rows one after another, each with its own ConsoleState, so no card can leak from one
// row into the next. Within a row the state is shared by the earlier reports and the tested one.
void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT leaves this function, so a row of the wrong length also ends the rows after
        // it. The later checks are EXPECTs: wrong effects do not hide a wrong card store.
        ASSERT_EQ(c.cardAfter.size(), card_report::kMaxCardBytes);
        ConsoleState state;
        // A non-zero pattern makes stray zeros visible as well as stray card bytes. It is laid
        // down before the earlier reports run, so their writes are covered by the final check too.
        std::fill(state.cardBuffer.begin() + 10, state.cardBuffer.end(), kSectorFill);
        std::copy(c.cardBefore.begin(), c.cardBefore.end(), state.cardBuffer.begin());
        DecodeInputs inputs;
        inputs.udpPort = c.udpPort;
        for (const Bytes& earlier : c.earlier) {
            DispatchDatagram(earlier, state, inputs);
        }
        // The tested report goes through the same dispatcher as real input, so the choice of
        // handler by the code in byte 0 is tested along with the handler.
        const Dispatched result = DispatchDatagram(c.datagram, state, inputs);
        // The whole list is compared, so an extra effect, an absent one or a different order
        // fails. For a swipe the order is report line, card number, acknowledgement.
        EXPECT_EQ(result.effects, c.expected)
            << "got:" << Describe(result.effects) << "\nwant:" << Describe(c.expected);
        EXPECT_EQ(Bytes(state.cardBuffer.begin(), state.cardBuffer.begin() + 10), c.cardAfter);
        EXPECT_TRUE(std::all_of(state.cardBuffer.begin() + 10, state.cardBuffer.end(),
                                [](std::uint8_t b) { return b == kSectorFill; }))
            << "CardBuffer beyond byte 9 changed";
    }
}

// Swipe reports under three codes: 0xD1 and 0xD4 have the card at byte 9, 0xC1 at byte 10. In each
// case four bytes are stored, shown and acknowledged.
TEST(CardSwipeReport, ShowsStoresAndAcknowledgesTheCard) {
    // Low byte first this is 0x0B5F2E9C. The card effect shows it as eight hexadecimal digits, and
    // the report line as 190787228, padded to ten digits: 0190787228.
    const Bytes card{0x9C, 0x2E, 0x5F, 0x0B};
    // Ten different non-zero bytes, so it shows exactly which ones a report replaces. After a
    // swipe the first four are new and 55 to AA are still there.
    const Bytes earlier{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
    // Bytes beyond the end of a datagram count as 0. With the card at byte 9 a 0xC1 report reads
    // 2E 5F 0B and one absent byte, giving 0x000B5F2E or 745262. The decimal text of 0xD4 uses two
    // bytes, padded to five digits: 39 30 is 0x3039, 12345. Its hexadecimal text still uses all
    // four, so 39 30 AB CD shows CDAB3039.
    const std::vector<Case> cases{
        {"0xD1 example reader and card",
         {},
         {},
         Report(0xD1, card),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xD1 card replaces the first four bytes only",
         earlier,
         {},
         Report(0xD1, {0x9C, 0x2E, 0x5F, 0x0B, 0xEE, 0xEE}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}},
        {"0xC1 carries the card one byte later",
         {},
         {},
         Report(0xC1, {0x00, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xC1 byte 9 has no effect",
         {},
         {},
         Report(0xC1, {0xE7, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xC1 with the card where 0xD1 has it",
         {},
         {},
         Report(0xC1, {0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0000745262]"}, CardEffect{"000B5F2E"}, AckTo()},
         {0x2E, 0x5F, 0x0B, 0x00, 0, 0, 0, 0, 0, 0}},
        {"0xD4 shows the 16-bit number",
         {},
         {},
         Report(0xD4, {0x39, 0x30, 0x00, 0x00}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[12345]"}, CardEffect{"00003039"}, AckTo()},
         {0x39, 0x30, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"0xD4 keeps bytes 11 and 12 for the hexadecimal form",
         {},
         {},
         Report(0xD4, {0x39, 0x30, 0xAB, 0xCD}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[12345]"}, CardEffect{"CDAB3039"}, AckTo()},
         {0x39, 0x30, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0}},
        {"0xD4 pads small numbers to five digits",
         {},
         {},
         Report(0xD4, {0x07, 0x00, 0x00, 0x00}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[00007]"}, CardEffect{"00000007"}, AckTo()},
         {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"0xD4 largest 16-bit number",
         {},
         {},
         Report(0xD4, {0xFF, 0xFF, 0xFF, 0xFF}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[65535]"}, CardEffect{"FFFFFFFF"}, AckTo()},
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"largest card number is never negative",
         {},
         {},
         Report(0xD1, {0xFF, 0xFF, 0xFF, 0xFF}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[4294967295]"}, CardEffect{"FFFFFFFF"}, AckTo()},
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"top bit of the card set",
         {},
         {},
         Report(0xD1, {0x00, 0x00, 0x00, 0x80}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[2147483648]"}, CardEffect{"80000000"}, AckTo()},
         {0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0, 0, 0}},
        {"card number 1 is padded to ten digits",
         {},
         {},
         Report(0xD1, {0x01, 0x00, 0x00, 0x00}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0000000001]"}, CardEffect{"00000001"}, AckTo()},
         {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"truncated swipe still acknowledged, card bytes zeroed",
         earlier,
         {},
         Report(0xD1, {}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0000000000]"}, CardEffect{"00000000"}, AckTo()},
         {0x00, 0x00, 0x00, 0x00, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}},
        {"the acknowledgement goes to UdpPort",
         {},
         {},
         Report(0xD1, card),
         40001,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo(40001)},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        // Plain decimal for the machine and sequence numbers, low byte first; the
        // acknowledgement echoes bytes 1 to 8 unchanged and nothing after them.
        {"other reader, multi-byte machine and sequence numbers",
         {},
         {},
         {0xD1, 10, 0, 0, 7, 0x34, 0x12, 0xFF, 0xFF, 0x9C, 0x2E, 0x5F, 0x0B, 0xEE},
         kDefaultUdpPort,
         {ReportEffect{"接收：读卡器IP地址[10.0.0.7],机号[4660],数据包序号[65535],"
                       "物理卡号[0190787228]"},
          CardEffect{"0B5F2E9C"},
          SendEffect{"10.0.0.7", kDefaultUdpPort, {0x69, 10, 0, 0, 7, 0x34, 0x12, 0xFF, 0xFF}}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        // Each report line is the whole content of the memo, never an addition to it.
        {"a second report replaces the first line",
         {},
         {Report(0xD1, {0x01, 0x02, 0x03, 0x04})},
         Report(0xD1, card),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
    };
    ExpectCases(cases);
}

// For 0xC2 and 0xD2 byte 9 holds the key count and the keys start at byte 10. The expected effects
// are a report line and an acknowledgement, with no card effect in between.
TEST(KeypadReport, ShowsEachKeyAsOneCharacterAndAcknowledges) {
    const Bytes card{0x9C, 0x2E, 0x5F, 0x0B};
    // The store starts with a card and must come out the same, which shows that key presses leave
    // the last card alone. The last row gets that card from a real swipe instead.
    const Bytes kept{0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0};
    // The first byte is the count, 255, the largest a single byte can hold. With its 255 keys the
    // datagram is 9 + 1 + 255 = 265 bytes long.
    Bytes allKeys{0xFF};
    std::string allKeysText;
    for (int i = 0; i < 255; ++i) {
        allKeys.push_back('7');
        allKeysText.push_back('7');
    }
    // Each key byte is taken as a Unicode code point and written in UTF-8, so 0x80 becomes C2 80
    // and 0xFF becomes C3 BF. In the U+0000 row the escape \000 ends after three octal digits and
    // the 2 is a key of its own; the s suffix keeps the text from being cut at the zero. Bytes
    // beyond the count are ignored, even with a count of 0.
    const std::vector<Case> cases{
        {"0xC2 three keys",
         card,
         {},
         Report(0xC2, {0x03, 0x31, 0x32, 0x23}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[12#]"}, AckTo()},
         kept},
        {"0xD2 three keys",
         card,
         {},
         Report(0xD2, {0x03, 0x31, 0x32, 0x23}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[12#]"}, AckTo()},
         kept},
        {"no keys",
         card,
         {},
         Report(0xC2, {0x00, 0x31, 0x32}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[]"}, AckTo()},
         kept},
        {"only k keys are shown",
         card,
         {},
         Report(0xC2, {0x02, 0x31, 0x32, 0x23, 0x2A}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[12]"}, AckTo()},
         kept},
        {"key 0xB0 is the degree sign",
         card,
         {},
         Report(0xC2, {0x01, 0xB0}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[°]"}, AckTo()},
         kept},
        {"keys 0x80 and 0xFF are U+0080 and U+00FF",
         card,
         {},
         Report(0xD2, {0x02, 0x80, 0xFF}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[\xC2\x80\xC3\xBF]"}, AckTo()},
         kept},
        {"key 0x00 is U+0000",
         card,
         {},
         Report(0xC2, {0x03, 0x31, 0x00, 0x32}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[1\0002]"s}, AckTo()},
         kept},
        {"255 keys",
         card,
         {},
         Report(0xC2, allKeys),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[" + allKeysText + "]"}, AckTo()},
         kept},
        {"the acknowledgement goes to UdpPort",
         card,
         {},
         Report(0xC2, {0x01, 0x35}),
         1024,
         {ReportEffect{kReceived + ",按键信息[5]"}, AckTo(1024)},
         kept},
        {"a keypad line replaces a swipe line",
         {},
         {Report(0xD1, card)},
         Report(0xD2, {0x01, 0x39}),
         kDefaultUdpPort,
         {ReportEffect{kReceived + ",按键信息[9]"}, AckTo()},
         kept},
    };
    ExpectCases(cases);
}

// For 0xCE and 0xDE byte 9 is a flag, byte 10 the number of card bytes, and the card starts at
// byte 11. No row expects a SendEffect, which is the main difference from the card-leave reports.
TEST(QueryAnswerReport, ShowsTheCardWithoutAcknowledging) {
    const Bytes card{0x9C, 0x2E, 0x5F, 0x0B};
    const Bytes twelve{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    // Flag 1 and count 12, two more than the store keeps. Bytes 0B and 0C must be dropped and must
    // not reach CardBuffer[10].
    Bytes twelveReport{0x01, 0x0C};
    twelveReport.insert(twelveReport.end(), twelve.begin(), twelve.end());
    // The number shown comes from the first four bytes of the store after copying, not straight
    // from the datagram. A count of 2 with 11 22 over 9C 2E 5F 0B therefore shows 0x0B5F2211,
    // 190784017, and a count of 0 shows the earlier card. With flag 0 there is no card effect and
    // the store keeps its bytes.
    const std::vector<Case> cases{
        {"0xCE card of four bytes",
         {},
         {},
         Report(0xCE, {0x01, 0x04, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xDE with another non-zero flag",
         {},
         {},
         Report(0xDE, {0x80, 0x04, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        // Flag 0: no card, even though a count and card bytes follow; no closing bracket.
        {"flag 0 carries no card",
         card,
         {},
         Report(0xCE, {0x00, 0x04, 0x11, 0x22, 0x33, 0x44}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",信息为空NULL"}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xDE flag 0",
         card,
         {},
         Report(0xDE, {0x00}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",信息为空NULL"}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"twelve card bytes, ten kept",
         {},
         {},
         Report(0xCE, twelveReport),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[0067305985]"}, CardEffect{"04030201"}},
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}},
        {"count 255, ten kept",
         {},
         {},
         Report(0xDE, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                       0x08, 0x09}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[4294967295]"}, CardEffect{"FFFFFFFF"}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        // The earlier swipe left 9C 2E 5F 0B; two new bytes replace only the first two.
        {"two card bytes keep the earlier card's bytes 2 and 3",
         {},
         {Report(0xD1, card)},
         Report(0xCE, {0x01, 0x02, 0x11, 0x22, 0x33, 0x44}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[0190784017]"}, CardEffect{"0B5F2211"}},
         {0x11, 0x22, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"no card bytes show the earlier card",
         card,
         {},
         Report(0xCE, {0x01, 0x00, 0x11, 0x22}),
         kDefaultUdpPort,
         {ReportEffect{kQuery + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
    };
    ExpectCases(cases);
}

// Same layout as the query answer, but byte 9 does not decide whether there is a card, and each
// report is acknowledged.
TEST(CardLeaveReport, ShowsStoresAndAcknowledgesTheCard) {
    const Bytes card{0x9C, 0x2E, 0x5F, 0x0B};
    // Byte 9 is 0 here on purpose of contrast: in a query answer this value would mean no card,
    // while here twelve bytes are announced and the first ten are stored.
    Bytes twelveReport{0x00, 0x0C};
    for (std::uint8_t b = 0x01; b <= 0x0C; ++b) {
        twelveReport.push_back(b);
    }
    // In the header-only row the count itself is absent and so reads as 0. Nothing is copied, the
    // line shows the card already in the store, and the acknowledgement still goes out.
    const std::vector<Case> cases{
        {"0xCF card of four bytes",
         {},
         {},
         Report(0xCF, {0x00, 0x04, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kLeave + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"0xDF, byte 9 has no effect",
         {},
         {},
         Report(0xDF, {0xC3, 0x04, 0x9C, 0x2E, 0x5F, 0x0B}),
         kDefaultUdpPort,
         {ReportEffect{kLeave + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"twelve card bytes, ten kept",
         {},
         {},
         Report(0xCF, twelveReport),
         kDefaultUdpPort,
         {ReportEffect{kLeave + ",物理卡号[0067305985]"}, CardEffect{"04030201"}, AckTo()},
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}},
        {"two card bytes keep the earlier card's bytes 2 and 3",
         {},
         {Report(0xD1, card)},
         Report(0xDF, {0x00, 0x02, 0x11, 0x22, 0x33, 0x44}),
         kDefaultUdpPort,
         {ReportEffect{kLeave + ",物理卡号[0190784017]"}, CardEffect{"0B5F2211"}, AckTo()},
         {0x11, 0x22, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"header only: no card bytes, still acknowledged",
         card,
         {},
         Report(0xCF, {}),
         kDefaultUdpPort,
         {ReportEffect{kLeave + ",物理卡号[0190787228]"}, CardEffect{"0B5F2E9C"}, AckTo()},
         {0x9C, 0x2E, 0x5F, 0x0B, 0, 0, 0, 0, 0, 0}},
        {"the acknowledgement goes to UdpPort",
         {},
         {},
         Report(0xCF, {0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}),
         65535,
         {ReportEffect{kLeave + ",物理卡号[4294967295]"}, CardEffect{"FFFFFFFF"}, AckTo(65535)},
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
    };
    ExpectCases(cases);
}

// cmdAck on its own, as the clock reply and the card data reports use it too.
TEST(CardAck, EchoesBytesOneToEightOfTheReport) {
    // Here the report is the complete datagram including its code, not a tail for the Report
    // helper.
    struct AckCase {
        Bytes report;
        Bytes expected;
    };
    // The first byte of the answer is 0x69 whatever code came in, and the length is nine bytes in
    // each row. Longer reports are cut after byte 8; for shorter ones the rest is 0, so D5 FF FE
    // FD gives 69 FF FE FD and five zeros.
    const std::vector<AckCase> cases{
        {{0xD1, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00, 0x9C, 0x2E, 0x5F, 0x0B}, kAck},
        {{0xF8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0x69, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{0xD5, 0xFF, 0xFE, 0xFD}, {0x69, 0xFF, 0xFE, 0xFD, 0, 0, 0, 0, 0}},
        {{0xCF}, {0x69, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const AckCase& c : cases) {
        // The rows have no names, so the bytes of the report identify the one that failed.
        SCOPED_TRACE(testing::PrintToString(c.report));
        const auto ack = BuildAck(ReceiveBuffer(c.report));
        EXPECT_EQ(Bytes(ack.begin(), ack.end()), c.expected);
    }
}

}  // namespace
}  // namespace t55::protocol
