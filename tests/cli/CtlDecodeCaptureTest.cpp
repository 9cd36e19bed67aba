// t55ctl decode on captures: hexadecimal in the forms capture tools print, standard input, the
// console's own commands, and pcap and pcapng files of every link layer, with their times and
// addresses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "CaptureFiles.h"
#include "ChildProcess.h"
#include "ConfigFolder.h"

namespace {

using nlohmann::json;
using t55::testing::Address;
using t55::testing::ChildProcess;
using t55::testing::ConfigFolder;
using t55::testing::Framed;
using t55::testing::Ipv4Udp;
using t55::testing::Link;
using t55::testing::PacketBytes;
using t55::testing::PcapFile;
using t55::testing::PcapngFile;
using t55::testing::ProgramRun;
using t55::testing::Record;
using t55::testing::RunCtl;
using t55::testing::Shown;

std::vector<json> Lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

PacketBytes Hex(std::string_view text) {
    PacketBytes bytes;
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

constexpr const char* kSwipe = "d1c0a801da05002a009c2e5f0b";

TEST(CtlDecodeHex, EveryCommonFormGivesTheSameLine) {
    const ProgramRun plain = RunCtl({"decode", kSwipe});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::vector<std::string> forms = {
        "D1C0A801DA05002A009C2E5F0B",
        "d1 c0 a8 01 da 05 00 2a 00 9c 2e 5f 0b",
        "d1c0 a801 da05 002a 009c 2e5f 0b",
        "d1:c0:a8:01:da:05:00:2a:00:9c:2e:5f:0b",
        "D1-C0-A8-01-DA-05-00-2A-00-9C-2E-5F-0B",
        "0xd1 0xc0 0xa8 0x01 0xda 0x05 0x00 0x2a 0x00 0x9c 0x2e 0x5f 0x0b",
        "0xD1,0xC0,0xA8,0x01,0xDA,0x05,0x00,0x2A,0x00,0x9C,0x2E,0x5F,0x0B",
        "0xd1c0a801da05002a009c2e5f0b",
        " \td1 c0a801da05002a009c2e5f0b \r",
    };
    for (const std::string& form : forms) {
        const ProgramRun run = RunCtl({"decode", form});
        EXPECT_EQ(run.exitCode, 0) << Shown({form}) << run.err;
        EXPECT_EQ(run.out, plain.out) << Shown({form});
    }
}

// Standard input: a datagram a line, blank lines skipped, one state with the arguments around it.
TEST(CtlDecodeHex, StandardInputIsOneDatagramALine) {
    ChildProcess child(T55CTL_PATH, {"decode", kSwipe, "-", "a5"}, ChildProcess::Input::Pipe);
    // The card-leave report carries two card bytes: the shown number keeps the swipe's others.
    child.Write(
        "\n  \n0xcf 0x0a 0x00 0x00 0x07 0x01 0x00 0x02 0x00 0x00 0x02 0x01 0xff\n96:05:00:03\n");
    child.CloseInput();
    ASSERT_EQ(child.Wait(), 0) << child.Errors();
    const auto lines = Lines(child.RestOfOutput());
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0]["kind"], "card-swipe");
    EXPECT_EQ(lines[1]["kind"], "card-leave-old");
    EXPECT_EQ(lines[1]["effects"][1], json::parse(R"({"card":"0B5FFF01"})"));
    EXPECT_EQ(lines[2]["kind"], "beep");
    EXPECT_EQ(lines[2]["sound"], "长鸣一声");
    EXPECT_EQ(lines[3]["kind"], "search-readers");
}

TEST(CtlDecodeHex, ABadInputLineIsNamedAfterTheLinesBeforeIt) {
    ChildProcess child(T55CTL_PATH, {"decode", "-"}, ChildProcess::Input::Pipe);
    child.Write("a5\n\nd1 c0 zz\na6\n");
    child.CloseInput();
    EXPECT_EQ(child.Wait(), 2);
    const auto lines = Lines(child.RestOfOutput());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]["kind"], "search-readers");
    EXPECT_NE(child.Errors().find("standard input line 3"), std::string::npos) << child.Errors();
}

// The console's commands decode to their fields and change nothing: no effects, and a code that
// a reader also sends is a command only when --sent says so.
TEST(CtlDecodeHex, CommandsDecodeToTheirFieldsWithTheGuardJudgedNotShown) {
    // set-clock, machine 0, 26-12-24 16:30:05, check 05, guard 13 57 9B DF.
    const std::string setClock = "c3000005 1e10180c1a 05 13579bdf";
    const ProgramRun good =
        RunCtl({"decode", "--sent", "--write-guard", "13579BDF", setClock, "d20700"});
    ASSERT_EQ(good.exitCode, 0) << good.err;
    const auto lines = Lines(good.out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0],
              json::parse(R"({"code":"c3","kind":"set-clock","machine":0,"year":26,"month":12,
                  "day":24,"hour":16,"minute":30,"second":5,"check_ok":true,
                  "write_guard_ok":true,"problems":[],"effects":[]})"));
    EXPECT_EQ(lines[1], json::parse(R"({"code":"d2","kind":"read-clock","machine":7,"problems":[],
                  "effects":[]})"));

    // Another site's guard is wrong, and still not shown.
    const ProgramRun other = RunCtl({"decode", "--sent", "--write-guard", "0A1B2C3D", setClock});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(Lines(other.out)[0]["write_guard_ok"], false);
    EXPECT_EQ(Lines(other.out)[0]["problems"], json::parse(R"(["write guard wrong"])"));
    EXPECT_EQ(other.out.find("13579"), std::string::npos);
    EXPECT_EQ(other.out.find("0A1B2C3D"), std::string::npos);
    EXPECT_EQ(other.out.find("0a1b2c3d"), std::string::npos);

    // Without --sent, d2 is the keypad report the console would take it for.
    const ProgramRun received = RunCtl({"decode", "d20700"});
    ASSERT_EQ(received.exitCode, 0) << received.err;
    EXPECT_EQ(Lines(received.out)[0]["kind"], "keypad");
}

// Without --write-guard the settings file's guard judges, and the file is read only when a
// command carries a guard.
TEST(CtlDecodeHex, TheSettingsFilesGuardJudgesWhenNoneIsGiven) {
    const ConfigFolder config;
    const ProgramRun unguarded = config.Ctl({"decode", kSwipe, "a5", "--sent", "d20700"});
    ASSERT_EQ(unguarded.exitCode, 0) << unguarded.err;
    EXPECT_TRUE(config.Untouched());

    const std::string withDefault = "c3000005 1e10180c1a 05 " + t55::testing::kDefaultGuard;
    const ProgramRun run =
        config.Ctl({"decode", "--sent", withDefault, "c3000005 1e10180c1a 05 13579bdf"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["write_guard_ok"], true);
    EXPECT_EQ(lines[1]["write_guard_ok"], false);
    EXPECT_EQ(run.out.find(t55::testing::kDefaultGuard), std::string::npos);
}

// A capture's files, in a folder of the test's own.
class CaptureFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/t55-decode-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& name, const PacketBytes& bytes) const {
        const std::string path = folder_ + "/" + name;
        t55::testing::WriteBytes(path, bytes);
        return path;
    }

    // Capture times are shown in UTC, reader rows in local time: UTC here too.
    static ProgramRun Decode(std::vector<std::string> args) {
        args.insert(args.begin(), "decode");
        return RunCtl(args, {{"TZ", "UTC"}});
    }

    std::string folder_;
};

constexpr Address kConsole{10, 55, 0, 1};
constexpr Address kReader{10, 55, 0, 7};
constexpr Address kBroadcast{255, 255, 255, 255};
constexpr std::uint16_t kPort = 39169;
constexpr std::uint32_t kAt = 1798128632;  // 2026-12-24 16:10:32 UTC

const PacketBytes kReaderSwipe = Hex("d1 0a370007 0500 2a00 9c2e5f0b");
const PacketBytes kReaderParams = Hex("f1 0a370007 ffffff00 0a370001 0700 0cc803ff");

// A site's exchange as a capture holds it, with packets the decoder must pass over.
std::vector<Record> SiteExchange(Link link) {
    const auto at = [link](std::uint32_t micro, const PacketBytes& ip) {
        return Record{kAt, micro, Framed(link, ip)};
    };
    return {
        at(100000, Ipv4Udp(kConsole, kPort, kBroadcast, kPort, Hex("a5"))),
        at(250000, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderParams)),
        // Not UDP, and UDP of other ports: passed over in silence.
        at(260000, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe, {.protocol = 6})),
        at(270000, Ipv4Udp(kReader, 5353, kConsole, 5353, Hex("00"))),
        Record{kAt + 1, 5, Framed(link, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe))},
        Record{
            kAt + 1, 900,
            Framed(link, Ipv4Udp(kConsole, kPort, kReader, kPort, Hex("69 0a370007 0500 2a00")))},
        // Code d2 both ways: this one carries no sender's address, so it is the console's.
        Record{kAt + 2, 0, Framed(link, Ipv4Udp(kConsole, kPort, kReader, kPort, Hex("d20700")))},
        // From another port of the console's host to the port: a command.
        Record{kAt + 2, 1,
               Framed(link, Ipv4Udp(kConsole, 50000, kReader, kPort, Hex("96 0700 ff")))},
    };
}

TEST_F(CaptureFolder, ACaptureOfBothDirectionsTakesItsTimesAndAddresses) {
    const std::string path =
        Write("site.pcap", PcapFile(Link::Ethernet, SiteExchange(Link::Ethernet)));
    const ProgramRun run = Decode({"--pcap", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 6U) << run.out;

    EXPECT_EQ(lines[0], json::parse(R"({"frame":1,"time":"2026-12-24T16:10:32.100000Z",
        "from":"10.55.0.1","sport":39169,"to":"255.255.255.255","dport":39169,"code":"a5",
        "kind":"search-readers","problems":[],"effects":[]})"));

    // The reader row takes the capture time, not the time of decoding.
    EXPECT_EQ(lines[1]["frame"], 2);
    EXPECT_EQ(lines[1]["time"], "2026-12-24T16:10:32.250000Z");
    EXPECT_EQ(lines[1]["kind"], "reader-params");
    EXPECT_EQ(lines[1]["serial"], "012-200-003-255");
    ASSERT_EQ(lines[1]["effects"].size(), 1U);
    EXPECT_EQ(lines[1]["effects"][0]["reader"].back(), "16:10:32");

    EXPECT_EQ(lines[2]["frame"], 5);
    EXPECT_EQ(lines[2]["time"], "2026-12-24T16:10:33.000005Z");
    EXPECT_EQ(lines[2]["from"], "10.55.0.7");
    EXPECT_EQ(lines[2]["kind"], "card-swipe");
    EXPECT_EQ(lines[2]["card_number"], "0190787228");
    EXPECT_EQ(lines[2]["effects"][2]["send"],
              json::parse(R"({"to":"10.55.0.7","port":39169,"hex":"690a37000705002a00"})"));

    EXPECT_EQ(lines[3]["kind"], "ack");
    EXPECT_EQ(lines[3]["sequence"], 42);
    EXPECT_EQ(lines[3]["effects"], json::array());
    EXPECT_EQ(lines[4]["kind"], "read-clock");
    EXPECT_EQ(lines[4]["effects"], json::array());
    EXPECT_EQ(lines[5]["kind"], "beep");
    EXPECT_EQ(lines[5]["sport"], 50000);
    EXPECT_EQ(lines[5]["sound"], "无声");

    // --port is the port of the capture too: none of these is on 40000.
    const ProgramRun elsewhere = Decode({"--pcap", path, "--port", "40000"});
    EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.out, "");
}

TEST_F(CaptureFolder, EveryLinkLayerAndPcapngGiveTheSameLines) {
    const ProgramRun reference = Decode(
        {"--pcap", Write("ethernet.pcap", PcapFile(Link::Ethernet, SiteExchange(Link::Ethernet)))});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    ASSERT_EQ(Lines(reference.out).size(), 6U);

    std::vector<Record> tagged = SiteExchange(Link::Ethernet);
    for (std::size_t i = 0; i < tagged.size(); ++i) {
        // The same packets behind a VLAN tag.
        tagged[i].bytes.insert(tagged[i].bytes.begin() + 12, {0x81, 0x00, 0x00, 0x2A});
    }
    struct Case {
        const char* name;
        PacketBytes file;
    };
    const Case cases[] = {
        {"vlan.pcap", PcapFile(Link::Ethernet, tagged)},
        {"sll.pcap", PcapFile(Link::Sll, SiteExchange(Link::Sll))},
        {"sll2.pcap", PcapFile(Link::Sll2, SiteExchange(Link::Sll2))},
        {"raw.pcap", PcapFile(Link::Raw, SiteExchange(Link::Raw))},
        {"ethernet.pcapng", PcapngFile(Link::Ethernet, SiteExchange(Link::Ethernet))},
        {"sll2.pcapng", PcapngFile(Link::Sll2, SiteExchange(Link::Sll2))},
    };
    for (const Case& c : cases) {
        const ProgramRun run = Decode({"--pcap", Write(c.name, c.file)});
        EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, reference.out) << c.name;
    }
}

// Fragments and packets the capture cut short are told on standard error, by packet number,
// and the rest of the file is decoded.
TEST_F(CaptureFolder, FragmentsAndCutPacketsAreSkippedWithANote) {
    const PacketBytes swipe =
        Framed(Link::Ethernet, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe));
    const PacketBytes cut(swipe.begin(), swipe.end() - 3);
    const std::vector<Record> records = {
        {kAt, 0,
         Framed(Link::Ethernet,
                Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe, {.fragment = 0x2000}))},
        // A later fragment has no ports to tell: passed over in silence.
        {kAt, 1,
         Framed(Link::Ethernet,
                Ipv4Udp(kReader, kPort, kConsole, kPort, Hex("0b"), {.fragment = 0x0003}))},
        {kAt, 2, cut, swipe.size()},
        {kAt, 3, swipe},
    };
    const ProgramRun run = Decode({"--pcap", Write("cut.pcap", PcapFile(Link::Ethernet, records))});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1U) << run.out;
    EXPECT_EQ(lines[0]["frame"], 4);
    EXPECT_EQ(lines[0]["problems"], json::array());
    EXPECT_NE(run.err.find("packet 1: the first fragment"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("packet 2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("packet 3: the capture holds 10 of the 13 bytes"), std::string::npos)
        << run.err;
}

// A record's fraction of a second is printed from its nanoseconds; one of a second or more
// is a problem of the packet, and the time is then shown to the second alone.
TEST_F(CaptureFolder, AFractionOfASecondThatIsNoneIsAProblemOfThePacket) {
    const PacketBytes swipe =
        Framed(Link::Ethernet, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe));
    constexpr const char* kBroken =
        "capture time fraction is not below one second; the time is shown to the second";
    struct Case {
        bool nanoseconds;
        std::uint32_t fraction;
        const char* time;
        const char* problem;  // empty: none
    };
    for (const Case& c : {
             Case{true, 999'999'999, "2026-12-24T16:10:32.999999Z", ""},
             Case{true, 1'500, "2026-12-24T16:10:32.000001Z", ""},
             Case{true, 0xFFFFFFFF, "2026-12-24T16:10:32Z", kBroken},
             Case{true, 1'000'000'000, "2026-12-24T16:10:32Z", kBroken},
             Case{true, 0x80000000, "2026-12-24T16:10:32Z", kBroken},
             Case{false, 999'999, "2026-12-24T16:10:32.999999Z", ""},
             Case{false, 1'000'000, "2026-12-24T16:10:32Z", kBroken},
             Case{false, 0xFFFFFFFF, "2026-12-24T16:10:32Z", kBroken},
         }) {
        SCOPED_TRACE(std::to_string(c.fraction) + (c.nanoseconds ? " ns" : " us"));
        const ProgramRun run = Decode(
            {"--pcap", Write("fraction.pcap",
                             PcapFile(Link::Ethernet, {{kAt, c.fraction, swipe}}, c.nanoseconds))});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto lines = Lines(run.out);
        ASSERT_EQ(lines.size(), 1U) << run.out;
        EXPECT_EQ(lines[0]["time"], c.time);
        EXPECT_EQ(lines[0]["problems"],
                  std::string(c.problem).empty() ? json::array() : json::array({c.problem}));
        EXPECT_EQ(lines[0]["kind"], "card-swipe");
    }
}

TEST_F(CaptureFolder, AFileThatCannotBeReadEndsDecodeWithItsName) {
    const PacketBytes good = PcapFile(
        Link::Ethernet,
        {{kAt, 0, Framed(Link::Ethernet, Ipv4Udp(kReader, kPort, kConsole, kPort, kReaderSwipe))}});
    PacketBytes broken = good;
    broken.insert(broken.end(), {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});  // half a record header
    const std::string missing = folder_ + "/missing.pcap";
    const struct {
        std::string path;
        std::size_t linesBefore;
    } cases[] = {
        {missing, 0},
        {Write("text.pcap", PacketBytes{'h', 'e', 'l', 'l', 'o', '\n'}), 0},
        {Write("wifi.pcap", PcapFile(Link::Wifi, {{kAt, 0, Hex("80 00")}})), 0},
        {Write("broken.pcap", broken), 1},
    };
    for (const auto& c : cases) {
        const ProgramRun run = Decode({"--pcap", c.path});
        EXPECT_EQ(run.exitCode, 2) << c.path;
        EXPECT_EQ(Lines(run.out).size(), c.linesBefore) << c.path;
        EXPECT_NE(run.err.find(c.path), std::string::npos) << c.path << ": " << run.err;
    }
    for (const std::vector<std::string>& call :
         {std::vector<std::string>{"--pcap", missing, "a5"},
          std::vector<std::string>{"--pcap", missing, "--sent"}}) {
        const ProgramRun run = Decode(call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call);
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_NE(run.err.find("Try 't55ctl help'"), std::string::npos) << Shown(call);
    }
}

}  // namespace
