// t55ctl encode and send for the network-parameter dialogs, run as a program: the four datagrams
// from the dialogs' texts, the dialogs' refusals with the option to change, words that are off,
// and send's refusals, which end before a socket is opened. These datagrams always go to
// 255.255.255.255, so no test here lets one be sent: every send call names a local port that
// the test holds, and is refused before it would reach it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "TestSocket.h"

namespace {

using t55::testing::ConfigFolder;
using t55::testing::H;
using t55::testing::Joined;
using t55::testing::kDefaultGuard;
using t55::testing::ProgramRun;
using t55::testing::Shown;
using t55::testing::TestSocket;

// A call from a command's typical options, some of them changed (a value) or left out
// (nullopt); options are given in the order of the map.
using Options = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> Call(const std::string& name, Options options, const Options& changes) {
    for (const auto& [option, value] : changes) {
        options[option] = value;
    }
    std::vector<std::string> call{name};
    for (const auto& [option, value] : options) {
        if (value) {
            call.push_back("--" + option);
            call.push_back(*value);
        }
    }
    return call;
}

const Options kSetNet = {
    {"machine", "1"},        {"ip", "192.168.1.10"},     {"mask", "255.255.255.0"},
    {"host", "192.168.1.2"}, {"gateway", "192.168.1.1"}, {"serial", "001-002-003-004"},
};
const Options kSetNetOld = {
    {"machine", "1"},        {"ip", "192.168.1.10"},        {"mask", "255.255.255.0"},
    {"host", "192.168.1.2"}, {"serial", "001-002-003-004"},
};
const Options kTargetRange = {{"first", "1"}, {"last", "5"}, {"host", "192.168.1.2"}};
const Options kTargetRangeOld = kTargetRange;
const std::vector<std::string> kGuard = {"--write-guard", "01020304"};

std::vector<std::string> SetNet(const Options& changes = {}) {
    return Call("set-net", kSetNet, changes);
}
std::vector<std::string> SetNetOld(const Options& changes = {}) {
    return Call("set-net-old", kSetNetOld, changes);
}
std::vector<std::string> TargetRange(const Options& changes = {}) {
    return Call("target-range", kTargetRange, changes);
}
std::vector<std::string> TargetRangeOld(const Options& changes = {}) {
    return Call("target-range-old", kTargetRangeOld, changes);
}

struct Golden {
    std::vector<std::string> args;  // after "encode"
    std::string hex;
};

TEST(CtlNetEncode, EachCommandFromTheDialogsTexts) {
    const std::vector<Golden> cases = {
        // set-net-params, 42 bytes. A reader that beeps, reports the card's leaving and resends
        // every second, both MACs found automatically: SettingsFlags 0x37, the MACs all ff.
        {Joined(SetNet(), {"--beep", "--card-leave", "--resend", "1", "--write-guard", "01020304"}),
         H("f9 c0a8010a ffffff00 c0a80102 ffffffffffff c0a80101 ffffffffffff 0100 0199 01020304 "
           "37 01020304")},
        // Both MACs locked (":" or "-", a three-digit group sent as its low eight bits), DHCP,
        // no resend entry chosen (bits 5 to 7 all set), the port and machine number low byte
        // first.
        {SetNet({{"machine", "258"},
                 {"ip", "10.0.0.7"},
                 {"mask", "255.0.0.0"},
                 {"host", "10.0.0.1"},
                 {"host-mac", "02-00-0A-37-FF-FE"},
                 {"gateway", "10.0.0.254"},
                 {"gateway-mac", "a:b:c:d:e:FFF"},
                 {"port", "4660"},
                 {"serial", "255-000-010-128"},
                 {"resend", "-1"},
                 {"write-guard", "a1a2a3a4"}}),
         H("f9 0a000007 ff000000 0a000001 02000a37fffe 0a0000fe 0a0b0c0d0eff 0201 3412 ff000a80 "
           "e0 a1a2a3a4")},
        {Joined(SetNet({{"host-mac", "1-2-3-4-5-6"}}), Joined({"--dhcp"}, kGuard)),
         H("f9 c0a8010a ffffff00 c0a80102 010203040506 c0a80101 ffffffffffff 0100 0199 01020304 "
           "0c 01020304")},
        // The broadcast address passes the first-octet rule; the guard from the settings file.
        {Joined(SetNet({{"machine", "65535"},
                        {"ip", "255.255.255.255"},
                        {"mask", "0.0.0.0"},
                        {"host", "255.255.255.255"},
                        {"gateway", "0.0.0.0"},
                        {"serial", "000-000-000-000"},
                        {"host-mac", "auto"},
                        {"resend", "4"}}),
                {"--beep"}),
         H("f9 ffffffff 00000000 ffffffff ffffffffffff 00000000 ffffffffffff ffff 0199 00000000 "
           "87") +
             kDefaultGuard},
        // set-net-params-old, 20 bytes: integer texts as the window reads them ("-1" is ff,
        // "010" 10, "$10" and "0x20" hexadecimal), no port, no WriteGuard.
        {Joined(SetNetOld({{"machine", "7"},
                           {"ip", "1.2.3.4"},
                           {"mask", "-1.010.$10.0x20"},
                           {"host", "223.0.0.1"},
                           {"serial", "012-034-056-078"}}),
                {"--beep"}),
         H("f0 01020304 ff0a1020 df000001 0700 0c22384e 01")},
        {SetNetOld({{"machine", "00300"},
                    {"ip", "223.255.255.255"},
                    {"host", "255.255.255.255"},
                    {"serial", "001-001-001-001"}}),
         H("f0 dfffffff ffffff00 ffffffff 2c01 01010101 00")},
        // set-target-host-range, 24 bytes: every reader is 0000 ffff; the host address twice.
        // A range whose first number is above its last goes as entered; a MAC group of three
        // digits as its low eight bits.
        {TargetRange({{"first", "9"},
                      {"last", "3"},
                      {"host-mac", "FFF-0-1-22-abc-Ab"},
                      {"write-guard", "00000000"}}),
         H("e8 0900 0300 c0a80102 c0a80102 ff000122bcab 00 00000000")},
        // The range judged and sent on its trimmed texts.
        {TargetRange({{"first", " 1 "}, {"last", "65535 "}, {"write-guard", "01020304"}}),
         H("e8 0100 ffff c0a80102 c0a80102 ffffffffffff 01 01020304")},
        // set-target-host-range-old, 13 bytes.
        {TargetRangeOld({{"first", " 9"}, {"last", "3 "}, {"host", "10.0.0.1"}}),
         H("e1 0900 0300 0a000001 0a000001")},
        {TargetRangeOld({{"first", "-1"}, {"last", "$10"}}), H("e1 ff00 1000 c0a80102 c0a80102")},
    };
    const ConfigFolder config;
    for (const Golden& golden : cases) {
        const ProgramRun run = config.Encode(golden.args);
        EXPECT_EQ(run.exitCode, 0) << Shown(golden.args) << run.err;
        EXPECT_EQ(run.out, golden.hex + "\n") << Shown(golden.args);
        EXPECT_EQ(run.err, "") << Shown(golden.args);
    }
    // --all: the range 0 to 65535, whatever model.
    const std::vector<Golden> all = {
        {{"target-range", "--all", "--host", "10.0.0.1"},
         H("e8 0000 ffff 0a000001 0a000001 ffffffffffff 01") + kDefaultGuard},
        {{"target-range", "--all", "--host", "10.0.0.1", "--host-mac", "0A-0B-0C-0D-0E-0F",
          "--write-guard", "01020304"},
         H("e8 0000 ffff 0a000001 0a000001 0a0b0c0d0e0f 00 01020304")},
        {{"target-range-old", "--host", "255.255.255.255", "--all"},
         H("e1 0000 ffff ffffffff ffffffff")},
    };
    for (const Golden& golden : all) {
        const ProgramRun run = config.Encode(golden.args);
        EXPECT_EQ(run.exitCode, 0) << Shown(golden.args) << run.err;
        EXPECT_EQ(run.out, golden.hex + "\n") << Shown(golden.args);
    }
}

struct Refusal {
    std::vector<std::string> args;  // after "encode"
    std::string message;            // with the option that gave the refused text
};

const std::string kFirstOctet = "请指定一个介于1 和 223之间的数值 (--ip, part 1)";

std::vector<Refusal> RefusalCases() {
    return {
        // CrossGatewaySettingsDialog: machine number, port, the sixteen address boxes, the locked
        // MACs, then the
        // reader address's first octet.
        {SetNet({{"machine", ""}}), "机号不能为空 (--machine)"},
        {SetNet({{"machine", "65536"}, {"port", "x"}}), "机号不能大于65535 (--machine)"},
        {SetNet({{"port", "x"}, {"ip", "0.0.0.0"}}), "端口号必须为数字 (--port)"},
        {SetNet({{"port", "65536"}}), "端口号不能大于65535 (--port)"},
        {SetNet({{"port", ""}}), "端口号不能为空 (--port)"},
        {SetNet({{"mask", "255.255.256.0"}}), "输入不能大于255 (--mask, part 3)"},
        {SetNet({{"host", "1..2.3"}}), "输入不能为空 (--host, part 2)"},
        {SetNet({{"gateway", "1.2.3.a"}}), "输入必须为数字 (--gateway, part 4)"},
        {SetNet({{"host-mac", "GG-00-00-00-00-00"}, {"ip", "0.1.1.1"}}),
         "输入必须为十六进制字母或数字 (--host-mac, part 1)"},
        {SetNet({{"gateway-mac", "00-00-00-00-00-GG"}}),
         "输入必须为十六进制字母或数字 (--gateway-mac, part 6)"},
        {SetNet({{"gateway-mac", "00-00- 0-00-00-00"}}),
         "输入必须为十六进制字母或数字 (--gateway-mac, part 3)"},
        {SetNet({{"ip", "0.1.2.3"}}), kFirstOctet},
        {SetNet({{"ip", "224.0.0.1"}}), kFirstOctet},
        {SetNet({{"ip", "-1.0.0.1"}}), kFirstOctet},
        {SetNet({{"ip", "255.0.0.0"}}), kFirstOctet},
        {SetNet({{"ip", "255.255.255.254"}}), kFirstOctet},
        // OldModelSettingsDialog: machine number, the twelve address boxes, then the first octet,
        // with no
        // exception for the broadcast address.
        {SetNetOld({{"machine", "x"}}), "机号必须为数字 (--machine)"},
        {SetNetOld({{"ip", "0.1.1.1"}, {"host", "1.2.3.256"}}), "输入不能大于255 (--host, part 4)"},
        {SetNetOld({{"mask", "1.2.x.4"}}), "输入必须为数字 (--mask, part 3)"},
        {SetNetOld({{"ip", "255.255.255.255"}}), kFirstOctet},
        {SetNetOld({{"ip", "0.1.1.1"}}), kFirstOctet},
        {SetNetOld({{"ip", "224.1.1.1"}}), kFirstOctet},
        // CrossGatewayTargetHostDialog: the range on trimmed texts, the host, then the locked MAC.
        {TargetRange({{"first", "abc"}, {"host", "x.0.0.0"}}),
         "机号输入只能为数字，请重新输入！ (--first)"},
        {TargetRange({{"first", ""}}), "启始机号输入框不能为空！ (--first)"},
        {TargetRange({{"last", "  "}}), "结束机号输入框不能为空！ (--last)"},
        {TargetRange({{"last", "65536"}}), "机号不能大于65535，请重新输入！ (--last)"},
        {TargetRange({{"last", "1 2"}}), "机号输入只能为数字，请重新输入！ (--last)"},
        {TargetRange({{"host", "1.2.3.x"}, {"host-mac", "GG-0-0-0-0-0"}}),
         "输入必须为数字 (--host, part 4)"},
        {TargetRange({{"host-mac", "00-11-22-33-44-GG"}}),
         "输入必须为十六进制字母或数字 (--host-mac, part 6)"},
        // OldModelTargetHostDialog.
        {TargetRangeOld({{"host", "256.0.0.0"}}), "输入不能大于255 (--host, part 1)"},
        {TargetRangeOld({{"last", "x"}}), "机号输入只能为数字，请重新输入！ (--last)"},
    };
}

TEST(CtlNetEncode, RefusalsGiveTheDialogsMessageAndTheOptionToChange) {
    const ConfigFolder config;
    for (const Refusal& refusal : RefusalCases()) {
        const ProgramRun run = config.Encode(refusal.args);
        EXPECT_EQ(run.exitCode, 1) << Shown(refusal.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(refusal.args);
        EXPECT_EQ(run.err, "t55ctl: " + refusal.message + "\n") << Shown(refusal.args);
    }
    // A refused dialog never needs the WriteGuard, so the settings file is not read.
    EXPECT_TRUE(config.Untouched());
}

struct BadWords {
    std::vector<std::string> args;  // after "encode" or "send"
    std::string says;               // part of the message
};

std::vector<BadWords> UsageCases() {
    const std::string address = "takes an address of four parts";
    const std::string mac = "--host-mac takes auto or six groups";
    const std::string serial = "--serial takes the reader's factory serial";
    return {
        // Required options, named.
        {SetNet({{"machine", std::nullopt}}), "set-net needs --machine"},
        {SetNet({{"ip", std::nullopt}}), "set-net needs --ip"},
        {SetNet({{"mask", std::nullopt}}), "set-net needs --mask"},
        {SetNet({{"host", std::nullopt}}), "set-net needs --host"},
        {SetNet({{"gateway", std::nullopt}}), "set-net needs --gateway"},
        {SetNet({{"serial", std::nullopt}}), "set-net needs --serial"},
        {SetNetOld({{"machine", std::nullopt}}), "set-net-old needs --machine"},
        {SetNetOld({{"serial", std::nullopt}}), "set-net-old needs --serial"},
        {SetNetOld({{"host", std::nullopt}}), "set-net-old needs --host"},
        {TargetRange({{"host", std::nullopt}}), "target-range needs --host"},
        {TargetRangeOld({{"host", std::nullopt}}), "target-range-old needs --host"},
        // The range: --all or both boxes.
        {TargetRange({{"first", std::nullopt}, {"last", std::nullopt}}),
         "needs --all or --first TEXT --last TEXT"},
        {TargetRange({{"last", std::nullopt}}), "target-range needs --last"},
        {TargetRangeOld({{"first", std::nullopt}}), "target-range-old needs --first"},
        {Joined(TargetRange(), {"--all"}), "--all or --first and --last, not both"},
        {Joined(TargetRangeOld({{"first", std::nullopt}}), {"--all"}), "not both"},
        // Addresses: three dots.
        {SetNet({{"ip", "1.2.3"}}), "--ip " + address},
        {SetNet({{"gateway", "1.2.3.4.5"}}), "--gateway " + address},
        {SetNetOld({{"mask", ""}}), "--mask " + address},
        {TargetRangeOld({{"host", "1234"}}), "--host " + address},
        // MACs: auto, or six groups of one to three characters.
        {SetNet({{"host-mac", "GG"}}), mac},
        {SetNet({{"host-mac", "AUTO"}}), mac},
        {SetNet({{"host-mac", "1-2-3-4-5"}}), mac},
        {SetNet({{"host-mac", "1-2-3-4-5-6-7"}}), mac},
        {SetNet({{"host-mac", "01-02-03-04-05-"}}), mac},
        {SetNet({{"host-mac", "01--03-04-05-06"}}), mac},
        {SetNet({{"host-mac", "0001-2-3-4-5-6"}}), mac},
        {SetNet({{"host-mac", "01:02-03:04:05:06"}}), mac},
        {SetNet({{"gateway-mac", ""}}), "--gateway-mac takes auto or six groups"},
        {TargetRange({{"host-mac", "01-02-03-04-05-06-"}}), mac},
        // The serial: ddd-ddd-ddd-ddd, each group a byte.
        {SetNet({{"serial", "1-2-3-4"}}), serial},
        {SetNet({{"serial", "001-002-003-0040"}}), serial},
        {SetNet({{"serial", "001.002.003.004"}}), serial},
        {SetNet({{"serial", "001-002-003-256"}}), serial},
        {SetNetOld({{"serial", "00a-002-003-004"}}), serial},
        {SetNetOld({{"serial", ""}}), serial},
        // The resend list.
        {SetNet({{"resend", "5"}}), "--resend takes"},
        {SetNet({{"resend", "-2"}}), "--resend takes"},
        {SetNet({{"resend", ""}}), "--resend takes"},
        // Options of other commands, a value where none belongs, a bad WriteGuard.
        {SetNetOld({{"gateway", "1.2.3.4"}}), "--gateway"},
        {SetNetOld({{"port", "39169"}}), "--port"},
        {SetNetOld({{"write-guard", "01020304"}}), "--write-guard"},
        {TargetRangeOld({{"host-mac", "auto"}}), "--host-mac"},
        {TargetRange({{"machine", "1"}}), "--machine"},
        {Joined(SetNet(), {"--all"}), "--all"},
        {Joined(SetNet(), {"--beep=yes"}), "--beep"},
        {SetNet({{"write-guard", "0102"}}), "--write-guard"},
        {Joined(SetNet(), {"extra"}), "takes no arguments"},
    };
}

TEST(CtlNetEncode, WordsThatAreOffAreUsageErrorsBeforeTheSettingsFile) {
    const ConfigFolder config;
    std::vector<BadWords> cases = UsageCases();
    // encode takes no destination at all.
    cases.push_back({Joined(TargetRangeOld(), {"--to", "127.0.0.1"}), "--to"});
    cases.push_back({Joined(SetNetOld(), {"--broadcast"}), "--broadcast"});
    cases.push_back({Joined(SetNet(), {"--local-port", "0"}), "--local-port"});
    // No WriteGuard is given: a command that read the settings file first would create it.
    for (const BadWords& bad : cases) {
        const ProgramRun run = config.Encode(bad.args);
        EXPECT_EQ(run.exitCode, 2) << Shown(bad.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(bad.args);
        EXPECT_EQ(run.err.rfind("t55ctl: ", 0), 0U) << Shown(bad.args) << run.err;
        EXPECT_NE(run.err.find(bad.says), std::string::npos) << Shown(bad.args) << run.err;
    }
    EXPECT_TRUE(config.Untouched());
}

TEST(CtlNetSettings, TheGuardedCommandsTakeTheFilesWriteGuard) {
    const ConfigFolder config;
    config.WriteSettings("[keys]\nWriteGuard=0A0B0C0D\n");
    const ProgramRun net = config.Encode(SetNet());
    EXPECT_EQ(net.exitCode, 0) << net.err;
    EXPECT_EQ(net.out, H("f9 c0a8010a ffffff00 c0a80102 ffffffffffff c0a80101 ffffffffffff 0100 "
                         "0199 01020304 06 0a0b0c0d\n"));
    const ProgramRun range = config.Encode(TargetRange());
    EXPECT_EQ(range.exitCode, 0) << range.err;
    EXPECT_EQ(range.out, H("e8 0100 0500 c0a80102 c0a80102 ffffffffffff 01 0a0b0c0d\n"));

    // A file that cannot be read stops only the commands that need it.
    config.WriteSettings("[keys]\nWriteGuard=nope\n");
    const ProgramRun broken = config.Encode(TargetRange());
    EXPECT_EQ(broken.exitCode, 2) << broken.err;
    EXPECT_NE(broken.err.find("WriteGuard"), std::string::npos) << broken.err;
    EXPECT_EQ(config.Encode(TargetRangeOld()).exitCode, 0);
    EXPECT_EQ(config.Encode(SetNetOld()).exitCode, 0);
}

// ---- send: refused before any socket ----

// The local-port option of a send call: set-net's own --port is the reader's port.
std::vector<std::string> HeldLocalPort(const std::vector<std::string>& args,
                                       const TestSocket& held) {
    const std::string option = args.front() == "set-net" ? "--local-port" : "--port";
    return Joined(Joined({"send"}, args), {option, std::to_string(held.Port())});
}

TEST(CtlNetSend, RefusalsAndWordsThatAreOffEndBeforeAnySocket) {
    // A call that opened its socket would fail on the held port (exit 3) instead; none of these
    // may ever reach a send, which would go to 255.255.255.255.
    const TestSocket held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    const ConfigFolder config;
    for (const Refusal& refusal : RefusalCases()) {
        const std::vector<std::string> call = HeldLocalPort(refusal.args, held);
        const ProgramRun run = config.Ctl(call);
        EXPECT_EQ(run.exitCode, 1) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_EQ(run.err, "t55ctl: " + refusal.message + "\n") << Shown(call);
    }

    std::vector<BadWords> cases = UsageCases();
    // The window sends these to 255.255.255.255 whatever its broadcast box says: no other
    // destination is taken, not even the broadcast asked for.
    for (const auto& call : {SetNet(), SetNetOld(), TargetRange(), TargetRangeOld()}) {
        cases.push_back({Joined(call, {"--to", "127.0.0.1"}), "takes no --to"});
        cases.push_back({Joined(call, {"--broadcast"}), "takes no --broadcast"});
        cases.push_back({Joined(call, {"--dest-port", "0"}), "--dest-port"});
    }
    // Only set-net, whose --port is the reader's, takes --local-port.
    cases.push_back({Joined(SetNetOld(), {"--local-port", "0"}), "--local-port"});
    cases.push_back({Joined(TargetRange(), {"--local-port", "0"}), "--local-port"});
    for (const BadWords& bad : cases) {
        const std::vector<std::string> call = HeldLocalPort(bad.args, held);
        const ProgramRun run = config.Ctl(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err.find(bad.says), std::string::npos) << Shown(call) << run.err;
    }
}

// ---- the usage text ----

TEST(CtlNetHelp, DocumentsEveryNetworkCommandWithItsOptions) {
    // Each command's own help, with what the network-parameter commands share.
    const std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> cases = {
        {{"help", "set-net"},
         {"set-net --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D",
          "[--host-mac MAC] --gateway A.B.C.D [--gateway-mac MAC] [--port TEXT]",
          "--serial SERIAL [--beep] [--dhcp] [--resend N] [--card-leave]", "--local-port N",
          "255.255.255.255", "(--mask, part 3)", "SERIAL  "}},
        {{"send", "set-net-old", "--help"},
         {"set-net-old --machine TEXT --ip A.B.C.D --mask A.B.C.D --host A.B.C.D",
          "(--mask, part 3)"}},
        {{"encode", "target-range", "--help"},
         {"target-range (--all | --first TEXT --last TEXT) --host A.B.C.D", "--first TEXT"}},
        {{"help", "target-range-old"},
         {"target-range-old (--all | --first TEXT --last TEXT) --host A.B.C.D", "255.255.255.255"}},
    };
    for (const auto& [call, parts] : cases) {
        const ProgramRun run = t55::testing::RunCtl(call);
        EXPECT_EQ(run.exitCode, 0) << t55::testing::Shown(call);
        for (const char* part : parts) {
            EXPECT_NE(run.out.find(part), std::string::npos) << t55::testing::Shown(call) << part;
        }
    }
}

}  // namespace
