// t55sim report: the datagrams it prints and the calls it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimCall.h"

namespace t55::simtool {
namespace {

using t55::testing::Call;
using t55::testing::Printed;

TEST(SimReport, PrintsTheReportAsOneHexLine) {
    struct Case {
        std::vector<std::string> args;
        std::string hex;
    };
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
        std::erase(expected, ' ');
        EXPECT_EQ(p.out, expected) << c.args[1];
    }
}

TEST(SimReport, RefusedCallsPrintNothingAndExitTwo) {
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
        EXPECT_EQ(p.exitCode, 2) << (call.size() > 1 ? call[1] : call[0]);
        EXPECT_EQ(p.out, "");
        EXPECT_NE(p.err, "");
    }
}

}  // namespace
}  // namespace t55::simtool
