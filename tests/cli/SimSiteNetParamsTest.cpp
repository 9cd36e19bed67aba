// t55sim site taking new network settings, run as a program on loopback: a reader moved by 0xF9
// and 0xF0 answers the next search with its new settings, hears commands at its new address and
// machine number and sends its reports to its new target host; 0xE8 and 0xE1 change exactly the
// readers in their range.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimCall.h"
#include "SiteProcess.h"
#include "TestSocket.h"
#include "protocol/NetParams.h"
#include "protocol/Peripherals.h"

namespace {

using nlohmann::json;
using t55::protocol::MachineBytes;
using t55::testing::ChildProcess;
using t55::testing::FreePort;
using t55::testing::Hex;
using t55::testing::InputSite;
using t55::testing::kGuard;
using t55::testing::kGuardText;
using t55::testing::SiteProcess;
using t55::testing::TestSocket;
using Bytes = std::vector<std::uint8_t>;

// Builds the JSON line the site prints for a datagram it heard, with the sender's port, the
// address it was sent to and the number of answers it drew. The tests compare whole objects, so an
// added or missing key fails them as surely as a wrong value does.
json Request(std::uint16_t port, const std::string& to, const Bytes& bytes, std::size_t answers) {
    return json{{"from", "127.0.0.1"},
                {"port", port},
                {"to", to},
                {"hex", Hex(bytes)},
                {"answers", answers}};
}

// Reader 001-002-003-004 moves to 127.0.0.9, machine number 7, port 40000, target host 127.0.0.3,
// with beep and DHCP set and both MACs given.
t55::protocol::ReaderNetSettings Moved() {
    // The fields are text. MAC parts are hexadecimal and may be unpadded: "2", "0", "7f", "0",
    // "0", "3" is shown by the site as 02-00-7f-00-00-03. The serial is not a new setting but
    // selects the reader that takes the others.
    t55::protocol::ReaderNetSettings s;
    s.machineNo = "7";
    s.readerIp = {"127", "0", "0", "9"};
    s.subnetMask = {"255", "0", "0", "0"};
    s.hostIp = {"127", "0", "0", "3"};
    s.hostMacAuto = false;
    s.hostMac = {"2", "0", "7f", "0", "0", "3"};
    s.gatewayIp = {"127", "0", "0", "254"};
    s.gatewayMacAuto = false;
    s.gatewayMac = {"2", "0", "7f", "0", "0", "fe"};
    // 40000 is 0x9C40 and travels low byte first, so the search answer further down carries it as
    // 409c.
    s.port = "40000";
    s.factorySerial = "001-002-003-004";
    s.beepOnSwipe = true;
    s.dhcp = true;
    return s;
}

// The site takes every loopback datagram (it is bound to 0.0.0.0), so a reader is reached at
// whatever 127.x.y.z address it has; replies go back to the console's socket.
TEST(SimSiteNetParams, AMovedReaderAnswersAndReportsWithItsNewSettings) {
    const std::uint16_t port = FreePort("0.0.0.0");
    TestSocket console;
    TestSocket reports("127.0.0.1");
    TestSocket newHost("127.0.0.3", reports.Port());
    InputSite site({"--bind", "0.0.0.0", "--port", std::to_string(port), "--answer-to", "source",
                    "--write-guard", kGuardText, "--to", "127.0.0.1", "--to-port",
                    std::to_string(reports.Port()), "--reader",
                    "ip=127.0.0.1,mask=255.0.0.0,machine=1,serial=1-2-3-4", "--reader",
                    "ip=127.0.0.1,mask=255.0.0.0,machine=2,serial=5-6-7-8", "--reader",
                    "ip=127.0.0.1,mask=255.0.0.0,machine=3,serial=9-9-9-9,model=old"});
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    const Bytes wrongGuard =
        t55::protocol::EncodeSetNetParams(t55::protocol::ReaderNetParamsOf(Moved()), {0, 0, 0, 0});
    console.SendTo(wrongGuard, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", wrongGuard, 0));
    EXPECT_EQ(site.ReadJson(),
              (json{{"reader", "001-002-003-004"},
                    {"machine", 1},
                    {"command", "set-net-params"},
                    {"ignored", "write-guard"},
                    {"detail", "bytes 38 to 41 are 00000000, not the reader's write guard"}}));

    const Bytes setNet =
        t55::protocol::EncodeSetNetParams(t55::protocol::ReaderNetParamsOf(Moved()), kGuard);
    console.SendTo(setNet, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", setNet, 0));
    const json net{{"model", "gateway"},
                   {"ip", "127.0.0.9"},
                   {"mask", "255.0.0.0"},
                   {"host", "127.0.0.3"},
                   {"host-mac", "02-00-7f-00-00-03"},
                   {"host-mac-auto", false},
                   {"gateway", "127.0.0.254"},
                   {"gateway-mac", "02-00-7f-00-00-fe"},
                   {"gateway-mac-auto", false},
                   {"port", 40000},
                   {"beep", true},
                   {"dhcp", true},
                   {"card-leave", false},
                   {"resend", 0},
                   {"params", 3},
                   {"flags", 0}};
    EXPECT_EQ(site.ReadJson(), (json{{"reader", "001-002-003-004"},
                                     {"machine", 7},
                                     {"command", "set-net-params"},
                                     {"net", net}}));

    t55::protocol::OldReaderNetSettings old;
    old.machineNo = "8";
    old.readerIp = {"127", "0", "0", "8"};
    old.subnetMask = {"255", "0", "0", "0"};
    old.hostIp = {"127", "0", "0", "4"};
    old.factorySerial = "009-009-009-009";
    old.beepOnSwipe = false;
    const Bytes setOld =
        t55::protocol::EncodeSetNetParamsOld(t55::protocol::OldReaderNetParamsOf(old));
    console.SendTo(setOld, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", setOld, 0));
    EXPECT_EQ(site.ReadJson(), (json{{"reader", "009-009-009-009"},
                                     {"machine", 8},
                                     {"command", "set-net-params-old"},
                                     {"net",
                                      {{"model", "old"},
                                       {"ip", "127.0.0.8"},
                                       {"mask", "255.0.0.0"},
                                       {"host", "127.0.0.4"},
                                       {"beep", false}}}}));

    // The next search: the moved readers report their new settings, the other one its old ones.
    console.SendTo({0xA5}, port);
    const auto first = console.Receive();
    const auto second = console.Receive();
    const auto third = console.Receive();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->hex,
              "f2"
              "7f000009"
              "ff000000"
              "409c"
              "0700"
              "7f0000fe"
              "02007f0000fe"
              "7f000003"
              "02007f000003"
              "00"
              "03"
              "01020304");
    EXPECT_EQ(second->hex.substr(0, 9 * 2), "f27f000001ff000000");
    EXPECT_EQ(third->hex,
              "f1"
              "7f000008"
              "ff000000"
              "7f000004"
              "0800"
              "09090909");
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", {0xA5}, 3));

    // Commands reach the moved reader at its new address and machine number only.
    const Bytes beepOld = t55::protocol::EncodeBeep(MachineBytes{0x01, 0x00}, 2);
    console.SendTo(beepOld, port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", beepOld, 0));
    const Bytes beepNew = t55::protocol::EncodeBeep(MachineBytes{0x07, 0x00}, 2);
    console.SendTo(beepNew, "127.0.0.9", port);
    EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.9", beepNew, 0));
    EXPECT_EQ(site.ReadJson(), (json{{"reader", "001-002-003-004"},
                                     {"machine", 7},
                                     {"command", "beep"},
                                     {"buzzer", {{"played", 1}, {"sounds", {2}}}}}));

    // Its reports go to its new target host; the untouched reader's still go to --to.
    site.Write("report 7 area-update data 1 0\nreport 2 area-update data 1 0\n");
    const std::optional<json> moved = site.ReadJson();
    ASSERT_TRUE(moved);
    EXPECT_EQ((*moved)["to"], "127.0.0.3");
    EXPECT_EQ((*moved)["sent"], true);
    const std::optional<json> stayed = site.ReadJson();
    ASSERT_TRUE(stayed);
    EXPECT_EQ((*stayed)["to"], "127.0.0.1");
    const auto atNewHost = newHost.Receive();
    ASSERT_TRUE(atNewHost);
    EXPECT_EQ(atNewHost->hex.substr(0, 2 + 2 + 8 + 4), "cd3d7f0000090700");
    const auto atTo = reports.Receive();
    ASSERT_TRUE(atTo);
    EXPECT_EQ(atTo->hex.substr(0, 2 + 2 + 8 + 4), "cd3d7f0000010200");

    site.StopCleanly();
}

// Makes a range command for host 127.0.0.x with an automatic host MAC. The bounds are passed on
// unchecked, so a caller can also build a range whose first number is above its last.
t55::protocol::TargetHostBatch Batch(const std::string& first, const std::string& last,
                                     const std::string& lastOctet) {
    t55::protocol::TargetHostBatch batch;
    batch.firstMachineNo = first;
    batch.lastMachineNo = last;
    batch.hostIp = {"127", "0", "0", lastOctet};
    batch.hostMacAuto = true;
    return batch;
}

// Four cross-gateway readers (machine numbers 1 to 4) and an old one (machine number 2).
TEST(SimSiteNetParams, TargetHostCommandsChangeExactlyTheReadersInRange) {
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--answer-to", "source",
               "--write-guard", kGuardText, "--to", "127.0.0.1", "--reader",
               "ip=127.0.0.1,machine=1,serial=0-0-0-1,flags=0", "--reader",
               "ip=127.0.0.1,machine=2,serial=0-0-0-2,flags=0", "--reader",
               "ip=127.0.0.1,machine=3,serial=0-0-0-3,flags=0", "--reader",
               "ip=127.0.0.1,machine=4,serial=0-0-0-4,flags=0", "--reader",
               "ip=127.0.0.1,machine=2,serial=0-0-0-5,model=old");
    TestSocket console;
    const auto hostSet = [](const char* serial, int machine, const char* command, const json& net) {
        return json{{"reader", serial}, {"machine", machine}, {"command", command}, {"net", net}};
    };

    Bytes notRepeated = t55::protocol::EncodeSetTargetHostRange(
        t55::protocol::TargetHostValuesOf(t55::core::TargetHostDialog::CrossGateway,
                                          Batch("1", "2", "5")),
        kGuard);
    notRepeated[12] = 6;
    const Bytes firstAboveLast = t55::protocol::EncodeSetTargetHostRange(
        t55::protocol::TargetHostValuesOf(t55::core::TargetHostDialog::CrossGateway,
                                          Batch("3", "2", "5")),
        kGuard);
    const Bytes oneAndTwo = t55::protocol::EncodeSetTargetHostRange(
        t55::protocol::TargetHostValuesOf(t55::core::TargetHostDialog::CrossGateway,
                                          Batch("1", "2", "5")),
        kGuard);
    const Bytes oldFromTwo =
        t55::protocol::EncodeSetTargetHostRangeOld(t55::protocol::TargetHostValuesOf(
            t55::core::TargetHostDialog::OldModel, Batch("2", "65535", "6")));
    const std::string repeat =
        "bytes 5 to 8 are 7f000005, bytes 9 to 12 7f000006: the host address is not repeated";
    struct Step {
        const char* name;
        Bytes datagram;
        std::vector<json> lines;
    };
    const Step steps[] = {
        {"host not repeated",
         notRepeated,
         {json{{"reader", "000-000-000-001"},
               {"machine", 1},
               {"command", "set-target-host-range"},
               {"ignored", "host-repeat"},
               {"detail", repeat}},
          json{{"reader", "000-000-000-002"},
               {"machine", 2},
               {"command", "set-target-host-range"},
               {"ignored", "host-repeat"},
               {"detail", repeat}}}},
        {"first above last", firstAboveLast, {}},
        {"machines 1 to 2", oneAndTwo, {}},
        {"old readers from 2 on",
         oldFromTwo,
         {hostSet("000-000-000-005", 2, "set-target-host-range-old",
                  {{"model", "old"},
                   {"ip", "127.0.0.1"},
                   {"mask", "255.255.255.0"},
                   {"host", "127.0.0.6"},
                   {"beep", false}})}},
    };
    for (const Step& step : steps) {
        console.SendTo(step.datagram, port);
        EXPECT_EQ(site.ReadJson(), Request(console.Port(), "127.0.0.1", step.datagram, 0))
            << step.name;
        if (step.datagram == oneAndTwo) {
            // Both lines name the new host and the automatic MAC mode.
            for (const int machine : {1, 2}) {
                const std::optional<json> line = site.ReadJson();
                ASSERT_TRUE(line) << step.name;
                EXPECT_EQ((*line)["machine"], machine);
                EXPECT_EQ((*line)["command"], "set-target-host-range");
                EXPECT_EQ((*line)["net"]["host"], "127.0.0.5");
                EXPECT_EQ((*line)["net"]["host-mac"], "ff-ff-ff-ff-ff-ff");
                EXPECT_EQ((*line)["net"]["host-mac-auto"], true);
                EXPECT_EQ((*line)["net"]["flags"], 1);
            }
        }
        for (const json& line : step.lines) {
            EXPECT_EQ(site.ReadJson(), line) << step.name;
        }
    }

    site.Signal(SIGUSR1);
    struct Expected {
        int machine;
        const char* host;
        bool hostMacAuto;
    };
    const Expected expected[] = {{1, "127.0.0.5", true},
                                 {2, "127.0.0.5", true},
                                 {3, "127.0.0.1", false},
                                 {4, "127.0.0.1", false},
                                 {2, "127.0.0.6", false}};
    for (const Expected& e : expected) {
        const std::optional<json> line = site.ReadJson();
        ASSERT_TRUE(line && line->contains("state")) << (line ? line->dump() : "no line");
        const json& state = (*line)["state"];
        EXPECT_EQ(state["machine"], e.machine);
        EXPECT_EQ(state["net"]["host"], e.host) << state["reader"];
        if (state["net"]["model"] == "gateway") {
            EXPECT_EQ(state["net"]["host-mac-auto"], e.hostMacAuto) << state["reader"];
            EXPECT_EQ(state["net"]["host-mac"],
                      e.hostMacAuto ? "ff-ff-ff-ff-ff-ff" : "02-00-7f-00-00-01")
                << state["reader"];
        }
    }

    site.StopCleanly();
}

TEST(SimSiteNetParams, HelpDocumentsTheNetworkCommands) {
    const t55::testing::Printed p = t55::testing::Call({"help", "site-reference"});
    EXPECT_EQ(p.exitCode, 0);
    for (const std::string_view part :
         {"f9  network settings of one cross-gateway reader", "e1  the same for old-model",
          "set-target-host-range-old", "host-repeat",
          "gives a reader a target host, and that reader sends\n                        "
          "to its target host from then on",
          "\"net\":NET"}) {
        EXPECT_NE(p.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
