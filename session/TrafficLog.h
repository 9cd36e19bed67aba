// The console's traffic log: every datagram received and sent, in order, with what became of it,
// in a ring of bounded size. Recording keeps the bytes, a timestamp and what the receive path
// already has at hand; everything shown is formatted later, by whoever shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/UdpEndpoint.h"
#include "protocol/Effects.h"

namespace t55::session {

enum class TrafficDirection : std::uint8_t { Received, Sent };

// What became of a datagram.
enum class TrafficFate : std::uint8_t {
    Handled,                 // received and handled to its end
    Abandoned,               // received; a failure ended its handling
    DroppedOwnEcho,          // received: our own, come back; never handled
    DroppedOversize,         // received: longer than any reader sends; never handled
    Sent,                    // a command or a reply, gone out
    ReplyRefusedAddress,     // a reply not sent: no reader can have the address
    ReplyDroppedFullQueue,   // a reply not sent: no room beside the operator's commands
    ReplyDroppedUnresolved,  // a reply not sent: too many wait for hosts that have not answered
    SendFailed,              // the system refused the send
    ReplyWithheld,           // a reply not sent: the journal could not keep its report
};

// True for the fates the log marks: drops and failures.
bool IsMarked(TrafficFate fate);

struct TrafficEntry {
    std::uint64_t sequence = 0;  // 1 for the first entry ever recorded, one more for each
    std::int64_t msSinceEpoch = 0;
    TrafficDirection direction = TrafficDirection::Received;
    bool reply = false;  // sent: a reply a received report asked for, not an operator's command
    // Received: the sender. Sent: the destination, when `sentTo` is a dotted address.
    net::Sender peer;
    std::string sentTo;  // sent: the address as the sender gave it
    bool sentToAddress = false;  // sent: `sentTo` is a dotted address, the one in `peer`
    TrafficFate fate = TrafficFate::Handled;
    std::size_t size = 0;             // the datagram's length; `bytes` may hold less
    std::vector<std::uint8_t> bytes;  // at most TrafficLog::kKeptBytes
    protocol::Effects effects;        // received and decoded: what the window was given
    std::string failure;              // the failure's text, for Abandoned and SendFailed
};

class TrafficLog {
public:
    static constexpr std::size_t kDefaultCapacity = 100'000;
    // The longest datagram a reader sends is far shorter; an oversize one is kept cut.
    static constexpr std::size_t kKeptBytes = 8192;

    explicit TrafficLog(std::size_t capacity = kDefaultCapacity);

    // A new entry, the latest, stamped with the time and the next sequence number; its bytes are
    // copied (cut to kKeptBytes), the rest is the caller's to fill. When the ring is full the
    // oldest entry makes room and is counted. The reference holds until the next record.
    TrafficEntry& record(TrafficDirection direction, std::span<const std::uint8_t> bytes);
    // The same, stamped with a time read before instead of now: a reply takes its report's, so
    // handling a report reads the clock once.
    TrafficEntry& record(TrafficDirection direction, std::span<const std::uint8_t> bytes,
                         std::int64_t msSinceEpoch);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    // 0 is the oldest entry kept.
    const TrafficEntry& at(std::size_t index) const;
    // The entry of a sequence number while it is kept, else nullptr.
    const TrafficEntry* find(std::uint64_t sequence) const;
    TrafficEntry* find(std::uint64_t sequence);
    // The kept entries are those from firstSequence() up to, not including, nextSequence().
    std::uint64_t firstSequence() const { return nextSequence_ - size_; }
    std::uint64_t nextSequence() const { return nextSequence_; }
    // Entries pushed out by newer ones since the log was made or last cleared.
    std::uint64_t dropped() const { return dropped_; }

    // Forgets every entry and the count of dropped ones; sequence numbers go on.
    void clear();

private:
    std::size_t slotOf(std::size_t index) const { return (head_ + index) % capacity_; }

    std::size_t capacity_;
    std::vector<TrafficEntry> slots_;  // grows to capacity_, then is written round
    std::size_t head_ = 0;             // slot of the oldest entry
    std::size_t size_ = 0;
    std::uint64_t nextSequence_ = 1;
    std::uint64_t dropped_ = 0;
};

}  // namespace t55::session
