// t55sim site, run as a program on loopback: answers to searches from every reader, power-up
// reports, a burst of thousands of answers, stopping, a busy port; its words in process.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimCall.h"
#include "SiteProcess.h"
#include "TestSocket.h"
#include "core/HexText.h"
#include "net/SocketOptions.h"
#include "sim/ReaderDiscovery.h"

namespace {

using nlohmann::json;
using t55::sim::VirtualReader;
using t55::testing::Call;
using t55::testing::FreePort;
using t55::testing::Printed;
using t55::testing::Shown;
using t55::testing::SiteProcess;
using t55::testing::TestSocket;

// These definitions go both to the site's command line and through Defined into the expected
// readers, so the two sides cannot drift apart.
constexpr const char* kOldReader = "ip=10.55.0.7,machine=5,serial=1-2-3-4,model=old";
constexpr const char* kGatewayReader = "ip=10.55.0.8,machine=6,serial=5-6-7-8,flags=0,params=9";

// Expects a datagram sent from and to 127.0.0.1. The bytes are passed as hex text, and an empty
// datagram is simply an empty string.
json Request(std::uint16_t port, const std::string& hex, std::size_t answers) {
    return json{{"from", "127.0.0.1"},
                {"port", port},
                {"to", "127.0.0.1"},
                {"hex", hex},
                {"answers", answers}};
}

// Uses the same parser as the expected values need, and dereferences its result without a check,
// so it may only be given definitions that parse.
VirtualReader Defined(const char* definition) {
    return *t55::sim::ParseReaderDefinition(definition).reader;
}

// The readers of `--reader kOldReader --reader kGatewayReader --readers 4`, in answer order.
std::vector<VirtualReader> SampleSite() {
    std::vector<VirtualReader> readers{Defined(kOldReader), Defined(kGatewayReader)};
    // The empty options stand for a command line with --readers 4 and no option describing the
    // generated readers. A test that adds such an option needs matching values here.
    for (const VirtualReader& r : t55::sim::GenerateReaders(4, {})) {
        readers.push_back(r);
    }
    return readers;
}

// The expected bytes come from the simulator's own encoders. These tests therefore check which
// reader answers, in what order and with which kind of report, but not the layout of the bytes.
std::string ReportHex(const VirtualReader& reader, bool gatewayParams) {
    return t55::core::BytesToHex(gatewayParams ? t55::sim::EncodeReaderGatewayParams(reader)
                                               : t55::sim::EncodeOwnReport(reader));
}

TEST(SimSite, EveryReaderAnswersASearchAndOnlyCrossGatewayModelsTheGatewayRequest) {
    const std::uint16_t port = FreePort();
    // One reader is given as two arguments and the other in the --reader=VALUE form, so both
    // spellings are covered. With --answer-to source the replies come back to the console's own
    // port.
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--answer-to", "source",
               "--reader", kOldReader, "--reader=" + std::string(kGatewayReader), "--readers", "4");
    // The variable siteListening comes from the START_SITE macro and holds the site's first output
    // line.
    EXPECT_EQ((*siteListening)["listening"]["port"], port);
    const std::vector<VirtualReader> readers = SampleSite();
    TestSocket console;

    struct Step {
        std::vector<std::uint8_t> request;
        bool gatewayParams;  // a6: only cross-gateway readers, with f2
    };
    // Each request that gets no answer is followed by one that does, so a stray answer would
    // show up as the wrong datagram in sequence.
    const Step steps[] = {
        {{0xA5}, false}, {{0xA6}, true},  {{0xF1, 0x0A}, false}, {{0xA5, 0x00, 0x00}, false},
        {{}, false},     {{0x5A}, false}, {{0xA6, 0xA5}, true},
    };
    for (const Step& step : steps) {
        const std::string hex = t55::core::BytesToHex(step.request);
        console.SendTo(step.request, port);
        std::size_t expected = 0;
        // Only the first byte decides: a5 00 00 is answered like a5, and a6 a5 like a6, while f1
        // 0a and 5a get nothing. Testing for an empty request first keeps request[0] from reading
        // past the end.
        const bool answered =
            !step.request.empty() && (step.request[0] == 0xA5 || step.request[0] == 0xA6);
        if (answered) {
            // Answers must come in the order of SampleSite. For a5 that makes six, two defined
            // readers and four generated ones; for a6 the old models are passed over.
            for (const VirtualReader& r : readers) {
                if (step.gatewayParams && r.model == t55::sim::ReaderModel::Old) {
                    continue;
                }
                // Counted before receiving, so that a failure names the missing answer starting
                // from 1 and the total is ready for the request line.
                ++expected;
                const auto got = console.Receive();
                ASSERT_TRUE(got) << "request " << hex << ": no answer " << expected;
                EXPECT_EQ(got->hex, ReportHex(r, step.gatewayParams)) << "request " << hex;
                EXPECT_EQ(got->port, port);
            }
        }
        // Every datagram gets its line, even one nobody answers, which then shows 0 answers.
        EXPECT_EQ(site.ReadJson(), Request(console.Port(), hex, expected));
    }
    site.StopCleanly();
}

TEST(SimSite, PowerUpReportsGoOutOnceUnasked) {
    // The console has to exist before the site starts: its port goes on the command line, and the
    // reports are sent without waiting for any request.
    TestSocket console;
    const std::vector<VirtualReader> readers = SampleSite();
    START_SITE(site, "--bind", "127.0.0.1", "--port", "0", "--reader", kOldReader, "--reader",
               kGatewayReader, "--readers", "4", "--power-up", "--to", "127.0.0.1", "--to-port",
               std::to_string(console.Port()));
    // With --port 0 the system picks the port, so the real number is known only from the listening
    // line.
    const int port = (*siteListening)["listening"]["port"];
    // No request is sent in this test; each reader's own report must arrive by itself, and from
    // the port the site listens on.
    for (const VirtualReader& r : readers) {
        const auto got = console.Receive();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->hex, ReportHex(r, false));
        EXPECT_EQ(got->port, port);
    }
    EXPECT_EQ(site.ReadJson(),
              (json{{"power-up",
                     {{"to", "127.0.0.1"}, {"port", console.Port()}, {"sent", readers.size()}}}}));
    // An interrupt is a normal way to stop, with exit code 0. The empty rest of the output shows
    // that the power-up line was printed just once.
    site.Signal(SIGINT);
    EXPECT_EQ(site.Wait(), 0);
    EXPECT_EQ(site.RestOfOutput(), "");
}

// Answers sent to the broadcast address reach the site's own socket too; the same happens here
// with power-up reports sent to its own port.
TEST(SimSite, WhatTheSiteHearsOfItselfIsNeitherAnsweredNorShown) {
    // The port is needed in advance because it is both the site's own port and the target of its
    // reports, so --port 0 would not do here.
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--readers", "3",
               "--answer-to", "source", "--power-up", "--to", "127.0.0.1", "--to-port",
               std::to_string(port));
    EXPECT_EQ(site.ReadJson(),
              (json{{"power-up", {{"to", "127.0.0.1"}, {"port", port}, {"sent", 3}}}}));
    TestSocket console;
    console.SendTo({0xA6}, port);
    // Two of the three generated readers answer a6, so one of them is an old model. Had the site
    // shown its own three reports as requests, their lines would come before this one.
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "a6", 2));
    site.Signal(SIGTERM);
    EXPECT_EQ(site.Wait(), 0);
    EXPECT_EQ(site.RestOfOutput(), "");
}

TEST(SimSite, ThousandsOfReadersAllAnswerOneSearch) {
    constexpr std::size_t kReaders = 3000;
    TestSocket console;
    // Loopback drops what the receiver has no room for; 3000 answers need far more than the
    // kernel's cap for ordinary programs.
    const int granted = t55::net::RequestReceiveBuffer(console.Descriptor(), 16 * 1024 * 1024);
    // 8 MiB spread over 3000 answers leaves about 2796 bytes for each, which must cover the
    // kernel's bookkeeping as well as the data. The size granted depends on the machine's
    // privileges, so a small buffer skips the test instead of failing it.
    if (granted < 8 * 1024 * 1024) {
        GTEST_SKIP() << "needs CAP_NET_ADMIN for a receive buffer that holds " << kReaders
                     << " answers (granted " << granted << " bytes)";
    }
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--readers",
               std::to_string(kReaders), "--answer-to", "source");
    const std::vector<VirtualReader> readers = t55::sim::GenerateReaders(kReaders, {});
    // The second round shows that a full burst does not use the site up. The request line is read
    // before any answer, so the answers pile up in the console's buffer meanwhile, which is why it
    // has to be so large.
    for (int search = 0; search < 2; ++search) {
        console.SendTo({0xA5}, port);
        EXPECT_EQ(site.ReadJson(), Request(console.Port(), "a5", kReaders));
        std::set<std::string> serials;
        for (std::size_t i = 0; i < kReaders; ++i) {
            const auto got = console.Receive();
            // Stopping at the first gap matters: one lost answer shifts all later ones, and each
            // would be reported as a mismatch.
            ASSERT_TRUE(got) << "search " << search << ": answer " << i << " is missing";
            ASSERT_EQ(got->hex, ReportHex(readers[i], false)) << i;
            // Both report layouts end with the four serial bytes, so the last 8 hex digits are the
            // serial whatever the model.
            serials.insert(got->hex.substr(got->hex.size() - 8));
        }
        // A set drops duplicates, so reaching the full count proves that all the serials differ.
        EXPECT_EQ(serials.size(), kReaders);
    }
    site.Signal(SIGTERM);
    EXPECT_EQ(site.Wait(), 0);
    EXPECT_EQ(site.RestOfOutput(), "");
}

TEST(SimSite, LingerEndsTheSiteOnceRequestsStop) {
    const std::uint16_t port = FreePort();
    // No signal is sent in this test: the 200 milliseconds of --linger alone must end the site,
    // and with exit code 0.
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--readers", "1",
               "--answer-to", "source", "--linger", "200");
    TestSocket console;
    console.SendTo({0xA5}, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "a5", 1));
    EXPECT_EQ(site.Wait(), 0);
    EXPECT_EQ(site.RestOfOutput(), "");
    // The answer is read after the site has exited; the datagram waits in the console's socket,
    // which does not depend on the sender still running.
    EXPECT_TRUE(console.Receive());
}

TEST(SimSite, BusyPortIsRefused) {
    // Holds a loopback port for the whole test. If it were not bound, the site could start
    // normally and the test would prove nothing.
    const TestSocket holder;
    ASSERT_TRUE(holder.Bound());
    const std::string port = std::to_string(holder.Port());
    for (const std::string address : {"127.0.0.1", "0.0.0.0"}) {
        // Started directly, not through START_SITE, because a refused site prints no listening
        // line. Its exit code is 1, while usage errors give 2.
        SiteProcess site({"--bind", address, "--port", port, "--readers", "1"});
        EXPECT_EQ(site.Wait(), 1) << address;
        EXPECT_EQ(site.RestOfOutput(), "") << address;
        EXPECT_EQ(site.Errors(),
                  "t55sim: cannot bind " + address + ":" + port + ": Address already in use\n");
    }
}

// Refused before any socket is opened: nothing on standard output, the reason on the error.
TEST(SimSite, UsageErrorsNameTheirCause) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"site"}, "site needs readers"},
        {{"site", "--readers", "0"}, "site needs readers"},
        {{"site", "--readers", "65536"}, "--readers takes a number from 0 to 65535"},
        {{"site", "--readers", "-1"}, "--readers takes a number"},
        {{"site", "--readers", "3", "--first-ip", "255.255.255.253"}, "run past 255.255.255.254"},
        {{"site", "--model", "old", "--reader", kOldReader}, "--model describes the generated"},
        {{"site", "--first-ip", "10.0.0.1", "--reader", kOldReader}, "--first-ip describes"},
        {{"site", "--readers", "1", "--model", "new"}, "--model takes old or gateway"},
        {{"site", "--readers", "1", "--first-ip", "10.0.0"}, "--first-ip takes a dotted address"},
        {{"site", "--readers", "1", "--first-ip", "010.0.0.1"}, "--first-ip takes a dotted"},
        {{"site", "--reader", "ip=10.55.0.7,machine=1"},
         "--reader \"ip=10.55.0.7,machine=1\": the definition needs serial="},
        {{"site", "--reader", kOldReader, "--reader", "ip=1.2.3.4,machine=x,serial=1-2-3-4"},
         "machine= takes a number"},
        {{"site", "--reader"}, "--reader needs a value"},
        {{"site", "--readers", "1", "--answer-to", "console"}, "--answer-to takes broadcast or"},
        // Input lines send reports there too, so they need no --power-up.
        {{"site", "--readers", "1", "--to", "127.0.0.300"}, "--to takes a dotted"},
        {{"site", "--readers", "1", "--to-port", "0"}, "--to-port takes a port from 1"},
        {{"site", "--readers", "1", "--power-up", "--to-port", "0"}, "--to-port takes a port"},
        {{"site", "--readers", "1", "--power-up", "--to", "localhost"}, "--to takes a dotted"},
        {{"site", "--readers", "1", "--power-up=yes"}, "--power-up takes no value"},
        {{"site", "--readers", "1", "--power-up", "--power-up"}, "--power-up is given more"},
        {{"site", "--readers", "1", "--readers", "2"}, "--readers is given more than once"},
        {{"site", "--readers", "1", "--port", "1", "--port=2"}, "--port is given more"},
        {{"site", "--readers", "1", "--port", "65536"}, "--port takes a number"},
        {{"site", "--readers", "1", "--bind", "127.0.0.256"}, "--bind takes a dotted address"},
        {{"site", "--readers", "1", "--linger", "-2"}, "--linger takes milliseconds"},
        {{"site", "--readers", "1", "a5"}, "unexpected \"a5\""},
        {{"site", "--readers", "1", "--colour", "red"}, "unknown option --colour"},
        // Options without a command are the site's.
        {{"--readers", "0"}, "site needs readers"},
        {{"--readers", "1", "--colour", "red"}, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        // Should a refusal ever stop working, the site must not open port 39169 on every
        // interface and stay there: it runs on loopback and ends at once instead.
        std::vector<std::string> args = c.args;
        for (const auto& [option, value] :
             {std::pair{"--bind", "127.0.0.1"}, {"--port", "0"}, {"--linger", "0"}}) {
            // Matching the beginning of the argument also finds the --port=2 form. Adding a second
            // --port to a case that has one could bring up the refusal for repeated options
            // instead of the expected one.
            const bool given = std::any_of(args.begin(), args.end(), [&](const std::string& a) {
                return a.rfind(option, 0) == 0;
            });
            if (!given) {
                // Right after the command, so that the case's own last option stays last.
                const auto at = args.begin() + (args.front() == "site" ? 1 : 0);
                // In the case that ends in a bare --reader, an option added at the end would be
                // taken as its value and hide the error. Cases without the word site get the
                // additions at the very front.
                args.insert(at, {option, value});
            }
        }
        // Taken after the additions, so a failure shows the arguments that were really run.
        const std::string shown = Shown(args);
        const Printed p = Call(args);
        // A usage error must give 2 and leave standard output empty, so a script reading the JSON
        // lines never meets an error text among them.
        EXPECT_EQ(p.exitCode, 2) << shown;
        EXPECT_EQ(p.out, "") << shown;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << shown << ": " << p.err;
    }
}

TEST(SimSite, HelpDocumentsTheSite) {
    // The list of commands names it; its usage lists its options; the reference tells it all.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string_view>>> cases = {
        {{"help"}, {"site [--bind ADDR] [--port N] [--readers N]"}},
        {{"site", "--help"},
         {"usage: t55sim site [--bind ADDR] [--port N] [--readers N]", "--answer-to WHERE",
          "--power-up", "--reader DEFINITION", "--linger MS"}},
        {{"help", "site-reference"},
         {"usage: t55sim site [--bind ADDR] [--port N] [--readers N]", "--answer-to WHERE",
          "--power-up", "--reader DEFINITION", "--linger MS", "whatever its length",
          "from the reader's own address"}}};
    // The usage line must appear both in the command's own help and in the reference, so a new
    // option has to be documented in each. Asking for help is not an error and exits with 0.
    for (const auto& [call, parts] : cases) {
        const Printed p = Call(call);
        EXPECT_EQ(p.exitCode, 0);
        for (const std::string_view part : parts) {
            EXPECT_NE(p.out.find(part), std::string::npos) << part;
        }
    }
}

}  // namespace
