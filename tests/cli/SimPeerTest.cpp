// t55sim peer, run as a program on loopback: what it announces, receives, sends and refuses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

#include "ExecProgram.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A bound on every wait, so that a peer that goes quiet fails the test instead of hanging it.
constexpr milliseconds kPatience{10000};

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &endpoint.sin_addr);
    return endpoint;
}

struct Datagram {
    std::string from;
    std::uint16_t port = 0;
    std::string hex;
};

// A plain UDP socket on the test's side of the loopback.
class TestSocket {
public:
    explicit TestSocket(const std::string& address, std::uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = Endpoint(address, port);
        bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        sockaddr_in actual{};
        socklen_t length = sizeof actual;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&actual), &length);
        port_ = ntohs(actual.sin_port);
    }
    ~TestSocket() { close(fd_); }
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;

    bool Bound() const { return bound_; }

    void AllowBroadcast() {
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }
    std::uint16_t Port() const { return port_; }

    void SendTo(const std::vector<std::uint8_t>& bytes, const std::string& address,
                std::uint16_t port) {
        const sockaddr_in to = Endpoint(address, port);
        ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }

    std::optional<Datagram> Receive(milliseconds limit = kPatience) {
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(limit.count())) != 1) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> buffer(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size = recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                      reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(size));
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        return Datagram{text, ntohs(from.sin_port), Hex(buffer)};
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    std::uint16_t port_ = 0;
};

// A port nobody holds on `address` right now: bind port 0 and read back what the kernel chose.
std::uint16_t FreePort(const std::string& address = "127.0.0.1") {
    const TestSocket probe(address);
    return probe.Port();
}

void IgnoreBrokenPipes() {
    // Writing to a peer that has died must fail the test, not end the test program.
    static const bool done = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)done;
}

// The real t55sim with pipes on its standard input, output and error. Killed on destruction
// if still running, whatever way the test leaves.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& args) {
        IgnoreBrokenPipes();
        int input[2];
        int output[2];
        int errors[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
            pipe2(errors, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe2 failed";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(errors[1], STDERR_FILENO);
            signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
            t55::testing::ExecProgram(T55SIM_PATH, args);
        }
        close(input[0]);
        close(output[1]);
        close(errors[1]);
        in_ = input[1];
        out_ = output[0];
        err_ = errors[0];
    }

    ~PeerProcess() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        for (const int fd : {out_, err_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    void Write(std::string_view text) {
        while (!text.empty()) {
            const ssize_t written = write(in_, text.data(), text.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            ASSERT_GT(written, 0) << "the peer stopped reading its input";
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void CloseInput() {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
    }

    // Hands the input over (for a writer thread); the peer sees its end once that copy closes.
    int TakeInput() {
        const int fd = in_;
        in_ = -1;
        return fd;
    }

    void Signal(int number) { kill(pid_, number); }

    // The next line of standard output, without its newline; nothing once it has ended or when
    // none comes within `limit`.
    std::optional<std::string> ReadLine(milliseconds limit = kPatience) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (const std::size_t newline = output_.find('\n'); newline != std::string::npos) {
                std::string line = output_.substr(0, newline);
                output_.erase(0, newline + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, MillisecondsLeft(deadline)) != 1) {
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t size = read(out_, chunk, sizeof chunk);
            if (size <= 0) {
                return std::nullopt;
            }
            output_.append(chunk, static_cast<std::size_t>(size));
        }
    }

    std::optional<json> ReadJson(milliseconds limit = kPatience) {
        const auto line = ReadLine(limit);
        if (!line) {
            return std::nullopt;
        }
        return json::parse(*line, nullptr, false);
    }

    // Waits for the exit, collecting what is left of the output meanwhile; kills the peer when
    // it does not end within the bound. The exit code, or -1 for any other end.
    int Wait(milliseconds limit = kPatience) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        for (;;) {
            Drain(out_, output_);
            Drain(err_, errors_);
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                break;
            }
            if (done < 0 || Clock::now() >= deadline) {
                ADD_FAILURE() << "the peer did not end";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                exited_ = true;
                return -1;
            }
            pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            poll(ready, 2, 10);
        }
        exited_ = true;
        Drain(out_, output_);
        Drain(err_, errors_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // After Wait(): standard output not read as lines yet, and all of standard error.
    const std::string& RestOfOutput() const { return output_; }
    const std::string& Errors() const { return errors_; }

private:
    static void Drain(int fd, std::string& into) {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 0) != 1) {
                return;
            }
            char chunk[65536];
            const ssize_t size = read(fd, chunk, sizeof chunk);
            if (size <= 0) {
                return;
            }
            into.append(chunk, static_cast<std::size_t>(size));
        }
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    std::string errors_;
};

// Starts a peer and reads its listening line; the test stops at once if that line is missing.
#define START_PEER(name, ...)                                             \
    PeerProcess name(std::vector<std::string>{"peer", __VA_ARGS__});      \
    const std::optional<json> name##Listening = name.ReadJson();          \
    ASSERT_TRUE(name##Listening&& name##Listening->contains("listening")) \
        << (name##Listening ? name##Listening->dump() : "no line")

json Received(const std::string& from, std::uint16_t port, const std::string& to,
              const std::string& hex) {
    return json{{"from", from}, {"port", port}, {"to", to}, {"hex", hex}};
}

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
    EXPECT_GE(shown["rcvbuf"].get<int>(), std::min(4 * 1024 * 1024, ReceiveBufferCap()));
    peer.CloseInput();
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");
    EXPECT_EQ(peer.Errors(), "");
}

TEST(SimPeer, PortZeroAnnouncesThePortTheSystemChose) {
    START_PEER(peer, "--bind", "127.0.0.1", "--port", "0", "--to", "127.0.0.1", "--linger", "-1");
    const int port = (*peerListening)["listening"]["port"];
    ASSERT_GT(port, 0);
    TestSocket console("127.0.0.1");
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
    std::vector<std::uint8_t> everyByte(256);
    for (std::size_t i = 0; i < everyByte.size(); ++i) {
        everyByte[i] = static_cast<std::uint8_t>(i);
    }
    const std::vector<std::uint8_t> largest(65507, 0xA5);  // the most an IPv4 datagram holds
    console.SendTo({0x69, 0xC0, 0xA8}, "127.0.0.1", port);
    console.SendTo(everyByte, "127.0.0.9", port);  // the destination is not the bound address
    console.SendTo(largest, "127.0.0.1", port);
    console.SendTo({}, "127.0.0.1", port);
    console.SendTo({0xB5}, "127.255.255.255", port);  // the loopback's broadcast address

    const std::uint16_t from = console.Port();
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
    START_PEER(peer, "--bind", "127.0.0.1", "--port", std::to_string(port), "--to", "127.0.0.1",
               "--to-port", std::to_string(console.Port()), "--linger", "0", "0102", "", "a0B1");
    peer.Write("c0ffee\n");
    peer.Write("  from=127.0.0.2\t0a0b \r\n");
    peer.Write("\n   \n");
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
        EXPECT_EQ(got->port, port) << e.hex;
    }
    const auto toOther = other.Receive();
    ASSERT_TRUE(toOther);
    EXPECT_EQ(toOther->hex, "3344");
    EXPECT_EQ(toOther->port, port);

    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_EQ(peer.RestOfOutput(), "");  // nothing refused, nothing received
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
    std::string input;
    for (const std::string& line : bad) {
        input += line + "\nabcd\n";
    }
    peer.Write(input);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string shown = bad[i].substr(0, 40);
        const auto got = console.Receive();
        ASSERT_TRUE(got) << "nothing sent after " << shown;
        EXPECT_EQ(got->hex, "abcd") << shown;
        const auto line = peer.ReadJson();
        ASSERT_TRUE(line) << shown;
        ASSERT_TRUE(line->contains("error")) << shown << ": " << line->dump();
        const std::string prefix = "line " + std::to_string(2 * i + 1) + ": ";
        EXPECT_EQ((*line)["error"].get<std::string>().rfind(prefix, 0), 0U)
            << shown << ": " << line->dump();
    }
    EXPECT_FALSE(console.Receive(milliseconds(0))) << "a refused line was sent";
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
    writer.emplace([fd = peer.TakeInput(), &input] {
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t written = write(fd, rest.data(), rest.size());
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
        second.CloseInput();
        EXPECT_EQ(second.Wait(), 1) << address;
        EXPECT_EQ(second.RestOfOutput(), "") << address;
        EXPECT_EQ(second.Errors(), "t55sim: cannot bind " + address + ":" + std::to_string(port) +
                                       ": Address already in use\n");
    }
}

TEST(SimPeer, UsageErrorsPrintNothingAndExitTwo) {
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
        std::string shown;
        for (const auto& a : call) {
            shown += "[" + a + "]";
        }
        PeerProcess peer(call);
        peer.CloseInput();
        EXPECT_EQ(peer.Wait(), 2) << shown;
        EXPECT_EQ(peer.RestOfOutput(), "") << shown;
        EXPECT_NE(peer.Errors(), "") << shown;
    }
}

TEST(SimPeer, HelpDocumentsThePeer) {
    const std::vector<std::vector<std::string>> calls = {{"help"}, {"peer", "--help"}};
    for (const auto& call : calls) {
        PeerProcess help(call);
        EXPECT_EQ(help.Wait(), 0);
        EXPECT_NE(
            help.RestOfOutput().find("peer [--bind ADDR] [--port N] [--to ADDR] [--to-port N] "
                                     "[--from ADDR] [--linger MS] [HEX ...]"),
            std::string::npos);
    }
}

}  // namespace
