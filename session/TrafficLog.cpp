// The console's traffic log.
#include "session/TrafficLog.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace t55::session {

bool IsMarked(TrafficFate fate) {
    return fate != TrafficFate::Handled && fate != TrafficFate::Sent;
}

TrafficLog::TrafficLog(std::size_t capacity) : capacity_(capacity) {
    if (capacity_ == 0) {
        throw std::invalid_argument("a traffic log keeps at least one entry");
    }
    // Room for the whole ring at once: growing it on the way would move every entry kept, a
    // pause of milliseconds in the middle of a burst. The memory is only touched as it fills.
    slots_.reserve(capacity_);
}

TrafficEntry& TrafficLog::record(TrafficDirection direction, std::span<const std::uint8_t> bytes) {
    return record(direction, bytes,
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count());
}

TrafficEntry& TrafficLog::record(TrafficDirection direction, std::span<const std::uint8_t> bytes,
                                 std::int64_t msSinceEpoch) {
    // Slots are written one after the other round the ring, so the next one is either a slot
    // already made or the first not made yet.
    const std::size_t next = slotOf(size_);
    if (size_ == capacity_) {
        head_ = (head_ + 1) % capacity_;
        ++dropped_;
    } else {
        ++size_;
    }
    TrafficEntry* const entry = next < slots_.size() ? &slots_[next] : &slots_.emplace_back();
    // The slot is reused whole: its byte buffer keeps its room, so a full ring records without
    // allocating for the bytes.
    entry->sequence = nextSequence_++;
    entry->msSinceEpoch = msSinceEpoch;
    entry->direction = direction;
    entry->reply = false;
    entry->peer = {};
    entry->sentTo.clear();
    entry->sentToAddress = false;
    entry->fate =
        direction == TrafficDirection::Received ? TrafficFate::Handled : TrafficFate::Sent;
    entry->size = bytes.size();
    entry->bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                           std::min(bytes.size(), kKeptBytes)));
    entry->effects.clear();
    entry->failure.clear();
    return *entry;
}

const TrafficEntry& TrafficLog::at(std::size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("no such traffic log entry");
    }
    return slots_[slotOf(index)];
}

const TrafficEntry* TrafficLog::find(std::uint64_t sequence) const {
    if (sequence < firstSequence() || sequence >= nextSequence_) {
        return nullptr;
    }
    return &slots_[slotOf(static_cast<std::size_t>(sequence - firstSequence()))];
}

TrafficEntry* TrafficLog::find(std::uint64_t sequence) {
    return const_cast<TrafficEntry*>(std::as_const(*this).find(sequence));
}

void TrafficLog::clear() {
    // The slots stay allocated; the ring starts again at the oldest slot.
    head_ = (head_ + size_) % capacity_;
    size_ = 0;
    dropped_ = 0;
}

}  // namespace t55::session
