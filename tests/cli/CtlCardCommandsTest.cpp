// t55ctl encode and send for the card panel's commands, run as a program: the datagrams from the
// operator's texts and the block lists, the panel's refusals with the option to change, block
// lists that are off, hexadecimal texts that do not convert, the card password's start text from
// the settings file, and sends over loopback. Every run gets a configuration folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "TestSocket.h"

namespace {

using t55::testing::ConfigFolder;
using t55::testing::Environment;
using t55::testing::ExpectSendSendsWhatEncodePrints;
using t55::testing::H;
using t55::testing::Joined;
using t55::testing::kDefaultGuard;
using t55::testing::ProgramRun;
using t55::testing::Shown;
using t55::testing::TestSocket;

namespace fs = std::filesystem;

const std::string kDefaultCardPassword = "5a3c9e71";

// The window's odd-first-byte advice for a typed password and the text it proposes.
std::string Advice(const std::string& typed, const std::string& proposed) {
    return "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，建议密码的左边"
           "第一个字节只能为双数，则" +
           typed + "改为" + proposed;
}

struct Golden {
    std::vector<std::string> args;  // after "encode"
    std::string hex;
};

TEST(CtlCardEncode, EachCommandFromThePanelsTexts) {
    const std::vector<Golden> cases = {
        // set-read-blocks, 14 bytes: the password goes also when the reader is not to use it.
        {{"set-read-blocks"}, H("4a 0000 00 5a3c9e71 00 00") + kDefaultGuard},
        {{"set-read-blocks", "--use-password", "--password", "12345678", "--page0", "0,7",
          "--page1", "1,4,4", "--write-guard", "01020304"},
         H("4a 0000 02 12345678 81 12 01020304")},
        {{"set-read-blocks", "--page0=7,3,3", "--page1=2,3", "--machine", "258"},
         H("4a 0201 00 5a3c9e71 88 0c") + kDefaultGuard},
        // Without the box the dialog takes seven digits; the last byte is the lone digit's value.
        {{"set-read-blocks", "--password", "acCDef1", "--page1="},
         H("4a 0000 00 accdef01 00 00") + kDefaultGuard},
        // read-blocks, 6 to 16 bytes, no WriteGuard; block 7 is read also with a password.
        {{"read-blocks", "--page0", "0,7", "--page1", "1"}, "210000008102"},
        {{"read-blocks", "--page0", "7", "--password", "12345678"}, H("21 0000 02 12345678 80 00")},
        {{"read-blocks", "--card", "112233445566", "--password", "AABBCCDD", "--page1", "4,3,2,1"},
         H("21 0000 03 112233445566 aabbccdd 00 1e")},
        // The first twelve characters of a longer card number.
        {{"read-blocks", "--card", "1122334455667788", "--page0", "2"},
         H("21 0000 01 112233445566 04 00")},
        // Converted without the machine number's check: 70000 goes as 4464.
        {{"read-blocks", "--machine", "70000", "--page0", "1"}, H("21 7011 00 02 00")},
        // write-blocks: block 0 never, block 7 only without a password; the window's sample
        // data by default, 8 digits a block.
        {{"write-blocks", "--page0", "0,1,2,3,4,5,6,7"},
         H("22 0000 00 fe 00 12345678 90123456 12345678 90123456 12345678 90123456 12345678") +
             kDefaultGuard},
        {{"write-blocks", "--page0", "1,7", "--password", "11223344", "--data", "ABCDEF0123"},
         H("22 0000 02 11223344 02 00 abcdef01") + kDefaultGuard},
        {{"write-blocks", "--page0", "2,1,2", "--data", "1234567890abcdef", "--write-guard",
          "01020304"},
         H("22 0000 00 06 00 12345678 90abcdef 01020304")},
        {{"write-blocks", "--card", "0a0B0c0D0e0F", "--page0", "6", "--data", "AABBCCDDEEFF"},
         H("22 0000 01 0a0b0c0d0e0f 40 00 aabbccdd") + kDefaultGuard},
        // write-config-block, 12 to 26 bytes.
        {{"write-config"}, H("20 0000 00 000880e8") + kDefaultGuard},
        {{"write-config", "--card", "112233445566", "--password", "aabbccdd", "--config",
          "01020304", "--initial-password", "10203040", "--write-guard", "a1a2a3a4"},
         H("20 0000 0b 112233445566 aabbccdd 01020304 10203040 a1a2a3a4")},
        {{"write-config", "--password", "12345678"},
         H("20 0000 02 12345678 000880e8") + kDefaultGuard},
        {{"write-config", "--initial-password", "FE000000", "--config", "1234567"},
         H("20 0000 08 12345607 fe000000") + kDefaultGuard},
        // change-card-password, 16 or 22 bytes; an odd old password only authorises.
        {{"change-card-password"},
         H("23 0000 00") + kDefaultCardPassword + kDefaultCardPassword + kDefaultGuard},
        {{"change-card-password", "--card", "0102030405AB", "--old", "11111111", "--new",
          "22222222", "--machine", "1"},
         H("23 0100 01 0102030405ab 11111111 22222222") + kDefaultGuard},
        {{"change-card-password", "--old", "13579bdf", "--new", "02468ace", "--write-guard",
          "00000000"},
         H("23 0000 00 13579bdf 02468ace 00000000")},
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
    std::string message;            // with the option that gave the refused text
};

TEST(CtlCardEncode, RefusalsGiveThePanelsMessageAndTheOptionToChange) {
    const std::string guard = "--write-guard=01020304";
    const std::vector<Refusal> cases = {
        // The block dialog: its own checks, then the machine number.
        {{"set-read-blocks", "--use-password", "--password", "1234567", guard},
         "密码长度不足8位 (--password)"},
        {{"set-read-blocks", "--password", "13000000", guard},
         Advice("13000000", "12000000") + " (--password)"},
        {{"set-read-blocks", "--password", "ff", "--machine", "", guard},
         Advice("ff", "FE") + " (--password)"},
        {{"set-read-blocks", "--machine", "", "--password", "12345678", guard},
         "机号不能为空 (--machine)"},
        {{"set-read-blocks", "--machine", "70000", "--password", "12345678", guard},
         "机号不能大于65535 (--machine)"},
        // Reading: card number, password, then a block of either page.
        {{"read-blocks"}, "请选择需要读出的块! (--page0, --page1)"},
        {{"read-blocks", "--page0=", "--page1="}, "请选择需要读出的块! (--page0, --page1)"},
        {{"read-blocks", "--card", "12345678901"}, "卡号长度不足 (--card)"},
        {{"read-blocks", "--password", "1234567", "--page0", "1"}, "旧密码长度不足 (--password)"},
        {{"read-blocks", "--card", "", "--password", ""}, "卡号长度不足 (--card)"},
        // Writing: block 0 dropped, block 7 dropped with a password, then the data's length.
        {{"write-blocks", guard}, "请选择需要写入的块! (--page0)"},
        {{"write-blocks", "--page0", "0", guard}, "请选择需要写入的块! (--page0)"},
        {{"write-blocks", "--page0", "0,7", "--password", "12345678", guard},
         "请选择需要写入的块! (--page0)"},
        {{"write-blocks", "--page0", "1,2", "--data", "123456789012345", guard},
         "数据长度不足，请补足数据! (--data)"},
        {{"write-blocks", "--page0", "1", "--data", "", guard},
         "数据长度不足，请补足数据! (--data)"},
        {{"write-blocks", "--page0", "1", "--data", "", "--card", "1", guard},
         "卡号长度不足 (--card)"},
        {{"write-blocks", "--page0", "1", "--password", "1", guard}, "旧密码长度不足 (--password)"},
        // The configuration block: card number, password, configuration, initial password.
        {{"write-config", "--card", "1", "--password", "1", guard}, "卡号长度不足 (--card)"},
        {{"write-config", "--password", "1234567", guard}, "旧密码长度不足 (--password)"},
        {{"write-config", "--initial-password", "11223344", guard},
         Advice("11223344", "10223344") + " (--initial-password)"},
        // The card password: old, new, the new one's first byte, then the card number.
        {{"change-card-password", "--old", "1234567", "--new", "1", guard},
         "旧密码长度不足 (--old)"},
        {{"change-card-password", "--new", "1234567", guard}, "新密码长度不足 (--new)"},
        {{"change-card-password", "--new", "13000000", guard},
         Advice("13000000", "12000000") + " (--new)"},
        {{"change-card-password", "--new", "ABCDEF0123", "--machine", "x", guard},
         Advice("ABCDEF0123", "AACDEF0123") + " (--new)"},
        {{"change-card-password", "--card", "12345", guard}, "卡号长度不足 (--card)"},
    };
    const ConfigFolder config;
    for (const Refusal& refusal : cases) {
        const ProgramRun run = config.Encode(refusal.args);
        EXPECT_EQ(run.exitCode, 1) << Shown(refusal.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(refusal.args);
        EXPECT_EQ(run.err, "t55ctl: " + refusal.message + "\n") << Shown(refusal.args);
    }
}

TEST(CtlCardEncode, TextsThatDoNotConvertEndTheCommandAsInTheWindow) {
    const std::string guard = "--write-guard=01020304";
    const std::vector<Refusal> cases = {
        // Seven digits are four bytes, six are a missing pair.
        {{"write-config", "--config", "123456", guard}, "'$' is not a valid integer value"},
        {{"write-config", "--config", "12345", guard}, "'$' is not a valid integer value"},
        {{"write-config", "--config", "1234567g", guard}, "'$7g' is not a valid integer value"},
        {{"write-config", "--initial-password", "", guard}, "'$' is not a valid integer value"},
        {{"read-blocks", "--card", "12345678901g", "--page0", "1"}, "'$1g'"},
        {{"read-blocks", "--password", "1234567x", "--page0", "1"}, "'$7x'"},
        {{"read-blocks", "--card", "中中中中中中中中中中中中", "--page0", "1"}, "'$中中'"},
        {{"read-blocks", "--card", "\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe\xff\xfe", "--page0",
          "1"},
         "is not a valid integer value"},
        {{"write-blocks", "--page0", "1", "--data", "1234567z", guard}, "'$7z'"},
        {{"change-card-password", "--old", "1234567z", "--new", "12345678", guard}, "'$7z'"},
        // The dialog passes six digits without its box; the fourth byte then fails.
        {{"set-read-blocks", "--password", "123456", guard}, "'$' is not a valid integer value"},
        {{"set-read-blocks", "--password", "", guard}, "'$' is not a valid integer value"},
        {{"set-read-blocks", "--password", "x2345678", guard}, "'$x2'"},
        // Outside the block dialog the machine number is only converted.
        {{"read-blocks", "--machine", "x", "--page0", "1"}, "'x' is not a valid integer value"},
        {{"write-blocks", "--machine", "", "--page0", "1", guard},
         "'' is not a valid integer value"},
        {{"change-card-password", "--card", "1", "--machine", "1 2", guard}, "'1 2'"},
    };
    const ConfigFolder config;
    for (const Refusal& refusal : cases) {
        const ProgramRun run = config.Encode(refusal.args);
        EXPECT_EQ(run.exitCode, 1) << Shown(refusal.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(refusal.args);
        EXPECT_EQ(run.err.rfind("t55ctl: ", 0), 0U) << Shown(refusal.args) << run.err;
        EXPECT_NE(run.err.find(refusal.message), std::string::npos)
            << Shown(refusal.args) << run.err;
    }
}

TEST(CtlCardEncode, BlockListsThatAreOffAreUsageErrorsNamingTheOption) {
    struct BadList {
        std::vector<std::string> args;  // after "encode"
        std::string option;
    };
    const std::vector<BadList> cases = {
        {{"read-blocks", "--page0", "8"}, "--page0"},
        {{"read-blocks", "--page0", "1,8"}, "--page0"},
        {{"read-blocks", "--page0", "-1"}, "--page0"},
        {{"read-blocks", "--page0", "+1"}, "--page0"},
        {{"read-blocks", "--page0", " 1"}, "--page0"},
        {{"read-blocks", "--page0", "1, 2"}, "--page0"},
        {{"read-blocks", "--page0", "1,,2"}, "--page0"},
        {{"read-blocks", "--page0", "1,"}, "--page0"},
        {{"read-blocks", "--page0", ","}, "--page0"},
        {{"read-blocks", "--page0", "1;2"}, "--page0"},
        {{"read-blocks", "--page0", "0x1"}, "--page0"},
        {{"read-blocks", "--page0", "99999999999999999999"}, "--page0"},
        {{"read-blocks", "--page1", "0"}, "--page1"},
        {{"read-blocks", "--page1", "5"}, "--page1"},
        {{"read-blocks", "--page1", "1.5"}, "--page1"},
        {{"read-blocks", "--page0", "1", "--page1", "2,0"}, "--page1"},
        {{"set-read-blocks", "--page0", "a"}, "--page0"},
        {{"set-read-blocks", "--page1", "1-4"}, "--page1"},
        {{"write-blocks", "--page0", "9"}, "--page0"},
        {{"write-blocks", "--page0", "一"}, "--page0"},
    };
    const ConfigFolder config;
    for (const BadList& bad : cases) {
        const ProgramRun run = config.Encode(bad.args);
        EXPECT_EQ(run.exitCode, 2) << Shown(bad.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(bad.args);
        EXPECT_EQ(run.err.rfind("t55ctl: " + bad.option + " takes ", 0), 0U)
            << Shown(bad.args) << run.err;
    }
    // Options of other commands, and values where none belongs.
    const std::vector<std::vector<std::string>> calls = {
        {"write-blocks", "--page1", "1"},  // page 1 is never written
        {"change-card-password", "--password", "12345678"},
        {"read-blocks", "--use-password"},
        {"read-blocks", "--write-guard", "01020304"},  // reading carries no WriteGuard
        {"read-blocks", "--data", "12345678"},
        {"write-config", "--page0", "0"},
        {"set-read-blocks", "--card", "112233445566"},
        {"set-read-blocks", "--use-password=yes"},
        {"write-config", "--write-guard", "0102030"},
        {"read-blocks", "--page0"},
        {"read-blocks", "--page0", "1", "--page0", "2"},
    };
    for (const auto& call : calls) {
        const ProgramRun run = config.Encode(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
    }
    // The words are looked at before the settings file, also by the commands that need it.
    EXPECT_TRUE(config.Untouched());
}

TEST(CtlCardSettings, ThePasswordFieldsStartWithTheFilesCardPasswordReadOnlyWhenNeeded) {
    // Every key given, or no key needed: the file is neither read nor created.
    const std::vector<std::vector<std::string>> keyless = {
        {"read-blocks", "--page0", "1", "--password", "12345678"},
        {"set-read-blocks", "--password", "12345678", "--write-guard", "01020304"},
        {"write-blocks", "--page0", "1", "--write-guard", "01020304"},
        {"write-config", "--write-guard", "01020304"},
        {"change-card-password", "--old", "12345678", "--new", "12345678", "--write-guard",
         "01020304"},
    };
    const ConfigFolder empty;
    for (const auto& call : keyless) {
        const ProgramRun run = empty.Encode(call);
        EXPECT_EQ(run.exitCode, 0) << Shown(call) << run.err;
    }
    EXPECT_TRUE(empty.Untouched());

    const ConfigFolder config;
    config.WriteSettings("[keys]\nWriteGuard=0A0B0C0D\nCardPassword=2468ACE0\n");
    const std::vector<Golden> cases = {
        {{"set-read-blocks", "--use-password", "--page0", "1"},
         H("4a 0000 02 2468ace0 02 00 0a0b0c0d")},
        {{"set-read-blocks", "--password", "00000000"}, H("4a 0000 00 00000000 00 00 0a0b0c0d")},
        {{"change-card-password"}, H("23 0000 00 2468ace0 2468ace0 0a0b0c0d")},
        {{"change-card-password", "--old", "11111111"}, H("23 0000 00 11111111 2468ace0 0a0b0c0d")},
        {{"change-card-password", "--new", "22222222", "--write-guard", "ffffffff"},
         H("23 0000 00 2468ace0 22222222 ffffffff")},
    };
    for (const Golden& golden : cases) {
        const ProgramRun run = config.Encode(golden.args);
        EXPECT_EQ(run.exitCode, 0) << Shown(golden.args) << run.err;
        EXPECT_EQ(run.out, golden.hex + "\n") << Shown(golden.args);
    }

    // The start text passes the same checks as a typed one.
    config.WriteSettings("[keys]\nWriteGuard=0A0B0C0D\nCardPassword=13579BDF\n");
    const ProgramRun odd = config.Encode({"change-card-password", "--old", "12345678"});
    EXPECT_EQ(odd.exitCode, 1);
    EXPECT_EQ(odd.err, "t55ctl: " + Advice("13579BDF", "12579BDF") + " (--new)\n");
    const ProgramRun dialog = config.Encode({"set-read-blocks"});
    EXPECT_EQ(dialog.exitCode, 1);
    EXPECT_EQ(dialog.err, "t55ctl: " + Advice("13579BDF", "12579BDF") + " (--password)\n");

    // A file that cannot be read stops the commands that need it.
    config.WriteSettings("[keys]\nWriteGuard=nope\n");
    const ProgramRun broken = config.Encode({"write-config"});
    EXPECT_EQ(broken.exitCode, 2) << broken.err;
    EXPECT_NE(broken.err.find("WriteGuard"), std::string::npos) << broken.err;
    EXPECT_EQ(config.Encode({"read-blocks", "--page0", "1"}).exitCode, 0);
}

// ---- send over loopback ----

// Nothing waits in the queue. The sender has ended, so a datagram it sent would be there.
bool NothingArrived(TestSocket& socket) {
    return !socket.Receive(std::chrono::milliseconds(0)).has_value();
}

TEST(CtlCardSend, EachCommandSendsWhatEncodePrints) {
    const std::vector<std::vector<std::string>> calls = {
        {"set-read-blocks", "--use-password", "--page0", "1,2", "--page1", "1,2"},
        {"read-blocks", "--card", "112233445566", "--page0", "0,7"},
        {"write-blocks", "--password", "12345678", "--page0", "1,2,3,7"},
        {"write-config", "--initial-password", "10203040", "--machine", "9"},
        {"change-card-password", "--old", "11111111", "--new", "22222222"},
    };
    const ConfigFolder config;
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    ExpectSendSendsWhatEncodePrints(
        [&](const std::vector<std::string>& args) { return config.Ctl(args); }, calls, reader);
    EXPECT_TRUE(NothingArrived(reader));
}

TEST(CtlCardSend, OnlyTheBlockDialogChecksTheAddressParts) {
    const ConfigFolder config;
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    const std::string port = std::to_string(reader.Port());
    // The panel's buttons do not check the parts: " 1" and "0x7F" are taken for their values.
    const ProgramRun sent = config.Ctl({"send", "read-blocks", "--to", "0x7F.0.0. 1", "--page0",
                                        "1", "--port", "0", "--dest-port", port});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "sent 6 bytes to 127.0.0.1:" + port + ": 210000000200\n");
    const auto datagram = reader.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->hex, "210000000200");

    // Refusals and conversion failures end before any socket: a call that opened one would fail
    // on the held port (exit 3) instead.
    const TestSocket held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    const std::string guard = "--write-guard=01020304";
    const std::vector<Refusal> cases = {
        {{"set-read-blocks", "--to", "127.0.0.257", "--password", "12345678", guard},
         "t55ctl: 输入不能大于255 (--to, part 4)\n"},
        {{"set-read-blocks", "--to", "127.x.0.1", "--password", "12345678", guard},
         "t55ctl: 输入必须为数字 (--to, part 2)\n"},
        {{"read-blocks", "--to", "127.0.0.x", "--page0", "1"},
         "t55ctl: 'x' is not a valid integer value\n"},
        {{"read-blocks", "--to", "127.0.0.257", "--page0", "1"},
         "t55ctl: '127.0.0.257' is not a valid IPv4 address\n"},
        {{"write-blocks", "--broadcast", "--page0", "0", guard},
         "t55ctl: 请选择需要写入的块! (--page0)\n"},
        {{"change-card-password", "--to", "127.0.0.1", "--new", "ff", guard},
         "t55ctl: 新密码长度不足 (--new)\n"},
    };
    for (const Refusal& refusal : cases) {
        const std::vector<std::string> call =
            Joined(Joined({"send"}, refusal.args),
                   {"--port", std::to_string(held.Port()), "--dest-port", port});
        const ProgramRun run = config.Ctl(call);
        EXPECT_EQ(run.exitCode, 1) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_EQ(run.err, refusal.message) << Shown(call);
    }
    // A block list that is off is a usage error before the socket too.
    const ProgramRun list =
        config.Ctl({"send", "read-blocks", "--to", "127.0.0.1", "--page1", "5", "--port",
                    std::to_string(held.Port()), "--dest-port", port});
    EXPECT_EQ(list.exitCode, 2) << list.err;
    EXPECT_TRUE(NothingArrived(reader));
}

// ---- the usage text ----

TEST(CtlCardHelp, DocumentsEveryCardCommandWithItsOptions) {
    // Each command's own help, asked for in each of the ways: with the card commands' options.
    const std::vector<std::pair<std::vector<std::string>, std::vector<const char*>>> cases = {
        {{"help", "set-read-blocks"},
         {"set-read-blocks [--use-password] [--password HEX] [--page0 LIST]", "--use-password",
          "CardPassword", "(--page1=)"}},
        {{"send", "read-blocks", "--help"},
         {"read-blocks [--card HEX] [--password HEX] [--page0 LIST] [--page1 LIST]", "LIST",
          "卡号长度不足 (--card)"}},
        {{"encode", "write-blocks", "--help"},
         {"write-blocks [--card HEX] [--password HEX] [--page0 LIST] [--data HEX]", "(--page1=)"}},
        {{"help", "write-config"},
         {"write-config [--card HEX] [--password HEX] [--config HEX]", "[--initial-password HEX]",
          "000880E8", "卡号长度不足 (--card)"}},
        {{"help", "change-card-password"},
         {"change-card-password [--card HEX] [--old HEX] [--new HEX]", "CardPassword"}},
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
