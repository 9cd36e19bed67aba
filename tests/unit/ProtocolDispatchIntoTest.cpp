// Dispatching into a Dispatched that the receive path hands in again and again: whatever it held
// before, it ends as a fresh dispatch of the datagram would be; and the decimal numbers that the
// report lines are written with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/HexText.h"
#include "protocol/ConsoleState.h"
#include "protocol/Conventions.h"
#include "protocol/Dispatch.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// value() throws on malformed hex, so a mistyped datagram cannot pass for the empty one that the
// list contains on purpose.
Bytes Hex(const char* text) {
    return core::ParseHexPairs(text).value();
}

// Datagrams of every family, the lines of each as long as they come (a full keypad, a reader
// row, a clock, a card result) and the ones that give nothing (empty, an unknown code).
const std::vector<Bytes>& Datagrams() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid and the nested loops below walk the same list.
    static const std::vector<Bytes> datagrams = [] {
        std::vector<Bytes> all{
            {},
            Hex("57c0a801da05002a00"),
            Hex("d1c0a801da05002a009c2e5f0b"),
            Hex("c1c0a801da05002a00ff9c2e5f0b"),
            Hex("d4c0a801da0500ffff39300000"),
            Hex("d2c0a801da05002a000a30313233343536373839"),
            Hex("cec0a801da05002a000004"),
            Hex("dec0a801da05002a00010c0102030405060708090a0b0c"),
            Hex("dfc0a801da05002a00000a0102030405060708090a"),
            Hex("f1c0a80105ffffff00c0a801640500010203ff"),
            Hex("f20a000007ffff00000199000a000001001a2b3c4d5e0a000001a1b2c3d4e5f60304010203ff"),
            Hex("c3c0a801da05002a000500029c2e5f0b808182838485868788898a8b8c8d8e8f"),
            Hex("c5c0a801da05000178563412000c"),
            Hex("cd3ac0a801daeeeeee785634120300"),
            Hex("d5c0a801da05002a000301410a1b2c3d4e5f0102030405060708090a0b0c"),
            Hex("21c0a801da341200410e0a1b2c3d4e5fdeadbeef01234567"),
            Hex("4ac0a801da341201"),
            Hex("f8c0a801da05002a001a0c16080c1e"),
        };
        // The last of these ten bytes, FF, is the keypad's length, and the loop appends exactly
        // that many bytes, 265 in total. This long entry leaves the most text behind for a shorter
        // datagram to clear away.
        Bytes keypad = Hex("c20a000007010001ffff");
        for (int i = 0; i < 255; ++i) {
            // i % 128 is at most 127, so the values run from 0x80 to 0xFF and start again, without
            // overflowing the byte.
            keypad.push_back(static_cast<std::uint8_t>(0x80 + i % 128));
        }
        all.push_back(keypad);
        return all;
    }();
    return datagrams;
}

// Fills the card buffer with a pattern starting at 0x30 rather than zeros, so a datagram that
// clears bytes can be told from one that leaves them alone.
ConsoleState StartState() {
    ConsoleState state;
    for (std::size_t i = 0; i < state.cardBuffer.size(); ++i) {
        state.cardBuffer[i] = static_cast<std::uint8_t>(0x30U + i);
    }
    return state;
}

// Runs each ordered pair from the list, a datagram after itself included: 19 entries give 361
// pairs. This covers long after short, short after long, and a datagram without effects after one
// that had some, where leftovers would show.
TEST(DispatchInto, EndsAsAFreshDispatchWhateverItHeldBefore) {
    DecodeInputs inputs;
    inputs.machineText = "00005";
    // A fixed time is needed because reader rows carry it. With the local clock, the reused and
    // the fresh dispatch could fall in different seconds and differ for no real reason.
    inputs.receivedAt = TimeOfDay{12, 34, 56};
    for (const Bytes& before : Datagrams()) {
        for (const Bytes& datagram : Datagrams()) {
            SCOPED_TRACE(core::BytesToHex(before) + " then " + core::BytesToHex(datagram));
            ConsoleState reusedState = StartState();
            Dispatched reused;
            DispatchDatagram(before, reusedState, inputs, reused);
            // The state is put back between the two dispatches so that only the Dispatched object
            // carries anything over. Otherwise a card buffer changed by the first datagram would
            // make the comparison with the fresh run unequal.
            reusedState = StartState();
            DispatchDatagram(datagram, reusedState, inputs, reused);

            ConsoleState freshState = StartState();
            const Dispatched fresh = DispatchDatagram(datagram, freshState, inputs);
            EXPECT_EQ(reused.code, fresh.code);
            EXPECT_EQ(reused.effects, fresh.effects);
            // The buffer is compared too, since a dispatch can change the state as well as the
            // effects.
            EXPECT_EQ(reusedState.cardBuffer, freshState.cardBuffer);
        }
    }
}

TEST(AppendDecimal, DigitsAfterWhatTheTextHoldsPaddedToTheWidth) {
    struct Case {
        std::uint32_t value;
        int digits;
        std::string expected;
    };
    // The width is a minimum, and even width 0 writes one digit for the value 0. 4294967295 is the
    // largest 32-bit value and has ten digits, so width 12 puts two zeros before it: padding must
    // also work beyond the longest number.
    const std::vector<Case> cases{
        {0, 0, "x0"},
        {0, 1, "x0"},
        {0, 5, "x00000"},
        {7, 1, "x7"},
        {42, 5, "x00042"},
        {65535, 5, "x65535"},
        {123456, 5, "x123456"},  // wider than asked: all its digits, none cut
        {1, 10, "x0000000001"},
        {4294967295U, 10, "x4294967295"},
        {1000000000U, 1, "x1000000000"},
        {5, 12, "x000000000005"},
        {4294967295U, 12, "x004294967295"},
    };
    for (const Case& c : cases) {
        // The leading x must survive, which shows that the digits are appended and the text is not
        // overwritten.
        std::string text = "x";
        AppendDecimal(text, c.value, c.digits);
        EXPECT_EQ(text, c.expected) << c.value << " in " << c.digits;
    }
}

TEST(ReportHeaderText, AppendedAfterALeadAsItIsAlone) {
    const std::vector<ReportHeader> headers{
        {"0.0.0.0", 0, 0},
        {"255.255.255.255", 65535, 65535},
        {"10.0.0.7", 1, 10000},
    };
    // The appending form must add exactly what the returning form gives, so the two cannot drift
    // apart. The headers cover the shortest and longest addresses and numbers.
    for (const ReportHeader& h : headers) {
        std::string line = "接收：";
        AppendReportHeaderText(line, h);
        EXPECT_EQ(line, "接收：" + ReportHeaderText(h));
    }
    // The numbers are unpadded, and the text stops right after the packet number, with its bracket
    // still open.
    EXPECT_EQ(ReportHeaderText({"255.255.255.255", 65535, 9}),
              "读卡器IP地址[255.255.255.255],机号[65535],数据包序号[9");
}

TEST(HighByteFirstHex, UpperCaseDigitsOfTheLastByteFirst) {
    // The bytes are reversed but the two digits inside a byte are not: 9C 2E 5F 0B becomes
    // 0B5F2E9C. Leading zeros stay, as in 0A, and no bytes give an empty text.
    const std::vector<std::pair<Bytes, std::string>> cases{
        {{}, ""},
        {{0x0A}, "0A"},
        {{0x9C, 0x2E, 0x5F, 0x0B}, "0B5F2E9C"},
        {{0x00, 0xFF, 0xA0, 0x01, 0xBE}, "BE01A0FF00"},
    };
    for (const auto& [lowFirst, expected] : cases) {
        EXPECT_EQ(HighByteFirstHex(lowFirst), expected);
    }
}

}  // namespace
}  // namespace t55::protocol
