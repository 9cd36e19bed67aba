// The queue of boxes raised by received datagrams.
#include "session/BoxQueue.h"

#include <QLoggingCategory>
#include <exception>
#include <utility>

#include "net/Logging.h"

namespace t55::session {

// Shows one box at a time and keeps later texts waiting in order, up to a limit. post opens a box
// directly or queues its text; the callback given to the opener leads to closed, which frees the
// screen and lets openWaiting go on. A box may close, or new texts arrive, while the opener is
// still running, and `opening_` and the box numbers keep that in order.
BoxQueue::BoxQueue(Opener opener, std::size_t waitingLimit)
    : opener_(std::move(opener)),
      waitingLimit_(waitingLimit),
      self_(std::make_shared<BoxQueue*>(this)) {}

// Releases self_, so a callback that outlives the queue finds its weak_ptr expired and does
// nothing.
BoxQueue::~BoxQueue() = default;

void BoxQueue::post(std::string text) {
    if (onScreen_ == 0 && waiting_.empty()) {
        try {
            open(text);
        } catch (...) {
            // Whatever was posted while this one was being opened still gets its turn.
            openWaiting();
            throw;
        }
        // If the box closed while it was being opened, closed left the next one to this call.
        openWaiting();
        return;
    }
    if (waiting_.size() < waitingLimit_) {
        waiting_.push_back(std::move(text));
        return;
    }
    ++dropped_;
    // A flood is told once, when it starts, and summed up once there is room again.
    if (droppedSinceRoom_++ == 0) {
        qCWarning(net::lcReceive) << "a result box was not shown:" << waiting_.size()
                                  << "wait already; further ones are counted, not shown";
    }
}

void BoxQueue::open(const std::string& text) {
    const std::uint64_t box = ++lastOpened_;
    // Set before the opener runs, so that a close or post from inside it sees this box as on
    // screen.
    onScreen_ = box;
    opening_ = true;
    const std::weak_ptr<BoxQueue*> queue = self_;
    try {
        opener_(text, [queue, box] {
            if (const std::shared_ptr<BoxQueue*> alive = queue.lock()) {
                (*alive)->closed(box);
            }
        });
    } catch (...) {
        opening_ = false;
        // The box may have closed inside the opener and another taken its place, which must not be
        // cleared.
        if (onScreen_ == box) {
            onScreen_ = 0;
        }
        throw;
    }
    opening_ = false;
}

void BoxQueue::closed(std::uint64_t box) noexcept {
    // Ignores a repeated or late callback from an earlier box.
    if (box != onScreen_) {
        return;
    }
    onScreen_ = 0;
    if (droppedSinceRoom_ != 0) {
        qCWarning(net::lcReceive) << droppedSinceRoom_
                                  << "result boxes were not shown while the queue was full;"
                                  << dropped_ << "in all";
        droppedSinceRoom_ = 0;
    }
    if (!opening_) {
        openWaiting();
    }
}

void BoxQueue::openWaiting() noexcept {
    // Each text is removed before it is opened, so a failing one is skipped, not retried.
    while (onScreen_ == 0 && !waiting_.empty()) {
        const std::string text = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            open(text);
        } catch (const std::exception& failure) {
            qCWarning(net::lcReceive) << "a result box could not be opened:" << failure.what();
        } catch (...) {
            qCWarning(net::lcReceive) << "a result box could not be opened";
        }
    }
}

}  // namespace t55::session
