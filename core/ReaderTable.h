// The reader table: one row per reader that reported its network parameters, keyed by the
// factory serial, in the order the reports arrived.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace t55::core {

inline constexpr std::size_t kReaderColumns = 12;

// How many readers the table lists unless the settings say otherwise. A site has hundreds; the
// bound is there because anyone on the LAN can forge discovery answers with new serials, and
// each row costs a few hundred bytes.
inline constexpr std::size_t kDefaultMaxReaders = 100'000;

// The caption ("机号") first, then columns 2 to 12, all display texts.
using ReaderRow = std::array<std::string, kReaderColumns>;

// Column indices (0-based) that other parts of the console read.
namespace column {
inline constexpr std::size_t kMachineNo = 0;
inline constexpr std::size_t kReaderIp = 1;
inline constexpr std::size_t kMask = 2;
inline constexpr std::size_t kPort = 3;
inline constexpr std::size_t kParamBits = 4;
inline constexpr std::size_t kGatewayIp = 5;
inline constexpr std::size_t kGatewayMac = 6;
inline constexpr std::size_t kTargetHostIp = 7;
inline constexpr std::size_t kTargetHostMac = 8;
inline constexpr std::size_t kSearchFlags = 9;
inline constexpr std::size_t kSerial = 10;
inline constexpr std::size_t kTime = 11;
}  // namespace column

// Captions and widths of the list's columns, in display order.
struct ReaderColumn {
    std::string_view caption;
    int width;
};
extern const std::array<ReaderColumn, kReaderColumns> kReaderColumnHeads;

// Rows are kept in arrival order with a serial index, so that finding a reader that reports
// again, and its position, costs O(log n) however many readers a site has. Deleted rows leave
// holes that a prefix-count tree skips; the holes are squeezed out once they outnumber the rows.
class ReaderTable {
public:
    // Positions touched by AddOrReplace, for a view that follows the table.
    struct Change {
        std::optional<std::size_t> removedAt;  // the row of the same serial, before removal
        std::size_t appendedAt = 0;            // where the new row now is (the last position)
        // The table was full and the serial new: nothing changed, and the drop was counted.
        bool dropped = false;
    };

    // At most `maxRows` rows (at least one).
    explicit ReaderTable(std::size_t maxRows = kDefaultMaxReaders);

    // Removes the first row whose serial column equals the new row's (exactly), then appends
    // the new row at the bottom. If the removed row was selected, no row is selected afterwards.
    // A new serial while the table is full is not listed but counted (Dropped); a serial
    // already listed is always replaced, full or not.
    Change AddOrReplace(ReaderRow row);
    // Empties the table and sets the count of dropped readers back to zero.
    void Clear();

    std::size_t Size() const { return live_; }
    bool Empty() const { return live_ == 0; }
    std::size_t MaxRows() const { return maxRows_; }
    bool Full() const { return live_ >= maxRows_; }
    // New readers not listed because the table was full, since it was made or last cleared.
    std::size_t Dropped() const { return dropped_; }
    // Row at position 0 .. Size()-1; throws std::out_of_range past the end.
    const ReaderRow& Row(std::size_t position) const;
    // The position of the row with this serial text, if any.
    std::optional<std::size_t> Find(std::string_view serial) const;

    // Selection: one row or none. Selecting past the end selects none.
    void Select(std::optional<std::size_t> position);
    std::optional<std::size_t> SelectedPosition() const;
    const ReaderRow* Selected() const;
    // Deletes the selected row and returns where it was; nullopt (and no change) when none is.
    std::optional<std::size_t> DeleteSelected();

private:
    struct Slot {
        ReaderRow row;
        bool live = false;
    };
    void Remove(std::size_t slot);
    void Compact();
    std::size_t PositionOf(std::size_t slot) const;
    std::size_t SlotAt(std::size_t position) const;
    void TreeAdd(std::size_t slot, int delta);

    std::vector<Slot> slots_;
    std::vector<int> tree_;  // Fenwick tree of live flags over slots_, 1-based
    std::size_t live_ = 0;
    std::size_t maxRows_;
    std::size_t dropped_ = 0;
    std::unordered_map<std::string, std::size_t> bySerial_;  // serial text -> slot
    std::optional<std::size_t> selectedSlot_;
};

}  // namespace t55::core
