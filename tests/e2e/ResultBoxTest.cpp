// Result boxes against readers across the namespaces: the real boxes of the console, left open by
// an operator who looks away, while a reader goes on swiping, and a flood of results that only a
// bounded number of boxes may wait for.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>  // E2eSupport.h clicks one
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "net/QtUdpEndpoint.h"
#include "session/BoxQueue.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"

namespace t55 {
namespace {

using namespace e2e;

// A block read refused for want of a password, from 10.55.0.7.
const Bytes kReadNeedsPassword{0x21, 10, 55, 0, 7, 1, 0, 3};
const QString kReadNeedsPasswordText = QStringLiteral("此卡读卡时需要密码，请重新操作！");

// A card area's password changed; its box names the area.
Bytes AreaPasswordChanged(std::uint8_t area) {
    return {0xCD, 0x3A, 10, 55, 0, 7, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, area, 0};
}

QString AreaPasswordText(int area) {
    return QStringLiteral("更改卡第%1区密码：卡号[12345678],提示：成功！").arg(area);
}

std::string FromReader(const Bytes& datagram) {
    return "from=10.55.0.7 to=10.55.0.1 " + Hex(datagram);
}

class ResultBoxTest : public EndToEndTest {
protected:
    // The console with the boxes an operator sees.
    std::unique_ptr<ui::MainWindow> StartConsoleWithRealBoxes() {
        auto endpoint = std::make_unique<net::QtUdpEndpoint>();
        realEndpoint = endpoint.get();
        ui::MainWindowServices services;
        services.endpoint = std::move(endpoint);
        services.prompter = &boxes;
        auto form = std::make_unique<ui::MainWindow>(std::move(services));
        form->show();
        return form;
    }

    // The boxes on screen; a closed one lingers hidden until it is deleted.
    static std::vector<QMessageBox*> OpenBoxes(const ui::MainWindow& form) {
        std::vector<QMessageBox*> open;
        for (QMessageBox* box : form.findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                open.push_back(box);
            }
        }
        return open;
    }

    static bool OneBoxShowing(const ui::MainWindow& form, const QString& text) {
        const std::vector<QMessageBox*> open = OpenBoxes(form);
        return open.size() == 1 && open.front()->text() == text;
    }

    ui::MessageBoxPrompter boxes;
};

TEST_F(ResultBoxTest, ABoxLeftOpenCostsNoneOfThreeThousandSwipesItsAcknowledgement) {
    auto readers = StartReaders();
    auto form = StartConsoleWithRealBoxes();
    readers->Send(FromReader(kReadNeedsPassword));
    ASSERT_TRUE(WaitUntil([&] { return OneBoxShowing(*form, kReadNeedsPasswordText); }))
        << readers->Errors();

    constexpr int kBatches = 3;
    constexpr int kSwipesPerBatch = 1000;
    std::set<std::string> owed;
    std::string lines;
    for (int batch = 0; batch < kBatches; ++batch) {
        lines.clear();
        for (int i = 0; i < kSwipesPerBatch; ++i) {
            const auto sequence = static_cast<std::uint16_t>(batch * kSwipesPerBatch + i + 1);
            const Bytes swipe = Swipe({10, 55, 0, 7}, sequence, 7919U * sequence);
            lines += FromReader(swipe) + "\n";
            owed.insert(Hex(AckOf(swipe)));
        }
        lines.pop_back();
        readers->Send(lines);
        const std::size_t expected = static_cast<std::size_t>((batch + 1) * kSwipesPerBatch);
        WaitUntil([&] { return readers->Received().size() >= expected; }, 60000);
    }
    std::set<std::string> acknowledged;
    for (const json& d : readers->Received()) {
        if (owed.count(d.value("hex", "")) != 0 && d.value("to", "") == "10.55.0.7") {
            acknowledged.insert(d.value("hex", ""));
        }
    }
    EXPECT_EQ(acknowledged.size(), owed.size()) << readers->Errors();

    // The operator comes back to the box as it was, and closes it.
    ASSERT_TRUE(OneBoxShowing(*form, kReadNeedsPasswordText));
    OpenBoxes(*form).front()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitUntil([&] { return OpenBoxes(*form).empty(); }));
    EXPECT_EQ(form->session().waitingBoxes(), 0u);
    EXPECT_EQ(form->session().droppedBoxes(), 0u);
}

TEST_F(ResultBoxTest, AFloodOfResultsShowsOneBoxAtATimeAndAtMostThirtyTwoWaitTheRestCounted) {
    auto readers = StartReaders();
    auto form = StartConsoleWithRealBoxes();
    constexpr std::size_t kResults = 200;
    std::string lines;
    for (std::size_t area = 0; area < kResults; ++area) {
        lines += FromReader(AreaPasswordChanged(static_cast<std::uint8_t>(area))) + "\n";
    }
    lines.pop_back();
    readers->Send(lines);

    // Each result is answered with a display text; all of them while the first box is up.
    ASSERT_TRUE(WaitUntil([&] { return readers->Received().size() >= kResults; }, 30000))
        << readers->Received().size() << " answers; " << readers->Errors();
    session::ReceiveSession& session = form->session();
    EXPECT_EQ(session.waitingBoxes(), session::kWaitingBoxLimit);
    EXPECT_EQ(session.droppedBoxes(), kResults - 1 - session::kWaitingBoxLimit);
    ASSERT_TRUE(OneBoxShowing(*form, AreaPasswordText(0)));

    for (int shown = 1; shown <= static_cast<int>(session::kWaitingBoxLimit); ++shown) {
        OpenBoxes(*form).front()->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(OneBoxShowing(*form, AreaPasswordText(shown))) << "box " << shown;
    }
    OpenBoxes(*form).front()->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(WaitUntil([&] { return OpenBoxes(*form).empty(); }));

    // After the flood a swipe is acknowledged as ever.
    const Bytes swipe = Swipe({10, 55, 0, 7}, 1, 42);
    readers->Send(FromReader(swipe));
    EXPECT_TRUE(WaitUntil([&] { return HasDatagram(*readers, Hex(AckOf(swipe)), "10.55.0.7"); }));
}

}  // namespace
}  // namespace t55
