// t55ctl encode for the main window's reader commands, run as a program: the datagrams from the
// operator's texts, the window's refusals, the usage errors, and the settings file that holds
// the WriteGuard bytes and the password field's start text. Every run gets a configuration
// folder of its own, so the user's real settings are never read or created.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"

namespace {

using t55::testing::ConfigFolder;
using t55::testing::Environment;
using t55::testing::H;
using t55::testing::Joined;
using t55::testing::kDefaultGuard;
using t55::testing::ProgramRun;
using t55::testing::Shown;

namespace fs = std::filesystem;

// n filling spaces as hexadecimal pairs.
std::string Spaces(std::size_t n) {
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        hex += "20";
    }
    return hex;
}

std::string Repeated(const std::string& piece, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += piece;
    }
    return text;
}

// The window's start texts in GBK, as the reader receives them.
// "欢迎使用以太网读卡器请刷卡谢谢合作", exactly 34 bytes.
const std::string kDisplayTextGbk =
    "bbb6d3adcab9d3c3d2d4ccabcdf8b6c1bfa8c6f7c7ebcba2bfa8d0bbd0bbbacfd7f7";
// "欢迎使用以太网IC读卡器", 22 bytes.
const std::string kPowerOnGbk = "bbb6d3adcab9d3c3d2d4ccabcdf84943b6c1bfa8c6f7";
// "请刷卡......", 12 bytes.
const std::string kStandby2Gbk = "c7ebcba2bfa82e2e2e2e2e2e";
// "请刷卡...         请刷卡......      ", 36 bytes.
const std::string kStandby4Gbk =
    "c7ebcba2bfa82e2e2e202020202020202020c7ebcba2bfa82e2e2e2e2e2e202020202020";

struct Golden {
    std::vector<std::string> args;  // after "encode"
    std::string hex;
};

TEST(CtlWindowEncode, EachCommandFromTheOperatorsTexts) {
    const std::string chinese = "中";  // d6d0 in GBK
    const std::vector<Golden> cases = {
        // beep, 4 bytes
        {{"beep"}, "96000000"},
        {{"beep", "--machine", "258", "--sound", "11"}, "9602010b"},
        {{"beep", "--sound=-1", "--machine=-5"}, "96fb00ff"},  // values that begin with "-"
        {{"beep", "--machine", " $ff"}, "96ff0000"},           // an integer text in hex
        // relays, 6 bytes: the relay field shows relay 1 at start
        {{"relay-open"}, "780000f12c01"},
        {{"relay-close"}, "780000e12c01"},
        {{"relay-open", "--relay", "0", "--time", "65535"}, "780000f0ffff"},
        {{"relay-close", "--relay", "-1"}, "780000e02c01"},
        {{"relay-open", "--relay", "8", "--time", "-5"}, "780000f8fb00"},
        // display texts, 39 and 77 bytes
        {{"text2"}, "5a00000014" + kDisplayTextGbk},
        {{"text2", "--no-sound", "--text", ""}, "5a0000ff14" + Spaces(34)},
        // The 34th byte is the first half of a Chinese character: that half ends the field.
        {{"text2", "--sound", "2", "--text", "A" + Repeated(chinese, 17)},
         H("5a00000214 41") + Repeated("d6d0", 16) + "d6"},
        {{"text2", "--sound", "-1", "--text", "abc"}, "5a0000ff14616263" + Spaces(31)},
        {{"text4", "--sound", "3", "--text", "abc"}, "5a00000314616263" + Spaces(69)},
        {{"text4", "--text", std::string(73, 'x')}, "5a00000014" + Repeated("78", 72)},
        {{"text4-legacy", "--no-sound"}, "4b0000ff14" + kDisplayTextGbk + Spaces(38)},
        // stored standby texts, 76 and 116 bytes
        {{"standby2", "--power-on", "ab", "--standby", "cd", "--write-guard", "01020304"},
         H("1e000000 6162") + Spaces(32) + "6364" + Spaces(32) + "01020304"},
        {{"standby2"},
         "1e000000" + kPowerOnGbk + Spaces(12) + kStandby2Gbk + Spaces(22) + kDefaultGuard},
        {{"standby4", "--write-guard", "A1b2C3d4"},
         "1e000001" + kPowerOnGbk + Spaces(50) + kStandby4Gbk + "a1b2c3d4"},
        {{"standby4", "--power-on", "", "--standby", "", "--write-guard", "00000000"},
         "1e000001" + Spaces(108) + "00000000"},
        // clock, 3 and 14 bytes
        {{"read-clock"}, "d20000"},
        {{"read-clock", "--machine", "65535"}, "d2ffff"},
        {{"set-clock", "--year", "17", "--month", "11", "--day", "20", "--hour", "08", "--minute",
          "30", "--second", "00", "--write-guard", "01020304"},
         H("c30000 001e08140b11 18 01020304")},
        {{"set-clock"}, H("c30000 000000000000 00") + kDefaultGuard},
        // No range test: the low eight bits of each value.
        {{"set-clock", "--year", "2024", "--second", "256", "--minute", "-1", "--write-guard",
          "00000000"},
         H("c30000 00ff000000e8 17 00000000")},
        // administrator password, 11 bytes: pairs of hexadecimal digits, then their check byte
        {{"admin-password", "--password", "123456", "--write-guard", "aabbccdd"},
         H("0f0000 123456 70 aabbccdd")},
        {{"admin-password", "--password", "1234567", "--write-guard", "aabbccdd"},
         H("0f0000 123456 70 aabbccdd")},
        {{"admin-password", "--password", "abCDef", "--machine", "1", "--write-guard", "aabbccdd"},
         H("0f0100 abcdef 89 aabbccdd")},
        {{"admin-password"}, H("0f0000 794250 6b") + kDefaultGuard},
    };
    const ConfigFolder config;
    for (const Golden& golden : cases) {
        const ProgramRun run = config.Encode(golden.args);
        EXPECT_EQ(run.exitCode, 0) << Shown(golden.args) << run.err;
        EXPECT_EQ(run.out, golden.hex + "\n") << Shown(golden.args);
        EXPECT_EQ(run.err, "") << Shown(golden.args);
    }
}

struct Refusal {
    std::vector<std::string> args;  // after "encode"
    std::string message;
};

TEST(CtlWindowEncode, RefusedTextsGiveTheWindowsMessageAndExitOne) {
    const std::string guard = "--write-guard=01020304";
    const std::vector<Refusal> cases = {
        {{"beep", "--machine", ""}, "机号不能为空"},
        {{"beep", "--machine", "   "}, "机号不能为空"},
        {{"beep", "--machine", "abc"}, "机号必须为数字"},
        {{"text2", "--machine", "1 2"}, "机号必须为数字"},
        {{"read-clock", "--machine", "65536"}, "机号不能大于65535"},
        {{"standby4", "--machine", "", guard}, "机号不能为空"},
        // The relay time is checked before the machine number.
        {{"relay-open", "--time", "", "--machine", ""}, "时间长输入框不能为空"},
        {{"relay-close", "--time", "6s", "--machine", "abc"}, "时间长输入必须为数字"},
        {{"relay-open", "--time", "65536"}, "时间长输入不能大于65535，为65535是表示久永"},
        {{"relay-close", "--machine", "x"}, "机号必须为数字"},
        // The password's length after the machine number.
        {{"admin-password", "--password", "12345", guard}, "密码长度不足6位"},
        {{"admin-password", "--password", "", guard}, "密码长度不足6位"},
        {{"admin-password", "--password", "12345", "--machine", "x", guard}, "机号必须为数字"},
        // Six characters that are not three hexadecimal pairs: the conversion fails.
        {{"admin-password", "--password", "12345g", guard}, "5g"},
        // Clock texts are converted without a check of their own, second first.
        {{"set-clock", "--month", "x", guard}, "'x' is not a valid integer value"},
        {{"set-clock", "--day", "", guard}, "'' is not a valid integer value"},
        {{"set-clock", "--hour", "99999999999", guard}, "'99999999999' is not a valid"},
        {{"set-clock", "--year", "y", "--second", "s", guard}, "'s' is not a valid"},
        {{"set-clock", "--machine", "", "--month", "x", guard}, "机号不能为空"},
    };
    const ConfigFolder config;
    for (const Refusal& refusal : cases) {
        const ProgramRun run = config.Encode(refusal.args);
        EXPECT_EQ(run.exitCode, 1) << Shown(refusal.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(refusal.args);
        EXPECT_NE(run.err.find(refusal.message), std::string::npos)
            << Shown(refusal.args) << run.err;
    }
    // Only the machine message where the machine was refused, not another check's as well.
    const ProgramRun relay = config.Encode({"relay-open", "--time", "", "--machine", ""});
    EXPECT_EQ(relay.err.find("机号"), std::string::npos) << relay.err;
}

// The whole line: the message, then the option whose text was refused.
TEST(CtlWindowEncode, ARefusalNamesTheOptionThatGaveTheText) {
    const std::string guard = "--write-guard=01020304";
    const std::vector<Refusal> cases = {
        {{"beep", "--machine", ""}, "机号不能为空 (--machine)"},
        {{"relay-open", "--time", ""}, "时间长输入框不能为空 (--time)"},
        {{"admin-password", "--password", "12345", guard}, "密码长度不足6位 (--password)"},
    };
    const ConfigFolder config;
    for (const Refusal& refusal : cases) {
        const ProgramRun run = config.Encode(refusal.args);
        EXPECT_EQ(run.exitCode, 1) << Shown(refusal.args);
        EXPECT_EQ(run.err, "t55ctl: " + refusal.message + "\n") << Shown(refusal.args);
    }
}

TEST(CtlWindowEncode, WordsThatAreOffAreUsageErrors) {
    const std::vector<std::vector<std::string>> calls = {
        {"beep", "--sound", "12"},
        {"beep", "--sound", "-2"},
        {"beep", "--sound", "x"},
        {"beep", "--sound", ""},
        {"beep", "--sound", " 1"},
        {"beep", "--sound", "+1"},
        {"text4", "--sound", "12"},
        {"relay-open", "--relay", "9"},
        {"relay-close", "--relay", "-2"},
        {"relay-open", "--relay", "one"},
        {"relay-open", "--relay", "0x1"},
        {"beep", "--colour", "red"},
        {"beep", "--time", "300"},  // another command's option
        {"read-clock", "--password", "123456"},
        {"text2", "--sound", "1", "--no-sound"},
        {"text2", "--no-sound=yes"},
        {"text2", "--no-sound", "--no-sound"},
        {"beep", "--no-sound"},
        {"standby2", "--write-guard", "0102030"},
        {"standby4", "--write-guard", "010203040"},
        {"standby4", "--write-guard", "0102030405"},
        {"set-clock", "--write-guard", "0102030g"},
        {"admin-password", "--write-guard", "01 02 03 04"},
        {"admin-password", "--write-guard", "0x010203"},
        {"set-clock", "--write-guard", ""},
        {"beep", "--write-guard", "01020304"},  // beep carries no WriteGuard
        {"beep", "--to", "127.0.0.1"},          // encode takes no destination
        {"beep", "--broadcast"},
        {"read-clock", "--port", "39169"},
        {"beep", "stray"},
        {"beep", "--machine"},
        {"beep", "--machine", "1", "--machine", "2"},
        {"Beep"},
        {"relay"},
    };
    const ConfigFolder config;
    for (const auto& call : calls) {
        const ProgramRun run = config.Encode(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err, "") << Shown(call);
    }
    // The words are looked at before the settings file.
    EXPECT_TRUE(config.Untouched());
    // Someone who mistyped learns every name.
    const ProgramRun unknown = config.Encode({"relay"});
    for (const char* name : {"relay-open", "relay-close", "text4-legacy", "standby4",
                             "admin-password", "gateway-params", "search"}) {
        EXPECT_NE(unknown.err.find(name), std::string::npos) << name << ": " << unknown.err;
    }
}

// ---- the settings file ----

TEST(CtlSettings, AMissingFileIsCreatedPrivateWithTheDefaults) {
    const ConfigFolder config;
    const ProgramRun run = config.Encode({"set-clock"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, H("c30000 000000000000 00") + kDefaultGuard + "\n");
    struct stat status {};
    ASSERT_EQ(stat(config.SettingsFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const std::string text = t55::testing::ReadFile(config.SettingsFile().string());
    EXPECT_NE(text.find("WriteGuard=55AA5AA5"), std::string::npos) << text;
    EXPECT_NE(text.find("AdminPassword=794250"), std::string::npos) << text;
}

TEST(CtlSettings, TheFilesKeysAreUsedAndWriteGuardOverridesTheFile) {
    const ConfigFolder config;
    config.WriteSettings("[keys]\nWriteGuard=0A0B0C0D\nAdminPassword=135790\n");
    const std::vector<Golden> cases = {
        {{"standby2", "--power-on", "", "--standby", ""}, "1e000000" + Spaces(68) + "0a0b0c0d"},
        {{"set-clock", "--second", "1"}, H("c30000 010000000000 01 0a0b0c0d")},
        {{"admin-password"}, H("0f0000 135790 d4 0a0b0c0d")},
        {{"admin-password", "--password", "000000"}, H("0f0000 000000 00 0a0b0c0d")},
        {{"admin-password", "--write-guard", "ffeeddcc"}, H("0f0000 135790 d4 ffeeddcc")},
        {{"set-clock", "--write-guard=01020304"}, H("c30000 000000000000 00 01020304")},
    };
    for (const Golden& golden : cases) {
        const ProgramRun run = config.Encode(golden.args);
        EXPECT_EQ(run.exitCode, 0) << Shown(golden.args) << run.err;
        EXPECT_EQ(run.out, golden.hex + "\n") << Shown(golden.args);
    }
    // The password field's start text passes the same checks as a typed one.
    config.WriteSettings("[keys]\nWriteGuard=0A0B0C0D\nAdminPassword=12\n");
    const ProgramRun shortPassword = config.Encode({"admin-password"});
    EXPECT_EQ(shortPassword.exitCode, 1);
    EXPECT_NE(shortPassword.err.find("密码长度不足6位"), std::string::npos) << shortPassword.err;
}

TEST(CtlSettings, AFileThatCannotBeReadIsSaidPlainlyAndExitsTwo) {
    const ConfigFolder config;
    config.WriteSettings("[keys]\nWriteGuard=not-hex\n");
    for (const char* name : {"standby2", "standby4", "set-clock", "admin-password"}) {
        const ProgramRun run = config.Encode({name});
        EXPECT_EQ(run.exitCode, 2) << name << ": " << run.err;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_NE(run.err.find("WriteGuard"), std::string::npos) << name << ": " << run.err;
        EXPECT_NE(run.err.find(config.SettingsFile().string()), std::string::npos) << run.err;
    }
    // --write-guard needs nothing from the file, but the password's start text does.
    EXPECT_EQ(config.Encode({"set-clock", "--write-guard", "01020304"}).exitCode, 0);
    EXPECT_EQ(config.Encode({"admin-password", "--write-guard", "01020304"}).exitCode, 2);
    EXPECT_EQ(config.Encode({"admin-password", "--write-guard", "01020304", "--password", "123456"})
                  .exitCode,
              0);

    // A configuration folder that cannot be made.
    const ProgramRun nowhere = t55::testing::RunCtl(
        {"encode", "standby2"}, {{"XDG_CONFIG_HOME", "/dev/null/config"}, {"HOME", "/dev/null"}});
    EXPECT_EQ(nowhere.exitCode, 2) << nowhere.err;
    EXPECT_EQ(nowhere.out, "");
    EXPECT_NE(nowhere.err.find("/dev/null/config"), std::string::npos) << nowhere.err;
}

TEST(CtlSettings, CommandsWithoutKeysNeverTouchTheFile) {
    const std::vector<std::vector<std::string>> calls = {
        {"beep"},
        {"relay-open"},
        {"relay-close", "--relay", "0"},
        {"text2"},
        {"text4", "--no-sound"},
        {"text4-legacy"},
        {"read-clock"},
        {"standby2", "--write-guard", "01020304"},
        {"standby4", "--write-guard", "01020304"},
        {"set-clock", "--write-guard", "01020304"},
        {"admin-password", "--write-guard", "01020304", "--password", "123456"},
        {"search"},
        {"gateway-params"},
    };
    const ConfigFolder config;
    for (const auto& call : calls) {
        const ProgramRun run = config.Encode(call);
        EXPECT_EQ(run.exitCode, 0) << Shown(call) << run.err;
    }
    // Refusals neither.
    EXPECT_EQ(config.Encode({"beep", "--machine", ""}).exitCode, 1);
    EXPECT_TRUE(config.Untouched());
}

// ---- the usage text ----

// Lines fit a terminal of 80 columns (counted in characters, the Chinese ones as one).
void ExpectFitsEightyColumns(const std::string& text) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t end = text.find('\n', lineStart);
        const std::string line = text.substr(lineStart, end - lineStart);
        std::size_t characters = 0;
        for (const char c : line) {
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        EXPECT_LE(characters, 80U) << line;
        if (end == std::string::npos) {
            break;
        }
        lineStart = end + 1;
    }
}

TEST(CtlHelp, DocumentsSendAndEveryWindowCommandWithItsOptions) {
    // Each in its own help; the window's ones with what every window command takes.
    const std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> cases = {
        {{"send", "--help"},
         {"usage: t55ctl send COMMAND (--to A.B.C.D | --broadcast) [--port N]\n"
          "              [--dest-port N] [OPTIONS]\n",
          "1 refused", "2 usage error", "3 network failure", "sent N bytes to A.B.C.D:P: HEX",
          "beep", "admin-password"}},
        {{"help", "beep"}, {"beep [--sound N]", "--machine TEXT"}},
        {{"send", "relay-open", "--help"},
         {"relay-open [--relay N] [--time TEXT]", "relay-close [--relay N] [--time TEXT]"}},
        {{"encode", "text4", "--help"},
         {"text2 [--text TEXT] [--sound N | --no-sound]", "text4 [--text TEXT]",
          "text4-legacy [--text TEXT]", "--machine TEXT"}},
        {{"help", "standby4"},
         {"standby2 [--power-on TEXT] [--standby TEXT] [--write-guard HEX8]", "standby4",
          "XDG_CONFIG_HOME"}},
        {{"help", "read-clock"}, {"read-clock", "--machine TEXT"}},
        {{"help", "set-clock"},
         {"set-clock [--year T] [--month T] [--day T] [--hour T] [--minute T]", "XDG_CONFIG_HOME"}},
        {{"help", "admin-password"},
         {"admin-password [--password TEXT] [--write-guard HEX8]", "XDG_CONFIG_HOME", "1 refused"}},
    };
    for (const auto& [call, parts] : cases) {
        const ProgramRun run = t55::testing::RunCtl(call);
        EXPECT_EQ(run.exitCode, 0) << t55::testing::Shown(call);
        for (const char* part : parts) {
            EXPECT_NE(run.out.find(part), std::string::npos) << t55::testing::Shown(call) << part;
        }
        ExpectFitsEightyColumns(run.out);
    }
    // The whole reference and the list of commands fit too.
    for (const char* topic : {"reference", "help"}) {
        const ProgramRun run = t55::testing::RunCtl({"help", topic});
        EXPECT_EQ(run.exitCode, 0);
        ExpectFitsEightyColumns(run.out);
    }
}

}  // namespace
