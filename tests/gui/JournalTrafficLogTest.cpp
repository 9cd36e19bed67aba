// The traffic log window over a journal: every run's datagrams, newest last, opened at the
// newest and following it, filters and searches answered by the journal, exports across runs.
// The journals are real files in a temporary folder, written through the journal's own API.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "journal/Journal.h"
#include "protocol/Codes.h"
#include "protocol/Peripherals.h"
#include "session/TrafficLog.h"
#include "sim/ReaderReports.h"
#include "ui/JournalLogModel.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {
namespace {

using journal::DatagramRecord;
using journal::Direction;
using journal::Fate;
using Bytes = std::vector<std::uint8_t>;

const core::Ipv4Address kReaderA{10, 55, 0, 7};
const core::Ipv4Address kReaderB{10, 55, 0, 8};
constexpr std::int64_t kStartMs = 1'780'000'000'000;

Bytes Swipe(core::Ipv4Address reader, std::uint16_t sequence, std::uint32_t card) {
    return sim::EncodeCardSwipe(protocol::ToByte(protocol::ReportCode::CardSwipe),
                                {reader, 1, sequence}, card);
}

DatagramRecord Received(core::Ipv4Address reader, Bytes bytes, std::int64_t ms) {
    DatagramRecord r;
    r.msSinceEpoch = ms;
    r.direction = Direction::Received;
    r.peerAddress = reader.Text();
    r.peerPort = 39169;
    r.fate = Fate::Handled;
    r.size = bytes.size();
    r.bytes = std::move(bytes);
    return r;
}

DatagramRecord Sent(std::string to, Bytes bytes, std::int64_t ms, Fate fate = Fate::Sent) {
    DatagramRecord r;
    r.msSinceEpoch = ms;
    r.direction = Direction::Sent;
    r.peerAddress = std::move(to);
    r.peerPort = 39169;
    r.fate = fate;
    r.size = bytes.size();
    r.bytes = std::move(bytes);
    return r;
}

class JournalTrafficLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = std::filesystem::path(dir.path().toStdString()) / "journal.sqlite";
    }
    // A run of the console: the journal opened, kept to, and (unless kept open) closed.
    std::unique_ptr<journal::Journal> Run(const std::vector<DatagramRecord>& records) {
        auto opened = journal::Journal::Open({.path = path});
        EXPECT_TRUE(opened) << (opened ? "" : opened.error().text);
        std::unique_ptr<journal::Journal> j = std::move(opened->journal);
        Keep(*j, records);
        return j;
    }
    static void Keep(journal::Journal& j, const std::vector<DatagramRecord>& records) {
        journal::Batch batch;
        for (const DatagramRecord& r : records) {
            batch.add(r);
        }
        const auto kept = j.commit(batch);
        ASSERT_TRUE(kept) << kept.error().text;
    }
    // Waits for the worker's answer to the last filter or refresh.
    static void Settle(JournalLogModel& model) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 20'000));
    }
    static const JournalEntry* Row(JournalLogModel& model, int row) {
        const JournalEntry* entry = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (entry = model.entryAt(row)) != nullptr; }, 5000))
            << "row " << row;
        return entry;
    }
    QTemporaryDir dir;
    std::filesystem::path path;
    session::TrafficLog ring;
};

TEST_F(JournalTrafficLogTest, OpensAtTheNewestAndFollowsItOnlyWhileAtTheEnd) {
    std::vector<DatagramRecord> first;
    for (std::uint16_t i = 0; i < 400; ++i) {
        first.push_back(Received(kReaderA, Swipe(kReaderA, i, 0x1000 + i), kStartMs + i));
    }
    Run(first);
    auto second = Run({Received(kReaderB, Swipe(kReaderB, 1, 0xBEEF), kStartMs + 10'000),
                       Sent("10.55.0.8", protocol::EncodeBeep({1, 0}, 0), kStartMs + 10'001)});

    TrafficLogWindow window(ring, path);
    window.show();
    JournalLogModel& model = *window.journalModel();
    Settle(model);
    ASSERT_EQ(model.rowCount(), 402);
    EXPECT_EQ(model.total(), 402);
    QScrollBar* const bar = window.view()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    const JournalEntry* newest = Row(model, 401);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(JournalCellText(*newest, TrafficLogModel::Kind), QStringLiteral("beep (96)"));
    EXPECT_EQ(JournalCellText(*newest, TrafficLogModel::Peer), QStringLiteral("10.55.0.8:39169"));
    // A picture of the window as it opens, for a person to look at.
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(QApplication::applicationDirPath() +
                                   "/t55console-traffic-log-journal.png"));
    const JournalEntry* oldest = Row(model, 0);
    ASSERT_NE(oldest, nullptr);
    EXPECT_EQ(oldest->entry.peer.address, kReaderA);
    EXPECT_FALSE(JournalCellText(*oldest, TrafficLogModel::Content).isEmpty());

    // At the end: what the session keeps now comes in and the view stays with it.
    Keep(*second, {Received(kReaderB, Swipe(kReaderB, 2, 0xBEF0), kStartMs + 20'000)});
    window.refresh();
    Settle(model);
    ASSERT_EQ(model.rowCount(), 403);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    EXPECT_TRUE(window.following());

    // Scrolled up to read: new rows come, the view stays where the operator put it.
    bar->setValue(0);
    EXPECT_FALSE(window.following());
    Keep(*second, {Received(kReaderB, Swipe(kReaderB, 3, 0xBEF1), kStartMs + 30'000)});
    window.refresh();
    Settle(model);
    ASSERT_EQ(model.rowCount(), 404);
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_LT(bar->value(), bar->maximum());
    // The button counts what came since; pressing it goes to the newest, and it is gone.
    EXPECT_TRUE(window.newRowsButton()->isVisible());
    EXPECT_EQ(window.unseenRows(), 1);
    window.newRowsButton()->click();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(window.following());
    EXPECT_FALSE(window.newRowsButton()->isVisible());
}

TEST_F(JournalTrafficLogTest, FiltersAndSearchesReachEveryRunAndExportsTakeWhatTheyChoose) {
    const std::uint8_t secret = protocol::ToByte(protocol::CommandCode::SetAdminPassword);
    Run({Received(kReaderA, Swipe(kReaderA, 1, 0xCAFE0001), kStartMs),
         Sent("10.55.0.7", protocol::EncodeBeep({1, 0}, 0), kStartMs + 1),
         Sent("10.55.0.7", Bytes(24, secret), kStartMs + 2),
         Received(kReaderB, Swipe(kReaderB, 2, 0x00000002), kStartMs + 3)});
    auto j = Run({Received(kReaderA, Swipe(kReaderA, 3, 0x00000003), kStartMs + 100),
                  Sent("=cmd|' /C calc'!A0", protocol::EncodeBeep({1, 0}, 0), kStartMs + 101,
                       Fate::SendFailed),
                  Received(kReaderB, Swipe(kReaderB, 4, 0x00000004), kStartMs + 102)});

    TrafficLogWindow window(ring, path);
    window.show();
    JournalLogModel& model = *window.journalModel();
    Settle(model);
    ASSERT_EQ(model.rowCount(), 7);

    struct Case {
        const char* reader;
        const char* kind;
        const char* search;
        std::vector<int> rows;  // the rows of the whole journal it lets through
    };
    const Case cases[] = {
        {"10.55.0.7", "", "", {0, 1, 2, 4}},
        {"", "card-swipe", "", {0, 3, 4, 6}},
        {"10.55.0.8", "card-swipe", "", {3, 6}},
        {"", "beep", "", {1, 5}},
        {"", "", "01 00 FE CA", {0}},  // the card's bytes, as the hex column shows them
        {"", "", "cafe0001", {0}},     // the card, as the content column shows it
        {"", "", "10.55.0.8:39169", {3, 6}},
        {"", "", "BeEp", {1, 5}},   // the kind's name, case ignored
        {"", "", "发送失败", {5}},  // the mark
        {"", "", "calc", {5}},      // the peer as it was given
        {"", "", "应答", {}},       // no reply in these runs
        {"", "", "50%_", {}},       // LIKE's own characters are only themselves
    };
    std::vector<std::int64_t> all;
    for (int row = 0; row < 7; ++row) {
        all.push_back(model.idAt(row));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader) + "|" + c.kind + "|" + c.search);
        window.setReaderFilter(QString::fromUtf8(c.reader));
        window.setKindFilter(QString::fromUtf8(c.kind));
        window.setSearchText(QString::fromUtf8(c.search));
        Settle(model);
        std::vector<int> rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            rows.push_back(
                static_cast<int>(std::find(all.begin(), all.end(), model.idAt(row)) - all.begin()));
        }
        EXPECT_EQ(rows, c.rows);
    }

    // The filtered rows of both runs, as CSV; the rows are written as the table shows them, and
    // a cell that would be a formula stays text.
    window.setReaderFilter({});
    window.setKindFilter({});
    window.setSearchText(QStringLiteral("beep"));
    Settle(model);
    const QString csv = dir.filePath(QStringLiteral("beeps.csv"));
    bool ok = false;
    QString error;
    QObject::connect(&model, &JournalLogModel::exported, [&](bool done, const QString& why) {
        ok = done;
        error = why;
    });
    model.exportTo(csv, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok || !error.isEmpty(); }, 5000));
    ASSERT_TRUE(ok) << error.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",10.55.0.7,39169,")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",'=cmd|")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("发送失败")));

    // Everything, as JSON lines: the withheld datagram says so and shows no bytes but its code.
    const QString jsonl = dir.filePath(QStringLiteral("all.jsonl"));
    ok = false;
    model.exportTo(jsonl, false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok || !error.isEmpty(); }, 5000));
    QFile lines2(jsonl);
    ASSERT_TRUE(lines2.open(QIODevice::ReadOnly));
    std::vector<nlohmann::json> out;
    for (const QByteArray& line : lines2.readAll().split('\n')) {
        if (!line.isEmpty()) {
            out.push_back(nlohmann::json::parse(line.toStdString()));
        }
    }
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0]["peer"], "10.55.0.7");
    EXPECT_EQ(out[6]["peer"], "10.55.0.8");
    EXPECT_EQ(out[2]["withheld"], true);
    EXPECT_EQ(out[2]["size"], 24);
    EXPECT_EQ(out[2]["text"], WithheldText().toStdString());
    EXPECT_EQ(out[2]["hex"].get<std::string>().size(), 2u);
    EXPECT_FALSE(out[0].contains("withheld"));
}

// The console's own window hands its journal to the log window: an earlier run's rows are there,
// and what the session keeps now follows them.
TEST_F(JournalTrafficLogTest, TheMainWindowsLogShowsItsJournalWithEarlierRuns) {
    Run({Received(kReaderA, Swipe(kReaderA, 1, 0x0B5F2E9C), kStartMs)});
    t55::testing::RecordingEndpoint::Log log;
    t55::testing::RecordingPrompter prompter;
    t55::testing::RecordingEndpoint* endpoint = nullptr;
    auto form = t55::testing::ShownRecordedWindow(log, prompter, &endpoint);
    auto opened = journal::Journal::Open({.path = path});
    ASSERT_TRUE(opened) << opened.error().text;
    form->useJournal(std::move(opened->journal));
    endpoint->Receive(Swipe(kReaderB, 2, 0x0B5F2E9D), {kReaderB, 39169});

    form->openTrafficLog();
    auto* const window = form->findChild<TrafficLogWindow*>();
    ASSERT_NE(window, nullptr);
    JournalLogModel* const model = window->journalModel();
    ASSERT_NE(model, nullptr);
    // The swipe and its acknowledgement, kept soon after it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            window->refresh();
            return model->rowCount() == 3;
        },
        5000));
    const JournalEntry* first = Row(*model, 0);
    const JournalEntry* last = Row(*model, 2);
    ASSERT_TRUE(first != nullptr && last != nullptr);
    EXPECT_EQ(first->entry.peer.address, kReaderA);
    EXPECT_EQ(JournalCellText(*last, TrafficLogModel::Direction), QStringLiteral("发送(应答)"));
}

TEST(TrafficLogRingWindow, OpensAtTheNewestAndFollowsItOnlyWhileAtTheEnd) {
    session::TrafficLog ring;
    for (std::uint16_t i = 0; i < 500; ++i) {
        ring.record(session::TrafficDirection::Received, Swipe(kReaderA, i, i)).peer = {kReaderA,
                                                                                        39169};
    }
    TrafficLogWindow window(ring);
    window.show();
    QScrollBar* const bar = window.view()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    ring.record(session::TrafficDirection::Received, Swipe(kReaderA, 500, 500));
    window.refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    EXPECT_EQ(window.model().rowCount(), 501);
    bar->setValue(3);
    ring.record(session::TrafficDirection::Received, Swipe(kReaderA, 501, 501));
    window.refresh();
    QTest::qWait(50);
    EXPECT_EQ(window.model().rowCount(), 502);
    EXPECT_EQ(bar->value(), 3);
}

// A journal of many runs' worth: the window opens at its newest without reading it all, a filter
// answers from the journal, and the export of the filter holds every row it chose.
TEST_F(JournalTrafficLogTest, AMillionRowsOpenAtTheNewestFilterAndExport) {
    constexpr int kRows = 1'000'000;
    constexpr int kReaders = 10;
    {
        auto opened = journal::Journal::Open({.path = path});
        ASSERT_TRUE(opened);
        journal::Batch batch;
        const Bytes beep = protocol::EncodeBeep({1, 0}, 0);
        for (int i = 0; i < kRows; ++i) {
            const core::Ipv4Address reader{10, 55, 0, static_cast<std::uint8_t>(i % kReaders)};
            batch.add(i % 2 == 0 ? Sent(reader.Text(), beep, kStartMs + i)
                                 : Received(reader,
                                            Swipe(reader, static_cast<std::uint16_t>(i),
                                                  static_cast<std::uint32_t>(i)),
                                            kStartMs + i));
            if (batch.size() == 200'000) {
                ASSERT_TRUE(opened->journal->commit(batch));
                batch.clear();
            }
        }
    }
    TrafficLogWindow window(ring, path);
    window.show();
    JournalLogModel& model = *window.journalModel();
    Settle(model);
    ASSERT_EQ(model.rowCount(), kRows);
    QScrollBar* const bar = window.view()->verticalScrollBar();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 5000));
    const JournalEntry* newest = Row(model, kRows - 1);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->entry.msSinceEpoch, kStartMs + kRows - 1);

    window.setReaderFilter(QStringLiteral("10.55.0.3"));
    window.setKindFilter(QStringLiteral("card-swipe"));
    Settle(model);
    ASSERT_EQ(model.rowCount(), kRows / kReaders);
    const JournalEntry* last = Row(model, model.rowCount() - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->entry.peer.address, (core::Ipv4Address{10, 55, 0, 3}));

    const QString csv = dir.filePath(QStringLiteral("reader3.csv"));
    std::optional<bool> ok;
    QObject::connect(&model, &JournalLogModel::exported,
                     [&](bool done, const QString&) { ok = done; });
    model.exportTo(csv, true, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 20'000));
    ASSERT_TRUE(*ok);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    qsizetype lines = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        lines += line.contains(",10.55.0.3,39169,") && line.contains("card-swipe") ? 1 : 0;
    }
    EXPECT_EQ(lines, kRows / kReaders);
}

}  // namespace
}  // namespace t55::ui
