// The boxes that received datagrams raise, one on screen at a time and the rest waiting their
// turn, so that a result box never stops the receive path: the box is opened without waiting for
// the operator, and the queue hears when it has been closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace t55::session {

// Boxes that may wait behind the one on screen. Anyone on the network can send results, so the
// queue is bounded: what comes beyond it is counted and logged, never shown.
inline constexpr std::size_t kWaitingBoxLimit = 32;

class BoxQueue {
public:
    // Calls `closed` once the box it opened has been closed; it may do so before it returns.
    using Closed = std::function<void()>;
    using Opener = std::function<void(const std::string& text, Closed closed)>;

    explicit BoxQueue(Opener opener, std::size_t waitingLimit = kWaitingBoxLimit);
    ~BoxQueue();
    BoxQueue(const BoxQueue&) = delete;
    BoxQueue& operator=(const BoxQueue&) = delete;

    // Opens the box at once when none is on screen, else lets it wait, else counts it as
    // dropped. When opening at once fails, the failure goes to the caller and no box is up.
    void post(std::string text);

    bool boxOnScreen() const { return onScreen_ != 0; }
    std::size_t waiting() const { return waiting_.size(); }
    // Boxes never shown because the queue was full, since the queue was made.
    std::uint64_t dropped() const { return dropped_; }

private:
    // Opens `text` as the box on screen; its closing is matched by number, so a late or second
    // call of an earlier box's `closed` changes nothing.
    void open(const std::string& text);
    void closed(std::uint64_t box) noexcept;
    // Opens waiting boxes until one stays on screen; a box that fails to open is logged and lost,
    // because this runs where no caller could be told.
    void openWaiting() noexcept;

    Opener opener_;
    std::size_t waitingLimit_;
    std::deque<std::string> waiting_;
    std::uint64_t onScreen_ = 0;  // the number of the box on screen, 0 for none
    std::uint64_t lastOpened_ = 0;
    bool opening_ = false;  // a box closed while being opened leaves the next to openWaiting
    std::uint64_t dropped_ = 0;
    std::uint64_t droppedSinceRoom_ = 0;  // since the queue last had room, for one log line
    // The `closed` functions handed out hold this weakly, so that one called after the queue is
    // gone (the window closed, the session destroyed) does nothing.
    std::shared_ptr<BoxQueue*> self_;
};

}  // namespace t55::session
