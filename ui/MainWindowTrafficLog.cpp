// The main window's way to the traffic log: a shortcut, and a slot others can connect to. Nothing
// of it shows in the window itself.
#include <QAction>
#include <QKeySequence>

#include "ui/MainWindow.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {

void MainWindow::addTrafficLogAction() {
    auto* const action = new QAction(tr("通信记录"), this);
    action->setObjectName(QStringLiteral("trafficLogAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, &MainWindow::openTrafficLog);
    addAction(action);
}

void MainWindow::openTrafficLog() {
    if (trafficLog_ == nullptr) {
        // A window of its own, owned by this one so that it closes with it.
        trafficLog_ = new TrafficLogWindow(session_.traffic(), journalPath_, this);
        emit trafficLogOpened(trafficLog_);
    }
    trafficLog_->show();
    trafficLog_->raise();
    trafficLog_->activateWindow();
}

}  // namespace t55::ui
