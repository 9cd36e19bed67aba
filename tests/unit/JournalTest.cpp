// The journal on real SQLite files in a folder of the test's own: what a commit keeps, resends,
// failed commits, versions, damaged files, the writer's lock, retention and the queries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "core/HexText.h"
#include "journal/Journal.h"
#include "journal/Schema.h"
#include "tests/unit/GoldenBytes.h"
#include "tests/unit/ScratchFolder.h"

namespace t55::journal {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kT0 = 1'780'000'000'000;  // a moment in 2026
constexpr std::int64_t kDay = 86'400'000;

Bytes Hex(std::string_view spaced) {
    return *core::ParseHexPairs(testing::Compact(spaced));
}

// A card swipe (D1) from 192.168.1.<host>.
Bytes Swipe(std::uint8_t host, std::uint16_t machine, std::uint16_t sequence, std::uint32_t card) {
    return {0xD1,
            0xC0,
            0xA8,
            0x01,
            host,
            static_cast<std::uint8_t>(machine),
            static_cast<std::uint8_t>(machine >> 8),
            static_cast<std::uint8_t>(sequence),
            static_cast<std::uint8_t>(sequence >> 8),
            static_cast<std::uint8_t>(card),
            static_cast<std::uint8_t>(card >> 8),
            static_cast<std::uint8_t>(card >> 16),
            static_cast<std::uint8_t>(card >> 24)};
}

DatagramRecord Received(Bytes bytes, std::int64_t ms, Fate fate = Fate::Handled) {
    DatagramRecord r;
    r.msSinceEpoch = ms;
    r.direction = Direction::Received;
    r.peerAddress = "192.168.1.218";
    r.peerPort = 39169;
    r.fate = fate;
    r.size = bytes.size();
    r.bytes = std::move(bytes);
    return r;
}

DatagramRecord Sent(Bytes bytes, std::int64_t ms, bool reply) {
    DatagramRecord r = Received(std::move(bytes), ms, Fate::Sent);
    r.direction = Direction::Sent;
    r.reply = reply;
    return r;
}

Bytes FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::int64_t> IdsOf(const std::vector<Event>& events) {
    std::vector<std::int64_t> ids;
    for (const Event& e : events) {
        ids.push_back(e.id);
    }
    return ids;
}

class JournalTest : public ::testing::Test {
protected:
    JournalTest() { options.path = folder.path() / "state" / "journal.sqlite"; }

    std::unique_ptr<Journal> OpenJournal() {
        auto opened = Journal::Open(options);
        EXPECT_TRUE(opened) << opened.error().text;
        return opened ? std::move(opened->journal) : nullptr;
    }

    // Commits one batch of these records, expecting success.
    Committed CommitAll(Journal& journal, const std::vector<DatagramRecord>& records) {
        Batch batch;
        for (const DatagramRecord& r : records) {
            batch.add(r);
        }
        auto committed = journal.commit(batch);
        EXPECT_TRUE(committed) << committed.error().text;
        return committed ? *committed : Committed{};
    }

    tests::ScratchFolder folder{"t55-journal"};
    OpenOptions options;
};

TEST_F(JournalTest, ABatchComesBackAsItWasCommitted) {
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    const Bytes swipe = Swipe(0xDA, 1, 5, 0x0B5F2E9C);
    const Bytes ack = Hex("69 C0 A8 01 DA 01 00 05 00");
    const Bytes keypad = Hex("D2 C0 A8 01 DA 02 00 07 00 03 31 32 23");
    // cmdSetClock ends with the write guard: only its size is kept.
    const Bytes setClock = Hex("C3 01 00 00 05 06 14 04 01 1A 0B 12 34 56 78");
    // cmdSetNetParams come back to us as our own echo: it carries the guard too.
    const Bytes echo = Hex("F9 C0 A8 01 DA FF FF FF 00 12 34 56 78");
    DatagramRecord failed = Sent(Hex("96 01 00 01"), kT0 + 4, false);
    failed.fate = Fate::SendFailed;
    failed.failure = "Network is unreachable";
    const std::vector<DatagramRecord> records = {
        Received(swipe, kT0),
        Sent(ack, kT0, true),
        Received(keypad, kT0 + 1),
        Sent(setClock, kT0 + 2, false),
        Received(echo, kT0 + 3, Fate::DroppedOwnEcho),
        failed,
        Received({}, kT0 + 5),
    };
    const Committed committed = CommitAll(*journal, records);
    EXPECT_EQ(committed.datagrams, records.size());
    EXPECT_EQ(committed.events, 2u);
    EXPECT_EQ(committed.duplicates, 0u);

    auto datagrams = journal->datagramsAfter(0);
    ASSERT_TRUE(datagrams) << datagrams.error().text;
    ASSERT_EQ(datagrams->size(), records.size());
    struct Expected {
        const char* direction;
        const char* kind;
        const char* fate;
        bool withheld;
    };
    const Expected expected[] = {
        {"received", "card-swipe", "handled", false},      {"sent", "ack", "sent", false},
        {"received", "keypad", "handled", false},          {"sent", "set-clock", "sent", true},
        {"received", "unknown", "dropped-own-echo", true}, {"sent", "beep", "failed", false},
        {"received", "empty", "handled", false},
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const StoredDatagram& d = (*datagrams)[i];
        const DatagramRecord& r = records[i];
        EXPECT_EQ(d.id, committed.firstDatagramId + static_cast<std::int64_t>(i));
        EXPECT_EQ(d.msSinceEpoch, r.msSinceEpoch);
        EXPECT_EQ(d.direction, expected[i].direction);
        EXPECT_EQ(d.kind, expected[i].kind);
        EXPECT_EQ(d.fate, expected[i].fate);
        EXPECT_EQ(d.reply, r.reply);
        EXPECT_EQ(d.peerAddress, r.peerAddress);
        EXPECT_EQ(d.peerPort, r.peerPort);
        EXPECT_EQ(d.size, r.bytes.size());
        EXPECT_EQ(d.failure, r.failure);
        EXPECT_EQ(d.code, r.bytes.empty() ? std::nullopt : std::optional(r.bytes[0]));
        if (expected[i].withheld) {
            EXPECT_FALSE(d.bytes.has_value());
        } else {
            EXPECT_EQ(d.bytes, r.bytes);
        }
    }
    // The offset of local time, as the C library gives it for that moment.
    const std::time_t seconds = kT0 / 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    EXPECT_EQ((*datagrams)[0].utcOffsetMinutes, local.tm_gmtoff / 60);

    auto events = journal->eventsAfter(0);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    const Event& s = (*events)[0];
    EXPECT_EQ(s.datagramId, committed.firstDatagramId);
    EXPECT_EQ(s.reader, "192.168.1.218");
    EXPECT_EQ(s.machine, 1);
    EXPECT_EQ(s.sequence, 5);
    EXPECT_EQ(s.kind, "card-swipe");
    EXPECT_EQ(s.card, "0B5F2E9C");
    EXPECT_EQ(s.keys, std::nullopt);
    EXPECT_EQ(s.bytes, swipe);
    EXPECT_FALSE(s.duplicate);
    EXPECT_FALSE(s.delivered);
    EXPECT_EQ((*events)[1].keys, "12#");
    EXPECT_EQ((*events)[1].datagramId, committed.firstDatagramId + 2);

    // The folder and the file are the owner's alone.
    struct stat info {};
    ASSERT_EQ(stat(options.path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(options.path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(JournalTest, AResendWithinTheWindowIsMarkedADuplicate) {
    options.resendWindowMs = 60'000;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    CommitAll(*journal, {Received(Swipe(0xDA, 1, 7, 0xAABB), kT0)});
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t ms;
        bool duplicate;
    };
    // Each row is committed in turn, so a row is judged against those above it.
    const Case cases[] = {
        {"the same report 5 s on", Swipe(0xDA, 1, 7, 0xAABB), kT0 + 5'000, true},
        {"again, 60 s after the last resend", Swipe(0xDA, 1, 7, 0xAABB), kT0 + 65'000, true},
        {"same sequence, another card", Swipe(0xDA, 1, 7, 0xCCDD), kT0 + 66'000, false},
        {"same sequence, another reader", Swipe(0xDB, 1, 7, 0xAABB), kT0 + 66'000, false},
        {"same sequence, another machine", Swipe(0xDA, 2, 7, 0xAABB), kT0 + 66'000, false},
        {"the same report past the window", Swipe(0xDA, 1, 7, 0xAABB), kT0 + 125'001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Committed committed = CommitAll(*journal, {Received(c.bytes, c.ms)});
        EXPECT_EQ(committed.duplicates, c.duplicate ? 1u : 0u);
    }
    // Within one batch too: the second of two equal reports is the resend.
    const Committed both = CommitAll(
        *journal, {Received(Swipe(0xDA, 9, 1, 1), kT0), Received(Swipe(0xDA, 9, 1, 1), kT0 + 1)});
    EXPECT_EQ(both.duplicates, 1u);

    // Consumers see each swipe once: duplicates stay out of the outbox.
    auto outbox = journal->undelivered(100);
    ASSERT_TRUE(outbox);
    EXPECT_EQ(outbox->size(), 6u);
    EventFilter duplicates;
    duplicates.duplicatesOnly = true;
    auto marked = journal->query(duplicates);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->size(), 3u);
}

// Makes a file immutable (or not again): root too is then refused every write to it.
bool SetImmutable(const std::filesystem::path& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// The recent reports are held in memory from the newest event's window on; one older than that
// is found in the file, as when the clock was set back between two runs.
TEST_F(JournalTest, AResendOfAReportOlderThanWhatIsHeldIsFoundInTheFile) {
    options.resendWindowMs = 60'000;
    {
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 7, 0xAABB), kT0),
                             Received(Swipe(0xDA, 1, 8, 0xCCDD), kT0 + 100'000)});
    }
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    struct Case {
        const char* name;
        Bytes bytes;
        std::int64_t ms;
        bool duplicate;
    };
    const Case cases[] = {
        {"the older one again, within its window", Swipe(0xDA, 1, 7, 0xAABB), kT0 + 30'000, true},
        {"the newer one again, within its window", Swipe(0xDA, 1, 8, 0xCCDD), kT0 + 120'000, true},
        {"another card under the older's sequence", Swipe(0xDA, 1, 7, 0x1234), kT0 + 30'000,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Committed committed = CommitAll(*journal, {Received(c.bytes, c.ms)});
        EXPECT_EQ(committed.duplicates, c.duplicate ? 1u : 0u);
    }
}

TEST_F(JournalTest, AFailedCommitSaysWhyAndKeepsNothing) {
    struct Case {
        const char* name;
        // Breaks the journal's file; false when this system cannot.
        std::function<bool(const std::filesystem::path&)> breakIt;
        std::function<void(const std::filesystem::path&)> mend;  // null: it stays broken
        std::vector<ErrorKind> kinds;
    };
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    sqlite3* holder = nullptr;
    const Case cases[] = {
        {"read-only: the file and its log immutable",
         [](const std::filesystem::path& p) {
             return SetImmutable(p, true) && SetImmutable(p.string() + "-wal", true);
         },
         [](const std::filesystem::path& p) {
             SetImmutable(p, false);
             SetImmutable(p.string() + "-wal", false);
         },
         {ErrorKind::ReadOnly}},
        {"no room: the file size limit reached",
         [](const std::filesystem::path& p) {
             signal(SIGXFSZ, SIG_IGN);
             struct stat info {};
             stat((p.string() + "-wal").c_str(), &info);
             rlimit low{static_cast<rlim_t>(info.st_size), RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &low) == 0;
         },
         [saved](const std::filesystem::path&) { setrlimit(RLIMIT_FSIZE, &saved); },
         // SQLite names a full disk itself; the size limit it sees as a failed write.
         {ErrorKind::DiskFull, ErrorKind::Io}},
        {"locked: another program holds a write transaction",
         [&holder](const std::filesystem::path& p) {
             return sqlite3_open(p.c_str(), &holder) == SQLITE_OK &&
                    sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
         },
         [&holder](const std::filesystem::path&) {
             sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(holder);
             holder = nullptr;
         },
         {ErrorKind::Locked}},
        {"its folder removed",
         [](const std::filesystem::path& p) {
             std::error_code error;
             std::filesystem::remove_all(p.parent_path(), error);
             return !error;
         },
         nullptr,
         {ErrorKind::Gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(options.path.parent_path());
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 1, 1), kT0)});
        Batch batch;
        for (std::uint16_t i = 0; i < 200; ++i) {
            batch.add(Received(Swipe(0xDA, 1, static_cast<std::uint16_t>(100 + i), i), kT0 + i));
        }
        if (!c.breakIt(options.path)) {
            if (c.mend) {
                c.mend(options.path);
            }
            GTEST_SKIP() << "this system cannot: " << c.name;
        }
        auto refused = journal->commit(batch);
        if (c.mend) {
            c.mend(options.path);
        }
        ASSERT_FALSE(refused);
        EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), refused.error().kind), c.kinds.end())
            << refused.error().text;
        EXPECT_FALSE(refused.error().text.empty());
        std::cout << "  " << c.name << ": " << refused.error().text << "\n";
        if (!c.mend) {
            continue;
        }
        // Nothing of the batch was kept, by this connection or for another; the same batch
        // commits once it can.
        auto reader = JournalReader::Open(options.path);
        ASSERT_TRUE(reader) << reader.error().text;
        EXPECT_EQ((*reader)->stats()->events, 1);
        auto retried = journal->commit(batch);
        ASSERT_TRUE(retried) << retried.error().text;
        EXPECT_EQ(retried->duplicates, 0u) << "the failed try is no original of the retry";
        EXPECT_EQ((*reader)->stats()->events, 201);
        EXPECT_EQ(journal->stats()->datagrams, 201);
    }
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsRefusedAtOpen) {
    {
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 1, 1), kT0)});
    }
    if (!SetImmutable(options.path, true)) {
        GTEST_SKIP() << "this file system cannot make a file immutable";
    }
    auto opened = Journal::Open(options);
    SetImmutable(options.path, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::ReadOnly);
    EXPECT_NE(opened.error().text.find("cannot be written"), std::string::npos)
        << opened.error().text;
}

// A journal of this many schema versions, made from a real one by SQLite itself.
void SetUserVersion(const std::filesystem::path& path, int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           ("PRAGMA user_version = " + std::to_string(version) +
                            "; PRAGMA wal_checkpoint(TRUNCATE)")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(JournalTest, AJournalOfANewerVersionIsRefusedAndLeftAsItIs) {
    {
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 1, 1), kT0)});
    }
    SetUserVersion(options.path, kSchemaVersion + 1);
    const Bytes before = FileBytes(options.path);
    ASSERT_FALSE(before.empty());

    auto opened = Journal::Open(options);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, ErrorKind::NewerVersion);
    EXPECT_NE(opened.error().text.find("newer version"), std::string::npos) << opened.error().text;
    auto reader = JournalReader::Open(options.path);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind, ErrorKind::NewerVersion);
    EXPECT_EQ(FileBytes(options.path), before);
}

// The one integer a statement returns, from a connection of the test's own.
std::int64_t IntegerOf(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK) << sql;
    sqlite3_step(s);
    const std::int64_t value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

bool HasSchemaItem(sqlite3* db, const std::string& name) {
    return IntegerOf(db, ("SELECT count(*) FROM sqlite_schema WHERE name = '" + name + "'").c_str()) ==
           1;
}

TEST_F(JournalTest, MigrationStepsRunInOrderAndAFailedOneLeavesTheVersionBefore) {
    {
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 1, 1), kT0)});
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(options.path.c_str(), &db), SQLITE_OK);
    const auto version = [db] { return IntegerOf(db, "PRAGMA user_version"); };
    ASSERT_EQ(version(), kSchemaVersion);
    std::vector<Migration> steps(Migrations().begin(), Migrations().end());
    const int next = kSchemaVersion + 1;
    // A step that fails half way: its first statement is undone with it.
    steps.push_back({next, "CREATE TABLE note (text TEXT); INSERT INTO nowhere VALUES (1);"});
    const Status failed = Migrate(db, steps);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->text.find("version " + std::to_string(next)), std::string::npos)
        << failed->text;
    EXPECT_EQ(version(), kSchemaVersion);
    EXPECT_FALSE(HasSchemaItem(db, "note"));

    steps.back() = {next, "CREATE TABLE note (text TEXT);"};
    steps.push_back({next + 1, "ALTER TABLE note ADD COLUMN at INTEGER;"});
    EXPECT_FALSE(Migrate(db, steps));
    EXPECT_EQ(version(), next + 1);
    EXPECT_TRUE(HasSchemaItem(db, "note"));
    EXPECT_FALSE(Migrate(db, steps)) << "run again, nothing is left to do";
    // What the journal held is there still, and the built-in steps refuse the newer file.
    EXPECT_EQ(IntegerOf(db, "SELECT count(*) FROM event"), 1);
    const Status newer = Migrate(db, Migrations());
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->kind, ErrorKind::NewerVersion);
    EXPECT_EQ(version(), next + 1);
    sqlite3_close(db);
}

TEST_F(JournalTest, AVersion1JournalIsBroughtToTheLatestKeepingWhatItHeld) {
    // A file as version 1 left it: its steps alone, and rows written by SQL of its own time.
    {
        std::filesystem::create_directories(options.path.parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(options.path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        ASSERT_FALSE(Migrate(db, Migrations().first(1)));
        const Bytes swipe = Swipe(0xDA, 1, 7, 0xAABB);
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      db,
                      "INSERT INTO datagram (time_ms, utc_offset_min, direction, peer_address, "
                      "peer_port, code, kind, fate, size, bytes) VALUES (?1, 0, 'received', "
                      "'192.168.1.218', 39169, 209, 'card', 'handled', 13, ?2)",
                      -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, kT0);
        sqlite3_bind_blob(s, 2, swipe.data(), static_cast<int>(swipe.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO event (datagram_id, time_ms, reader, machine, "
                               "sequence, kind, card) VALUES (1, 1780000000000, '192.168.1.218', "
                               "1, 7, 'card', '0000AABB')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(IntegerOf(db, "PRAGMA user_version"), 1);
        EXPECT_TRUE(HasSchemaItem(db, "event_resend"));
        sqlite3_close(db);
    }
    {
        // A reader reads it as it is, before the writer has brought it on.
        auto reader = JournalReader::Open(options.path);
        ASSERT_TRUE(reader) << reader.error().text;
        auto events = (*reader)->eventsAfter(0);
        ASSERT_TRUE(events);
        EXPECT_EQ(events->size(), 1u);
    }
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    // The report it held is found as the original of a resend of it.
    const Committed again = CommitAll(*journal, {Received(Swipe(0xDA, 1, 7, 0xAABB), kT0 + 2'000)});
    EXPECT_EQ(again.duplicates, 1u);
    auto events = journal->eventsAfter(0);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].card, "0000AABB");
    EXPECT_FALSE((*events)[0].duplicate);
    EXPECT_TRUE((*events)[1].duplicate);
    journal.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(options.path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(IntegerOf(db, "PRAGMA user_version"), kSchemaVersion);
    EXPECT_FALSE(HasSchemaItem(db, "event_resend"));
    EXPECT_FALSE(HasSchemaItem(db, "event_keys"));
    EXPECT_TRUE(HasSchemaItem(db, "event_card"));
    sqlite3_close(db);
}

TEST_F(JournalTest, ADamagedFileIsMovedAsideAndANewJournalBegun) {
    // A real journal's bytes, to damage.
    {
        auto journal = OpenJournal();
        ASSERT_TRUE(journal);
        CommitAll(*journal, {Received(Swipe(0xDA, 1, 1, 1), kT0)});
    }
    SetUserVersion(options.path, kSchemaVersion);
    const Bytes good = FileBytes(options.path);
    ASSERT_GT(good.size(), 4096u);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    Bytes scrambled = good;
    std::fill(scrambled.begin() + 100, scrambled.begin() + 4096, std::uint8_t{0xA5});
    const Case cases[] = {
        {"not a database", Hex("48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 0A")},
        {"its header cut short", Bytes(good.begin(), good.begin() + 60)},
        {"the first page scrambled behind the header", scrambled},
    };
    const std::regex name(R"(journal\.sqlite\.damaged-\d{8}-\d{6}(-\d+)?)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(options.path, c.bytes);
        auto opened = Journal::Open(options);
        ASSERT_TRUE(opened) << opened.error().text;
        ASSERT_TRUE(opened->movedAside.has_value());
        EXPECT_TRUE(std::regex_match(opened->movedAside->filename().string(), name))
            << *opened->movedAside;
        EXPECT_EQ(FileBytes(*opened->movedAside), c.bytes);
        auto stats = opened->journal->stats();
        ASSERT_TRUE(stats) << stats.error().text;
        EXPECT_EQ(stats->datagrams, 0);
        CommitAll(*opened->journal, {Received(Swipe(0xDA, 1, 2, 2), kT0)});
        EXPECT_EQ(opened->journal->stats()->events, 1);
    }
    // A journal that is well opens as it is.
    auto again = Journal::Open(options);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->movedAside.has_value());
    EXPECT_EQ(again->journal->stats()->events, 1);
}

TEST_F(JournalTest, ASecondWriterIsRefusedWhileReadersRead) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        auto opened = Journal::Open(options);
        Batch batch;
        batch.add(Received(Swipe(0xDA, 1, 1, 0x1234), kT0));
        const char ok = opened && opened->journal->commit(batch) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char done = 0;
        (void)!read(release[0], &done, 1);  // until the test lets go
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    auto second = Journal::Open(options);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, ErrorKind::InUse);
    EXPECT_NE(second.error().text.find("in use by another program (process " +
                                       std::to_string(child) + ")"),
              std::string::npos)
        << second.error().text;
    auto reader = JournalReader::Open(options.path);
    ASSERT_TRUE(reader) << reader.error().text;
    auto events = (*reader)->eventsAfter(0);
    ASSERT_TRUE(events) << events.error().text;
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].card, "00001234");

    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    // Once the writer is gone the lock is free again.
    auto after = Journal::Open(options);
    EXPECT_TRUE(after) << after.error().text;
}

TEST_F(JournalTest, PruningKeepsWhatIsNotYetDelivered) {
    options.keepDays = 90;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    const std::int64_t now = kT0 + 200 * kDay;
    const std::int64_t old = now - 100 * kDay;
    const Committed c = CommitAll(*journal, {
                                                Received(Swipe(0xDA, 1, 1, 1), old),  // delivered
                                                Sent(Hex("69 C0 A8 01 DA 01 00 01 00"), old, true),
                                                Received(Swipe(0xDA, 1, 2, 2), old),  // not yet
                                                Received(Swipe(0xDA, 1, 3, 3), now - kDay),
                                            });
    auto events = journal->eventsAfter(0);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 3u);
    const std::int64_t delivered[] = {(*events)[0].id};
    ASSERT_FALSE(journal->markDelivered(delivered));

    auto pruned = journal->prune(now);
    ASSERT_TRUE(pruned) << pruned.error().text;
    EXPECT_EQ(pruned->eventsRemoved, 1);
    EXPECT_EQ(pruned->datagramsRemoved, 2);
    EXPECT_EQ(pruned->undeliveredPastKeep, 1);
    EXPECT_NE(pruned->blocked.find("not yet delivered"), std::string::npos) << pruned->blocked;
    auto left = journal->datagramsAfter(0);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 2u);
    EXPECT_EQ((*left)[0].id, c.firstDatagramId + 2);
    EXPECT_EQ(journal->undelivered(10)->size(), 2u);

    // Delivered, it goes with the next prune.
    const std::int64_t now_delivered[] = {(*events)[1].id};
    ASSERT_FALSE(journal->markDelivered(now_delivered));
    pruned = journal->prune(now);
    ASSERT_TRUE(pruned);
    EXPECT_EQ(pruned->eventsRemoved, 1);
    EXPECT_TRUE(pruned->blocked.empty()) << pruned->blocked;
    EXPECT_EQ(journal->stats()->events, 1);
}

// A batch of 500 swipes of 200 bytes each, from the `b`th on.
Batch BigSwipes(int b) {
    Batch batch;
    for (int i = 0; i < 500; ++i) {
        const int n = b * 500 + i;
        DatagramRecord r = Received(
            Swipe(0xDA, 1, static_cast<std::uint16_t>(n), static_cast<std::uint32_t>(n)), kT0 + n);
        r.bytes.resize(200, 0x55);
        r.size = r.bytes.size();
        batch.add(r);
    }
    return batch;
}

std::uintmax_t WithLog(const std::filesystem::path& path) {
    std::error_code none;
    const std::uintmax_t log = std::filesystem::file_size(path.string() + "-wal", none);
    return std::filesystem::file_size(path) + (none ? 0 : log);
}

TEST_F(JournalTest, AJournalFullOfUndeliveredEventsKeepsNoMoreAndStaysWithinItsSize) {
    options.maxBytes = 512 * 1024;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    // Swipes none of which is delivered, until the journal refuses more: within max-size and
    // the one batch that took it past.
    int kept = 0;
    std::optional<Error> refused;
    for (int b = 0; b < 100 && !refused; ++b) {
        auto committed = journal->commit(BigSwipes(b));
        if (committed) {
            kept += 500;
        } else {
            refused = committed.error();
        }
    }
    ASSERT_TRUE(refused) << "never refused";
    EXPECT_EQ(refused->kind, ErrorKind::FullOfUndelivered) << refused->text;
    EXPECT_NE(refused->text.find("full of undelivered events"), std::string::npos)
        << refused->text;
    EXPECT_GT(kept, 0);
    journal->checkpoint();
    const std::uintmax_t full = std::filesystem::file_size(options.path);
    EXPECT_LE(full, options.maxBytes + 400 * 1024);
    // Refused again and again, the file never grows, and what it held is all there.
    for (int b = 0; b < 5; ++b) {
        auto again = journal->commit(BigSwipes(1000 + b));
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().kind, ErrorKind::FullOfUndelivered);
    }
    journal->checkpoint();
    EXPECT_EQ(std::filesystem::file_size(options.path), full);
    EXPECT_EQ(journal->stats()->events, kept);
    auto blocked = journal->prune(kT0 + 20'000);
    ASSERT_TRUE(blocked) << blocked.error().text;
    EXPECT_EQ(blocked->eventsRemoved, 0);
    EXPECT_TRUE(blocked->sizeBlockedByUndelivered);
    EXPECT_NE(blocked->blocked.find("not yet delivered"), std::string::npos);

    // Once the outbox delivers, the next commit makes room by pruning what went and is kept.
    auto outbox = journal->undelivered(static_cast<std::size_t>(kept));
    ASSERT_TRUE(outbox);
    ASSERT_FALSE(journal->markDelivered(IdsOf(*outbox)));
    auto resumed = journal->commit(BigSwipes(2000));
    ASSERT_TRUE(resumed) << resumed.error().text;
    EXPECT_EQ(resumed->events, 500u);
    EXPECT_EQ(journal->stats()->undelivered, 500);
    EXPECT_LE(WithLog(options.path), full + 2 * 1024 * 1024) << "the freed room used again";

    // Without an outbox nothing is ever delivered, and commits never wait for it.
    journal.reset();
    std::filesystem::remove_all(options.path.parent_path());
    options.keepUndelivered = false;
    journal = OpenJournal();
    ASSERT_TRUE(journal);
    for (int b = 0; b < 8; ++b) {
        ASSERT_TRUE(journal->commit(BigSwipes(b)));
    }
}

TEST_F(JournalTest, PruningBySizeShrinksTheFileAndStopsAtUndeliveredEvents) {
    options.maxBytes = 64 * 1024 * 1024;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    // About 4 MB of recent swipes, none delivered.
    for (int b = 0; b < 40; ++b) {
        ASSERT_TRUE(journal->commit(BigSwipes(b)));
    }
    // Then a smaller max-size, as a changed setting gives at the next start.
    journal.reset();
    options.maxBytes = 512 * 1024;
    journal = OpenJournal();
    ASSERT_TRUE(journal);
    auto blocked = journal->prune(kT0 + 20'000);
    ASSERT_TRUE(blocked) << blocked.error().text;
    EXPECT_EQ(blocked->eventsRemoved, 0);
    EXPECT_TRUE(blocked->sizeBlockedByUndelivered);
    EXPECT_NE(blocked->blocked.find("not yet delivered"), std::string::npos);

    // All but the newest 100 delivered: the oldest go until the data fits again.
    auto outbox = journal->undelivered(19'900);
    ASSERT_TRUE(outbox);
    ASSERT_TRUE(!journal->markDelivered(IdsOf(*outbox)));
    auto pruned = journal->prune(kT0 + 20'000);
    ASSERT_TRUE(pruned) << pruned.error().text;
    EXPECT_GT(pruned->eventsRemoved, 10'000);
    EXPECT_FALSE(pruned->sizeBlockedByUndelivered);
    EXPECT_TRUE(pruned->blocked.empty());
    EXPECT_LT(pruned->fileBytesAfter, pruned->fileBytesBefore / 2);
    EXPECT_LE(std::filesystem::file_size(options.path), options.maxBytes + 64 * 1024);
    auto stats = journal->stats();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->undelivered, 100);
    EXPECT_EQ(stats->newestMs, kT0 + 19'999);
    EXPECT_EQ(journal->undelivered(1000)->size(), 100u);
}

TEST_F(JournalTest, FollowQueryAndStatsAgreeForWriterAndReader) {
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    // Ids 1 to 6, in this order.
    CommitAll(*journal, {
                            Received(Swipe(0xDA, 1, 1, 0x1111), kT0),
                            Received(Swipe(0xDB, 1, 1, 0x2222), kT0 + 1'000),
                            Received(Hex("D2 C0 A8 01 DA 02 00 07 00 02 39 23"), kT0 + 2'000),
                        });
    CommitAll(*journal,
              {
                  Received(Swipe(0xDA, 1, 1, 0x1111), kT0 + 3'000),  // a resend
                  Received(Hex("DF C0 A8 01 DB 03 00 09 00 00 04 11 11 00 00"), kT0 + 4'000),
                  Received(Swipe(0xDA, 1, 2, 0x1111), kT0 + 5'000),
                  Received(Hex("DE C0 A8 01 DA 01 00 05 00 00"), kT0 + 6'000),
              });
    auto reader = JournalReader::Open(options.path);
    ASSERT_TRUE(reader) << reader.error().text;
    struct Case {
        const char* name;
        EventFilter filter;
        std::vector<std::int64_t> ids;
    };
    EventFilter byCard;
    byCard.card = "00001111";
    EventFilter byReaderAndKind;
    byReaderAndKind.reader = "192.168.1.219";
    byReaderAndKind.kind = "card-swipe";
    EventFilter byTime;
    byTime.sinceMs = kT0 + 1'000;
    byTime.untilMs = kT0 + 4'000;
    EventFilter duplicates;
    duplicates.duplicatesOnly = true;
    EventFilter page;
    page.afterId = 2;
    page.limit = 2;
    EventFilter cardSince = byCard;
    cardSince.sinceMs = kT0 + 3'500;
    EventFilter nothing;
    nothing.card = "FFFFFFFF";
    const Case cases[] = {
        {"all", EventFilter{}, {1, 2, 3, 4, 5, 6}},   {"by card", byCard, {1, 4, 5, 6}},
        {"by reader and kind", byReaderAndKind, {2}}, {"since and until", byTime, {2, 3, 4}},
        {"duplicates only", duplicates, {4}},         {"a page", page, {3, 4}},
        {"card and since", cardSince, {5, 6}},        {"no match", nothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fromWriter = journal->query(c.filter);
        ASSERT_TRUE(fromWriter) << fromWriter.error().text;
        EXPECT_EQ(IdsOf(*fromWriter), c.ids);
        auto fromReader = (*reader)->query(c.filter);
        ASSERT_TRUE(fromReader) << fromReader.error().text;
        EXPECT_EQ(IdsOf(*fromReader), c.ids);
    }

    // Following: what came after the last id seen, as it is committed.
    auto follow = (*reader)->eventsAfter(4);
    ASSERT_TRUE(follow);
    EXPECT_EQ(IdsOf(*follow), (std::vector<std::int64_t>{5, 6}));
    CommitAll(*journal, {Received(Swipe(0xDA, 1, 3, 0x3333), kT0 + 7'000)});
    follow = (*reader)->eventsAfter(6);
    ASSERT_TRUE(follow);
    ASSERT_EQ(follow->size(), 1u);
    EXPECT_EQ((*follow)[0].card, "00003333");

    auto stats = (*reader)->stats();
    ASSERT_TRUE(stats) << stats.error().text;
    EXPECT_EQ(stats->datagrams, 8);
    EXPECT_EQ(stats->events, 7);
    EXPECT_EQ(stats->duplicates, 1);
    EXPECT_EQ(stats->undelivered, 6);
    EXPECT_EQ(stats->oldestMs, kT0);
    EXPECT_EQ(stats->newestMs, kT0 + 7'000);
    EXPECT_GT(stats->fileBytes, 0u);
    const std::int64_t first[] = {1};
    ASSERT_FALSE(journal->markDelivered(first));
    EXPECT_EQ((*reader)->stats()->undelivered, 5);
    EXPECT_EQ(IdsOf(*(*reader)->undelivered(2)), (std::vector<std::int64_t>{2, 3}));
}

// Without checkpoints in the commits, the log holds every commit until the caller folds it in.
TEST_F(JournalTest, CheckpointsCanBeLeftToTheCaller) {
    options.checkpoints = Checkpoints::Caller;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    const auto fileSize = [this] { return std::filesystem::file_size(options.path); };
    const std::uintmax_t empty = fileSize();
    // Well past the 1000 pages after which SQLite would fold the log in by itself.
    for (int b = 0; b < 30; ++b) {
        Batch batch;
        for (int i = 0; i < 500; ++i) {
            const auto n = static_cast<std::uint32_t>(b * 500 + i);
            DatagramRecord r = Received(Swipe(0xDA, 1, static_cast<std::uint16_t>(n), n), kT0 + n);
            r.bytes.resize(200, 0x55);
            batch.add(r);
        }
        ASSERT_TRUE(journal->commit(batch));
    }
    EXPECT_EQ(fileSize(), empty);
    ASSERT_FALSE(journal->checkpoint());
    EXPECT_GT(fileSize(), empty + 4'000'000);
    EXPECT_EQ(journal->stats()->events, 15'000);
}

// With the journal's own thread, the log is folded into the file with no call from the caller.
TEST_F(JournalTest, CheckpointsCanRunOnTheJournalsOwnThread) {
    options.checkpoints = Checkpoints::Background;
    auto journal = OpenJournal();
    ASSERT_TRUE(journal);
    const std::uintmax_t empty = std::filesystem::file_size(options.path);
    // Twice the pages of log that wake the thread.
    const int batches = 2 * Checkpointer::kPages * 4096 / (500 * 1000) + 1;
    for (int b = 0; b < batches; ++b) {
        Batch batch;
        for (int i = 0; i < 500; ++i) {
            const auto n = static_cast<std::uint32_t>(b * 500 + i);
            DatagramRecord r = Received(Swipe(0xDA, 1, static_cast<std::uint16_t>(n), n), kT0 + n);
            r.bytes.resize(1000, 0x55);
            batch.add(r);
        }
        ASSERT_TRUE(journal->commit(batch));
    }
    // The thread runs while the commits go on; give it a moment to finish after the last.
    for (int wait = 0; wait < 500 && std::filesystem::file_size(options.path) <= empty + 4'000'000;
         ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(journal->backgroundCheckpoints(), 0u);
    EXPECT_GT(std::filesystem::file_size(options.path), empty + 4'000'000);
    EXPECT_EQ(journal->stats()->events, batches * 500);
}

// A writer killed at a random moment loses no batch it reported committed.
TEST_F(JournalTest, EveryBatchReportedCommittedSurvivesAKill) {
    constexpr int kRows = 8;
    std::random_device seed;
    std::mt19937 random(seed());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(options.path.parent_path());
        int reported[2];
        ASSERT_EQ(pipe(reported), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reported[0]);
            auto opened = Journal::Open(options);
            if (!opened) {
                _exit(2);
            }
            Batch batch;
            for (std::uint32_t n = 1;; ++n) {
                batch.clear();
                for (int i = 0; i < kRows; ++i) {
                    batch.add(Received(Swipe(0xDA, static_cast<std::uint16_t>(i),
                                             static_cast<std::uint16_t>(n), n),
                                       kT0 + n));
                }
                if (!opened->journal->commit(batch)) {
                    _exit(3);
                }
                if (write(reported[1], &n, sizeof n) != sizeof n) {
                    _exit(4);
                }
            }
        }
        close(reported[1]);
        const int fl = fcntl(reported[0], F_GETFL);
        fcntl(reported[0], F_SETFL, fl | O_NONBLOCK);
        std::uint32_t last = 0;
        const auto drain = [&] {
            std::uint32_t n = 0;
            while (read(reported[0], &n, sizeof n) == sizeof n) {
                last = n;
            }
        };
        const auto until =
            std::chrono::steady_clock::now() +
            std::chrono::milliseconds(std::uniform_int_distribution(50, 400)(random));
        while (std::chrono::steady_clock::now() < until) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        drain();
        close(reported[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        ASSERT_GT(last, 0u) << "the writer committed nothing before it was killed";

        auto reader = JournalReader::Open(options.path);
        ASSERT_TRUE(reader) << reader.error().text;
        std::map<std::int64_t, int> rowsOfBatch;
        for (std::int64_t after = 0;;) {
            auto rows = (*reader)->datagramsAfter(after, 10'000);
            ASSERT_TRUE(rows) << rows.error().text;
            if (rows->empty()) {
                break;
            }
            for (const StoredDatagram& d : *rows) {
                ++rowsOfBatch[d.msSinceEpoch - kT0];
            }
            after = rows->back().id;
        }
        for (std::uint32_t n = 1; n <= last; ++n) {
            ASSERT_EQ(rowsOfBatch[n], kRows) << "batch " << n << " of " << last;
        }
        // Nothing past a reported batch is half kept either.
        for (const auto& [n, rows] : rowsOfBatch) {
            EXPECT_EQ(rows, kRows) << "batch " << n;
        }
        std::cout << "  killed after " << last << " reported batches; " << rowsOfBatch.size()
                  << " in the file\n";
    }
}

}  // namespace
}  // namespace t55::journal
