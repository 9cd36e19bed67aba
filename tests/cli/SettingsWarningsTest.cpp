// What the tools say about a settings file that holds names in another case, unknown names or a
// key given twice: one warning line each on stderr, the file's keys used all the same, and
// neither standard output nor the exit code changed.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "SiteProcess.h"
#include "TestSocket.h"
#include "protocol/ClockPassword.h"

namespace {

using t55::testing::ConfigFolder;
using t55::testing::FreePort;
using t55::testing::H;
using t55::testing::ProgramRun;
using t55::testing::ScopedEnv;
using t55::testing::TestSocket;

// The file the console would write, but with the section's name typed "[Keys]".
const std::string kMisCased = "[Keys]\nWriteGuard=0A0B0C0D\nAdminPassword=135790\n";

std::string Warning(const ConfigFolder& config, int line, const std::string& text) {
    return "t55ctl: warning: settings file " + config.SettingsFile().string() + ", line " +
           std::to_string(line) + ": " + text + "\n";
}

TEST(CtlSettingsWarnings, AMisCasedSectionIsWarnedAndItsGuardUsed) {
    const ConfigFolder config;
    config.WriteSettings(kMisCased);
    const std::string warned = Warning(config, 1, "[Keys] is read as [keys]");
    struct Case {
        std::vector<std::string> args;
        std::string hex;
    };
    const std::vector<Case> cases{
        // Window commands and a card command, the guard and the password's start text.
        {{"set-clock", "--second", "1"}, H("c30000 010000000000 01 0a0b0c0d")},
        {{"admin-password"}, H("0f0000 135790 d4 0a0b0c0d")},
        {{"change-card-password", "--old", "13579bdf", "--new", "02468ace"},
         H("23 0000 00 13579bdf 02468ace 0a0b0c0d")},
        // A network-parameter command reads the guard in a place of its own.
        {{"target-range", "--first", "1", "--last", "5", "--host", "192.168.1.2"},
         H("e8 0100 0500 c0a80102 c0a80102 ffffffffffff 01 0a0b0c0d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(t55::testing::Shown(c.args));
        const ProgramRun run = config.Encode(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.hex + "\n");
        EXPECT_EQ(run.err, warned);
    }

    // Given on the command line, the guard needs nothing from the file: nothing is said.
    const ProgramRun given = config.Encode({"set-clock", "--write-guard", "01020304"});
    EXPECT_EQ(given.exitCode, 0);
    EXPECT_EQ(given.out, H("c30000 000000000000 00 01020304") + "\n");
    EXPECT_EQ(given.err, "");
}

TEST(CtlSettingsWarnings, EveryWarningIsALineOfItsOwnAndTheExitCodeStays) {
    const ConfigFolder config;
    config.WriteSettings(
        "[keys]\nwriteguard=0A0B0C0D\nWriteGuard=01020304\n[colours]\nbg=red\n[keys]\n"
        "Unknown=1\n");
    const ProgramRun run = config.Encode({"set-clock"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, H("c30000 000000000000 00 01020304") + "\n");
    EXPECT_EQ(run.err,
              Warning(config, 2, "writeguard is read as WriteGuard") +
                  Warning(config, 3,
                          "WriteGuard is given again (first at line 2); the value of this line "
                          "is used") +
                  Warning(config, 4, "unknown section [colours]: the lines in it are ignored") +
                  Warning(config, 7, "unknown key Unknown in [keys] is ignored"));

    // A refusal of the command keeps its exit code, after the warnings.
    config.WriteSettings("[Keys]\nAdminPassword=12\n");
    const ProgramRun refused = config.Encode({"admin-password"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err.rfind(Warning(config, 1, "[Keys] is read as [keys]"), 0), 0U)
        << refused.err;
    EXPECT_NE(refused.err.find("密码长度不足6位"), std::string::npos) << refused.err;
}

TEST(CtlSettingsWarnings, SendSaysThemOnStderrAndSendsTheFilesGuard) {
    const ConfigFolder config;
    config.WriteSettings(kMisCased);
    TestSocket reader;
    const std::string port = std::to_string(reader.Port());
    const ProgramRun sent = config.Ctl({"send", "set-clock", "--second", "1", "--to", "127.0.0.1",
                                        "--port", "0", "--dest-port", port});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const std::string hex = H("c30000 010000000000 01 0a0b0c0d");
    EXPECT_EQ(sent.out, "sent 14 bytes to 127.0.0.1:" + port + ": " + hex + "\n");
    EXPECT_EQ(sent.err, Warning(config, 1, "[Keys] is read as [keys]"));
    const auto datagram = reader.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->hex, hex);
}

// The virtual readers take the guard of a mis-cased file, and the site says what it read.
TEST(SimSettingsWarnings, TheSiteWarnsOnStderrAndItsReadersExpectTheFilesGuard) {
    const ConfigFolder config;
    config.WriteSettings("[Keys]\nWriteGuard=a1b2c3d4\n");
    const ScopedEnv env("XDG_CONFIG_HOME", config.SettingsFile().parent_path().parent_path());
    const std::uint16_t port = FreePort();
    START_SITE(site, "--bind", "127.0.0.1", "--port", std::to_string(port), "--reader",
               "ip=127.0.0.1,machine=1,serial=1-1-1-1");
    TestSocket console;
    console.SendTo(t55::protocol::EncodeSetAdminPassword({0x00, 0x00}, {0x12, 0x34, 0x56},
                                                         {0xA1, 0xB2, 0xC3, 0xD4}),
                   port);
    EXPECT_TRUE(site.ReadJson().has_value());  // the request
    const auto changed = site.ReadJson();
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->value("password", ""), "123456") << changed->dump();
    site.Signal(SIGTERM);
    EXPECT_EQ(site.Wait(), 0);
    EXPECT_EQ(site.Errors(), "t55sim: warning: settings file " + config.SettingsFile().string() +
                                 ", line 1: [Keys] is read as [keys]\n");
}

}  // namespace
