// The window's commands from the operator's texts: the checks in their order, the conversions,
// the datagram and where it goes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "GoldenBytes.h"
#include "RequestCases.h"
#include "core/HexText.h"
#include "core/Validation.h"
#include "protocol/Requests.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using core::Addressing;
using core::CheckFailure;
using core::ClockTexts;
using core::Field;
using core::FieldAction;
using core::FieldBox;
using t55::testing::Compact;
using t55::testing::ExpectRefused;
using t55::testing::ExpectSent;
using t55::testing::HexOf;
using t55::testing::RefusedCase;
using t55::testing::SentCase;
using t55::testing::Spaces;

// Builds window commands from operator texts and holds them to one of three outcomes: an address
// with golden bytes, a named check failure, or a thrown ConversionError. The tables hold finished
// requests, so the builders run while a table is made, before ExpectSent or ExpectRefused sees it.
// The guard's four bytes all differ, so a swapped or missing byte shows at the end of the golden
// bytes.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};

// The machine number and octets keep their default texts, which must be valid because broadcasting
// does not skip their checks.
Addressing Broadcast() {
    Addressing addressing;
    addressing.broadcast = true;
    return addressing;
}

Addressing Machine(std::string text) {
    Addressing addressing;
    addressing.machine = std::move(text);
    return addressing;
}

// The clock edits at 17, 11, 20, 08, 30, 00, year to second.
ClockTexts SampleClock() {
    // The members run from year to second, while the datagram carries the same values from second
    // to year.
    return ClockTexts{"17", "11", "20", "08", "30", "00"};
}

// Two-byte numbers go low byte first: machine $1234 becomes 34 12, and time 300, or 0x012C,
// becomes 2C 01. A negative one gives its low byte and then 00, not FF, so machine -5 is FB 00.
TEST(Requests, AcceptedCommandsGoldenBytesAndDestination) {
    ClockTexts year2024 = SampleClock();
    // 2024 is 0x7E8 and the year has one byte, so E8 goes out. The byte after the year is the XOR
    // of the six clock bytes and changes with it: 1E ^ 08 ^ 14 ^ 0B is 09, and 09 ^ E8 is E1.
    year2024.year = "2024";
    // Sent from second to year, these texts become 2C FF 17 1F 0C FF, whose XOR is 28.
    const ClockTexts wide{"$FF", "0x0C", " 31", "+23", "-1", "300"};
    // The relay byte is F0 plus the relay for opening and E0 plus the relay for closing, so relay
    // 8 close is E8; with no relay selected the bare F0 or E0 goes out. A sound that is unticked
    // or unselected is FF. Display texts are padded with blanks to a fixed width: 34 bytes for two
    // lines, 72 for four, and 36 for the second standby text of the four-line kind. The byte after
    // the password is the XOR of its three bytes: AB ^ CD is 66, and 66 ^ EF is 89.
    const std::vector<SentCase> cases{
        {"beep with the start texts", BeepRequest(Addressing{}, 0), "192.168.1.218", "96 0000 00"},
        {"beep, machine in hexadecimal, last sound", BeepRequest(Machine("$1234"), 11),
         "192.168.1.218", "96 3412 0B"},
        {"beep, negative machine number", BeepRequest(Machine("-5"), 0), "192.168.1.218",
         "96 FB00 00"},
        {"beep, no sound selected", BeepRequest(Addressing{}, -1), "192.168.1.218", "96 0000 FF"},
        {"beep, broadcast", BeepRequest(Broadcast(), 2), "255.255.255.255", "96 0000 02"},

        {"relay 1 open, machine 0, time 300",
         RelayRequest(Addressing{}, RelayAction::Open, 1, "300"), "192.168.1.218",
         "78 0000 F1 2C01"},
        {"relay 8 close", RelayRequest(Addressing{}, RelayAction::Close, 8, "300"), "192.168.1.218",
         "78 0000 E8 2C01"},
        {"open permanently", RelayRequest(Addressing{}, RelayAction::Open, 1, "65535"),
         "192.168.1.218", "78 0000 F1 FFFF"},
        {"no relay selected, open", RelayRequest(Addressing{}, RelayAction::Open, -1, "300"),
         "192.168.1.218", "78 0000 F0 2C01"},
        {"no relay selected, close", RelayRequest(Addressing{}, RelayAction::Close, -1, "300"),
         "192.168.1.218", "78 0000 E0 2C01"},
        {"time with a leading space and a hexadecimal machine",
         RelayRequest(Machine("0xFF"), RelayAction::Open, 0, " 300"), "192.168.1.218",
         "78 FF00 F0 2C01"},
        {"a negative time passes and keeps its low bits",
         RelayRequest(Addressing{}, RelayAction::Open, 1, "-1"), "192.168.1.218",
         "78 0000 F1 FF00"},
        {"relay, broadcast", RelayRequest(Broadcast(), RelayAction::Close, 2, "1"),
         "255.255.255.255", "78 0000 E2 0100"},

        {"two-line text with sound",
         ShowTextRequest(Addressing{}, TextLayout::TwoLine, true, 3, "AB"), "192.168.1.218",
         "5A 0000 03 14 4142" + Spaces(32)},
        {"two-line text, sound box not ticked",
         ShowTextRequest(Addressing{}, TextLayout::TwoLine, false, 3, "AB"), "192.168.1.218",
         "5A 0000 FF 14 4142" + Spaces(32)},
        {"two-line text, nothing in the sound list",
         ShowTextRequest(Addressing{}, TextLayout::TwoLine, true, -1, ""), "192.168.1.218",
         "5A 0000 FF 14" + Spaces(34)},
        {"four-line text", ShowTextRequest(Machine("1"), TextLayout::FourLine, true, 0, "AB"),
         "192.168.1.218", "5A 0100 00 14 4142" + Spaces(70)},
        {"four-line text under 0x4B",
         ShowTextRequest(Broadcast(), TextLayout::FourLineLegacy, true, 11, ""), "255.255.255.255",
         "4B 0000 0B 14" + Spaces(72)},

        {"standby texts, two-line",
         StandbyTextsRequest(Addressing{}, DisplayKind::TwoLine, "AB", "CD", kGuard),
         "192.168.1.218", "1E 0000 00 4142" + Spaces(32) + "4344" + Spaces(32) + "13579BDF"},
        {"standby texts, four-line, broadcast",
         StandbyTextsRequest(Broadcast(), DisplayKind::FourLine, "AB", "CD", kGuard),
         "255.255.255.255", "1E 0000 01 4142" + Spaces(70) + "4344" + Spaces(34) + "13579BDF"},

        {"read clock", ReadClockRequest(Machine("$1234")), "192.168.1.218", "D2 3412"},
        {"read clock is never broadcast", ReadClockRequest(Broadcast()), "192.168.1.218",
         "D2 0000"},

        {"set clock", SetClockRequest(Addressing{}, SampleClock(), kGuard), "192.168.1.218",
         "C3 0000 00 1E 08 14 0B 11 18 13579BDF"},
        {"set clock, broadcast", SetClockRequest(Broadcast(), SampleClock(), kGuard),
         "255.255.255.255", "C3 0000 00 1E 08 14 0B 11 18 13579BDF"},
        {"set clock, a four-digit year sends its low bits",
         SetClockRequest(Addressing{}, year2024, kGuard), "192.168.1.218",
         "C3 0000 00 1E 08 14 0B E8 E1 13579BDF"},
        // Integer texts of every form, no range test: 300 is 0x2C, -1 is 0xFF.
        {"set clock, any integer text", SetClockRequest(Addressing{}, wide, kGuard),
         "192.168.1.218", "C3 0000 2C FF 17 1F 0C FF 28 13579BDF"},

        {"admin password 794250", AdminPasswordRequest(Addressing{}, "794250", kGuard),
         "192.168.1.218", "0F 0000 794250 6B 13579BDF"},
        {"admin password, broadcast", AdminPasswordRequest(Broadcast(), "794250", kGuard),
         "255.255.255.255", "0F 0000 794250 6B 13579BDF"},
        {"characters after the sixth are ignored",
         AdminPasswordRequest(Addressing{}, "794250ZZ 1", kGuard), "192.168.1.218",
         "0F 0000 794250 6B 13579BDF"},
        {"pairs are read as hexadecimal", AdminPasswordRequest(Machine("2"), "aBcDeF", kGuard),
         "192.168.1.218", "0F 0200 ABCDEF 89 13579BDF"},
    };
    ExpectSent(cases);
}

TEST(Requests, RefusedCommandsNameTheFirstFailingCheck) {
    Addressing bothWrong;
    bothWrong.machine = "x";
    bothWrong.octets[1] = "y";
    Addressing octetWrong;
    octetWrong.octets[1] = "256";
    // Blanks alone count as an empty octet, so the expected action is Empty and not the SelectAll
    // of a number that is too large.
    Addressing broadcastEmptyOctet = Broadcast();
    broadcastEmptyOctet.octets[2] = "  ";
    // Converting "zz" would throw. Beside a wrong machine number the command has to return a
    // refusal instead, which shows that the checks ran first.
    ClockTexts badClock = SampleClock();
    badClock.second = "zz";

    // Together the cases fix the order: relay time, machine number, octets, password length.
    // Limits are tried one step past the edge: 65536 for the time and the machine number, 256 for
    // an octet, five characters for the password. A trailing space spoils a relay time, although a
    // leading one is accepted.
    const std::vector<RefusedCase> cases{
        {"machine number before the octets",
         BeepRequest(bothWrong, 0),
         {"机号必须为数字", Field::MachineNumber, FieldAction::SelectAll}},
        {"then the octets",
         BeepRequest(octetWrong, 0),
         {"输入不能大于255", FieldBox{Field::DestinationAddress, 1}, FieldAction::SelectAll}},
        {"octets also when broadcasting",
         BeepRequest(broadcastEmptyOctet, 0),
         {"输入不能为空", FieldBox{Field::DestinationAddress, 2}, FieldAction::Empty}},
        {"relay time first",
         RelayRequest(bothWrong, RelayAction::Open, 1, ""),
         {"时间长输入框不能为空", Field::RelayTime, FieldAction::Empty}},
        {"relay time above 65535",
         RelayRequest(Addressing{}, RelayAction::Close, 1, "65536"),
         {"时间长输入不能大于65535，为65535是表示久永", Field::RelayTime, FieldAction::SelectAll}},
        {"relay time with a trailing space",
         RelayRequest(Addressing{}, RelayAction::Open, 1, "300 "),
         {"时间长输入必须为数字", Field::RelayTime, FieldAction::SelectAll}},
        {"relay: machine number after the time",
         RelayRequest(Machine("65536"), RelayAction::Open, 1, "300"),
         {"机号不能大于65535", Field::MachineNumber, FieldAction::SelectAll}},
        {"machine number empty",
         ShowTextRequest(Machine(""), TextLayout::TwoLine, true, 0, "A"),
         {"机号不能为空", Field::MachineNumber, FieldAction::Empty}},
        {"read clock checks the octets",
         ReadClockRequest(octetWrong),
         {"输入不能大于255", FieldBox{Field::DestinationAddress, 1}, FieldAction::SelectAll}},
        // The checks come before the clock edits are converted.
        {"set clock checks before converting",
         SetClockRequest(bothWrong, badClock, kGuard),
         {"机号必须为数字", Field::MachineNumber, FieldAction::SelectAll}},
        {"password too short",
         AdminPasswordRequest(Addressing{}, "79425", kGuard),
         {"密码长度不足6位", Field::AdminPassword, FieldAction::Focus}},
        {"password empty",
         AdminPasswordRequest(Addressing{}, "", kGuard),
         {"密码长度不足6位", Field::AdminPassword, FieldAction::Focus}},
        {"octets before the password length",
         AdminPasswordRequest(octetWrong, "79425", kGuard),
         {"输入不能大于255", FieldBox{Field::DestinationAddress, 1}, FieldAction::SelectAll}},
        {"machine number before the password length",
         AdminPasswordRequest(Machine(" "), "1", kGuard),
         {"机号不能为空", Field::MachineNumber, FieldAction::Empty}},
    };
    ExpectRefused(cases);
}

// Every window command of the family runs the reader command's checks: a wrong machine number
// or octet stops each of them, broadcast or not.
TEST(Requests, EveryCommandRunsTheReaderChecks) {
    // std::function gives builders with different parameters one signature that takes the
    // addressing alone. The other arguments are fixed to values that pass, so a refusal can come
    // only from the addressing. A new window command is covered only once it has an entry here.
    const std::vector<std::pair<const char*, std::function<Request(const Addressing&)>>> commands{
        {"beep", [](const Addressing& a) { return BeepRequest(a, 0); }},
        {"relay open",
         [](const Addressing& a) { return RelayRequest(a, RelayAction::Open, 1, "300"); }},
        {"relay close",
         [](const Addressing& a) { return RelayRequest(a, RelayAction::Close, 1, "300"); }},
        {"two-line text",
         [](const Addressing& a) { return ShowTextRequest(a, TextLayout::TwoLine, true, 0, ""); }},
        {"four-line text",
         [](const Addressing& a) { return ShowTextRequest(a, TextLayout::FourLine, true, 0, ""); }},
        {"four-line text 0x4B",
         [](const Addressing& a) {
             return ShowTextRequest(a, TextLayout::FourLineLegacy, true, 0, "");
         }},
        {"standby two-line",
         [](const Addressing& a) {
             return StandbyTextsRequest(a, DisplayKind::TwoLine, "", "", kGuard);
         }},
        {"standby four-line",
         [](const Addressing& a) {
             return StandbyTextsRequest(a, DisplayKind::FourLine, "", "", kGuard);
         }},
        {"read clock", [](const Addressing& a) { return ReadClockRequest(a); }},
        {"set clock",
         [](const Addressing& a) { return SetClockRequest(a, SampleClock(), kGuard); }},
        {"admin password",
         [](const Addressing& a) { return AdminPasswordRequest(a, "794250", kGuard); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        // Ticking broadcast must not switch off either check, even for commands whose destination
        // then no longer comes from the octets.
        for (const bool broadcast : {false, true}) {
            Addressing machine = Machine("12 ");
            machine.broadcast = broadcast;
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(
                command(machine).refused,
                (CheckFailure{"机号必须为数字", Field::MachineNumber, FieldAction::SelectAll}));
            // Starts again from the default texts, because the machine number is checked before
            // the octets and a wrong one would hide this fault.
            Addressing octet;
            octet.broadcast = broadcast;
            octet.octets[3] = "";
            EXPECT_EQ(command(octet).refused,
                      (CheckFailure{"输入不能为空", FieldBox{Field::DestinationAddress, 3},
                                    FieldAction::Empty}));
        }
        // The control case: with the default texts the same command passes, so the refusals above
        // come from the changed field and not from the fixed arguments.
        const Request passed = command(Addressing{});
        EXPECT_EQ(passed.refused, std::nullopt);
        EXPECT_FALSE(passed.outgoing.bytes.empty());
    }
}

// Texts that pass no check of their own and hold no valid number end the command through the
// general error display.
TEST(Requests, UncheckedTextsThatAreNoNumbersThrow) {
    // The pointer to member lets one helper spoil whichever field the loop names while the other
    // five stay valid.
    const auto clockWith = [](std::string ClockTexts::*field, std::string text) {
        ClockTexts clock = SampleClock();
        clock.*field = std::move(text);
        return clock;
    };
    for (const auto field : {&ClockTexts::year, &ClockTexts::month, &ClockTexts::day,
                             &ClockTexts::hour, &ClockTexts::minute, &ClockTexts::second}) {
        EXPECT_THROW(SetClockRequest(Addressing{}, clockWith(field, "1a"), kGuard),
                     core::ConversionError);
        // An empty clock edit throws, whereas an empty machine number or relay time is refused
        // with a message and a field to mark.
        EXPECT_THROW(SetClockRequest(Addressing{}, clockWith(field, ""), kGuard),
                     core::ConversionError);
        EXPECT_THROW(SetClockRequest(Addressing{}, clockWith(field, "08 "), kGuard),
                     core::ConversionError);
    }
    // These texts are long enough to get past the length check and fail only when their pairs are
    // read as hexadecimal; 0x4250, for one, starts with the pair 0x. The last literal is cut in
    // two because a hexadecimal escape takes in every hexadecimal digit after it, so \xFF250 would
    // be a single escape.
    for (const std::string_view password : {"79425G", " 79425", "7-4250", "0x4250", "中文中文中文",
                                            "79\xFF"
                                            "250"}) {
        SCOPED_TRACE(password);
        EXPECT_THROW(AdminPasswordRequest(Addressing{}, password, kGuard), core::ConversionError);
    }
}

// The edits are converted second first: with two wrong texts, the error names the second's.
TEST(Requests, ClockEditsConvertSecondFirst) {
    ClockTexts clock = SampleClock();
    clock.year = "yy";
    clock.second = "ss";
    try {
        SetClockRequest(Addressing{}, clock, kGuard);
        // Without this line the test would pass when nothing is thrown, since the expectations
        // stand in the handler.
        ADD_FAILURE() << "no ConversionError";
    } catch (const core::ConversionError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("ss"), std::string::npos) << what;
        EXPECT_EQ(what.find("yy"), std::string::npos) << what;
    }
}

TEST(Requests, StartTextsMakeValidCommands) {
    Addressing start;
    start.machine = std::string(startText::kMachine);
    const Request relay =
        RelayRequest(start, RelayAction::Open, startText::kRelayPosition, startText::kRelayTime);
    EXPECT_EQ(HexOf(relay.outgoing.bytes), "780000F12C01");
    const Request text = ShowTextRequest(start, TextLayout::TwoLine, true,
                                         startText::kSoundPosition, startText::kDisplayText);
    // One command byte, two for the machine, one for the sound, the 14 and 34 of text make 39. It
    // is an assertion because back() below needs a vector that is not empty.
    ASSERT_EQ(text.outgoing.bytes.size(), 39U);
    EXPECT_NE(text.outgoing.bytes.back(), 0x20);  // the start text fills the field exactly
    const ClockTexts zeros;
    EXPECT_EQ(zeros.year, startText::kClockField);
    // The XOR of six zero clock bytes is 0, so nine zero bytes stand between C3 and the guard: two
    // for the machine, six for the clock and one for the XOR.
    EXPECT_EQ(HexOf(SetClockRequest(start, zeros, kGuard).outgoing.bytes),
              "C300000000000000000013579BDF");
}

}  // namespace
}  // namespace t55::protocol
