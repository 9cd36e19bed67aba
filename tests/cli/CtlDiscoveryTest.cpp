// t55ctl encode and search: the requests as text, search's words and its busy port run as a
// program, and the table a search fills, in process. The search itself broadcasts, so it runs
// only in the end-to-end tests' namespaces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ChildProcess.h"
#include "ReaderSamples.h"
#include "core/HexText.h"
#include "core/ReaderTable.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/Search.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using t55::core::ReaderRow;
using t55::testing::ProgramRun;
using t55::testing::RunCtl;
using t55::testing::Shown;
using namespace t55::testing::samples;

// The samples are rows of the real table.
static_assert(std::is_same_v<ReaderRow, SampleRow>);
static_assert(t55::core::column::kTime == kTimeColumn);

std::vector<std::uint8_t> Bytes(std::string_view hex) {
    auto bytes = t55::core::ParseHexPairs(hex);
    EXPECT_TRUE(bytes.has_value()) << hex;
    return bytes.value_or(std::vector<std::uint8_t>{});
}

// ---- encode ----

TEST(CtlEncode, EachRequestIsOneLineOfLowercaseHex) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"search", "a5\n"},
        {"gateway-params", "a6\n"},
    };
    for (const auto& [name, expected] : cases) {
        const ProgramRun run = RunCtl({"encode", name});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, expected) << name;
        EXPECT_EQ(run.err, "") << name;
    }
}

TEST(CtlEncode, AMissingOrUnknownRequestOrStrayWordIsAUsageError) {
    const std::vector<std::vector<std::string>> calls = {
        {"encode"},
        {"encode", "beeps"},
        {"encode", "Search"},  // names are exact
        {"encode", ""},
        {"encode", "search", "a5"},
        {"encode", "gateway-params", "--port", "39169"},
        {"encode", "--wait", "1"},
    };
    for (const auto& call : calls) {
        const ProgramRun run = RunCtl(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call);
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err, "") << Shown(call);
    }
    // Someone who mistyped learns the names.
    const ProgramRun unknown = RunCtl({"encode", "beeps"});
    for (const char* name : {"beep", "gateway-params", "search", "set-clock"}) {
        EXPECT_NE(unknown.err.find(name), std::string::npos) << name << ": " << unknown.err;
    }
}

TEST(CtlHelp, DocumentsEncodeSearchAndTheNetworkExitCode) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> cases = {
        {{"encode", "--help"}, {"usage: t55ctl encode REQUEST", "gateway-params"}},
        {{"encode", "search", "--help"}, {"usage: t55ctl encode REQUEST", "gateway-params"}},
        {{"help", "search"},
         {"search [--wait SECONDS] [--gateway] [--json] [--port N]", "\"model\"",
          "3 network failure"}},
    };
    for (const auto& [call, parts] : cases) {
        const ProgramRun run = RunCtl(call);
        EXPECT_EQ(run.exitCode, 0);
        for (const char* part : parts) {
            EXPECT_NE(run.out.find(part), std::string::npos) << Shown(call) << part;
        }
    }
}

// ---- search as a program: only calls that must end before anything is sent ----

// Holds a UDP port the way another program would, and sees whether anything reached it.
class HeldPort {
public:
    explicit HeldPort(const char* address) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        socklen_t length = sizeof local;
        if (bound_ && getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            port_ = ntohs(local.sin_port);
        }
    }
    ~HeldPort() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    bool Bound() const { return bound_ && port_ != 0; }
    std::string Port() const { return std::to_string(port_); }
    bool ReceivedAnything() const {
        char byte = 0;
        return recv(fd_, &byte, 1, MSG_DONTWAIT) >= 0;
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t port_ = 0;
};

TEST(CtlSearch, APortHeldByAnotherProgramIsSaidPlainlyAndNothingIsSent) {
    // search binds 0.0.0.0, which a socket on one address of the same port blocks too.
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        const HeldPort held(address);
        ASSERT_TRUE(held.Bound()) << address;
        const ProgramRun run = RunCtl({"search", "--json", "--gateway", "--port", held.Port()});
        EXPECT_EQ(run.exitCode, 3) << address << ": " << run.err;
        EXPECT_EQ(run.out, "") << address;
        EXPECT_NE(run.err.find("port " + held.Port() + " is taken"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("t55console"), std::string::npos) << run.err;
        EXPECT_FALSE(held.ReceivedAnything()) << address;
    }
}

TEST(CtlSearch, WordsThatAreOffAreUsageErrorsBeforeAnySocket) {
    // Every call names a port that this test holds: were a call wrongly accepted, it would end
    // with the busy-port failure (3) instead of broadcasting.
    const HeldPort held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    const std::vector<std::vector<std::string>> calls = {
        {"--wait", "-1"},
        {"--wait", "-0.5"},
        {"--wait", ""},
        {"--wait", "."},
        {"--wait", "abc"},
        {"--wait", "1e3"},
        {"--wait", "0x10"},
        {"--wait", "+1"},
        {"--wait", " 1"},
        {"--wait", "1 "},
        {"--wait", "1,5"},
        {"--wait", "1.2.3"},
        {"--wait", "nan"},
        {"--wait", "inf"},
        {"--wait", "3600.001"},
        {"--wait", "3601"},
        {"--wait", "99999999999999999999999"},
        {"--wait", "1", "--wait", "2"},
        {"--wait"},
        {"--wait", "--json"},
        {"--gateway=yes"},
        {"--json", "--json"},
        {"--timeout", "2"},
        {"readers"},
        {"--", "--json"},
    };
    for (auto call : calls) {
        call.insert(call.begin(), "search");
        // Before the words, so that a trailing "--wait" stays without its value.
        call.insert(call.begin() + 1, {"--port", held.Port()});
        const ProgramRun run = RunCtl(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err, "") << Shown(call);
    }
    // The port itself: none of these is a port that could be bound and sent to.
    for (const char* port : {"0", "65536", "-1", "abc", ""}) {
        const std::vector<std::string> call{"search", "--port", port};
        const ProgramRun run = RunCtl(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
    }
    EXPECT_FALSE(held.ReceivedAnything());
}

// ---- search's options and output, in process ----

TEST(CtlSearchWait, SecondsWithFractionsToTheMillisecond) {
    const std::vector<std::pair<std::string, long long>> cases = {
        {"0", 0},      {"2", 2000},      {"0.5", 500},      {".25", 250},        {"2.", 2000},
        {"0.0019", 1}, {"00010", 10000}, {"3600", 3600000}, {"3600.0", 3600000}, {"1.999999", 1999},
    };
    for (const auto& [text, expected] : cases) {
        const auto wait = t55::ctl::ParseWaitSeconds(text);
        ASSERT_TRUE(wait.has_value()) << text;
        EXPECT_EQ(wait->count(), expected) << text;
    }
}

TEST(CtlSearchOptions, DefaultsAndEveryOptionInBothForms) {
    const auto defaults = t55::ctl::ParseSearchOptions({"search"});
    EXPECT_EQ(defaults.wait, milliseconds(2000));
    EXPECT_FALSE(defaults.gateway);
    EXPECT_FALSE(defaults.json);
    EXPECT_EQ(defaults.port, 39169);

    const auto given = t55::ctl::ParseSearchOptions(
        {"search", "--json", "--wait=0.5", "--gateway", "--port", "40000"});
    EXPECT_EQ(given.wait, milliseconds(500));
    EXPECT_TRUE(given.gateway);
    EXPECT_TRUE(given.json);
    EXPECT_EQ(given.port, 40000);

    // A flag's name as the value of --wait stays that value, not a flag.
    EXPECT_THROW(t55::ctl::ParseSearchOptions({"search", "--wait", "--gateway"}),
                 t55::tools::UsageError);
}

std::vector<ReaderRow> Rows(const t55::core::ReaderTable& table) {
    std::vector<ReaderRow> rows;
    for (std::size_t i = 0; i < table.Size(); ++i) {
        rows.push_back(WithoutTime(table.Row(i)));
    }
    return rows;
}

TEST(CtlReaderCollector, ParameterReportsMakeRowsAndASerialReportingAgainMovesToTheEnd) {
    t55::ctl::ReaderCollector collector;
    EXPECT_TRUE(collector.Take(Bytes(kOldReader)));
    EXPECT_TRUE(collector.Take(Bytes(kGatewayReader)));
    EXPECT_EQ(Rows(collector.Table()), (std::vector<ReaderRow>{kOldRow, kGatewayRow}));

    // An older reader's serial reported by a cross-gateway one: one row, the later, last.
    EXPECT_TRUE(collector.Take(Bytes(kGatewayReaderSerialOfOld)));
    EXPECT_EQ(Rows(collector.Table()),
              (std::vector<ReaderRow>{kGatewayRow, kGatewaySerialOfOldRow}));
}

TEST(CtlReaderCollector, EveryOtherDatagramIsIgnored) {
    t55::ctl::ReaderCollector collector;
    const std::vector<std::string> ignored = {
        "",    // empty
        "a5",  // our own request, heard back
        "a6",
        "d10a37000705002a009c2e5f0b",  // a swipe, which the console would acknowledge
        "f80a3700070500",              // a clock report, which it would answer too
        "00",
        "ff",
        "f3" + std::string(76, '0'),
    };
    for (const std::string& hex : ignored) {
        EXPECT_FALSE(collector.Take(Bytes(hex))) << hex;
    }
    EXPECT_TRUE(collector.Table().Empty());
}

TEST(CtlReaderCollector, AReportOfAnyLengthMakesOneRow) {
    t55::ctl::ReaderCollector collector;
    // Cut short: missing bytes read as zero. Far too long: the rest is not read.
    EXPECT_TRUE(collector.Take(Bytes("f1")));
    std::vector<std::uint8_t> longReport = Bytes(kGatewayReader);
    longReport.resize(4000, 0xEE);
    EXPECT_TRUE(collector.Take(longReport));
    ASSERT_EQ(collector.Table().Size(), 2U);
    const ReaderRow zeroOld{"00000",
                            "000.000.000.000",
                            "000.000.000.000",
                            "",
                            "",
                            "",
                            "",
                            "000.000.000.000",
                            "",
                            "",
                            "000-000-000-000",
                            ""};
    EXPECT_EQ(Rows(collector.Table()), (std::vector<ReaderRow>{zeroOld, kGatewayRow}));
}

// Forged answers with ever new serials cannot grow the table past its bound; a reader already
// listed still gets its fresh row, and the drop is said on stderr.
TEST(CtlReaderCollector, NewSerialsBeyondTheBoundAreCountedNotListed) {
    t55::ctl::ReaderCollector collector(t55::protocol::kDefaultUdpPort, 2);
    EXPECT_EQ(t55::ctl::DroppedReadersWarning(collector.Table()), "");
    EXPECT_TRUE(collector.Take(Bytes(kOldReader)));
    EXPECT_TRUE(collector.Take(Bytes(kGatewayReader)));
    EXPECT_FALSE(collector.Take(Bytes("f1")));  // serial 000-000-000-000, new
    EXPECT_FALSE(collector.Take(Bytes("f1")));
    EXPECT_TRUE(collector.Take(Bytes(kGatewayReaderSerialOfOld)));
    EXPECT_EQ(Rows(collector.Table()),
              (std::vector<ReaderRow>{kGatewayRow, kGatewaySerialOfOldRow}));
    EXPECT_EQ(collector.Table().Dropped(), 2U);
    EXPECT_EQ(t55::ctl::DroppedReadersWarning(collector.Table()),
              "t55ctl: warning: 2 more readers answered than the list holds (2); they are not "
              "listed\n");
    EXPECT_EQ(t55::ctl::ReaderCollector().Table().MaxRows(), t55::core::kDefaultMaxReaders);
}

TEST(CtlSearchOutput, TableTextIsCaptionsThenRowsSeparatedByTabs) {
    t55::core::ReaderTable table;
    EXPECT_EQ(t55::ctl::ReaderTableText(table), kCaptions + "\n");
    ReaderRow old = kOldRow;
    old[t55::core::column::kTime] = "09:05:07";
    table.AddOrReplace(old);
    const std::string text = t55::ctl::ReaderTableText(table);
    const std::string secondLine = text.substr(text.find('\n') + 1);
    EXPECT_EQ(secondLine,
              "00005\t010.055.000.007\t255.255.255.000\t\t\t\t\t010.055.000.001\t\t\t"
              "001-002-003-004\t09:05:07\n");
}

TEST(CtlSearchOutput, JsonTellsTheModelByTheGatewayColumn) {
    t55::core::ReaderTable table;
    EXPECT_EQ(json::parse(t55::ctl::ReaderTableJson(table).dump()), json::array());
    ReaderRow blankGateway = kOldRow;
    blankGateway[t55::core::column::kGatewayIp] = "   ";  // blank counts as empty
    blankGateway[t55::core::column::kSerial] = "009-009-009-009";
    for (const ReaderRow& row : {kOldRow, kGatewayRow, kGatewaySerialOfOldRow, blankGateway}) {
        table.AddOrReplace(row);
    }
    const json expected = {
        {{"row", kGatewayRow}, {"model", "cross-gateway"}},
        // A gateway of all zeros is still a gateway: only a blank column means an older model.
        {{"row", kGatewaySerialOfOldRow}, {"model", "cross-gateway"}},
        {{"row", blankGateway}, {"model", "old"}},
    };
    EXPECT_EQ(json::parse(t55::ctl::ReaderTableJson(table).dump()), expected);

    t55::core::ReaderTable oldOnly;
    oldOnly.AddOrReplace(kOldRow);
    EXPECT_EQ(
        t55::ctl::ReaderTableJson(oldOnly).dump(),
        R"([{"row":["00005","010.055.000.007","255.255.255.000","","","","","010.055.000.001",)"
        R"("","","001-002-003-004",""],"model":"old"}])");
}

}  // namespace
