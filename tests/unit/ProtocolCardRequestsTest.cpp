// The card panel's commands from the operator's texts: the checks, the conversions, the datagram
// and where it goes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "GoldenBytes.h"
#include "RequestCases.h"
#include "core/CardChecks.h"
#include "core/Validation.h"
#include "protocol/CardRequests.h"

namespace t55::protocol {
namespace {

using core::Addressing;
using core::BlockChoiceTexts;
using core::CardPanelTexts;
using core::CheckFailure;
using core::ConversionError;
using core::Field;
using core::FieldAction;
using core::FieldBox;
using t55::testing::Compact;
using t55::testing::ExpectRefused;
using t55::testing::ExpectSent;
using t55::testing::HexOf;
using t55::testing::RefusedCase;
using t55::testing::SentCase;

// Four different bytes, so a swapped order would show. They close the datagram of each command
// that takes the guard; ReadBlocksRequest takes none and its datagrams end with the block masks.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};
const std::string kTarget = "192.168.1.218";  // the start octets
// Expected destination when broadcast is set, in place of the address from the octets.
const std::string kBroadcast = "255.255.255.255";

// Changes the machine text and the broadcast flag and leaves the octets at their start values. The
// text is passed on as typed, so the tests can also hand in texts that are no numbers.
Addressing Machine(std::string text, bool broadcast = false) {
    Addressing addressing;
    addressing.machine = std::move(text);
    addressing.broadcast = broadcast;
    return addressing;
}

// The text 00000 converts to machine number 0, which is why the broadcast datagrams carry 0000
// after the command byte.
Addressing Broadcast() {
    return Machine("00000", true);
}

// The panel as the window opens it, with the site's card password in every password field.
CardPanelTexts Panel() {
    CardPanelTexts panel;
    panel.password = "5A3C9E71";
    panel.oldPassword = "5A3C9E71";
    panel.newPassword = "5A3C9E71";
    panel.initialPassword = "5A3C9E71";
    // The start data hold 56 digits, eight for each of the blocks 1 to 7. A test that ticks fewer
    // blocks sends only as many digits as those blocks need.
    panel.data = std::string(startText::kBlockData);
    return panel;
}

// Ticks the given boxes in addition to those already set in the panel passed in. In the datagram a
// block's number is its bit number: page-0 blocks 0 and 7 give 81, page-1 blocks 1 to 4 give 1E.
CardPanelTexts Blocks(std::vector<std::size_t> page0, std::vector<std::size_t> page1 = {},
                      CardPanelTexts panel = Panel()) {
    for (const std::size_t block : page0) {
        panel.page0[block] = true;
    }
    for (const std::size_t block : page1) {
        // Page 1 has boxes for blocks 1 to 4, so block 1 sits at index 0. A block number 0 must
        // not be passed here, as the unsigned subtraction would wrap around.
        panel.page1[block - 1] = true;
    }
    return panel;
}

// Ticking the box sets 02 in the option byte and, for reading, writing and configuration, puts the
// four password bytes into the datagram. The password text is replaced even when the argument is
// left out.
CardPanelTexts WithPassword(CardPanelTexts panel, std::string password = "5A3C9E71") {
    panel.withPassword = true;
    panel.password = std::move(password);
    return panel;
}

// Limits the command to one card: 01 in the option byte, then the number as six bytes. The number
// therefore needs twelve hexadecimal digits.
CardPanelTexts OnlyCard(CardPanelTexts panel, std::string number = "0A1B2C3D4E5F") {
    panel.onlyCard = true;
    panel.cardNumber = std::move(number);
    return panel;
}

// Texts of the block dialog, which has its own password and boxes apart from the panel. The
// password is filled in even when unticked, because the datagram carries it either way; the tick
// just changes the option byte from 00 to 02.
BlockChoiceTexts Choice(bool ticked, std::string password, std::vector<std::size_t> page0,
                        std::vector<std::size_t> page1 = {}) {
    BlockChoiceTexts choice;
    choice.usePassword = ticked;
    choice.password = std::move(password);
    for (const std::size_t block : page0) {
        choice.page0[block] = true;
    }
    for (const std::size_t block : page1) {
        choice.page1[block - 1] = true;
    }
    return choice;
}

// Each row gives the finished request, the address it must go to and its bytes in hexadecimal,
// with spaces between the fields for reading. The usual order is command, machine number, options,
// card number, password, block masks, data and guard, where a part that is not used is left out
// and not filled with zeros.
TEST(CardRequests, AcceptedCommandsGoldenBytesAndDestination) {
    // All three options together: 01 for one card, 02 for the password and 08 for the initial
    // password make 0B. The lower-case initial password must give the same bytes as upper case.
    CardPanelTexts config = OnlyCard(WithPassword(Panel()));
    config.withInitialPassword = true;
    config.initialPassword = "2468ace0";
    // Seven digits are accepted: 00, 08 and 80 are pairs and the last E stands alone, giving 0E.
    // The initial password below follows the same rule, so 2468ACE becomes 24 68 AC 0E.
    CardPanelTexts shortConfig = Panel();
    shortConfig.configuration = "000880E";
    CardPanelTexts shortInitial = Panel();
    shortInitial.withInitialPassword = true;
    shortInitial.initialPassword = "2468ACE";
    // The two passwords differ, so the bytes prove that the old one is sent before the new one.
    // Most other rows use the same password for both and could not show this.
    CardPanelTexts change = OnlyCard(Panel());
    change.oldPassword = "A1B2C3D4";
    change.newPassword = "02468ace";
    // Sixteen characters are exactly enough for two blocks of eight. Block 1 gets 12345678 and
    // block 2 gets 90ABCDEF, with mask 06.
    CardPanelTexts twoBlocks = Blocks({1, 2});
    twoBlocks.data = "1234567890ABCDEF";

    // Machine numbers go out low byte first, and a leading $ marks hexadecimal, so $1234 becomes
    // 34 12. 70000 is 0x11170 and goes out as 70 11, its upper part dropped. For -5 the bytes are
    // FB 00: the second byte is 00, not the FF of a 16-bit negative number.
    const std::vector<SentCase> cases{
        {"set read blocks without the password",
         SetReadBlocksRequest(Addressing{}, Choice(false, "5A3C9E71", {1}), kGuard), kTarget,
         "4A 0000 00 5A3C9E71 02 00 13579BDF"},
        {"set read blocks with the password, both pages",
         SetReadBlocksRequest(Machine("$1234"), Choice(true, "2468ace0", {0, 7}, {1, 2}), kGuard),
         kTarget, "4A 3412 02 2468ACE0 81 06 13579BDF"},
        // Seven characters: the last byte is the seventh digit alone.
        {"set read blocks, seven-character password",
         SetReadBlocksRequest(Addressing{}, Choice(false, "5A3C9E7", {}), kGuard), kTarget,
         "4A 0000 00 5A3C9E07 00 00 13579BDF"},
        {"set read blocks, broadcast",
         SetReadBlocksRequest(Broadcast(), Choice(true, "5A3C9E71", {}, {4}), kGuard), kBroadcast,
         "4A 0000 02 5A3C9E71 00 10 13579BDF"},

        {"read page-0 blocks 0 and 7 and page-1 block 1",
         ReadBlocksRequest(Addressing{}, Blocks({0, 7}, {1})), kTarget, "21 0000 00 81 02"},
        {"read one card with the password",
         ReadBlocksRequest(Addressing{}, OnlyCard(WithPassword(Blocks({}, {1, 2, 3, 4})))), kTarget,
         "21 0000 03 0A1B2C3D4E5F 5A3C9E71 00 1E"},
        {"read, lower-case card number and password",
         ReadBlocksRequest(Addressing{},
                           OnlyCard(WithPassword(Blocks({1}), "2468ace0"), "0a1b2c3d4e5f")),
         kTarget, "21 0000 03 0A1B2C3D4E5F 2468ACE0 02 00"},
        {"read, broadcast", ReadBlocksRequest(Broadcast(), Blocks({3})), kBroadcast,
         "21 0000 00 08 00"},

        {"write blocks 1 and 2 with 16 characters",
         WriteBlocksRequest(Addressing{}, twoBlocks, kGuard), kTarget,
         "22 0000 00 06 00 12345678 90ABCDEF 13579BDF"},
        // Block 7 is not taken while the password is used: one block, 18 bytes.
        {"write with the password, blocks 1 and 7",
         WriteBlocksRequest(Addressing{}, WithPassword(Blocks({1, 7})), kGuard), kTarget,
         "22 0000 02 5A3C9E71 02 00 12345678 13579BDF"},
        {"write, block 0 is never taken", WriteBlocksRequest(Addressing{}, Blocks({0, 3}), kGuard),
         kTarget, "22 0000 00 08 00 12345678 13579BDF"},
        {"write, page-1 boxes are not looked at",
         WriteBlocksRequest(Addressing{}, Blocks({2}, {1, 2, 3, 4}), kGuard), kTarget,
         "22 0000 00 04 00 12345678 13579BDF"},
        {"write one card, blocks 1 to 7 from the start data",
         WriteBlocksRequest(Addressing{}, OnlyCard(Blocks({1, 2, 3, 4, 5, 6, 7})), kGuard), kTarget,
         "22 0000 01 0A1B2C3D4E5F FE 00 "
         "12345678 90123456 12345678 90123456 12345678 90123456 12345678 13579BDF"},
        {"write, broadcast", WriteBlocksRequest(Broadcast(), Blocks({6}), kGuard), kBroadcast,
         "22 0000 00 40 00 12345678 13579BDF"},

        {"configuration with the start texts", WriteConfigRequest(Addressing{}, Panel(), kGuard),
         kTarget, "20 0000 00 000880E8 13579BDF"},
        {"configuration with all three options", WriteConfigRequest(Addressing{}, config, kGuard),
         kTarget, "20 0000 0B 0A1B2C3D4E5F 5A3C9E71 000880E8 2468ACE0 13579BDF"},
        {"seven-character configuration", WriteConfigRequest(Addressing{}, shortConfig, kGuard),
         kTarget, "20 0000 00 0008800E 13579BDF"},
        {"seven-character initial password", WriteConfigRequest(Addressing{}, shortInitial, kGuard),
         kTarget, "20 0000 08 000880E8 2468AC0E 13579BDF"},
        {"configuration, broadcast", WriteConfigRequest(Broadcast(), Panel(), kGuard), kBroadcast,
         "20 0000 00 000880E8 13579BDF"},

        {"change password with the start texts",
         ChangeCardPasswordRequest(Addressing{}, Panel(), kGuard), kTarget,
         "23 0000 00 5A3C9E71 5A3C9E71 13579BDF"},
        {"change password of one card", ChangeCardPasswordRequest(Addressing{}, change, kGuard),
         kTarget, "23 0000 01 0A1B2C3D4E5F A1B2C3D4 02468ACE 13579BDF"},
        // CheckBox3 and Edit16 play no part, even with a password that would not convert.
        {"change password ignores the panel password",
         ChangeCardPasswordRequest(Addressing{}, WithPassword(Panel(), "zz"), kGuard), kTarget,
         "23 0000 00 5A3C9E71 5A3C9E71 13579BDF"},
        {"change password, broadcast", ChangeCardPasswordRequest(Broadcast(), Panel(), kGuard),
         kBroadcast, "23 0000 00 5A3C9E71 5A3C9E71 13579BDF"},

        // Without the machine-number check a value above 65535 goes out by the two-byte rule.
        {"read, machine 70000", ReadBlocksRequest(Machine("70000"), Blocks({1})), kTarget,
         "21 7011 00 02 00"},
        {"write, machine 70000", WriteBlocksRequest(Machine("70000"), Blocks({1}), kGuard), kTarget,
         "22 7011 00 02 00 12345678 13579BDF"},
        {"configuration, machine 70000", WriteConfigRequest(Machine("70000"), Panel(), kGuard),
         kTarget, "20 7011 00 000880E8 13579BDF"},
        {"change password, machine 70000",
         ChangeCardPasswordRequest(Machine("70000"), Panel(), kGuard), kTarget,
         "23 7011 00 5A3C9E71 5A3C9E71 13579BDF"},
        {"read, negative machine number", ReadBlocksRequest(Machine("-5"), Blocks({1})), kTarget,
         "21 FB00 00 02 00"},
    };
    ExpectSent(cases);
}

// A refusal consists of the message, the field it points to and what happens to that field.
// Several rows break two rules at once to fix which check comes first.
TEST(CardRequests, RefusedCommandsNameTheFirstFailingCheck) {
    // Broadcasting does not use the octets as a destination, yet 256 in the second one is still
    // refused. Boxes are counted from 0, so the expected box is 1.
    Addressing wrongOctet = Broadcast();
    wrongOctet.octets[1] = "256";
    CardPanelTexts oddInitial = Panel();
    oddInitial.withInitialPassword = true;
    // 5B is odd, so the advice is shown. The other digits are valid and the length is right,
    // leaving the first byte as the sole reason.
    oddInitial.initialPassword = "5B3C9E71";
    CardPanelTexts shortNew = Panel();
    // Seven characters are refused for a new password, although a seven-digit configuration or
    // initial password is accepted and converted.
    shortNew.newPassword = "5A3C9E7";
    CardPanelTexts fifteen = Blocks({1, 2});
    // One character short of the sixteen that two blocks need. With a single block ticked the same
    // text would be long enough.
    fifteen.data = "123456789012345";
    // The message repeats the password as typed and proposes one with an even first byte, 5B
    // becoming 5A. The block dialog and the initial password share the text and differ in the
    // field that gets the focus.
    const std::string advice =
        "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，"
        "建议密码的左边第一个字节只能为双数，则5B3C9E71改为5A3C9E71";

    // In the dialog's row the machine text abc is wrong too, but the password check answers first.
    // The change-password row also has abc and still ends in a refusal, so its length checks run
    // before the machine number is converted. The two rows about blocks name no field, since there
    // is no single text to correct.
    const std::vector<RefusedCase> cases{
        {"set read blocks refuses machine 70000",
         SetReadBlocksRequest(Machine("70000"), Choice(false, "5A3C9E71", {1}), kGuard),
         {"机号不能大于65535", Field::MachineNumber, FieldAction::SelectAll}},
        {"set read blocks checks the machine number",
         SetReadBlocksRequest(Machine("abc"), Choice(false, "5A3C9E71", {1}), kGuard),
         {"机号必须为数字", Field::MachineNumber, FieldAction::SelectAll}},
        {"set read blocks checks the octets also when broadcasting",
         SetReadBlocksRequest(wrongOctet, Choice(false, "5A3C9E71", {1}), kGuard),
         {"输入不能大于255", FieldBox{Field::DestinationAddress, 1}, FieldAction::SelectAll}},
        {"set read blocks, the dialog's check first",
         SetReadBlocksRequest(Machine("abc"), Choice(false, "5B3C9E71", {1}), kGuard),
         {advice, Field::BlockChoicePassword, FieldAction::Focus}},
        {"read, no block",
         ReadBlocksRequest(Addressing{}, Panel()),
         {"请选择需要读出的块!", std::nullopt, FieldAction::None}},
        {"read, card number before the blocks",
         ReadBlocksRequest(Addressing{}, OnlyCard(Panel(), "0B5F2E9C")),
         {"卡号长度不足", Field::CardNumber, FieldAction::Focus}},
        {"write, 15 characters for two blocks",
         WriteBlocksRequest(Addressing{}, fifteen, kGuard),
         {"数据长度不足，请补足数据!", Field::BlockData, FieldAction::CaretToEnd}},
        {"write, block 7 with the password only",
         WriteBlocksRequest(Addressing{}, WithPassword(Blocks({7})), kGuard),
         {"请选择需要写入的块!", std::nullopt, FieldAction::None}},
        {"write, password too short",
         WriteBlocksRequest(Addressing{}, WithPassword(Blocks({1}), "5A3C"), kGuard),
         {"旧密码长度不足", Field::CardPassword, FieldAction::Focus}},
        {"configuration, odd initial password",
         WriteConfigRequest(Addressing{}, oddInitial, kGuard),
         {advice, Field::InitialCardPassword, FieldAction::Focus}},
        {"change password, new password too short",
         ChangeCardPasswordRequest(Machine("abc"), shortNew, kGuard),
         {"新密码长度不足", Field::NewCardPassword, FieldAction::Focus}},
    };
    ExpectRefused(cases);
}

// A text converted without a check of its own that holds no number: the command is abandoned
// through the general error display with nothing sent.
TEST(CardRequests, TextsThatDoNotConvertThrow) {
    // Machine numbers that are no integers, for every button but Button15.
    EXPECT_THROW(ReadBlocksRequest(Machine("abc"), Blocks({1})), ConversionError);
    // An empty machine text does not count as 0; it fails like any other text without a number.
    EXPECT_THROW(WriteBlocksRequest(Machine(""), Blocks({1}), kGuard), ConversionError);
    // A fraction is neither rounded nor cut to 1. The rest of the panel is valid, so the exception
    // can come from nothing but the machine number.
    EXPECT_THROW(WriteConfigRequest(Machine("1.5"), Panel(), kGuard), ConversionError);
    EXPECT_THROW(ChangeCardPasswordRequest(Machine("x"), Panel(), kGuard), ConversionError);

    // Block dialog: with the box unticked a short password passes the dialog; fewer than seven
    // characters then fail at conversion, an empty one already in the dialog's check.
    EXPECT_THROW(SetReadBlocksRequest(Addressing{}, Choice(false, "5A3C9E", {1}), kGuard),
                 ConversionError);
    EXPECT_THROW(SetReadBlocksRequest(Addressing{}, Choice(false, "4", {1}), kGuard),
                 ConversionError);
    EXPECT_THROW(SetReadBlocksRequest(Addressing{}, Choice(false, "", {1}), kGuard),
                 ConversionError);
    // Ticked and eight characters long, with an even first byte, so the dialog lets it through.
    // The last pair ZZ then fails when the password is turned into bytes.
    EXPECT_THROW(SetReadBlocksRequest(Addressing{}, Choice(true, "5A3C9EZZ", {1}), kGuard),
                 ConversionError);

    // Lengths pass, the digits do not.
    EXPECT_THROW(ReadBlocksRequest(Addressing{}, OnlyCard(Blocks({1}), "0A1B2C3D4E5G")),
                 ConversionError);
    // Long enough to pass the length check, but none of the characters is a hexadecimal digit. The
    // result must be the exception, not the message about a short password.
    EXPECT_THROW(ReadBlocksRequest(Addressing{}, WithPassword(Blocks({1}), "中文中文中文中文")),
                 ConversionError);
    CardPanelTexts badData = Blocks({1});
    // The line break counts as the eighth character, so the data pass as long enough for one block
    // and fail at conversion.
    badData.data = "1234567\n";
    EXPECT_THROW(WriteBlocksRequest(Addressing{}, badData, kGuard), ConversionError);
    CardPanelTexts sixConfig = Panel();
    // Six digits fill three bytes and leave nothing for the fourth. Seven would do, as the fourth
    // byte can be made from a single digit.
    sixConfig.configuration = "000880";
    EXPECT_THROW(WriteConfigRequest(Addressing{}, sixConfig, kGuard), ConversionError);
    CardPanelTexts shortInitial = Panel();
    shortInitial.withInitialPassword = true;
    // 24 is even, so the advice about the first byte does not apply, and no length check refuses
    // it. Conversion then finds no digits for the second byte.
    shortInitial.initialPassword = "24";
    EXPECT_THROW(WriteConfigRequest(Addressing{}, shortInitial, kGuard), ConversionError);
    CardPanelTexts badOld = Panel();
    // The first byte is even and the length is eight; the Z in the last place is the single thing
    // wrong.
    badOld.oldPassword = "5A3C9E7Z";
    EXPECT_THROW(ChangeCardPasswordRequest(Addressing{}, badOld, kGuard), ConversionError);
}

// The start texts with the site's card password make a valid command of every button.
TEST(CardRequests, StartTextsMakeValidCommands) {
    // No block is ticked: for this command an empty choice is valid and gives two zero masks,
    // unlike reading and writing, which refuse it.
    EXPECT_EQ(SetReadBlocksRequest(Addressing{}, Choice(false, "5A3C9E71", {}), kGuard).refused,
              std::nullopt);
    EXPECT_EQ(WriteConfigRequest(Addressing{}, Panel(), kGuard).refused, std::nullopt);
    EXPECT_EQ(ChangeCardPasswordRequest(Addressing{}, Panel(), kGuard).refused, std::nullopt);
    // Reading and writing need a block; the start data fill all seven writable blocks.
    CardPanelTexts all = Panel();
    // This ticks page-0 block 0 as well, which reading takes and writing leaves out. The same
    // panel therefore gives different masks for the two commands below.
    all.page0.fill(true);
    all.page1.fill(true);
    const Request write = WriteBlocksRequest(Addressing{}, all, kGuard);
    // An ASSERT, because the datagram is worth looking at only when the command was not refused.
    ASSERT_EQ(write.refused, std::nullopt);
    // Command 1, machine number 2, options 1, masks 2, seven blocks of 4 bytes and the guard of 4:
    // 1 + 2 + 1 + 2 + 28 + 4 = 38. Neither a card number nor a password is included, as both boxes
    // are unticked.
    EXPECT_EQ(write.outgoing.bytes.size(), 38U);
    const Request read = ReadBlocksRequest(Addressing{}, all);
    ASSERT_EQ(read.refused, std::nullopt);
    // FF is the eight blocks of page 0 including block 0. 1E is page-1 blocks 1 to 4, 2 + 4 + 8 +
    // 16 = 30, with bit 0 clear because page 1 has no box for block 0.
    EXPECT_EQ(HexOf(read.outgoing.bytes), "21000000FF1E");
}

}  // namespace
}  // namespace t55::protocol
