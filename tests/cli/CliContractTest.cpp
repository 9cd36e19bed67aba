// t55ctl decode, run as a program: its output lines, exit codes and usage errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using nlohmann::json;
using t55::testing::ProgramRun;
using t55::testing::RunCtl;
using t55::testing::Shown;

// Parses each output line as one JSON document. json::parse throws on anything else, a blank line
// included, so stray text on standard output fails the calling test.
std::vector<json> Lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

TEST(CtlDecode, SwipeReportGivesLineCardAndAcknowledgement) {
    const ProgramRun run = RunCtl({"decode", "D1C0A801DA05002A009C2E5F0B"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1U);
    // The keys the line has always had keep their values; the fields come beside them.
    const json effects = json::parse(R"([
        {"report":"接收：读卡器IP地址[192.168.1.218],机号[5],数据包序号[42],物理卡号[0190787228]"},
        {"card":"0B5F2E9C"},
        {"send":{"to":"192.168.1.218","port":39169,"hex":"69c0a801da05002a00"}}])");
    EXPECT_EQ(lines[0]["code"], "d1");
    EXPECT_EQ(lines[0]["effects"], effects);
    EXPECT_EQ(lines[0]["kind"], "card-swipe");
    EXPECT_EQ(lines[0]["card"], "0B5F2E9C");
    EXPECT_EQ(lines[0]["problems"], json::array());
}

TEST(CtlDecode, OneStateAcrossTheCallAndOptionsInBothForms) {
    // The card-leave report carries two card bytes only: the shown number keeps bytes 2 and 3
    // of the swipe before it.
    const ProgramRun run =
        RunCtl({"decode", "--port=40000", "--machine", "-1", "d1c0a801da05002a009c2e5f0b", "", "a5",
                "cf0a00000701000200000201ff"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    // The empty datagram and the a5 one each still get a line, so lines match arguments by
    // position.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0]["effects"][2]["send"]["port"], 40000);
    EXPECT_EQ(lines[1]["code"], "");
    EXPECT_EQ(lines[1]["effects"], json::array());
    EXPECT_EQ(lines[2]["code"], "a5");
    EXPECT_EQ(lines[2]["effects"], json::array());
    EXPECT_EQ(lines[3]["code"], "cf");
    // The swipe left 9c 2e 5f 0b; this report's last bytes, 01 ff, replace the first two. 01 ff 5f
    // 0b reversed reads 0B5FFF01.
    EXPECT_EQ(lines[3]["effects"][1], json::parse(R"({"card":"0B5FFF01"})"));
    EXPECT_EQ(lines[3]["effects"][2]["send"],
              json::parse(R"({"to":"10.0.0.7","port":40000,"hex":"690a00000701000200"})"));
}

TEST(CtlDecode, KeyBytesAreLatin1Characters) {
    const ProgramRun run = RunCtl({"decode", "c20a000007000000000331b000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1U);
    const std::string report = lines[0]["effects"][0]["report"];
    // The key bytes 31 b0 00 become "1", "°" and a NUL. The NUL is added as a char because a
    // string built from a literal would end at it.
    const std::string tail = std::string("],按键信息[1°") + '\0' + "]";
    // Without this check a shorter report would wrap the unsigned subtraction below, and substr
    // would throw.
    ASSERT_GE(report.size(), tail.size());
    EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

TEST(CtlDecode, UsageErrorsPrintNothingAndExitTwo) {
    const std::vector<std::vector<std::string>> calls = {
        {"decode"},
        {"decode", "d1c"},
        {"decode", "d1 c"},  // each group whole bytes
        {"decode", "0x"},
        {"decode", "d1;c0"},
        {"decode", "d1c0a8", "zz"},  // the good first datagram is not printed either
        {"decode", "--port", "65536", "d1"},
        {"decode", "--port", "-1", "d1"},
        {"decode", "--port=", "d1"},
        {"decode", "--port", "12ab", "d1"},
        {"decode", "--machine"},
        {"decode", "--colour", "red", "d1"},
        {"frobnicate"},
        {},
    };
    // Standard output must stay empty, so a bad argument anywhere has to be found before the first
    // line is printed.
    for (const auto& call : calls) {
        const ProgramRun run = RunCtl(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call);
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err, "") << Shown(call);
    }
}

TEST(CtlDecode, HelpDocumentsDecode) {
    const ProgramRun run = RunCtl({"decode", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("decode [--machine TEXT] [--port N] HEX"), std::string::npos);
}

}  // namespace
