// The T5577 configuration block: every field in both modes, the presets, refusals and risks.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "core/T55x7Config.h"

namespace t55::core {

// Checks the translation between a 32-bit T5577 configuration block and the field struct
// T55x7Config, in both directions. The builders Basic, Extended and With make the expected
// structs, and the table kBlocks pairs them with blocks. The sweep then goes from struct to block
// and back, and the random run from block to struct and back, so a field lost on either way shows.
// The rest covers ignored bits, undefined codes, refusals, presets, names and risks. PrintTo
// stands outside the unnamed namespace, beside T55x7Config, because GoogleTest finds it by
// argument-dependent lookup and uses it to print mismatching configs.
void PrintTo(const T55x7Config& c, std::ostream* out) {
    *out << "{key " << c.masterKey << (c.extended ? " extended" : " basic") << " RF/" << c.dataRate
         << ' ' << ModulationName(c.modulation) << " psk RF/" << c.pskClock << " max " << c.maxBlock
         << (c.answerOnRequest ? " aor" : "") << (c.oneTimeProgrammable ? " otp" : "")
         << (c.password ? " pwd" : "") << (c.sequenceTerminator ? " st" : "")
         << (c.porDelay ? " por" : "") << (c.fastWrite ? " fw" : "")
         << (c.inverseData ? " inv" : "") << '}';
}

namespace {

using M = T55x7Modulation;

// Eight digits and the closing NUL fill the nine bytes exactly. Blocks are compared as this text
// so that a mismatch is printed in hexadecimal, not as a decimal number.
std::string Hex(std::uint32_t block) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(block));
    return text;
}

// Sets three fields and leaves the others at the struct's own defaults. The table's expected
// blocks depend on those defaults: master key 0, all flags off and the PSK carrier whose code is
// 00.
T55x7Config Basic(int rate, M modulation, int maxBlock) {
    T55x7Config config;
    config.dataRate = rate;
    config.modulation = modulation;
    config.maxBlock = maxBlock;
    return config;
}

// Builds on Basic and does not check the key, so the refusal table can use it to make an extended
// config with key 0, which the encoder must turn down.
T55x7Config Extended(int masterKey, int rate, M modulation, int maxBlock) {
    T55x7Config config = Basic(rate, modulation, maxBlock);
    config.masterKey = masterKey;
    config.extended = true;
    return config;
}

// Works on its own copy and returns it, so a table row can stay one expression. The callable has
// to take its argument by reference, as the auto& lambdas do, or its change would be lost.
template <typename Change>
T55x7Config With(T55x7Config config, Change change) {
    change(config);
    return config;
}

// One row serves both directions: the block must decode to the config, and the config must encode
// to the block.
struct BlockCase {
    const char* name;
    std::uint32_t block;
    T55x7Config config;
};

// Expected blocks were worked out bit by bit from the datasheet drawing, not from the code.
const BlockCase kBlocks[] = {
    {"factory", 0x000880E8,
     With(Basic(32, M::Manchester, 7), [](auto& c) { c.sequenceTerminator = true; })},
    {"em4100", 0x00148040, Basic(64, M::Manchester, 2)},
    {"hid_prox", 0x00107060, Basic(50, M::Fsk2a, 3)},
    {"indala64", 0x00081040, Basic(32, M::Psk1, 2)},
    {"rf8", 0x00000020, Basic(8, M::Direct, 1)},
    {"rf16", 0x00040020, Basic(16, M::Direct, 1)},
    {"rf32", 0x00080020, Basic(32, M::Direct, 1)},
    {"rf40", 0x000C0020, Basic(40, M::Direct, 1)},
    {"rf50", 0x00100020, Basic(50, M::Direct, 1)},
    {"rf64", 0x00140020, Basic(64, M::Direct, 1)},
    {"rf100", 0x00180020, Basic(100, M::Direct, 1)},
    {"rf128", 0x001C0020, Basic(128, M::Direct, 1)},
    {"psk1", 0x00001020, Basic(8, M::Psk1, 1)},
    {"psk2", 0x00002020, Basic(8, M::Psk2, 1)},
    {"psk3", 0x00003020, Basic(8, M::Psk3, 1)},
    {"fsk1", 0x00004020, Basic(8, M::Fsk1, 1)},
    {"fsk2", 0x00005020, Basic(8, M::Fsk2, 1)},
    {"fsk1a", 0x00006020, Basic(8, M::Fsk1a, 1)},
    {"fsk2a", 0x00007020, Basic(8, M::Fsk2a, 1)},
    {"manchester", 0x00008020, Basic(8, M::Manchester, 1)},
    {"biphase", 0x00010020, Basic(8, M::Biphase, 1)},
    {"biphase57", 0x00018020, Basic(8, M::Biphase57, 1)},
    {"psk_clock4", 0x00082460, With(Basic(32, M::Psk2, 3), [](auto& c) { c.pskClock = 4; })},
    {"psk_clock8", 0x00083860, With(Basic(32, M::Psk3, 3), [](auto& c) { c.pskClock = 8; })},
    {"aor", 0x00048220,
     With(Basic(16, M::Manchester, 1), [](auto& c) { c.answerOnRequest = true; })},
    {"otp", 0x00048120,
     With(Basic(16, M::Manchester, 1), [](auto& c) { c.oneTimeProgrammable = true; })},
    {"password", 0x00048030, With(Basic(16, M::Manchester, 1), [](auto& c) { c.password = true; })},
    {"terminator", 0x00048028,
     With(Basic(16, M::Manchester, 1), [](auto& c) { c.sequenceTerminator = true; })},
    {"por_delay", 0x00048021,
     With(Basic(16, M::Manchester, 1), [](auto& c) { c.porDelay = true; })},
    {"key6_without_x_is_basic", 0x600C8080,
     With(Basic(40, M::Manchester, 4), [](auto& c) { c.masterKey = 6; })},
    {"key9_without_x_is_basic", 0x901900A0,
     With(Basic(100, M::Biphase, 5), [](auto& c) { c.masterKey = 9; })},
    {"basic_all_set", 0xF01C6BF9,
     With(Basic(128, M::Fsk1a, 7),
          [](auto& c) {
              // The expected 0xF01C6BF9 adds up from key 15 (F0000000), RF/128 as code 7 (1C0000),
              // fsk1a (6000), PSK clock 8 (800), the two flags 200 and 100, block 7 (E0), and the
              // password, terminator and delay bits (10, 8, 1). Key 15 is neither 6 nor 9, so the
              // block stays basic.
              c.masterKey = 15;
              c.pskClock = 8;
              c.answerOnRequest = c.oneTimeProgrammable = true;
              c.password = c.sequenceTerminator = true;
              c.porDelay = true;
          })},
    {"extended_rf2", 0x60028040, Extended(6, 2, M::Manchester, 2)},
    {"extended_rf64", 0x907E5020, Extended(9, 64, M::Fsk2, 1)},
    {"extended_fast_write", 0x903E1064,
     With(Extended(9, 32, M::Psk1, 3), [](auto& c) { c.fastWrite = true; })},
    {"extended_inverse_data", 0x903E1062,
     With(Extended(9, 32, M::Psk1, 3), [](auto& c) { c.inverseData = true; })},
    {"extended_all_set", 0x60FF87DF,
     With(Extended(6, 128, M::Biphase57, 6),
          [](auto& c) {
              // In extended mode the rate code is (rate - 2) / 2, so RF/128 gives 63, or FC0000 in
              // place. With the X-mode bit 20000 and biphase57 (18000) this makes the FF8000 of
              // 0x60FF87DF. The low part 7DF is PSK clock 4 (400), 200 and 100, block 6 (C0) and
              // the five lowest flags (1F).
              c.pskClock = 4;
              c.answerOnRequest = c.oneTimeProgrammable = true;
              c.password = c.sequenceTerminator = true;
              c.fastWrite = c.inverseData = c.porDelay = true;
          })},
};

TEST(T55x7Config, DecodesAndEncodesEveryFieldInBothModes) {
    for (const auto& row : kBlocks) {
        // Names the row in each failure below, since the blocks alone do not tell which case
        // broke.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeT55x7Config(row.block), row.config);
        const auto encoded = EncodeT55x7Config(row.config);
        // Has to be fatal: the block is dereferenced next, and a refused config has none to read.
        ASSERT_TRUE(encoded.ok()) << encoded.error;
        EXPECT_EQ(Hex(*encoded.block), Hex(row.block));
    }
}

// The carrier and the flags stay at their defaults here; the table and the random run vary those.
// Reserved is left out of the list because the encoder refuses it.
TEST(T55x7Config, EveryCombinationOfRateModulationAndBlockRoundTrips) {
    const M modulations[] = {M::Direct, M::Psk1,  M::Psk2,       M::Psk3,    M::Fsk1,     M::Fsk2,
                             M::Fsk1a,  M::Fsk2a, M::Manchester, M::Biphase, M::Biphase57};
    for (const M modulation : modulations) {
        for (int maxBlock = 0; maxBlock <= 7; ++maxBlock) {
            for (const int rate : T55x7BasicRates()) {
                const auto config = Basic(rate, modulation, maxBlock);
                const auto encoded = EncodeT55x7Config(config);
                ASSERT_TRUE(encoded.ok()) << encoded.error;
                EXPECT_EQ(DecodeT55x7Config(*encoded.block), config) << Hex(*encoded.block);
            }
            // These 64 even rates are the whole range of the six-bit extended rate field, from
            // code 0 for RF/2 to code 63 for RF/128.
            for (int rate = 2; rate <= 128; rate += 2) {
                // Both keys switch the X-mode on, so each must survive the round trip as itself
                // and not be folded into the other.
                for (const int key : {6, 9}) {
                    const auto config = Extended(key, rate, modulation, maxBlock);
                    const auto encoded = EncodeT55x7Config(config);
                    ASSERT_TRUE(encoded.ok()) << encoded.error;
                    EXPECT_EQ(DecodeT55x7Config(*encoded.block), config) << Hex(*encoded.block);
                }
            }
        }
    }
}

// Starts from blocks, unlike the sweep above: a bit that the decoder drops without a trace is
// missing from the re-encoded block.
TEST(T55x7Config, RandomValidBlocksEncodeBackToThemselves) {
    // Valid: the fixed bits clear (basic: 4-10, 14, 29-30; extended: 4-7), a defined modulation
    // and PSK carrier.
    constexpr std::uint32_t kBasicFixed = 0x0FE20006;
    // Bits are counted from 0 at the most significant end, so bits 4-7 are the second hexadecimal
    // digit, and the X-mode bit 14 is 0x00020000.
    constexpr std::uint32_t kExtendedFixed = 0x0F000000;
    // A fixed seed gives the same sequence on every run, so a failing block can be reproduced.
    std::mt19937 random(5577);
    int basic = 0;
    int extended = 0;
    while (basic < 500 || extended < 500) {
        std::uint32_t block = static_cast<std::uint32_t>(random());
        // About half of the blocks are pushed into extended mode. Left to chance, only one in
        // sixteen would get there: two of the sixteen keys, and then the X-mode bit.
        if (random() % 2 == 0) {
            block =
                (block & 0x0FFFFFFF & ~kExtendedFixed) | (random() % 2 ? 0x60000000 : 0x90000000);
            block |= 0x00020000;  // X-mode
        }
        // Worked out from the finished block, because a block that was not pushed can also hit key
        // 6 or 9 with the X-mode bit. It must come before the mask, since the basic mask clears
        // that very bit.
        const bool isExtended = (block >> 28 == 6 || block >> 28 == 9) && (block & 0x00020000);
        block &= ~(isExtended ? kExtendedFixed : kBasicFixed);
        const T55x7Config config = DecodeT55x7Config(block);
        // An undefined modulation or carrier code does not survive decoding, so such a block
        // cannot be rebuilt. Skipping before the count keeps the 500 per mode to blocks that were
        // really checked.
        if (config.modulation == M::Reserved || config.pskClock == 0) {
            continue;
        }
        (isExtended ? extended : basic) += 1;
        ASSERT_EQ(config.extended, isExtended) << Hex(block);
        const auto encoded = EncodeT55x7Config(config);
        ASSERT_TRUE(encoded.ok()) << Hex(block) << ": " << encoded.error;
        EXPECT_EQ(Hex(*encoded.block), Hex(block));
    }
}

TEST(T55x7Config, BitsOutsideTheModeFieldsAreIgnored) {
    // Bits 4-10, 14 and 29-30 in basic mode; bits 4-7 in extended mode.
    const auto factory = DecodeT55x7Config(0x000880E8);
    // This is the factory block with every bit of the basic mask set: 0x000880E8 | 0x0FE20006 =
    // 0x0FEA80EE.
    EXPECT_EQ(DecodeT55x7Config(0x0FEA80EE), factory);
    // Key 0 with the X-mode bit set stays basic: fast write and inverse data are not read.
    EXPECT_FALSE(DecodeT55x7Config(0x000280E6).extended);
    EXPECT_FALSE(DecodeT55x7Config(0x000280E6).fastWrite);
    // The table's extended_rf2 block 0x60028040 with bits 4-7 all set.
    EXPECT_EQ(DecodeT55x7Config(0x6F028040), Extended(6, 2, M::Manchester, 2));
}

TEST(T55x7Config, TheUndefinedCodesDecodeAsReserved) {
    // The first and last code of each undefined run: 9 to 15, 17 to 23 and 25 to 31. The codes
    // between the runs, 16 and 24, are biphase and biphase57.
    for (const std::uint32_t code : {0b01001U, 0b01111U, 0b10001U, 0b10111U, 0b11001U, 0b11111U}) {
        // The shift binds tighter than the or, so code 9 gives 0x00080040 | 0x9000 = 0x00089040.
        const std::uint32_t block = 0x00080040 | code << 12;
        EXPECT_EQ(DecodeT55x7Config(block).modulation, M::Reserved) << Hex(block);
    }
    // Both carrier bits set is the undefined fourth code. It decodes to clock 0, a value that the
    // encoder refuses.
    EXPECT_EQ(DecodeT55x7Config(0x00080C40).pskClock, 0);
}

TEST(T55x7Config, RefusesWhatNoBlockCanCarryNamingTheField) {
    struct Refusal {
        T55x7Config config;
        std::string_view field;
    };
    // Some rows are wrong only for their mode: RF/2 exists in extended mode but not in basic, and
    // fast write and inverse data need extended mode. Others break a range: RF/3 is odd, 0 and 130
    // lie outside 2 to 128, and key 16 does not fit four bits.
    const Refusal refusals[] = {
        {Basic(48, M::Manchester, 2), "data_rate"},
        {Basic(2, M::Manchester, 2), "data_rate"},
        {Extended(6, 3, M::Manchester, 2), "data_rate"},
        {Extended(6, 0, M::Manchester, 2), "data_rate"},
        {Extended(9, 130, M::Manchester, 2), "data_rate"},
        {Basic(64, M::Manchester, 8), "max_block"},
        {Basic(64, M::Manchester, -1), "max_block"},
        {Extended(0, 64, M::Manchester, 2), "master_key"},
        {With(Basic(64, M::Manchester, 2), [](auto& c) { c.masterKey = 16; }), "master_key"},
        {Basic(64, M::Reserved, 2), "modulation"},
        {With(Basic(64, M::Psk1, 2), [](auto& c) { c.pskClock = 16; }), "psk_clock"},
        {With(Basic(64, M::Psk1, 2), [](auto& c) { c.pskClock = 0; }), "psk_clock"},
        {With(Basic(64, M::Manchester, 2), [](auto& c) { c.fastWrite = true; }), "fast_write"},
        {With(Basic(64, M::Manchester, 2), [](auto& c) { c.inverseData = true; }), "inverse_data"},
    };
    for (const auto& row : refusals) {
        const auto encoded = EncodeT55x7Config(row.config);
        EXPECT_FALSE(encoded.ok()) << row.field;
        EXPECT_EQ(encoded.field, row.field);
        // The field is reported on its own and must also appear in the message, so both use the
        // same spelling.
        EXPECT_NE(encoded.error.find(row.field), std::string::npos) << encoded.error;
    }
}

TEST(T55x7Config, PresetsDecodeAsNamed) {
    std::vector<std::string_view> keys;
    for (const auto& preset : T55x7Presets()) {
        keys.push_back(preset.key);
    }
    // Compares the whole list, so adding, renaming or reordering a preset has to be matched here.
    EXPECT_EQ(keys,
              (std::vector<std::string_view>{"t5577-factory", "em4100", "hid-prox", "indala64"}));
    EXPECT_EQ(T55x7PresetBlock("t5577-factory"), 0x000880E8U);
    EXPECT_EQ(T55x7PresetBlock("em4100"), 0x00148040U);
    EXPECT_EQ(DecodeT55x7Config(*T55x7PresetBlock("hid-prox")), Basic(50, M::Fsk2a, 3));
    EXPECT_EQ(DecodeT55x7Config(*T55x7PresetBlock("indala64")), Basic(32, M::Psk1, 2));
    // Keys are matched with their case.
    EXPECT_EQ(T55x7PresetBlock("EM4100"), std::nullopt);
    // Looking a preset up by key must agree with the list, and no preset may carry a risk.
    for (const auto& preset : T55x7Presets()) {
        EXPECT_EQ(T55x7PresetBlock(preset.key), preset.block);
        EXPECT_TRUE(RisksOf(preset.block).empty()) << preset.key;
    }
}

TEST(T55x7Config, ModulationNamesRoundTrip) {
    const std::pair<M, std::string_view> names[] = {
        {M::Direct, "direct"},   {M::Psk1, "psk1"},           {M::Psk2, "psk2"},
        {M::Psk3, "psk3"},       {M::Fsk1, "fsk1"},           {M::Fsk2, "fsk2"},
        {M::Fsk1a, "fsk1a"},     {M::Fsk2a, "fsk2a"},         {M::Manchester, "manchester"},
        {M::Biphase, "biphase"}, {M::Biphase57, "biphase57"}, {M::Reserved, "reserved"}};
    for (const auto& [modulation, name] : names) {
        EXPECT_EQ(ModulationName(modulation), name);
        EXPECT_EQ(ModulationFromName(name), modulation);
    }
    // Near misses: another case, a name cut short or a leading blank is no match, and neither is
    // the empty text.
    for (const char* unknown : {"", "Manchester", "fsk3", "psk", "biphase50", " direct"}) {
        EXPECT_EQ(ModulationFromName(unknown), std::nullopt) << unknown;
    }
}

TEST(T55x7Config, RisksOfABlockInTheirOrder) {
    using R = T55x7Risk;
    struct RiskCase {
        std::uint32_t block;
        std::vector<R> risks;
        bool readable;
    };
    // The single-risk rows are the em4100 block 0x00148040 with one thing changed: bit 0x10 for
    // the password, the block field 0x40 cleared, modulation code 9, or key 5. The last row has
    // all four and fixes their order.
    const RiskCase cases[] = {
        {0x000880E8, {}, true},
        {0x00148040, {}, true},
        {0x600C8080, {}, true},  // key 6
        {0x90148040, {}, true},  // key 9
        {0x00148050, {R::PasswordOn}, true},
        {0x00148000, {R::MaxBlockZero}, false},
        {0x00149040, {R::ReservedModulation}, false},
        {0x50148040, {R::UnknownMasterKey}, true},
        {0xA0149010,
         {R::PasswordOn, R::MaxBlockZero, R::ReservedModulation, R::UnknownMasterKey},
         false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(RisksOf(row.block), row.risks) << Hex(row.block);
        // Readability depends on fewer things than the risk list: a password or an unknown key
        // leaves a block readable, while max block 0 or an undefined modulation does not.
        EXPECT_EQ(IsReadableConfig(row.block), row.readable) << Hex(row.block);
    }
}

}  // namespace
}  // namespace t55::core
