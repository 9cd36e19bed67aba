// t55sim replay, run as a program on loopback against captures the tests write: which datagrams
// go out, from where, when, and the acknowledgements counted back; bad files and bad words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "ChildProcess.h"
#include "TestSocket.h"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using t55::testing::CapturedUdp;
using t55::testing::ChildProcess;
using t55::testing::Framing;
using t55::testing::FreePort;
using t55::testing::Hex;
using t55::testing::TestSocket;

// The process id keeps test programs running at the same time out of each other's files. Within
// one process only the name tells files apart, so each test has to pass its own.
std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "/t55replay-" + std::to_string(getpid()) + "-" + name;
}

// A t55sim child with the word "replay" put in front of its arguments and no input. A test passes
// only what follows that word, usually the capture's path first.
class ReplayProcess : public ChildProcess {
public:
    explicit ReplayProcess(std::vector<std::string> args)
        : ChildProcess(T55SIM_PATH, WithCommand(std::move(args)), Input::None) {}

private:
    // Static because it runs in the constructor's initializer list, before the base class exists.
    // It works on its own copy of the list, so a caller's words stay as they were.
    static std::vector<std::string> WithCommand(std::vector<std::string> args) {
        args.insert(args.begin(), "replay");
        return args;
    }
};

// The lines of a finished replay, the summary last.
std::vector<json> Lines(const std::string& output) {
    std::vector<json> lines;
    std::size_t start = 0;
    // Output that ends in a newline leaves start equal to the size, so no empty last line reaches
    // the parser. Empty output gives an empty list, which callers must rule out before they use
    // front() or back().
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        // Without a closing newline, end is npos and the count is far too large, but substr stops
        // at the end of the string, so the last line is still read whole. Text that is not JSON
        // makes parse throw, which fails the test.
        lines.push_back(json::parse(output.substr(start, end - start)));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

const std::vector<std::uint8_t> kSwipe = {0xd1, 127,  0,    0,    1,    0x01, 0x00,
                                          0x07, 0x00, 0x9c, 0x2e, 0x5f, 0x0b};

// Writes the same nine datagrams in each file layout and holds every replay to the same five
// arrivals, so a layout that is read wrongly shows as a missing, extra or changed datagram.
TEST(SimReplay, SendsTheReadersDatagramsOfEveryFileLayoutFromTheirCapturedSources) {
    const std::uint16_t readers = FreePort();
    TestSocket console;
    ASSERT_TRUE(console.Bound());
    // The captured destination port is the console's real one. The replay gets no --to here, so
    // the datagrams reach this socket by their captured address and port alone.
    const std::uint16_t to = console.Port();
    // Packets 1, 3 and 4 are the console's: its search, its acknowledgement, and a card command
    // whose code the readers' result shares. Packet 6 is a report only readers send, from the
    // console's address; packet 7 leaves from another port than the readers'.
    const std::vector<CapturedUdp> datagrams = {
        {"10.99.0.1", readers, "255.255.255.255", readers, {0xa5}, 1'000'000},
        {"127.0.0.1", readers, "127.0.0.1", to, {0xf2, 1, 2, 3}, 1'000'100},
        {"10.99.0.1", readers, "127.0.0.1", readers, {0x69, 127, 0, 0, 1, 1, 0, 7, 0}, 1'000'200},
        {"10.99.0.1", readers, "127.0.0.1", readers, {0x21, 1, 0, 0}, 1'000'300},
        {"127.0.0.1", readers, "127.0.0.1", to, {0x21, 127, 0, 0, 1, 0}, 1'000'400},
        {"10.99.0.1", readers, "127.0.0.1", to, kSwipe, 1'000'500},
        {"127.0.0.1", 5000, "127.0.0.1", to, kSwipe, 1'000'600},
        {"127.0.0.1", readers, "127.0.0.1", to, {0x77}, 1'000'700},
        {"127.0.0.1", readers, "127.0.0.1", to, {}, 1'000'800},
    };
    // Packet number in the capture, counted from 1, and the payload in hex. Packets 1, 3, 4 and 7
    // are missing because they must not be sent. Packet 9 has no payload and must still arrive, as
    // an empty datagram.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {2, "f2010203"}, {5, "217f00000100"}, {6, Hex(kSwipe)}, {8, "77"}, {9, ""}};

    struct Layout {
        const char* name;
        Framing framing;
        bool pcapng;
    };
    for (const Layout layout :
         {Layout{"ethernet", Framing::Ethernet, false},
          Layout{"vlan", Framing::EthernetVlan, false}, Layout{"sll", Framing::LinuxSll, false},
          Layout{"sll2", Framing::LinuxSll2, false}, Layout{"raw", Framing::RawIp, false},
          Layout{"loopback", Framing::Loopback, false},
          Layout{"ethernet-ng", Framing::Ethernet, true},
          Layout{"sll2-ng", Framing::LinuxSll2, true}}) {
        SCOPED_TRACE(layout.name);
        const std::string path = TempPath(std::string(layout.name) + ".pcap");
        // The file has to be complete before the child below starts, since the child reads it on
        // its own time.
        t55::testing::WriteFile(path, layout.pcapng
                                          ? t55::testing::PcapngFile(layout.framing, datagrams)
                                          : t55::testing::PcapFile(layout.framing, datagrams));
        // Speed 0 drops the captured spacing, and linger 0 ends the run without a wait for
        // acknowledgements.
        ReplayProcess replay(
            {path, "--port", std::to_string(readers), "--speed", "0", "--linger", "0"});
        std::vector<t55::testing::Datagram> arrived;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto got = console.Receive();
            // Stopping here on a missing datagram also keeps the indexing of arrived below within
            // its bounds.
            ASSERT_TRUE(got) << "datagram " << i;
            arrived.push_back(*got);
        }
        // Each round binds the same readers' port again, so this replay must have ended before the
        // next one starts.
        EXPECT_EQ(replay.Wait(), 0);
        EXPECT_EQ(replay.Errors(), "");
        // The child has ended by now, so a sixth datagram would already be on its way and a short
        // wait is enough to notice it.
        EXPECT_FALSE(console.Receive(milliseconds(100)));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(arrived[i].hex, expected[i].second) << i;
            EXPECT_EQ(arrived[i].from, "127.0.0.1") << i;
        }
        // Its own address is this host's: the captured port; the console's is not: another.
        EXPECT_EQ(arrived[0].port, readers);
        EXPECT_EQ(arrived[1].port, readers);
        EXPECT_NE(arrived[2].port, readers);
        EXPECT_EQ(arrived[3].port, readers);

        const std::vector<json> lines = Lines(replay.RestOfOutput());
        // One opening line, one line for each datagram and the summary: 5 + 2 = 7. The checks
        // below index into the lines and rely on this count.
        ASSERT_EQ(lines.size(), expected.size() + 2) << replay.RestOfOutput();
        EXPECT_EQ(lines.front()["replay"]["datagrams"], expected.size());
        EXPECT_EQ(lines.front()["replay"]["sockets"][0],
                  (json{{"address", "127.0.0.1"}, {"port", readers}}));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const json& line = lines[i + 1];
            EXPECT_EQ(line["packet"], expected[i].first);
            EXPECT_EQ(line["hex"], expected[i].second);
            EXPECT_EQ(line["to"], "127.0.0.1");
            EXPECT_EQ(line["to-port"], to);
            EXPECT_EQ(line["sent"], true);
        }
        EXPECT_EQ(lines[3]["from"], "10.99.0.1");
        // Packets counts the whole capture, datagrams only those chosen for sending. Of the five
        // sent only packet 6 is a report, and the console never answers it.
        EXPECT_EQ(lines.back(), (json{{"summary",
                                       {{"packets", 9},
                                        {"datagrams", 5},
                                        {"sent", 5},
                                        {"failed", 0},
                                        {"incomplete", 0},
                                        {"reports", 1},
                                        {"acknowledged", 0},
                                        {"stopped", false}}}}));
        unlink(path.c_str());
    }
}

// The two datagrams are 600,000 microseconds apart. Speed 1 keeps the 600 ms, speed 3 makes them
// 200 ms, and speed 0 sends both at once.
TEST(SimReplay, KeepsTheCapturedSpacingScaledBySpeed) {
    struct Case {
        const char* speed;
        bool pcapng;
        long long atLeastMs;
        long long belowMs;
    };
    // The first datagram may be picked up late, which shortens the measured gap, so the lower
    // bounds lie 50 ms under the expected 600 and 200. The ranges do not overlap: a replay that
    // ignored its speed would fail at least one case.
    for (const Case c :
         {Case{"1", false, 550, 100000}, Case{"3", true, 150, 550}, Case{"0", false, 0, 150}}) {
        SCOPED_TRACE(c.speed);
        const std::uint16_t readers = FreePort();
        TestSocket console;
        const std::string path = TempPath(std::string("speed") + c.speed + ".pcap");
        const std::vector<CapturedUdp> two = {
            {"127.0.0.1", readers, "127.0.0.1", console.Port(), {0xf1}, 5'000'000},
            {"127.0.0.1", readers, "127.0.0.1", console.Port(), {0xf2}, 5'600'000}};
        t55::testing::WriteFile(path, c.pcapng ? t55::testing::PcapngFile(Framing::Ethernet, two)
                                               : t55::testing::PcapFile(Framing::Ethernet, two));
        ReplayProcess replay(
            {path, "--port", std::to_string(readers), "--speed", c.speed, "--linger", "0"});
        ASSERT_TRUE(console.Receive());
        // The clock is read only after the first arrival, so the time the child takes to start is
        // not part of the gap.
        const auto first = std::chrono::steady_clock::now();
        ASSERT_TRUE(console.Receive());
        const auto gap =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - first)
                .count();
        EXPECT_GE(gap, c.atLeastMs);
        EXPECT_LT(gap, c.belowMs);
        EXPECT_EQ(replay.Wait(), 0);
        unlink(path.c_str());
    }
}

// A capture time may be any 64 bits: one near 2^64 microseconds neither overflows nor sends at
// once; the pause before it is taken as a day (a day / 10^6 here) and its line says so. A time
// before the latest one follows at once.
TEST(SimReplay, APauseOfMoreThanADayIsTakenAsADayAndSaidSo) {
    const std::uint16_t readers = FreePort();
    TestSocket console;
    const std::string path = TempPath("far.pcapng");
    const std::vector<CapturedUdp> three = {
        {"127.0.0.1", readers, "127.0.0.1", console.Port(), {0xf1}, 1'000'000},
        {"127.0.0.1", readers, "127.0.0.1", console.Port(), {0xf2}, UINT64_MAX - 5},
        {"127.0.0.1", readers, "127.0.0.1", console.Port(), {0xf3}, 2'000'000}};
    t55::testing::WriteFile(path, t55::testing::PcapngFile(Framing::Ethernet, three));
    ReplayProcess replay(
        {path, "--port", std::to_string(readers), "--speed", "1000000", "--linger", "0"});
    ASSERT_TRUE(console.Receive());
    const auto first = std::chrono::steady_clock::now();
    const auto second = console.Receive(milliseconds(5000));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->hex, "f2");
    const auto gap =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - first).count();
    EXPECT_GE(gap, 80);
    EXPECT_LT(gap, 5000);
    ASSERT_TRUE(console.Receive());
    EXPECT_EQ(replay.Wait(), 0);
    EXPECT_EQ(replay.Errors(), "");
    const std::vector<json> lines = Lines(replay.RestOfOutput());
    ASSERT_EQ(lines.size(), 5U) << replay.RestOfOutput();
    EXPECT_FALSE(lines[1].contains("gap-capped")) << lines[1];
    EXPECT_EQ(lines[2]["hex"], "f2");
    EXPECT_EQ(lines[2]["gap-capped"], true) << lines[2];
    EXPECT_FALSE(lines[3].contains("gap-capped")) << lines[3];
    EXPECT_EQ(lines[4]["summary"]["sent"], 3);
    unlink(path.c_str());
}

// The console answers both copies of the swipe correctly and the keypad report wrongly in two
// ways. Only one acknowledgement may be counted.
TEST(SimReplay, CountsEachReportsAcknowledgementOnce) {
    const std::uint16_t readers = FreePort();
    TestSocket console;
    // A keypad report: nine bytes laid out as in the swipe, here with sequence number 8, then the
    // count 3 and the three keys.
    std::vector<std::uint8_t> keys = {0xd2, 127, 0, 0, 1, 0x01, 0x00, 0x08, 0x00, 3, '1', '2', '#'};
    // Captured on its way to a console elsewhere: --to points it at this one, at the captured
    // port. The swipe comes twice, as a reader repeats a report while the card stays.
    const std::string path = TempPath("acks.pcap");
    t55::testing::WriteFile(
        path,
        t55::testing::PcapFile(Framing::LinuxSll,
                               {{"127.0.0.1", readers, "10.99.0.1", console.Port(), kSwipe, 0},
                                {"127.0.0.1", readers, "10.99.0.1", console.Port(), kSwipe, 10},
                                {"127.0.0.1", readers, "10.99.0.1", console.Port(), keys, 20},
                                {"127.0.0.1", readers, "10.99.0.1", console.Port(), {0xf2}, 30}}));
    // The linger keeps the replay listening for a second after its last datagram. At speed 0 the
    // sending is over almost at once, and the console's answers could otherwise come too late to
    // be counted.
    ReplayProcess replay({path, "--port", std::to_string(readers), "--speed", "0", "--to",
                          "127.0.0.1", "--linger", "1000"});
    std::vector<std::uint8_t> ack(kSwipe.begin(), kSwipe.begin() + 9);
    ack[0] = 0x69;
    std::vector<std::uint8_t> wrongAck(keys.begin(), keys.begin() + 9);
    wrongAck[0] = 0x69;
    wrongAck[8] = 0x01;  // another sequence number
    // Keeps the report's own code d2, so every byte but the first is that of a right
    // acknowledgement. An echo of the report must not count as one.
    std::vector<std::uint8_t> notAck(keys.begin(), keys.begin() + 9);
    for (int i = 0; i < 4; ++i) {
        const auto got = console.Receive();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->port, readers);
        // The two swipes are byte for byte the same, so the second answer acknowledges a report
        // that is already counted.
        if (i < 2) {
            console.SendTo(ack, got->from, got->port);
        } else if (i == 2) {
            console.SendTo(wrongAck, got->from, got->port);
            console.SendTo(notAck, got->from, got->port);
        }
    }
    EXPECT_EQ(replay.Wait(), 0);
    const std::vector<json> lines = Lines(replay.RestOfOutput());
    std::vector<json> acknowledged;
    // Answers come in while datagrams may still be going out, so the acknowledged line has no
    // fixed place and is looked for by its key. The summary holds that word one level down and is
    // not matched.
    for (const json& line : lines) {
        if (line.contains("acknowledged")) {
            acknowledged.push_back(line);
        }
    }
    ASSERT_EQ(acknowledged.size(), 1U) << replay.RestOfOutput();
    // The answer is put down to packet 1, the first of the two equal swipes, and the port is the
    // one the console answered from.
    EXPECT_EQ(acknowledged[0], (json{{"acknowledged", "d1"},
                                     {"packet", 1},
                                     {"from", "127.0.0.1"},
                                     {"port", console.Port()}}));
    const json& summary = lines.back()["summary"];
    EXPECT_EQ(summary["sent"], 4);
    // Four datagrams make two reports: the repeated swipe counts once, the keypad entry once, and
    // f2 is no report.
    EXPECT_EQ(summary["reports"], 2);
    EXPECT_EQ(summary["acknowledged"], 1);
    unlink(path.c_str());
}

// A datagram the capture holds only part of is left out and counted, not sent cut short.
TEST(SimReplay, LeavesOutDatagramsTheCaptureHoldsOnlyPartOf) {
    const std::uint16_t readers = FreePort();
    TestSocket console;
    CapturedUdp whole{"127.0.0.1", readers, "127.0.0.1", console.Port(), kSwipe, 0};
    CapturedUdp cut = whole;
    cut.capturedBytes = 14 + 20 + 8 + 4;  // Ethernet, IPv4 and UDP headers, 4 of 13 bytes
    CapturedUdp fragment = whole;
    // The payload is all there, but the flag says that more of the datagram follows, so it is not
    // whole either.
    fragment.moreFragments = true;
    const std::string path = TempPath("partial.pcap");
    // The whole datagram comes last, so a partial one sent by mistake would be the first to arrive
    // and fail the comparison below.
    t55::testing::WriteFile(path,
                            t55::testing::PcapFile(Framing::Ethernet, {cut, fragment, whole}));
    ReplayProcess replay(
        {path, "--port", std::to_string(readers), "--speed", "0", "--linger", "0"});
    const auto got = console.Receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->hex, Hex(kSwipe));
    EXPECT_EQ(replay.Wait(), 0);
    EXPECT_FALSE(console.Receive(milliseconds(100)));
    const std::vector<json> lines = Lines(replay.RestOfOutput());
    ASSERT_FALSE(lines.empty());
    const json& summary = lines.back()["summary"];
    EXPECT_EQ(summary["packets"], 3);
    EXPECT_EQ(summary["incomplete"], 2);
    EXPECT_EQ(summary["sent"], 1);
    // The first line after the opening one is already packet 3: the packets left out get no line
    // here but keep their numbers.
    EXPECT_EQ(lines[1]["packet"], 3);
    // Each one left out is told by its packet number, as t55ctl decode tells it.
    EXPECT_NE(replay.Errors().find(path + ": packet 1: the capture holds 4 of the 13 bytes"),
              std::string::npos)
        << replay.Errors();
    EXPECT_NE(replay.Errors().find(path + ": packet 2: the first fragment"), std::string::npos)
        << replay.Errors();
    unlink(path.c_str());
}

TEST(SimReplay, AFileThatIsNoCaptureEndsWithItsReasonAndSendsNothing) {
    TestSocket console;
    const std::vector<CapturedUdp> one = {
        {"127.0.0.1", 39169, "127.0.0.1", console.Port(), kSwipe, 0}};
    std::vector<std::uint8_t> cut = t55::testing::PcapFile(Framing::Ethernet, one);
    // Only the end of the file is cut off. The packet's record still states its full length, and
    // the file runs out 5 bytes before that.
    cut.resize(cut.size() - 5);
    std::vector<std::uint8_t> wireless = t55::testing::PcapFile(Framing::Ethernet, one);
    // The link type stands at offset 20 of a pcap file header, low byte first, so this one byte
    // turns Ethernet into type 105.
    wireless[20] = 105;  // IEEE 802.11
    struct Case {
        const char* name;
        std::optional<std::vector<std::uint8_t>> bytes;  // none: no such file
        const char* reason;
    };
    for (const Case& c :
         {Case{"missing", std::nullopt, "No such file"},
          Case{"empty", std::vector<std::uint8_t>{}, ""},
          Case{"text", std::vector<std::uint8_t>{'h', 'e',  'l', 'l', 'o', ' ', 'w', 'o', 'r',
                                                 'l', 'd',  ' ', 't', 'h', 'e', 'r', 'e', '!',
                                                 '!', '\n', '1', '2', '3', '4', '5'},
               "format"},
          Case{"cut", cut, "packet 1"}, Case{"wireless", wireless, "(105) is not one of"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("bad-") + c.name + ".pcap");
        if (c.bytes) {
            t55::testing::WriteFile(path, *c.bytes);
        }
        ReplayProcess replay({path, "--speed", "0", "--port", std::to_string(FreePort())});
        // A file that cannot be replayed ends with 1, wrong words on the command line with 2.
        EXPECT_EQ(replay.Wait(), 1);
        // Not even the opening line is printed, so the refusal comes before the replay reports any
        // start.
        EXPECT_EQ(replay.RestOfOutput(), "");
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the error text begins with these words.
        EXPECT_EQ(replay.Errors().rfind("t55sim: cannot replay " + path + ": ", 0), 0U)
            << replay.Errors();
        EXPECT_NE(replay.Errors().find(c.reason), std::string::npos) << replay.Errors();
        EXPECT_FALSE(console.Receive(milliseconds(100)));
        unlink(path.c_str());
    }
}

TEST(SimReplay, WordsThatAreOffAreUsageErrors) {
    const std::string path = TempPath("words.pcap");
    // A proper capture without packets: the file gives no cause for refusal, so the exit code 2
    // below has to come from the words.
    t55::testing::WriteFile(path, t55::testing::PcapFile(Framing::Ethernet, {}));
    // The empty list lacks the file and the second names two. 70000 is above the highest port,
    // 65535, and 10.1.2 has only three of an address's four parts.
    for (const std::vector<std::string>& words : {std::vector<std::string>{},
                                                  {path, path},
                                                  {path, "--speed", "-1"},
                                                  {path, "--speed", "fast"},
                                                  {path, "--speed", "inf"},
                                                  {path, "--port", "70000"},
                                                  {path, "--to", "10.1.2"},
                                                  {path, "--linger", "-1"},
                                                  {path, "--loop"}}) {
        ReplayProcess replay(words);
        EXPECT_EQ(replay.Wait(), 2) << t55::testing::Shown(words);
        EXPECT_EQ(replay.RestOfOutput(), "");
        EXPECT_NE(replay.Errors().find("Try 't55sim help"), std::string::npos) << replay.Errors();
    }
    unlink(path.c_str());
}

}  // namespace
