// Integer and hexadecimal texts, the numeric-edit checks and the main window's check sequences.
#include <gtest/gtest.h>

#include <limits>

#include "core/Validation.h"

namespace t55::core {
namespace {

// Checks how typed texts become numbers and how the numeric edits of the window are judged. The
// first tests fix the integer and hexadecimal grammars and the two-byte form of a value. The field
// checks build on these: each gives either nothing, meaning accepted, or a failure that carries
// the message, the field and what to do with the field's text. The last tests put the field checks
// in their command order and turn four octet texts into an address. Note that an empty optional
// means refused for a text's value but accepted for a check.
struct IntegerCase {
    const char* text;
    std::optional<std::int32_t> value;
};

TEST(IntegerText, AcceptsExactlyTheIntegerTexts) {
    // Leading spaces, one sign and the prefixes $, x and 0x are taken. Hexadecimal digits are read
    // as a 32-bit pattern, so $FFFFFFFF is -1 and -$FFFFFFFF is 1, while -$80000000 stays the
    // minimum because its negation does not fit. Decimal texts outside the 32-bit range are
    // refused instead of wrapping.
    const IntegerCase cases[] = {
        {"0", 0},
        {"00000", 0},
        {"12", 12},
        {" 12", 12},
        {"    7", 7},
        {"+5", 5},
        {"-1", -1},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"000000000002147483647", 2147483647},
        {"x1F", 31},
        {"X1f", 31},
        {"$FFFF", 65535},
        {"0xFF", 255},
        {"0X10", 16},
        {"-$10", -16},
        {"+$10", 16},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$80000000", std::numeric_limits<std::int32_t>::min()},
        {"$00000000FFFFFFFF", -1},  // leading zeros are not significant
        {" -0x1", -1},
        // Refused.
        {"", std::nullopt},
        {" ", std::nullopt},
        {"12 ", std::nullopt},
        {"\t12", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"x", std::nullopt},
        {"$1FFFFFFFF", std::nullopt},  // nine significant digits
        {"$G", std::nullopt},
        {"0x 1", std::nullopt},
        {"$-1", std::nullopt},
        {"00x1", std::nullopt},
        {"0b101", std::nullopt},
        {"１２", std::nullopt},  // full-width digits
        {"12\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes make leading and trailing blanks visible in a failure.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(IntegerTextValue(c.text), c.value);
        // IsNumber has to agree with the conversion on each row, or a text could pass a check and
        // then fail to convert.
        EXPECT_EQ(IsNumber(c.text), c.value.has_value());
    }
    // The length is given because a plain C string would end at the NUL and be read as the valid
    // text "1".
    EXPECT_FALSE(IsNumber(std::string_view("1\0", 2)));
}

TEST(IntegerText, ConversionOfANonIntegerTextFails) {
    EXPECT_EQ(ValueOfIntegerText(" 12"), 12);
    // Written as try and catch because the message must quote the rejected text, and EXPECT_THROW
    // does not hand out the exception.
    try {
        ValueOfIntegerText("12a");
        FAIL() << "no ConversionError";
    } catch (const ConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("12a"), std::string::npos);
    }
    EXPECT_THROW(ValueOfIntegerText(""), ConversionError);
    EXPECT_EQ(ValueOfHexText("00ff"), 0xFFU);
    // The hexadecimal form takes bare digits only, so the prefix that the integer form accepts is
    // an error here.
    EXPECT_THROW(ValueOfHexText("0x1"), ConversionError);
}

TEST(HexTextRule, AcceptsDigitsOnlyWithEightSignificant) {
    // Only significant digits count towards the limit of eight: "000FFFFFFFF" has eleven
    // characters and passes, while "123456789" has nine significant ones and fails.
    for (const char* good : {"1f", "1F", "0", "FFFFFFFF", "000FFFFFFFF", "00000000000001"}) {
        EXPECT_TRUE(IsHexNumber(good)) << good;
    }
    for (const char* bad : {"", " 1F", "1F ", "0x1F", "$1F", "-1", "1G", "123456789", "1 2"}) {
        EXPECT_FALSE(IsHexNumber(bad)) << bad;
    }
}

TEST(TwoByteRule, LowByteFirstTruncatingTowardZero) {
    const struct {
        std::int32_t value;
        std::array<std::uint8_t, 2> bytes;
    } cases[] = {
        {0, {0x00, 0x00}},      {1, {0x01, 0x00}},
        {0x1234, {0x34, 0x12}}, {65535, {0xFF, 0xFF}},
        {65536, {0x00, 0x00}},  {-5, {0xFB, 0x00}},
        {-256, {0x00, 0xFF}},   {-300, {0xD4, 0xFF}},
        {-1, {0xFF, 0x00}},     {std::numeric_limits<std::int32_t>::min(), {0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TwoByteValue(c.value), c.bytes) << c.value;
    }
    EXPECT_EQ(MachineNumberOf("$FFFF"), 0xFFFF);
    EXPECT_THROW(MachineNumberOf("abc"), ConversionError);
}

TEST(TrimBlanks, RemovesControlCharactersAndSpacesAtBothEnds) {
    EXPECT_EQ(TrimBlanks(" \t\r\n12 \x01"), "12");
    EXPECT_EQ(TrimBlanks("   "), "");
    EXPECT_EQ(TrimBlanks("a b"), "a b");
    // The bytes have to be compared as unsigned: as signed characters they are negative and would
    // count as lying below the space.
    EXPECT_EQ(TrimBlanks("\xE3\x80\x80"), "\xE3\x80\x80");  // the ideographic space stays
}

// Pairs an edit's text with the whole expected result; an empty optional stands for an accepted
// text.
struct FieldCase {
    const char* text;
    CheckResult expected;
};

// Fills in the field, which is the same in all machine number failures.
CheckFailure MachineFailure(const char* message, FieldAction action) {
    return {message, Field::MachineNumber, action};
}

TEST(CheckMachineNo, MessagesAndFieldTreatment) {
    // The steps run in order: empty, not a number, too large. A text of blanks counts as empty,
    // but "12 " gets the number message. There is an upper limit only, so -1 passes.
    const FieldCase cases[] = {
        {"00000", std::nullopt},
        {" 12", std::nullopt},
        {"-1", std::nullopt},
        {"$FFFF", std::nullopt},
        {"0xFF", std::nullopt},
        {"65535", std::nullopt},
        {"", MachineFailure("机号不能为空", FieldAction::Empty)},
        {"   ", MachineFailure("机号不能为空", FieldAction::Empty)},
        {"\t", MachineFailure("机号不能为空", FieldAction::Empty)},
        {"12 ", MachineFailure("机号必须为数字", FieldAction::SelectAll)},
        {"abc", MachineFailure("机号必须为数字", FieldAction::SelectAll)},
        {"１", MachineFailure("机号必须为数字", FieldAction::SelectAll)},
        {"65536", MachineFailure("机号不能大于65535", FieldAction::SelectAll)},
        {"99999", MachineFailure("机号不能大于65535", FieldAction::SelectAll)},
        {"$10000", MachineFailure("机号不能大于65535", FieldAction::SelectAll)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(CheckMachineNo(c.text), c.expected);
    }
}

TEST(CheckRelayTime, MessagesAndLimit) {
    // The limit itself is allowed: 65535 passes and 65536 is the first value refused.
    EXPECT_EQ(CheckRelayTime("300"), std::nullopt);
    EXPECT_EQ(CheckRelayTime("65535"), std::nullopt);
    EXPECT_EQ(CheckRelayTime(" "),
              (CheckFailure{"时间长输入框不能为空", Field::RelayTime, FieldAction::Empty}));
    EXPECT_EQ(CheckRelayTime("3s"),
              (CheckFailure{"时间长输入必须为数字", Field::RelayTime, FieldAction::SelectAll}));
    EXPECT_EQ(CheckRelayTime("65536"), (CheckFailure{"时间长输入不能大于65535，为65535是表示久永",
                                                     Field::RelayTime, FieldAction::SelectAll}));
}

TEST(CheckDestinationOctets, StopsAtTheFirstFailingEdit) {
    EXPECT_EQ(CheckDestinationOctets({"192", "168", "1", "218"}), std::nullopt);
    // Octets too have only an upper limit at this stage, so "-3" passes; DestinationAddress is
    // what turns negative octets down.
    EXPECT_EQ(CheckDestinationOctets({"0", "$FF", " 1", "-3"}), std::nullopt);
    EXPECT_EQ(
        CheckDestinationOctets({"192", "168", "", "x"}),
        (CheckFailure{"输入不能为空", FieldBox{Field::DestinationAddress, 2}, FieldAction::Empty}));
    // The boxes are numbered from 0. Boxes 1, 2 and 3 are all wrong here, and only box 1 is
    // reported.
    EXPECT_EQ(CheckDestinationOctets({"192", "1 6", "", "x"}),
              (CheckFailure{"输入必须为数字", FieldBox{Field::DestinationAddress, 1},
                            FieldAction::SelectAll}));
    EXPECT_EQ(CheckDestinationOctets({"256", "1 6", "", "x"}),
              (CheckFailure{"输入不能大于255", FieldBox{Field::DestinationAddress, 0},
                            FieldAction::SelectAll}));
    EXPECT_EQ(CheckDestinationOctets({"1", "2", "3", "999"}),
              (CheckFailure{"输入不能大于255", FieldBox{Field::DestinationAddress, 3},
                            FieldAction::SelectAll}));
}

TEST(CheckNumberField, HexFormHasNoLimitStep) {
    // Two messages are enough, for empty and for not hexadecimal: this form has no largest value
    // to exceed.
    const HexFieldMessages messages{"空", "非十六进制"};
    EXPECT_EQ(CheckHexNumberField(FieldBox{Field::HostMac, 4}, "5A3C9E71", messages), std::nullopt);
    EXPECT_EQ(CheckHexNumberField(FieldBox{Field::HostMac, 4}, " \t", messages),
              (CheckFailure{"空", FieldBox{Field::HostMac, 4}, FieldAction::Empty}));
    // A leading blank is refused here, although the integer form accepts one.
    EXPECT_EQ(CheckHexNumberField(FieldBox{Field::HostMac, 4}, " 5A", messages),
              (CheckFailure{"非十六进制", FieldBox{Field::HostMac, 4}, FieldAction::SelectAll}));
    // A limit of 10 does not stop -99999, since the value is compared with the upper limit only.
    EXPECT_EQ(CheckNumberField(Field::ReaderPort, "-99999", 10, kOctetMessages), std::nullopt);
}

TEST(CommandChecks, OrderOfChecks) {
    // The default addressing passes all checks, so each failure below comes from the one text that
    // was changed.
    Addressing addressing;
    EXPECT_EQ(CheckReaderCommand(addressing), std::nullopt);

    // Machine number before the octets.
    addressing.machine = "x";
    addressing.octets[1] = "y";
    EXPECT_EQ(CheckReaderCommand(addressing)->field, FieldBox{Field::MachineNumber});
    // With the machine number valid again, the bad octet set earlier comes to light.
    addressing.machine = "1";
    EXPECT_EQ(CheckReaderCommand(addressing)->field, (FieldBox{Field::DestinationAddress, 1}));

    // The octets are checked although a broadcast does not use them.
    Addressing broadcast;
    broadcast.broadcast = true;
    broadcast.octets[2] = "";
    EXPECT_EQ(
        CheckReaderCommand(broadcast),
        (CheckFailure{"输入不能为空", FieldBox{Field::DestinationAddress, 2}, FieldAction::Empty}));

    // The relay time comes first in the relay commands.
    addressing.machine = "x";
    // At this point the relay time, the machine number and an octet are all wrong, so the reported
    // field shows which is checked first.
    EXPECT_EQ(CheckRelayCommand("abc", addressing)->field, FieldBox{Field::RelayTime});
    EXPECT_EQ(CheckRelayCommand("300", addressing)->field, FieldBox{Field::MachineNumber});
    EXPECT_EQ(CheckRelayCommand("300", Addressing{}), std::nullopt);
}

// The reading checks refuse as the checks do, and give the values the builders use: the machine
// number as its two bytes carry it, the address formed from the octets' values.
TEST(CommandChecks, ReadingGivesTheRefusalOrTheValuesChecked) {
    struct Case {
        const char* machine;
        const char* octet;
        bool broadcast;
        const char* relayTime;
        std::optional<FieldBox> refused;
        std::uint16_t machineValue;
        const char* destination;
        std::uint16_t time;
    };
    const Case cases[] = {
        {"00005", "1", false, "100", std::nullopt, 5, "192.1.1.218", 100},
        {"$FFFF", "010", false, "$FFFF", std::nullopt, 0xFFFF, "192.10.1.218", 0xFFFF},
        // The machine number has no lower bound: its bytes are those TwoByteValue makes.
        {"-300", "0", true, "0", std::nullopt, 0xFFD4, "255.255.255.255", 0},
        {"x", "1", false, "1", FieldBox{Field::MachineNumber}, 0, nullptr, 0},
        {"1", "256", false, "1", FieldBox{Field::DestinationAddress, 1}, 0, nullptr, 0},
        {"x", "1", false, "abc", FieldBox{Field::RelayTime}, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        Addressing addressing;
        addressing.machine = c.machine;
        addressing.octets[1] = c.octet;
        addressing.broadcast = c.broadcast;
        SCOPED_TRACE(std::string(c.machine) + " " + c.octet + " " + c.relayTime);
        const auto relay = ReadRelayCommand(c.relayTime, addressing);
        EXPECT_EQ(relay.refused, CheckRelayCommand(c.relayTime, addressing));
        EXPECT_EQ(relay.refused ? std::optional(relay.refused->field) : std::nullopt, c.refused);
        if (c.refused) {
            continue;
        }
        const auto reader = ReadReaderCommand(addressing);
        ASSERT_FALSE(reader.refused);
        EXPECT_EQ(reader.value, relay.value.reader);
        EXPECT_EQ(reader.value.machine, c.machineValue);
        EXPECT_EQ(reader.value.destination.Text(), c.destination);
        EXPECT_EQ(relay.value.time, c.time);
        // The commands that never broadcast read the same machine number and the octets.
        const auto direct = ReadDirectReaderCommand(addressing);
        ASSERT_FALSE(direct.refused);
        EXPECT_EQ(direct.value.machine, c.machineValue);
        EXPECT_EQ(direct.value.destination, DirectAddress(addressing));
        // The administrator password adds its bytes to the same target.
        const auto admin = ReadAdminPasswordCommand(addressing, "a1B2c3d4");
        ASSERT_FALSE(admin.refused);
        EXPECT_EQ(admin.value.reader, reader.value);
        EXPECT_EQ(admin.value.password, (std::array<std::uint8_t, 3>{0xA1, 0xB2, 0xC3}));
        EXPECT_EQ(ReadAdminPasswordCommand(addressing, "a1b2c").refused,
                  CheckAdminPasswordCommand(addressing, "a1b2c"));
        EXPECT_TRUE(ReadAdminPasswordCommand(addressing, "a1b2c").refused.has_value());
    }
    // A negative octet passes the check but names no address.
    Addressing negative;
    negative.octets[3] = "-1";
    EXPECT_THROW(ReadReaderCommand(negative), AddressError);
}

TEST(DestinationAddress, BroadcastOrTheValuesOfTheOctets) {
    Addressing addressing;
    EXPECT_EQ(DestinationAddress(addressing).Text(), "192.168.1.218");
    addressing.octets = {"010", " 1", "$FF", "0x0A"};
    EXPECT_EQ(DestinationAddress(addressing).Text(), "10.1.255.10");
    addressing.octets = {"+7", "00000", "255", "0"};
    EXPECT_EQ(DestinationAddress(addressing).Text(), "7.0.255.0");
    // A value outside an octet's range is no address; the rest of the value must not pick
    // another host or a broadcast address.
    for (const char* octet : {"-1", "256", "300", "-256"}) {
        addressing.octets = {"192", "168", "1", octet};
        EXPECT_THROW(DestinationAddress(addressing), AddressError) << octet;
        try {
            DestinationAddress(addressing);
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'192.168.1." + std::string(octet) + "' is not a valid IPv4 address");
        }
    }
    addressing.broadcast = true;
    addressing.octets = {"", "", "", ""};
    EXPECT_EQ(DestinationAddress(addressing).Text(), "255.255.255.255");
    addressing.broadcast = false;
    EXPECT_THROW(DestinationAddress(addressing), ConversionError);
}

}  // namespace
}  // namespace t55::core
