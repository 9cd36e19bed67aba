// How many replies may wait in the system for a neighbour that has not answered yet.
#include "net/ReplyBudget.h"

#include <iterator>

namespace t55::net {

// Entries are appended in the order they were taken, so the walk can stop at the first one still
// inside the window. This relies on `now` not running backwards between calls.
void UnresolvedReplyBudget::Expire(Clock::time_point now) {
    while (!taken_.empty() && now - taken_.front().at >= limits_.window) {
        const Taken& oldest = taken_.front();
        const auto entry = perDestination_.find(oldest.destination);
        if (entry != perDestination_.end() && --entry->second == 0) {
            perDestination_.erase(entry);
        }
        // Gives the place back to the pool it came from; `oldest` refers into the deque, so this
        // must precede the pop.
        --(oldest.firstContact ? firstContacts_ : shared_);
        taken_.pop_front();
    }
}

bool UnresolvedReplyBudget::TryTake(std::uint32_t destination, NeighbourState state,
                                    Clock::time_point now) {
    if (state == NeighbourState::Resolved || state == NeighbourState::Unknown) {
        return true;
    }
    Expire(now);
    std::size_t& mine = perDestination_[destination];
    // The one reply that starts the asking; later ones wait like any host being asked.
    const bool firstContact =
        state == NeighbourState::Unasked && mine == 0 && firstContacts_ < limits_.firstContacts;
    // With the default limits, an unasked host's first reply is a first contact, three more may
    // draw on the shared pool, and the fifth is refused. Once 256 first contacts are out, an
    // unasked host competes for shared places too.
    if (!firstContact && (shared_ >= limits_.shared || mine >= limits_.perDestination)) {
        // The look-up above inserted a zero count; without this, each refused new destination
        // would leave an entry behind.
        if (mine == 0) {
            perDestination_.erase(destination);
        }
        return false;
    }
    ++mine;
    ++(firstContact ? firstContacts_ : shared_);
    taken_.push_back({now, destination, firstContact});
    return true;
}

NeighbourState NeighbourStates::StateOf(std::uint32_t destination, Clock::time_point now) {
    const auto known = resolvedAt_.find(destination);
    if (known != resolvedAt_.end() && now - known->second < kRemembered) {
        return NeighbourState::Resolved;
    }
    const NeighbourState state = lookup_(destination);
    if (state != NeighbourState::Resolved) {
        if (known != resolvedAt_.end()) {
            resolvedAt_.erase(known);
        }
        return state;
    }
    // Expired hosts are swept out first; if all are still fresh, everything is forgotten, which
    // costs only new look-ups.
    if (resolvedAt_.size() >= kMaxRemembered) {
        for (auto it = resolvedAt_.begin(); it != resolvedAt_.end();) {
            it = now - it->second >= kRemembered ? resolvedAt_.erase(it) : std::next(it);
        }
        if (resolvedAt_.size() >= kMaxRemembered) {
            resolvedAt_.clear();
        }
    }
    // Stamped at the look-up and not renewed by hits, so even a busy host is asked about again
    // after kRemembered.
    resolvedAt_[destination] = now;
    return state;
}

}  // namespace t55::net
