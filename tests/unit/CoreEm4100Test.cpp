// EM4100 card numbers as typed, and their frames as T5577 blocks 1 and 2.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/Em4100.h"

namespace t55::core {
namespace {

// Checks the EM4100 code in both directions: typed text to a version byte and a 32-bit id, that
// number to two T5577 blocks, and the blocks back to the number. FrameBits builds the expected 64
// bits a second way, as a string, and BlockBits spells the two blocks out in the same form, so the
// random test can compare them bit by bit. Tables of texts and a run of flipped bits fix what must
// be refused.
TEST(Em4100, WorkedExampleGivesItsBlocks) {
    const auto number = ParseEm4100Number("1122334455", Em4100NumberForm::Hex);
    ASSERT_EQ(number, (Em4100Number{0x11, 0x22334455}));
    // FF8C6529 is nine header ones, then rows of four data bits and a parity: 00011 twice for the
    // version digits 1 and 1, 00101 twice for 2 and 2, and the first three bits of the row for 3.
    EXPECT_EQ(Em4100BlocksOf(*number), (Em4100Blocks{0xFF8C6529, 0x8C94A940}));
    EXPECT_EQ(DecodeEm4100Frame(0xFF8C6529, 0x8C94A940), number);
}

TEST(Em4100, ParsesTheChosenFormOnly) {
    using F = Em4100NumberForm;
    struct Case {
        const char* text;
        F form;
        std::optional<Em4100Number> number;
    };
    // Decimal takes exactly ten digits whose value fits 32 bits, and leaves the version 0. Hex
    // takes eight digits, or ten with the version in the first two.
    const Case cases[] = {
        {"0190787228", F::Decimal, Em4100Number{0, 0x0B5F2E9C}},
        {"1122334455", F::Decimal, Em4100Number{0, 1122334455}},
        {"4294967295", F::Decimal, Em4100Number{0, 0xFFFFFFFF}},
        {"4294967296", F::Decimal, std::nullopt},
        {"9999999999", F::Decimal, std::nullopt},
        {"190787228", F::Decimal, std::nullopt},
        {"00190787228", F::Decimal, std::nullopt},
        {"01907872a8", F::Decimal, std::nullopt},
        {"0B5F2E9C", F::Hex, Em4100Number{0, 0x0B5F2E9C}},
        {"0b5f2e9c", F::Hex, Em4100Number{0, 0x0B5F2E9C}},
        {"FF0B5F2E9C", F::Hex, Em4100Number{0xFF, 0x0B5F2E9C}},
        {"0B5F2E9", F::Hex, std::nullopt},
        {"000B5F2E9C", F::Hex, Em4100Number{0, 0x0B5F2E9C}},
        {"0B5F2E9C0", F::Hex, std::nullopt},
        {"0B5F2E9CAB12", F::Hex, std::nullopt},
        {"0B5F2E9G", F::Hex, std::nullopt},
        {" B5F2E9C", F::Hex, std::nullopt},
        {"0x5F2E9C", F::Hex, std::nullopt},
        {"", F::Hex, std::nullopt},
        {"", F::Decimal, std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ParseEm4100Number(row.text, row.form), row.number) << row.text;
    }
}

// The frame as a string of '0' and '1', built from the card format's rules, independently of the
// code under test.
std::string FrameBits(std::uint8_t version, std::uint32_t id) {
    std::string data;
    for (int bit = 7; bit >= 0; --bit) {
        data += (version >> bit & 1) ? '1' : '0';
    }
    for (int bit = 31; bit >= 0; --bit) {
        data += (id >> bit & 1) ? '1' : '0';
    }
    std::string frame(9, '1');
    // The fifth bit makes the ones of its row even: 0x7 is 0111 with three ones, so its parity is
    // 1.
    for (int row = 0; row < 10; ++row) {
        int ones = 0;
        for (int column = 0; column < 4; ++column) {
            const char c = data[static_cast<std::size_t>(row * 4 + column)];
            frame += c;
            ones += c == '1';
        }
        frame += ones % 2 ? '1' : '0';
    }
    // Column parity counts data bits and leaves the row parities out. With 9 header bits, 50 row
    // bits, these 4 and the stop bit, the frame is 64 long.
    for (int column = 0; column < 4; ++column) {
        int ones = 0;
        for (int row = 0; row < 10; ++row) {
            ones += data[static_cast<std::size_t>(row * 4 + column)] == '1';
        }
        frame += ones % 2 ? '1' : '0';
    }
    return frame + '0';
}

std::string BlockBits(Em4100Blocks blocks) {
    std::string bits;
    for (const std::uint32_t block : {blocks.block1, blocks.block2}) {
        for (int bit = 31; bit >= 0; --bit) {
            bits += (block >> bit & 1) ? '1' : '0';
        }
    }
    return bits;
}

TEST(Em4100, RandomNumbersFollowRowAndColumnParity) {
    // The fixed seed repeats the same numbers on each run, so a failure can be reproduced.
    std::mt19937 random(22);
    for (int i = 0; i < 200; ++i) {
        const Em4100Number number{static_cast<std::uint8_t>(random()),
                                  static_cast<std::uint32_t>(random())};
        const auto blocks = Em4100BlocksOf(number);
        EXPECT_EQ(BlockBits(blocks), FrameBits(number.version, number.id));
        EXPECT_EQ(DecodeEm4100Frame(blocks.block1, blocks.block2), number);
    }
    EXPECT_EQ(BlockBits(Em4100BlocksOf({0, 0})), FrameBits(0, 0));
    EXPECT_EQ(BlockBits(Em4100BlocksOf({0xFF, 0xFFFFFFFF})), FrameBits(0xFF, 0xFFFFFFFF));
}

TEST(Em4100, AnyOneFlippedBitIsNoFrame) {
    // Every bit is covered by the header, a row parity, a column parity or the stop bit.
    const auto blocks = Em4100BlocksOf({0x11, 0x22334455});
    for (int bit = 0; bit < 64; ++bit) {
        auto block1 = blocks.block1;
        auto block2 = blocks.block2;
        if (bit < 32) {
            block1 ^= std::uint32_t{1} << bit;
        } else {
            block2 ^= std::uint32_t{1} << (bit - 32);
        }
        EXPECT_EQ(DecodeEm4100Frame(block1, block2), std::nullopt) << bit;
    }
    // The factory blocks of a blank T5577 hold no frame.
    EXPECT_EQ(DecodeEm4100Frame(0, 0), std::nullopt);
    // The header fits here, but a row of four ones needs parity 0, and the stop bit must be 0 too.
    EXPECT_EQ(DecodeEm4100Frame(0xFFFFFFFF, 0xFFFFFFFF), std::nullopt);
}

}  // namespace
}  // namespace t55::core
