// How many replies may wait in the system for a neighbour that has not answered yet.
#include "net/ReplyBudget.h"

#include <iterator>

namespace t55::net {

void UnresolvedReplyBudget::Expire(Clock::time_point now) {
    while (!taken_.empty() && now - taken_.front().at >= limits_.window) {
        const auto entry = perDestination_.find(taken_.front().destination);
        if (entry != perDestination_.end() && --entry->second == 0) {
            perDestination_.erase(entry);
        }
        taken_.pop_front();
    }
}

bool UnresolvedReplyBudget::TryTake(std::uint32_t destination, Clock::time_point now) {
    Expire(now);
    if (taken_.size() >= limits_.shared) {
        return false;
    }
    std::size_t& mine = perDestination_[destination];
    if (mine >= limits_.perDestination) {
        return false;
    }
    ++mine;
    taken_.push_back({now, destination});
    return true;
}

bool ResolvedNeighbours::IsResolved(std::uint32_t destination, Clock::time_point now) {
    const auto known = resolvedAt_.find(destination);
    if (known != resolvedAt_.end() && now - known->second < kRemembered) {
        return true;
    }
    if (!lookup_(destination)) {
        if (known != resolvedAt_.end()) {
            resolvedAt_.erase(known);
        }
        return false;
    }
    if (resolvedAt_.size() >= kMaxRemembered) {
        for (auto it = resolvedAt_.begin(); it != resolvedAt_.end();) {
            it = now - it->second >= kRemembered ? resolvedAt_.erase(it) : std::next(it);
        }
        if (resolvedAt_.size() >= kMaxRemembered) {
            resolvedAt_.clear();
        }
    }
    resolvedAt_[destination] = now;
    return true;
}

}  // namespace t55::net
