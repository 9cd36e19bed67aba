// Display texts as GBK bytes: fitting a text to its field, the "?" for what GBK cannot say, and
// the way back to UTF-8.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GoldenBytes.h"
#include "core/HexText.h"
#include "protocol/GbkText.h"
#include "protocol/Requests.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t55::testing::Compact;
using t55::testing::HexOf;
using t55::testing::Spaces;

// The window's start texts in GBK, taken from the code page 936 table.
constexpr std::string_view kDisplayTextGbk =
    "BBB6 D3AD CAB9 D3C3 D2D4 CCAB CDF8 B6C1 BFA8 C6F7 C7EB CBA2 BFA8 D0BB D0BB BACF D7F7";
// Ten two-byte characters and the two ASCII bytes 49 43 make 22 bytes, so a 34-byte field takes 12
// spaces of fill after it.
constexpr std::string_view kPowerOnTextGbk =
    "BBB6 D3AD CAB9 D3C3 D2D4 CCAB CDF8 49 43 B6C1 BFA8 C6F7";
// Two halves of 18 bytes each: 6 + 3 + 9 and 6 + 6 + 6. The runs of 20 belong to the text itself
// and are not fill, which is why the 36-byte case adds no Spaces().
constexpr std::string_view kStandbyText4Gbk =
    "C7EB CBA2 BFA8 2E2E2E 202020202020202020 C7EB CBA2 BFA8 2E2E2E2E2E2E 202020202020";

// The blanks between the hex groups are for reading. Both sides are compared as plain hex after
// Compact, so the grouping has no effect on the result.
struct FitCase {
    const char* name;
    std::string text;
    // Counted in GBK bytes, not characters: a width of 4 holds two Chinese characters or four
    // ASCII ones.
    std::size_t width;
    std::string expected;  // hex
};

TEST(FitText, GivesExactlyTheWidthFilledWithSpacesOrCut) {
    // The literals with \x escapes are split before "B" because B is itself a hex digit: written
    // in one piece, the escape would swallow it. The four UTF-8 bytes of the emoji become a single
    // 3F, so "A", "?" and "B" leave one space of fill in a width of 4.
    const std::vector<FitCase> cases{
        {"short ASCII text is filled with spaces", "AB", 5, "4142" + Spaces(3)},
        {"empty text, two-line width", "", 34, Spaces(34)},
        {"empty text, four-line width", "", 72, Spaces(72)},
        {"ASCII takes one byte a character", "Card 12!", 8, "43617264203132 21"},
        {"the 17-character start text is exactly 34 bytes", std::string(startText::kDisplayText),
         34, std::string(kDisplayTextGbk)},
        {"the same text on a four-line display", std::string(startText::kDisplayText), 72,
         std::string(kDisplayTextGbk) + Spaces(38)},
        // 'A' moves every character one byte on: the 34th byte is the first half of the last
        // character, which ends the field; its second half is dropped.
        {"a cut through a two-byte character keeps its first byte",
         "A" + std::string(startText::kDisplayText), 34,
         "41 BBB6 D3AD CAB9 D3C3 D2D4 CCAB CDF8 B6C1 BFA8 C6F7 C7EB CBA2 BFA8 D0BB D0BB BACF D7"},
        {"a cut between characters", std::string(startText::kDisplayText), 4, "BBB6 D3AD"},
        {"a long ASCII text is cut at the width", "0123456789", 4, "30313233"},
        {"mixed text", std::string(startText::kPowerOnText), 34,
         std::string(kPowerOnTextGbk) + Spaces(12)},
        {"the four-line standby text is exactly 36 bytes", std::string(startText::kStandbyText4),
         36, std::string(kStandbyText4Gbk)},
        {"a character GBK lacks is one question mark",
         "A\xF0\x9F\x98\x80"
         "B",
         4, "41 3F 42 20"},
        {"zero width", "AB", 0, ""},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes field = FitText(c.text, c.width);
        // The length is checked apart from the bytes, and neither check stops the test, so a wrong
        // width and wrong contents are both reported.
        EXPECT_EQ(field.size(), c.width);
        EXPECT_EQ(HexOf(field), Compact(c.expected));
    }
}

struct GbkCase {
    const char* name;
    std::string utf8;
    std::string gbk;  // hex
};

// Every byte of the text that is not part of a well-formed UTF-8 character is one "?", so a
// text never loses or gains a character on its way to the reader.
TEST(ToGbk, CharactersGbkLacksAndMalformedBytesBecomeQuestionMarks) {
    // Two rules meet here. A well-formed character that GBK lacks is one 3F whatever its length,
    // so four emoji bytes give one. Malformed input gives one 3F per byte, so the surrogate ED A0
    // 80 gives three. After a truncated character, decoding resumes at the next byte: in E4 B8 E4
    // B8 AD the first two bytes are replaced and the rest is still read as D6D0.
    const std::vector<GbkCase> cases{
        {"Chinese", "中文", "D6D0 CEC4"},
        {"emoji between ASCII",
         "A\xF0\x9F\x98\x80"
         "B",
         "41 3F 42"},
        {"two emoji", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", "3F 3F"},
        {"Korean, which GBK lacks", "\xED\x95\x9C", "3F"},
        {"a byte that is never UTF-8",
         "A\xFF"
         "B",
         "41 3F 42"},
        {"a lone continuation byte", "\x80", "3F"},
        {"a character cut short at the end", "A\xE4\xB8", "41 3F 3F"},
        {"a character cut short before ASCII",
         "\xE4\xB8"
         "A",
         "3F 3F 41"},
        {"a character cut short before another", "\xE4\xB8\xE4\xB8\xAD", "3F 3F D6D0"},
        {"an overlong slash", "\xC0\xAF", "3F 3F"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "3F 3F 3F"},
        {"a surrogate half", "\xED\xA0\x80", "3F 3F 3F"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "3F 3F 3F 3F"},
        {"lead bytes F5 to FF", "\xF5\xFE", "3F 3F"},
        {"empty", "", ""},
    };
    for (const GbkCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HexOf(ToGbk(c.utf8)), Compact(c.gbk));
    }
}

TEST(ToGbk, EveryAsciiByteIsItself) {
    std::string ascii;
    Bytes expected;
    // Starts at 0, so the text begins with a zero byte. The conversion has to go by the length of
    // the text: one that stopped at a terminator would return nothing.
    for (unsigned value = 0; value < 0x80; ++value) {
        ascii += static_cast<char>(value);
        expected.push_back(static_cast<std::uint8_t>(value));
    }
    EXPECT_EQ(ToGbk(ascii), expected);
}

TEST(FromGbk, RoundTripOfTheWindowTexts) {
    // The round trip holds only for characters GBK has. One that became "?" on the way out could
    // not be restored, so such texts do not belong in this list.
    const std::vector<std::string_view> texts{
        startText::kDisplayText,  startText::kPowerOnText, startText::kStandbyText2,
        startText::kStandbyText4, "中文 and ASCII 123",    "",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(text);
        const Bytes gbk = ToGbk(text);
        EXPECT_EQ(FromGbk(gbk), text);
        // Converts a second time, so the bytes are shown to be stable as well as the text.
        EXPECT_EQ(ToGbk(FromGbk(gbk)), gbk);
    }
}

// Long enough that the UTF-8 text does not fit the converter's working buffer at once.
TEST(FromGbk, LongTextConvertsWhole) {
    std::string text;
    // Each round adds 10 UTF-8 bytes but 7 GBK bytes, 3000 and 2100 in all. As 7 is odd, the
    // two-byte characters start at even and odd offsets in turn, and the changing digit makes a
    // lost or repeated stretch visible.
    for (int i = 0; i < 300; ++i) {
        text += "请刷卡";
        text += static_cast<char>('0' + i % 10);
    }
    const Bytes gbk = ToGbk(text);
    // Three two-byte characters and one digit are 7 bytes a round. The test ends here on a wrong
    // length, since the way back would then only add a very long difference.
    ASSERT_EQ(gbk.size(), 300U * 7U);
    EXPECT_EQ(FromGbk(gbk), text);
}

struct FromCase {
    const char* name;
    Bytes gbk;
    std::string utf8;
};

TEST(FromGbk, BytesThatStartNoCharacterBecomeReplacementCharacters) {
    // EF BF BD is U+FFFD in UTF-8. A first half takes its neighbour along only if that byte can be
    // a second half: D6 20 41 loses D6 alone, and the space and the A survive. In the cut field, 1
    // + 16 * 2 bytes are whole and the 34th is a lone first half. The 16 whole characters take
    // three bytes each in UTF-8, hence the 16 * 3.
    const std::vector<FromCase> cases{
        {"a lone first half at the end", {0x41, 0xD6}, "A\xEF\xBF\xBD"},
        {"only a first half", {0xD6}, "\xEF\xBF\xBD"},
        {"a first half before a space", {0xD6, 0x20, 0x41}, "\xEF\xBF\xBD A"},
        {"FF starts no character", {0xFF, 0xD6, 0xD0}, "\xEF\xBF\xBD中"},
        {"the field cut through a character",
         FitText("A" + std::string(startText::kDisplayText), 34),
         "A" + std::string(startText::kDisplayText.substr(0, 16 * 3)) + "\xEF\xBF\xBD"},
        {"empty", {}, ""},
    };
    for (const FromCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FromGbk(c.gbk), c.utf8);
    }
}

}  // namespace
}  // namespace t55::protocol
