// Buzzer, relays, display texts and stored standby texts: golden bytes of every encoder, the sound
// numbers and the relay action byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GoldenBytes.h"
#include "core/HexText.h"
#include "protocol/Peripherals.h"
#include "protocol/Requests.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t55::testing::Compact;
using t55::testing::HexOf;
using t55::testing::Spaces;

// A site's own guard, so that a default compiled in somewhere would show.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};
constexpr MachineBytes kMachine0{0x00, 0x00};
// Already in sending order, low byte first: 0x1234 appears as 3412 in the datagrams.
constexpr MachineBytes kMachine1234{0x34, 0x12};

// 17 two-byte characters, 34 bytes: this fills a two-line field exactly and leaves 38 spaces in a
// 72-byte one.
constexpr std::string_view kDisplayTextGbk =
    "BBB6 D3AD CAB9 D3C3 D2D4 CCAB CDF8 B6C1 BFA8 C6F7 C7EB CBA2 BFA8 D0BB D0BB BACF D7F7";
// 22 bytes, so the fill is 12 spaces in the two-line layout and 50 in the four-line one.
constexpr std::string_view kPowerOnTextGbk =
    "BBB6 D3AD CAB9 D3C3 D2D4 CCAB CDF8 49 43 B6C1 BFA8 C6F7";
// Three two-byte characters and six dots, 12 bytes, which leaves 22 spaces of a 34-byte field.
constexpr std::string_view kStandbyText2Gbk = "C7EB CBA2 BFA8 2E2E2E2E2E2E";
// 36 bytes including its inner spaces, the whole standby field of the four-line layout, so the
// guard follows it directly.
constexpr std::string_view kStandbyText4Gbk =
    "C7EB CBA2 BFA8 2E2E2E 202020202020202020 C7EB CBA2 BFA8 2E2E2E2E2E2E 202020202020";

TEST(SoundNumber, PositionOrNoSound) {
    EXPECT_EQ(SoundNumber(-1), kNoSound);
    // The position in the list is itself the number sent, so reordering kSoundEntries would change
    // which number an entry sends.
    for (int position = 0; position < static_cast<int>(kSoundEntries.size()); ++position) {
        EXPECT_EQ(SoundNumber(position), position);
    }
    // Pins the value itself: the checks above compare only with the constant and would pass
    // whatever it was.
    EXPECT_EQ(kNoSound, 0xFF);

    // The sound box decides first: not ticked is no sound whatever the list shows.
    EXPECT_EQ(DisplaySound(false, 0), kNoSound);
    EXPECT_EQ(DisplaySound(false, 11), kNoSound);
    EXPECT_EQ(DisplaySound(true, 0), 0);
    EXPECT_EQ(DisplaySound(true, 11), 11);
    // A ticked box with nothing selected in the list still means no sound.
    EXPECT_EQ(DisplaySound(true, -1), kNoSound);
}

TEST(RelayActionByte, OpenF0CloseE0PlusTheRelay) {
    struct Case {
        int position;
        std::uint8_t open;
        std::uint8_t close;
    };
    // The high half of the byte is the action and the low half the relay, so relay 3 is F3 to open
    // and E3 to close. Position 0 is the entry for every relay, and -1 gives the same bytes.
    const std::vector<Case> cases{
        {-1, 0xF0, 0xE0},  // nothing selected: every relay
        {0, 0xF0, 0xE0},  {1, 0xF1, 0xE1}, {2, 0xF2, 0xE2}, {3, 0xF3, 0xE3}, {4, 0xF4, 0xE4},
        {5, 0xF5, 0xE5},  {6, 0xF6, 0xE6}, {7, 0xF7, 0xE7}, {8, 0xF8, 0xE8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(RelayActionByte(RelayAction::Open, c.position), c.open);
        EXPECT_EQ(RelayActionByte(RelayAction::Close, c.position), c.close);
    }
    // One entry for every relay and eight single ones, matching positions 0 to 8 above. A longer
    // list would need new cases here.
    EXPECT_EQ(kRelayEntries.size(), 9U);
}

struct EncodeCase {
    const char* name;
    Bytes bytes;
    // Written out as a number rather than taken from the protocol's constants, so a wrong constant
    // cannot confirm itself.
    std::size_t size;
    std::string expected;  // hex
};

TEST(PeripheralEncoders, GoldenBytes) {
    const std::vector<EncodeCase> cases{
        {"beep, machine 0, first sound", EncodeBeep(kMachine0, 0), 4, "96 0000 00"},
        {"beep, machine 0x1234, last sound", EncodeBeep(kMachine1234, 11), 4, "96 3412 0B"},
        {"beep, no sound selected", EncodeBeep(kMachine0, SoundNumber(-1)), 4, "96 0000 FF"},

        {"relay 1 open, default time", EncodeRelay(kMachine0, 0xF1, {0x2C, 0x01}), 6,
         "78 0000 F1 2C01"},
        {"relay open permanently", EncodeRelay(kMachine0, 0xF1, {0xFF, 0xFF}), 6,
         "78 0000 F1 FFFF"},
        {"every relay closed", EncodeRelay(kMachine1234, 0xE0, {0x2C, 0x01}), 6, "78 3412 E0 2C01"},

        {"two-line text", EncodeShowText2(kMachine0, 3, "AB"), 39,
         "5A 0000 03 14 4142" + Spaces(32)},
        {"two-line start text without sound",
         EncodeShowText2(kMachine1234, kNoSound, startText::kDisplayText), 39,
         "5A 3412 FF 14 " + std::string(kDisplayTextGbk)},
        {"two-line empty text", EncodeShowText2(kMachine0, 0, ""), 39,
         "5A 0000 00 14" + Spaces(34)},
        {"four-line text", EncodeShowText4(kMachine0, 3, startText::kDisplayText), 77,
         "5A 0000 03 14 " + std::string(kDisplayTextGbk) + Spaces(38)},
        {"four-line empty text", EncodeShowText4(kMachine0, kNoSound, ""), 77,
         "5A 0000 FF 14" + Spaces(72)},
        {"four-line text under 0x4B", EncodeShowText4Legacy(kMachine1234, 3, "AB"), 77,
         "4B 3412 03 14 4142" + Spaces(70)},

        // Power-on at 4 (34 bytes), standby at 38 (34 bytes), guard at 72.
        {"standby texts, two-line reader",
         EncodeStandbyTexts(kMachine0, DisplayKind::TwoLine, startText::kPowerOnText,
                            startText::kStandbyText2, kGuard),
         76,
         "1E 0000 00 " + std::string(kPowerOnTextGbk) + Spaces(12) + std::string(kStandbyText2Gbk) +
             Spaces(22) + "13579BDF"},
        // Power-on at 4 (72 bytes), standby at 76 (36 bytes), guard at 112.
        {"standby texts, four-line reader",
         EncodeStandbyTexts(kMachine1234, DisplayKind::FourLine, startText::kPowerOnText,
                            startText::kStandbyText4, kGuard),
         116,
         "1E 3412 01 " + std::string(kPowerOnTextGbk) + Spaces(50) + std::string(kStandbyText4Gbk) +
             "13579BDF"},
        {"standby texts, empty",
         EncodeStandbyTexts(kMachine0, DisplayKind::TwoLine, "", "", kGuard), 76,
         "1E 0000 00" + Spaces(68) + "13579BDF"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes.size(), c.size);
        EXPECT_EQ(HexOf(c.bytes), Compact(c.expected));
    }
}

// Each text field ends where the next begins, also when a text overflows it: an overlong text is
// cut at its own width and never runs into the next field or the guard.
TEST(PeripheralEncoders, OverlongTextsStayInsideTheirFields) {
    // 200 bytes are more than the widest field of 72, so every field below is cut. Different
    // letters for the two texts show which one a stray byte came from.
    const std::string longText(200, 'X');
    const std::string longStandby(200, 'Y');
    const auto two =
        EncodeStandbyTexts(kMachine0, DisplayKind::TwoLine, longText, longStandby, kGuard);
    // Must stop the test on a wrong size: the fixed offsets below would otherwise reach past the
    // end of the vector.
    ASSERT_EQ(two.size(), standby::kSize2);
    EXPECT_EQ(Bytes(two.begin() + 4, two.begin() + 38), Bytes(34, 'X'));
    EXPECT_EQ(Bytes(two.begin() + 38, two.begin() + 72), Bytes(34, 'Y'));
    // The last four bytes must be the guard untouched: 4 + 34 + 34 = 72 is where it begins.
    EXPECT_EQ(Bytes(two.begin() + 72, two.end()), Bytes(kGuard.begin(), kGuard.end()));

    const auto four =
        EncodeStandbyTexts(kMachine0, DisplayKind::FourLine, longText, longStandby, kGuard);
    // 4 + 72 + 36 + 4 = 116 bytes. The two text fields differ in width here, so using one width
    // for both would shift the guard.
    ASSERT_EQ(four.size(), standby::kSize4);
    EXPECT_EQ(Bytes(four.begin() + 4, four.begin() + 76), Bytes(72, 'X'));
    EXPECT_EQ(Bytes(four.begin() + 76, four.begin() + 112), Bytes(36, 'Y'));
    EXPECT_EQ(Bytes(four.begin() + 112, four.end()), Bytes(kGuard.begin(), kGuard.end()));

    const auto text2 = EncodeShowText2(kMachine0, 0, longText);
    ASSERT_EQ(text2.size(), showText::kSize2);
    // These datagrams carry no guard, so the text field runs to the very end.
    EXPECT_EQ(Bytes(text2.begin() + 5, text2.end()), Bytes(34, 'X'));
    const auto text4 = EncodeShowText4(kMachine0, 0, longText);
    ASSERT_EQ(text4.size(), showText::kSize4);
    EXPECT_EQ(Bytes(text4.begin() + 5, text4.end()), Bytes(72, 'X'));
}

// The two layouts take the power-on text alike and differ only in its width.
TEST(PeripheralEncoders, PowerOnTextDiffersOnlyInWidth) {
    const auto two =
        EncodeStandbyTexts(kMachine0, DisplayKind::TwoLine, startText::kPowerOnText, "", kGuard);
    const auto four =
        EncodeStandbyTexts(kMachine0, DisplayKind::FourLine, startText::kPowerOnText, "", kGuard);
    // Both fields begin at offset 4, and only their ends differ: 38 against 76.
    const Bytes twoField(two.begin() + 4, two.begin() + 38);
    const Bytes fourField(four.begin() + 4, four.begin() + 76);
    // The text is 22 bytes and fits both widths, so the shared 34 bytes are the whole text and its
    // first 12 spaces of fill.
    EXPECT_EQ(Bytes(fourField.begin(), fourField.begin() + 34), twoField);
    // The wider field adds 72 - 34 = 38 bytes, all of them spaces.
    EXPECT_EQ(Bytes(fourField.begin() + 34, fourField.end()), Bytes(38, ' '));
}

}  // namespace
}  // namespace t55::protocol
