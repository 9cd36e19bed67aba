// What showing a report line in the card panel's report memo costs, offscreen: the panel's own
// showReport against giving the memo a new text (setPlainText), alone and with a repaint of the
// memo after every line, as a burst shows them.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <cstdio>
#include <functional>

#include "ui/CardPanel.h"
#include "ui/Facilities.h"
#include "ui/MainWindowLayout.h"

namespace {

class SilentPrompter final : public t55::ui::Prompter {
public:
    void showMessage(QWidget*, const QString&) override {}
    void showError(QWidget*, const QString&) override {}
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentPrompter prompter;
    t55::ui::CardPanelServices services;
    services.addressingLine = [] { return t55::core::Addressing{}; };
    services.send = [](const t55::protocol::Outgoing&) {};
    services.prompter = &prompter;
    QWidget window;
    window.resize(500, 400);
    auto* panel = new t55::ui::CardPanel(std::move(services), &window);
    QPlainTextEdit* memo = panel->controls().reportMemo;
    window.show();
    QApplication::processEvents();

    const QString line = QString::fromUtf8(
        "接收：读卡器IP地址[192.168.1.218],机号[1],数据包序号[%1],物理卡号[01907872%2]");
    constexpr int kLines = 20000;
    const struct {
        const char* name;
        std::function<void(const QString&)> show;
    } ways[] = {
        {"CardPanel::showReport", [&](const QString& text) { panel->showReport(text); }},
        {"QPlainTextEdit::setPlainText", [&](const QString& text) { memo->setPlainText(text); }},
    };
    for (const bool repaint : {false, true}) {
        for (const auto& way : ways) {
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < kLines; ++i) {
                way.show(line.arg(i).arg(i % 100, 2, 10, QLatin1Char('0')));
                if (repaint) {
                    memo->viewport()->repaint();
                }
            }
            std::printf("%-30s %-10s %7.2f us a line\n", way.name, repaint ? "+ repaint" : "",
                        static_cast<double>(timer.nsecsElapsed()) / 1000.0 / kLines);
        }
    }
    return 0;
}
