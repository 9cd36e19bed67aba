// t55sim site acting on the console's commands, run as a program on loopback: the lines of what
// each reader was told, the clock report, which readers a datagram reaches, the state lines, the
// write guard from the option or the settings file.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "SimCall.h"
#include "SiteProcess.h"
#include "TestSocket.h"
#include "protocol/ClockPassword.h"
#include "protocol/Peripherals.h"

namespace {

using nlohmann::json;
using t55::protocol::DisplayKind;
using t55::protocol::MachineBytes;
using t55::testing::Call;
using t55::testing::FreePort;
using t55::testing::Hex;
using t55::testing::kGuard;
using t55::testing::kGuardText;
using t55::testing::Printed;
using t55::testing::ScopedEnv;
using t55::testing::Shown;
using t55::testing::SiteProcess;
using t55::testing::TestSocket;
using Bytes = std::vector<std::uint8_t>;

// Machine number 0 addresses all readers that a datagram reaches, whatever their own numbers. It
// does not widen the reach: the destination address still decides who hears it.
constexpr MachineBytes kAll{0x00, 0x00};

// A fresh folder of the test's own, removed afterwards.
class TempFolder {
public:
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array and not a literal. On failure the path stays empty, which the tests assert against
    // before they use it.
    TempFolder() {
        char path[] = "/tmp/t55sim-site-XXXXXX";
        path_ = mkdtemp(path) != nullptr ? path : "";
    }
    // The overload with an error code is used because an exception must not leave a destructor. An
    // empty path means that no folder was made, so there is nothing to remove.
    ~TempFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // A copy would name the same folder and remove it while the other object still needs it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // The reference is valid as long as the object lives.
    const std::string& Path() const { return path_; }

private:
    // Empty when the folder could not be created.
    std::string path_;
};

// Builds the line the site prints for a datagram it heard. The to address is the one the console
// sent to, so it can be a reader's address or a broadcast address and need not be the address the
// site is bound to.
json Request(std::uint16_t port, const std::string& to, const Bytes& bytes, std::size_t answers) {
    return json{{"from", "127.0.0.1"},
                {"port", port},
                {"to", to},
                {"hex", Hex(bytes)},
                {"answers", answers}};
}

// Builds a reader's line from the two keys such lines share and the fields of the command.
// update() overwrites keys that exist already, so fields must not repeat reader or machine.
json Reader(const char* serial, int machine, json fields) {
    json line{{"reader", serial}, {"machine", machine}};
    line.update(fields);
    return line;
}

// Relay 1 opened for the default time.
json RelayOneOpened() {
    // The time 300 is what the relay command below sends as {0x2C, 0x01}, low byte first: 0x012C
    // is 300.
    json relay{{"relay", 1}, {"open", true}, {"time", 300}};
    // json::array makes the list explicit. Braces around a single json value can be taken as a
    // copy of it, which would lose the array.
    return json::array({relay});
}

// Texts fill the whole display and are padded with blanks: 72 characters in the four-line layout,
// 34 in the two-line one. resize also cuts, so the text must not be longer than the width.
std::string Spaced(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

constexpr const char* kFour = "001-002-003-004";  // machine 258, four-line display
constexpr const char* kTwo = "009-008-007-006";   // machine 7, two-line display

// Both defined readers stand at 127.0.0.1, so the console's datagrams reach them; the generated
// ones stand elsewhere and never hear a command.
TEST(SimSiteDevice, CommandsChangeWhatTheReadersShow) {
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--answer-to", "source",
               "--write-guard", kGuardText, "--frozen-clock", "--reader",
               "ip=127.0.0.1,machine=258,serial=1-2-3-4,display=4", "--reader",
               "ip=127.0.0.1,machine=7,serial=9-8-7-6", "--readers", "2");
    TestSocket console;
    const MachineBytes four{0x02, 0x01};
    const MachineBytes two{0x07, 0x00};
    const t55::protocol::WriteGuard wrongGuard{0x11, 0x22, 0x33, 0x45};
    const json clock{{"year", 17},   {"month", 11}, {"day", 20},   {"hour", 8},
                     {"minute", 30}, {"second", 0}, {"weekday", 1}};
    struct Step {
        const char* name;
        Bytes datagram;
        std::vector<json> lines;
    };
    const Step steps[] = {
        {"beep one reader",
         t55::protocol::EncodeBeep(four, 3),
         {Reader(kFour, 258, {{"command", "beep"}, {"buzzer", {{"played", 1}, {"sounds", {3}}}}})}},
        {"another machine number", t55::protocol::EncodeBeep({0x08, 0x00}, 3), {}},
        {"too short for a machine number", {0x5A}, {}},
        {"open relay 1 of every reader",
         t55::protocol::EncodeRelay(kAll, 0xF1, {0x2C, 0x01}),
         {Reader(kFour, 258, {{"command", "relay"}, {"relays", RelayOneOpened()}}),
          Reader(kTwo, 7, {{"command", "relay"}, {"relays", RelayOneOpened()}})}},
        {"a four-line text",
         t55::protocol::EncodeShowText4(kAll, t55::protocol::kNoSound, "Hello"),
         {Reader(kFour, 258,
                 {{"command", "show-text"},
                  {"display",
                   {{"kind", 4},
                    {"text", Spaced("Hello", 72)},
                    {"sound", 255},
                    {"command", "show-text"},
                    {"layout", 4}}}}),
          Reader(kTwo, 7,
                 {{"command", "show-text"},
                  {"ignored", "layout"},
                  {"detail", "a four-line layout does not fit a two-line display"}})}},
        {"standby texts with another guard",
         t55::protocol::EncodeStandbyTexts(two, DisplayKind::TwoLine, "on", "wait", wrongGuard),
         {Reader(kTwo, 7,
                 {{"command", "set-standby-texts"},
                  {"ignored", "write-guard"},
                  {"detail", "bytes 72 to 75 are 11223345, not the reader's write guard"}})}},
        {"standby texts",
         t55::protocol::EncodeStandbyTexts(two, DisplayKind::TwoLine, "on", "wait", kGuard),
         {Reader(kTwo, 7,
                 {{"command", "set-standby-texts"},
                  {"standby",
                   {{"layout", 2},
                    {"power-on", Spaced("on", 34)},
                    {"standby", Spaced("wait", 34)}}}})}},
        {"set every clock",
         t55::protocol::EncodeSetClock(kAll, {17, 11, 20, 8, 30, 0}, kGuard),
         {Reader(kFour, 258, {{"command", "set-clock"}, {"clock", clock}}),
          Reader(kTwo, 7, {{"command", "set-clock"}, {"clock", clock}})}},
        {"administrator password",
         t55::protocol::EncodeSetAdminPassword(four, {0x79, 0x42, 0x50}, kGuard),
         {Reader(kFour, 258, {{"command", "set-admin-password"}, {"password", "794250"}})}},
    };
    for (const Step& step : steps) {
        console.SendTo(step.datagram, port);
        EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", step.datagram, 0))
            << step.name;
        for (const json& line : step.lines) {
            EXPECT_EQ(site.ReadJson(), line) << step.name;
        }
    }

    // The clock query: the report comes back to the console's socket, 16 bytes from the site's
    // port, and the line shows what it carried.
    const Bytes query = t55::protocol::EncodeReadClock(two);
    console.SendTo(query, port);
    const std::string report =
        "f8"
        "7f000001"
        "0700"
        "0100"
        "00"
        "1e"
        "08"
        "14"
        "0b"
        "01"
        "11";
    const auto got = console.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->hex, report);
    EXPECT_EQ(got->port, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", query, 1));
    EXPECT_EQ(
        site.ReadJson(),
        Reader(kTwo, 7,
               {{"command", "read-clock"}, {"clock", clock}, {"sequence", 1}, {"answer", report}}));

    // The whole state of every reader, the generated ones untouched.
    site.Signal(SIGUSR1);
    const std::optional<json> first = site.ReadJson();
    ASSERT_TRUE(first && first->contains("state")) << (first ? first->dump() : "no line");
    const json& state = (*first)["state"];
    EXPECT_EQ(state["reader"], kFour);
    EXPECT_EQ(state["display"]["text"], Spaced("Hello", 72));
    EXPECT_EQ(state["buzzer"], (json{{"played", 1}, {"sounds", {3}}}));
    ASSERT_EQ(state["relays"].size(), 8U);
    EXPECT_EQ(state["relays"][0], (json{{"relay", 1}, {"open", true}, {"time", 300}}));
    EXPECT_EQ(state["relays"][7], (json{{"relay", 8}, {"open", false}, {"time", 0}}));
    EXPECT_EQ(state["standby"], (json{{"layout", nullptr}, {"power-on", ""}, {"standby", ""}}));
    EXPECT_EQ(state["clock"], clock);
    EXPECT_EQ(state["password"], "794250");
    EXPECT_EQ(state["sequence"], 0);
    const std::optional<json> second = site.ReadJson();
    ASSERT_TRUE(second && second->contains("state"));
    EXPECT_EQ((*second)["state"]["reader"], kTwo);
    EXPECT_EQ((*second)["state"]["display"]["kind"], 2);
    EXPECT_EQ((*second)["state"]["display"]["command"], nullptr);
    EXPECT_EQ((*second)["state"]["password"], nullptr);
    EXPECT_EQ((*second)["state"]["sequence"], 1);
    for (const int machine : {1, 2}) {
        const std::optional<json> generated = site.ReadJson();
        ASSERT_TRUE(generated && generated->contains("state"));
        EXPECT_EQ((*generated)["state"]["machine"], machine);
        EXPECT_EQ((*generated)["state"]["display"]["kind"], machine == 2 ? 4 : 2);
        EXPECT_EQ((*generated)["state"]["buzzer"]["played"], 0);
    }

    site.StopCleanly();
}

// A socket on every local address hears loopback datagrams to any 127.x.y.z, the subnet's
// broadcast 127.255.255.255 included; none of them leaves the host.
TEST(SimSiteDevice, ADatagramReachesTheReadersAtItsAddressOrBroadcast) {
    const std::uint16_t port = FreePort("0.0.0.0");
    START_SITE(site, "--bind", "0.0.0.0", "--port", std::to_string(port), "--answer-to", "source",
               "--write-guard", kGuardText, "--reader",
               "ip=127.0.0.5,mask=255.0.0.0,machine=1,serial=0-0-0-1", "--reader",
               "ip=127.0.0.6,mask=255.0.0.0,machine=2,serial=0-0-0-2", "--reader",
               "ip=10.55.0.7,machine=3,serial=0-0-0-3");
    TestSocket console;
    // The system refuses to send to a broadcast address unless the socket has been allowed to, so
    // the last step depends on this.
    console.AllowBroadcast();
    const Bytes beep = t55::protocol::EncodeBeep(kAll, 4);
    const json buzzer{{"command", "beep"}, {"buzzer", {{"played", 1}, {"sounds", {4}}}}};
    // The buzzer keeps a history: the second beep raises the count to 2 and adds its sound to the
    // list.
    const json again{{"command", "beep"}, {"buzzer", {{"played", 2}, {"sounds", {4, 4}}}}};
    // The destination address and the readers expected to react to it, in definition order.
    struct Step {
        const char* to;
        std::vector<json> lines;
    };
    const Step steps[] = {
        {"127.0.0.5", {Reader("000-000-000-001", 1, buzzer)}},
        {"127.0.0.1", {}},
        {"127.255.255.255",
         {Reader("000-000-000-001", 1, again), Reader("000-000-000-002", 2, buzzer)}},
    };
    for (const Step& step : steps) {
        console.SendTo(beep, step.to, port);
        EXPECT_EQ(site.ReadJson(), Request(console.Port(), step.to, beep, 0)) << step.to;
        for (const json& line : step.lines) {
            EXPECT_EQ(site.ReadJson(), line) << step.to;
        }
    }
    // The clock report of the reader asked goes back to the console.
    console.SendTo(t55::protocol::EncodeReadClock(kAll), "127.0.0.6", port);
    // Although the query is for machine 0, a single report is expected, because the datagram went
    // to the address of reader 2.
    const auto got = console.Receive();
    ASSERT_TRUE(got);
    // 32 digits are the 16 bytes of a clock report. Just the first nine are compared, up to the
    // sequence number, because the clock is not frozen here and the time that follows varies.
    EXPECT_EQ(got->hex.size(), 32U);
    EXPECT_EQ(got->hex.substr(0, 18),
              "f8"
              "7f000006"
              "0200"
              "0100");
    site.StopCleanly(false);
}

// Without --write-guard the readers expect the guard of the settings file.
TEST(SimSiteDevice, TheSettingsFileGivesTheGuardAndStateAtExit) {
    TempFolder config;
    ASSERT_FALSE(config.Path().empty());
    std::filesystem::create_directories(config.Path() + "/t55console");
    std::ofstream(config.Path() + "/t55console/t55console.ini") << "[keys]\nWriteGuard=a1b2c3d4\n";
    const ScopedEnv env("XDG_CONFIG_HOME", config.Path());
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--state-at-exit",
               "--reader", "ip=127.0.0.1,machine=1,serial=1-1-1-1");
    TestSocket console;
    const Bytes refused = t55::protocol::EncodeSetAdminPassword(kAll, {0x12, 0x34, 0x56}, kGuard);
    const Bytes taken =
        t55::protocol::EncodeSetAdminPassword(kAll, {0x12, 0x34, 0x56}, {0xA1, 0xB2, 0xC3, 0xD4});
    console.SendTo(refused, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", refused, 0));
    EXPECT_EQ(site.ReadJson(), Reader("001-001-001-001", 1,
                                      {{"command", "set-admin-password"},
                                       {"ignored", "write-guard"},
                                       {"detail",
                                        "bytes 7 to 10 are 11223344, not the reader's "
                                        "write guard"}}));
    console.SendTo(taken, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", taken, 0));
    EXPECT_EQ(site.ReadJson(), Reader("001-001-001-001", 1,
                                      {{"command", "set-admin-password"}, {"password", "123456"}}));
    site.Signal(SIGTERM);
    EXPECT_EQ(site.Wait(), 0);
    const json last = json::parse(site.RestOfOutput(), nullptr, false);
    ASSERT_FALSE(last.is_discarded()) << site.RestOfOutput();
    EXPECT_EQ(last["state"]["password"], "123456");
    EXPECT_EQ(site.Errors(), "");
}

TEST(SimSiteDevice, AGuardThatIsNoGuardIsAUsageError) {
    TempFolder config;
    ASSERT_FALSE(config.Path().empty());
    std::filesystem::create_directories(config.Path() + "/t55console");
    // One byte short, so the file is wrong in all the cases below, including those that fail for
    // another reason.
    std::ofstream(config.Path() + "/t55console/t55console.ini") << "[keys]\nWriteGuard=a1b2c3\n";
    const ScopedEnv env("XDG_CONFIG_HOME", config.Path());
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string reader = "ip=127.0.0.1,machine=1,serial=1-1-1-1";
    const Case cases[] = {
        {{"site", "--reader", reader, "--write-guard", "1122334"}, "--write-guard takes 8 hex"},
        {{"site", "--reader", reader, "--write-guard", "112233445"}, "--write-guard takes 8 hex"},
        {{"site", "--reader", reader, "--write-guard", "11 22 33 44"}, "--write-guard takes 8"},
        {{"site", "--reader", reader, "--write-guard", "1122334g"}, "--write-guard takes 8 hex"},
        {{"site", "--reader", reader, "--write-guard", ""}, "--write-guard takes 8 hex"},
        {{"site", "--reader", reader}, "WriteGuard at line 2 as something else than 8 hex"},
        {{"site", "--reader", reader + ",display=3"}, "display= takes 2 (two-line) or 4"},
        {{"site", "--reader", reader, "--frozen-clock=yes"}, "--frozen-clock takes no value"},
        {{"site", "--reader", reader, "--state-at-exit", "--state-at-exit"},
         "--state-at-exit is given more than once"},
    };
    for (const Case& c : cases) {
        const std::string shown = Shown(c.args);
        const Printed p = Call(c.args);
        EXPECT_EQ(p.exitCode, 2) << shown;
        // A usage error leaves standard output empty, so a script reading the JSON lines sees
        // none.
        EXPECT_EQ(p.out, "") << shown;
        EXPECT_NE(p.err.find(c.message), std::string::npos) << shown << ": " << p.err;
        // The file's guard is a key, mistyped or not: it is never echoed.
        EXPECT_EQ(p.err.find("a1b2c3"), std::string::npos) << shown << ": " << p.err;
    }
}

// Keeps the help in step with the behaviour tested above, such as the weekday numbering, the
// four-line display of every second generated reader and the reason given for a layout that does
// not fit.
TEST(SimSiteDevice, HelpDocumentsTheCommandsAndTheirLines) {
    const Printed p = Call({"help", "site-reference"});
    EXPECT_EQ(p.exitCode, 0);
    for (const std::string_view part :
         {"[--write-guard HEX8] [--frozen-clock]", "--state-at-exit", "SIGUSR1", "display=2|4",
          "every second reader", "\"ignored\":WHY", "{\"state\":{",
          "weekday (1 Monday to 7 Sunday)", "four-line layout on a two-line display"}) {
        EXPECT_NE(p.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
