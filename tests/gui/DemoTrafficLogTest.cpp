// The traffic log in demo mode, as a technician would use it: watch it fill, aim at one reader,
// export what it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "GuiDoubles.h"
#include "app/DemoServices.h"
#include "demo/VirtualSegment.h"
#include "session/TrafficLog.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogModel.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {
namespace {

using t55::testing::Str;

constexpr int kPatienceMs = 10'000;

TEST(DemoTrafficLog, TheLogFillsWithTheSegmentsTrafficAndFiltersToOneReader) {
    t55::testing::RecordingPrompter prompter;
    demo::DemoOptions options;
    options.perSecond = 0;
    app::DemoWiring wiring = app::DemoServices(
        prompter, settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "135790", "2468ACE0"}, options);
    demo::VirtualSegmentEndpoint* const segment = wiring.endpoint;
    MainWindow form(std::move(wiring.services));
    form.show();
    const auto rows = [&] { return form.controls().readerView->model()->rowCount(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 12; }, kPatienceMs));

    // A search, then the buzzer of the first reader, typed into the addressing line.
    form.controls().searchButton->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.session().traffic().size() >= 25; }, kPatienceMs));
    const core::Ipv4Address first = segment->site().Reader(0).address;
    for (std::size_t i = 0; i < 4; ++i) {
        form.controls().destinationOctets[i]->setText(QString::number(first[i]));
    }
    form.controls().broadcastBox->setChecked(false);
    form.controls().machineNumberEdit->setText(QStringLiteral("1"));
    form.soundBuzzer();

    form.openTrafficLog();
    auto* const window = form.findChild<TrafficLogWindow*>();
    ASSERT_NE(window, nullptr);
    const TrafficLogModel& model = window->model();
    // 12 power-up reports, the search and its 12 answers, the buzzer.
    ASSERT_EQ(model.rowCount(), 26);
    std::set<std::string> senders;
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(model.entryAt(row).direction, session::TrafficDirection::Received);
        senders.insert(Str(TrafficPeerText(model.entryAt(row))));
    }
    EXPECT_EQ(senders.size(), 12u) << "each reader its own sender";
    EXPECT_TRUE(senders.count("10.55.0.7:39169"));
    EXPECT_EQ(Str(TrafficKindText(model.entryAt(12))), "search-readers (A5)");
    EXPECT_EQ(Str(TrafficContentText(model.entryAt(25))), "蜂鸣 短滴一声 → 10.55.0.7 机号 1");

    // One reader: its power-up report, its search answer, the buzzer sent to it.
    window->setReaderFilter(QStringLiteral("10.55.0.7"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(TrafficContentText(model.entryAt(0)).contains(QStringLiteral("读卡器")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one-reader.csv"));
    ASSERT_TRUE(window->exportCsv(path, TrafficExportScope::Shown));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("蜂鸣 短滴一声 → 10.55.0.7 机号 1")));

    window->setReaderFilter(QString());
    QApplication::processEvents();
    const QString picture = QApplication::applicationDirPath() + "/t55console-traffic-log.png";
    EXPECT_TRUE(window->grab().toImage().save(picture)) << Str(picture);
    std::printf("traffic log drawn to %s\n", picture.toLocal8Bit().constData());
}

}  // namespace
}  // namespace t55::ui
