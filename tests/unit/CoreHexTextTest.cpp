// Strict hexadecimal pair texts, as t55ctl takes datagrams.
#include <gtest/gtest.h>

#include "core/HexText.h"

namespace t55::core {
namespace {

// Fixes the hex text rules in both directions: pairs of either case become bytes, and bytes become
// lower-case text unless upper case is asked for.
TEST(HexText, ParsesPairsOfEitherCase) {
    // Empty text is a valid list of no bytes, not a refusal.
    EXPECT_EQ(ParseHexPairs(""), std::vector<std::uint8_t>{});
    EXPECT_EQ(ParseHexPairs("d1C0a8"), (std::vector<std::uint8_t>{0xD1, 0xC0, 0xA8}));
    EXPECT_EQ(ParseHexPairs("00ff7F"), (std::vector<std::uint8_t>{0x00, 0xFF, 0x7F}));
}

TEST(HexText, RefusesAnythingButPairs) {
    for (const char* bad : {"d", "d1c", "g0", "d1 c0", " d1", "0x10", "d1\n", "+1", "zz"}) {
        EXPECT_FALSE(ParseHexPairs(bad).has_value()) << bad;
    }
    // The explicit length keeps the NUL and the c, giving an even count.
    const std::string withNul("d1\0c", 4);
    EXPECT_FALSE(ParseHexPairs(withNul).has_value());
}

TEST(HexText, WritesBothCasesWithoutSeparators) {
    const std::vector<std::uint8_t> bytes{0x69, 0xC0, 0x0A, 0xFF};
    EXPECT_EQ(BytesToHex(bytes), "69c00aff");
    EXPECT_EQ(BytesToHex(bytes, HexCase::Upper), "69C00AFF");
    EXPECT_EQ(BytesToHex({}), "");
}

}  // namespace
}  // namespace t55::core
