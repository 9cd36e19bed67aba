// The traffic log: what the session records of every datagram received, dropped and sent, the
// ring's bound, and the log window's batches, filters, pause and exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "protocol/Codes.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "protocol/Peripherals.h"
#include "session/ReceiveSession.h"
#include "session/TrafficLog.h"
#include "sim/ReaderReports.h"
#include "ui/Language.h"
#include "ui/TrafficLogModel.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {
namespace {

using session::TrafficDirection;
using session::TrafficEntry;
using session::TrafficFate;
using session::TrafficLog;
using t55::testing::RecordingEndpoint;
using t55::testing::Str;
using Bytes = std::vector<std::uint8_t>;

// A view that shows nothing, so that the tests see only what the session records. It still has to
// answer two things: the machine number text, and the closing of a message.
class QuietView final : public session::ReceiveView {
public:
    // The JSON test gives the same text to its own decode, and its effects have to equal those of
    // the session.
    std::string machineText() const override { return "1"; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow&) override {}
    // Reports the box as closed at once, so nothing that waits for the operator holds up the
    // session.
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }
};

// The default card number is the one looked for in the content text, and the filter test passes
// another one to make a single swipe findable.
Bytes Swipe(core::Ipv4Address reader, std::uint16_t sequence, std::uint32_t card = 0x12345678) {
    return sim::EncodeCardSwipe(protocol::ToByte(protocol::ReportCode::CardSwipe),
                                {reader, 1, sequence}, card);
}

const core::Ipv4Address kReaderA{10, 55, 0, 7};
const core::Ipv4Address kReaderB{10, 55, 0, 8};

// Runs a real session over the recording endpoint, with the quiet view in place of a window. Tests
// feed datagrams in through the endpoint or the session and read the outcome from the session's
// log or from a log window laid over it.
class TrafficLogTest : public t55::testing::RecordedSessionTest<QuietView> {
protected:
    TrafficLog& traffic() { return session->traffic(); }
    std::vector<const TrafficEntry*> All() {
        std::vector<const TrafficEntry*> out;
        for (std::size_t i = 0; i < traffic().size(); ++i) {
            out.push_back(&traffic().at(i));
        }
        return out;
    }
    // A swipe from each of two readers, each acknowledged, and a command to the first.
    void SomeTraffic() {
        // Each call adds five entries in a fixed order: swipe and acknowledgement of reader A, the
        // same for reader B, then the command. A first call thus takes sequences 1 to 5, and the
        // row counts and filter results of the tests rest on this order.
        endpoint->Receive(Swipe(kReaderA, 1), {kReaderA, 39169});
        endpoint->Receive(Swipe(kReaderB, 2), {kReaderB, 39169});
        session->send("10.55.0.7", protocol::EncodeBeep({1, 0}, 0));
    }
};

TEST_F(TrafficLogTest, EveryDatagramIsRecordedInOrderWithWhatBecameOfIt) {
    const Bytes swipe = Swipe(kReaderA, 9);
    endpoint->Receive(swipe, {kReaderA, 40000});
    session->send("255.255.255.255", protocol::EncodeBeep({1, 0}, 0));
    endpoint->dropReplies = net::ReplyOutcome::DroppedFullQueue;
    endpoint->Receive(Swipe(kReaderA, 10), {kReaderA, 40000});
    endpoint->dropReplies.reset();
    endpoint->Drop({0xD2, 1}, {{10, 55, 0, 1}, 39169}, net::ReceiveDrop::OwnEcho);
    endpoint->Drop(Bytes(9000, 0xD1), {kReaderB, 39169}, net::ReceiveDrop::Oversize);
    endpoint->refuseSends = true;
    EXPECT_THROW(session->send("10.55.0.7", protocol::EncodeBeep({1, 0}, 1)), net::SendError);
    // The reply the system refuses ends its datagram, which is marked for it.
    endpoint->Receive(Swipe(kReaderB, 11), {kReaderB, 39169});

    struct Expected {
        TrafficDirection direction;
        bool reply;
        TrafficFate fate;
        const char* kind;
        const char* peer;
    };
    const Expected expected[] = {
        {TrafficDirection::Received, false, TrafficFate::Handled, "card-swipe (D1)",
         "10.55.0.7:40000"},
        {TrafficDirection::Sent, true, TrafficFate::Sent, "ack (69)", "10.55.0.7:39169"},
        {TrafficDirection::Sent, false, TrafficFate::Sent, "beep (96)", "255.255.255.255:39169"},
        {TrafficDirection::Received, false, TrafficFate::Handled, "card-swipe (D1)",
         "10.55.0.7:40000"},
        {TrafficDirection::Sent, true, TrafficFate::ReplyDroppedFullQueue, "ack (69)",
         "10.55.0.7:39169"},
        {TrafficDirection::Received, false, TrafficFate::DroppedOwnEcho, "keypad (D2)",
         "10.55.0.1:39169"},
        {TrafficDirection::Received, false, TrafficFate::DroppedOversize, "card-swipe (D1)",
         "10.55.0.8:39169"},
        {TrafficDirection::Sent, false, TrafficFate::SendFailed, "beep (96)", "10.55.0.7:39169"},
        {TrafficDirection::Received, false, TrafficFate::Abandoned, "card-swipe (D1)",
         "10.55.0.8:39169"},
        {TrafficDirection::Sent, true, TrafficFate::SendFailed, "ack (69)", "10.55.0.8:39169"},
    };
    ASSERT_EQ(traffic().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TrafficEntry& entry = traffic().at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(entry.sequence, i + 1);
        EXPECT_EQ(entry.direction, expected[i].direction);
        EXPECT_EQ(entry.reply, expected[i].reply);
        EXPECT_EQ(entry.fate, expected[i].fate);
        EXPECT_EQ(t55::testing::Str(TrafficKindText(entry)), expected[i].kind);
        EXPECT_EQ(t55::testing::Str(TrafficPeerText(entry)), expected[i].peer);
        EXPECT_EQ(session::IsMarked(entry.fate), !TrafficMarkText(entry).isEmpty());
        if (i > 0) {
            EXPECT_GE(entry.msSinceEpoch, traffic().at(i - 1).msSinceEpoch);
        }
    }
    // What the window was given, and what the command asked for.
    const TrafficEntry& first = traffic().at(0);
    EXPECT_EQ(first.bytes, swipe);
    EXPECT_TRUE(TrafficContentText(first).contains(QStringLiteral("12345678")))
        << t55::testing::Str(TrafficContentText(first));
    EXPECT_EQ(t55::testing::Str(TrafficContentText(traffic().at(2))),
              "蜂鸣 短滴一声 → 255.255.255.255 机号 1");
    // The oversize one keeps its length and a cut copy; the failures keep their reason.
    EXPECT_EQ(traffic().at(6).size, 9000u);
    EXPECT_EQ(traffic().at(6).bytes.size(), TrafficLog::kKeptBytes);
    EXPECT_TRUE(TrafficHexText(traffic().at(6)).endsWith(QStringLiteral("…")));
    EXPECT_EQ(traffic().at(7).failure, "Network unreachable");
    EXPECT_TRUE(TrafficMarkText(traffic().at(7)).contains(QStringLiteral("Network unreachable")));
}

// ISO 8601 as Qt reads the local time: the offset from UTC written out, +00:00 included.
QString LocalIsoText(std::int64_t ms) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    const int offset = local.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
               .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

TEST(TrafficLogTexts, TheTimeIsTheLocalTimeToTheMillisecondWithItsOffset) {
    TrafficEntry entry;
    const QDateTime now = QDateTime::currentDateTime();
    // Around now, across a year (both sides of any summer time), and a day's first millisecond.
    std::vector<std::int64_t> times{now.toMSecsSinceEpoch(), 1'000, 951'782'400'000};
    for (int day = 0; day < 366; day += 7) {
        times.push_back(now.addDays(day).toMSecsSinceEpoch() + day * 37);
    }
    times.push_back(QDateTime(QDate(2026, 12, 24), QTime(0, 0)).toMSecsSinceEpoch());
    for (const std::int64_t ms : times) {
        entry.msSinceEpoch = ms;
        EXPECT_EQ(TrafficTimeText(entry), LocalIsoText(ms)) << ms;
    }
}

// With room for three, recording 1 to 5 pushes out 1 and 2. Sequence 3 is then the first kept, and
// position i holds the byte i + 3.
TEST(TrafficLogRing, KeepsTheLatestEntriesAndCountsTheOnesPushedOut) {
    TrafficLog log(3);
    for (std::uint8_t i = 1; i <= 5; ++i) {
        log.record(TrafficDirection::Received, Bytes{i});
    }
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.dropped(), 2u);
    EXPECT_EQ(log.firstSequence(), 3u);
    // find takes a sequence number, unlike at, which takes a position. A number already pushed out
    // gives null instead of a neighbouring entry.
    EXPECT_EQ(log.find(2), nullptr);
    ASSERT_NE(log.find(5), nullptr);
    EXPECT_EQ(log.find(5)->bytes, Bytes{5});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(log.at(i).bytes, Bytes{static_cast<std::uint8_t>(i + 3)});
    }
    // Cleared, it starts anew round the same slots, the numbers going on.
    log.clear();
    EXPECT_TRUE(log.empty());
    // Clearing resets the count of entries pushed out but not the numbering, so the next record is
    // number 6.
    EXPECT_EQ(log.dropped(), 0u);
    for (std::uint8_t i = 6; i <= 10; ++i) {
        log.record(TrafficDirection::Sent, Bytes{i, i});
    }
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(log.dropped(), 2u);
    // Of the new entries 6 to 10 the last three stay, so position 0 holds number 8 and position 2
    // holds number 10.
    EXPECT_EQ(log.at(0).sequence, 8u);
    EXPECT_EQ(log.at(2).bytes, (Bytes{10, 10}));
    EXPECT_EQ(log.at(0).direction, TrafficDirection::Sent);
    // A position past the last entry throws and does not wrap round to an older one.
    EXPECT_THROW(static_cast<void>(log.at(3)), std::out_of_range);
}

// Five datagrams more than the log holds push out sequences 1 to 5, so the first row must be
// number 6. The window refreshes only after the whole flood, and so has to cope with entries that
// came and went between two batches.
TEST_F(TrafficLogTest, TheSessionKeepsAHundredThousandAndTheWindowDropsWhatTheLogLetsGo) {
    EXPECT_GE(traffic().capacity(), 100'000u);
    TrafficLogWindow window(traffic());
    const std::size_t total = traffic().capacity() + 5;
    for (std::size_t i = 0; i < total; ++i) {
        // Handed straight to the session. This code gets no reply, so each datagram makes exactly
        // one entry and the counts below come out even.
        session->handleDatagram(Bytes{0x01, static_cast<std::uint8_t>(i)}, {kReaderA, 1});
    }
    window.refresh();
    EXPECT_EQ(traffic().size(), traffic().capacity());
    EXPECT_EQ(traffic().dropped(), 5u);
    ASSERT_EQ(static_cast<std::size_t>(window.model().rowCount()), traffic().capacity());
    EXPECT_EQ(window.model().entryAt(0).sequence, 6u);
    // Ten more push ten rows out of the table at the next batch.
    for (std::uint8_t i = 0; i < 10; ++i) {
        session->handleDatagram(Bytes{0x01, i}, {kReaderA, 1});
    }
    window.refresh();
    EXPECT_EQ(static_cast<std::size_t>(window.model().rowCount()), traffic().capacity());
    // Ten further entries move the start from 6 to 16 while the number of rows stays at the
    // capacity.
    EXPECT_EQ(window.model().entryAt(0).sequence, 16u);
    // nextSequence is the number not yet given out, so the last row has to be one below it.
    EXPECT_EQ(window.model().entryAt(window.model().rowCount() - 1).sequence,
              traffic().nextSequence() - 1);
}

TEST_F(TrafficLogTest, RowsComeInBatchesAndThePausedWindowKeepsWhatItDoesNotShow) {
    TrafficLogWindow window(traffic());
    window.show();
    SomeTraffic();
    // The event loop has not run since the traffic, so the timer could not have added a batch yet.
    EXPECT_EQ(window.model().rowCount(), 0) << "no row a datagram: only the batch adds rows";
    window.refresh();
    EXPECT_EQ(window.model().rowCount(), 5);

    // Pausing stops only the table. The five new entries still reach the log, which goes to ten
    // while the rows stay at five.
    window.setPaused(true);
    SomeTraffic();
    window.refresh();
    EXPECT_EQ(window.model().rowCount(), 5);
    EXPECT_EQ(traffic().size(), 10u);
    window.setPaused(false);
    // Resuming takes up the missed entries at once, with no refresh in between.
    EXPECT_EQ(window.model().rowCount(), 10);
    // The timer takes them up by itself.
    SomeTraffic();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.model().rowCount() == 15; }, 2000));

    // Clears the session's log as well as the table, and later traffic shows up again from an
    // empty start.
    window.clearLog();
    EXPECT_EQ(window.model().rowCount(), 0);
    EXPECT_TRUE(traffic().empty());
    SomeTraffic();
    window.refresh();
    EXPECT_EQ(window.model().rowCount(), 5);
}

TEST_F(TrafficLogTest, FiltersByReaderKindAndTextAreViewsOfWhatIsKept) {
    TrafficLogWindow window(traffic());
    SomeTraffic();
    endpoint->Receive(Swipe(kReaderB, 3, 0xABCDEF01), {kReaderB, 39169});
    window.refresh();
    ASSERT_EQ(window.model().rowCount(), 7);
    const auto shownSequences = [&] {
        std::vector<std::uint64_t> out;
        for (int row = 0; row < window.model().rowCount(); ++row) {
            out.push_back(window.model().entryAt(row).sequence);
        }
        return out;
    };
    struct FilterCase {
        const char* reader;
        const char* kind;
        const char* search;
        std::vector<std::uint64_t> shown;
    };
    const FilterCase cases[] = {
        {"10.55.0.7", "", "", {1, 2, 5}},  // its swipe, its ack, the command to it
        {"10.55.0.8", "", "", {3, 4, 6, 7}},
        {"", "ack", "", {2, 4, 7}},
        {"10.55.0.8", "card-swipe", "", {3, 6}},
        {"", "", "abcdef01", {6}},  // the card as the report line shows it
        {"", "", "蜂鸣", {5}},
        {"10.55.0.9", "", "", {}},
        {"10.55.0.", "", "", {1, 2, 3, 4, 5, 6, 7}},  // not an address yet: no filter
    };
    for (const FilterCase& c : cases) {
        window.setReaderFilter(QString::fromUtf8(c.reader));
        window.setKindFilter(QString::fromUtf8(c.kind));
        window.setSearchText(QString::fromUtf8(c.search));
        EXPECT_EQ(shownSequences(), c.shown) << c.reader << "|" << c.kind << "|" << c.search;
        EXPECT_EQ(traffic().size(), 7u) << "a filter never touches the log";
    }
    // New entries pass the same filter as they come.
    window.setReaderFilter(QStringLiteral("10.55.0.7"));
    window.setKindFilter(QString());
    window.setSearchText(QString());
    SomeTraffic();
    window.refresh();
    EXPECT_EQ(shownSequences(), (std::vector<std::uint64_t>{1, 2, 5, 8, 9, 12}));
}

// A minimal reader of what the CSV writer writes: quoted fields with doubled quotes, CR LF lines.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    // Starts with one empty row, so that rows.back() is there for the first field. Each line end
    // then closes a field and opens the next row.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and both characters are consumed. This
            // has to be tested before the closing quote, or a \"\"b would end the field after a.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line ends within quotes are plain content here, which is how a
                // display text with both comes back as one field.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // exchange hands over the finished field and leaves an empty one for the next.
            rows.back().push_back(std::exchange(field, {}));
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(std::exchange(field, {}));
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The last line end has opened a row that nothing fills. Text must therefore end in CR LF, or
    // its last row would be the one removed.
    rows.pop_back();  // after the last line end
    return rows;
}

std::string ReadFile(const QString& path) {
    QFile file(path);
    // Opened without text mode, so that CR LF and the byte-order mark reach the tests unchanged.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

TEST_F(TrafficLogTest, CsvExportHoldsEveryColumnWithTheChineseIntactAndProperQuoting) {
    TrafficLogWindow window(traffic());
    SomeTraffic();
    // A display text with a comma, quotes and a line end: each must survive the file.
    session->send("10.55.0.7",
                  protocol::EncodeShowText2({1, 0}, protocol::kNoSound, "甲,\"乙\"\n丙"));
    endpoint->Drop({0xD2, 1}, {{10, 55, 0, 1}, 39169}, net::ReceiveDrop::OwnEcho);
    window.refresh();
    window.setReaderFilter(QStringLiteral("10.55.0.8"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    for (const auto scope : {TrafficExportScope::Kept, TrafficExportScope::Shown}) {
        const QString path = dir.filePath(QStringLiteral("log.csv"));
        QString error;
        ASSERT_TRUE(window.exportCsv(path, scope, &error)) << t55::testing::Str(error);
        const std::string text = ReadFile(path);
        ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "the byte-order mark a spreadsheet reads";
        const auto rows = ParseCsv(text.substr(3));
        const std::vector<const TrafficEntry*> entries = window.entries(scope);
        ASSERT_EQ(rows.size(), entries.size() + 1);
        EXPECT_EQ(rows[0],
                  (std::vector<std::string>{"时间", "方向", "地址", "端口", "类型", "机号",
                                            "包序号", "卡号", "内容", "标记", "十六进制"}));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TrafficEntry& e = *entries[i];
            const std::string peer = t55::testing::Str(TrafficPeerText(e));
            const std::size_t colon = peer.rfind(':');
            ASSERT_EQ(rows[i + 1].size(), 11u) << i;
            // The machine number, sequence and card columns are checked below, by entry.
            EXPECT_EQ(
                (std::vector<std::string>{rows[i + 1][0], rows[i + 1][1], rows[i + 1][2],
                                          rows[i + 1][3], rows[i + 1][4], rows[i + 1][8],
                                          rows[i + 1][9], rows[i + 1][10]}),
                (std::vector<std::string>{
                    t55::testing::Str(TrafficTimeText(e)),
                    t55::testing::Str(TrafficDirectionText(e)), peer.substr(0, colon),
                    peer.substr(colon + 1), t55::testing::Str(TrafficKindText(e)),
                    t55::testing::Str(TrafficContentText(e)), t55::testing::Str(TrafficMarkText(e)),
                    t55::testing::Str(TrafficHexText(e))}))
                << i;
        }
        // A swipe has all three; its acknowledgement the machine number and the sequence; the
        // buzzer only the machine number.
        std::size_t swipes = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& row = rows[i + 1];
            const TrafficEntry& e = *entries[i];
            const std::vector<std::string> facts{row[5], row[6], row[7]};
            if (e.direction == TrafficDirection::Received && e.bytes.size() > 1 &&
                e.bytes[0] == 0xD1) {
                ++swipes;
                const std::string sequence = std::to_string(e.bytes[7] | e.bytes[8] << 8);
                EXPECT_EQ(facts, (std::vector<std::string>{"1", sequence, "12345678"})) << i;
            } else if (e.direction == TrafficDirection::Sent && e.bytes[0] == 0x69) {
                const std::string sequence = std::to_string(e.bytes[7] | e.bytes[8] << 8);
                EXPECT_EQ(facts, (std::vector<std::string>{"1", sequence, ""})) << i;
            } else if (e.direction == TrafficDirection::Sent && e.bytes[0] == 0x96) {
                EXPECT_EQ(facts, (std::vector<std::string>{"1", "", ""})) << i;
            }
        }
        EXPECT_GT(swipes, 0u);
        if (scope == TrafficExportScope::Kept) {
            ASSERT_EQ(rows.size(), 8u);
            EXPECT_EQ(rows[6][8], "显示文字 “甲,\"乙\"\n丙” 无声 → 10.55.0.7 机号 1");
            EXPECT_EQ(rows[6][5], "1") << "the text's machine number";
            EXPECT_EQ(rows[7][9], "已丢弃：本机发出的数据报");
        } else {
            EXPECT_EQ(rows.size(), 3u) << "the swipe of 10.55.0.8 and its ack";
        }
    }
}

TEST_F(TrafficLogTest, JsonLinesCarryTheDecodeFieldsAndTheLogsOwn) {
    TrafficLogWindow window(traffic());
    const Bytes swipe = Swipe(kReaderA, 4);
    endpoint->Receive(swipe, {kReaderA, 40000});
    endpoint->Drop(Bytes(9000, 0xD1), {kReaderB, 39169}, net::ReceiveDrop::Oversize);
    window.refresh();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.jsonl"));
    ASSERT_TRUE(window.exportJsonLines(path, TrafficExportScope::Kept));
    std::vector<nlohmann::json> lines;
    const std::string text = ReadFile(path);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(start, text.size());

    // The received swipe: exactly what t55ctl decode prints for it, and more.
    protocol::ConsoleState state;
    protocol::DecodeInputs inputs;
    inputs.machineText = "1";
    inputs.udpPort = 39169;
    const nlohmann::json decoded =
        protocol::DispatchedToJson(protocol::DispatchDatagram(swipe, state, inputs));
    EXPECT_EQ(lines[0]["code"], decoded["code"]);
    EXPECT_EQ(lines[0]["effects"], decoded["effects"]);
    EXPECT_EQ(lines[0]["direction"], "received");
    EXPECT_EQ(lines[0]["peer"], "10.55.0.7");
    EXPECT_EQ(lines[0]["port"], 40000);
    EXPECT_EQ(lines[0]["kind"], "card-swipe");
    EXPECT_EQ(lines[0]["fate"], "handled");
    EXPECT_EQ(lines[0]["marked"], false);
    EXPECT_EQ(lines[0]["hex"], core::BytesToHex(swipe));
    EXPECT_EQ(lines[0]["time"], t55::testing::Str(TrafficTimeText(traffic().at(0))));

    // Its acknowledgement is a sent datagram: one send effect, as decode lists it.
    EXPECT_EQ(lines[1]["direction"], "sent");
    EXPECT_EQ(lines[1]["reply"], true);
    EXPECT_EQ(lines[1]["code"], "69");
    nlohmann::json ack;
    for (const nlohmann::json& effect : decoded["effects"]) {
        if (effect.contains("send")) {
            ack = effect;
        }
    }
    ASSERT_FALSE(ack.is_null());
    EXPECT_EQ(lines[1]["effects"], nlohmann::json::array({ack}));
    EXPECT_EQ(lines[1]["kind"], "ack");

    EXPECT_EQ(lines[2]["fate"], "dropped-oversize");
    EXPECT_EQ(lines[2]["marked"], true);
    EXPECT_EQ(lines[2]["size"], 9000);
    EXPECT_EQ(lines[2]["effects"], nlohmann::json::array());
}

// The view follows the newest row while it is at the end; scrolled up, it stays where the operator
// put it, also while the ring lets its oldest entries go, and a button counts what came since.
TEST_F(TrafficLogTest, ScrolledUpTheViewStaysAndAButtonCountsTheNewRows) {
    TrafficLogWindow window(traffic());
    window.resize(900, 300);
    window.show();
    const auto swipes = [this](int count) {
        for (int i = 0; i < count; ++i) {
            session->handleDatagram(Bytes{0x01, static_cast<std::uint8_t>(i)}, {kReaderA, 1});
        }
    };
    swipes(100);
    window.refresh();
    QApplication::processEvents();
    QScrollBar* const bar = window.view()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "more rows than the view shows";
    EXPECT_EQ(bar->value(), bar->maximum()) << "opens at the newest";
    EXPECT_TRUE(window.following());
    EXPECT_FALSE(window.newRowsButton()->isVisible());

    // Following, new rows keep the newest in view and show no button.
    swipes(10);
    window.refresh();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(window.newRowsButton()->isVisible());

    // Scrolled up, the view stays at the row the operator reads, and the button counts.
    bar->setValue(20);
    const QModelIndex read = window.view()->indexAt(QPoint(1, 1));
    const std::uint64_t readSequence = window.model().entryAt(read.row()).sequence;
    EXPECT_FALSE(window.following());
    for (const int batch : {5, 2}) {
        swipes(batch);
        window.refresh();
        QApplication::processEvents();
    }
    EXPECT_EQ(window.model().entryAt(window.view()->indexAt(QPoint(1, 1)).row()).sequence,
              readSequence);
    EXPECT_TRUE(window.newRowsButton()->isVisible());
    EXPECT_EQ(window.unseenRows(), 7);
    EXPECT_EQ(Str(window.newRowsButton()->text()), "7 条新记录 ↓");

    // The button goes to the newest and is gone; the view follows again.
    QTest::mouseClick(window.newRowsButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(window.following());
    EXPECT_FALSE(window.newRowsButton()->isVisible());
    swipes(3);
    window.refresh();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(window.newRowsButton()->isVisible());

    // Scrolling down to the end by hand does what the button does.
    bar->setValue(0);
    swipes(1);
    window.refresh();
    EXPECT_TRUE(window.newRowsButton()->isVisible());
    bar->setValue(bar->maximum());
    EXPECT_FALSE(window.newRowsButton()->isVisible());
    EXPECT_EQ(window.unseenRows(), 0);

    // In English.
    ASSERT_TRUE(useLanguage("en"));
    bar->setValue(0);
    swipes(2);
    window.refresh();
    EXPECT_EQ(Str(window.newRowsButton()->text()), "2 new ↓");
    useLanguage(kChinese);
}

TEST_F(TrafficLogTest, ScrolledUpTheViewKeepsItsRowsWhileTheRingLetsTheOldestGo) {
    TrafficLogWindow window(traffic());
    window.resize(900, 300);
    window.show();
    const std::size_t full = traffic().capacity();
    for (std::size_t i = 0; i < full; ++i) {
        session->handleDatagram(Bytes{0x01, static_cast<std::uint8_t>(i)}, {kReaderA, 1});
    }
    window.refresh();
    QApplication::processEvents();
    QScrollBar* const bar = window.view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const std::uint64_t read =
        window.model().entryAt(window.view()->indexAt(QPoint(1, 1)).row()).sequence;
    for (int i = 0; i < 50; ++i) {
        session->handleDatagram(Bytes{0x01, 0x02}, {kReaderA, 1});
    }
    window.refresh();
    QApplication::processEvents();
    EXPECT_EQ(window.model().entryAt(0).sequence, 51u) << "fifty let go";
    EXPECT_EQ(window.model().entryAt(window.view()->indexAt(QPoint(1, 1)).row()).sequence, read);
    EXPECT_EQ(window.unseenRows(), 50);
}

TEST(TrafficLogExportName, CarriesTheDateAndTimeOfTheExport) {
    struct Case {
        QDateTime at;
        bool csv;
        const char* name;
    };
    const std::vector<Case> cases{
        {QDateTime(QDate(2027, 1, 4), QTime(18, 28, 7)), true,
         "t55console-log-20270104-182807.csv"},
        {QDateTime(QDate(2027, 12, 31), QTime(9, 5, 0)), false,
         "t55console-log-20271231-090500.jsonl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(trafficExportFileName(c.at, c.csv)), c.name);
    }
}

// Traffic comes first, then the shortcut, then closing and opening again. The log window has to
// show what was recorded before it existed, and there must never be a second one.
TEST(TrafficLogFromTheMainWindow, CtrlLOpensOneLogWindowOverTheWindowsTraffic) {
    RecordingEndpoint::Log log;
    t55::testing::RecordingPrompter prompter;
    RecordingEndpoint* endpoint = nullptr;
    auto form = t55::testing::ShownRecordedWindow(log, prompter, &endpoint);
    const auto visibleChildren = [&] {
        int n = 0;
        for (const QWidget* child : form->findChildren<QWidget*>()) {
            // A log window is a child of the main window in Qt's object tree but a window in its
            // own right. Comparing window() leaves it and its contents out of the count.
            n += child->isVisible() && child->window() == form.get() ? 1 : 0;
        }
        return n;
    };
    const int before = visibleChildren();
    endpoint->Receive(Swipe(kReaderA, 1), {kReaderA, 39169});
    // The log window is made only on request; recording does not need it.
    EXPECT_EQ(form->findChild<TrafficLogWindow*>(), nullptr);

    QTest::keyClick(form.get(), Qt::Key_L, Qt::ControlModifier);
    auto* const window = form->findChild<TrafficLogWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow()) << "a window of its own, not part of the main window";
    EXPECT_EQ(visibleChildren(), before) << "nothing shows in the main window's own area";
    // The two rows are the swipe and its acknowledgement, both recorded before the shortcut was
    // pressed.
    EXPECT_EQ(window->model().rowCount(), 2) << "what came before it was opened is there";

    window->close();
    form->openTrafficLog();
    // Closing only hides the window, and opening again shows the same one. The pointer taken above
    // is used once more below and relies on that.
    EXPECT_EQ(form->findChildren<TrafficLogWindow*>().size(), 1);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace t55::ui
