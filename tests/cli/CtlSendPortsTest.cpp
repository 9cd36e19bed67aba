// t55ctl's sends of every family (window commands, network parameters, the EM4100 clone) read
// their local and reader ports by one rule: the same refusals, each naming the option given.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "TestSocket.h"
#include "tools/t55ctl/SendOnce.h"

namespace {

using t55::testing::ConfigFolder;
using t55::testing::Joined;
using t55::testing::ProgramRun;
using t55::testing::Shown;
using t55::testing::TestSocket;

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A datagram goes to the port its command names unless --dest-port gave one.
TEST(CtlSendPorts, TheOptionsPortOverridesTheCommandsOwn) {
    struct Case {
        std::optional<std::uint16_t> option;
        std::uint16_t commandPort;
        std::uint16_t sentTo;
    };
    const Case cases[] = {
        {std::nullopt, t55::protocol::kReaderPort, 39169},
        {std::nullopt, 4000, 4000},
        {40000, t55::protocol::kReaderPort, 40000},
        {1, 4000, 1},
    };
    for (const Case& c : cases) {
        t55::ctl::Ports ports;
        ports.destination = c.option;
        t55::protocol::Outgoing outgoing;
        outgoing.port = c.commandPort;
        EXPECT_EQ(t55::ctl::DestinationPort(ports, outgoing), c.sentTo) << c.commandPort;
    }
}

TEST(CtlSendPorts, EveryFamilyRefusesTheSamePortsNamingItsOwnOption) {
    struct Family {
        std::vector<std::string> call;
        std::string localOption;
    };
    const std::vector<std::string> guard = {"--write-guard", "01020304"};
    const std::vector<Family> families = {
        {{"beep", "--to", "127.0.0.1"}, "--port"},
        {{"clone-em4100", "--to", "127.0.0.1", "--card", "0012345678"}, "--port"},
        {Joined({"target-range", "--first", "1", "--last", "5", "--host", "192.168.1.2"}, guard),
         "--port"},
        // set-net's --port is a field of the reader's: its socket's port is --local-port.
        {Joined(
             {"set-net", "--machine", "1", "--ip", "192.168.1.10", "--mask", "255.255.255.0",
              "--host", "192.168.1.2", "--gateway", "192.168.1.1", "--serial", "001-002-003-004"},
             guard),
         "--local-port"},
    };
    // A call wrongly accepted fails on the held local port instead of sending anywhere.
    const TestSocket held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    const ConfigFolder config;
    for (const Family& family : families) {
        const std::vector<std::string> onHeld = {family.localOption, std::to_string(held.Port())};
        const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {Joined({family.localOption, "65536"}, {"--dest-port", "39169"}),
             family.localOption + " takes a number from 0 to 65535, not \"65536\""},
            {Joined({"--dest-port", "0"}, onHeld),
             "--dest-port takes a number from 1 to 65535, not \"0\""},
            {Joined({"--dest-port", "x"}, onHeld),
             "--dest-port takes a number from 1 to 65535, not \"x\""},
        };
        for (const auto& [words, message] : cases) {
            const std::vector<std::string> args = Joined(Joined({"send"}, family.call), words);
            const ProgramRun run = config.Ctl(args);
            EXPECT_EQ(run.exitCode, 2) << Shown(args) << run.err;
            EXPECT_EQ(run.out, "") << Shown(args);
            EXPECT_EQ(FirstLine(run.err), "t55ctl: " + message) << Shown(args);
        }
    }
}

}  // namespace
