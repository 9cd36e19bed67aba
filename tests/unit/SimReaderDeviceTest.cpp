// Virtual readers acting on the console's commands: addressing by machine number, each command's
// effect on the reader's state, the refusals, datagrams of every length, and the clock report.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/HexText.h"
#include "protocol/ClockPassword.h"
#include "protocol/GbkText.h"
#include "protocol/Peripherals.h"
#include "protocol/ReceiveBuffer.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using protocol::DisplayKind;
using protocol::MachineBytes;
using namespace std::chrono_literals;

// The four bytes differ from one another, so a guard written or compared in the wrong order cannot
// pass for the right one.
constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
// Machine number 0x0102: both bytes differ, so a byte-swapped reading addresses 0x0201.
constexpr MachineBytes kOwn{0x02, 0x01};
// Machine number zero, which a reader accepts as well as its own; it is used to check that a
// command sent to everyone has the same effect.
constexpr MachineBytes kAll{0x00, 0x00};
// 2024-03-15 is a Friday.
constexpr LocalSeconds kNow =
    std::chrono::local_days{std::chrono::year{2024} / 3 / 15} + 10h + 20min + 30s;

// The spaces only group the digits for the eye and are dropped before parsing. The result is
// dereferenced without a check, so pass only literals with an even number of hex digits.
Bytes FromHex(std::string_view spaced) {
    std::string digits(spaced);
    std::erase(digits, ' ');
    return *core::ParseHexPairs(digits);
}

VirtualReader Reader(DisplayKind display) {
    VirtualReader reader;
    reader.address = {192, 168, 1, 218};
    reader.mask = {255, 255, 255, 0};
    reader.machineNo = 0x0102;
    reader.serial = {1, 2, 3, 4};
    reader.display = display;
    return reader;
}

// The tests share these two readers, which differ in nothing but the display. They are const, and
// whatever a command changes lives in a separate DeviceState.
const VirtualReader kTwoLine = Reader(DisplayKind::TwoLine);
const VirtualReader kFourLine = Reader(DisplayKind::FourLine);

struct Applied {
    DeviceEvent event;
    DeviceState state;
};

// The state is taken by value, so a command works on a copy and the caller's state stays as it was
// for comparison. Tests in which one command must build on the previous one call ApplyDatagram
// directly with a state of their own.
Applied Apply(const VirtualReader& reader, const Bytes& datagram, DeviceState state = {},
              LocalSeconds now = kNow) {
    // ApplyDatagram changes the local state in place, so it has to finish before that state is
    // moved into the result.
    DeviceEvent event = ApplyDatagram(reader, kGuard, state, datagram, now);
    return {std::move(event), std::move(state)};
}

// Counts bytes of the string as it stands, so it suits ASCII text, where one character fills one
// byte of the field. A text longer than the width would be cut.
std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A text as a display field of `width` bytes holds it, read back.
std::string Field(std::string_view text, std::size_t width) {
    // The width counts GBK bytes, in which a Chinese character takes two, while the same character
    // takes three in UTF-8. Going through GBK and back gives the text a display of that width can
    // hold.
    return protocol::FromGbk(protocol::FitText(text, width));
}

// Which command a reader takes each code byte for: the device commands, the network commands,
// and nothing for every other byte (the console's searches and acknowledgements included, which
// the site handles apart). No byte is both.
TEST(SimReaderDevice, EveryByteValueNamesTheCommandReadersTakeItForOrNone) {
    struct Known {
        std::uint8_t code;
        std::optional<DeviceCommand> device;
        std::optional<NetCommand> net;
    };
    // A command added to either enumeration needs its row here, or the loop below expects its byte
    // to mean nothing.
    const std::vector<Known> known{
        {0x96, DeviceCommand::Beep, std::nullopt},
        {0x78, DeviceCommand::Relay, std::nullopt},
        {0x5A, DeviceCommand::ShowText, std::nullopt},
        {0x4B, DeviceCommand::ShowTextLegacy, std::nullopt},
        {0x1E, DeviceCommand::StandbyTexts, std::nullopt},
        {0xC3, DeviceCommand::SetClock, std::nullopt},
        {0x0F, DeviceCommand::AdminPassword, std::nullopt},
        {0xD2, DeviceCommand::ReadClock, std::nullopt},
        {0x4A, DeviceCommand::SetReadBlocks, std::nullopt},
        {0x20, DeviceCommand::WriteConfig, std::nullopt},
        {0x21, DeviceCommand::ReadBlocks, std::nullopt},
        {0x22, DeviceCommand::WriteBlocks, std::nullopt},
        {0x23, DeviceCommand::ChangeCardPassword, std::nullopt},
        {0xF9, std::nullopt, NetCommand::SetNetParams},
        {0xF0, std::nullopt, NetCommand::SetNetParamsOld},
        {0xE8, std::nullopt, NetCommand::SetTargetHost},
        {0xE1, std::nullopt, NetCommand::SetTargetHostOld},
    };
    // The counter is wider than a byte on purpose: an 8-bit counter would wrap from 0xFF to 0 and
    // the loop would not end.
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto code = static_cast<std::uint8_t>(value);
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << value);
        const auto found = std::find_if(known.begin(), known.end(),
                                        [code](const Known& k) { return k.code == code; });
        // A byte without a row, such as 0xA5, is expected to give nothing from both functions, so
        // a code accepted by mistake fails here as surely as one that is missed.
        const Known expected = found != known.end() ? *found : Known{code, {}, {}};
        EXPECT_EQ(DeviceCommandOf(code), expected.device);
        EXPECT_EQ(NetCommandOf(code), expected.net);
    }
}

TEST(SimReaderDevice, ReadersActOnTheirOwnMachineNumberAndOnZero) {
    struct Case {
        const char* name;
        Bytes datagram;
        Outcome outcome;
    };
    // Three bytes are needed before a reader can tell whom a command is for: the code and two
    // bytes of machine number. The order of the checks shows in the outcomes: an unknown code is
    // reported first, then a missing number, then a number that belongs to another machine. The
    // swapped bytes 01 02 read as 0x0201, not 0x0102.
    const Case cases[] = {
        {"own number", protocol::EncodeBeep(kOwn, 3), Outcome::Applied},
        {"0 for every reader", protocol::EncodeBeep(kAll, 3), Outcome::Applied},
        {"bytes swapped", protocol::EncodeBeep({0x01, 0x02}, 3), Outcome::OtherMachine},
        {"another number", protocol::EncodeBeep({0x03, 0x01}, 3), Outcome::OtherMachine},
        {"another number, read clock", protocol::EncodeReadClock({0xFF, 0xFF}),
         Outcome::OtherMachine},
        {"empty", {}, Outcome::UnknownCode},
        {"a search", {0xA5, 0x00, 0x00, 0x03}, Outcome::UnknownCode},
        {"an acknowledgement", FromHex("69 c0a801da 0201 0100"), Outcome::UnknownCode},
        {"a clock report heard back", FromHex("f8 c0a801da 0000 0100 05 1e 08 14 0b 01 11"),
         Outcome::UnknownCode},
        {"code only", {0x96}, Outcome::Unaddressed},
        {"half a machine number", {0x96, 0x00}, Outcome::Unaddressed},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(kTwoLine, c.datagram);
        EXPECT_EQ(a.event.outcome, c.outcome) << c.name;
        if (c.outcome == Outcome::Applied) {
            EXPECT_EQ(a.event.command, DeviceCommand::Beep) << c.name;
            // With braces this is one element of value 3, the sound asked for, and not three zero
            // elements.
            EXPECT_EQ(a.state.sounds, Bytes{3}) << c.name;
        } else {
            // The command stays unset even where the code byte is a known one, as in the datagram
            // of 0x96 alone: it is filled in only once the reader knows that it is addressed.
            EXPECT_EQ(a.event.command, std::nullopt) << c.name;
            EXPECT_EQ(a.state, DeviceState{}) << c.name;
            EXPECT_TRUE(a.event.answer.empty()) << c.name;
        }
    }
}

// Every command cut short anywhere before the end of its layout is refused and changes nothing;
// bytes after the layout are not looked at.
TEST(SimReaderDevice, DatagramsShorterThanTheirLayoutAreIgnored) {
    const std::array<std::uint8_t, 3> password{0x79, 0x42, 0x50};
    const protocol::ClockBytes clock{17, 11, 20, 8, 30, 0};
    struct Case {
        const char* name;
        const VirtualReader& reader;
        Bytes command;
    };
    // Each command is paired with a reader that accepts its layout, so length is the only ground
    // for refusal. The newer four-line text is left out because its prefixes do not fit the rule:
    // cut to a length between the two layouts, it is a complete two-line text and is applied.
    const Case cases[] = {
        {"beep", kTwoLine, protocol::EncodeBeep(kOwn, 1)},
        {"relay", kTwoLine, protocol::EncodeRelay(kOwn, 0xF1, {0x2C, 0x01})},
        {"two-line text", kTwoLine, protocol::EncodeShowText2(kOwn, 0, "text")},
        {"legacy four-line text", kFourLine, protocol::EncodeShowText4Legacy(kOwn, 0, "text")},
        {"two-line standby texts", kTwoLine,
         protocol::EncodeStandbyTexts(kOwn, DisplayKind::TwoLine, "on", "wait", kGuard)},
        {"four-line standby texts", kFourLine,
         protocol::EncodeStandbyTexts(kOwn, DisplayKind::FourLine, "on", "wait", kGuard)},
        {"set clock", kTwoLine, protocol::EncodeSetClock(kOwn, clock, kGuard)},
        {"admin password", kTwoLine, protocol::EncodeSetAdminPassword(kOwn, password, kGuard)},
        {"read clock", kTwoLine, protocol::EncodeReadClock(kOwn)},
    };
    for (const Case& c : cases) {
        for (std::size_t size = 0; size < c.command.size(); ++size) {
            // A copy of exactly `size` bytes, so that a read past the end is caught by the
            // sanitizers instead of finding the rest of the command.
            const Bytes prefix(c.command.begin(), c.command.begin() + static_cast<long>(size));
            const Applied a = Apply(c.reader, prefix);
            // No bytes means no code, and one or two bytes leave the machine number incomplete.
            // From three bytes on the reader knows it is meant, so what remains is a layout that
            // is too short. A beep, for instance, passes through all three outcomes at sizes 0, 1
            // to 2, and 3.
            const Outcome expected = size == 0  ? Outcome::UnknownCode
                                     : size < 3 ? Outcome::Unaddressed
                                                : Outcome::Ignored;
            ASSERT_EQ(a.event.outcome, expected) << c.name << ", " << size << " bytes";
            EXPECT_EQ(a.state, DeviceState{}) << c.name << ", " << size << " bytes";
            if (expected == Outcome::Ignored) {
                EXPECT_EQ(a.event.reason, IgnoredBecause::TooShort) << c.name << ", " << size;
                EXPECT_NE(a.event.detail.find(std::to_string(size) + " came"), std::string::npos)
                    << a.event.detail;
            }
        }
        Bytes longer = c.command;
        longer.insert(longer.end(), 5, 0xEE);
        for (const Bytes& whole : {c.command, longer}) {
            const Applied a = Apply(c.reader, whole);
            EXPECT_EQ(a.event.outcome, Outcome::Applied) << c.name << ", " << whole.size();
            // Every command in the table leaves a trace in the state, the clock query included: it
            // changes no setting but moves the sequence number on.
            EXPECT_NE(a.state, DeviceState{}) << c.name << ", " << whole.size();
        }
    }
}

TEST(SimReaderDevice, TheBuzzerLogKeepsTheLatestSounds) {
    DeviceState state;
    // Seventy beeps are more than the log holds, so the oldest must drop out.
    for (int i = 0; i < 70; ++i) {
        ApplyDatagram(kTwoLine, kGuard, state,
                      protocol::EncodeBeep(kOwn, static_cast<std::uint8_t>(i % 12)), kNow);
    }
    // "No sound" plays nothing.
    ApplyDatagram(kTwoLine, kGuard, state, protocol::EncodeBeep(kOwn, protocol::kNoSound), kNow);
    // The counter covers every sound played, dropped entries included, while the log holds only
    // the latest. It stays at 70 and not 71 because the silent beep is neither counted nor logged.
    EXPECT_EQ(state.soundsPlayed, 70U);
    ASSERT_EQ(state.sounds.size(), kBuzzerLogSize);
    // With a log of 64 entries, beeps 0 to 5 are gone and the oldest one left is number 70 - 64 =
    // 6. The last is number 69, whose sound is 69 % 12 = 9.
    EXPECT_EQ(state.sounds.front(), 6 % 12);
    EXPECT_EQ(state.sounds.back(), 69 % 12);
}

TEST(SimReaderDevice, RelaysKeepWhatTheyWereLastTold) {
    // The time 100 appears in none of the commands below, so a relay that still shows it was left
    // alone.
    RelayState allOpen{true, 100};
    DeviceState opened;
    opened.relays.fill(allOpen);
    struct Case {
        const char* name;
        DeviceState before;
        Bytes datagram;
        std::uint8_t changed;  // bit n: relay n + 1
        RelayState told;
    };
    // The high half of the action byte is f to open and e to close; the low half is the relay, 1
    // to 8, or 0 for all. The time follows low byte first, so 2c01 is 0x012C = 300. Closing a
    // relay stores the time sent as well.
    const Case cases[] = {
        {"open relay 1 for the default time", {}, FromHex("78 0201 f1 2c01"), 0x01, {true, 300}},
        {"open relay 8 for good", {}, FromHex("78 0000 f8 ffff"), 0x80, {true, 65535}},
        {"open all", {}, FromHex("78 0201 f0 0500"), 0xFF, {true, 5}},
        {"close relay 3", opened, FromHex("78 0201 e3 2c01"), 0x04, {false, 300}},
        {"close all", opened, FromHex("78 0201 e0 0000"), 0xFF, {false, 0}},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(kTwoLine, c.datagram, c.before);
        ASSERT_EQ(a.event.outcome, Outcome::Applied) << c.name;
        EXPECT_EQ(a.event.relays, c.changed) << c.name;
        for (std::size_t i = 0; i < kRelayCount; ++i) {
            // The shift binds tighter than the mask, so this picks bit i. For relay 3 the mask is
            // 0x04: only i = 2 gives 1, and the other relays are compared with their state before
            // the command.
            const bool changed = (c.changed >> i & 1U) != 0;
            EXPECT_EQ(a.state.relays[i], changed ? c.told : c.before.relays[i])
                << c.name << ", relay " << i + 1;
        }
    }
    // Two kinds of bad action: a relay number above 8 with a valid high half (f9, e9, ff), and a
    // high half that is neither f nor e (00, 71, d1). Starting from all relays open shows that a
    // refusal does not close them either.
    for (const std::uint8_t action : Bytes{0xF9, 0xE9, 0xFF, 0x00, 0x71, 0xD1}) {
        const Applied a = Apply(kTwoLine, {0x78, 0x02, 0x01, action, 0x2C, 0x01}, opened);
        EXPECT_EQ(a.event.outcome, Outcome::Ignored) << int{action};
        EXPECT_EQ(a.event.reason, IgnoredBecause::RelayAction) << int{action};
        EXPECT_EQ(a.event.relays, 0) << int{action};
        EXPECT_EQ(a.state, opened) << int{action};
    }
}

TEST(SimReaderDevice, DisplayTextsShowWhatFitsTheDisplay) {
    // 33 ASCII bytes and a Chinese character: the two-line field ends on its first half.
    const std::string cutText = std::string(33, 'a') + "中";
    const std::string chinese = "请刷卡 Please";
    struct Case {
        const char* name;
        const VirtualReader& reader;
        Bytes datagram;
        std::optional<std::string> text;  // nullopt: refused for its layout
        DisplayLayout layout;
        DeviceCommand by;
    };
    // The layout follows from the datagram, not from the reader: a four-line reader shows a
    // two-line text in 34 bytes. The reverse is refused outright, and a two-line reader does not
    // show the first part of a four-line text.
    const Case cases[] = {
        {"two-line text, two-line reader", kTwoLine, protocol::EncodeShowText2(kOwn, 2, "Hello"),
         Padded("Hello", 34), DisplayLayout::TwoLine, DeviceCommand::ShowText},
        {"two-line text, four-line reader", kFourLine, protocol::EncodeShowText2(kAll, 2, "Hello"),
         Padded("Hello", 34), DisplayLayout::TwoLine, DeviceCommand::ShowText},
        {"four-line text, four-line reader", kFourLine, protocol::EncodeShowText4(kOwn, 2, chinese),
         Field(chinese, 72), DisplayLayout::FourLine, DeviceCommand::ShowText},
        {"legacy four-line text, four-line reader", kFourLine,
         protocol::EncodeShowText4Legacy(kOwn, 2, chinese), Field(chinese, 72),
         DisplayLayout::FourLine, DeviceCommand::ShowTextLegacy},
        {"cut in a character", kTwoLine, protocol::EncodeShowText2(kOwn, 2, cutText),
         std::string(33, 'a') + "\xEF\xBF\xBD", DisplayLayout::TwoLine, DeviceCommand::ShowText},
        {"four-line text, two-line reader", kTwoLine, protocol::EncodeShowText4(kOwn, 2, "Hello"),
         std::nullopt, DisplayLayout::FourLine, DeviceCommand::ShowText},
        {"legacy text, two-line reader", kTwoLine,
         protocol::EncodeShowText4Legacy(kOwn, 2, "Hello"), std::nullopt, DisplayLayout::FourLine,
         DeviceCommand::ShowTextLegacy},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(c.reader, c.datagram);
        // This holds for refused texts too: the command is named before the layout is judged, so
        // the event says what was turned down.
        EXPECT_EQ(a.event.command, c.by) << c.name;
        if (!c.text) {
            EXPECT_EQ(a.event.outcome, Outcome::Ignored) << c.name;
            EXPECT_EQ(a.event.reason, IgnoredBecause::Layout) << c.name;
            EXPECT_EQ(a.state, DeviceState{}) << c.name;
            continue;
        }
        ASSERT_EQ(a.event.outcome, Outcome::Applied) << c.name;
        EXPECT_EQ(a.state.display.text, *c.text) << c.name;
        EXPECT_EQ(a.state.display.sound, 2) << c.name;
        EXPECT_EQ(a.state.display.layout, c.layout) << c.name;
        EXPECT_EQ(a.state.display.shownBy, c.by) << c.name;
        // The sound that comes with a text goes into the same buzzer log as a beep.
        EXPECT_EQ(a.state.sounds, Bytes{2}) << c.name;
    }
}

TEST(SimReaderDevice, ATextWithoutSoundPlaysNothingAndReplacesTheLastText) {
    DeviceState state;
    ApplyDatagram(kFourLine, kGuard, state, protocol::EncodeShowText4(kOwn, 5, "first"), kNow);
    // Between the two layouts' lengths the datagram is read as a two-line text.
    Bytes between = protocol::EncodeShowText2(kOwn, protocol::kNoSound, "second");
    // The padding lands after the two-line field, so none of the x bytes may turn up in the text.
    between.resize(60, 'x');
    const DeviceEvent event = ApplyDatagram(kFourLine, kGuard, state, between, kNow);
    EXPECT_EQ(event.outcome, Outcome::Applied);
    EXPECT_EQ(state.display.text, Padded("second", 34));
    EXPECT_EQ(state.display.sound, protocol::kNoSound);
    EXPECT_EQ(state.display.layout, DisplayLayout::TwoLine);
    // Only the sound of the first text is in the log. The second text replaces text, sound and
    // layout on the display, but the log is a history and keeps the 5.
    EXPECT_EQ(state.sounds, Bytes{5});
}

TEST(SimReaderDevice, StandbyTextsAreStoredInTheLayoutOfByte3) {
    const std::string on = "欢迎使用以太网IC读卡器";
    // In GBK this text is exactly 36 bytes, two halves of 18, which fills the field of the
    // four-line layout. That is why it is expected back without padding.
    const std::string wait = "请刷卡...         请刷卡......      ";
    struct Case {
        const char* name;
        const VirtualReader& reader;
        Bytes datagram;
        std::optional<StandbyState> stored;
        // Compared only when the datagram is refused; the rows that are stored carry None as a
        // filler.
        IgnoredBecause reason;
    };
    const Bytes two = protocol::EncodeStandbyTexts(kOwn, DisplayKind::TwoLine, on, "wait", kGuard);
    const Bytes four = protocol::EncodeStandbyTexts(kOwn, DisplayKind::FourLine, on, wait, kGuard);
    Bytes unknownLayout = four;
    // Length and guard stay valid, so the layout byte alone must cause the refusal.
    unknownLayout[3] = 0x02;
    // The guard where the two-line layout has it, in a four-line datagram.
    Bytes guardMisplaced = four;
    // The two-line layout has its guard after 4 + 34 + 34 = 72 bytes, the four-line layout after 4
    // + 72 + 36 = 112. Here offset 72, which lies inside the first text, gets the guard, and the
    // real place is overwritten with spaces. A reader that looked for the guard at 72 whatever the
    // layout would accept this datagram.
    std::copy(kGuard.begin(), kGuard.end(), guardMisplaced.begin() + 72);
    std::fill(guardMisplaced.begin() + 112, guardMisplaced.end(), 0x20);
    const StandbyState twoStored{Field(on, 34), Padded("wait", 34), DisplayLayout::TwoLine};
    const StandbyState fourStored{Field(on, 72), wait, DisplayLayout::FourLine};
    const Case cases[] = {
        {"two-line layout, two-line reader", kTwoLine, two, twoStored, IgnoredBecause::None},
        {"two-line layout, four-line reader", kFourLine, two, twoStored, IgnoredBecause::None},
        {"four-line layout, four-line reader", kFourLine, four, fourStored, IgnoredBecause::None},
        {"four-line layout, two-line reader", kTwoLine, four, std::nullopt, IgnoredBecause::Layout},
        {"unknown layout byte", kFourLine, unknownLayout, std::nullopt, IgnoredBecause::Layout},
        {"guard at the two-line offset", kFourLine, guardMisplaced, std::nullopt,
         IgnoredBecause::WriteGuard},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(c.reader, c.datagram);
        EXPECT_EQ(a.event.command, DeviceCommand::StandbyTexts) << c.name;
        if (c.stored) {
            ASSERT_EQ(a.event.outcome, Outcome::Applied) << c.name << ": " << a.event.detail;
            EXPECT_EQ(a.state.standby, *c.stored) << c.name;
        } else {
            EXPECT_EQ(a.event.outcome, Outcome::Ignored) << c.name;
            EXPECT_EQ(a.event.reason, c.reason) << c.name;
            EXPECT_EQ(a.state, DeviceState{}) << c.name;
        }
    }
}

// Any one of the guard bytes wrong, or the check byte, and the reader keeps its settings.
TEST(SimReaderDevice, GuardedCommandsNeedTheGuardAndTheCheckByte) {
    const std::array<std::uint8_t, 3> password{0x79, 0x42, 0x50};
    struct Case {
        const char* name;
        Bytes datagram;
        // Offset of the first guard byte; the four bytes follow one another. Where there is a
        // check byte, it stands directly before them.
        std::size_t guard;
        // Empty for a command that has no check byte, in which case that part of the test is
        // passed over.
        std::optional<std::size_t> check;
    };
    const Case cases[] = {
        {"standby texts",
         protocol::EncodeStandbyTexts(kOwn, DisplayKind::TwoLine, "a", "b", kGuard), 72,
         std::nullopt},
        {"set clock", protocol::EncodeSetClock(kOwn, {17, 11, 20, 8, 30, 0}, kGuard), 10, 9},
        {"admin password", protocol::EncodeSetAdminPassword(kOwn, password, kGuard), 7, 6},
    };
    for (const Case& c : cases) {
        // The untouched datagram must be accepted first, otherwise the refusals below would prove
        // nothing about the byte that was changed.
        ASSERT_EQ(Apply(kTwoLine, c.datagram).event.outcome, Outcome::Applied) << c.name;
        for (std::size_t i = 0; i < 4; ++i) {
            Bytes wrong = c.datagram;
            // Flipping a bit is sure to change the byte, whatever its value, and each round spoils
            // just one, so a comparison that skipped a guard byte would be found out.
            wrong[c.guard + i] ^= 0x01;
            const Applied a = Apply(kTwoLine, wrong);
            EXPECT_EQ(a.event.outcome, Outcome::Ignored) << c.name << ", guard byte " << i;
            EXPECT_EQ(a.event.reason, IgnoredBecause::WriteGuard) << c.name << ", " << i;
            EXPECT_EQ(a.state, DeviceState{}) << c.name << ", guard byte " << i;
        }
        if (c.check) {
            Bytes wrong = c.datagram;
            // The guard is left intact here, so the reason has to be the check byte.
            wrong[*c.check] ^= 0x80;
            const Applied a = Apply(kTwoLine, wrong);
            EXPECT_EQ(a.event.outcome, Outcome::Ignored) << c.name;
            EXPECT_EQ(a.event.reason, IgnoredBecause::CheckByte) << c.name;
            EXPECT_EQ(a.state, DeviceState{}) << c.name;
            // A data byte changed without its check byte is caught the same way.
            Bytes changed = c.datagram;
            // Byte 3 is the first data byte. For the clock it turns year 17 into 16, still a
            // possible date, so the refusal cannot come from the check of the clock values.
            changed[3] ^= 0x01;
            EXPECT_EQ(Apply(kTwoLine, changed).event.reason, IgnoredBecause::CheckByte) << c.name;
        }
    }
    // The password is kept byte for byte in the order given, and guarded commands can be sent to
    // every reader too.
    const Applied a = Apply(kTwoLine, protocol::EncodeSetAdminPassword(kAll, password, kGuard));
    EXPECT_EQ(a.state.password, password);
}

// The clock set runs on from the set moment with the caller's time.
TEST(SimReaderDevice, TheClockRunsOnFromTheSetTime) {
    struct Case {
        const char* name;
        protocol::ClockBytes set;  // year, month, day, hour, minute, second
        std::chrono::seconds later;
        ClockReading read;  // year, month, day, hour, minute, second, weekday
    };
    // 3661 seconds are an hour, a minute and a second, so 8:30:00 becomes 9:31:01. Weekdays count
    // from Monday as 1. A two-digit year means 20xx: one second after the end of 2099 the year
    // reads 0, but weekday 5 is the Friday of 1 January 2100, whereas 1 January 2000 was a
    // Saturday, 6.
    const Case cases[] = {
        {"as set", {17, 11, 20, 8, 30, 0}, 0s, {17, 11, 20, 8, 30, 0, 1}},
        {"an hour and a bit later", {17, 11, 20, 8, 30, 0}, 3661s, {17, 11, 20, 9, 31, 1, 1}},
        {"into a leap day", {24, 2, 28, 23, 59, 59}, 1s, {24, 2, 29, 0, 0, 0, 4}},
        {"past the century", {99, 12, 31, 23, 59, 59}, 1s, {0, 1, 1, 0, 0, 0, 5}},
        {"the first moment", {0, 1, 1, 0, 0, 0}, 0s, {0, 1, 1, 0, 0, 0, 6}},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(kTwoLine, protocol::EncodeSetClock(kOwn, c.set, kGuard));
        ASSERT_EQ(a.event.outcome, Outcome::Applied) << c.name << ": " << a.event.detail;
        // The clock was set at kNow, so only the time passed since then counts. The set date and
        // the caller's own date may lie years apart, as they do here.
        EXPECT_EQ(ReadClock(a.state, kNow + c.later), c.read) << c.name;
    }
    // Before any setting the reader shows the caller's time.
    EXPECT_EQ(ReadClock(DeviceState{}, kNow), (ClockReading{24, 3, 15, 10, 20, 30, 5}));
}

TEST(SimReaderDevice, ImpossibleClockValuesAreRefused) {
    // Each entry has one value out of range and the others valid, so every limit is tested by
    // itself. In the last one, 0xE8 is 232, well above the highest year, 99.
    const protocol::ClockBytes impossible[] = {
        {23, 2, 29, 0, 0, 0},   // no leap year
        {24, 13, 1, 0, 0, 0},   // month
        {24, 0, 1, 0, 0, 0},    // month 0
        {24, 4, 31, 0, 0, 0},   // day
        {24, 4, 0, 0, 0, 0},    // day 0
        {24, 4, 1, 24, 0, 0},   // hour
        {24, 4, 1, 0, 60, 0},   // minute
        {24, 4, 1, 0, 0, 60},   // second
        {100, 1, 1, 0, 0, 0},   // three-digit year
        {0xE8, 1, 1, 0, 0, 0},  // 2024 typed, its low eight bits sent
    };
    for (const protocol::ClockBytes& clock : impossible) {
        // The encoder supplies a valid guard and check byte for these values too, so the datagram
        // passes both and is refused for the clock value itself.
        const Applied a = Apply(kTwoLine, protocol::EncodeSetClock(kOwn, clock, kGuard));
        EXPECT_EQ(a.event.outcome, Outcome::Ignored) << a.event.detail;
        EXPECT_EQ(a.event.reason, IgnoredBecause::ClockValue) << a.event.detail;
        EXPECT_EQ(a.state, DeviceState{}) << a.event.detail;
    }
}

TEST(SimReaderDevice, TheClockQueryIsAnsweredWithTheClockReport) {
    DeviceState state;
    ApplyDatagram(kTwoLine, kGuard, state,
                  protocol::EncodeSetClock(kOwn, {17, 11, 20, 8, 30, 0}, kGuard), kNow);
    const DeviceEvent first =
        ApplyDatagram(kTwoLine, kGuard, state, protocol::EncodeReadClock(kOwn), kNow + 5s);
    EXPECT_EQ(first.outcome, Outcome::Applied);
    EXPECT_EQ(first.command, DeviceCommand::ReadClock);
    // Header: address, machine number and sequence number low byte first; then second, minute,
    // hour, day, month, weekday (Monday) and year as plain numbers.
    EXPECT_EQ(core::BytesToHex(first.answer),
              core::BytesToHex(FromHex("f8 c0a801da 0201 0100 05 1e 08 14 0b 01 11")));
    // A minute later the minute byte goes from 1e (30) to 1f (31) and the sequence number from 1
    // to 2. The query was sent to machine number zero, yet the report carries the reader's own
    // number.
    const DeviceEvent second =
        ApplyDatagram(kTwoLine, kGuard, state, protocol::EncodeReadClock(kAll), kNow + 65s);
    EXPECT_EQ(core::BytesToHex(second.answer),
              core::BytesToHex(FromHex("f8 c0a801da 0201 0200 05 1f 08 14 0b 01 11")));

    // The console reads the report back as it was meant.
    protocol::Effects effects;
    protocol::DecodeClock(protocol::ReceiveBuffer(first.answer), effects);
    ASSERT_EQ(effects.size(), 2U);
    // The fields come out as year, month, day, hour, minute and second, in decimal without leading
    // zeros. The weekday is not among them.
    EXPECT_EQ(std::get<protocol::ClockEffect>(effects[0]).fields,
              (std::array<std::string, 6>{"17", "11", "20", "8", "30", "5"}));
    EXPECT_EQ(std::get<protocol::SendEffect>(effects[1]).address, "192.168.1.218");

    // The sequence number goes round.
    state.sequence = 0xFFFF;
    const DeviceEvent wrapped =
        ApplyDatagram(kTwoLine, kGuard, state, protocol::EncodeReadClock(kOwn), kNow);
    EXPECT_EQ(wrapped.answer.at(7), 0);
    EXPECT_EQ(wrapped.answer.at(8), 0);
    EXPECT_EQ(state.sequence, 0);
}

TEST(SimReaderDevice, DatagramsReachTheReaderAtItsAddressAndItsBroadcasts) {
    struct Case {
        core::Ipv4Address to;
        bool reaches;
    };
    const Case cases[] = {
        {{192, 168, 1, 218}, true},  {{255, 255, 255, 255}, true},  {{192, 168, 1, 255}, true},
        {{192, 168, 1, 217}, false}, {{192, 168, 255, 255}, false}, {{127, 0, 0, 1}, false},
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reaches(kTwoLine, c.to), c.reaches) << c.to;
    }
}

TEST(SimReaderDevice, TheDisplayKindIsPartOfTheReaderDefinition) {
    const std::string base = "ip=10.55.0.7,machine=1,serial=1-2-3-4";
    // Without a display entry the reader is a two-line one, the same as with display=2.
    EXPECT_EQ(ParseReaderDefinition(base).reader->display, DisplayKind::TwoLine);
    EXPECT_EQ(ParseReaderDefinition(base + ",display=2").reader->display, DisplayKind::TwoLine);
    EXPECT_EQ(ParseReaderDefinition(base + ",display=4,model=old").reader->display,
              DisplayKind::FourLine);
    for (const std::string bad : {"1", "3", "four", ""}) {
        const ParsedReader parsed = ParseReaderDefinition(base + ",display=" + bad);
        EXPECT_FALSE(parsed.reader) << bad;
        // The message has to name the accepted values, so rejecting the definition for some other
        // reason does not pass.
        EXPECT_NE(parsed.error.find("display= takes 2 (two-line) or 4 (four-line)"),
                  std::string::npos)
            << parsed.error;
    }
    const std::vector<VirtualReader> generated = GenerateReaders(4, {});
    for (std::size_t i = 0; i < generated.size(); ++i) {
        // Generated readers alternate by index, starting with two lines: 0 and 2 have two, 1 and 3
        // have four. A generated set of two or more thus has both kinds.
        EXPECT_EQ(generated[i].display, i % 2 == 1 ? DisplayKind::FourLine : DisplayKind::TwoLine)
            << "machine " << generated[i].machineNo;
    }
}

}  // namespace
}  // namespace t55::sim
