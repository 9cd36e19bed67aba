// The reader's clock and administrator password: golden bytes of the three commands, the check
// byte, and the clock reply with its acknowledgement at the fixed port.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "GoldenBytes.h"
#include "core/HexText.h"
#include "protocol/ClockPassword.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t55::testing::Compact;
using t55::testing::HexOf;

// Malformed hex records a non-fatal failure naming the text and yields an empty vector, so the
// calling test carries on and its later comparisons also run on that empty input.
Bytes FromHex(std::string_view spaced) {
    const auto bytes = core::ParseHexPairs(Compact(spaced));
    EXPECT_TRUE(bytes.has_value()) << spaced;
    return bytes.value_or(Bytes{});
}

// The guard goes out as the last four bytes of both write commands in this same order, 13 57 9B
// DF. Four different values make a swapped or repeated byte show up in the golden text.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};
constexpr MachineBytes kMachine0{0x00, 0x00};
// Machine numbers are held low byte first, so 0x1234 is stored as 34 12 and appears in the
// datagram as "3412".
constexpr MachineBytes kMachine1234{0x34, 0x12};

TEST(XorCheck, ExclusiveOrOfTheBytes) {
    struct Case {
        Bytes bytes;
        std::uint8_t check;
    };
    // An empty input gives 0, the neutral value of exclusive-or. For 79 42 50: 79 xor 42 is 3B,
    // and 3B xor 50 is 6B. The six-byte row is the clock payload of the first "set clock" case
    // below, so its 0x18 must reappear there. Equal bytes cancel, hence 0 for AA AA.
    const std::vector<Case> cases{
        {{}, 0x00},
        {{0xFF}, 0xFF},
        {{0x01, 0x02, 0x03}, 0x00},
        {{0x79, 0x42, 0x50}, 0x6B},
        {{0x00, 0x1E, 0x08, 0x14, 0x0B, 0x11}, 0x18},
        {{0xAA, 0xAA}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HexOf(c.bytes));
        EXPECT_EQ(XorCheck(c.bytes), c.check);
    }
}

// One encoder call and its golden text. The encoder runs while the table is being built, so the
// loop only compares finished bytes.
struct EncodeCase {
    const char* name;
    Bytes bytes;
    std::string expected;  // hex, the whole datagram
};

TEST(ClockPasswordEncoders, GoldenBytes) {
    // ClockBytes lists year, month, day, hour, minute, second, and the encoder sends them in
    // reverse. The check covers the payload only: with machine 0x1234 and password 000000 it is
    // 00, although 34 xor 12 alone would give 26. In the 29 February row, 3B and 3B cancel, 17 xor
    // 1D is 0A, with 02 it is 08, and with E8 it is E0. That E8 is the low byte of 2024, 0x07E8;
    // the high byte is not sent.
    const std::vector<EncodeCase> cases{
        {"read clock, machine 0", EncodeReadClock(kMachine0), "D2 0000"},
        {"read clock, machine 0x1234", EncodeReadClock(kMachine1234), "D2 3412"},
        // Year 17, month 11, day 20, 08:30:00, sent second first; check over bytes 3 to 8.
        {"set clock", EncodeSetClock(kMachine0, ClockBytes{17, 11, 20, 8, 30, 0}, kGuard),
         "C3 0000 00 1E 08 14 0B 11 18 13579BDF"},
        {"set clock, four-digit year's low bits",
         EncodeSetClock(kMachine1234, ClockBytes{0xE8, 2, 29, 23, 59, 59}, kGuard),
         "C3 3412 3B 3B 17 1D 02 E8 E0 13579BDF"},
        {"set clock, all zeros", EncodeSetClock(kMachine0, ClockBytes{}, kGuard),
         "C3 0000 000000000000 00 13579BDF"},
        {"admin password 794250", EncodeSetAdminPassword(kMachine0, {0x79, 0x42, 0x50}, kGuard),
         "0F 0000 794250 6B 13579BDF"},
        {"admin password 000000", EncodeSetAdminPassword(kMachine1234, {0, 0, 0}, kGuard),
         "0F 3412 000000 00 13579BDF"},
        {"admin password ABCDEF",
         EncodeSetAdminPassword(kMachine0, {0xAB, 0xCD, 0xEF}, {0x55, 0xAA, 0x5A, 0xA5}),
         "0F 0000 ABCDEF 89 55AA5AA5"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexOf(c.bytes), Compact(c.expected));
    }
    EXPECT_EQ(EncodeReadClock(kMachine0).size(), readClock::kSize);
    // The clock command is 1 code byte, 2 machine bytes, 6 clock bytes, 1 check byte and 4 guard
    // bytes, 14 in total. The password command has 3 payload bytes instead of 6, hence 11.
    EXPECT_EQ(EncodeSetClock(kMachine0, {}, kGuard).size(), 14U);
    EXPECT_EQ(EncodeSetAdminPassword(kMachine0, {}, kGuard).size(), 11U);
}

// A reply and both effects it must produce. The clock columns run from year down to second, the
// reverse of the order in the datagram.
struct ClockReplyCase {
    const char* name;
    std::string datagram;  // hex
    ClockEffect clock;     // year, month, day, hour, minute, second
    std::string address;
    std::string ack;  // hex
};

// The clock texts carry no leading zeros; byte 14 is never read; the acknowledgement is cmdAck
// to the address inside the report at port 39169. Missing bytes read as 0.
TEST(ClockReply, ShowsTheClockThenAcknowledgesAtTheFixedPort) {
    // Counting from 0, the address is in bytes 1 to 4, the machine number in 5 and 6 and the
    // packet number in 7 and 8. Second, minute, hour, day and month follow in 9 to 13, and the
    // year is byte 15. In the last row, 06 therefore lands in byte 14 and the year stays 0. The
    // acknowledgement is 69 followed by bytes 1 to 8, and keeps its nine bytes even for a short
    // reply: "F8 0A00" is answered with 69 0A000000 0000 0000.
    const std::vector<ClockReplyCase> cases{
        {"full reply", "F8 C0A801DA 0500 2A00 05 1E 08 14 0B 99 11",
         ClockEffect{{"17", "11", "20", "8", "30", "5"}}, "192.168.1.218", "69 C0A801DA 0500 2A00"},
        {"byte 14 changes nothing", "F8 C0A801DA 0500 2A00 05 1E 08 14 0B 00 11",
         ClockEffect{{"17", "11", "20", "8", "30", "5"}}, "192.168.1.218", "69 C0A801DA 0500 2A00"},
        {"zeros and the largest byte", "F8 0A000007 FFFF FFFF 00 FF 00 FF 00 FF FF",
         ClockEffect{{"255", "0", "255", "0", "255", "0"}}, "10.0.0.7", "69 0A000007 FFFF FFFF"},
        {"no plausibility test", "F8 01020304 0100 0100 63 63 63 63 63 63 63",
         ClockEffect{{"99", "99", "99", "99", "99", "99"}}, "1.2.3.4", "69 01020304 0100 0100"},
        {"longer than its layout", "F8 C0A801DA 0500 2A00 05 1E 08 14 0B 99 11 AA BB CC",
         ClockEffect{{"17", "11", "20", "8", "30", "5"}}, "192.168.1.218", "69 C0A801DA 0500 2A00"},
        {"code byte only", "F8", ClockEffect{{"0", "0", "0", "0", "0", "0"}}, "0.0.0.0",
         "69 00000000 0000 0000"},
        {"ends inside the address", "F8 0A00", ClockEffect{{"0", "0", "0", "0", "0", "0"}},
         "10.0.0.0", "69 0A000000 0000 0000"},
        {"second and minute only", "F8 0A000007 0500 0100 09 2A",
         ClockEffect{{"0", "0", "0", "0", "42", "9"}}, "10.0.0.7", "69 0A000007 0500 0100"},
        {"everything but the year", "F8 0A000007 0500 0100 01 02 03 04 05 06",
         ClockEffect{{"0", "5", "4", "3", "2", "1"}}, "10.0.0.7", "69 0A000007 0500 0100"},
    };
    for (const ClockReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes datagram = FromHex(c.datagram);
        // The comparison includes the order of the effects: the clock display comes first, the
        // acknowledgement second.
        const Effects expected{c.clock, SendEffect{c.address, 39169, FromHex(c.ack)}};

        // The decoder is called directly first and then through the dispatcher, so a failure in
        // the second half alone points at routing of code 0xF8 and not at decoding.
        Effects direct;
        DecodeClock(ReceiveBuffer(datagram), direct);
        EXPECT_EQ(direct, expected);

        ConsoleState state;
        // The copy is taken before dispatching because a clock reply must leave the card buffer as
        // it was.
        const CardBuffer before = state.cardBuffer;
        const Dispatched dispatched = DispatchDatagram(datagram, state, DecodeInputs{});
        EXPECT_EQ(dispatched.code, 0xF8);
        EXPECT_EQ(dispatched.effects, expected);
        EXPECT_EQ(state.cardBuffer, before);
    }
}

// Every other acknowledgement follows UdpPort; this one stays at 39169, and the reply goes to
// the address the reader reports, whatever the machine number field says.
TEST(ClockReply, AcknowledgementIgnoresTheConsolePort) {
    // Both console settings deliberately differ from what the reply leads to: port 40000 against
    // 39169, and machine 12345 against the reply's 0500, which is 5. An acknowledgement that
    // depended on either would show it.
    DecodeInputs inputs;
    inputs.udpPort = 40000;
    inputs.machineText = "12345";
    ConsoleState state;
    const Bytes datagram = FromHex("F8 0A000007 0500 2A00 00 1E 08 14 0B 00 11");
    const Dispatched result = DispatchDatagram(datagram, state, inputs);
    // The assertion ends the test here if there are not exactly two effects, since the next line
    // indexes the second one.
    ASSERT_EQ(result.effects.size(), 2U);
    // get_if gives null when the second effect is of another kind, so the pointer is asserted
    // before its fields are read.
    const auto* send = std::get_if<SendEffect>(&result.effects[1]);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->address, "10.0.0.7");
    EXPECT_EQ(send->port, kClockAckPort);
    EXPECT_EQ(kClockAckPort, 39169);
    // The echo keeps the machine number 0500 and packet number 2A00 in the byte order they arrived
    // in.
    EXPECT_EQ(HexOf(send->bytes), "690A00000705002A00");

    // The same reader's card swipe is acknowledged at the console's port, for contrast.
    const Bytes swipe = FromHex("D1 0A000007 0500 2A00 01000000");
    const Dispatched swiped = DispatchDatagram(swipe, state, inputs);
    ASSERT_FALSE(swiped.effects.empty());
    // The swipe may produce other effects before its acknowledgement, so the last one is taken.
    // The emptiness assertion above it is needed because back() on an empty container is
    // undefined.
    const auto* swipeAck = std::get_if<SendEffect>(&swiped.effects.back());
    ASSERT_NE(swipeAck, nullptr);
    EXPECT_EQ(swipeAck->port, 40000);
}

}  // namespace
}  // namespace t55::protocol
