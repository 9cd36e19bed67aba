// t55sim site as a virtual site in use, run as a program on loopback: swipes and keypad entries
// from input lines, the console's acknowledgements counted, repeats while a card stays and the
// card leaving, automatic activity at a given rate, and the activity options' limits.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimCall.h"
#include "SiteProcess.h"
#include "TestSocket.h"

namespace {

using nlohmann::json;
using t55::testing::Call;
using t55::testing::FreePort;
using t55::testing::InputSite;
using t55::testing::kGuardText;
using t55::testing::Printed;
using t55::testing::Shown;
using t55::testing::TestSocket;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kGatewaySerial = "001-002-003-004";
constexpr const char* kOldSerial = "005-006-007-008";

json Received(std::uint16_t port, const Bytes& bytes) {
    return json{{"from", "127.0.0.1"},
                {"port", port},
                {"to", "127.0.0.1"},
                {"hex", t55::testing::Hex(bytes)},
                {"answers", 0}};
}

json ReportLine(std::size_t line, const char* serial, int machine, const std::string& report,
                int sequence, const std::string& key, const std::string& value, bool repeat,
                std::uint16_t port, const std::string& hex) {
    return json{{"line", line},     {"reader", serial},     {"machine", machine},
                {"report", report}, {"sequence", sequence}, {key, value},
                {"repeat", repeat}, {"to", "127.0.0.1"},    {"port", port},
                {"hex", hex},       {"sent", true}};
}

json Acknowledged(const char* serial, int machine, const std::string& kind, int sequence) {
    return json{
        {"reader", serial}, {"machine", machine}, {"acknowledged", kind}, {"sequence", sequence}};
}

// The readers' common words: loopback, the console's port for the reports, no --to (so each
// reader sends to its own target host, 127.0.0.1 for these).
std::vector<std::string> SiteArgs(std::uint16_t port, std::uint16_t consolePort,
                                  std::vector<std::string> more) {
    std::vector<std::string> args{"--bind",        "127.0.0.1",
                                  "--port",        std::to_string(port),
                                  "--to-port",     std::to_string(consolePort),
                                  "--write-guard", kGuardText};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Swipes and keys of input lines reach the console at the readers' target host; only the exact
// acknowledgement of a report sent is counted, and each report once.
TEST(SimSiteActivity, SwipeAndKeysLinesSendReportsThatTheConsoleAcknowledges) {
    TestSocket console;
    const std::uint16_t port = FreePort();
    // A dwell long enough that no card leaves while the test runs.
    InputSite site(
        SiteArgs(port, console.Port(),
                 {"--dwell", "600000", "--reader", "ip=127.0.0.1,machine=1,serial=1-2-3-4",
                  "--reader", "ip=127.0.0.1,machine=2,serial=5-6-7-8,model=old"}));
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    struct Step {
        std::string line;
        const char* serial;
        int machine;
        std::string report;
        std::string key;
        std::string value;
        std::string hex;
    };
    const Step steps[] = {
        {"swipe 1 0B5F2E9C", kGatewaySerial, 1, "swipe", "card", "0B5F2E9C",
         "d1"
         "7f000001"
         "0100"
         "0100"
         "9c2e5f0b"},
        // The old model's swipe has a filler byte before the card.
        {"swipe 2 1", kOldSerial, 2, "swipe", "card", "00000001",
         "c1"
         "7f000001"
         "0200"
         "0100"
         "00"
         "01000000"},
        {"keys 1 12#", kGatewaySerial, 1, "keypad", "keys", "12#",
         "d2"
         "7f000001"
         "0100"
         "0200"
         "03"
         "313223"},
        {"keys 2 0", kOldSerial, 2, "keypad", "keys", "0",
         "c2"
         "7f000001"
         "0200"
         "0200"
         "01"
         "30"},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        site.Write(step.line + "\n");
        const auto got = console.Receive();
        ASSERT_TRUE(got) << step.line;
        EXPECT_EQ(got->port, port) << step.line;
        EXPECT_EQ(got->hex, step.hex) << step.line;
        const int sequence = i < 2 ? 1 : 2;
        EXPECT_EQ(site.ReadJson(),
                  ReportLine(i + 1, step.serial, step.machine, step.report, sequence, step.key,
                             step.value, false, console.Port(), step.hex))
            << step.line;
    }

    // Each acknowledgement is followed by the next one's line, so a count that should not be
    // there shows as an acknowledged line out of place.
    struct Ack {
        Bytes bytes;
        std::optional<json> counted;
    };
    const Ack acks[] = {
        // Another sequence number, another machine number, one byte too many.
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x03, 0x00}, std::nullopt},
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00}, std::nullopt},
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00}, std::nullopt},
        // Another code in front of the right bytes.
        {{0x68, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00}, std::nullopt},
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00},
         Acknowledged(kGatewaySerial, 1, "swipe", 1)},
        // The same report again: already counted.
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00}, std::nullopt},
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01, 0x00},
         Acknowledged(kOldSerial, 2, "swipe", 1)},
        {{0x69, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00},
         Acknowledged(kGatewaySerial, 1, "keypad", 2)},
    };
    for (const Ack& ack : acks) {
        const std::string hex = t55::testing::Hex(ack.bytes);
        console.SendTo(ack.bytes, port);
        EXPECT_EQ(site.ReadJson(), Received(console.Port(), ack.bytes)) << hex;
        if (ack.counted) {
            EXPECT_EQ(site.ReadJson(), *ack.counted) << hex;
        }
    }

    site.Signal(SIGUSR1);
    struct Counted {
        const char* serial;
        int sent;
        int acknowledged;
        const char* swiped;
    };
    for (const Counted& expected :
         {Counted{kGatewaySerial, 2, 2, "0B5F2E9C"}, Counted{kOldSerial, 2, 1, "00000001"}}) {
        const std::optional<json> state = site.ReadJson();
        ASSERT_TRUE(state && state->contains("state")) << (state ? state->dump() : "no line");
        const json& inner = (*state)["state"];
        EXPECT_EQ(inner["reader"], expected.serial);
        EXPECT_EQ(inner["sequence"], 2) << expected.serial;
        EXPECT_EQ(inner["reports"],
                  (json{{"sent", expected.sent}, {"acknowledged", expected.acknowledged}}))
            << expected.serial;
        EXPECT_EQ(inner["swiped"], expected.swiped) << expected.serial;
    }

    site.CloseInput();
    site.StopCleanly();
}

// A reader with resend index 1 and the card-leave report on sends the very same swipe again
// while the card stays, then the card leave; a second swipe lets the first card leave at once.
TEST(SimSiteActivity, ASwipedCardRepeatsWhileItStaysThenLeaves) {
    TestSocket console;
    const std::uint16_t port = FreePort();
    InputSite site(SiteArgs(
        port, console.Port(),
        {"--dwell", "3500", "--reader", "ip=127.0.0.1,machine=1,serial=1-2-3-4,params=13"}));
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    const std::string swipe =
        "d1"
        "7f000001"
        "0100"
        "0100"
        "9c2e5f0b";
    const std::string leave =
        "df"
        "7f000001"
        "0100"
        "0200"
        "00"
        "04"
        "9c2e5f0b";
    site.Write("swipe 1 0B5F2E9C\n");
    EXPECT_EQ(site.ReadJson(), ReportLine(1, kGatewaySerial, 1, "swipe", 1, "card", "0B5F2E9C",
                                          false, console.Port(), swipe));
    const auto first = console.Receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->hex, swipe);

    // Repeats until the card leaves; each waits for the next line with the usual patience.
    std::size_t repeats = 0;
    std::optional<json> line;
    for (;;) {
        line = site.ReadJson();
        ASSERT_TRUE(line) << "no card leave after " << repeats << " repeats";
        const auto got = console.Receive();
        ASSERT_TRUE(got) << line->dump();
        if ((*line)["report"] != "swipe") {
            EXPECT_EQ(got->hex, leave);
            break;
        }
        ++repeats;
        json expected = ReportLine(0, kGatewaySerial, 1, "swipe", 1, "card", "0B5F2E9C", true,
                                   console.Port(), swipe);
        expected.erase("line");
        EXPECT_EQ(*line, expected);
        EXPECT_EQ(got->hex, swipe);
        ASSERT_LT(repeats, 10u) << "the card never leaves";
    }
    EXPECT_GE(repeats, 1u);
    json leaveLine = ReportLine(0, kGatewaySerial, 1, "card-leave", 2, "card", "0B5F2E9C", false,
                                console.Port(), leave);
    leaveLine.erase("line");
    EXPECT_EQ(*line, leaveLine);

    // Two swipes at once: the second lets the first card leave before its own report.
    site.Write("swipe 1 11\nswipe 1 22\n");
    const std::string swipe11 =
        "d17f00000101000300"
        "11000000";
    const std::string leave11 =
        "df7f00000101000400"
        "0004"
        "11000000";
    const std::string swipe22 =
        "d17f00000101000500"
        "22000000";
    EXPECT_EQ(site.ReadJson(), ReportLine(2, kGatewaySerial, 1, "swipe", 3, "card", "00000011",
                                          false, console.Port(), swipe11));
    EXPECT_EQ(site.ReadJson(), ReportLine(3, kGatewaySerial, 1, "card-leave", 4, "card", "00000011",
                                          false, console.Port(), leave11));
    EXPECT_EQ(site.ReadJson(), ReportLine(3, kGatewaySerial, 1, "swipe", 5, "card", "00000022",
                                          false, console.Port(), swipe22));
    for (const std::string& hex : {swipe11, leave11, swipe22}) {
        const auto got = console.Receive();
        ASSERT_TRUE(got) << hex;
        EXPECT_EQ(got->hex, hex);
    }

    site.CloseInput();
    site.StopCleanly(false);
}

// Automatic swipes and keypad entries over a generated site, and the card leaves of the
// readers whose setting asks for them: every report reaches the console, and each reader's
// sequence numbers rise by one from 1.
TEST(SimSiteActivity, AutomaticEventsComeFromFreeReadersWithRisingSequenceNumbers) {
    TestSocket console;
    const std::uint16_t port = FreePort();
    // Generated readers of 127.0.0.0/16 send to 127.0.0.1. A dwell shorter than any resend
    // interval: no repeats, and readers soon free again.
    t55::testing::SiteProcess site(
        SiteArgs(port, console.Port(),
                 {"--readers", "20", "--first-ip", "127.0.0.2", "--swipe-rate", "50", "--seed", "3",
                  "--dwell", "500"}));
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    constexpr std::size_t kLines = 60;
    std::map<std::string, int> lastSequence;
    std::map<std::string, std::string> swiped;  // by reader, until its card-leave report
    std::map<std::string, std::size_t> kinds;
    for (std::size_t i = 0; i < kLines; ++i) {
        const std::optional<json> line = site.ReadJson();
        ASSERT_TRUE(line) << "line " << i;
        ASSERT_TRUE(line->contains("report")) << line->dump();
        EXPECT_FALSE(line->contains("line")) << line->dump();
        const std::string kind = (*line)["report"];
        ++kinds[kind];
        EXPECT_EQ((*line)["repeat"], false) << line->dump();
        EXPECT_EQ((*line)["to"], "127.0.0.1") << line->dump();
        EXPECT_EQ((*line)["port"], console.Port()) << line->dump();
        EXPECT_EQ((*line)["sent"], true) << line->dump();
        const std::string reader = (*line)["reader"];
        const int sequence = (*line)["sequence"];
        EXPECT_EQ(sequence, lastSequence[reader] + 1) << line->dump();
        lastSequence[reader] = sequence;
        const auto got = console.Receive();
        ASSERT_TRUE(got) << line->dump();
        EXPECT_EQ(got->hex, (*line)["hex"]);

        // Every third generated reader (machine numbers 3, 6, ...) is an old model; every
        // second one (2, 4, ...) has the card-leave report on, which old models ignore.
        const int machine = (*line)["machine"];
        const bool old = machine % 3 == 0;
        const bool reportsLeave = !old && machine % 2 == 0;
        const std::string code = got->hex.substr(0, 2);
        if (kind == "swipe") {
            EXPECT_EQ(code, old ? "c1" : "d1") << line->dump();
            if (reportsLeave) {
                EXPECT_FALSE(swiped.contains(reader)) << "a second card at a busy reader";
                swiped[reader] = (*line)["card"];
            }
        } else if (kind == "keypad") {
            EXPECT_EQ(code, old ? "c2" : "d2") << line->dump();
            const std::string keys = (*line)["keys"];
            EXPECT_TRUE(keys.size() >= 5 && keys.size() <= 7 && keys.back() == '#') << keys;
        } else {
            ASSERT_EQ(kind, "card-leave") << line->dump();
            EXPECT_EQ(code, "df");
            EXPECT_TRUE(reportsLeave) << line->dump();
            EXPECT_EQ((*line)["card"], swiped[reader]) << line->dump();
            swiped.erase(reader);
        }
    }
    // One in four of the events (the swipes and keypad entries) is a keypad entry.
    const std::size_t events = kinds["swipe"] + kinds["keypad"];
    EXPECT_EQ(kinds["keypad"], events / 4);
    EXPECT_GT(kinds["card-leave"], 0u);
    EXPECT_GT(lastSequence.size(), 1u);

    site.StopCleanly(false);
}

// The activity options' values, refused before any socket is opened or taken.
TEST(SimSiteActivity, ActivityOptionsAreChecked) {
    struct Case {
        std::vector<std::string> options;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {{"--swipe-rate", "0.5"}, ""},
        {{"--swipe-rate", "10000", "--seed", "4294967295"}, ""},
        {{"--swipe-rate", "0", "--dwell", "0", "--keypad-every", "0"}, ""},
        {{"--swipe-rate", "12", "--dwell", "600000", "--keypad-every", "1000"}, ""},
        {{"--swipe-rate", "-1"}, "--swipe-rate takes events per second from 0 to 10000"},
        {{"--swipe-rate", "1e3"}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", ".5"}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", "5."}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", "0.5.1"}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", "10001"}, "not \"10001\""},
        {{"--swipe-rate", "10000.01"}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", ""}, "--swipe-rate takes events per second"},
        {{"--swipe-rate", "inf"}, "--swipe-rate takes events per second"},
        {{"--dwell", "600001"}, "--dwell takes milliseconds from 0 to 600000, not \"600001\""},
        {{"--dwell", "-5"}, "--dwell takes milliseconds"},
        {{"--keypad-every", "x"}, "--keypad-every takes a number from 0 to 1000, not \"x\""},
        {{"--keypad-every", "1001"}, "--keypad-every takes a number from 0 to 1000"},
        {{"--seed", "4294967296"}, "--seed takes a number from 0 to 4294967295"},
        {{"--swipe-rate", "1", "--swipe-rate", "2"}, "--swipe-rate is given more than once"},
    };
    for (const Case& c : cases) {
        // On loopback, ending at once, reports (if any) to loopback.
        std::vector<std::string> args{
            "site",          "--bind",   "127.0.0.1", "--port", "0",          "--linger", "0",
            "--write-guard", kGuardText, "--readers", "1",      "--first-ip", "127.0.0.2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Printed p = Call(args);
        if (c.message.empty()) {
            EXPECT_EQ(p.exitCode, 0) << Shown(args) << ": " << p.err;
            EXPECT_EQ(p.err, "") << Shown(args);
            continue;
        }
        EXPECT_EQ(p.exitCode, 2) << Shown(args);
        EXPECT_EQ(p.out, "") << Shown(args);
        EXPECT_NE(p.err.find(c.message), std::string::npos) << Shown(args) << ": " << p.err;
    }
}

TEST(SimSiteActivity, HelpDocumentsTheActivity) {
    const Printed p = Call({"help", "site-reference"});
    EXPECT_EQ(p.exitCode, 0);
    for (const std::string_view part :
         {"[--swipe-rate R] [--dwell MS] [--keypad-every N] [--seed N]", "swipe MACHINE CARD",
          "keys MACHINE TEXT", "\"acknowledged\":\"swipe\"", "\"reports\":{\"sent\":N",
          "\"swiped\":\"0B5F2E9C\" or null", "\"repeat\":false", "\"target hosts\"",
          "1 every second, 2"}) {
        EXPECT_NE(p.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
