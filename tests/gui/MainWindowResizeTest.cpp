// The main window at its start size and larger: the controls stand exactly where the layout puts
// them, with the status line under them; a larger window gives its room to the reader list, and
// everything else keeps its place beside the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GuiDoubles.h"
#include "sim/ReaderDiscovery.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowLayout.h"
#include "ui/StatusLine.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

class MainWindowResizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = ShownRecordedWindow(log, prompter);
        bare = std::make_unique<QWidget>();
        bareControls = buildMainWindowControls(bare.get(), t55::testing::IdleCardPanel(prompter));
    }

    // The window's own controls (its content's direct children), in creation order.
    std::vector<QWidget*> Controls(QWidget* parent) const {
        std::vector<QWidget*> controls;
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (qobject_cast<StatusLine*>(child) == nullptr && !child->isWindow()) {
                controls.push_back(child);
            }
        }
        return controls;
    }

    void Receive(int readers) {
        for (int i = 0; i < readers; ++i) {
            sim::VirtualReader r;
            r.model = sim::ReaderModel::CrossGateway;
            r.address = {10, 0, 0, static_cast<std::uint8_t>(i)};
            r.gateway = {10, 0, 0, 1};
            r.serial = {0, 0, 0, static_cast<std::uint8_t>(i)};
            form->session().handleDatagram(sim::EncodeOwnReport(r));
        }
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<QWidget> bare;
    MainWindowControls bareControls;
};

TEST_F(MainWindowResizeTest, AtTheStartSizeTheControlsStandAsLaidOutWithTheStatusLineUnder) {
    EXPECT_EQ(form->size(), QSize(kMainWindowStartWidth, kMainWindowStartHeight));
    EXPECT_EQ(form->size(), QSize(1380, 803 + kStatusLineHeight));
    EXPECT_EQ(form->minimumSize(), form->size()) << "no smaller than the layout";

    const std::vector<QWidget*> ours = Controls(&form->content());
    const std::vector<QWidget*> laidOut = Controls(bare.get());
    ASSERT_EQ(ours.size(), laidOut.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(Str(laidOut[i]->objectName()));
        EXPECT_EQ(ours[i]->objectName(), laidOut[i]->objectName());
        EXPECT_EQ(ours[i]->geometry(), laidOut[i]->geometry());
    }
    const QRect line = form->statusLine().geometry();
    EXPECT_EQ(line, QRect(0, kMainWindowClientHeight, 1380, kStatusLineHeight));
    for (QWidget* control : ours) {
        EXPECT_FALSE(control->geometry().intersects(line)) << Str(control->objectName());
    }

    // The empty list looks as it did before it could sort: no heading marked.
    bare->show();
    QApplication::processEvents();
    EXPECT_FALSE(form->controls().readerView->horizontalHeader()->isSortIndicatorShown());
    const QImage listNow = form->controls().readerView->grab().toImage();
    const QImage listLaidOut = bareControls.readerView->grab().toImage();
    EXPECT_TRUE(listNow == listLaidOut);

    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(QApplication::applicationDirPath() + "/t55console-status-line.png"));
}

TEST_F(MainWindowResizeTest, ALargerWindowGivesItsRoomToTheListAndMovesWhatIsBelowIt) {
    Receive(40);
    std::vector<std::pair<QWidget*, QRect>> before;
    for (QWidget* control : Controls(&form->content())) {
        before.emplace_back(control, control->geometry());
    }
    QTableView* list = form->controls().readerView;
    const QRect listBefore = list->geometry();
    const int viewportBefore = list->viewport()->height();

    form->resize(1920, 1080);
    QApplication::processEvents();
    const int dx = 1920 - kMainWindowStartWidth;
    const int dy = 1080 - kMainWindowStartHeight;
    for (const auto& [control, place] : before) {
        SCOPED_TRACE(Str(control->objectName()));
        if (control == list) {
            EXPECT_EQ(control->geometry(), place.adjusted(0, 0, dx, dy));
        } else if (place.top() > listBefore.top()) {
            EXPECT_EQ(control->geometry(), place.translated(0, dy)) << "below the list";
        } else {
            EXPECT_EQ(control->geometry(), place) << "above the list";
        }
    }
    EXPECT_EQ(form->statusLine().geometry(),
              QRect(0, 1080 - kStatusLineHeight, 1920, kStatusLineHeight));

    // Every pixel of the extra height is the list's: at 1920x1080 it shows 17 whole rows of the
    // 14-pixel font, against 5 at the start size.
    const int rowHeight = list->rowHeight(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(list->viewport()->height(), viewportBefore + dy);
    EXPECT_GE(list->viewport()->height() / rowHeight, 3 * (viewportBefore / rowHeight))
        << "viewport " << list->viewport()->height() << " rows of " << rowHeight;
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(QApplication::applicationDirPath() + "/t55console-1920x1080.png"));

    // And back: the start layout again.
    form->resize(kMainWindowStartWidth, kMainWindowStartHeight);
    for (const auto& [control, place] : before) {
        EXPECT_EQ(control->geometry(), place) << Str(control->objectName());
    }
}

}  // namespace
}  // namespace t55::ui
