// Receive dispatch: the code table, the 269-byte receive buffer, zeros for missing fields, and
// the reply address carried inside a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/ConsoleState.h"
#include "protocol/Conventions.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"
#include "protocol/LittleEndian.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// A CardBuffer that no datagram of these tests should leave as it is by accident.
ConsoleState MarkedState() {
    // The fill runs from 0xA0 to 0xA6 and starts over, so no byte is zero and neighbours differ.
    // Bytes that a dispatch zeroes, overwrites or shifts then show up against a copy saved
    // beforehand.
    ConsoleState state;
    for (std::size_t i = 0; i < state.cardBuffer.size(); ++i) {
        state.cardBuffer[i] = static_cast<std::uint8_t>(0xA0U + i % 7U);
    }
    return state;
}

// Every code the console decodes, with the kind it decodes as and the name the tools print.
struct KnownCode {
    // Unique within the table, because FindKnown stops at the first entry that has it.
    std::uint8_t code;
    // Several codes can share a kind: 0xC1, 0xD1 and 0xD4 are card swipes alike, so a kind does
    // not lead back to a single code.
    ReceivedKind kind;
    std::string_view name;
};

const std::vector<KnownCode>& KnownCodes() {
    static const std::vector<KnownCode> codes{
        {0xF1, ReceivedKind::ReaderParams, "reader-params"},
        {0xF2, ReceivedKind::ReaderGatewayParams, "reader-gateway-params"},
        {0xC1, ReceivedKind::CardSwipe, "card-swipe-old"},
        {0xD1, ReceivedKind::CardSwipe, "card-swipe"},
        {0xD4, ReceivedKind::CardSwipe, "card-swipe-16"},
        {0xC2, ReceivedKind::Keypad, "keypad-old"},
        {0xD2, ReceivedKind::Keypad, "keypad"},
        {0xCE, ReceivedKind::QueryAnswer, "query-answer-old"},
        {0xDE, ReceivedKind::QueryAnswer, "query-answer"},
        {0xCF, ReceivedKind::CardLeave, "card-leave-old"},
        {0xDF, ReceivedKind::CardLeave, "card-leave"},
        {0xC3, ReceivedKind::SectorData, "sector-data"},
        {0xC5, ReceivedKind::CardAreaRead, "card-area-read"},
        {0xCD, ReceivedKind::CardAreaUpdate, "card-area-update"},
        {0xD5, ReceivedKind::CardBlocks, "card-blocks"},
        {0x20, ReceivedKind::WriteConfigResult, "write-config-result"},
        {0x21, ReceivedKind::ReadBlocksResult, "read-blocks-result"},
        {0x22, ReceivedKind::WriteBlocksResult, "write-blocks-result"},
        {0x23, ReceivedKind::ChangePasswordResult, "change-password-result"},
        {0x4A, ReceivedKind::SetReadBlocksResult, "set-read-blocks-result"},
        {0x4B, ReceivedKind::SetConfirm, "set-confirm"},
        {0xF8, ReceivedKind::Clock, "clock"},
    };
    return codes;
}

// Searches the table from the front and returns a copy of the entry. An empty result is how the
// tests below recognise a code that the console has to ignore.
std::optional<KnownCode> FindKnown(std::uint8_t code) {
    for (const KnownCode& known : KnownCodes()) {
        if (known.code == code) {
            return known;
        }
    }
    return std::nullopt;
}

TEST(ReceivedCodes, EveryByteValueMapsToItsKindOrToNothing) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto code = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << value);
        const auto known = FindKnown(code);
        const auto kind = ReceivedKindOf(code);
        if (known) {
            ASSERT_TRUE(kind.has_value());
            EXPECT_EQ(*kind, known->kind);
            EXPECT_EQ(ReportKindName(code), known->name);
        } else {
            EXPECT_FALSE(kind.has_value());
        }
    }
}

TEST(ReceiveDispatch, EmptyDatagramHasNoCodeAndNoEffects) {
    ConsoleState state = MarkedState();
    const CardBuffer before = state.cardBuffer;
    const Dispatched result = DispatchDatagram({}, state, DecodeInputs{});
    // No code at all differs from an unknown code: the latter is still reported in result.code, as
    // CodesOutsideTheTableAreIgnored expects, while both give no effects.
    EXPECT_FALSE(result.code.has_value());
    EXPECT_TRUE(result.effects.empty());
    EXPECT_EQ(state.cardBuffer, before);
}

// A code outside the table is ignored however much the rest of the datagram looks like a card
// report: no display, no reply, and the card store keeps what it had. The commands the console
// itself sends (0x69 cmdAck, 0xA5 search, ...) come back here when broadcast and must be ignored.
TEST(ReceiveDispatch, CodesOutsideTheTableAreIgnored) {
    // Looks like a swipe / card-leave report from 192.168.1.218 carrying card bytes.
    Bytes datagram{0x00, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00,
                   0x9C, 0x04, 0x9C, 0x2E, 0x5F, 0x0B, 0x31, 0x32, 0x33};
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto code = static_cast<std::uint8_t>(value);
        // Codes in the table are left out because they may produce effects or rewrite the card
        // buffer, which the checks below forbid.
        if (FindKnown(code)) {
            continue;
        }
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << value);
        // Byte 0 alone changes between rounds. The address, numbers and card bytes behind it stay
        // plausible, so nothing but the code can be the reason for ignoring the datagram.
        datagram[0] = code;
        // A fresh state for each code, so that a change made by one code is not blamed on the
        // next.
        ConsoleState state = MarkedState();
        const CardBuffer before = state.cardBuffer;
        const Dispatched result = DispatchDatagram(datagram, state, DecodeInputs{});
        ASSERT_TRUE(result.code.has_value());
        EXPECT_EQ(*result.code, code);
        EXPECT_TRUE(result.effects.empty());
        EXPECT_EQ(state.cardBuffer, before);
    }
}

// Only the first 269 bytes of a datagram are ever looked at: whatever follows makes no
// difference, for any code.
TEST(ReceiveDispatch, LongDatagramIsHandledLikeItsFirst269Bytes) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << value);
        Bytes datagram(300);
        for (std::size_t i = 0; i < datagram.size(); ++i) {
            // The factor 37 is odd, so within any 256 consecutive bytes no value repeats. Byte
            // 269, the first one past the limit, becomes 269 * 37 + 11 = 9964, which is 0xEC
            // modulo 256: not zero, so reading it would differ from reading the clipped copy.
            datagram[i] = static_cast<std::uint8_t>(i * 37U + 11U);
        }
        datagram[0] = static_cast<std::uint8_t>(value);
        datagram[9] = 0xFF;   // keypad: the most keys a report can claim
        datagram[10] = 0xFF;  // query answer, card leave: more card bytes than are kept
        const Bytes first269(datagram.begin(), datagram.begin() + 269);
        Bytes otherTail = first269;
        // The same 269 bytes followed by 131 bytes of 0x77. With the 31 patterned bytes of
        // datagram and the missing tail of first269, this gives three different endings for one
        // and the same start.
        otherTail.resize(400, 0x77);

        // Each call gets its own state with equal contents, because a dispatch may write the card
        // buffer and a shared one would carry the first result into the second.
        ConsoleState longState = MarkedState();
        ConsoleState clippedState = MarkedState();
        ConsoleState otherState = MarkedState();
        const Dispatched fromLong = DispatchDatagram(datagram, longState, DecodeInputs{});
        const Dispatched fromClipped = DispatchDatagram(first269, clippedState, DecodeInputs{});
        const Dispatched fromOther = DispatchDatagram(otherTail, otherState, DecodeInputs{});

        EXPECT_EQ(fromLong.code, fromClipped.code);
        EXPECT_EQ(fromLong.effects, fromClipped.effects);
        EXPECT_EQ(longState.cardBuffer, clippedState.cardBuffer);
        EXPECT_EQ(fromOther.effects, fromClipped.effects);
        EXPECT_EQ(otherState.cardBuffer, clippedState.cardBuffer);
    }
}

// No decoder checks a datagram's length: every field past its end reads as 0.
struct ShortCase {
    const char* name;
    // Shorter than the buffer in these cases; it is copied to the front before the dispatch. An
    // empty list leaves the buffer as ConsoleState constructs it.
    Bytes priorCard;  // CardBuffer[0..] before the datagram
    Bytes datagram;
    Effects expected;
    // Its length also sets how many bytes are compared, so a fifth byte such as 0x55 shows that
    // the copy stopped after four.
    Bytes cardAfter;  // CardBuffer[0..] afterwards
};

TEST(ReceiveDispatch, ShortDatagramsReadZerosInTheirMissingFields) {
    const std::string swipeHead = "接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42]";
    const Bytes header{0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00};
    // The acknowledgement is 0x69 followed by the same eight header bytes, unchanged.
    const Bytes ack{0x69, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00};
    // Puts the code at byte 0 and the header at bytes 1 to 8, so the given tail starts at byte 9.
    // A tail shorter than the report's layout is what makes the case a short one.
    const auto with = [&](std::uint8_t code, Bytes tail) {
        Bytes bytes{code};
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // The effects are listed in the order they must come out: report, card, reply. Card bytes are
    // read low byte first, so 9C 2E followed by two missing bytes is 0x00002E9C, shown as 00002E9C
    // and as the ten digits 0000011932. The two query answers expect no SendEffect, unlike the
    // swipe, keypad and card-leave cases.
    const std::vector<ShortCase> cases{
        {"code byte only",
         {0xFF, 0xFF, 0xFF, 0xFF},
         {0xD1},
         {ReportEffect{"接收：读卡器IP地址[0.0.0.0],机号[0],数据包序号[0],物理卡号[0000000000]"},
          CardEffect{"00000000"},
          SendEffect{"0.0.0.0", kDefaultUdpPort, {0x69, 0, 0, 0, 0, 0, 0, 0, 0}}},
         {0x00, 0x00, 0x00, 0x00}},
        {"ends inside the machine number",
         {},
         {0xD1, 0xC0, 0xA8, 0x01, 0xDA, 0x05},
         {ReportEffect{
              "接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[0],物理卡号[0000000000]"},
          CardEffect{"00000000"},
          SendEffect{"192.168.1.218",
                     kDefaultUdpPort,
                     {0x69, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x00, 0x00}}},
         {0x00, 0x00, 0x00, 0x00}},
        // Four card bytes are copied whatever arrived: the missing two are zeros, not the
        // earlier card's bytes.
        {"swipe with two of its four card bytes",
         {0x11, 0x22, 0x33, 0x44, 0x55},
         with(0xD1, {0x9C, 0x2E}),
         {ReportEffect{swipeHead + ",物理卡号[0000011932]"}, CardEffect{"00002E9C"},
          SendEffect{"192.168.1.218", kDefaultUdpPort, ack}},
         {0x9C, 0x2E, 0x00, 0x00, 0x55}},
        {"keypad claims four keys, two arrived",
         {0x11, 0x22, 0x33, 0x44},
         with(0xC2, {0x04, '1', '2'}),
         {ReportEffect{swipeHead + ",按键信息[12\0\0]"s},
          SendEffect{"192.168.1.218", kDefaultUdpPort, ack}},
         {0x11, 0x22, 0x33, 0x44}},
        {"card leave claims four card bytes, two arrived",
         {0x11, 0x22, 0x33, 0x44, 0x55},
         with(0xCF, {0x00, 0x04, 0x9C, 0x2E}),
         {ReportEffect{"卡离开信息包：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42],"
                       "物理卡号[0000011932]"},
          CardEffect{"00002E9C"}, SendEffect{"192.168.1.218", kDefaultUdpPort, ack}},
         {0x9C, 0x2E, 0x00, 0x00, 0x55}},
        {"query answer without its card flag",
         {0x11, 0x22, 0x33, 0x44},
         with(0xCE, {}),
         {ReportEffect{"响应电脑查询指令信息包：读卡器IP地址[192.168.1.218],机号[5],"
                       "数据包序号[42],信息为空NULL"}},
         {0x11, 0x22, 0x33, 0x44}},
        // Flag set but no count: zero card bytes copied, the earlier card is shown.
        {"query answer with its flag and nothing more",
         {0x9C, 0x2E, 0x5F, 0x0B},
         with(0xCE, {0x01}),
         {ReportEffect{"响应电脑查询指令信息包：读卡器IP地址[192.168.1.218],机号[5],"
                       "数据包序号[42],物理卡号[0190787228]"},
          CardEffect{"0B5F2E9C"}},
         {0x9C, 0x2E, 0x5F, 0x0B}},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState state;
        // Must run before the dispatch: the last case expects the card placed here to be shown, 9C
        // 2E 5F 0B giving 0190787228.
        std::copy(c.priorCard.begin(), c.priorCard.end(), state.cardBuffer.begin());
        const Dispatched result = DispatchDatagram(c.datagram, state, DecodeInputs{});
        // The left side is an optional, so this fails as well when no code was reported.
        EXPECT_EQ(result.code, c.datagram[0]);
        EXPECT_EQ(result.effects, c.expected);
        // Takes as many bytes from the front of the buffer as the case lists; what lies behind
        // them is not checked.
        const Bytes front(
            state.cardBuffer.begin(),
            state.cardBuffer.begin() + static_cast<std::ptrdiff_t>(c.cardAfter.size()));
        EXPECT_EQ(front, c.cardAfter);
    }
}

// The receive buffer is zero-filled anew for every datagram: a short datagram never sees what
// a longer one before it carried.
TEST(ReceiveDispatch, ShortDatagramDoesNotSeeThePreviousOne) {
    ConsoleState state;
    // Its bytes past the end of the shorter datagram are chosen to be visible: left in the buffer,
    // they would turn machine number 5 into 0x0105 = 261, sequence 0 into 0x012A = 298 and the
    // card into FFFFFFFF.
    const Bytes full{0xD1, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x01, 0x2A, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    // Ends after the low byte of the machine number, so the high byte, the sequence and the card
    // must come from the zero fill.
    const Bytes cut{0xD1, 0x0A, 0x00, 0x00, 0x07, 0x05};
    // The result is of no interest here; the call is made for whatever it might leave behind. The
    // same state goes into the second call for that reason.
    DispatchDatagram(full, state, DecodeInputs{});
    const Dispatched result = DispatchDatagram(cut, state, DecodeInputs{});
    const Effects expected{
        ReportEffect{"接收：读卡器IP地址[10.0.0.7],机号[5],数据包序号[0],物理卡号[0000000000]"},
        CardEffect{"00000000"},
        SendEffect{"10.0.0.7", kDefaultUdpPort, {0x69, 0x0A, 0x00, 0x00, 0x07, 0x05, 0, 0, 0}}};
    EXPECT_EQ(result.effects, expected);
}

// Replies go to the address the report carries, at UdpPort; there is no other address the
// dispatcher could use.
TEST(ReceiveDispatch, ReplyGoesToTheAddressInsideTheReport) {
    ConsoleState state;
    DecodeInputs inputs;
    // The other tests expect kDefaultUdpPort with default inputs; setting the port here shows that
    // the reply follows the inputs.
    inputs.udpPort = 40123;
    const Bytes swipe{0xD1, 10, 0, 0, 7, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00};
    const Dispatched result = DispatchDatagram(swipe, state, inputs);
    // Fatal, since back() on an empty list is undefined. The reply is expected last, after the
    // report and the card.
    ASSERT_EQ(result.effects.size(), 3U);
    const auto* send = std::get_if<SendEffect>(&result.effects.back());
    // get_if gives a null pointer when the last effect is of another type, so this has to stop the
    // test before the pointer is used.
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->address, "10.0.0.7");
    EXPECT_EQ(send->port, 40123);
}

TEST(ReplyAddress, DottedDecimalOfTheFourAddressBytes) {
    struct Case {
        Bytes datagram;
        // Position of the first address byte: 1 in most reports, 2 where a sub-code comes before
        // the address.
        std::size_t offset;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{0xD1, 0xC0, 0xA8, 0x01, 0xDA}, 1, "192.168.1.218"},
        {{0xD1, 10, 0, 0, 7}, 1, "10.0.0.7"},
        {{0xD1, 0xFF, 0xFF, 0xFF, 0xFF}, 1, "255.255.255.255"},
        {{0xD1, 0x00, 0x00, 0x00, 0x00}, 1, "0.0.0.0"},
        {{0xD1, 0x01, 0x02}, 1, "1.2.0.0"},
        {{0xD1}, 1, "0.0.0.0"},
        // 0xCD: sub-code in byte 1, the address in bytes 2 to 5.
        {{0xCD, 0x01, 172, 16, 100, 9}, 2, "172.16.100.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The datagram goes through a ReceiveBuffer first, which supplies the zeros: D1 01 02
        // holds two address bytes and reads as 1.2.0.0.
        EXPECT_EQ(ReplyAddress(ReceiveBuffer(c.datagram), c.offset), c.expected);
    }
}

TEST(ReportHeader, MachineNumberAndSequenceAreLowByteFirst) {
    struct Case {
        Bytes datagram;
        std::string address;
        std::uint16_t machineNo;
        std::uint16_t sequence;
    };
    // The values have different high and low bytes so that a swap shows: 34 12 must give 0x1234,
    // not 0x3412. The last datagram ends after 7F, the low byte of the sequence, which therefore
    // reads 0x007F.
    const std::vector<Case> cases{
        {{0xD1, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00}, "192.168.1.218", 5, 42},
        {{0xD1, 1, 2, 3, 4, 0x34, 0x12, 0x00, 0x01}, "1.2.3.4", 0x1234, 0x0100},
        {{0xD1, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}, "1.2.3.4", 65535, 65535},
        {{0xD1, 1, 2, 3, 4, 0x00, 0x80, 0x7F}, "1.2.3.4", 0x8000, 0x007F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.datagram));
        const ReportHeader h = ReadReportHeader(ReceiveBuffer(c.datagram));
        EXPECT_EQ(h.replyAddress, c.address);
        EXPECT_EQ(h.machineNo, c.machineNo);
        EXPECT_EQ(h.sequence, c.sequence);
    }
}

TEST(LittleEndian, ReadsLowByteFirstAndZerosPastTheEnd) {
    // The fifth byte is 0xFF so that a read starting at offset 1 reaches a high top byte: 2E 5F 0B
    // FF gives 0xFF0B5F2E.
    const Bytes bytes{0x9C, 0x2E, 0x5F, 0x0B, 0xFF};
    struct Case {
        std::size_t offset;
        std::size_t width;
        std::uint32_t expected;
    };
    // At these offsets offset + width wraps around: kFar - 2 plus 4 is 1, which a plain comparison
    // with the size 5 would accept. The expected result is 0, as for any other offset past the
    // end.
    constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases{
        {0, 1, 0x9C},   {0, 2, 0x2E9C},     {0, 4, 0x0B5F2E9C}, {1, 4, 0xFF0B5F2E},
        {3, 2, 0xFF0B}, {4, 4, 0x000000FF}, {2, 4, 0x00FF0B5F}, {5, 4, 0},
        {100, 2, 0},    {kFar, 1, 0},       {kFar - 1, 2, 0},   {kFar - 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " width " << c.width);
        EXPECT_EQ(ReadLittleEndian(bytes, c.offset, c.width), c.expected);
    }
    // The top byte shifted by 24 bits does not fit a signed 32-bit int, so the bytes have to be
    // combined as unsigned values to reach 4294967295.
    const Bytes ones{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadLittleEndian(ones, 0, 4), 4294967295U);
}

TEST(LittleEndian, WritesLowByteFirstAndNothingPastTheEnd) {
    struct Case {
        std::size_t offset;
        std::size_t width;
        std::uint32_t value;
        Bytes expected;
    };
    // 39169 is 0x9901 and is stored as 01 99. A width of 1 keeps just the low byte of 0x1234,
    // which is 34. At offset 3 two bytes of room are left, so 11 and 22 are written and 33 and 44
    // are dropped without an error.
    const std::vector<Case> cases{
        {0, 2, 39169, {0x01, 0x99, 0xEE, 0xEE, 0xEE}},
        {1, 4, 0x0B5F2E9C, {0xEE, 0x9C, 0x2E, 0x5F, 0x0B}},
        {0, 1, 0x1234, {0x34, 0xEE, 0xEE, 0xEE, 0xEE}},
        {3, 4, 0x44332211, {0xEE, 0xEE, 0xEE, 0x11, 0x22}},
        {5, 2, 0xFFFF, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " width " << c.width);
        // 0xEE does not occur as a byte of the written values, so a byte that still holds it was
        // not touched.
        Bytes bytes(5, 0xEE);
        WriteLittleEndian(bytes, c.offset, c.width, c.value);
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST(ReceiveBuffer, KeepsAtMost269BytesAndZeroFillsTheRest) {
    Bytes datagram(300);
    for (std::size_t i = 0; i < datagram.size(); ++i) {
        // The values run from 1 to 251, so a zero read at 269 or later cannot be the datagram's
        // own byte; byte 269 of the datagram is 19.
        datagram[i] = static_cast<std::uint8_t>(i % 251U + 1U);  // never 0
    }
    const ReceiveBuffer full(datagram);
    EXPECT_EQ(full.Received(), 269U);
    ASSERT_EQ(full.All().size(), 269U);
    // This form of std::equal takes its length from the first range and needs the second to be at
    // least as long, which 300 bytes against 269 are.
    EXPECT_TRUE(std::equal(full.All().begin(), full.All().end(), datagram.begin()));
    EXPECT_EQ(full.Byte(268), datagram[268]);
    EXPECT_EQ(full.Byte(269), 0);
    EXPECT_EQ(full.Byte(299), 0);
    EXPECT_EQ(full.U16(268), datagram[268]);
    // Two of the four bytes lie inside: 17 + 18 * 256 = 4625, with zeros for bytes 269 and 270.
    EXPECT_EQ(full.U32(267), datagram[267] + datagram[268] * 256U);
    EXPECT_EQ(full.U16(269), 0);
    EXPECT_EQ(full.U32(400), 0U);

    // Built from a view of the first ten bytes. Received() tells how many bytes arrived, while
    // All() keeps its full 269 bytes, zeros included.
    const ReceiveBuffer cut(std::span<const std::uint8_t>(datagram).first(10));
    EXPECT_EQ(cut.Received(), 10U);
    EXPECT_EQ(cut.All().size(), 269U);
    EXPECT_EQ(cut.Byte(9), datagram[9]);
    EXPECT_EQ(cut.Byte(10), 0);
    EXPECT_EQ(cut.U16(9), datagram[9]);
    EXPECT_EQ(cut.U32(8), datagram[8] + datagram[9] * 256U);
    for (std::size_t i = 10; i < ReceiveBuffer::kSize; ++i) {
        // Fatal, so that a broken fill is reported once with its index and not for each remaining
        // byte.
        ASSERT_EQ(cut.All()[i], 0) << i;
    }

    const ReceiveBuffer empty(std::span<const std::uint8_t>{});
    EXPECT_EQ(empty.Received(), 0U);
    EXPECT_EQ(empty.U32(0), 0U);
}

// Offsets and counts can come from the datagram itself; nothing reaches outside the buffer.
TEST(ReceiveBuffer, ReadsFarPastTheEndGiveZerosAndBytesIsClipped) {
    // The buffer is completely filled with a nonzero value, so an offset that wrapped round to the
    // front would return 0x5A and be noticed.
    Bytes datagram(269, 0x5A);
    const ReceiveBuffer buffer(datagram);
    constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
    for (const std::size_t offset :
         {std::size_t{269}, std::size_t{270}, std::size_t{65535}, kFar - 3, kFar - 1, kFar}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(buffer.Byte(offset), 0);
        EXPECT_EQ(buffer.U16(offset), 0);
        EXPECT_EQ(buffer.U32(offset), 0U);
        EXPECT_TRUE(buffer.Bytes(offset, 4).empty());
    }

    struct Case {
        std::size_t offset;
        std::size_t count;
        std::size_t size;
    };
    // The size is what remains from the offset on: 269 - 260 = 9 for a count of 20. The pair 268
    // and kFar would add up to 267 after wrapping, so the count has to be clipped without trusting
    // that sum.
    const std::vector<Case> cases{
        {0, 269, 269}, {0, 1000, 269}, {10, 255, 255}, {260, 20, 9},
        {268, 2, 1},   {268, kFar, 1}, {5, 0, 0},      {269, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " count " << c.count);
        const auto bytes = buffer.Bytes(c.offset, c.count);
        EXPECT_EQ(bytes.size(), c.size);
        // The position of an empty span is not checked. For the others the equal pointers show
        // that Bytes gives a view into the buffer and not a copy, so it must not outlive the
        // buffer.
        if (!bytes.empty()) {
            EXPECT_EQ(bytes.data(), buffer.All().data() + c.offset);
        }
    }
}

}  // namespace
}  // namespace t55::protocol
