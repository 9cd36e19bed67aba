// A whole site of virtual readers without sockets: what every reader does with one received
// datagram, the reports they send on their own (power-up, swipes, keypad entries, card leaves,
// repeats while a card stays, card data reports), and the acknowledgements they take. t55sim
// runs it on a real socket; the console's demo mode runs it in process.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/Conventions.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"

namespace t55::sim {

using SiteClock = std::chrono::steady_clock;
using SiteTime = SiteClock::time_point;

// An IPv4 address (first octet in the high byte) and a port.
struct SiteAddress {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const SiteAddress&) const = default;
};

inline constexpr std::uint32_t kSiteBroadcast = 0xFFFFFFFFU;

// What readers send on their own, and the answers they give.
enum class ReportKind {
    PowerUp,     // the reader's own parameter report, ReaderParams or ReaderGatewayParams
    Swipe,       // CardSwipeOld (old models), CardSwipe (cross-gateway)
    Keypad,      // KeypadOld, Keypad
    CardLeave,   // CardLeave; cross-gateway readers with the card-leave report on only
    Blocks,      // CardBlocks
    Sectors,     // SectorData
    AreaRead,    // CardAreaRead
    AreaUpdate,  // CardAreaUpdate
    Clock,       // Clock, the answer to ReadClock
};

// Whether the console acknowledges a kind with Ack: swipe, keypad, card leave, blocks, clock.
bool IsAcknowledged(ReportKind kind);

// The seconds between repeats of a card report while the card stays, for a resend index (bits
// 3 to 5 of the parameter bits): 0 never, 1 every second, 2 every 2 seconds, 3 every 5, 4 every
// 10; 5 to 7 name no interval and mean never too.
std::optional<std::chrono::seconds> ResendInterval(std::uint8_t paramBits);

// Where a datagram of the site goes.
enum class Route {
    Answer,  // an answer to the datagram received: where the caller sends search answers
    Report,  // an unasked report: to `Outgoing::to`
};

struct Outgoing {
    std::size_t reader = 0;  // index into the site's readers
    Route route = Route::Answer;
    SiteAddress to;  // for Route::Report
    std::vector<std::uint8_t> bytes;
};

enum class SiteEventKind {
    Command,       // a device command applied or refused: `command`
    NetCommand,    // a network-parameter command applied or refused: `net`
    Acknowledged,  // the console acknowledged one of the reader's reports: `report`, `sequence`
    Report,        // the reader sent a report on its own: `report`, `datagram`, ...
};

// One line of what happened, in the order it happened.
struct SiteEvent {
    SiteEventKind kind = SiteEventKind::Command;
    std::size_t reader = 0;
    DeviceEvent command;  // Command (its answer is moved into the outgoing datagrams)
    NetEvent net;         // NetCommand
    ReportKind report = ReportKind::Swipe;  // Report, Acknowledged
    std::uint16_t sequence = 0;             // Report, Acknowledged: the packet sequence number
    bool repeat = false;                    // Report: a repeat of the card report, same bytes
    // Report, and Command with an answer: index into SiteStep::datagrams
    std::optional<std::size_t> datagram;
    std::optional<std::uint32_t> card;  // Swipe, CardLeave: the card number
    std::string keys;                   // Keypad: the keys pressed
};

// What one step of the site gives: the datagrams to send, in order, and what happened.
struct SiteStep {
    std::vector<Outgoing> datagrams;
    std::vector<SiteEvent> events;
};

// How the readers act on their own. Automatic events happen at `perSecond` over the whole site,
// evenly spaced, each at a reader chosen at random among those without a swiped card in their
// field: one event in `keypadEvery` is a keypad entry (four to six digits and "#"), the others
// a card swipe. A swiped card stays `dwell`, repeated as the reader's resend index says, then
// leaves (with a card-leave report when the reader's setting asks for one). Swiped cards come
// from a pool of `cardPool` numbers, so the same cards come back. The same seed gives the same
// events.
struct ActivityOptions {
    double perSecond = 0;  // 0: none
    std::chrono::milliseconds dwell{3000};
    unsigned keypadEvery = 4;  // 0: no keypad entries
    std::size_t cardPool = 16;
    std::uint32_t seed = 1;
};

struct SiteOptions {
    protocol::WriteGuard guard{};
    // Where unasked reports go until a command gives the reader a target host; unset: each
    // reader's own target host from the start. Either way at `reportPort`.
    std::optional<std::uint32_t> reportsTo;
    std::uint16_t reportPort = kDefaultReaderPort;
    ActivityOptions activity;
    // The readers' idea of the local time; the host's by default, fixed in tests.
    std::function<LocalSeconds()> localTime = HostLocalTime;
};

// What a reader has sent and had acknowledged.
struct ReportCounts {
    std::uint64_t sent = 0;          // unasked reports and clock answers
    std::uint64_t acknowledged = 0;  // acknowledgements that matched one of the latest reports
    bool operator==(const ReportCounts&) const = default;
};

// How many of a reader's latest acknowledged kinds of report an acknowledgement may still match.
inline constexpr std::size_t kAwaitedReports = 16;

class VirtualSite {
public:
    // `cards` holds the card in each reader's field at the start (shorter: no card).
    VirtualSite(std::vector<VirtualReader> readers, std::vector<std::optional<VirtualCard>> cards,
                SiteOptions options, SiteTime start);

    std::size_t Size() const { return readers_.size(); }
    // The readers as they are now: the network-parameter commands change them.
    const VirtualReader& Reader(std::size_t index) const { return readers_[index]; }
    const DeviceState& State(std::size_t index) const { return states_[index]; }
    const ReportCounts& Counts(std::size_t index) const { return info_[index].counts; }
    // The swiped card in the reader's field, if any.
    std::optional<std::uint32_t> SwipedCard(std::size_t index) const;
    LocalSeconds LocalTime() const { return options_.localTime(); }
    // Where the reader's unasked reports go now.
    SiteAddress ReportsTo(std::size_t index) const;
    // The indexes of the readers with this machine number, in order.
    std::vector<std::size_t> ReadersWithMachine(std::uint16_t machine) const;

    // One datagram sent to `to` reached the site's port. Searches are answered by every reader;
    // device and network commands act on the readers they reach (own address, 255.255.255.255
    // or their subnet's broadcast) and name; an acknowledgement (Ack) that matches a reader's
    // latest reports is counted. Answers come with Route::Answer, in the order of the readers.
    SiteStep Receive(std::span<const std::uint8_t> datagram, std::uint32_t to);

    // Every reader's own report, as when all are switched on.
    SiteStep PowerUp();

    // The automatic events, repeats and card leaves due up to `now`, in time order.
    SiteStep Advance(SiteTime now);
    // When Advance has something to do next; nullopt for never (no activity, no card staying).
    std::optional<SiteTime> NextDue() const;

    // A card swiped at the reader, or keys pressed, now: the report goes out at once, and the card
    // stays, is repeated and leaves as an automatic swipe's does. A reader that still holds a
    // swiped card lets it leave first (its card-leave report included).
    SiteStep SwipeCard(std::size_t index, std::uint32_t card, SiteTime now);
    // The card lying in the reader's field (PlaceCard) swiped now, with the number the reader
    // reads from it (SwipeNumberOf). A field without a card the reader sees gives an empty step:
    // no report, and a card still swiped stays.
    SiteStep SwipePlacedCard(std::size_t index, SiteTime now);
    SiteStep PressKeys(std::size_t index, std::string_view keys);

    // A card laid in the reader's field for the card commands, or taken away.
    void PlaceCard(std::size_t index, std::optional<VirtualCard> card);

    // Card data reports on request, each with the reader's next sequence number where the
    // report has one. Blocks throws std::logic_error without a card in the field (check first),
    // and gives an empty step for a card the reader does not see (IsCardSeen).
    SiteStep SendBlocks(std::size_t index);
    SiteStep SendSectors(std::size_t index, std::uint8_t total, std::uint8_t first,
                         std::uint8_t count, std::span<const std::uint8_t> data);
    SiteStep SendAreaRead(std::size_t index, std::uint8_t area, std::uint8_t result,
                          std::span<const std::uint8_t> data);
    SiteStep SendAreaUpdate(std::size_t index, std::uint8_t kind, std::uint8_t area,
                            std::uint8_t result);

private:
    struct Awaited {
        ReportKind kind = ReportKind::Swipe;
        std::vector<std::uint8_t> bytes;
    };
    struct ReaderInfo {
        bool hostSet = false;  // a command gave the reader its target host
        ReportCounts counts;
        std::vector<Awaited> awaited;  // the latest acknowledged kinds sent, oldest first
        std::optional<std::uint32_t> swiped;
        std::vector<std::uint8_t> swipeReport;  // repeated while the card stays
        SiteTime leaveAt{};
        std::optional<SiteTime> repeatAt;
        std::optional<SiteTime> timerAt;  // its key in timers_
        std::size_t freeAt = 0;           // its place in free_ while it holds no swiped card
    };

    SiteEvent& Report(SiteStep& step, std::size_t index, ReportKind kind,
                      std::vector<std::uint8_t> bytes, bool repeat = false);
    void Automatic(SiteStep& step, SiteTime at);
    void Swipe(SiteStep& step, std::size_t index, std::uint32_t card, SiteTime at);
    void Keypad(SiteStep& step, std::size_t index, std::string_view keys);
    void Leave(SiteStep& step, std::size_t index);
    void Timer(SiteStep& step, std::size_t index, SiteTime at, SiteTime now);
    void Schedule(std::size_t index);
    void Acknowledge(SiteStep& step, std::span<const std::uint8_t> datagram,
                     const core::Ipv4Address& destination);
    void ApplyNet(SiteStep& step, std::span<const std::uint8_t> datagram,
                  const core::Ipv4Address& destination);
    void ApplyDevice(SiteStep& step, std::span<const std::uint8_t> datagram,
                     const core::Ipv4Address& destination);
    std::uint32_t Below(std::size_t bound);
    SiteTime EventTime(std::uint64_t number) const;
    void SkipOverdue(SiteTime now);
    void SetFree(std::size_t index, bool free);
    // The card serial the card data reports carry: the last 4 bytes of the card number in the
    // field, zeros without a card.
    std::uint32_t CardSerial(std::size_t index) const;

    std::vector<VirtualReader> readers_;
    std::vector<DeviceState> states_;
    std::vector<ReaderInfo> info_;
    SiteOptions options_;
    std::mt19937 random_;
    std::vector<std::uint32_t> cardPool_;
    SiteTime start_;
    double perSecond_ = 0;               // 0: no automatic events
    std::uint64_t eventNumber_ = 0;      // of the next automatic event, counted from the start
    std::uint64_t eventsDone_ = 0;       // automatic events that found a reader
    std::optional<SiteTime> nextEvent_;  // the next automatic event
    // The readers without a swiped card, in no particular order, for an O(1) draw.
    std::vector<std::size_t> free_;
    // The readers with a swiped card, by the time of their next repeat or leave.
    std::set<std::pair<SiteTime, std::size_t>> timers_;
};

}  // namespace t55::sim
