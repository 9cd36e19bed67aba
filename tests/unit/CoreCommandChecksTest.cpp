// The checks and conversions of the clock, password and host-port commands, and the address of
// the commands that never broadcast.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Validation.h"

namespace t55::core {
namespace {

TEST(DirectAddress, TheOctetsWhateverTheBroadcastBoxSays) {
    Addressing addressing;
    EXPECT_EQ(DirectAddress(addressing).Text(), "192.168.1.218");
    addressing.broadcast = true;
    EXPECT_EQ(DirectAddress(addressing).Text(), "192.168.1.218");
    EXPECT_EQ(DestinationAddress(addressing).Text(), "255.255.255.255");
    addressing.octets = {"010", " 1", "$FF", "0x0A"};
    EXPECT_EQ(DirectAddress(addressing).Text(), "10.1.255.10");
    addressing.octets[2] = "";
    EXPECT_THROW(DirectAddress(addressing), ConversionError);
}

TEST(CheckAdminPasswordCommand, LengthAfterTheReaderChecks) {
    const CheckFailure tooShort{"密码长度不足6位", Field::AdminPassword, FieldAction::Focus};
    struct Case {
        const char* name;
        std::string password;
        CheckResult expected;
    };
    const std::vector<Case> cases{
        {"six digits", "794250", std::nullopt},
        {"more than six", "7942501", std::nullopt},
        {"five", "79425", tooShort},
        {"empty", "", tooShort},
        // Characters are counted, not bytes: six Chinese characters pass the length test (and
        // fail later, as no hexadecimal pairs).
        {"six Chinese characters", "中文中文中文", std::nullopt},
        {"five Chinese characters, fifteen bytes", "中文中文中", tooShort},
        {"blanks count", "12 45 ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default Addressing passes the reader checks, so the result here depends on the
        // password alone.
        EXPECT_EQ(CheckAdminPasswordCommand(Addressing{}, c.password), c.expected);
    }

    // The password "1" is too short as well, so getting the octet failure proves that the address
    // is checked before the length. The index 3 in FieldBox points at the fourth octet's box.
    Addressing wrongOctet;
    wrongOctet.octets[3] = "x";
    EXPECT_EQ(CheckAdminPasswordCommand(wrongOctet, "1"),
              (CheckFailure{"输入必须为数字", FieldBox{Field::DestinationAddress, 3},
                            FieldAction::SelectAll}));
    // Three inputs are wrong at once and only the machine number is reported: it comes before the
    // octets, and they come before the password.
    Addressing wrongMachine;
    wrongMachine.machine = "";
    wrongMachine.octets[0] = "";
    EXPECT_EQ(CheckAdminPasswordCommand(wrongMachine, "1"),
              (CheckFailure{"机号不能为空", Field::MachineNumber, FieldAction::Empty}));
}

TEST(PasswordPairs, ThreeHexadecimalPairs) {
    struct Case {
        std::string password;
        std::array<std::uint8_t, 3> pairs;
    };
    // Only the first six characters are converted, so "12345678" yields 12 34 56 and a tail that
    // is not hexadecimal does no harm.
    const std::vector<Case> cases{
        {"794250", {0x79, 0x42, 0x50}},   {"000000", {0x00, 0x00, 0x00}},
        {"999999", {0x99, 0x99, 0x99}},   {"abcdef", {0xAB, 0xCD, 0xEF}},
        {"A1b2C3", {0xA1, 0xB2, 0xC3}},   {"12345678", {0x12, 0x34, 0x56}},
        {"123456中", {0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(PasswordPairs(c.password), c.pairs);
    }
    // Unlike HexPairsToBytes, which takes a lone last digit as a byte, this conversion refuses
    // "12345". Signs, blanks and prefixes fail too, because each character of a pair must be a
    // digit. The literal with \xFF is split so that the escape does not swallow the digits after
    // it.
    for (const std::string_view bad :
         {"", "12345", "1234 6", " 12345", "12+456", "0x1234", "$12345", "12G456", "中文中文中文",
          "12\xFF"
          "456"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(PasswordPairs(bad), ConversionError);
    }
}

TEST(ClockTextBytes, LowEightBitsYearFirst) {
    struct Case {
        const char* name;
        ClockTexts texts;
        std::array<std::uint8_t, 6> bytes;  // year, month, day, hour, minute, second
    };
    // Values are cut to their low byte, not range-checked: 2024 is 0x7E8 and leaves 0xE8, -1
    // leaves 0xFF, and 256 leaves 0.
    const std::vector<Case> cases{
        {"the start texts", ClockTexts{}, {0, 0, 0, 0, 0, 0}},
        {"two-digit texts", {"17", "11", "20", "08", "30", "00"}, {17, 11, 20, 8, 30, 0}},
        {"four-digit year", {"2024", "1", "2", "3", "4", "5"}, {0xE8, 1, 2, 3, 4, 5}},
        {"above 255 and negative",
         {"256", "-1", "511", "-256", "65535", "1000"},
         {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xE8}},
        {"every integer form",
         {"$19", "x0C", " 31", "+23", "0X3B", "-0"},
         {0x19, 0x0C, 31, 23, 59, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClockTextBytes(c.texts), c.bytes);
    }
    // A blank is accepted before the number but not after it, and a leading tab is refused. The
    // other five texts keep their convertible start values, so the month alone causes the failure.
    for (const std::string_view bad : {"", " ", "1a", "08 ", "1.5", "\t8"}) {
        SCOPED_TRACE(bad);
        ClockTexts texts;
        texts.month = std::string(bad);
        EXPECT_THROW(ClockTextBytes(texts), ConversionError);
    }
}

TEST(CheckHostPort, AnIntegerTextFromOneTo65535) {
    const CheckFailure wrong{"端口输入错误，必须为不大于65535的数字！", Field::HostPort,
                             FieldAction::SelectAll};
    struct Case {
        std::string text;
        std::optional<std::uint16_t> port;  // nullopt: refused
    };
    // The range test applies to the whole value, not to its low 16 bits: -65535 would otherwise
    // pass as 1, and "$10000", which is 65536, as 0.
    const std::vector<Case> cases{
        {"39169", 39169},
        {"65535", 65535},
        {"1", 1},
        {" 40000", 40000},
        {"$FFFF", 65535},
        {"0x9901", 39169},
        {"+40000", 40000},
        {"0000039169", 39169},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"-65535", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"40000 ", std::nullopt},
        {"4e4", std::nullopt},
        {"$10000", std::nullopt},
        {"2147483648", std::nullopt},
    };
    // Both functions must agree on every text: whatever CheckHostPort refuses, HostPortValue
    // throws on, zero and out-of-range numbers included.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.port) {
            EXPECT_EQ(CheckHostPort(c.text), std::nullopt);
            EXPECT_EQ(HostPortValue(c.text), *c.port);
        } else {
            EXPECT_EQ(CheckHostPort(c.text), wrong);
            EXPECT_THROW(HostPortValue(c.text), ConversionError);
        }
    }
}

TEST(PortTakenMessage, NamesThePortAsTyped) {
    EXPECT_EQ(PortTakenMessage("39169"),
              "读卡器专用UDP协议端口[39169]已被其他程序占用，请尝试其他端口！");
    // The typed text goes into the message unconverted, so the leading blank and the hexadecimal
    // form stay visible instead of becoming 39169.
    EXPECT_EQ(PortTakenMessage(" 0x9901"),
              "读卡器专用UDP协议端口[ 0x9901]已被其他程序占用，请尝试其他端口！");
}

}  // namespace
}  // namespace t55::core
