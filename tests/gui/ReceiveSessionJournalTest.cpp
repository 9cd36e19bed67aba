// The receive session with a real journal file: no reply leaves before the rows of the report
// that asked for it are committed; a commit that fails holds every acknowledgement back, keeps
// the rows waiting in memory (bounded) and says so, and once a retry succeeds the readers'
// resends are acknowledged again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "journal/Journal.h"
#include "session/ReceiveSession.h"
#include "sim/ReaderReports.h"
#include "ui/MainWindow.h"

namespace t55::session {
namespace {

using t55::testing::RecordingEndpoint;
using Bytes = std::vector<std::uint8_t>;

Bytes Swipe(std::uint16_t sequence, std::uint32_t card) {
    return sim::EncodeCardSwipe(0xD1, {{10, 0, 0, 7}, 5, sequence}, card);
}

class QuietView final : public ReceiveView {
public:
    std::string machineText() const override { return "1"; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow&) override {}
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }
};

bool SetImmutable(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

class ReceiveSessionJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        path = std::filesystem::path(folder_.path().toStdString()) / "data" / "journal.sqlite";
        Start(kMostWaitingRows);
    }
    void TearDown() override {
        SetImmutable(path, false);
        SetImmutable(path.string() + "-wal", false);
        session.reset();
    }

    void Start(std::size_t mostWaiting) {
        session.reset();
        log = {};
        auto owned = std::make_unique<RecordingEndpoint>(log);
        endpoint = owned.get();
        session = std::make_unique<ReceiveSession>(std::move(owned), view);
        journal::OpenOptions options;
        options.path = path;
        auto opened = journal::Journal::Open(options);
        ASSERT_TRUE(opened) << opened.error().text;
        session->setJournal(std::move(opened->journal), mostWaiting);
        session->journal()->setListener([this](const JournalNews& news) { told.push_back(news); });
    }

    // What another program reads in the journal now.
    std::vector<journal::Event> Events() {
        auto reader = journal::JournalReader::Open(path);
        EXPECT_TRUE(reader) << reader.error().text;
        auto events = (*reader)->eventsAfter(0, 100'000);
        EXPECT_TRUE(events) << events.error().text;
        return events ? *events : std::vector<journal::Event>{};
    }
    std::vector<journal::StoredDatagram> Datagrams() {
        auto reader = journal::JournalReader::Open(path);
        EXPECT_TRUE(reader) << reader.error().text;
        auto rows = (*reader)->datagramsAfter(0, 100'000);
        EXPECT_TRUE(rows) << rows.error().text;
        return rows ? *rows : std::vector<journal::StoredDatagram>{};
    }

    QTemporaryDir folder_;
    std::filesystem::path path;
    RecordingEndpoint::Log log;
    RecordingEndpoint* endpoint = nullptr;
    QuietView view;
    std::unique_ptr<ReceiveSession> session;
    std::vector<JournalNews> told;
};

TEST_F(ReceiveSessionJournalTest, EachAcknowledgementLeavesOnlyOnceItsReportIsInTheJournal) {
    std::vector<std::string> problems;
    std::size_t replies = 0;
    endpoint->onReply = [&](const t55::testing::SentDatagram& reply) {
        ++replies;
        // Another program reading the file sees every report acknowledged so far, this one too.
        const std::vector<journal::Event> events = Events();
        if (events.size() != replies) {
            problems.push_back("reply " + std::to_string(replies) + " left with " +
                               std::to_string(events.size()) + " events kept");
        } else if (events.back().sequence != replies) {
            problems.push_back("reply " + std::to_string(replies) + ": the last event is not its");
        }
        static_cast<void>(reply);
    };
    endpoint->ReceiveBatch({Swipe(1, 0xA1), Swipe(2, 0xA2), Swipe(3, 0xA3)});
    endpoint->Receive(Swipe(4, 0xA4));  // alone, outside a batch
    EXPECT_EQ(replies, 4u);
    EXPECT_TRUE(problems.empty()) << problems.front();

    // The replies' own rows follow once their fates are known.
    ASSERT_TRUE(WaitUntil([&] { return Datagrams().size() == 8; }));
    std::size_t sentAcks = 0;
    for (const journal::StoredDatagram& row : Datagrams()) {
        if (row.direction == "sent") {
            EXPECT_TRUE(row.reply);
            EXPECT_EQ(row.fate, "sent");
            EXPECT_EQ(row.kind, "ack");
            ++sentAcks;
        }
    }
    EXPECT_EQ(sentAcks, 4u);
    EXPECT_TRUE(told.empty());
}

TEST_F(ReceiveSessionJournalTest, AFailedCommitHoldsEveryAckUntilARetryKeepsTheRows) {
    struct Case {
        const char* name;
        std::function<bool()> breakIt;  // false when this system cannot
        std::function<void()> mend;
        std::size_t keptBefore;  // the events the mended journal still holds from before
    };
    sqlite3* holder = nullptr;
    const Case cases[] = {
        {"another program holds a write transaction",
         [&] {
             return sqlite3_open(path.c_str(), &holder) == SQLITE_OK &&
                    sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
         },
         [&] {
             sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
             sqlite3_close(holder);
             holder = nullptr;
         },
         1},
        {"the file and its log immutable",
         [&] { return SetImmutable(path, true) && SetImmutable(path.string() + "-wal", true); },
         [&] {
             SetImmutable(path, false);
             SetImmutable(path.string() + "-wal", false);
         },
         1},
        // Mended by the session itself: a new file is begun where the old one was.
        {"its folder removed",
         [&] {
             std::error_code error;
             std::filesystem::remove_all(path.parent_path(), error);
             return !error;
         },
         [] {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session.reset();
        std::filesystem::remove_all(path.parent_path());
        told.clear();
        Start(kMostWaitingRows);
        endpoint->Receive(Swipe(1, 0xB1));  // a commit that works first: the file exists
        ASSERT_EQ(log.sent.size(), 1u);
        if (!c.breakIt()) {
            c.mend();
            GTEST_SKIP() << "this system cannot: " << c.name;
        }
        endpoint->ReceiveBatch({Swipe(2, 0xB2), Swipe(3, 0xB3)});
        endpoint->Receive(Swipe(2, 0xB2));  // the reader resends: still not acknowledged
        EXPECT_EQ(log.sent.size(), 1u) << "no acknowledgement while the journal fails";
        EXPECT_EQ(session->sendCounts().repliesWithheld, 3u);
        EXPECT_EQ(session->receiveCounts().acksSent, 1u);
        ASSERT_TRUE(session->journal()->failing());
        ASSERT_EQ(told.size(), 1u) << "said once, when it starts";
        EXPECT_TRUE(told[0].failing);
        EXPECT_FALSE(told[0].reason.empty());
        // The traffic log says why each went unanswered.
        std::size_t withheld = 0;
        for (std::size_t i = 0; i < session->traffic().size(); ++i) {
            withheld += session->traffic().at(i).fate == TrafficFate::ReplyWithheld;
        }
        EXPECT_EQ(withheld, 3u);

        c.mend();
        ASSERT_TRUE(WaitUntil([&] { return !session->journal()->failing(); }))
            << "retried every second";
        ASSERT_EQ(told.size(), 2u);
        EXPECT_FALSE(told[1].failing);
        // What waited is kept: the first copies as events, the resend marked.
        std::vector<journal::Event> events = Events();
        ASSERT_EQ(events.size(), c.keptBefore + 3);
        EXPECT_EQ(events.back().sequence, 2);
        EXPECT_TRUE(events.back().duplicate);

        endpoint->Receive(Swipe(3, 0xB3));  // the next resend is acknowledged
        ASSERT_EQ(log.sent.size(), 2u);
        events = Events();
        ASSERT_EQ(events.size(), c.keptBefore + 4);
        EXPECT_TRUE(events.back().duplicate);
    }
}

TEST_F(ReceiveSessionJournalTest, RowsWaitingPastTheBoundGoOldestFirstAndAreCounted) {
    Start(20);
    endpoint->Receive(Swipe(1, 0xC1));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    for (std::uint16_t i = 0; i < 50; ++i) {
        endpoint->Receive(Swipe(static_cast<std::uint16_t>(100 + i), 0xC100 + i));
    }
    EXPECT_LE(session->journal()->waitingRows(), 20u);
    EXPECT_GT(session->journal()->counts().rowsDropped, 0u);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(WaitUntil([&] { return !session->journal()->failing(); }));
    const std::vector<journal::Event> events = Events();
    ASSERT_EQ(events.size(), 1 + 50 - session->journal()->counts().rowsDropped);
    // The newest stayed.
    EXPECT_EQ(events.back().sequence, 149);
}

TEST_F(ReceiveSessionJournalTest, TheStatusLineSaysInRedThatTheConsoleIsNotAcknowledging) {
    session.reset();
    t55::testing::RecordingPrompter prompter;
    RecordingEndpoint::Log windowLog;
    RecordingEndpoint* windowEndpoint = nullptr;
    auto window = t55::testing::ShownRecordedWindow(windowLog, prompter, &windowEndpoint);
    journal::OpenOptions options;
    options.path = path;
    auto opened = journal::Journal::Open(options);
    ASSERT_TRUE(opened) << opened.error().text;
    window->useJournal(std::move(opened->journal));
    QLabel* label = window->statusLine().journalLabel();
    EXPECT_TRUE(label->isHidden()) << "nothing to say while it keeps";

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    windowEndpoint->Receive(Swipe(1, 0xD1));
    // At once, not at the next refresh.
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("记录失败，暂停应答：")))
        << label->text().toStdString();
    EXPECT_GT(label->text().size(), QStringLiteral("记录失败，暂停应答：").size());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_TRUE(WaitUntil([&] { return label->isHidden(); }));

    window->runWithoutJournal("in use by another program (process 1)");
    EXPECT_EQ(label->text(),
              QStringLiteral("未记录，照常应答：in use by another program (process 1)"));
}

}  // namespace
}  // namespace t55::session
