// t55ctl journal run as the real program on journals the test writes with the journal's own
// writer: the query filters, follow picking up commits made while it runs, stats, the CSV and
// readable forms of a forged report, and the calls and files it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "journal/Journal.h"

namespace t55::testing {
namespace {

using journal::DatagramRecord;
using journal::Direction;
using journal::Fate;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

// 2026-12-24T10:00:00Z, 18:00 in the zone the tests run in.
constexpr std::int64_t kT0 = 1'798'106'400'000;
constexpr std::int64_t kMinute = 60'000;
// Shanghai's offset as a POSIX rule: no zone files needed, and no summer time.
constexpr const char* kZone = "CST-8";

Bytes Header(std::uint8_t code, std::uint8_t host, std::uint16_t machine, std::uint16_t sequence) {
    return {code,
            0xC0,
            0xA8,
            0x01,
            host,
            static_cast<std::uint8_t>(machine),
            static_cast<std::uint8_t>(machine >> 8),
            static_cast<std::uint8_t>(sequence),
            static_cast<std::uint8_t>(sequence >> 8)};
}

// A card swipe (d1) from 192.168.1.<host>, the card's bytes low first as a reader sends them.
Bytes Swipe(std::uint8_t host, std::uint16_t sequence, std::uint32_t card) {
    Bytes bytes = Header(0xD1, host, 5, sequence);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(card >> shift));
    }
    return bytes;
}

// Keys pressed (d2): the keys are whatever bytes the datagram holds.
Bytes Keypad(std::uint8_t host, std::uint16_t sequence, std::string_view keys) {
    Bytes bytes = Header(0xD2, host, 5, sequence);
    bytes.push_back(static_cast<std::uint8_t>(keys.size()));
    bytes.insert(bytes.end(), keys.begin(), keys.end());
    return bytes;
}

DatagramRecord Received(Bytes bytes, std::int64_t ms) {
    DatagramRecord r;
    r.msSinceEpoch = ms;
    r.direction = Direction::Received;
    r.peerAddress = "192.168.1.218";
    r.peerPort = 39169;
    r.fate = Fate::Handled;
    r.size = bytes.size();
    r.bytes = std::move(bytes);
    return r;
}

DatagramRecord Sent(Bytes bytes, std::int64_t ms) {
    DatagramRecord r = Received(std::move(bytes), ms);
    r.direction = Direction::Sent;
    r.fate = Fate::Sent;
    r.reply = true;
    return r;
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line, nullptr, false));
    }
    return lines;
}

std::vector<std::int64_t> Ids(const std::string& jsonLines) {
    std::vector<std::int64_t> ids;
    for (const json& line : JsonLines(jsonLines)) {
        ids.push_back(line.value("id", std::int64_t{-1}));
    }
    return ids;
}

// Waits until the process holds `path` open.
bool HasOpened(pid_t pid, const std::filesystem::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
            std::error_code unread;
            if (std::filesystem::read_symlink(fd.path(), unread) == path) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CtlJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", kZone, 1);
        tzset();
        char name[] = "/tmp/t55-ctl-journal-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder_ = name;
        path_ = folder_ / "journal.sqlite";
        journal::OpenOptions options;
        options.path = path_;
        auto opened = journal::Journal::Open(options);
        ASSERT_TRUE(opened) << opened.error().text;
        writer_ = std::move(opened->journal);
    }
    void TearDown() override {
        writer_.reset();
        std::filesystem::remove_all(folder_);
    }

    void Commit(const std::vector<DatagramRecord>& records) {
        journal::Batch batch;
        for (const DatagramRecord& r : records) {
            batch.add(r);
        }
        const auto committed = writer_->commit(batch);
        ASSERT_TRUE(committed) << committed.error().text;
    }

    // A morning at the site: events 1 to 6, each received report acknowledged.
    //   1 swipe  .10 card 0B5F2E9C  18:00     4 swipe  .11 card 0B5F2E9C  18:03
    //   2 swipe  .10 resent copy    18:00     5 keypad .11 "1234"         18:04
    //   3 swipe  .10 card 00000001  18:02     6 swipe  .10 card 00000001  next day 09:00
    void CommitMorning() {
        const Bytes first = Swipe(10, 42, 0x0B5F2E9C);
        Commit({Received(first, kT0), Sent(Bytes(9, 0x69), kT0 + 2)});
        Commit({Received(first, kT0 + 500), Received(Swipe(10, 43, 1), kT0 + 2 * kMinute)});
        Commit({Received(Swipe(11, 7, 0x0B5F2E9C), kT0 + 3 * kMinute),
                Received(Keypad(11, 8, "1234"), kT0 + 4 * kMinute),
                Received(Swipe(10, 44, 1), kT0 + 15 * 60 * kMinute)});
    }

    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin() + 2, {"--journal", path_.string()});
        return RunCtl(args, {{"TZ", kZone}});
    }

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::unique_ptr<journal::Journal> writer_;
};

TEST_F(CtlJournalTest, QueryFiltersTheEvents) {
    CommitMorning();
    struct Case {
        std::vector<std::string> filter;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {{}, {1, 2, 3, 4, 5, 6}},
        {{"--reader", "192.168.1.11"}, {4, 5}},
        {{"--card", "0b5f2e9c"}, {1, 2, 4}},
        {{"--card-decimal", "0190787228"}, {1, 2, 4}},
        {{"--card-decimal", "1"}, {3, 6}},
        {{"--kind", "keypad"}, {5}},
        {{"--duplicates"}, {2}},
        // At or after --since, before --until; local time, an offset, a plain date.
        {{"--since", "2026-12-24T18:02:00"}, {3, 4, 5, 6}},
        {{"--until", "2026-12-24T10:03:00Z"}, {1, 2, 3}},
        {{"--since", "2026-12-24T18:02+08:00", "--until", "2026-12-25"}, {3, 4, 5}},
        {{"--since", "2026-12-25"}, {6}},
        {{"--reader", "192.168.1.10", "--card-decimal", "1", "--since", "2026-12-25"}, {6}},
        {{"--limit", "2"}, {1, 2}},
        {{"--card", "0B5F2E9C", "--limit", "1000"}, {1, 2, 4}},
        {{"--reader", "10.0.0.1"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"journal", "query", "--json"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << Shown(c.filter) << run.err;
        EXPECT_EQ(Ids(run.out), c.ids) << Shown(c.filter) << run.out;
    }
}

TEST_F(CtlJournalTest, AnEventCarriesItsFactsAndDecodedEffects) {
    CommitMorning();
    const ProgramRun run = Run({"journal", "query", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 6U) << run.out;

    const json& swipe = lines[0];
    EXPECT_EQ(swipe["time"], "2026-12-24T18:00:00.000+08:00");
    EXPECT_EQ(swipe["reader"], "192.168.1.10");
    EXPECT_EQ(swipe["machine"], 5);
    EXPECT_EQ(swipe["sequence"], 42);
    EXPECT_EQ(swipe["kind"], "card-swipe");
    EXPECT_EQ(swipe["card"], "0B5F2E9C");
    EXPECT_FALSE(swipe.contains("keys"));
    EXPECT_EQ(swipe["duplicate"], false);
    // The dispatcher's effects, as decode prints them: the card shown, the acknowledgement.
    const std::string effects = swipe["effects"].dump();
    EXPECT_NE(effects.find(R"({"card":"0B5F2E9C"})"), std::string::npos) << effects;
    EXPECT_NE(effects.find(R"("hex":"69c0a8010a05002a00")"), std::string::npos) << effects;
    EXPECT_NE(effects.find("0190787228"), std::string::npos) << effects;

    EXPECT_EQ(lines[1]["duplicate"], true);
    EXPECT_EQ(lines[4]["kind"], "keypad");
    EXPECT_EQ(lines[4]["keys"], "1234");
    EXPECT_FALSE(lines[4].contains("card"));
    EXPECT_EQ(lines[5]["time"], "2026-12-25T09:00:00.000+08:00");

    // The readable line says the same in words, one event a line with its id first.
    const ProgramRun text = Run({"journal", "query", "--kind", "card-swipe", "--limit", "2"});
    EXPECT_EQ(text.out,
              "1 2026-12-24T18:00:00.000+08:00 192.168.1.10 card-swipe card 0B5F2E9C machine 5 "
              "sequence 42\n"
              "2 2026-12-24T18:00:00.500+08:00 192.168.1.10 card-swipe card 0B5F2E9C machine 5 "
              "sequence 42 duplicate\n");
}

TEST_F(CtlJournalTest, FollowGoesOnFromAnIdWithWhatIsCommittedWhileItRuns) {
    CommitMorning();
    ChildProcess follow(T55CTL_PATH,
                        {"journal", "follow", "--journal", path_.string(), "--from", "4", "--json"},
                        ChildProcess::Input::None);
    // What the journal held after id 4, then each commit as it comes, the kinds asked for only.
    std::vector<std::int64_t> seen;
    for (int i = 0; i < 2; ++i) {
        const auto line = follow.ReadJson();
        ASSERT_TRUE(line) << "follow printed no line";
        seen.push_back((*line)["id"]);
    }
    EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 6}));
    Commit({Received(Swipe(12, 1, 0x00ABCDEF), kT0 + 16 * 60 * kMinute)});
    const auto fresh = follow.ReadJson();
    ASSERT_TRUE(fresh) << "follow missed the commit made while it ran";
    EXPECT_EQ((*fresh)["id"], 7);
    EXPECT_EQ((*fresh)["reader"], "192.168.1.12");
    EXPECT_EQ((*fresh)["card"], "00ABCDEF");
    Commit({Received(Swipe(12, 2, 2), kT0 + 17 * 60 * kMinute)});
    const auto next = follow.ReadJson();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["id"], 8);
    follow.Signal(SIGTERM);
    EXPECT_EQ(follow.Wait(), 0) << follow.Errors();
    EXPECT_EQ(follow.RestOfOutput(), "");
}

TEST_F(CtlJournalTest, FollowWithoutAStartBeginsAtTheEndAndFiltersKinds) {
    CommitMorning();
    ChildProcess follow(
        T55CTL_PATH,
        {"journal", "follow", "--journal", path_.string(), "--kind", "keypad", "--kind", "clock"},
        ChildProcess::Input::None);
    // Nothing new is committed before it has opened the journal and found its end.
    ASSERT_TRUE(HasOpened(follow.Pid(), path_)) << "follow never opened the journal";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Commit({Received(Swipe(10, 50, 3), kT0 + 20 * 60 * kMinute),
            Received(Keypad(10, 51, "9"), kT0 + 20 * 60 * kMinute + 1)});
    const auto line = follow.ReadLine();
    ASSERT_TRUE(line) << "follow printed no line";
    EXPECT_EQ(*line,
              "8 2026-12-25T14:00:00.001+08:00 192.168.1.10 keypad keys 9 machine 5 "
              "sequence 51");
    follow.Signal(SIGINT);
    EXPECT_EQ(follow.Wait(), 0) << follow.Errors();
    EXPECT_EQ(follow.RestOfOutput(), "");
}

TEST_F(CtlJournalTest, FollowAllShowsEveryDatagramButNeverASecret) {
    // A set-clock command carries the write guard: the journal keeps its size, never its bytes.
    Bytes setClock = {0xC3, 0x0A, 0x1B, 0x2C, 0x3D, 0x05, 0x00, 0x26, 0x12, 0x24, 0x18, 0x00, 0x00};
    setClock.push_back(0x99);
    Commit(
        {Received(Swipe(10, 1, 1), kT0), Sent(Bytes(9, 0x69), kT0 + 1), Sent(setClock, kT0 + 2)});
    ChildProcess follow(
        T55CTL_PATH,
        {"journal", "follow", "--journal", path_.string(), "--all", "--from=0", "--json"},
        ChildProcess::Input::None);
    std::vector<json> lines;
    for (int i = 0; i < 3; ++i) {
        const auto line = follow.ReadJson();
        ASSERT_TRUE(line) << "follow --all printed " << i << " lines";
        lines.push_back(*line);
    }
    follow.Signal(SIGTERM);
    EXPECT_EQ(follow.Wait(), 0) << follow.Errors();
    EXPECT_EQ(lines[0]["direction"], "received");
    EXPECT_EQ(lines[0]["kind"], "card-swipe");
    EXPECT_EQ(lines[1]["kind"], "ack");
    EXPECT_EQ(lines[1]["hex"], "696969696969696969");
    EXPECT_EQ(lines[2]["kind"], "set-clock");
    EXPECT_EQ(lines[2]["size"], 14);
    EXPECT_TRUE(lines[2]["hex"].is_null()) << lines[2];
    EXPECT_EQ(lines[2].dump().find("0a1b2c3d"), std::string::npos);
}

TEST_F(CtlJournalTest, FollowEndsWhenItsReaderGoesAway) {
    CommitMorning();
    // head reads one line and leaves: follow must notice and end rather than wait for ever.
    const std::string command = std::string(T55CTL_PATH) + " journal follow --journal '" +
                                path_.string() + "' --from 0 | head -n 1";
    const ProgramRun run = StartedProgram({"sh", "-c", command}).Finish(std::chrono::seconds(20));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 2), "1 ") << run.out;
}

TEST_F(CtlJournalTest, FollowSaysSoWhenTheJournalIsReplaced) {
    CommitMorning();
    ChildProcess follow(T55CTL_PATH,
                        {"journal", "follow", "--journal", path_.string(), "--from", "5"},
                        ChildProcess::Input::None);
    ASSERT_TRUE(follow.ReadLine());
    // As a writer does with a damaged file: moved aside, a new journal begun at the path.
    writer_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::error_code ignored;
        std::filesystem::rename(path_.string() + suffix, path_.string() + suffix + ".aside",
                                ignored);
    }
    journal::OpenOptions options;
    options.path = path_;
    auto opened = journal::Journal::Open(options);
    ASSERT_TRUE(opened) << opened.error().text;
    writer_ = std::move(opened->journal);
    Commit({Received(Swipe(10, 1, 1), kT0)});
    EXPECT_EQ(follow.Wait(), 3);
    EXPECT_NE(follow.Errors().find("was removed or replaced while it was followed"),
              std::string::npos)
        << follow.Errors();
}

TEST_F(CtlJournalTest, StatsCountsTheRows) {
    CommitMorning();
    const ProgramRun run = Run({"journal", "stats", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json stats = json::parse(run.out, nullptr, false);
    EXPECT_EQ(stats["datagrams"], 7);
    EXPECT_EQ(stats["events"], 6);
    EXPECT_EQ(stats["duplicates"], 1);
    // No outbox has delivered any: the count would say nothing.
    ASSERT_TRUE(stats.contains("undelivered"));
    EXPECT_TRUE(stats["undelivered"].is_null());
    EXPECT_GT(stats["bytes"].get<std::int64_t>(), 0);
    EXPECT_EQ(stats["oldest"], "2026-12-24T18:00:00.000+08:00");
    EXPECT_EQ(stats["newest"], "2026-12-25T09:00:00.000+08:00");

    const ProgramRun text = Run({"journal", "stats"});
    EXPECT_NE(text.out.find("7 datagrams, 6 events (1 duplicates)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("undelivered  n/a"), std::string::npos) << text.out;

    // Once an outbox has delivered the first, the rest are counted.
    auto first = writer_->undelivered(1);
    ASSERT_TRUE(first && first->size() == 1);
    const std::int64_t id = first->front().id;
    ASSERT_FALSE(writer_->markDelivered(std::span(&id, 1)));
    const ProgramRun used = Run({"journal", "stats", "--json"});
    EXPECT_EQ(json::parse(used.out, nullptr, false)["undelivered"], 4);
    const ProgramRun usedText = Run({"journal", "stats"});
    EXPECT_NE(usedText.out.find("undelivered  4 events"), std::string::npos) << usedText.out;
}

TEST_F(CtlJournalTest, StatsOfAnEmptyJournal) {
    const ProgramRun run = Run({"journal", "stats", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json stats = json::parse(run.out, nullptr, false);
    EXPECT_EQ(stats["events"], 0);
    EXPECT_TRUE(stats["oldest"].is_null());
    EXPECT_EQ(Run({"journal", "query"}).out, "");
}

TEST_F(CtlJournalTest, AForgedReportIsNeutralisedInCsvAndOnTheTerminal) {
    // A keypad report's keys are whatever bytes it carries: a formula, a terminal's controls.
    Commit({Received(Keypad(10, 1, "=HYPERLINK(\"x\")"), kT0),
            Received(Keypad(10, 2, "-1\x1b]0;owned\x07"), kT0 + 1),
            Received(Keypad(10, 3, "@\t,"), kT0 + 2), Received(Keypad(10, 4, "12"), kT0 + 3)});
    const ProgramRun csv = Run({"journal", "query", "--csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    std::vector<std::string> rows;
    std::istringstream in(csv.out);
    for (std::string row; std::getline(in, row);) {
        ASSERT_FALSE(row.empty());
        ASSERT_EQ(row.back(), '\r');
        row.pop_back();
        rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 5U) << csv.out;
    EXPECT_EQ(rows[0], "id,time,reader,machine,sequence,kind,card,keys,duplicate,delivered");
    const std::string start = "2026-12-24T18:00:00.00";
    EXPECT_EQ(rows[1], "1," + start +
                           "0+08:00,192.168.1.10,5,1,keypad,,\"'=HYPERLINK(\"\"x\"\")\","
                           "false,false");
    EXPECT_EQ(rows[2], "2," + start +
                           "1+08:00,192.168.1.10,5,2,keypad,,\"'-1\x1b]0;owned\x07\","
                           "false,false");
    EXPECT_EQ(rows[3], "3," + start + "2+08:00,192.168.1.10,5,3,keypad,,\"'@\t,\",false,false");
    EXPECT_EQ(rows[4], "4," + start + "3+08:00,192.168.1.10,5,4,keypad,,12,false,false");

    // On a readable line the controls are written out, never sent to the terminal.
    const ProgramRun text = Run({"journal", "query", "--reader", "192.168.1.10"});
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(R"(keys -1\x1B]0;owned\x07 machine)"), std::string::npos) << text.out;
}

TEST_F(CtlJournalTest, ATamperedRowIsShownNotObeyed) {
    CommitMorning();
    writer_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    // Texts no writer makes, and bytes far longer than any datagram.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE event SET reader = '+1\x1b[2J', card = '=1+2', kind = 'x\x1b' "
                           "WHERE id = 3; UPDATE datagram SET bytes = zeroblob(5000000) WHERE id = "
                           "(SELECT datagram_id FROM event WHERE id = 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const ProgramRun text = Run({"journal", "query", "--limit", "3"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_NE(text.out.find(R"(3 2026-12-24T18:02:00.000+08:00 +1\x1B[2J x\x1B card =1+2)"),
              std::string::npos)
        << text.out;
    const ProgramRun csv = Run({"journal", "query", "--csv", "--limit", "3"});
    EXPECT_NE(csv.out.find(R"(,"'+1)"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(R"(,"'=1+2",)"), std::string::npos) << csv.out;
    const ProgramRun asJson = Run({"journal", "query", "--json", "--limit", "3"});
    EXPECT_EQ(asJson.exitCode, 0) << asJson.err;
    EXPECT_EQ(Ids(asJson.out), (std::vector<std::int64_t>{1, 2, 3}));
    // Of a blob longer than any datagram, only a datagram's worth is read.
    const std::vector<json> lines = JsonLines(asJson.out);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[2]["hex"].get<std::string>().size(), 2U * 65536U);
}

TEST_F(CtlJournalTest, RefusesBadCallsAndJournals) {
    CommitMorning();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::string missing = (folder_ / "none.sqlite").string();
    const Case cases[] = {
        {{"journal"}, 2, "journal needs a subcommand"},
        {{"journal", "tail"}, 2, "journal takes follow, query or stats, not \"tail\""},
        {{"journal", "query", "--kind", "swipe"}, 2, "--kind takes an event's kind"},
        {{"journal", "follow", "--kind", "card-swipe", "--kind", "ack"}, 2, "not \"ack\""},
        {{"journal", "query", "--since", "yesterday"}, 2, "--since takes a date"},
        {{"journal", "query", "--until", "2026-02-30"}, 2, "--until takes a date"},
        {{"journal", "query", "--since", "2026-12-24T25:00"}, 2, "--since takes a date"},
        {{"journal", "query", "--card", "0B5F2E9"}, 2, "--card takes the card"},
        {{"journal", "query", "--card-decimal", "4294967296"}, 2, "--card-decimal takes"},
        {{"journal", "query", "--card", "0B5F2E9C", "--card-decimal", "1"}, 2, "give one"},
        {{"journal", "query", "--reader", "192.168.1.010"}, 2, "--reader takes an IPv4"},
        {{"journal", "query", "--json", "--csv"}, 2, "give one"},
        {{"journal", "query", "--limit", "0"}, 2, "--limit takes a number"},
        {{"journal", "query", "--duplicates=yes"}, 2, ""},
        {{"journal", "follow", "--from", "-1"}, 2, "--from takes the id"},
        {{"journal", "follow", "--from", "3", "--since", "2026-12-24"}, 2, "give one"},
        {{"journal", "stats", "extra"}, 2, "takes no arguments, not \"extra\""},
        {{"journal", "query", "--journal", missing}, 2, "there is no journal at " + missing},
        {{"journal", "follow", "--journal", missing}, 2, "there is no journal at"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--journal") == args.end() && args.size() >= 2) {
            args.insert(args.begin() + 2, {"--journal", path_.string()});
        }
        const ProgramRun run = RunCtl(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << Shown(c.args) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Shown(c.args) << run.err;
        EXPECT_EQ(run.out, "") << Shown(c.args);
    }
}

TEST_F(CtlJournalTest, AJournalItCannotReadIsExit3) {
    CommitMorning();
    writer_.reset();
    const auto refused = [this](const std::string& what) {
        for (const char* command : {"query", "follow", "stats"}) {
            const ProgramRun run = Run({"journal", command});
            EXPECT_EQ(run.exitCode, 3) << what << " " << command << run.err;
            EXPECT_NE(run.err.find("cannot read the journal"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    refused("a newer version");

    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path_.string() + suffix);
    }
    std::ofstream(path_, std::ios::binary) << std::string(8192, '\x5a');
    refused("no database");
}

}  // namespace
}  // namespace t55::testing
