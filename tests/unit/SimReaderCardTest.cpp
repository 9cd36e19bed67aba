// Virtual T55x7 cards: what a card's blocks give (number, divider, password mode), cards made
// from definitions, the reader's answers to the console's card commands as the console reads
// them, and the card data reports a reader sends.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/HexText.h"
#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderCardReports.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using protocol::CardPassword;
using protocol::CardRequest;

// Feeds card command datagrams to ApplyDatagram and checks three results together: the event it
// returns, the device state it leaves, and what the console shows for the answer. Apply wraps each
// call with a state of its own, and Console passes the answer to a new ConsoleState, so no case
// depends on an earlier one. Requests are composed from small helpers and turned into bytes by the
// console's encoders; a few datagrams are written by hand or patched to reach layouts the encoders
// do not produce. The last tests go the other way, encoding a reader's reports and decoding them
// through Effects.
constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
constexpr protocol::MachineBytes kOwn{0x02, 0x01};  // machine number 0x0102
constexpr LocalSeconds kNow{std::chrono::seconds(1798000000)};
constexpr CardPassword kPassword{0x5A, 0x3C, 0x9E, 0x71};
// Differs from kPassword in the lowest bit of the last byte only, so a comparison that stops early
// would be noticed.
constexpr CardPassword kWrong{0x5A, 0x3C, 0x9E, 0x70};
// Page 1: block 1 00148040, block 2 11223344, blocks 3 and 4 AAAAAAAA, BBBBBBBB.
constexpr protocol::CardNumber kNumber{0x80, 0x40, 0x11, 0x22, 0x33, 0x44};
// Differs from kNumber in the last byte only, for the same reason: all six bytes must be compared.
constexpr protocol::CardNumber kOtherNumber{0x80, 0x40, 0x11, 0x22, 0x33, 0x45};

// Spaces only group the digits and are removed before parsing. What remains must be whole
// hexadecimal pairs, as the result is dereferenced without a check.
Bytes FromHex(std::string_view spaced) {
    std::string digits(spaced);
    std::erase(digits, ' ');
    return *core::ParseHexPairs(digits);
}

// Comparing text instead of vectors makes a failed check print readable bytes.
std::string Hex(std::span<const std::uint8_t> bytes) {
    return core::BytesToHex(bytes);
}

// Takes the first four bytes, so the text needs at least eight digits.
Block B(std::string_view hex) {
    const Bytes bytes = FromHex(hex);
    Block block{};
    std::copy_n(bytes.begin(), 4, block.begin());
    return block;
}

VirtualReader Reader() {
    VirtualReader reader;
    reader.address = {192, 168, 1, 218};
    reader.mask = {255, 255, 255, 0};
    // 0x0102 is the 258 seen in the expected console texts. On the wire the low byte comes first,
    // as in kOwn.
    reader.machineNo = 0x0102;
    reader.serial = {1, 2, 3, 4};
    return reader;
}

const VirtualReader kReader = Reader();

// Blocks 1 to 6 hold 01010101 to 06060606, block 7 the password.
VirtualCard Card(CardType type, bool passwordMode, std::uint8_t locked = 0) {
    VirtualCard card;
    card.type = type;
    // The two configurations differ only in bit value 0x10, which switches password mode; the
    // divider is 32 in both.
    card.page0[0] = passwordMode ? B("000880F8") : B("000880E8");
    for (std::uint8_t n = 1; n <= 6; ++n) {
        // Each block is filled with its own number, so returned data shows at once which block it
        // came from.
        card.page0[n] = {n, n, n, n};
    }
    // Stored whether or not password mode is on, so reading block 7 gives 5A3C9E71 in both cases.
    card.page0[7] = kPassword;
    card.page1[0] = B("00148040");
    card.page1[1] = B("11223344");
    // A T5557 has just blocks 1 and 2 on page 1; the other two entries stay as the card was
    // created.
    if (type != CardType::T5557) {
        card.page1[2] = B("AAAAAAAA");
        card.page1[3] = B("BBBBBBBB");
    }
    // Bit n locks page-0 block n: 0x04 locks block 2, and 0x81 locks blocks 0 and 7.
    card.locked = locked;
    return card;
}

TEST(SimReaderCard, TheBlocksGiveNumberDividerAndPasswordMode) {
    const VirtualCard card = Card(CardType::T5577, false);
    // The six bytes are the last two of page-1 block 1 (80 40) followed by the four of page-1
    // block 2. The 32-bit number uses block 2 alone.
    EXPECT_EQ(CardNumberOf(card), kNumber);
    EXPECT_EQ(CardNumber32(card), 0x11223344U);
    struct Case {
        const char* config;
        std::uint8_t divider;
        bool passwordMode;
    };
    // The divider is chosen by (configuration >> 18) & 7, an index into 8, 16, 32, 40, 50, 64,
    // 100, 128. For 00140000 the index is 5, which gives 64; for 000880E8 it is 2, which gives 32.
    // FFE3FFEF has just those three bits and the password bit cleared, so it must give 8 and no
    // password mode although its other bits are set.
    const Case cases[] = {
        {"000880E8", 32, false},
        {"000880F8", 32, true},
        {"00000010", 8, true},
        {"00040000", 16, false},
        {"000C0000", 40, false},
        {"00100000", 50, false},
        {"00140000", 64, false},
        {"00180000", 100, false},
        {"001C0000", 128, false},
        // Only bits 12 to 14 choose the divider; bit 11 and bit 15 do not.
        {"FFE3FFEF", 8, false},
        {"00200000", 8, false},
        {"00020000", 8, false},
    };
    for (const Case& c : cases) {
        // Only block 0 is replaced, so a changed result can come from nothing else.
        VirtualCard configured = card;
        configured.page0[0] = B(c.config);
        EXPECT_EQ(DividerRatio(configured), c.divider) << c.config;
        EXPECT_EQ(PasswordMode(configured), c.passwordMode) << c.config;
    }
    EXPECT_EQ(Page1BlockCount(CardType::T5557), 2U);
    EXPECT_EQ(Page1BlockCount(CardType::T5567), 4U);
    EXPECT_EQ(Page1BlockCount(CardType::T5577), 4U);
    EXPECT_EQ(ParseCardType("T5567"), CardType::T5567);
    // An unknown type gives no value instead of a default one. The line above shows that upper
    // case is accepted, and the definitions below use lower case as well.
    EXPECT_EQ(ParseCardType("t5578"), std::nullopt);
}

TEST(SimReaderCard, DefinitionsPlaceCardsWithTheirItems) {
    const std::string base = "ip=10.55.0.7,machine=1,serial=9-8-7-6";
    // Without a card= item the reader starts with an empty field.
    EXPECT_EQ(ParseReaderDefinition(base).card, std::nullopt);

    const ParsedReader plain = ParseReaderDefinition(base + ",card=t5577");
    // Stops before the card is dereferenced and prints the parser's message.
    ASSERT_TRUE(plain.card) << plain.error;
    EXPECT_EQ(plain.card->type, CardType::T5577);
    EXPECT_EQ(plain.card->page0[0], B("000880E8"));
    EXPECT_EQ(plain.card->page0[7], B("00000000"));
    EXPECT_EQ(plain.card->page1[0], B("00148040"));
    EXPECT_EQ(plain.card->page1[1], B("09080706"));  // the reader's serial
    EXPECT_EQ(plain.card->locked, 0);

    // Sets each item once. The 48 digits of card-data= fill blocks 1 to 6 in order, four bytes
    // each; block 0 comes from card-config= and block 7 from card-password=.
    const ParsedReader full = ParseReaderDefinition(
        base +
        ",card=T5557,card-page1=0014804012345678,card-config=000880f8,card-password=5a3c9e71,"
        "card-data=010101010202020203030303040404040505050506060606,card-locked=0+7");
    ASSERT_TRUE(full.card) << full.error;
    // 0+7 sets bits 0 and 7, which is 0x81. Card() already gives the other items, so only the
    // number in page-1 block 2 has to be replaced.
    VirtualCard expected = Card(CardType::T5557, true, 0x81);
    expected.page1[1] = B("12345678");
    EXPECT_EQ(*full.card, expected);
    EXPECT_EQ(CardNumberOf(*full.card), (protocol::CardNumber{0x80, 0x40, 0x12, 0x34, 0x56, 0x78}));

    struct Bad {
        std::string items;
        std::string message;
    };
    // The length of card-page1= depends on the type: two blocks of 8 digits make 16 for a t5557,
    // four blocks make 32 for a t5567. The first such case gives a t5557 the 32 digits of the
    // larger types, and the second gives a t5567 only 16.
    const Bad bad[] = {
        {",card=t5578", "card= takes t5557, t5567 or t5577, not \"t5578\""},
        {",card=t5577,card=t5557", "card= is given more than once"},
        {",card-config=000880E8", "card-config= describes the card and needs card="},
        {",card=t5577,card-colour=red", "unknown card item \"card-colour\""},
        {",card=t5577,card-config=000880E", "card-config= takes 8 hexadecimal digits"},
        {",card=t5577,card-config=000880E8,card-config=000880E8", "card-config= is given more"},
        {",card=t5557,card-page1=00148040123456780000000000000000",
         "card-page1= takes 16 hexadecimal digits for a t5557 (blocks 1 to 2)"},
        {",card=t5567,card-page1=0014804012345678",
         "card-page1= takes 32 hexadecimal digits for a t5567"},
        {",card=t5577,card-data=0101", "card-data= takes 48 hexadecimal digits"},
        {",card=t5577,card-locked=8", "card-locked= takes block numbers 0 to 7"},
        {",card=t5577,card-locked=1+1", "card-locked= takes block numbers 0 to 7 joined by +"},
        {",card=t5577,card-locked=", "card-locked= takes"},
        {",card=t5577,card-password=5a3c9e7g", "card-password= takes 8 hexadecimal digits"},
    };
    for (const Bad& b : bad) {
        const ParsedReader parsed = ParseReaderDefinition(base + b.items);
        // One bad card item refuses the whole definition, so there is no reader either, not just a
        // reader without a card.
        EXPECT_FALSE(parsed.reader) << b.items;
        // Looks for a part of the message, as several table entries hold only its beginning.
        EXPECT_NE(parsed.error.find(b.message), std::string::npos)
            << b.items << ": " << parsed.error;
    }
}

// What one datagram led to: the event returned, and the state as it was left afterwards.
struct Applied {
    DeviceEvent event;
    DeviceState state;
};

Applied Apply(const Bytes& datagram, std::optional<VirtualCard> card,
              std::optional<ReadSetting> setting = std::nullopt) {
    DeviceState state;
    state.card = std::move(card);
    state.readSetting = setting;
    // Changes state in place and so has to run before state is moved into the result.
    DeviceEvent event = ApplyDatagram(kReader, kGuard, state, datagram, kNow);
    return {std::move(event), std::move(state)};
}

// What the console does with a datagram, as texts: "report:...", "message:...", "status:...".
std::vector<std::string> Console(const Bytes& datagram) {
    // Starts empty for each datagram, so the texts depend on that datagram alone.
    protocol::ConsoleState console;
    const protocol::Dispatched dispatched = protocol::DispatchDatagram(datagram, console, {});
    std::vector<std::string> shown;
    for (const protocol::Effect& effect : dispatched.effects) {
        if (const auto* report = std::get_if<protocol::ReportEffect>(&effect)) {
            shown.push_back("report:" + report->text);
        } else if (const auto* message = std::get_if<protocol::MessageEffect>(&effect)) {
            shown.push_back("message:" + message->text);
        } else if (const auto* status = std::get_if<protocol::StatusEffect>(&effect)) {
            shown.push_back("status:" + status->text);
        } else {
            // Keeps an unexpected kind of effect in the list, so that a comparison fails instead
            // of passing over it.
            shown.push_back("other");
        }
    }
    return shown;
}

CardRequest Request() {
    CardRequest request;
    request.machine = kOwn;
    return request;
}

// Takes the request by value and returns it, as ForCard does, so the helpers can be nested:
// ForCard(WithPassword(WriteBlocks(0x02)), kNumber) carries both options.
CardRequest WithPassword(CardRequest request, const CardPassword& password = kPassword) {
    request.password = password;
    return request;
}

CardRequest ForCard(CardRequest request, const protocol::CardNumber& number) {
    request.cardNumber = number;
    return request;
}

// Data goes to the selected blocks in ascending order and not by block number. With mask 0x0A,
// block 1 receives A1A1A1A1 and block 3 receives A2A2A2A2.
CardRequest WriteBlocks(std::uint8_t mask) {
    CardRequest request = Request();
    request.page0Mask = mask;
    request.blockData = FromHex("A1A1A1A1 A2A2A2A2 A3A3A3A3 A4A4A4A4 A5A5A5A5");
    return request;
}

// An initial password, if given, ends up in block 7 together with the new configuration in block
// 0. It is separate from the password that opens a card already in password mode, which
// WithPassword adds.
CardRequest WriteConfig(const char* config, std::optional<CardPassword> initial = std::nullopt) {
    CardRequest request = Request();
    request.configuration = B(config);
    request.initialPassword = initial;
    return request;
}

// The old password travels in its own field, not in the password option the other commands use.
CardRequest ChangePassword(const CardPassword& old, const CardPassword& next) {
    CardRequest request = Request();
    request.oldPassword = old;
    request.newPassword = next;
    return request;
}

// Every card command against cards with and without password mode, locked blocks, other card
// numbers and no card: the status, what became of the card, and what the console shows.
TEST(SimReaderCard, CardCommandsAnswerWithTheStatusOfWhatTheyDid) {
    const VirtualCard open = Card(CardType::T5577, false);
    const VirtualCard guarded = Card(CardType::T5577, true);
    // Works on its own copy of the card, so open and guarded stay as they are for the later cases.
    const auto written = [](VirtualCard card, std::initializer_list<std::pair<int, Block>> blocks) {
        for (const auto& [n, value] : blocks) {
            card.page0[static_cast<std::size_t>(n)] = value;
        }
        return card;
    };
    // The line the console prints for a result that names the card. 32 is the divider from block
    // 0, and the number is kNumber in hexadecimal.
    const std::string line =
        "report:接收：读卡器IP地址[192.168.1.218],机号[258],卡无线转输分频比[32],"
        "卡号[804011223344]";
    const std::string nothing =
        "report:接收：读卡器IP地址[192.168.1.218],机号[258],"
        "卡无线转输分频比[0],卡号[000000000000]";
    struct Case {
        const char* name;
        Bytes datagram;
        std::optional<VirtualCard> card;
        // What happened at the card. It is checked apart from the event's outcome, which says only
        // whether the datagram was carried out.
        CardOutcome outcome;
        std::optional<VirtualCard> after;  // nullopt: as before
        // In the table, Done and PasswordModeOff show the report line before the message; the
        // other outcomes show the message alone.
        std::vector<std::string> console;
    };
    // A write is all or nothing: mask 0x06 on a card with block 2 locked (0x04) leaves block 1
    // unchanged too, while mask 0x0A with blocks 2 and 7 locked (0x84) succeeds because it selects
    // neither. A password sent to a card without password mode is refused, not ignored. After a
    // configuration write the answer carries the new divider: 001C80F8 gives 128, not the former
    // 32.
    const Case cases[] = {
        {"write blocks 1 and 3, no password",
         protocol::EncodeWriteBlocks(WriteBlocks(0x0A), kGuard),
         open,
         CardOutcome::Done,
         written(open, {{1, B("A1A1A1A1")}, {3, B("A2A2A2A2")}}),
         {line, "message:写卡成功！"}},
        {"write block 7 without password: the password changes",
         protocol::EncodeWriteBlocks(WriteBlocks(0x80), kGuard),
         open,
         CardOutcome::Done,
         written(open, {{7, B("A1A1A1A1")}}),
         {line, "message:写卡成功！"}},
        {"write with a password, password mode off",
         protocol::EncodeWriteBlocks(WithPassword(WriteBlocks(0x02)), kGuard),
         open,
         CardOutcome::PasswordModeOff,
         std::nullopt,
         {line, "message:此卡未启动密码功能！"}},
        {"write without a password, password mode on",
         protocol::EncodeWriteBlocks(WriteBlocks(0x02), kGuard),
         guarded,
         CardOutcome::NeedsPassword,
         std::nullopt,
         {"message:此卡写卡时需要密码，请重新操作！"}},
        {"write with a wrong password",
         protocol::EncodeWriteBlocks(WithPassword(WriteBlocks(0x02), kWrong), kGuard),
         guarded,
         CardOutcome::WrongPassword,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
        {"write with the password",
         protocol::EncodeWriteBlocks(WithPassword(WriteBlocks(0x42)), kGuard),
         guarded,
         CardOutcome::Done,
         written(guarded, {{1, B("A1A1A1A1")}, {6, B("A2A2A2A2")}}),
         {line, "message:写卡成功！"}},
        {"write to a locked block writes none of them",
         protocol::EncodeWriteBlocks(WriteBlocks(0x06), kGuard),
         Card(CardType::T5577, false, 0x04),
         CardOutcome::ReadBackDiffers,
         std::nullopt,
         {"message:写入数据与读出数据不一致，密码块可能已被锁定！"}},
        {"write the blocks beside a locked one",
         protocol::EncodeWriteBlocks(WriteBlocks(0x0A), kGuard),
         Card(CardType::T5577, false, 0x84),
         CardOutcome::Done,
         written(Card(CardType::T5577, false, 0x84), {{1, B("A1A1A1A1")}, {3, B("A2A2A2A2")}}),
         {line, "message:写卡成功！"}},
        {"no card in the field",
         protocol::EncodeWriteBlocks(WriteBlocks(0x02), kGuard),
         std::nullopt,
         CardOutcome::NoCard,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
        {"restricted to another card",
         protocol::EncodeWriteBlocks(ForCard(WriteBlocks(0x02), kOtherNumber), kGuard),
         open,
         CardOutcome::OtherCard,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
        {"restricted to this card",
         protocol::EncodeWriteBlocks(ForCard(WithPassword(WriteBlocks(0x02)), kNumber), kGuard),
         guarded,
         CardOutcome::Done,
         written(guarded, {{1, B("A1A1A1A1")}}),
         {line, "message:写卡成功！"}},
        {"configuration",
         protocol::EncodeWriteConfigBlock(WriteConfig("000880F8"), kGuard),
         open,
         CardOutcome::Done,
         written(open, {{0, B("000880F8")}}),
         {line, "message:写配值块成功！"}},
        {"configuration with an initial password",
         protocol::EncodeWriteConfigBlock(WriteConfig("001C80F8", CardPassword{2, 4, 6, 8}),
                                          kGuard),
         open,
         CardOutcome::Done,
         written(open, {{0, B("001C80F8")}, {7, B("02040608")}}),
         {"report:接收：读卡器IP地址[192.168.1.218],机号[258],卡无线转输分频比[128],"
          "卡号[804011223344]",
          "message:写配值块成功！"}},
        {"configuration with a password, password mode off",
         protocol::EncodeWriteConfigBlock(WithPassword(WriteConfig("000880F8")), kGuard),
         open,
         CardOutcome::PasswordModeOff,
         std::nullopt,
         {line, "message:此卡未启动密码功能，写卡时无需密码，请重新操作！"}},
        {"configuration without a password, password mode on",
         protocol::EncodeWriteConfigBlock(WriteConfig("000880E8"), kGuard),
         guarded,
         CardOutcome::NeedsPassword,
         std::nullopt,
         {"message:此卡写卡时需要密码，请重新操作！"}},
        {"configuration leaving password mode, with the password",
         protocol::EncodeWriteConfigBlock(WithPassword(WriteConfig("000880E8")), kGuard),
         guarded,
         CardOutcome::Done,
         written(guarded, {{0, B("000880E8")}}),
         {line, "message:写配值块成功！"}},
        {"configuration with an initial password, block 7 locked",
         protocol::EncodeWriteConfigBlock(WriteConfig("000880F8", CardPassword{2, 4, 6, 8}),
                                          kGuard),
         Card(CardType::T5577, false, 0x80),
         CardOutcome::ReadBackDiffers,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
        {"change the password",
         protocol::EncodeChangeCardPassword(ChangePassword(kPassword, {0x12, 0x34, 0x56, 0x78}),
                                            kGuard),
         guarded,
         CardOutcome::Done,
         written(guarded, {{7, B("12345678")}}),
         {line, "message:修改密码成功！"}},
        {"change the password, wrong old one",
         protocol::EncodeChangeCardPassword(ChangePassword(kWrong, {0x12, 0x34, 0x56, 0x78}),
                                            kGuard),
         guarded,
         CardOutcome::WrongPassword,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
        {"change the password, password mode off",
         protocol::EncodeChangeCardPassword(ChangePassword(kPassword, {0x12, 0x34, 0x56, 0x78}),
                                            kGuard),
         open,
         CardOutcome::PasswordModeOff,
         std::nullopt,
         {line, "message:此卡未启动密码功能！"}},
        {"change the password, block 7 locked",
         protocol::EncodeChangeCardPassword(ChangePassword(kPassword, {0x12, 0x34, 0x56, 0x78}),
                                            kGuard),
         Card(CardType::T5577, true, 0x80),
         CardOutcome::ReadBackDiffers,
         std::nullopt,
         {"message:写入数据与读出数据不一致，密码块可能已被锁定！"}},
        {"change the password of another card",
         protocol::EncodeChangeCardPassword(
             ForCard(ChangePassword(kPassword, {0x12, 0x34, 0x56, 0x78}), kOtherNumber), kGuard),
         guarded,
         CardOutcome::OtherCard,
         std::nullopt,
         {"message:卡不在感应区或密码错！！！"}},
    };
    for (const Case& c : cases) {
        const Applied a = Apply(c.datagram, c.card);
        // Applied is expected even where the card refuses: the reader understood the command and
        // answers with a status.
        ASSERT_EQ(a.event.outcome, Outcome::Applied) << c.name << ": " << a.event.detail;
        EXPECT_EQ(a.event.card, c.outcome) << c.name;
        // Without an after card the state must equal the one before, which for an empty field
        // means that there is still no card.
        EXPECT_EQ(a.state.card, c.after ? c.after : c.card) << c.name;
        // A result without block data has 16 bytes: code 1, address 4, machine number 2, status 1,
        // divider 1, count 1 and card number 6. That puts the status in byte 7.
        ASSERT_EQ(a.event.answer.size(), 16U) << c.name;
        // The answer repeats the command's code, which tells the console which command it belongs
        // to.
        EXPECT_EQ(a.event.answer[0], c.datagram[0]) << c.name;
        EXPECT_EQ(a.event.answer[7], StatusOf(c.outcome)) << c.name;
        EXPECT_EQ(Console(a.event.answer), c.console) << c.name;
    }
}

TEST(SimReaderCard, AReadReturnsTheSelectedBlocksInOrder) {
    // Left open after the last bracket, so that each case can append its data and the closing
    // bracket.
    const std::string start =
        "report:接收：读卡器IP地址[192.168.1.218],机号[258],"
        "卡无线转输分频比[32],卡号[804011223344],卡数据[";
    struct Case {
        const char* name;
        CardType type;
        std::uint8_t page0;
        // Bit n selects page-1 block n, so 0x02 is block 1 and 0x1E is blocks 1 to 4. The mask for
        // page 0 counts from block 0, so 0x81 there means blocks 0 and 7.
        std::uint8_t page1;
        std::string data;  // upper case, as the console shows it
    };
    const Case cases[] = {
        {"blocks 0 and 7, page-1 block 1", CardType::T5577, 0x81, 0x02, "000880E85A3C9E7100148040"},
        {"every block of a T5577", CardType::T5577, 0xFF, 0x1E,
         "000880E8010101010202020203030303040404040505050506060606"
         "5A3C9E710014804011223344AAAAAAAABBBBBBBB"},
        {"page-1 blocks a T5557 lacks are left out", CardType::T5557, 0x00, 0x1E,
         "0014804011223344"},
        {"page-1 bits 0 and 5 to 7 name no block", CardType::T5577, 0x04, 0xE1, "02020202"},
        {"nothing selected", CardType::T5577, 0x00, 0x00, ""},
    };
    for (const Case& c : cases) {
        CardRequest request = Request();
        request.page0Mask = c.page0;
        request.page1Mask = c.page1;
        Bytes datagram = protocol::EncodeReadBlocks(request);
        // Without the card number and password options, the page-1 mask is the last byte of a read
        // command and can be overwritten in place.
        datagram[datagram.size() - 1] = c.page1;  // the encoder drops bits 0 and 5 to 7
        const Applied a = Apply(datagram, Card(c.type, false));
        ASSERT_EQ(a.event.card, CardOutcome::Done) << c.name;
        // Reading must leave the card as it was.
        EXPECT_EQ(a.state.card, Card(c.type, false)) << c.name;
        // Two hexadecimal digits make one byte. The first case has 24 digits, so its answer has 16
        // + 12 = 28 bytes.
        ASSERT_EQ(a.event.answer.size(), 16 + c.data.size() / 2) << c.name;
        // The count covers the six bytes of the card number and the data, so it is 18 for the
        // first case and 6 when nothing is selected.
        EXPECT_EQ(a.event.answer[9], 6 + c.data.size() / 2) << c.name;
        // With nothing selected the console still prints the data field, with empty brackets.
        EXPECT_EQ(Console(a.event.answer), std::vector<std::string>{start + c.data + "]"})
            << c.name;
    }
    // The whole result, byte by byte: address, machine number, status, divider, count, number.
    CardRequest withPassword = WithPassword(Request());
    withPassword.page0Mask = 0x02;
    const Applied a = Apply(protocol::EncodeReadBlocks(ForCard(withPassword, kNumber)),
                            Card(CardType::T5567, true));
    // The count 0a is 10: six bytes of card number and the four bytes of block 1. 20 is the
    // divider 32 in hexadecimal.
    EXPECT_EQ(Hex(a.event.answer), Hex(FromHex("21 c0a801da 0201 00 20 0a 804011223344 01010101")));
    // Refused reads carry no data, and read nothing.
    const Applied refused =
        Apply(protocol::EncodeReadBlocks(withPassword), Card(CardType::T5567, false));
    EXPECT_EQ(refused.event.card, CardOutcome::PasswordModeOff);
    // The refusal still carries the divider and the card number, with status 02 and a count of 06,
    // so the console can name the card in its report line.
    EXPECT_EQ(Hex(refused.event.answer), Hex(FromHex("21 c0a801da 0201 02 20 06 804011223344")));
    EXPECT_EQ(Console(refused.event.answer),
              (std::vector<std::string>{
                  "report:接收：读卡器IP地址[192.168.1.218],机号[258],卡无线转输分频比[32],"
                  "卡号[804011223344]",
                  "message:此卡未启动密码功能，读卡时无需密码，请重新操作！"}));
    // The opposite refusal: the card is in password mode and the command brings no password.
    // Nothing is selected either, so the check comes before the question of what to read.
    EXPECT_EQ(Apply(protocol::EncodeReadBlocks(Request()), Card(CardType::T5567, true)).event.card,
              CardOutcome::NeedsPassword);
}

// The bytes a reader reads past what the console sends: block 0 in a write, page-1 blocks, and
// option bits that do not apply to the code.
TEST(SimReaderCard, AWriteNeverTouchesBlock0OrPage1) {
    const VirtualCard card = Card(CardType::T5577, false);
    // Mask 0x03 with page-1 mask 0x06: data for blocks 0 and 1, then the guard.
    const Bytes write = FromHex("22 0201 00 03 06 EEEEEEEE A1A1A1A1 11223344");
    // The data for block 0 is taken from the datagram and dropped. If it were not counted,
    // EEEEEEEE would land in block 1 and the guard would be read from the wrong place. The page-1
    // mask brings no data at all, so the guard follows directly after the two blocks.
    const Applied a = Apply(write, card);
    ASSERT_EQ(a.event.card, CardOutcome::Done) << a.event.detail;
    VirtualCard expected = card;
    expected.page0[1] = B("A1A1A1A1");
    EXPECT_EQ(a.state.card, expected);
    // 0x23 has no password option: bit 1 does not make its layout longer.
    const Bytes change = FromHex("23 0201 02 5A3C9E71 12345678 11223344");
    // The layout is 16 bytes: code, machine number, options, old password, new password and guard.
    // Four more bytes for an option would make this datagram too short.
    const Applied changed = Apply(change, Card(CardType::T5577, true));
    EXPECT_EQ(changed.event.card, CardOutcome::Done) << changed.event.detail;
    EXPECT_EQ(changed.state.card->page0[7], B("12345678"));
}

TEST(SimReaderCard, TheReadSettingIsStoredAndConfirmed) {
    CardRequest request = Request();
    // The password and the switch for using it are separate fields; the second half of the test
    // sends one without the other.
    request.password = kPassword;
    request.usePassword = true;
    request.page0Mask = 0x86;
    request.page1Mask = 0x06;
    // The setting belongs to the reader, so it is accepted with no card in the field.
    const Applied a = Apply(protocol::EncodeSetReadBlocks(request, kGuard), std::nullopt);
    ASSERT_EQ(a.event.outcome, Outcome::Applied) << a.event.detail;
    EXPECT_EQ(a.event.command, DeviceCommand::SetReadBlocks);
    EXPECT_EQ(a.state.readSetting, (ReadSetting{true, kPassword, 0x86, 0x06}));
    // Only code, address, machine number and status: this answer has no divider, count or card
    // number.
    EXPECT_EQ(Hex(a.event.answer), Hex(FromHex("4a c0a801da 0201 00")));
    EXPECT_EQ(Console(a.event.answer), std::vector<std::string>{"status:设定成功！"});

    request.usePassword = false;
    Bytes odd = protocol::EncodeSetReadBlocks(request, kGuard);
    // Byte 9 is the page-1 mask. Of 0xFF, only the bits for blocks 1 to 4 are stored, which is
    // 0x1E.
    odd[9] = 0xFF;  // page-1 bits beyond blocks 1 to 4
    // The password is stored even though it is not to be used.
    EXPECT_EQ(Apply(odd, std::nullopt).state.readSetting,
              (ReadSetting{false, kPassword, 0x86, 0x1E}));
}

// The guarded card commands change nothing and answer nothing with a wrong guard; 0x21 carries
// none.
TEST(SimReaderCard, GuardedCardCommandsNeedTheWriteGuard) {
    // Differs from kGuard in one bit of the last byte.
    const protocol::WriteGuard other{0x11, 0x22, 0x33, 0x45};
    CardRequest setting = Request();
    setting.page0Mask = 0x02;
    // One command for each code that carries a guard. Apart from the guard, each is complete, so a
    // refusal cannot be caused by its length.
    const Bytes commands[] = {
        protocol::EncodeSetReadBlocks(setting, other),
        protocol::EncodeWriteConfigBlock(WriteConfig("000880F8"), other),
        protocol::EncodeWriteBlocks(WriteBlocks(0x02), other),
        protocol::EncodeChangeCardPassword(ChangePassword(kPassword, kPassword), other),
    };
    for (const Bytes& command : commands) {
        const Applied a = Apply(command, Card(CardType::T5577, false));
        EXPECT_EQ(a.event.outcome, Outcome::Ignored) << Hex(command);
        EXPECT_EQ(a.event.reason, IgnoredBecause::WriteGuard) << Hex(command);
        EXPECT_TRUE(a.event.answer.empty()) << Hex(command);
        // No card outcome at all, unlike a refusal by the card: the command is dropped before it
        // gets that far.
        EXPECT_EQ(a.event.card, std::nullopt) << Hex(command);
        EXPECT_EQ(a.state.card, Card(CardType::T5577, false)) << Hex(command);
        EXPECT_EQ(a.state.readSetting, std::nullopt) << Hex(command);
    }
    // Another machine number is not the reader's business at all.
    CardRequest elsewhere = WriteBlocks(0x02);
    // Low byte first this is 0x0103, one above the reader's own number. The guard is right, so the
    // outcome shows that the machine number alone decides.
    elsewhere.machine = {0x03, 0x01};
    EXPECT_EQ(Apply(protocol::EncodeWriteBlocks(elsewhere, kGuard), Card(CardType::T5577, false))
                  .event.outcome,
              Outcome::OtherMachine);
}

// Cut anywhere before the end of the layout its options call for, a card command is refused and
// changes nothing; a longer one is read up to its layout.
TEST(SimReaderCard, CardCommandsShorterThanTheirLayoutAreIgnored) {
    CardRequest setting = WithPassword(Request());
    setting.page0Mask = 0x06;
    CardRequest read = ForCard(WithPassword(Request()), kNumber);
    read.page0Mask = 0x06;
    read.page1Mask = 0x02;
    // Each code appears with its options, and all but the read setting without them too, because
    // the options change the length the reader must expect.
    const Bytes commands[] = {
        protocol::EncodeSetReadBlocks(setting, kGuard),
        protocol::EncodeWriteConfigBlock(
            ForCard(WithPassword(WriteConfig("000880F8", CardPassword{2, 4, 6, 8})), kNumber),
            kGuard),
        protocol::EncodeWriteConfigBlock(WriteConfig("000880E8"), kGuard),
        protocol::EncodeReadBlocks(read),
        protocol::EncodeReadBlocks(Request()),
        protocol::EncodeWriteBlocks(ForCard(WithPassword(WriteBlocks(0x7E)), kNumber), kGuard),
        protocol::EncodeWriteBlocks(WriteBlocks(0x02), kGuard),
        protocol::EncodeChangeCardPassword(ForCard(ChangePassword(kPassword, kWrong), kNumber),
                                           kGuard),
        protocol::EncodeChangeCardPassword(ChangePassword(kPassword, kWrong), kGuard),
    };
    for (const Bytes& command : commands) {
        // In password mode, so that the commands with the right password would change it if a cut
        // one were carried out.
        const VirtualCard card = Card(CardType::T5577, true);
        // Three bytes are the code and the machine number; from there on the datagram is known to
        // be for this reader, and each shorter length up to the full one must be refused.
        for (std::size_t size = 3; size < command.size(); ++size) {
            const Bytes prefix(command.begin(), command.begin() + static_cast<long>(size));
            const Applied a = Apply(prefix, card);
            ASSERT_EQ(a.event.outcome, Outcome::Ignored) << Hex(command) << ", " << size;
            // The reason must be the length. A cut command ends in bytes that could otherwise be
            // taken for a wrong guard.
            EXPECT_EQ(a.event.reason, IgnoredBecause::TooShort) << Hex(command) << ", " << size;
            EXPECT_TRUE(a.event.answer.empty()) << Hex(command) << ", " << size;
            EXPECT_EQ(a.state.card, card) << Hex(command) << ", " << size;
            EXPECT_EQ(a.state.readSetting, std::nullopt) << Hex(command) << ", " << size;
        }
        Bytes longer = command;
        // Filler after the layout must not be read as data or as the guard.
        longer.insert(longer.end(), 5, 0xEE);
        for (const Bytes& whole : {command, longer}) {
            const Applied a = Apply(whole, card);
            // Only the acceptance of the datagram is checked here. Some of these commands carry no
            // password and are refused by the card, which still counts as applied.
            EXPECT_EQ(a.event.outcome, Outcome::Applied) << Hex(whole) << ": " << a.event.detail;
            EXPECT_FALSE(a.event.answer.empty()) << Hex(whole);
        }
    }
    // Options 0x03 ask for a card number and a password. Code 1, machine number 2, options 1, card
    // number 6, password 4, two masks and guard 4 make 20 bytes. The masks themselves have not
    // arrived, so no block data is counted.
    const Applied cut = Apply(FromHex("22 0201 03 804011"), Card(CardType::T5577, true));
    EXPECT_EQ(cut.event.detail, "0x22 with options 0x03 needs 20 bytes; 7 came");
}

// Keeps the effects themselves, where Console turns them into texts, so that the tests can look at
// one effect by its type.
std::vector<protocol::Effect> Effects(const Bytes& report) {
    protocol::ConsoleState console;
    protocol::DecodeInputs inputs;
    inputs.machineText = "1";
    return protocol::DispatchDatagram(report, console, inputs).effects;
}

std::string ReportText(const std::vector<protocol::Effect>& effects) {
    for (const protocol::Effect& effect : effects) {
        if (const auto* report = std::get_if<protocol::ReportEffect>(&effect)) {
            return report->text;
        }
    }
    // A text that no report has, so a missing report shows up in the failed comparison.
    return "(none)";
}

TEST(SimReaderCard, TheBlocksReportCarriesTheReadSettingsBlocks) {
    const VirtualCard open = Card(CardType::T5577, false);
    const VirtualCard guarded = Card(CardType::T5577, true);
    const VirtualCard t5557 = Card(CardType::T5557, false);
    struct Case {
        const char* name;
        // A reference, so the cards must be declared before the table and outlive it.
        const VirtualCard& card;
        std::optional<ReadSetting> setting;
        // The page-1 mask is the high byte and the page-0 mask the low one: 0x12 and 0x82 give
        // 0x1282.
        std::uint16_t flags;
    };
    // Without a setting, page-1 blocks 1 and 2 are sent, which is 0x0600. A card in password mode
    // that is read with a wrong password or none gives only page-1 block 1, 0x0200, whatever the
    // setting selects. For a T5557 the mask 0x1E is cut to 0x06, the blocks it has.
    const Case cases[] = {
        {"no setting: the card number's blocks", open, std::nullopt, 0x0600},
        {"the setting's blocks", open, ReadSetting{false, {}, 0x82, 0x12}, 0x1282},
        {"password mode, the setting's password", guarded, ReadSetting{true, kPassword, 0x82, 0x02},
         0x0282},
        {"password mode, a wrong password", guarded, ReadSetting{true, kWrong, 0x82, 0x02}, 0x0200},
        {"password mode, reading without it", guarded, ReadSetting{false, kPassword, 0x82, 0x02},
         0x0200},
        {"a T5557 has no page-1 blocks 3 and 4", t5557, ReadSetting{false, {}, 0x00, 0x1E}, 0x0600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CardBlocksFlags(c.card, c.setting), c.flags) << c.name;
    }
    const Bytes report =
        EncodeCardBlocksReport(kReader, 9, open, ReadSetting{false, {}, 0x82, 0x12});
    // The packet number 9 and the flags go out low byte first, as 0900 and 8212. Mask 0x82 selects
    // blocks 1 and 7, and 0x12 selects page-1 blocks 1 and 4; their data follows in that order,
    // page 0 before page 1.
    EXPECT_EQ(Hex(report), Hex(FromHex("d5 c0a801da 0201 0900 8212 20 804011223344 01010101 "
                                       "5a3c9e71 00148040 bbbbbbbb")));
    const auto effects = Effects(report);
    // The console prints the flags high byte first again, as 1282, and joins the blocks without
    // separators.
    EXPECT_EQ(ReportText(effects),
              "接收：读卡器IP地址[192.168.1.218],机号[258],数据包序号[9],有效块标志[1282],"
              "卡无线转输分频比[32],卡号[804011223344],卡数据[010101015A3C9E7100148040BBBBBBBB]");
}

TEST(SimReaderCard, AreaAndSectorReportsShowTheCardSerial) {
    const Bytes data(48, 0x5C);
    const Bytes areaRead = EncodeCardAreaReadReport(kReader, 0x11223344, 3, 0, data);
    // 14 bytes of header and the 48 bytes of data.
    ASSERT_EQ(areaRead.size(), 62U);
    const auto readEffects = Effects(areaRead);
    EXPECT_EQ(ReportText(readEffects),
              "接收：读卡器IP地址[192.168.1.218],机号[258],共接收到卡号[11223344]的1个区返回,"
              "其中[3]区返回代码为[0],卡内数据如下");

    const Bytes update = EncodeCardAreaUpdateReport(kReader, protocol::areaUpdate::kPasswordChanged,
                                                    0x11223344, 2, 12);
    // The card serial is sent low byte first, so 0x11223344 appears as 44332211. The area 2 and
    // the code 12 (0c) close the report.
    EXPECT_EQ(Hex(update), Hex(FromHex("cd 3a c0a801da 020100 44332211 02 0c")));
    const auto updateEffects = Effects(update);
    // The message is read by its position, so the number of effects has to be certain first.
    // std::get throws if the second effect is of another kind, which fails the test.
    ASSERT_EQ(updateEffects.size(), 2U);
    EXPECT_EQ(std::get<protocol::MessageEffect>(updateEffects[1]).text,
              "更改卡第2区密码：卡号[11223344],提示：旧密码不正确！");

    const Bytes sectors = EncodeSectorDataReport(kReader, 4, 1, 0, 1, 0x11223344, data);
    // Compares only the 16 bytes before the data. The packet number 4 is sent as 0400 and the
    // serial again with its low byte first.
    EXPECT_EQ(Hex(Bytes(sectors.begin(), sectors.begin() + 16)),
              Hex(FromHex("c3 c0a801da 0201 0400 01 00 01 44332211")));
    const auto sectorEffects = Effects(sectors);
    ASSERT_EQ(sectorEffects.size(), 3U);
    // The console turns the byte order back, so the serial is shown as it was given to the
    // encoder.
    EXPECT_EQ(std::get<protocol::CardEffect>(sectorEffects[1]).text, "11223344");
}

}  // namespace
}  // namespace t55::sim
