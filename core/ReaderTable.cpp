// The reader table.
#include "core/ReaderTable.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace t55::core {

const std::array<ReaderColumn, kReaderColumns> kReaderColumnHeads{{
    {"机号", 42},
    {"读卡器IP", 120},
    {"读卡器子网掩码", 120},
    {"端口号", 55},
    {"参数", 40},
    {"网关IP", 120},
    {"网关MAC", 140},
    {"目标主机IP", 120},
    {"目标主机MAC", 140},
    {"自动搜标志", 90},
    {"出厂序号:每台不一样", 145},
    {"时间", 100},
}};

namespace {

std::size_t LowBit(std::size_t i) {
    return i & (~i + 1);
}

}  // namespace

void ReaderTable::TreeAdd(std::size_t slot, int delta) {
    for (std::size_t i = slot + 1; i <= tree_.size(); i += LowBit(i)) {
        tree_[i - 1] += delta;
    }
}

std::size_t ReaderTable::PositionOf(std::size_t slot) const {
    // Live slots before this one: the prefix count up to slot - 1.
    int count = 0;
    for (std::size_t i = slot; i > 0; i -= LowBit(i)) {
        count += tree_[i - 1];
    }
    return static_cast<std::size_t>(count);
}

std::size_t ReaderTable::SlotAt(std::size_t position) const {
    // Descends the tree to the slot whose prefix count first exceeds `position`.
    std::size_t step = 1;
    while (step * 2 <= tree_.size()) {
        step *= 2;
    }
    std::size_t index = 0;  // 1-based index of the last slot known to be before the answer
    auto remaining = static_cast<int>(position);
    for (; step > 0; step /= 2) {
        const std::size_t next = index + step;
        if (next <= tree_.size() && tree_[next - 1] <= remaining) {
            index = next;
            remaining -= tree_[next - 1];
        }
    }
    return index;  // 0-based slot = 1-based index + 1 - 1
}

ReaderTable::ReaderTable(std::size_t maxRows) : maxRows_(std::max<std::size_t>(maxRows, 1)) {}

ReaderTable::Change ReaderTable::AddOrReplace(ReaderRow row) {
    Change change;
    const auto found = bySerial_.find(row[column::kSerial]);
    if (found == bySerial_.end() && Full()) {
        ++dropped_;
        change.dropped = true;
        return change;
    }
    if (found != bySerial_.end()) {
        change.removedAt = PositionOf(found->second);
        Remove(found->second);
    }
    if (slots_.size() >= 64 && slots_.size() >= 2 * live_ + 2) {
        Compact();
    }
    const std::size_t slot = slots_.size();
    bySerial_.insert_or_assign(row[column::kSerial], slot);
    slots_.push_back(Slot{std::move(row), true});
    // Growing a Fenwick tree by one: the new node covers (i - lowbit(i), i], which is the live
    // count of that range plus the new slot itself.
    const std::size_t i = slot + 1;
    const std::size_t from = i - LowBit(i);  // prefix up to `from` is excluded
    tree_.push_back(static_cast<int>(PositionOf(slot) - PositionOf(from)) + 1);
    ++live_;
    change.appendedAt = live_ - 1;
    return change;
}

void ReaderTable::Remove(std::size_t slot) {
    Slot& s = slots_[slot];
    bySerial_.erase(s.row[column::kSerial]);
    s.live = false;
    s.row = ReaderRow{};
    TreeAdd(slot, -1);
    --live_;
    if (selectedSlot_ == slot) {
        selectedSlot_.reset();
    }
}

void ReaderTable::Compact() {
    std::optional<std::size_t> selected;
    if (selectedSlot_) {
        selected = PositionOf(*selectedSlot_);
    }
    std::vector<Slot> kept;
    kept.reserve(live_ * 2 + 16);
    for (Slot& s : slots_) {
        if (s.live) {
            kept.push_back(std::move(s));
        }
    }
    slots_ = std::move(kept);
    bySerial_.clear();
    tree_.assign(slots_.size(), 0);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        bySerial_.emplace(slots_[i].row[column::kSerial], i);
        // All live: node i+1 covers lowbit(i+1) slots.
        tree_[i] = static_cast<int>(LowBit(i + 1));
    }
    selectedSlot_ = selected;
}

void ReaderTable::Clear() {
    slots_.clear();
    tree_.clear();
    bySerial_.clear();
    live_ = 0;
    dropped_ = 0;
    selectedSlot_.reset();
}

const ReaderRow& ReaderTable::Row(std::size_t position) const {
    if (position >= live_) {
        throw std::out_of_range("no reader row at position " + std::to_string(position));
    }
    return slots_[SlotAt(position)].row;
}

std::optional<std::size_t> ReaderTable::Find(std::string_view serial) const {
    // unordered_map<std::string> has no heterogeneous find before C++20's opt-in; a short copy.
    const auto found = bySerial_.find(std::string(serial));
    if (found == bySerial_.end()) {
        return std::nullopt;
    }
    return PositionOf(found->second);
}

void ReaderTable::Select(std::optional<std::size_t> position) {
    if (!position || *position >= live_) {
        selectedSlot_.reset();
        return;
    }
    selectedSlot_ = SlotAt(*position);
}

std::optional<std::size_t> ReaderTable::SelectedPosition() const {
    if (!selectedSlot_) {
        return std::nullopt;
    }
    return PositionOf(*selectedSlot_);
}

const ReaderRow* ReaderTable::Selected() const {
    return selectedSlot_ ? &slots_[*selectedSlot_].row : nullptr;
}

std::optional<std::size_t> ReaderTable::DeleteSelected() {
    if (!selectedSlot_) {
        return std::nullopt;
    }
    const std::size_t slot = *selectedSlot_;
    const std::size_t position = PositionOf(slot);
    Remove(slot);
    return position;
}

}  // namespace t55::core
