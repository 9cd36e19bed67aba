// t55sim peer, run as a program on loopback: what it announces, receives, sends and refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "TestSocket.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using t55::testing::FreePort;
using t55::testing::Hex;
using t55::testing::Shown;
using t55::testing::TestSocket;

// The real t55sim with pipes on its standard input, output and error.
class PeerProcess : public t55::testing::ChildProcess {
public:
    // Standard input is a pipe, so a test decides when the program sees input and when it ends.
    explicit PeerProcess(const std::vector<std::string>& args)
        : ChildProcess(T55SIM_PATH, args, Input::Pipe) {}
};

// Starts a peer and reads its listening line; the test stops at once if that line is missing.
#define START_PEER(name, ...)                                             \
    PeerProcess name(std::vector<std::string>{"peer", __VA_ARGS__});      \
    const std::optional<json> name##Listening = name.ReadJson();          \
    ASSERT_TRUE(name##Listening&& name##Listening->contains("listening")) \
        << (name##Listening ? name##Listening->dump() : "no line")

// Builds the full line expected for a received datagram. Tests compare whole objects, so a missing
// or additional key fails too.
json Received(const std::string& from, std::uint16_t port, const std::string& to,
              const std::string& hex) {
    return json{{"from", from}, {"port", port}, {"to", to}, {"hex", hex}};
}

// Reads the kernel's limit on receive buffers. If the file cannot be read the result is 0, which
// makes the caller's lower bound 0 instead of failing on a system without it.
int ReceiveBufferCap() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    int cap = 0;
    in >> cap;
    return cap;
}

TEST(SimPeer, AnnouncesTheBoundSocketAndEndsAfterItsInput) {
    const std::uint16_t port = FreePort();
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(port), "--to", "127.0.0.1",
               "--linger", "0");
    const json& shown = (*peerListening)["listening"];
    EXPECT_EQ(shown["address"], "127.0.0.1");
    EXPECT_EQ(shown["port"], port);
    // 4 MiB is asked for; without CAP_NET_ADMIN the kernel's cap for ordinary programs applies.
    ASSERT_TRUE(shown["rcvbuf"].is_number_integer());
    // A lower bound and not an equality, because Linux reports twice the size that was set. The
    // smaller of 4 MiB and the cap is what the program can count on getting.
    EXPECT_GE(shown["rcvbuf"].get<int>(), std::min(4 * 1024 * 1024, ReceiveBufferCap()));
    // With --linger 0 the end of the input is enough to end the program, so no signal is needed.
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");
    EXPECT_EQ(peer.Errors(), "");
}

TEST(SimPeer, PortZeroAnnouncesThePortTheSystemChose) {
    // A linger of -1 keeps the peer receiving, so this test has to stop it with a signal.
    START_PEER(peer, "--bind", "127.0.0.1", "--port", "0", "--to", "127.0.0.1", "--linger", "-1");
    const int port = (*peerListening)["listening"]["port"];
    ASSERT_GT(port, 0);
    TestSocket console("127.0.0.1");
    // Sending to the announced port shows that it is the port really bound and not just a number
    // printed.
    console.SendTo({0x5a}, "127.0.0.1", static_cast<std::uint16_t>(port));
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.1", console.Port(), "127.0.0.1", "5a"));
    peer.Signal(SIGTERM);
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(SimPeer, PrintsEveryDatagramWithItsSenderAndDestinationUntilStopped) {
    const std::uint16_t port = FreePort("0.0.0.0");
    // No stop after the input ends: receiving goes on until SIGTERM.
    START_PEER(peer, "--port", std::to_string(port), "--to", "127.0.0.1", "--linger", "-1");
    EXPECT_EQ((*peerListening)["listening"]["address"], "0.0.0.0");
    peer.CloseInput();

    TestSocket console("127.0.0.3");
    ASSERT_TRUE(console.Bound());
    console.AllowBroadcast();
    // Holds each byte value from 0 to 255 once, so a wrong hex digit or a special treatment of NUL
    // or newline would show.
    std::vector<std::uint8_t> everyByte(256);
    for (std::size_t i = 0; i < everyByte.size(); ++i) {
        everyByte[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> largest(65507, 0xA5);  // the most an IPv4 datagram holds
    console.SendTo({0x69, 0xC0, 0xA8}, "127.0.0.1", port);
    console.SendTo(everyByte, "127.0.0.9", port);  // the destination is not the bound address
    console.SendTo(largest, "127.0.0.1", port);
    // An empty datagram is still a datagram and must produce a line, with an empty "hex".
    console.SendTo({}, "127.0.0.1", port);
    console.SendTo({0xB5}, "127.255.255.255", port);  // the loopback's broadcast address

    const std::uint16_t from = console.Port();
    // The lines are expected in the order of sending, since one socket sends them all over
    // loopback to one receiver.
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.3", from, "127.0.0.1", "69c0a8"));
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.3", from, "127.0.0.9", Hex(everyByte)));
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.3", from, "127.0.0.1", Hex(largest)));
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.3", from, "127.0.0.1", ""));
    EXPECT_EQ(peer.ReadJson(), Received("127.0.0.3", from, "127.255.255.255", "b5"));

    peer.Signal(SIGTERM);
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");
}

TEST(SimPeer, SendsArgumentsThenInputLinesFromItsOwnPort) {
    TestSocket console("127.0.0.1");
    TestSocket other("127.0.0.1");
    const std::uint16_t port = FreePort();
    // The arguments go out before the input lines. The empty one sends nothing, as the expected
    // list goes straight from 0102 to a0b1.
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(port), "--to", "127.0.0.1",
               "--to-port", std::to_string(console.Port()), "--linger", "0", "0102", "", "a0B1");
    peer.Write("c0ffee\n");
    // Spaces around the line, a tab between the words and a CRLF ending are all accepted.
    peer.Write("  from=127.0.0.2\t0a0b \r\n");
    // Blank lines send nothing and are not reported as errors.
    peer.Write("\n   \n");
    // A port in to= overrides --to-port for this line only; the next line gives just an address
    // and so goes to the default port again.
    peer.Write("to=127.0.0.1:" + std::to_string(other.Port()) + " 3344\n");
    peer.Write("from=127.0.0.4 to=127.0.0.1 5566\n");
    peer.Write("to=127.0.0.1 from=127.0.0.5 77");  // the last line needs no newline
    peer.CloseInput();

    struct Expected {
        std::string from;
        std::string hex;
    };
    const Expected atConsole[] = {
        {"127.0.0.1", "0102"}, {"127.0.0.1", "a0b1"}, {"127.0.0.1", "c0ffee"},
        {"127.0.0.2", "0a0b"}, {"127.0.0.4", "5566"}, {"127.0.0.5", "77"},
    };
    for (const Expected& e : atConsole) {
        const auto got = console.Receive();
        ASSERT_TRUE(got) << "missing " << e.hex;
        EXPECT_EQ(got->hex, e.hex);
        EXPECT_EQ(got->from, e.from) << e.hex;
        // The source port stays the peer's own even where from= changes the source address, as the
        // console sees one reader per address on a common port.
        EXPECT_EQ(got->port, port) << e.hex;
    }
    // Read separately because the order of arrival between two sockets cannot be compared.
    const auto toOther = other.Receive();
    ASSERT_TRUE(toOther);
    EXPECT_EQ(toOther->hex, "3344");
    EXPECT_EQ(toOther->port, port);

    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");  // nothing refused, nothing received
    // No waiting is needed: the peer has ended, so anything it sent over loopback is already
    // queued.
    EXPECT_FALSE(console.Receive(milliseconds(0)));
}

TEST(SimPeer, FromOptionSetsTheDefaultSourceAddress) {
    TestSocket console("127.0.0.1");
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(FreePort()), "--to",
               "127.0.0.1", "--to-port", std::to_string(console.Port()), "--from", "127.0.0.6",
               "--linger", "0", "11");
    peer.Write("22\nfrom=127.0.0.7 33\n");
    peer.CloseInput();
    for (const auto& [from, hex] : {std::pair{"127.0.0.6", "11"}, std::pair{"127.0.0.6", "22"},
                                    std::pair{"127.0.0.7", "33"}}) {
        const auto got = console.Receive();
        ASSERT_TRUE(got) << "missing " << hex;
        EXPECT_EQ(got->hex, hex);
        EXPECT_EQ(got->from, from) << hex;
    }
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(SimPeer, RefusedLinesAndFailedSendsAreReportedAndLaterLinesStillGo) {
    TestSocket console("127.0.0.1");
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(FreePort()), "--to",
               "127.0.0.1", "--to-port", std::to_string(console.Port()), "--linger", "-1");
    // Covers bad hex, bad addresses, ports just outside 1 to 65535, an unknown word, a repeated
    // word, an address after the payload and a line without payload. The last entry is well-formed
    // hex for 65508 bytes, so it passes the reading and fails only at the send.
    const std::vector<std::string> bad = {
        "zz",
        "123",
        "01 02",
        "0x01",
        "from=300.1.1.1 01",
        "from=127.1 01",
        "to=127.0.0.1:0 01",
        "to=127.0.0.1:65536 01",
        "to=localhost 01",
        "frm=127.0.0.2 01",
        "from=127.0.0.2 from=127.0.0.3 01",
        "01 to=127.0.0.1",
        "to=127.0.0.1",
        std::string(2 * 65508, 'f'),  // one byte more than UDP carries: the send itself fails
    };
    // A good line follows each bad one, so every refusal is also tested for not disturbing the
    // next line.
    std::string input;
    for (const std::string& line : bad) {
        input += line + "\nabcd\n";
    }
    peer.Write(input);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // Shortens the label, since the last line is over 130000 characters long.
        const std::string shown = bad[i].substr(0, 40);
        const auto got = console.Receive();
        ASSERT_TRUE(got) << "nothing sent after " << shown;
        EXPECT_EQ(got->hex, "abcd") << shown;
        const auto line = peer.ReadJson();
        ASSERT_TRUE(line) << shown;
        ASSERT_TRUE(line->contains("error")) << shown << ": " << line->dump();
        const std::string prefix = "line " + std::to_string(2 * i + 1) + ": ";
        // rfind with position 0 tests whether the text starts with the prefix; the rest of the
        // message is left free.
        EXPECT_EQ((*line)["error"].get<std::string>().rfind(prefix, 0), 0U)
            << shown << ": " << line->dump();
    }
    EXPECT_FALSE(console.Receive(milliseconds(0))) << "a refused line was sent";
    // An interrupt must end the peer with exit code 0, just as SIGTERM does in the other tests.
    peer.Signal(SIGINT);
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");
}

TEST(SimPeer, BurstOfInputIsSentAndReceivedWithoutLoss) {
    // The peer sends to its own port, so its socket sees the whole burst come back while it is
    // still reading input: nothing is left to a test socket's smaller buffer.
    constexpr int kCount = 4000;
    const std::uint16_t port = FreePort();
    std::vector<std::string> hexes;
    std::string input;
    // Each datagram starts with its own number, so a lost, repeated or swapped one is noticed. For
    // i = 24 the text is "0018" followed by one "ee". The filler grows by two digits at a time to
    // keep the hex whole, up to 44 digits.
    for (int i = 0; i < kCount; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%04x", i);
        // Lines of changing length, so that reads end in the middle of lines.
        hexes.push_back(std::string(number) +
                        std::string(static_cast<std::size_t>(i % 23) * 2, 'e'));
        input += hexes.back() + "\n";
    }
    std::optional<std::jthread> writer;  // joins after the peer is gone, whatever happens
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(port), "--to", "127.0.0.1",
               "--to-port", std::to_string(port), "--linger", "-1");
    // Writing runs in its own thread while the test reads the output. With both in one thread,
    // full pipes in both directions could leave the test and the peer waiting for each other. The
    // thread takes over the descriptor and closes it at the end; `input` is declared before
    // `writer`, so it outlives the thread that refers to it.
    writer.emplace([fd = peer.TakeInput(), &input] {
        std::string_view rest = input;
        while (!rest.empty()) {
            // A write to a pipe may take only part of the text, so the rest is offered again.
            const ssize_t written = write(fd, rest.data(), rest.size());
            // A write interrupted by a signal is tried again. Any other failure ends the loop, and
            // the reading side then reports the first datagram that did not come back.
            if (written <= 0 && errno != EINTR) {
                break;
            }
            if (written > 0) {
                rest.remove_prefix(static_cast<std::size_t>(written));
            }
        }
        close(fd);
    });
    for (int i = 0; i < kCount; ++i) {
        const auto line = peer.ReadJson();
        ASSERT_TRUE(line) << "datagram " << i << " did not come back";
        // Stops at the first difference, since after one lost datagram all later ones would be
        // compared with the wrong text.
        ASSERT_EQ(*line,
                  Received("127.0.0.1", port, "127.0.0.1", hexes[static_cast<std::size_t>(i)]));
    }
    peer.Signal(SIGTERM);
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");
}

TEST(SimPeer, SecondPeerOnTheSamePortCannotBind) {
    const std::uint16_t port = FreePort();
    START_PEER(first, "--bind", "127.0.0.1", "--port", std::to_string(port), "--to", "127.0.0.1",
               "--linger", "-1");
    for (const std::string address : {"127.0.0.1", "0.0.0.0"}) {
        PeerProcess second({"peer", "--bind", address, "--port", std::to_string(port), "--to",
                            "127.0.0.1", "--linger", "0"});
        // Should the second peer manage to bind after all, the closed input and --linger 0 make it
        // end, so the test fails on the exit code instead of waiting.
        second.CloseInput();
        EXPECT_EQ(second.Wait(), 1) << address;
        EXPECT_EQ(second.RestOfOutput(), "") << address;
        EXPECT_EQ(second.Errors(), "t55sim: cannot bind " + address + ":" + std::to_string(port) +
                                       ": Address already in use\n");
    }
}

TEST(SimPeer, UsageErrorsPrintNothingAndExitTwo) {
    // These calls must be refused before anything is bound or announced, with exit code 2 where a
    // failed bind gives 1. In the call with 0102 and 012 the first datagram is fine, yet the odd
    // digit count of the second refuses the whole call.
    const std::vector<std::vector<std::string>> calls = {
        {"peer", "--port", "65536"},
        {"peer", "--port", "-1"},
        {"peer", "--port="},
        {"peer", "--bind", "127.0.0.256"},
        {"peer", "--bind", "localhost"},
        {"peer", "--to", "10.1"},
        {"peer", "--to-port", "0"},
        {"peer", "--to-port", "x"},
        {"peer", "--from", "::1"},
        {"peer", "--linger", "-2"},
        {"peer", "--linger", "1.5"},
        {"peer", "--linger"},
        {"peer", "zz"},
        {"peer", "0102", "012"},
        {"peer", "01 02"},
        {"peer", "--colour", "red"},
        {"peer", "--port", "1", "--port", "2"},
    };
    for (const auto& call : calls) {
        const std::string shown = Shown(call);
        PeerProcess peer(call);
        // Ends the input so that a call wrongly accepted does not sit waiting for lines.
        peer.CloseInput();
        EXPECT_EQ(peer.Wait(), 2) << shown;
        EXPECT_EQ(peer.RestOfOutput(), "") << shown;
        EXPECT_NE(peer.Errors(), "") << shown;
    }
}

TEST(SimPeer, HelpDocumentsThePeer) {
    // In the list of commands and in the peer's own help, wrapped to 80 columns.
    const std::vector<std::pair<std::vector<std::string>, std::string>> calls = {
        {{"help"},
         "peer [--bind ADDR] [--port N] [--to ADDR] [--to-port N] [--from ADDR]\n"
         "       [--linger MS] [HEX ...]\n"},
        {{"peer", "--help"},
         "usage: t55sim peer [--bind ADDR] [--port N] [--to ADDR] [--to-port N]\n"
         "              [--from ADDR] [--linger MS] [HEX ...]\n      Plays the readers"}};
    for (const auto& [call, part] : calls) {
        PeerProcess help(call);
        // The input is left open here: help must end without waiting for it.
        EXPECT_EQ(help.Wait(), 0);
        EXPECT_NE(help.RestOfOutput().find(part), std::string::npos) << help.RestOfOutput();
    }
}

}  // namespace
