// t55ctl send, run as a program over loopback: the datagram reaches the reader's port with the
// bytes that encode prints, from the local port asked for; a port held by another program, the
// window's refusals and words that are off end before anything is sent. Calls that must not
// send name a local port that the test holds, so that one wrongly accepted fails on the port
// instead of sending, and nothing ever leaves loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "TestSocket.h"

namespace {

using t55::testing::ExpectSendSendsWhatEncodePrints;
using t55::testing::Joined;

using t55::testing::Environment;
using t55::testing::ProgramRun;
using t55::testing::Shown;
using t55::testing::TestSocket;

// A configuration folder that cannot exist: a command that wrongly read the settings file would
// fail (exit 2) instead of touching the user's own.
const Environment kNoSettings = {{"XDG_CONFIG_HOME", "/dev/null/t55ctl-test"},
                                 {"HOME", "/dev/null/t55ctl-test"}};

ProgramRun Ctl(const std::vector<std::string>& args) {
    return t55::testing::RunCtl(args, kNoSettings);
}

// Nothing waits in the queue. The sender has ended, so a datagram it sent over loopback would
// already be there.
bool NothingArrived(TestSocket& socket) {
    return !socket.Receive(std::chrono::milliseconds(0)).has_value();
}

TEST(CtlSend, BeepReachesTheReadersPortWithTheExactBytes) {
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    const std::string port = std::to_string(reader.Port());
    const ProgramRun run = Ctl({"send", "beep", "--to", "127.0.0.1", "--port", "0", "--dest-port",
                                port, "--machine", "3", "--sound", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "sent 4 bytes to 127.0.0.1:" + port + ": 96030002\n");
    EXPECT_EQ(run.err, "");
    const auto datagram = reader.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->hex, "96030002");
    EXPECT_EQ(datagram->from, "127.0.0.1");
    EXPECT_TRUE(NothingArrived(reader));  // sent once
}

TEST(CtlSend, EveryCommandSendsWhatEncodePrints) {
    const std::vector<std::vector<std::string>> calls = {
        {"beep"},
        {"relay-open", "--relay", "-1", "--time", "65535"},
        {"relay-close", "--relay", "3", "--time", "100", "--machine", "9"},
        {"text2", "--text", "请刷卡"},
        {"text4", "--no-sound", "--text", "abc"},
        {"text4-legacy", "--sound", "11"},
        {"standby2", "--write-guard", "01020304"},
        {"standby4", "--standby", "x", "--write-guard", "0a0b0c0d"},
        {"read-clock", "--machine", "7"},
        {"set-clock", "--year", "24", "--month", "2", "--day", "29", "--write-guard", "a1a2a3a4"},
        {"admin-password", "--password", "246810", "--write-guard", "b1b2b3b4"},
    };
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    ExpectSendSendsWhatEncodePrints([](const std::vector<std::string>& args) { return Ctl(args); },
                                    calls, reader);
}

TEST(CtlSend, FromTheLocalPortAskedForToTheAddressTheOctetsForm) {
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    const std::string port = std::to_string(reader.Port());
    const std::uint16_t local = t55::testing::FreePort("0.0.0.0");
    ASSERT_NE(local, 0);
    // The parts are integer texts, as in the window's fields: "000" and " 0" are 0, "$01" is 1.
    const ProgramRun run = Ctl({"send", "read-clock", "--to=127.000. 0.$01",
                                "--port=" + std::to_string(local), "--dest-port=" + port});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "sent 3 bytes to 127.0.0.1:" + port + ": d20000\n");
    const auto datagram = reader.Receive();
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->hex, "d20000");
    EXPECT_EQ(datagram->port, local);
}

TEST(CtlSend, APortHeldByAnotherProgramIsSaidPlainlyAndNothingIsSent) {
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    // send binds 0.0.0.0, which a socket on one address of the same port blocks too.
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        const TestSocket held(address);
        ASSERT_TRUE(held.Bound()) << address;
        const std::string port = std::to_string(held.Port());
        const ProgramRun run = Ctl({"send", "beep", "--to", "127.0.0.1", "--port", port,
                                    "--dest-port", std::to_string(reader.Port())});
        EXPECT_EQ(run.exitCode, 3) << address << ": " << run.err;
        EXPECT_EQ(run.out, "") << address;
        EXPECT_NE(run.err.find("port " + port + " is taken"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("t55console"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(NothingArrived(reader));
}

struct Refusal {
    std::vector<std::string> args;  // after "send"; the ports are added
    std::string message;
};

TEST(CtlSend, TheWindowsChecksRunBeforeAnySocket) {
    // A refused call that opened its socket would end with the held port's failure (3).
    const TestSocket held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    const std::vector<Refusal> cases = {
        // The four parts of --to are checked like the window's octet fields, in order.
        {{"beep", "--to", "1..2.3"}, "输入不能为空"},
        {{"beep", "--to", "127.0.0. "}, "输入不能为空"},
        {{"beep", "--to", "a.0.0.1"}, "输入必须为数字"},
        {{"beep", "--to", "127.0.0.1x"}, "输入必须为数字"},
        {{"beep", "--to", "256.0.0.1"}, "输入不能大于255"},
        // The check has no lower bound, but a negative part is no address.
        {{"beep", "--to", "127.0.0.-1"}, "'127.0.0.-1' is not a valid IPv4 address"},
        // The machine number before the octets; the relay time before both.
        {{"beep", "--to", "256.0.0.1", "--machine", ""}, "机号不能为空"},
        {{"relay-open", "--to", "256.0.0.1", "--machine", "x", "--time", "x"},
         "时间长输入必须为数字"},
        // The octets before the password's length.
        {{"admin-password", "--to", "127.0.0.256", "--password", "1", "--write-guard", "01020304"},
         "输入不能大于255"},
        // Broadcasting still checks the machine number and the window's start octets.
        {{"beep", "--broadcast", "--machine", "65536"}, "机号不能大于65535"},
        {{"set-clock", "--broadcast", "--minute", "m", "--write-guard", "01020304"},
         "'m' is not a valid integer value"},
    };
    for (const Refusal& refusal : cases) {
        const std::vector<std::string> call = Joined(
            Joined({"send"}, refusal.args),
            {"--port", std::to_string(held.Port()), "--dest-port", std::to_string(reader.Port())});
        const ProgramRun run = Ctl(call);
        EXPECT_EQ(run.exitCode, 1) << Shown(call) << run.err;
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err.find(refusal.message), std::string::npos) << Shown(call) << run.err;
    }
    EXPECT_TRUE(NothingArrived(reader));
}

TEST(CtlSend, WordsThatAreOffAreUsageErrorsBeforeAnySocket) {
    const TestSocket held("0.0.0.0");
    ASSERT_TRUE(held.Bound());
    TestSocket reader("127.0.0.1");
    ASSERT_TRUE(reader.Bound());
    const std::string dest = std::to_string(reader.Port());
    const std::vector<std::vector<std::string>> calls = {
        {"beep"},  // no destination
        {"beep", "--to", "127.0.0.1", "--broadcast"},
        {"read-clock", "--broadcast"},  // the window sends it to the octets only
        {"read-clock", "--broadcast", "--to", "127.0.0.1"},
        {"beep", "--to", "127.0.0"},
        {"beep", "--to", "127.0.0.1.1"},
        {"beep", "--to", ""},
        {"beep", "--to", "localhost"},
        {"beep", "--to", "127.0.0.1", "--to", "127.0.0.2"},
        {"beep", "--broadcast=yes"},
        {"beep", "--to", "127.0.0.1", "--sound", "12"},
        {"relay-open", "--to", "127.0.0.1", "--relay", "9"},
        {"text2", "--to", "127.0.0.1", "--sound", "0", "--no-sound"},
        {"standby2", "--to", "127.0.0.1", "--write-guard", "123"},
        {"beep", "--to", "127.0.0.1", "--colour", "red"},
        {"beep", "--to", "127.0.0.1", "--dest-port", "0"},
        {"beep", "--to", "127.0.0.1", "--dest-port", "65536"},
        {"beep", "--to", "127.0.0.1", "--dest-port", "-1"},
        {"beep", "--to", "127.0.0.1", "stray"},
        {"search", "--broadcast"},  // no window command
        {"frobnicate", "--to", "127.0.0.1"},
        {"--to", "127.0.0.1"},  // the name comes first
    };
    for (const auto& call : calls) {
        // The held port last, so that a call wrongly accepted fails on it without sending.
        const std::vector<std::string> words = Joined(
            Joined({"send"}, call), {"--port", std::to_string(held.Port()), "--dest-port=" + dest});
        const ProgramRun run = Ctl(words);
        EXPECT_EQ(run.exitCode, 2) << Shown(words) << run.err;
        EXPECT_EQ(run.out, "") << Shown(words);
        EXPECT_NE(run.err, "") << Shown(words);
    }
    const ProgramRun bare = Ctl({"send"});
    EXPECT_EQ(bare.exitCode, 2) << bare.err;
    // The local port itself: none of these can be bound.
    for (const char* port : {"65536", "-1", "x", ""}) {
        const std::vector<std::string> words{"send",   "beep", "--to",        "127.0.0.1",
                                             "--port", port,   "--dest-port", dest};
        const ProgramRun run = Ctl(words);
        EXPECT_EQ(run.exitCode, 2) << Shown(words) << run.err;
    }
    EXPECT_TRUE(NothingArrived(reader));
}

}  // namespace
