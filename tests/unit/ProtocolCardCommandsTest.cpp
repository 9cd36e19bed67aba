// The card commands: golden bytes of every encoder for each combination of options and blocks,
// the status table of their results, the result line, and the results through the dispatcher.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "EffectsText.h"
#include "GoldenBytes.h"
#include "protocol/CardCommands.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t55::testing::Compact;
using t55::testing::ExpectEffectsAndCardBufferKept;
using t55::testing::HexOf;
using t55::testing::SameEffects;

// A site's own guard, so that a default compiled in somewhere would show.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};
// Low byte first, the order in which it stands right after the command code in each encoder's
// output. The two bytes differ, so swapping them would change the expected hex.
constexpr MachineBytes kMachine{0x34, 0x12};  // machine number 0x1234
// No byte value occurs twice among this card number and the five four-byte fields below it, so a
// field that is swapped, shifted or reversed always shows in the expected bytes. Keep that
// property when changing one of them.
constexpr CardNumber kCard{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr CardPassword kPassword{0x5A, 0x3C, 0x9E, 0x71};
// The configuration block has the same four-byte type as the passwords, so mixing up two of these
// fields still compiles. Only the expected bytes tell them apart.
constexpr CardPassword kConfiguration{0x00, 0x08, 0x80, 0xE8};
constexpr CardPassword kInitial{0x24, 0x68, 0xAC, 0xE0};
constexpr CardPassword kOld{0xA1, 0xB2, 0xC3, 0xD4};
constexpr CardPassword kNew{0x02, 0x46, 0x8A, 0xCE};

// Seven blocks of data, each byte telling its block (first digit) and place (second digit).
const Bytes kSevenBlocks{0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31,
                         0x32, 0x33, 0x40, 0x41, 0x42, 0x43, 0x50, 0x51, 0x52, 0x53,
                         0x60, 0x61, 0x62, 0x63, 0x70, 0x71, 0x72, 0x73};

// An option that is not asked for stays as a new CardRequest leaves it. The encoders for 0x20,
// 0x21 and 0x22 derive the option byte from what is set: bit 0 for the card number, bit 1 for the
// password. Request(true, true) therefore leads to 0x03 there, and to 0x01 in 0x23, which has no
// place for the password.
CardRequest Request(bool card, bool password) {
    CardRequest request;
    request.machine = kMachine;
    if (card) {
        request.cardNumber = kCard;
    }
    if (password) {
        request.password = kPassword;
    }
    return request;
}

// One row of an encoder table. The bytes are already encoded when the table is built, so
// ExpectEncoded only compares.
struct EncodeCase {
    std::string name;
    Bytes bytes;
    // Stated by hand and not derived from the hex, so that a slip in the expected text shows up as
    // a disagreement between the two checks.
    std::size_t size;
    std::string expected;  // hex, spaced for reading
};

// Uses EXPECT and not ASSERT, so a failing row does not hide the rows after it; the trace puts the
// row's name into each failure message.
void ExpectEncoded(const std::vector<EncodeCase>& cases) {
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes.size(), c.size);
        EXPECT_EQ(HexOf(c.bytes), Compact(c.expected));
    }
}

// The layout has no optional part: code 1, machine 2, flag 1, password 4, masks 2 and guard 4 make
// 14 bytes. A missing password must therefore be filled with zeros, or the masks and the guard
// would move forward.
TEST(CardEncoders, SetReadBlocksIsAlwaysFourteenBytes) {
    const auto with = [](bool usePassword, std::optional<CardPassword> password, std::uint8_t page0,
                         std::uint8_t page1) {
        // Built by hand and not through Request, because here the flag and the password are
        // independent inputs: usePassword alone decides between 0x02 and 0x00, while the password
        // bytes follow from whether one is given.
        CardRequest request;
        request.machine = kMachine;
        request.usePassword = usePassword;
        request.password = password;
        request.page0Mask = page0;
        // Handed over unfiltered, since the encoder has to do the masking. 0x1E passes whole,
        // while 0xE1 shares no bit with 0x1E and goes out as 00.
        request.page1Mask = page1;
        return EncodeSetReadBlocks(request, kGuard);
    };
    ExpectEncoded({
        {"read with the password", with(true, kPassword, 0x06, 0x02), 14,
         "4A 3412 02 5A3C9E71 06 02 13579BDF"},
        {"without the flag the password still travels", with(false, kPassword, 0x06, 0x02), 14,
         "4A 3412 00 5A3C9E71 06 02 13579BDF"},
        {"no password given: zeros", with(false, std::nullopt, 0x01, 0x00), 14,
         "4A 3412 00 00000000 01 00 13579BDF"},
        {"every block of both pages", with(true, kPassword, 0xFF, 0x1E), 14,
         "4A 3412 02 5A3C9E71 FF 1E 13579BDF"},
        {"no block at all", with(false, kPassword, 0x00, 0x00), 14,
         "4A 3412 00 5A3C9E71 00 00 13579BDF"},
        // Page 1 has blocks 1 to 4 only: bit 0 and bits 5 to 7 never leave the console set.
        {"page-1 bits outside blocks 1 to 4 are cleared", with(false, kPassword, 0x00, 0xE1), 14,
         "4A 3412 00 5A3C9E71 00 00 13579BDF"},
    });
}

// Code, machine, option byte, configuration and guard make 12 bytes; the card number adds 6 and
// each password 4, so all three options give 12 + 6 + 4 + 4 = 26. The option bits 0x01, 0x02 and
// 0x08 add up in the same way, to 0x0B. The card number and the password stand before the
// configuration and the initial password after it, so only the first two move the configuration's
// offset.
TEST(CardEncoders, WriteConfigBlockEveryOptionCombination) {
    const auto with = [](bool card, bool password, bool initial) {
        CardRequest request = Request(card, password);
        request.configuration = kConfiguration;
        // When it is unset the field is left out altogether and bit 3 stays clear, unlike the
        // password of 0x4A, whose place is filled with zeros.
        if (initial) {
            request.initialPassword = kInitial;
        }
        return EncodeWriteConfigBlock(request, kGuard);
    };
    ExpectEncoded({
        {"no option", with(false, false, false), 12, "20 3412 00 000880E8 13579BDF"},
        {"card number", with(true, false, false), 18, "20 3412 01 112233445566 000880E8 13579BDF"},
        {"password", with(false, true, false), 16, "20 3412 02 5A3C9E71 000880E8 13579BDF"},
        {"initial password", with(false, false, true), 16, "20 3412 08 000880E8 2468ACE0 13579BDF"},
        {"card number and password", with(true, true, false), 22,
         "20 3412 03 112233445566 5A3C9E71 000880E8 13579BDF"},
        {"card number and initial password", with(true, false, true), 22,
         "20 3412 09 112233445566 000880E8 2468ACE0 13579BDF"},
        {"password and initial password", with(false, true, true), 20,
         "20 3412 0A 5A3C9E71 000880E8 2468ACE0 13579BDF"},
        // Card number at 4 to 9, password 10 to 13, configuration 14 to 17, initial password
        // 18 to 21, guard 22 to 25.
        {"all three options", with(true, true, true), 26,
         "20 3412 0B 112233445566 5A3C9E71 000880E8 2468ACE0 13579BDF"},
    });
}

// The read command takes no guard and ends with the two masks, so its shortest form is 1 + 2 + 1 +
// 2 = 6 bytes and its longest, with card number and password, is 16.
TEST(CardEncoders, ReadBlocksEveryOptionCombination) {
    const auto with = [](bool card, bool password, std::uint8_t page0, std::uint8_t page1) {
        CardRequest request = Request(card, password);
        request.page0Mask = page0;
        request.page1Mask = page1;
        return EncodeReadBlocks(request);
    };
    // A request may carry values meant for other commands. If the encoder took up the initial
    // password as 0x20 does, the option byte would become 08 and the length 10; the row expects 00
    // and 6.
    CardRequest foreign = Request(false, false);
    foreign.page0Mask = 0x02;
    foreign.initialPassword = kInitial;  // 0x20's field only
    foreign.configuration = kConfiguration;
    foreign.blockData = kSevenBlocks;
    ExpectEncoded({
        // Blocks 0 and 7 of page 0 and block 1 of page 1.
        {"neither option", with(false, false, 0x81, 0x02), 6, "21 3412 00 81 02"},
        {"password", with(false, true, 0x81, 0x02), 10, "21 3412 02 5A3C9E71 81 02"},
        {"card number", with(true, false, 0x81, 0x02), 12, "21 3412 01 112233445566 81 02"},
        {"card number and password", with(true, true, 0xFF, 0x1E), 16,
         "21 3412 03 112233445566 5A3C9E71 FF 1E"},
        {"page 1 only", with(false, false, 0x00, 0x10), 6, "21 3412 00 00 10"},
        {"fields of other commands stay out", EncodeReadBlocks(foreign), 6, "21 3412 00 02 00"},
    });
}

// The mask that is sent is the filtered one, and the number of data blocks follows from it, so the
// two agree. Bit 0 is dropped in each case, bit 7 only when a password is given: 0xFF with a
// password becomes 0x7E, six blocks, and the length is 10 + 6 + 4 + 24 = 44. Without the password
// 0xFE keeps seven blocks, and 10 + 6 + 28 is 44 again.
TEST(CardEncoders, WriteBlocksFollowsTheBlockRules) {
    const auto with = [](bool card, bool password, std::uint8_t page0, std::uint8_t page1 = 0,
                         Bytes data = kSevenBlocks) {
        CardRequest request = Request(card, password);
        request.page0Mask = page0;
        request.page1Mask = page1;
        // The data are taken by their place in the selection and not by block number. With mask
        // 0x24, block 5 receives 20 21 22 23, so the first digit names the group in the source
        // data and matches the block on the card only when the selection starts at block 1 without
        // gaps.
        request.blockData = std::move(data);
        return EncodeWriteBlocks(request, kGuard);
    };
    ExpectEncoded({
        {"one block, no option", with(false, false, 0x02), 14,
         "22 3412 00 02 00 10111213 13579BDF"},
        // The four header bytes, the password, the masks 0x02 and 0x00, one block, the guard.
        {"password, blocks 1 and 7: block 7 left out", with(false, true, 0x82), 18,
         "22 3412 02 5A3C9E71 02 00 10111213 13579BDF"},
        {"block 7 without a password is written", with(false, false, 0x80), 14,
         "22 3412 00 80 00 10111213 13579BDF"},
        {"block 0 is never written", with(false, false, 0x03), 14,
         "22 3412 00 02 00 10111213 13579BDF"},
        {"page-1 blocks are never written", with(false, false, 0x04, 0x1E), 14,
         "22 3412 00 04 00 10111213 13579BDF"},
        // The first four bytes go to the lowest selected block, the next four to the next.
        {"blocks 2 and 5 take the data in ascending order", with(false, false, 0x24), 18,
         "22 3412 00 24 00 10111213 20212223 13579BDF"},
        {"data beyond the selected blocks are not sent", with(true, false, 0x40), 20,
         "22 3412 01 112233445566 40 00 10111213 13579BDF"},
        {"card number and password, blocks 1 to 6", with(true, true, 0x7E), 44,
         "22 3412 03 112233445566 5A3C9E71 7E 00 "
         "10111213 20212223 30313233 40414243 50515253 60616263 13579BDF"},
        {"card number, password, every box: blocks 1 to 6", with(true, true, 0xFF), 44,
         "22 3412 03 112233445566 5A3C9E71 7E 00 "
         "10111213 20212223 30313233 40414243 50515253 60616263 13579BDF"},
        {"card number, no password, blocks 1 to 7", with(true, false, 0xFE), 44,
         "22 3412 01 112233445566 FE 00 "
         "10111213 20212223 30313233 40414243 50515253 60616263 70717273 13579BDF"},
        {"password, blocks 1 to 6", with(false, true, 0x7E), 38,
         "22 3412 02 5A3C9E71 7E 00 "
         "10111213 20212223 30313233 40414243 50515253 60616263 13579BDF"},
        // Too few data bytes given: the block is still four bytes long.
        {"short data are padded with zeros", with(false, false, 0x06, 0, {0xAB, 0xCD}), 18,
         "22 3412 00 06 00 ABCD0000 00000000 13579BDF"},
    });
}

// Both passwords are mandatory and have no option bit, so the option byte is 00 or 01 and the
// length 16 or 22. The old password comes before the new one.
TEST(CardEncoders, ChangeCardPasswordCarriesOnlyTheCardNumberOption) {
    const auto with = [](bool card, bool password) {
        CardRequest request = Request(card, password);
        request.oldPassword = kOld;
        request.newPassword = kNew;
        // Set in each row, so that all four also show that neither bit 3 nor the four bytes of
        // this field reach the command.
        request.initialPassword = kInitial;  // 0x20's field only
        return EncodeChangeCardPassword(request, kGuard);
    };
    ExpectEncoded({
        {"all cards", with(false, false), 16, "23 3412 00 A1B2C3D4 02468ACE 13579BDF"},
        {"one card", with(true, false), 22, "23 3412 01 112233445566 A1B2C3D4 02468ACE 13579BDF"},
        // The old password is always present; the panel's password has no place here.
        {"a password in the request is not sent", with(false, true), 16,
         "23 3412 00 A1B2C3D4 02468ACE 13579BDF"},
        {"one card, a password in the request", with(true, true), 22,
         "23 3412 01 112233445566 A1B2C3D4 02468ACE 13579BDF"},
    });
}

// The fallback for a status that has no text of its own. For 0x20 and 0x21 that includes status 1,
// which 0x22 and 0x23 report as a read-back difference instead.
constexpr std::string_view kGoneOrWrong = "卡不在感应区或密码错！！！";
// Status 3 of the three writing commands; the read command has its own wording for it.
constexpr std::string_view kNeedsWritePassword = "此卡写卡时需要密码，请重新操作！";
constexpr std::string_view kReadBackDiffers = "写入数据与读出数据不一致，密码块可能已被锁定！";
// Status 2 of 0x22 and 0x23. The texts of 0x20 and 0x21 for the same status are longer, adding
// that no password is needed, so they are written out in their rows.
constexpr std::string_view kFunctionOff = "此卡未启动密码功能！";

// Statuses 0 to 3 are the ones with a meaning of their own; 4 and 255 are the two ends of the
// remaining range, which must fall to the common text. For each code the line is shown for 0 and 2
// only.
TEST(PresentCardResult, EveryCodeWithEveryKindOfStatus) {
    struct Case {
        std::uint8_t code;
        std::uint8_t status;
        bool line;
        // Empty for a successful read, which is reported by its line alone; the dispatcher rows
        // below expect no box for it.
        std::string_view message;
    };
    const std::vector<Case> cases{
        {0x20, 0, true, "写配值块成功！"},
        {0x20, 1, false, kGoneOrWrong},
        {0x20, 2, true, "此卡未启动密码功能，写卡时无需密码，请重新操作！"},
        {0x20, 3, false, kNeedsWritePassword},
        {0x20, 4, false, kGoneOrWrong},
        {0x20, 255, false, kGoneOrWrong},

        {0x21, 0, true, ""},
        {0x21, 1, false, kGoneOrWrong},
        {0x21, 2, true, "此卡未启动密码功能，读卡时无需密码，请重新操作！"},
        {0x21, 3, false, "此卡读卡时需要密码，请重新操作！"},
        {0x21, 4, false, kGoneOrWrong},
        {0x21, 255, false, kGoneOrWrong},

        {0x22, 0, true, "写卡成功！"},
        {0x22, 1, false, kReadBackDiffers},
        {0x22, 2, true, kFunctionOff},
        {0x22, 3, false, kNeedsWritePassword},
        {0x22, 4, false, kGoneOrWrong},
        {0x22, 255, false, kGoneOrWrong},

        {0x23, 0, true, "修改密码成功！"},
        {0x23, 1, false, kReadBackDiffers},
        {0x23, 2, true, kFunctionOff},
        {0x23, 3, false, kNeedsWritePassword},
        {0x23, 4, false, kGoneOrWrong},
        {0x23, 255, false, kGoneOrWrong},
    };
    for (const Case& c : cases) {
        // The codes are widened to unsigned because a std::uint8_t would be streamed as a
        // character. std::hex stays in force until std::dec resets it, so without the reset status
        // 255 would be printed as ff.
        SCOPED_TRACE(::testing::Message() << "code 0x" << std::hex << unsigned{c.code} << std::dec
                                          << " status " << unsigned{c.status});
        const CardResultPresentation shown = PresentCardResult(c.code, c.status);
        EXPECT_EQ(shown.showsLine, c.line);
        EXPECT_EQ(shown.message, c.message);
    }
}

// A result from 192.168.1.218, machine 0x1234, status, divider 0x41, card 0A1B2C3D4E5F, then
// `tail` from offset 9 on (the byte count, the card number, the data).
Bytes Result(std::uint8_t code, std::uint8_t status, const Bytes& tail) {
    // Offset 0 holds the code, 1 to 4 the reader's address, 5 and 6 the machine number with the
    // low byte first (4660 in the line), 7 the status and 8 the divider, 0x41 shown as 65. With an
    // empty tail the datagram ends here after nine bytes.
    Bytes bytes{code, 0xC0, 0xA8, 0x01, 0xDA, 0x34, 0x12, status, 0x41};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The count covers the six card number bytes as well as the data, so eight data bytes need 14. It
// is written as given and not checked against the data, which lets a row claim more or less than
// it carries.
Bytes WithData(std::uint8_t count, const Bytes& data) {
    Bytes tail{count, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    tail.insert(tail.end(), data.begin(), data.end());
    return tail;
}

// The line up to the card number; the line of most results closes it with "]".
const std::string kLineHead =
    "接收：读卡器IP地址[192.168.1.218],机号[4660],卡无线转输分频比[65],卡号[0A1B2C3D4E5F";
// Must stay below kLineHead: namespace-scope objects in one source file that are initialised at
// run time are built in the order of their definitions.
const std::string kLine = kLineHead + "]";

// The data length is the count minus 6, and a count of 6 or less must give empty brackets: 3 - 6
// must not wrap round to a huge length. The data part belongs to code 0x21 with status 0; the
// other rows carry data too, where they can, to show that it is left out.
TEST(CardResultLine, CardDataOnlyForASuccessfulRead) {
    // The largest count is 255, less six for the card number, which leaves 249 data bytes. The
    // values 0 to 248 still fit in one byte each, so no two are alike and a lost or repeated byte
    // would show. The whole datagram is then 9 + 7 + 249 = 265 bytes long.
    Bytes full(249);
    std::string fullHex;
    for (std::size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<std::uint8_t>(i);
        fullHex += HexOf({full[i]});
    }
    struct Case {
        const char* name;
        Bytes datagram;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"write configuration, status 0", Result(0x20, 0, WithData(14, {1, 2, 3, 4, 5, 6, 7, 8})),
         kLine},
        {"read, status 0, two blocks",
         Result(0x21, 0, WithData(14, {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67})),
         kLineHead + "],卡数据[DEADBEEF01234567]"},
        {"read, status 0, count 6: no data", Result(0x21, 0, WithData(6, {0xDE, 0xAD})),
         kLineHead + "],卡数据[]"},
        {"read, status 0, count below 6", Result(0x21, 0, WithData(3, {0xDE, 0xAD})),
         kLineHead + "],卡数据[]"},
        {"read, status 0, count 0", Result(0x21, 0, WithData(0, {0xDE, 0xAD})),
         kLineHead + "],卡数据[]"},
        // Bytes past the end of the datagram read as zeros.
        {"read, status 0, data cut short", Result(0x21, 0, WithData(10, {0xDE, 0xAD})),
         kLineHead + "],卡数据[DEAD0000]"},
        {"read, status 0, the largest count", Result(0x21, 0, WithData(255, full)),
         kLineHead + "],卡数据[" + fullHex + "]"},
        {"read, status 2: no data", Result(0x21, 2, WithData(14, {1, 2, 3, 4, 5, 6, 7, 8})), kLine},
        {"write blocks, status 0: no data", Result(0x22, 0, WithData(14, {1, 2, 3, 4, 5, 6, 7, 8})),
         kLine},
        {"change password, status 0", Result(0x23, 0, WithData(6, {})), kLine},
        {"the code byte alone",
         {0x20},
         "接收：读卡器IP地址[0.0.0.0],机号[0],卡无线转输分频比[0],卡号[000000000000]"},
        {"read, the code byte alone",
         {0x21},
         "接收：读卡器IP地址[0.0.0.0],机号[0],卡无线转输分频比[0],卡号[000000000000],卡数据[]"},
        {"largest machine number and divider",
         {0x22, 10, 0, 0, 7, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "接收：读卡器IP地址[10.0.0.7],机号[65535],卡无线转输分频比[255],卡号[FFFFFFFFFFFF]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The line is formed from the buffer alone, without the dispatcher or console state.
        // Whether it is shown at all is a separate decision, tested through PresentCardResult.
        EXPECT_EQ(CardResultLine(ReceiveBuffer(c.datagram)), c.expected);
    }
}

// The expected effects are listed in the order in which they must come; an empty list means that
// the datagram changes nothing.
struct DispatchCase {
    const char* name;
    Bytes datagram;
    Effects expected;
};

void ExpectDispatched(const std::vector<DispatchCase>& cases) {
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so no row depends on the one before it.
        DecodeInputs inputs;
        inputs.machineText = "abc";  // the results send nothing, so need no machine number
        ExpectEffectsAndCardBufferKept(c.datagram, inputs, c.expected);
    }
}

// Copies the text into a string of the effect's own; a std::string_view does not convert to
// std::string implicitly.
MessageEffect Box(std::string_view text) {
    return MessageEffect{std::string(text)};
}

// Memo2 gets the line before the box opens; the rows whose Memo2 stays unchanged give the box
// alone. No result is answered.
TEST(CardResultDecoders, LineBeforeTheBoxAndNoReply) {
    // The count 10 is six card number bytes plus these four. Nearly all rows share this tail, so
    // the same data must appear for the successful read and stay out of the other lines.
    const Bytes data = WithData(10, {0xCA, 0xFE, 0xBA, 0xBE});
    ExpectDispatched({
        {"configuration written",
         Result(0x20, 0, data),
         {ReportEffect{kLine}, Box("写配值块成功！")}},
        {"configuration, status 1 is any other status", Result(0x20, 1, data), {Box(kGoneOrWrong)}},
        {"configuration, password function off",
         Result(0x20, 2, data),
         {ReportEffect{kLine}, Box("此卡未启动密码功能，写卡时无需密码，请重新操作！")}},
        {"configuration needs the password", Result(0x20, 3, data), {Box(kNeedsWritePassword)}},
        {"blocks read", Result(0x21, 0, data), {ReportEffect{kLineHead + "],卡数据[CAFEBABE]"}}},
        {"read, password function off",
         Result(0x21, 2, data),
         {ReportEffect{kLine}, Box("此卡未启动密码功能，读卡时无需密码，请重新操作！")}},
        {"read needs the password",
         Result(0x21, 3, data),
         {Box("此卡读卡时需要密码，请重新操作！")}},
        {"read, status 255", Result(0x21, 255, data), {Box(kGoneOrWrong)}},
        {"blocks written", Result(0x22, 0, data), {ReportEffect{kLine}, Box("写卡成功！")}},
        {"written data read back differ", Result(0x22, 1, data), {Box(kReadBackDiffers)}},
        {"write, password function off",
         Result(0x22, 2, data),
         {ReportEffect{kLine}, Box(kFunctionOff)}},
        {"write, status 4", Result(0x22, 4, data), {Box(kGoneOrWrong)}},
        {"password changed", Result(0x23, 0, data), {ReportEffect{kLine}, Box("修改密码成功！")}},
        {"password change read back differs", Result(0x23, 1, data), {Box(kReadBackDiffers)}},
        {"password change needs the password", Result(0x23, 3, data), {Box(kNeedsWritePassword)}},
        // Status 0 by the zeros past the end.
        {"code byte alone reads status 0",
         {0x22},
         {ReportEffect{
              "接收：读卡器IP地址[0.0.0.0],机号[0],卡无线转输分频比[0],卡号[000000000000]"},
          Box("写卡成功！")}},
    });
}

// The two codes follow different rules: 0x4A counts as done only when the status at offset 7 is 0,
// whereas 0x4B counts as done whatever it carries. A lone 0x4A byte succeeds because the missing
// status reads as zero.
TEST(CardResultDecoders, SetReadBlocksResultAndConfirmation) {
    // Success is a single StatusEffect, with neither a line nor a box, unlike the results of 0x20
    // to 0x23.
    const Effects done{StatusEffect{"设定成功！"}};
    // Offset 7 holds 0x20 here, which is not zero. If 0x4B were judged by a status as 0x4A is,
    // this row would give no effect.
    Bytes legacyText(77, 0x20);  // a cmdShowText4Legacy coming back
    legacyText[0] = 0x4B;
    ExpectDispatched({
        {"0x4A status 0", Result(0x4A, 0, {}), done},
        {"0x4A status 1 changes nothing", Result(0x4A, 1, {}), {}},
        {"0x4A status 255 changes nothing", Result(0x4A, 255, {}), {}},
        {"0x4A code byte alone: status 0", {0x4A}, done},
        {"0x4B alone", {0x4B}, done},
        {"0x4B whatever follows", Result(0x4B, 7, {0xFF, 0xFF}), done},
        {"0x4B four-line text", legacyText, done},
    });
}

}  // namespace
}  // namespace t55::protocol
