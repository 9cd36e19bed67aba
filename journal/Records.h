// What the journal keeps, as plain values: a datagram as the traffic log records it, and the
// acknowledged report a received datagram holds. Nothing here touches the database.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t55::journal {

enum class Direction : std::uint8_t { Received, Sent };

// What became of a datagram: the traffic log's fates, one for one.
enum class Fate : std::uint8_t {
    Handled,
    Abandoned,
    DroppedOwnEcho,
    DroppedOversize,
    Sent,
    ReplyRefusedAddress,
    ReplyDroppedFullQueue,
    ReplyDroppedUnresolved,
    SendFailed,
};

// The names the database stores: "received", "sent"; "handled", "dropped-own-echo", ...
std::string_view DirectionName(Direction direction);
std::string_view FateName(Fate fate);

// The kind name of a datagram's code byte, as `t55ctl watch` names reports ("card-swipe",
// "keypad", "card-leave", ...) and, for what the console sends, its commands ("ack",
// "show-text", ...); "empty" without a code, "unknown" for a code of neither table.
std::string_view ReportKindName(std::optional<std::uint8_t> code);
std::string_view CommandKindName(std::optional<std::uint8_t> code);

// True for the report codes the console answers with an acknowledgement: once acknowledged,
// the reader forgets the report and the journal holds the only copy.
bool IsAcknowledgedReport(std::uint8_t code);

// True when a datagram the console sends with this code carries a secret (the write guard, the
// reader's administrator password or a card password), or when the code is none the console
// knows. The journal keeps only the length of such a datagram, never its bytes.
bool CarriesSecret(std::uint8_t code);

// One datagram, received or sent.
struct DatagramRecord {
    std::int64_t msSinceEpoch = 0;
    Direction direction = Direction::Received;
    bool reply = false;       // sent: a reply a received report asked for
    std::string peerAddress;  // received: the sender; sent: the destination, dotted
    std::uint16_t peerPort = 0;
    Fate fate = Fate::Handled;
    std::size_t size = 0;             // the datagram's length; `bytes` may hold less
    std::vector<std::uint8_t> bytes;  // as far as the traffic log kept them
    std::string failure;              // for Abandoned and SendFailed
};

// The facts of an acknowledged report that queries look for. `card` is hexadecimal as
// `t55ctl decode` prints its "card" field, when the report carries one; `keys` the keypad's
// keys as it prints "keys".
struct ReportFacts {
    std::string reader;  // the address the report carries, where its acknowledgement goes
    std::uint16_t machine = 0;
    std::uint16_t sequence = 0;
    std::string_view kind;  // ReportKindName of its code
    std::optional<std::string> card;
    std::optional<std::string> keys;
    bool operator==(const ReportFacts&) const = default;
};

// The facts of a received datagram that is an acknowledged report, else nullopt.
std::optional<ReportFacts> ReportFactsOf(std::span<const std::uint8_t> datagram);

// Whether the journal keeps an event for this datagram: a received acknowledged report handled
// to its end.
bool MakesEvent(const DatagramRecord& record);

}  // namespace t55::journal
