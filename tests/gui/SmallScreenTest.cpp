// The main window on screens smaller than its start size: it opens at the screen's size and its
// controls scroll, each at its place; every control of the window can be scrolled to, hit and
// used. At its start size nothing scrolls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "ui/Facilities.h"
#include "ui/Language.h"
#include "ui/MainWindow.h"
#include "ui/MainWindowControlTable.h"
#include "ui/StatusLine.h"

namespace t55::ui {
namespace {

using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::ShownRecordedWindow;
using t55::testing::Str;

struct Screen {
    const char* name;
    QSize size;
};

// Inside the viewport along one side: whole when it is no longer than the viewport, across the
// whole viewport otherwise.
bool Reached(int start, int length, int viewport) {
    return length <= viewport ? start >= 0 && start + length <= viewport
                              : start <= 0 && start + length >= viewport;
}

class SmallScreenTest : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        previousRunner = setDialogRunner([](QDialog&) { return int(QDialog::Rejected); });
        form = ShownRecordedWindow(log, prompter);
        form->fitInto(QRect(QPoint(0, 0), GetParam().size));
        QApplication::processEvents();
    }
    void TearDown() override { setDialogRunner(previousRunner); }

    // Scrolls `control` into view, checks that it lies in the viewport and that a click at the
    // middle of what shows of it reaches it; then clicks it there.
    void ScrollToAndClick(QWidget* control) {
        SCOPED_TRACE(Str(control->objectName()));
        QScrollArea& scroll = form->scrollArea();
        QWidget* const viewport = scroll.viewport();
        scroll.ensureWidgetVisible(control, 0, 0);
        QApplication::processEvents();
        const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
        EXPECT_TRUE(Reached(place.x(), place.width(), viewport->width()))
            << place.x() << "+" << place.width() << " in " << viewport->width();
        EXPECT_TRUE(Reached(place.y(), place.height(), viewport->height()))
            << place.y() << "+" << place.height() << " in " << viewport->height();

        const QRect shown = place.intersected(viewport->rect());
        ASSERT_FALSE(shown.isEmpty());
        const QPoint at = control->mapFrom(viewport, shown.center());
        QWidget* const hit = form->childAt(control->mapTo(form.get(), at));
        ASSERT_NE(hit, nullptr);
        EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
            << "hits " << Str(hit->objectName()) << " " << hit->metaObject()->className();

        auto* const button = qobject_cast<QAbstractButton*>(control);
        std::unique_ptr<QSignalSpy> clicked;
        if (button != nullptr) {
            clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        }
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            combo->hidePopup();  // a list opened: closed again, back to the window
            form->activateWindow();
        }
        QApplication::processEvents();
        if (clicked != nullptr) {
            EXPECT_EQ(clicked->count(), 1);
        }
        const bool typedInto = qobject_cast<QLineEdit*>(control) != nullptr ||
                               qobject_cast<QPlainTextEdit*>(control) != nullptr ||
                               qobject_cast<QComboBox*>(control) != nullptr;
        if (typedInto && control->isEnabled()) {
            QWidget* const focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == control || control->isAncestorOf(focus));
        }
    }

    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    std::unique_ptr<MainWindow> form;
    DialogRunner previousRunner;
};

TEST_P(SmallScreenTest, TheWindowTakesTheScreenAndItsControlsScroll) {
    const QRect room(QPoint(0, 0), GetParam().size);
    EXPECT_EQ(form->frameGeometry().size(), room.size());
    EXPECT_TRUE(room.contains(form->frameGeometry()));
    // The status line is the window's, under the scrolling content, and shows whole.
    EXPECT_EQ(form->statusLine().geometry().bottom(), form->height() - 1);
    EXPECT_EQ(form->statusLine().width(), form->width());
    EXPECT_EQ(form->scrollArea().geometry().bottom() + 1, form->statusLine().y());
    // The content keeps the layout's size: the controls stand where they do at the start size.
    EXPECT_EQ(form->content().size(), QSize(kMainWindowClientWidth, kMainWindowClientHeight));
    EXPECT_EQ(form->controls().exitButton->geometry(), QRect(1232, 760, 137, 33));
    EXPECT_TRUE(form->scrollArea().verticalScrollBar()->isVisible());
    EXPECT_TRUE(form->scrollArea().horizontalScrollBar()->isVisible());
}

TEST_P(SmallScreenTest, EveryControlOfTheTablesCanBeScrolledToAndUsed) {
    std::vector<QWidget*> controls;
    // The card panel's first, the main window's after it: the exit button, last, ends the window.
    for (const CardPanelControlEntry& entry : cardPanelControlTable()) {
        controls.push_back(qobject_cast<QWidget*>(entry.widget(form->controls().card)));
    }
    for (const MainWindowControlEntry& entry : mainWindowControlTable()) {
        controls.push_back(qobject_cast<QWidget*>(entry.widget(form->controls())));
    }
    for (QWidget* control : controls) {
        ASSERT_NE(control, nullptr);
        if (!control->isVisible()) {
            continue;  // a control that shows only sometimes, as the configuration's meaning
        }
        ScrollToAndClick(control);
    }
    EXPECT_FALSE(form->isVisible()) << "the exit button closed the window";
}

TEST_P(SmallScreenTest, RendersTheWindowInBothLanguages) {
    const std::string size =
        std::to_string(GetParam().size.width()) + "x" + std::to_string(GetParam().size.height());
    for (const std::string_view language : {std::string_view("zh"), std::string_view("en")}) {
        ASSERT_TRUE(useLanguage(language));
        RecordingEndpoint::Log otherLog;
        std::unique_ptr<MainWindow> window = ShownRecordedWindow(otherLog, prompter);
        window->fitInto(QRect(QPoint(0, 0), GetParam().size));
        QApplication::processEvents();
        const QImage image = window->grab().toImage();
        EXPECT_EQ(image.size() / image.devicePixelRatio(), window->size());
        const QString path =
            QApplication::applicationDirPath() + "/t55console-" + QString::fromStdString(size) +
            "-" + QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())) +
            ".png";
        EXPECT_TRUE(image.save(path)) << Str(path);
    }
    useLanguage(kChinese);
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest,
                         ::testing::Values(Screen{"Laptop1366x768", QSize(1366, 768)},
                                           Screen{"Hd1280x720", QSize(1280, 720)}),
                         [](const auto& screen) { return std::string(screen.param.name); });

// As the program does it: the window is fitted before it is shown. It opens at the screen's size,
// frame and all, and its scroll bars are painted where they are hit.
TEST(SmallScreenAtStart, AWindowFittedBeforeItIsShownTakesTheScreenAndShowsItsScrollBars) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    MainWindowServices services = t55::testing::RecordedServices(log, prompter);
    MainWindow form(std::move(services));
    const QRect room(0, 0, 1366, 768);
    form.fitInto(room);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.frameGeometry().size(), room.size());
    EXPECT_TRUE(room.contains(form.frameGeometry()));

    const QImage window = form.grab().toImage();
    for (QScrollBar* bar :
         {form.scrollArea().horizontalScrollBar(), form.scrollArea().verticalScrollBar()}) {
        SCOPED_TRACE(bar->orientation() == Qt::Horizontal ? "horizontal" : "vertical");
        ASSERT_TRUE(bar->isVisible());
        const QImage alone = bar->grab().toImage();
        // Along the bar's middle line, the window shows what the bar paints.
        int differing = 0;
        const int length = bar->orientation() == Qt::Horizontal ? bar->width() : bar->height();
        for (int along = 0; along < length; ++along) {
            const QPoint inBar = bar->orientation() == Qt::Horizontal
                                     ? QPoint(along, bar->height() / 2)
                                     : QPoint(bar->width() / 2, along);
            const QPoint inWindow = bar->mapTo(&form, inBar);
            differing += window.pixelColor(inWindow * window.devicePixelRatio()) !=
                                 alone.pixelColor(inBar * alone.devicePixelRatio())
                             ? 1
                             : 0;
        }
        EXPECT_EQ(differing, 0) << "of " << length << " pixels";
    }
}

// At the start size on a screen that holds it, the window is as it always was: nothing scrolls.
TEST(StartSizeScreen, AScreenThatHoldsTheWindowChangesNothing) {
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
    for (const std::string_view language : {std::string_view("zh"), std::string_view("en")}) {
        ASSERT_TRUE(useLanguage(language));
        std::unique_ptr<MainWindow> form = ShownRecordedWindow(log, prompter);
        form->fitInto(QRect(0, 0, 1920, 1080));
        QApplication::processEvents();
        EXPECT_EQ(form->size(), QSize(kMainWindowStartWidth, kMainWindowStartHeight));
        EXPECT_EQ(form->minimumSize(), form->size());
        EXPECT_FALSE(form->scrollArea().verticalScrollBar()->isVisible());
        EXPECT_FALSE(form->scrollArea().horizontalScrollBar()->isVisible());
        EXPECT_EQ(form->content().geometry(),
                  QRect(0, 0, kMainWindowClientWidth, kMainWindowClientHeight));
        const QImage image = form->grab().toImage();
        const QString path =
            QApplication::applicationDirPath() + "/t55console-start-size-" +
            QString::fromUtf8(language.data(), static_cast<qsizetype>(language.size())) + ".png";
        EXPECT_TRUE(image.save(path)) << Str(path);
    }
    useLanguage(kChinese);
}

}  // namespace
}  // namespace t55::ui
