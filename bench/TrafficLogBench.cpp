// What the traffic log window costs over a journal of 1,000,000 datagrams: opening (the ids of
// every row and the newest page), a page of rows anywhere, and filters and searches, each answered
// by the journal. Prints its figures; asserts nothing.
//
//   t55_bench_traffic_log [folder]   (default: a new folder under the system's temporary folder)
//
// The journal: ten readers, each datagram a card swipe received or a beep sent, half and half,
// written in transactions of 100,000 rows. Each query is timed alone, several times; the figure is
// the median.
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "journal/Journal.h"
#include "journal/LogQueries.h"
#include "protocol/Codes.h"
#include "protocol/Peripherals.h"
#include "sim/ReaderReports.h"
#include "ui/JournalLogModel.h"

namespace {

using namespace t55;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1'000'000;
constexpr int kReaders = 10;
constexpr std::int64_t kT0 = 1'780'000'000'000;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(const std::function<void()>& run, int times = 5) {
    std::vector<double> took;
    for (int i = 0; i < times; ++i) {
        const auto start = Clock::now();
        run();
        took.push_back(Ms(Clock::now() - start));
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

void Build(const std::filesystem::path& path) {
    auto opened = journal::Journal::Open({.path = path});
    if (!opened) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), opened.error().text.c_str());
        std::exit(1);
    }
    journal::Batch batch;
    const std::vector<std::uint8_t> beep = protocol::EncodeBeep({1, 0}, 0);
    for (int i = 0; i < kRows; ++i) {
        const core::Ipv4Address reader{10, 55, 0, static_cast<std::uint8_t>(i % kReaders)};
        journal::DatagramRecord r;
        r.msSinceEpoch = kT0 + i;
        r.peerAddress = reader.Text();
        r.peerPort = 39169;
        if (i % 2 == 0) {
            r.direction = journal::Direction::Sent;
            r.fate = journal::Fate::Sent;
            r.bytes = beep;
        } else {
            r.direction = journal::Direction::Received;
            r.fate = journal::Fate::Handled;
            r.bytes = sim::EncodeCardSwipe(protocol::ToByte(protocol::ReportCode::CardSwipe),
                                           {reader, 1, static_cast<std::uint16_t>(i)},
                                           static_cast<std::uint32_t>(i));
        }
        r.size = r.bytes.size();
        batch.add(r);
        if (batch.size() == 100'000) {
            if (!opened->journal->commit(batch)) {
                std::fprintf(stderr, "commit failed\n");
                std::exit(1);
            }
            batch.clear();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1])
                 : std::filesystem::temp_directory_path() /
                       ("t55_bench_traffic_log." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "journal.sqlite";
    std::filesystem::remove(path);

    auto start = Clock::now();
    Build(path);
    std::printf("built %d datagrams in %.0f ms (%.0f MB)\n", kRows, Ms(Clock::now() - start),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);

    auto reader = journal::LogReader::Open(path);
    if (!reader) {
        std::fprintf(stderr, "%s\n", reader.error().text.c_str());
        return 1;
    }
    journal::LogReader& r = **reader;
    const std::int64_t newest = *r.newestId();

    std::printf("\n%-44s %10s %10s\n", "query over 1,000,000 rows", "median ms", "rows");
    const auto report = [&](const char* what, const ui::TrafficFilter& filter) {
        const journal::LogFilter f = ui::JournalFilterOf(filter, 0);
        std::size_t found = 0;
        const double ms = Median([&] { found = r.ids(f, 0, newest)->size(); });
        std::printf("%-44s %10.1f %10zu\n", what, ms, found);
    };
    report("open: every id", {});
    {
        const double ms = Median([&] { (void)r.count(0, newest); });
        std::printf("%-44s %10.1f %10s\n", "open: count", ms, "");
    }
    std::mt19937 random(55);
    {
        std::size_t shown = 0;
        const double ms = Median(
            [&] {
                const std::int64_t at =
                    std::uniform_int_distribution<std::int64_t>(1, newest)(random);
                const auto page = r.rows({}, at, at + 256, 256);
                for (const auto& d : *page) {
                    const ui::JournalEntry e = ui::JournalEntryOf(d);
                    for (int c = 0; c < ui::TrafficLogModel::ColumnCount; ++c) {
                        shown += static_cast<std::size_t>(ui::JournalCellText(e, c).size());
                    }
                }
            },
            21);
        std::printf("%-44s %10.1f %10d\n", "page: 256 rows read, decoded, formatted", ms, 256);
    }
    ui::TrafficFilter filter;
    filter.reader = core::Ipv4Address{10, 55, 0, 3};
    report("filter: reader", filter);
    filter = {};
    filter.kind = QStringLiteral("card-swipe");
    report("filter: kind", filter);
    filter.reader = core::Ipv4Address{10, 55, 0, 3};
    report("filter: reader and kind", filter);
    const char* searches[] = {"10.55.0.3:39169", "beep",     "0001E241",
                              "41 E2 01",        "发送失败", "nothing-like-it"};
    for (const char* text : searches) {
        filter = {};
        filter.search = QString::fromUtf8(text);
        report((std::string("search: ") + text).c_str(), filter);
    }
    filter.reader = core::Ipv4Address{10, 55, 0, 4};
    filter.search = QStringLiteral("beep");
    report("search beep, reader filter", filter);

    // The window's model: from its making until its rows are there, and then the newest page.
    {
        QElapsedTimer timer;
        timer.start();
        ui::JournalLogModel model(path);
        (void)QTest::qWaitFor([&] { return !model.busy(); }, 60'000);
        const qint64 ids = timer.elapsed();
        (void)QTest::qWaitFor([&] { return model.entryAt(model.rowCount() - 1) != nullptr; },
                              60'000);
        std::printf("\nmodel: %d rows in %lld ms, the newest page shown at %lld ms\n",
                    model.rowCount(), static_cast<long long>(ids),
                    static_cast<long long>(timer.elapsed()));
        timer.restart();
        model.setFilter(filter);
        (void)QTest::qWaitFor([&] { return !model.busy(); }, 60'000);
        std::printf("model: filtered to %d rows in %lld ms\n", model.rowCount(),
                    static_cast<long long>(timer.elapsed()));
    }
    std::filesystem::remove_all(folder);
    return 0;
}
