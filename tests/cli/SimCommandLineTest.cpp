// t55sim report: the datagrams it prints and the calls it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimCall.h"
#include "core/ControlText.h"

namespace t55::simtool {
namespace {

using t55::testing::Call;
using t55::testing::Printed;

TEST(SimReport, PrintsTheReportAsOneHexLine) {
    struct Case {
        std::vector<std::string> args;
        std::string hex;
    };
    // Numbers go out low byte first: in the first case machine 5 gives 0500, sequence 42 gives
    // 2a00 and card 0B5F2E9C gives 9c2e5f0b. Without --reader the address bytes are c0a801da,
    // which is 192.168.1.218. The keypad case has the count 03 before the characters 31 32 23, and
    // the leave case has the count 02 before 01ff, which is not reversed.
    const Case cases[] = {
        {{"report", "swipe", "--card", "0B5F2E9C", "--machine", "5", "--seq=42"},
         "d1c0a801da05002a009c2e5f0b\n"},
        {{"report", "swipe", "--code", "C1", "--reader", "10.0.0.7", "--card", "1"},
         "c10a0000070100010000010000 00\n"},
        {{"report", "keypad", "--keys", "12#"}, "c2c0a801da0100010003313223\n"},
        {{"report", "query"}, "cec0a801da010001000000\n"},
        {{"report", "leave", "--code", "df", "--card", "01ff"}, "dfc0a801da01000100000201ff\n"},
    };
    for (const Case& c : cases) {
        const Printed p = Call(c.args);
        EXPECT_EQ(p.exitCode, 0) << p.err;
        std::string expected = c.hex;
        // The spaces in the table are only there for reading; the program prints none.
        std::erase(expected, ' ');
        EXPECT_EQ(p.out, expected) << c.args[1];
    }
}

// The reader's address in dotted decimal without leading zeros, which other tools read as octal.
TEST(SimReport, ReaderAddressIsDottedDecimalWithoutLeadingZeros) {
    struct Case {
        std::string reader;
        std::string hex;  // empty: refused
    };
    const Case cases[] = {
        {"10.0.0.7", "d10a00000701000100"},
        {"0.0.0.0", "d10000000001000100"},
        {"255.255.255.255", "d1ffffffff01000100"},
        {"192.168.100.9", "d1c0a8640901000100"},
        {"010.0.0.7", ""},
        {"10.0.0.07", ""},
        {"10.0.0.0007", ""},
        {"10.0.0.256", ""},
        {"10.0.0", ""},
        {"10.0.0.7.", ""},
        {"10..0.7", ""},
        {"+10.0.0.7", ""},
        {"10.0.0.7 ", ""},
        {std::string("10.0.0.7\0", 9), ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const Printed p = Call({"report", "swipe", "--card", "1", "--reader", c.reader});
        if (c.hex.empty()) {
            EXPECT_EQ(p.exitCode, 2) << c.reader;
            EXPECT_EQ(p.out, "") << c.reader;
            EXPECT_EQ(
                p.err,
                "t55sim: --reader takes a dotted address A.B.C.D with octets 0 to 255, not \"" +
                    core::EscapeControlCharacters(c.reader) + "\"\nTry 't55sim help'.\n");
        } else {
            EXPECT_EQ(p.exitCode, 0) << p.err;
            EXPECT_EQ(p.out, c.hex + "01000000\n") << c.reader;
        }
    }
}

TEST(SimReport, RefusedCallsPrintNothingAndExitTwo) {
    // Several calls sit just past a limit: machine 65536 does not fit two bytes, and 256 keys do
    // not fit the one-byte count. Others give an option twice, or give both --keys and --keys-hex,
    // which exclude each other.
    const std::vector<std::vector<std::string>> calls = {
        {"report"},
        {"report", "wave"},
        {"report", "swipe"},                                 // no card
        {"report", "swipe", "--card", "123456789"},          // nine digits
        {"report", "swipe", "--card", "1", "--code", "c2"},  // a keypad code
        {"report", "swipe", "--card", "1", "--reader", "10.0.0.256"},
        {"report", "swipe", "--card", "1", "--reader", "010.0.0.1"},
        {"report", "swipe", "--card", "1", "--machine", "65536"},
        {"report", "swipe", "--card", "1", "--keys", "1"},  // not a swipe option
        {"report", "keypad", "--keys", std::string(256, '1')},
        {"report", "keypad", "--keys", "1", "--keys-hex", "31"},
        {"report", "leave", "--card", "0"},
        {"report", "swipe", "--card", "1", "--card", "2"},
        {"sing"},
    };
    for (const auto& call : calls) {
        const Printed p = Call(call);
        // The label falls back to the first word, because {"sing"} has no second one to index.
        EXPECT_EQ(p.exitCode, 2) << (call.size() > 1 ? call[1] : call[0]);
        EXPECT_EQ(p.out, "");
        // Only the presence of a message is checked here, so its wording can change without
        // touching this table.
        EXPECT_NE(p.err, "");
    }
}

}  // namespace
}  // namespace t55::simtool
