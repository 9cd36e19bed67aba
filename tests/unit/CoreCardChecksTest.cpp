// The card panel's and the block dialog's checks: hexadecimal pairs, the odd-first-byte advice,
// the block masks, and each button's check sequence in its order, with the steps that convert.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CardChecks.h"
#include "core/Validation.h"

namespace t55::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HexPairsToBytes, PairsLoneDigitsAndIgnoredTail) {
    struct Case {
        std::string text;
        std::size_t count;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"5A3C9E71", 4, {0x5A, 0x3C, 0x9E, 0x71}},
        {"5a3c9e71", 4, {0x5A, 0x3C, 0x9E, 0x71}},
        {"aBcDeF01", 4, {0xAB, 0xCD, 0xEF, 0x01}},
        // The seventh character alone is the fourth byte.
        {"000880E", 4, {0x00, 0x08, 0x80, 0x0E}},
        {"F", 1, {0x0F}},
        {"0", 1, {0x00}},
        {"5A3C9E71FFFF", 4, {0x5A, 0x3C, 0x9E, 0x71}},
        {"5A3C9E71 中x", 4, {0x5A, 0x3C, 0x9E, 0x71}},
        {"112233445566", 6, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {"", 0, {}},
        {"zz", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexPairsToBytes(c.text, c.count), c.bytes);
    }
}

TEST(HexPairsToBytes, MissingPairOrNonDigitIsAConversionFailure) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    const std::vector<Case> cases{
        {"", 1},
        {"000880", 4},  // the fourth pair has no character at all
        {"5A3C9E", 4},
        {"G1", 1},
        {"1G", 1},
        {" 1", 1},
        {"1 ", 1},
        {"+1", 1},
        {"$1", 1},
        {"0x12", 2},  // "x2" is no pair of digits
        {"5A3C9E7Z", 4},
        {"中", 1},
        {"5中", 1},
        {"5A中1", 2},
        {"\xFF"
         "1",
         1},
        {"5A\xC3", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_THROW(HexPairsToBytes(c.text, c.count), ConversionError);
    }
}

TEST(FirstHexByte, AsHexPairsToBytesReadsIt) {
    EXPECT_EQ(FirstHexByte("5B3C9E71"), 0x5B);
    EXPECT_EQ(FirstHexByte("e"), 0x0E);
    EXPECT_EQ(FirstHexByte("01中"), 0x01);
    EXPECT_THROW(FirstHexByte(""), ConversionError);
    EXPECT_THROW(FirstHexByte("Z1"), ConversionError);
}

constexpr std::string_view kAdviceLead =
    "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，"
    "建议密码的左边第一个字节只能为双数，则";

TEST(OddFirstByteAdvice, ProposesTheEvenByteAndTheLastSixCharacters) {
    EXPECT_EQ(OddFirstByteAdvice("5B3C9E71"),
              "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，"
              "建议密码的左边第一个字节只能为双数，则5B3C9E71改为5A3C9E71");
    struct Case {
        std::string typed;
        std::string proposal;
    };
    const std::vector<Case> cases{
        {"FF000000", "FE000000"},
        {"01234567", "00234567"},
        {"5b3c9e71", "5A3c9e71"},  // the proposed byte in upper case, the rest as typed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(OddFirstByteAdvice(c.typed),
                  std::string(kAdviceLead) + c.typed + "改为" + c.proposal);
    }
}

// The block dialog and the initial password check oddness without a length check, so the
// advice also meets texts of other lengths: the proposal is always the even byte followed by
// the last six characters of the text as typed (all of it when it has six or fewer).
// The proposal replaces the first byte's two digits and keeps the rest; taking "the last six
// characters" would repeat digits of a short text and drop some of a long one.
TEST(OddFirstByteAdvice, OtherLengthsKeepEverythingAfterTheFirstByte) {
    struct Case {
        std::string typed;
        std::string proposal;
    };
    const std::vector<Case> cases{
        {"013C9E7", "003C9E7"},
        {"5B3C9E", "5A3C9E"},
        {"5B", "5A"},
        {"1", "00"},  // a lone digit is the first byte
        {"5B3C9E71AB", "5A3C9E71AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(OddFirstByteAdvice(c.typed),
                  std::string(kAdviceLead) + c.typed + "改为" + c.proposal);
    }
}

TEST(BlockMasks, PagesAndWritableBlocks) {
    EXPECT_EQ(Page0Mask({}), 0x00);
    EXPECT_EQ(Page0Mask({true, false, false, false, false, false, false, true}), 0x81);
    EXPECT_EQ(Page0Mask({true, true, true, true, true, true, true, true}), 0xFF);
    EXPECT_EQ(Page1Mask({}), 0x00);
    EXPECT_EQ(Page1Mask({true, false, false, false}), 0x02);
    EXPECT_EQ(Page1Mask({false, true, false, true}), 0x14);
    EXPECT_EQ(Page1Mask({true, true, true, true}), 0x1E);

    EXPECT_EQ(WritableBlocks(0xFF, false), 0xFE);
    EXPECT_EQ(WritableBlocks(0xFF, true), 0x7E);
    EXPECT_EQ(WritableBlocks(0x81, false), 0x80);
    EXPECT_EQ(WritableBlocks(0x81, true), 0x00);
    EXPECT_EQ(WritableBlocks(0x01, false), 0x00);
    EXPECT_EQ(BlockCount(0x00), 0U);
    EXPECT_EQ(BlockCount(0x7E), 6U);
    EXPECT_EQ(BlockCount(0xFF), 8U);
}

const CheckFailure kCardTooShort{"卡号长度不足", Field::CardNumber, FieldAction::Focus};
const CheckFailure kPasswordTooShort{"旧密码长度不足", Field::CardPassword, FieldAction::Focus};
const CheckFailure kNoBlockToRead{"请选择需要读出的块!", std::nullopt, FieldAction::None};
const CheckFailure kNoBlockToWrite{"请选择需要写入的块!", std::nullopt, FieldAction::None};
const CheckFailure kDataTooShort{"数据长度不足，请补足数据!", Field::BlockData,
                                 FieldAction::CaretToEnd};

// The panel with its start texts and the site's card password in every password field.
CardPanelTexts Panel() {
    CardPanelTexts panel;
    panel.password = "5A3C9E71";
    panel.oldPassword = "5A3C9E71";
    panel.newPassword = "5A3C9E71";
    panel.initialPassword = "5A3C9E71";
    panel.data =
        "123456789012345612345678901234561234567890123456"
        "123456789012345612345678901234561234567890123456";
    return panel;
}

struct PanelCase {
    const char* name;
    CardPanelTexts panel;
    CheckResult expected;
};

template <class Check>
void ExpectPanelCases(const std::vector<PanelCase>& cases, Check check) {
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check("00000", c.panel), c.expected);
    }
}

// Builds a panel from the start texts with a few changes.
struct PanelBuilder {
    CardPanelTexts panel = Panel();
    PanelBuilder& OnlyCard(std::string number) {
        panel.onlyCard = true;
        panel.cardNumber = std::move(number);
        return *this;
    }
    PanelBuilder& Password(std::string password) {
        panel.withPassword = true;
        panel.password = std::move(password);
        return *this;
    }
    PanelBuilder& Page0(std::size_t block) {
        panel.page0[block] = true;
        return *this;
    }
    PanelBuilder& Page1(std::size_t block) {  // block 1 to 4
        panel.page1[block - 1] = true;
        return *this;
    }
    PanelBuilder& Data(std::string data) {
        panel.data = std::move(data);
        return *this;
    }
    PanelBuilder& Configuration(std::string text) {
        panel.configuration = std::move(text);
        return *this;
    }
    PanelBuilder& Initial(std::string text) {
        panel.withInitialPassword = true;
        panel.initialPassword = std::move(text);
        return *this;
    }
    PanelBuilder& Old(std::string text) {
        panel.oldPassword = std::move(text);
        return *this;
    }
    PanelBuilder& New(std::string text) {
        panel.newPassword = std::move(text);
        return *this;
    }
    operator CardPanelTexts() const { return panel; }  // NOLINT(google-explicit-constructor)
};

PanelBuilder P() {
    return PanelBuilder{};
}

TEST(CheckReadBlocksCommand, CardNumberThenPasswordThenBlocks) {
    ExpectPanelCases(
        {
            {"one page-0 block", P().Page0(0), std::nullopt},
            {"one page-1 block", P().Page1(4), std::nullopt},
            {"block 7 with the password", P().Password("5A3C9E71").Page0(7), std::nullopt},
            {"no block", P(), kNoBlockToRead},
            {"card number of 12 digits", P().OnlyCard("0A1B2C3D4E5F").Page0(1), std::nullopt},
            {"card number box unticked: Edit1 not looked at", P().Page0(1), std::nullopt},
            // A report leaves 8 digits in Edit1.
            {"8-digit card number from a report", P().OnlyCard("0B5F2E9C").Page0(1), kCardTooShort},
            {"card number fails before the blocks", P().OnlyCard("01234567890"), kCardTooShort},
            {"card number fails before the password", P().OnlyCard("").Password("1"),
             kCardTooShort},
            {"password of 7", P().Password("5A3C9E7").Page0(1), kPasswordTooShort},
            {"password fails before the blocks", P().Password(""), kPasswordTooShort},
            // Characters are counted, not bytes; whether they convert is judged later.
            {"password of 8 Chinese characters", P().Password("中文中文中文中文").Page0(1),
             std::nullopt},
            {"card number of 12 Chinese characters",
             P().OnlyCard("中文中文中文中文中文中文").Page0(1), std::nullopt},
            {"password box unticked: Edit16 not looked at",
             [] {
                 CardPanelTexts panel = P().Page0(1);
                 panel.password = "";
                 return panel;
             }(),
             std::nullopt},
        },
        CheckReadBlocksCommand);
}

TEST(CheckWriteBlocksCommand, BlocksThenDataLength) {
    ExpectPanelCases(
        {
            {"blocks 1 and 2, 16 characters", P().Page0(1).Page0(2).Data("1234567890123456"),
             std::nullopt},
            {"blocks 1 and 2, 15 characters", P().Page0(1).Page0(2).Data("123456789012345"),
             kDataTooShort},
            {"one block, 9 characters", P().Page0(3).Data("123456789"), std::nullopt},
            {"one block, empty Memo1", P().Page0(3).Data(""), kDataTooShort},
            {"16 Chinese characters count as 16",
             P().Page0(1).Page0(2).Data("中文中文中文中文中文中文中文中文"), std::nullopt},
            {"block 0 alone is no block to write", P().Page0(0), kNoBlockToWrite},
            {"page-1 blocks are not looked at", P().Page1(1).Page1(2), kNoBlockToWrite},
            {"block 7 without the password", P().Page0(7).Data("12345678"), std::nullopt},
            {"block 7 with the password is no block", P().Password("5A3C9E71").Page0(7),
             kNoBlockToWrite},
            // Block 7 is left out of the count too: 6 blocks need 48 characters.
            {"every block with the password, 48 characters",
             [] {
                 CardPanelTexts panel = P().Password("5A3C9E71").Data(std::string(48, 'A'));
                 panel.page0.fill(true);
                 return panel;
             }(),
             std::nullopt},
            {"every block without the password, 48 characters",
             [] {
                 CardPanelTexts panel = P().Data(std::string(48, 'A'));
                 panel.page0.fill(true);
                 return panel;
             }(),
             kDataTooShort},
            {"card number before everything", P().OnlyCard("1").Password("1").Data(""),
             kCardTooShort},
            {"password before the blocks", P().Password("1234567"), kPasswordTooShort},
            {"no block before the data length", P().Data(""), kNoBlockToWrite},
        },
        CheckWriteBlocksCommand);
}

TEST(CheckWriteConfigCommand, ConfigurationConvertsThenInitialPasswordIsEven) {
    const CheckFailure oddInitial{std::string(kAdviceLead) + "5B3C9E71改为5A3C9E71",
                                  Field::InitialCardPassword, FieldAction::Focus};
    ExpectPanelCases(
        {
            {"start texts", P(), std::nullopt},
            {"seven-character configuration passes", P().Configuration("000880E"), std::nullopt},
            {"even initial password", P().Initial("5A3C9E71"), std::nullopt},
            {"initial password without a length check", P().Initial("2"), std::nullopt},
            {"odd initial password", P().Initial("5B3C9E71"), oddInitial},
            {"odd initial password, box unticked",
             [] {
                 CardPanelTexts panel = P();
                 panel.initialPassword = "5B3C9E71";
                 return panel;
             }(),
             std::nullopt},
            {"card number first", P().OnlyCard("0B5F2E9C").Password("").Initial("5B3C9E71"),
             kCardTooShort},
            {"password before the configuration", P().Password("5A").Configuration("x"),
             kPasswordTooShort},
            // No block is needed to write the configuration.
            {"no block ticked", P().Configuration("FFFFFFFF"), std::nullopt},
        },
        CheckWriteConfigCommand);
}

TEST(CheckChangeCardPasswordCommand, PasswordsFirstThenMachineAndCard) {
    const CheckFailure oldShort{"旧密码长度不足", Field::OldCardPassword, FieldAction::Focus};
    const CheckFailure newShort{"新密码长度不足", Field::NewCardPassword, FieldAction::Focus};
    const CheckFailure oddNew{std::string(kAdviceLead) + "7B3C9E71改为7A3C9E71",
                              Field::NewCardPassword, FieldAction::Focus};
    ExpectPanelCases(
        {
            {"start texts", P(), std::nullopt},
            {"odd old password is fine", P().Old("5B3C9E71"), std::nullopt},
            {"old password of 7", P().Old("5A3C9E7"), oldShort},
            {"old before new", P().Old("").New(""), oldShort},
            {"new password of 7", P().New("5A3C9E7"), newShort},
            {"odd new password", P().New("7B3C9E71"), oddNew},
            {"length before oddness", P().New("7B3C9E7"), newShort},
            {"odd new password before the card number", P().New("7B3C9E71").OnlyCard(""), oddNew},
            {"card number last", P().OnlyCard("0B5F2E9C"), kCardTooShort},
            // CheckBox3 and Edit16 play no part.
            {"password box and Edit16 ignored", P().Password(""), std::nullopt},
            {"no block ticked", P(), std::nullopt},
        },
        CheckChangeCardPasswordCommand);
}

// The machine number converts without its own check: a text that is no integer is a conversion
// failure at the step that converts it, and a value above 65535 passes.
TEST(CardPanelChecks, ConversionFailuresAtTheirSteps) {
    const CardPanelTexts readable = P().Page0(1);
    for (const std::string_view machine : {"abc", "", " ", "1.5", "99999999999"}) {
        SCOPED_TRACE(machine);
        EXPECT_THROW(CheckReadBlocksCommand(machine, readable), ConversionError);
        EXPECT_THROW(CheckWriteBlocksCommand(machine, readable), ConversionError);
        EXPECT_THROW(CheckWriteConfigCommand(machine, readable), ConversionError);
        EXPECT_THROW(CheckChangeCardPasswordCommand(machine, readable), ConversionError);
        // The machine number is the first step of reading, writing and configuring ...
        EXPECT_THROW(CheckReadBlocksCommand(machine, P().OnlyCard("1")), ConversionError);
        EXPECT_THROW(CheckWriteBlocksCommand(machine, P()), ConversionError);
        EXPECT_THROW(CheckWriteConfigCommand(machine, P().Password("")), ConversionError);
        // ... but comes after the passwords when changing the card password.
        EXPECT_EQ(CheckChangeCardPasswordCommand(machine, P().Old("1")),
                  (CheckFailure{"旧密码长度不足", Field::OldCardPassword, FieldAction::Focus}));
    }
    for (const std::string_view machine : {"70000", "-1", "$FFFFF", " 5"}) {
        SCOPED_TRACE(machine);
        EXPECT_EQ(CheckReadBlocksCommand(machine, readable), std::nullopt);
        EXPECT_EQ(CheckWriteBlocksCommand(machine, readable), std::nullopt);
        EXPECT_EQ(CheckWriteConfigCommand(machine, readable), std::nullopt);
        EXPECT_EQ(CheckChangeCardPasswordCommand(machine, readable), std::nullopt);
    }

    // Edit17 converts at its own step: six characters miss a pair, seven pass.
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Configuration("000880")), ConversionError);
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Configuration("")), ConversionError);
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Configuration("00088GE8")), ConversionError);
    EXPECT_EQ(CheckWriteConfigCommand("0", P().Configuration("000880E")), std::nullopt);
    // It converts before the initial password is looked at.
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Configuration("000880").Initial("5B3C9E71")),
                 ConversionError);
    // The initial password's first byte converts when its box is ticked.
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Initial("")), ConversionError);
    EXPECT_THROW(CheckWriteConfigCommand("0", P().Initial("X13C9E71")), ConversionError);
    // The new password's first byte converts at the oddness step.
    EXPECT_THROW(CheckChangeCardPasswordCommand("0", P().New("ZZ3C9E71")), ConversionError);
}

TEST(CheckBlockChoice, LengthWhenTickedOddnessAlways) {
    const CheckFailure tooShort{"密码长度不足8位", Field::BlockChoicePassword,
                                FieldAction::CaretToEnd};
    const auto choice = [](bool ticked, std::string password) {
        BlockChoiceTexts texts;
        texts.usePassword = ticked;
        texts.password = std::move(password);
        return texts;
    };
    const auto odd = [](std::string_view typed) {
        return CheckFailure{std::string(kAdviceLead) + std::string(typed) + "改为5A3C9E71",
                            Field::BlockChoicePassword, FieldAction::Focus};
    };
    struct Case {
        const char* name;
        BlockChoiceTexts texts;
        CheckResult expected;
    };
    const std::vector<Case> cases{
        {"ticked, 8 characters, even", choice(true, "5A3C9E71"), std::nullopt},
        {"ticked, 7 characters", choice(true, "5A3C9E7"), tooShort},
        {"ticked, 7 characters, odd: length first", choice(true, "5B3C9E7"), tooShort},
        {"ticked, odd", choice(true, "5B3C9E71"), odd("5B3C9E71")},
        {"unticked, odd is refused too", choice(false, "5B3C9E71"), odd("5B3C9E71")},
        {"unticked, 7 characters pass", choice(false, "5A3C9E7"), std::nullopt},
        {"unticked, one character passes", choice(false, "4"), std::nullopt},
        {"unticked, characters after the first byte not looked at", choice(false, "5A中文"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckBlockChoice(c.texts), c.expected);
    }
    // An empty password (or one that starts with no digit) fails at the conversion of its
    // first byte, ticked or not.
    EXPECT_THROW(CheckBlockChoice(choice(false, "")), ConversionError);
    EXPECT_THROW(CheckBlockChoice(choice(false, "G")), ConversionError);
    EXPECT_THROW(CheckBlockChoice(choice(true, "Z23C9E71")), ConversionError);
    // Ticked and short is the length message, not a conversion failure.
    EXPECT_EQ(CheckBlockChoice(choice(true, "")), tooShort);
}

TEST(BlockList, TickedBoxesAndTheWritableBlocks) {
    std::array<bool, 8> page0{};
    page0[0] = page0[3] = page0[7] = true;
    std::array<bool, 4> page1{};
    page1[0] = page1[3] = true;  // blocks 1 and 4
    const BlockList ticked = BlockList::Ticked(page0, page1);
    EXPECT_EQ(ticked, (BlockList{0x89, 0x12}));
    EXPECT_EQ(ticked.Count(), 5U);
    EXPECT_FALSE(ticked.Empty());
    EXPECT_TRUE(BlockList::Ticked({}, {}).Empty());
    EXPECT_EQ(ticked.Writable(false), (BlockList{0x88, 0}));
    EXPECT_EQ(ticked.Writable(true), (BlockList{0x08, 0}));
}

// Once a button's checks pass, its values are the texts read as the datagram carries them; a
// refusal is the button's check itself.
TEST(CardCommandValues, TheChecksPassOnWhatTheyRead) {
    CardPanelTexts panel;
    panel.withPassword = true;
    panel.password = "5A3C9E70";
    panel.onlyCard = true;
    panel.cardNumber = "112233445566";
    panel.page0 = {false, true, false, false, false, false, false, true};
    panel.page1 = {false, true, false, false};
    panel.data = "010203";  // one block once block 7 is left out: too short
    panel.oldPassword = "11223344";
    panel.newPassword = "AABBCCDD";
    panel.withInitialPassword = true;
    panel.initialPassword = "02040608";
    const CardTarget withPassword{0x1234, CardNumberBytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
                                  CardPasswordBytes{0x5A, 0x3C, 0x9E, 0x70}};

    const auto read = ReadReadBlocksCommand("4660", panel);
    ASSERT_FALSE(read.refused);
    EXPECT_EQ(read.value, (ReadBlocksValues{withPassword, BlockList{0x82, 0x04}}));

    EXPECT_EQ(ReadWriteBlocksCommand("4660", panel).refused,
              CheckWriteBlocksCommand("4660", panel));
    panel.data = "01020304";
    const auto write = ReadWriteBlocksCommand("4660", panel);
    ASSERT_FALSE(write.refused);
    EXPECT_EQ(write.value,
              (WriteBlocksValues{withPassword, BlockList{0x02, 0}, {0x01, 0x02, 0x03, 0x04}}));

    const auto config = ReadWriteConfigCommand("4660", panel);
    ASSERT_FALSE(config.refused);
    EXPECT_EQ(config.value, (WriteConfigValues{withPassword, BlockBytes{0x00, 0x08, 0x80, 0xE8},
                                               CardPasswordBytes{0x02, 0x04, 0x06, 0x08}}));

    const auto change = ReadChangeCardPasswordCommand("4660", panel);
    ASSERT_FALSE(change.refused);
    EXPECT_EQ(change.value,
              (ChangeCardPasswordValues{CardTarget{0x1234, withPassword.cardNumber, std::nullopt},
                                        CardPasswordBytes{0x11, 0x22, 0x33, 0x44},
                                        CardPasswordBytes{0xAA, 0xBB, 0xCC, 0xDD}}));

    panel.page0 = {};
    panel.page1 = {};
    EXPECT_EQ(ReadReadBlocksCommand("4660", panel).refused, CheckReadBlocksCommand("4660", panel));
    EXPECT_TRUE(ReadReadBlocksCommand("4660", panel).refused.has_value());
    // A card number that passes its length check is read only after the checks: the refusal
    // comes first, then the conversion failure.
    panel.cardNumber = "11223344556Z";
    EXPECT_TRUE(ReadReadBlocksCommand("4660", panel).refused.has_value());
    panel.page1[0] = true;
    EXPECT_THROW(ReadReadBlocksCommand("4660", panel), ConversionError);
}

TEST(BlockChoiceValuesOf, PasswordBytesEvenWhenNotUsed) {
    BlockChoiceTexts choice;
    choice.password = "0204060A";
    choice.page0[2] = true;
    choice.page1[1] = true;
    EXPECT_EQ(BlockChoiceValuesOf(choice),
              (BlockChoiceValues{false, CardPasswordBytes{0x02, 0x04, 0x06, 0x0A},
                                 BlockList{0x04, 0x04}}));
    choice.password = "02";
    EXPECT_THROW(BlockChoiceValuesOf(choice), ConversionError);  // no second pair
}

}  // namespace
}  // namespace t55::core
