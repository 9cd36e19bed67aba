// The display-text row's caption while it shows a notice.
#include "ui/NoticeCaption.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace t55::ui {

NoticeCaption::NoticeCaption(QLabel& caption, std::chrono::milliseconds shownFor, QObject* parent)
    : QObject(parent), caption_(caption), place_(caption.geometry()), timer_(new QTimer(this)) {
    QWidget* const line = caption_.parentWidget();
    if (line != nullptr) {
        const QRect place = caption_.geometry();
        for (QWidget* control : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect at = control->geometry();
            if (control != &caption_ && at.top() <= place.bottom() && at.bottom() >= place.top()) {
                row_.push_back(control);
                control->installEventFilter(this);
            }
        }
        // Moves over the gaps between the row's controls reach their parent.
        line->setMouseTracking(true);
        line->installEventFilter(this);
    }
    timer_->setSingleShot(true);
    timer_->setInterval(shownFor);
    connect(timer_, &QTimer::timeout, this, &NoticeCaption::stepBack);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (inFront_ && inRow(now)) {
            stepBack();
        }
    });
}

// The notices are many times wider than the caption's place in the row. The caption grows to its
// text as a caption that sizes itself would, over the row, so the notice is read whole; the row's
// controls stay where they are, and clicks reach them through the caption.
void NoticeCaption::show(const QString& notice) {
    caption_.setText(notice);
    caption_.setToolTip(notice);
    caption_.resize(caption_.sizeHint().width(), caption_.height());
    caption_.setAutoFillBackground(true);
    caption_.setAttribute(Qt::WA_TransparentForMouseEvents);
    caption_.raise();
    inFront_ = true;
    timer_->start();
}

// Behind the row, so that what the operator types is seen, and back in its own place, so that no
// part of it shows between the row's controls; the text stays, and its place shows its tooltip.
void NoticeCaption::stepBack() {
    if (!inFront_) {
        return;
    }
    inFront_ = false;
    timer_->stop();
    caption_.setGeometry(place_);
    caption_.lower();
    caption_.setAttribute(Qt::WA_TransparentForMouseEvents, false);
    emit steppedBack(caption_.text());
}

bool NoticeCaption::inRow(const QWidget* widget) const {
    for (const QWidget* control : row_) {
        if (widget != nullptr && (widget == control || control->isAncestorOf(widget))) {
            return true;
        }
    }
    return false;
}

bool NoticeCaption::eventFilter(QObject* watched, QEvent* event) {
    if (inFront_) {
        if (event->type() == QEvent::Enter && watched != caption_.parentWidget()) {
            stepBack();
        } else if (event->type() == QEvent::MouseMove && watched == caption_.parentWidget()) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QRect place = caption_.geometry();
            if (at.y() >= place.top() && at.y() <= place.bottom() && at.x() >= place.left()) {
                stepBack();
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace t55::ui
