// The reports a virtual reader sends, byte for byte, and what the console makes of them.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/HexText.h"
#include "protocol/Dispatch.h"
#include "sim/ReaderReports.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hex pairs; spaces only separate the fields for the eye.
Bytes Hex(std::string_view text) {
    std::string digits(text);
    std::erase(digits, ' ');
    auto bytes = core::ParseHexPairs(digits);
    // A typing slip in an expected value ends the test with an exception, which gtest reports as a
    // failure, instead of letting a comparison run on wrong bytes.
    if (!bytes) {
        throw std::invalid_argument("bad hex in test: " + digits);
    }
    return *bytes;
}

// Every field differs from its neighbours and both bytes of each number differ, so a swapped
// or shifted field shows in the bytes.
const ReaderHeader kReader{{192, 168, 1, 218}, 5, 42};
// The second header needs both bytes of the machine number, 0x1234 going out as 34 12, and takes
// the sequence number to its upper end, 0xFFFF.
const ReaderHeader kOther{{10, 0, 0, 7}, 0x1234, 0xFFFF};

// The encoder is held as a callable and runs in the loop, while the expected bytes are written out
// by hand, so they do not depend on the code under test.
struct GoldenCase {
    const char* name;
    std::function<Bytes()> encode;
    const char* hex;
};

// Each report opens with the code, the four address bytes in reading order, then machine and
// sequence number low byte first. A swipe's card is also low byte first: 12345 is 0x3039 and goes
// out as 39 30 00 00.
TEST(SimReaderReports, EncodeAtTheirExactLayouts) {
    const Bytes card = Hex("9c2e5f0b");
    const Bytes keys{'1', '2', '#'};
    // A query answer has a presence byte before the length, so a card of no bytes (01 00) stays
    // distinct from no card (00 00). A leave has 00 in that place even with a card. The lambdas
    // that capture by reference rely on card and keys outliving the table.
    const GoldenCase cases[] = {
        {"swipe d1", [] { return EncodeCardSwipe(0xD1, kReader, 0x0B5F2E9C); },
         "d1 c0a801da 0500 2a00 9c2e5f0b"},
        {"swipe c1 has a filler before the card",
         [] { return EncodeCardSwipe(0xC1, kReader, 0x0B5F2E9C); },
         "c1 c0a801da 0500 2a00 00 9c2e5f0b"},
        {"swipe d4", [] { return EncodeCardSwipe(0xD4, kOther, 12345); },
         "d4 0a000007 3412 ffff 39300000"},
        {"swipe largest card", [] { return EncodeCardSwipe(0xD1, kReader, 0xFFFFFFFF); },
         "d1 c0a801da 0500 2a00 ffffffff"},
        {"keypad c2", [&] { return EncodeKeypad(0xC2, kReader, keys); },
         "c2 c0a801da 0500 2a00 03 313223"},
        {"keypad d2 without keys", [] { return EncodeKeypad(0xD2, kOther, {}); },
         "d2 0a000007 3412 ffff 00"},
        {"query without card", [] { return EncodeQueryAnswer(0xCE, kReader, std::nullopt); },
         "ce c0a801da 0500 2a00 00 00"},
        {"query with card", [&] { return EncodeQueryAnswer(0xDE, kReader, card); },
         "de c0a801da 0500 2a00 01 04 9c2e5f0b"},
        {"query with a card of no bytes", [] { return EncodeQueryAnswer(0xCE, kOther, Bytes{}); },
         "ce 0a000007 3412 ffff 01 00"},
        {"leave cf", [&] { return EncodeCardLeave(0xCF, kReader, card); },
         "cf c0a801da 0500 2a00 00 04 9c2e5f0b"},
        {"leave df with more bytes than the console keeps",
         [] { return EncodeCardLeave(0xDF, kOther, Hex("0102030405060708090a0b0c")); },
         "df 0a000007 3412 ffff 00 0c 0102030405060708090a0b0c"},
    };
    for (const GoldenCase& c : cases) {
        // Both sides pass through the same formatter, so spacing and letter case in the table do
        // not matter and a failure prints readable hex.
        EXPECT_EQ(core::BytesToHex(c.encode()), core::BytesToHex(Hex(c.hex))) << c.name;
    }
}

TEST(SimReaderReports, RefuseCodesOfOtherKinds) {
    const Bytes none;
    for (const std::uint8_t code :
         std::initializer_list<std::uint8_t>{0xC2, 0xCE, 0xCF, 0x69, 0x00, 0xD5}) {
        // The other arguments are valid, so the code alone causes the refusal. The int conversion
        // makes a failure print a number, since a uint8_t would be streamed as a character.
        EXPECT_THROW(EncodeCardSwipe(code, kReader, 1), std::invalid_argument) << int{code};
    }
    for (const std::uint8_t code : std::initializer_list<std::uint8_t>{0xC1, 0xD1, 0xCE, 0xF8}) {
        EXPECT_THROW(EncodeKeypad(code, kReader, none), std::invalid_argument) << int{code};
    }
    for (const std::uint8_t code : std::initializer_list<std::uint8_t>{0xCF, 0xDF, 0xD1}) {
        EXPECT_THROW(EncodeQueryAnswer(code, kReader, std::nullopt), std::invalid_argument)
            << int{code};
    }
    for (const std::uint8_t code : std::initializer_list<std::uint8_t>{0xCE, 0xDE, 0xC2}) {
        EXPECT_THROW(EncodeCardLeave(code, kReader, none), std::invalid_argument) << int{code};
    }
}

// The count is one byte: 255 items fit exactly, one more must be refused, not wrapped to 0.
TEST(SimReaderReports, CountsStopAt255) {
    // Parentheses are needed here: they give 255 copies of 0x37, where braces would give a vector
    // of the two elements 255 and 0x37.
    const Bytes most(255, 0x37);
    const Bytes tooMany(256, 0x37);

    const Bytes keypad = EncodeKeypad(0xC2, kReader, most);
    // Ten bytes come before the keys: code 1, address 4, machine 2, sequence 2 and count 1, which
    // puts the count at index 9.
    ASSERT_EQ(keypad.size(), 10U + 255U);
    EXPECT_EQ(keypad[9], 0xFF);
    EXPECT_EQ(keypad.back(), 0x37);
    const Bytes query = EncodeQueryAnswer(0xCE, kReader, most);
    // One more byte stands before the count than in a keypad report, so the count moves to index
    // 10 and the items start at 11.
    ASSERT_EQ(query.size(), 11U + 255U);
    EXPECT_EQ(query[10], 0xFF);
    const Bytes leave = EncodeCardLeave(0xCF, kReader, most);
    ASSERT_EQ(leave.size(), 11U + 255U);
    EXPECT_EQ(leave[10], 0xFF);

    EXPECT_THROW(EncodeKeypad(0xC2, kReader, tooMany), std::invalid_argument);
    EXPECT_THROW(EncodeQueryAnswer(0xCE, kReader, tooMany), std::invalid_argument);
    EXPECT_THROW(EncodeCardLeave(0xCF, kReader, tooMany), std::invalid_argument);
}

// An acknowledgement is nine bytes: 0x69, then bytes 1 to 8 of the report, which are its address,
// machine number and sequence number.
TEST(SimReaderReports, IsAckForTakesOnlyTheExactAcknowledgement) {
    const Bytes report = EncodeCardSwipe(0xD1, kReader, 0x0B5F2E9C);
    const Bytes ack = Hex("69 c0a801da 0500 2a00");
    EXPECT_TRUE(IsAckFor(report, ack));

    Bytes longer = ack;
    longer.push_back(0);
    const Bytes refused[] = {
        {},
        Bytes(ack.begin(), ack.end() - 1),
        longer,
        Hex("68 c0a801da 0500 2a00"),
        Hex("d1 c0a801da 0500 2a00"),
        EncodeCardSwipe(0xD1, kReader, 0x0B5F2E9C),  // the report itself echoed back
    };
    for (const Bytes& datagram : refused) {
        EXPECT_FALSE(IsAckFor(report, datagram)) << core::BytesToHex(datagram);
    }
    // Flipping the lowest bit of one byte at a time shows that the whole header is compared. The
    // loop starts at 1 because the code byte is covered by the 68 and d1 cases above.
    for (std::size_t i = 1; i < ack.size(); ++i) {
        Bytes changed = ack;
        changed[i] ^= 0x01;
        EXPECT_FALSE(IsAckFor(report, changed)) << "byte " << i;
    }
}

// The console reads missing report bytes as zeros and acknowledges them as such.
TEST(SimReaderReports, IsAckForATruncatedReportExpectsZeros) {
    // Three bytes give the code and half the address, so the expected acknowledgement keeps c0 a8
    // and has zeros for the remaining six header bytes.
    const Bytes truncated = Hex("d1c0a8");
    EXPECT_TRUE(IsAckFor(truncated, Hex("69 c0a80000 0000 0000")));
    EXPECT_FALSE(IsAckFor(truncated, Hex("69 c0a801da 0500 2a00")));
}

// An empty card means that the console must produce no card effect at all, not an empty text.
struct RoundTripCase {
    const char* name;
    Bytes report;
    std::string line;
    std::optional<std::string> card;  // Edit1, when the report sets it
    bool acknowledged;
};

// This text repeats the values of kReader, so a change to that header has to be made here too.
const std::string kHeaderText = "读卡器IP地址[192.168.1.218],机号[5],数据包序号[42]";

// What the sim sends, the console must read as meant, and the console's answer must be what the
// sim waits for.
TEST(SimReaderReports, RoundTripThroughTheConsole) {
    const Bytes card = Hex("9c2e5f0b");
    // The card number is shown in decimal: 0x0B5F2E9C is 190787228, padded to ten digits in these
    // lines, except that the d4 line shows 12345 unpadded. The card text is eight hex digits in
    // each case that has one.
    const RoundTripCase cases[] = {
        {"swipe d1", EncodeCardSwipe(0xD1, kReader, 0x0B5F2E9C),
         "接收：" + kHeaderText + ",物理卡号[0190787228]", "0B5F2E9C", true},
        {"swipe c1", EncodeCardSwipe(0xC1, kReader, 0x0B5F2E9C),
         "接收：" + kHeaderText + ",物理卡号[0190787228]", "0B5F2E9C", true},
        {"swipe d4", EncodeCardSwipe(0xD4, kReader, 0x3039),
         "接收：" + kHeaderText + ",物理卡号[12345]", "00003039", true},
        {"keypad", EncodeKeypad(0xD2, kReader, Bytes{'1', '2', '#'}),
         "接收：" + kHeaderText + ",按键信息[12#]", std::nullopt, true},
        {"query without card", EncodeQueryAnswer(0xCE, kReader, std::nullopt),
         "响应电脑查询指令信息包：" + kHeaderText + ",信息为空NULL", std::nullopt, false},
        {"query with card", EncodeQueryAnswer(0xDE, kReader, card),
         "响应电脑查询指令信息包：" + kHeaderText + ",物理卡号[0190787228]", "0B5F2E9C", false},
        {"leave", EncodeCardLeave(0xDF, kReader, card),
         "卡离开信息包：" + kHeaderText + ",物理卡号[0190787228]", "0B5F2E9C", true},
    };
    const protocol::DecodeInputs inputs;
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state for each case keeps one report from influencing how the next is read.
        protocol::ConsoleState state;
        const protocol::Dispatched dispatched = DispatchDatagram(c.report, state, inputs);

        std::optional<std::string> line;
        std::optional<std::string> cardText;
        std::vector<protocol::SendEffect> sent;
        // Sends are collected in a list, so a second acknowledgement would show in the count
        // below. Effects of other kinds are passed over.
        for (const protocol::Effect& effect : dispatched.effects) {
            if (const auto* report = std::get_if<protocol::ReportEffect>(&effect)) {
                line = report->text;
            } else if (const auto* cardEffect = std::get_if<protocol::CardEffect>(&effect)) {
                cardText = cardEffect->text;
            } else if (const auto* send = std::get_if<protocol::SendEffect>(&effect)) {
                sent.push_back(*send);
            }
        }
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(cardText, c.card);
        // This has to stop the test on a mismatch, because sent[0] is read next. Query answers
        // expect no acknowledgement.
        ASSERT_EQ(sent.size(), c.acknowledged ? 1U : 0U);
        if (c.acknowledged) {
            // The acknowledgement goes to the address written inside the report, here that of
            // kReader.
            EXPECT_EQ(sent[0].address, "192.168.1.218");
            EXPECT_EQ(sent[0].port, inputs.udpPort);
            EXPECT_TRUE(IsAckFor(c.report, sent[0].bytes)) << core::BytesToHex(sent[0].bytes);
        }
    }
}

}  // namespace
}  // namespace t55::sim
