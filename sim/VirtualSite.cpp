// A site of virtual readers: searches, commands and acknowledgements in, reports out, and the
// swipes, keypad entries, repeats and card leaves that happen on their own as time passes.
#include "sim/VirtualSite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/LittleEndian.h"
#include "protocol/NetParams.h"
#include "sim/ReaderCardReports.h"
#include "sim/ReaderReports.h"

namespace t55::sim {
namespace {

namespace param = protocol::reportedParam;
using protocol::ReportCode;
using protocol::ToByte;
using std::chrono::seconds;

// A caller that stalled gets the events of the last second, not a burst of everything missed.
constexpr SiteClock::duration kOverdue = seconds(1);
// Far beyond what a segment of readers sends; keeps one Advance bounded whatever the options.
constexpr double kMostPerSecond = 100000;
constexpr std::size_t kMostPooledCards = 65536;
// Marks a reader that is not in free_; as the largest value it cannot be a position there.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

constexpr std::size_t kSequenceAt = protocol::header::kSequence;

bool Old(const VirtualReader& reader) {
    return reader.model == ReaderModel::Old;
}

ReaderHeader HeaderOf(const VirtualReader& reader, std::uint16_t sequence) {
    return {reader.address, reader.machineNo, sequence};
}

// A report too short to hold the field counts as sequence 0, so an event can be made for it
// without reading past its end.
std::uint16_t SequenceOf(std::span<const std::uint8_t> report) {
    if (report.size() < kSequenceAt + 2) {
        return 0;
    }
    return static_cast<std::uint16_t>(protocol::ReadLittleEndian(report, kSequenceAt, 2));
}

// The kinds whose report carries the reader's packet sequence number.
bool HasSequence(ReportKind kind) {
    switch (kind) {
        case ReportKind::Swipe:
        case ReportKind::Keypad:
        case ReportKind::CardLeave:
        case ReportKind::Blocks:
        case ReportKind::Sectors:
        case ReportKind::Clock: return true;
        case ReportKind::PowerUp:
        case ReportKind::AreaRead:
        case ReportKind::AreaUpdate: return false;
    }
    return false;
}

}  // namespace

// Decides whether Report keeps a copy of the bytes in `awaited`, where Acknowledge looks for them.
bool IsAcknowledged(ReportKind kind) {
    switch (kind) {
        case ReportKind::Swipe:
        case ReportKind::Keypad:
        case ReportKind::CardLeave:
        case ReportKind::Blocks:
        case ReportKind::Clock: return true;
        case ReportKind::PowerUp:
        case ReportKind::Sectors:
        case ReportKind::AreaRead:
        case ReportKind::AreaUpdate: return false;
    }
    return false;
}

// Bits 3 to 5 hold a code, not seconds: 0x19 has code 3 there and gives 5 seconds. Code 0 and
// codes 5 to 7 mean that the swipe is not repeated.
std::optional<std::chrono::seconds> ResendInterval(std::uint8_t paramBits) {
    switch (paramBits >> param::kResendShift & 7U) {
        case 1: return seconds(1);
        case 2: return seconds(2);
        case 3: return seconds(5);
        case 4: return seconds(10);
        default: return std::nullopt;
    }
}

// Members are initialised in the order the class declares them, so readers_ must be declared
// before states_ and info_, which take its size, and options_ before random_, which takes its
// seed.
VirtualSite::VirtualSite(std::vector<VirtualReader> readers,
                         std::vector<std::optional<VirtualCard>> cards, SiteOptions options,
                         SiteTime start)
    : readers_(std::move(readers)),
      states_(readers_.size()),
      info_(readers_.size()),
      options_(std::move(options)),
      random_(options_.activity.seed),
      start_(start) {
    // Cards go to readers by index. Readers beyond the end of `cards` start without one, and cards
    // beyond the last reader are dropped.
    for (std::size_t i = 0; i < states_.size() && i < cards.size(); ++i) {
        states_[i].card = std::move(cards[i]);
    }
    // ApplyDevice calls localTime without testing it, so it must be set from here on.
    if (!options_.localTime) {
        options_.localTime = HostLocalTime;
    }
    // A negative dwell would make a card leave before its swipe; with 0 it leaves at the same
    // moment.
    options_.activity.dwell = std::max(options_.activity.dwell, std::chrono::milliseconds(0));
    const std::size_t pool = std::min(options_.activity.cardPool, kMostPooledCards);
    cardPool_.reserve(pool);
    // Draws from the same generator as the later events, so another pool size changes the whole
    // course of a site with the same seed.
    for (std::size_t i = 0; i < pool; ++i) {
        cardPool_.push_back(static_cast<std::uint32_t>(random_()));
    }
    free_.reserve(readers_.size());
    // All readers start free, and freeAt mirrors each one's position in free_. SetFree relies on
    // the two agreeing.
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        info_[i].freeAt = free_.size();
        free_.push_back(i);
    }
    const double rate = options_.activity.perSecond;
    // A rate that is zero, negative, infinite or not a number leaves nextEvent_ unset, and the
    // site then acts only on calls and running timers.
    if (std::isfinite(rate) && rate > 0) {
        perSecond_ = std::min(rate, kMostPerSecond);
        // At 4 events per second the first comes 250 ms after the start.
        eventNumber_ = 1;  // the first one period after the start
        nextEvent_ = EventTime(eventNumber_);
    }
}

// The card of the swipe that is still going on, which is separate from the card placed in the
// reader's field.
std::optional<std::uint32_t> VirtualSite::SwipedCard(std::size_t index) const {
    return info_[index].swiped;
}

// The address in the options overrides the reader's own target host until a network command is
// applied to that reader. The port comes from the options in both cases.
SiteAddress VirtualSite::ReportsTo(std::size_t index) const {
    if (options_.reportsTo && !info_[index].hostSet) {
        return {*options_.reportsTo, options_.reportPort};
    }
    return {readers_[index].targetHost.Value(), options_.reportPort};
}

// Returns a list because machine numbers need not be unique: SetNetParams can give a reader a
// number that another one has.
std::vector<std::size_t> VirtualSite::ReadersWithMachine(std::uint16_t machine) const {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        if (readers_[i].machineNo == machine) {
            found.push_back(i);
        }
    }
    return found;
}

// Searches are answered whatever the destination `to` is; acknowledgements and commands are taken
// only by readers that Reaches accepts for it.
SiteStep VirtualSite::Receive(std::span<const std::uint8_t> datagram, std::uint32_t to) {
    SiteStep step;
    for (Answer& answer : AnswersTo(readers_, datagram)) {
        step.datagrams.push_back({answer.reader, Route::Answer, {}, std::move(answer.bytes)});
    }
    if (datagram.empty()) {
        return step;
    }
    const auto destination = core::Ipv4Address::FromValue(to);
    if (datagram[0] == ToByte(protocol::CommandCode::Ack)) {
        Acknowledge(step, datagram, destination);
    } else if (NetCommandOf(datagram[0])) {
        ApplyNet(step, datagram, destination);
    } else if (DeviceCommandOf(datagram[0])) {
        ApplyDevice(step, datagram, destination);
    }
    return step;
}

void VirtualSite::ApplyDevice(SiteStep& step, std::span<const std::uint8_t> datagram,
                              const core::Ipv4Address& destination) {
    // Read once, so all readers that take this datagram work with the same time.
    const LocalSeconds now = options_.localTime();
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        if (!Reaches(readers_[i], destination)) {
            continue;
        }
        DeviceEvent device = ApplyDatagram(readers_[i], options_.guard, states_[i], datagram, now);
        if (!device.command) {
            continue;  // not for this reader: another machine number, too short to say
        }
        SiteEvent event;
        event.kind = SiteEventKind::Command;
        event.reader = i;
        if (!device.answer.empty()) {
            if (device.command == DeviceCommand::ReadClock) {
                // The clock answer is a report of its own: counted and acknowledged.
                ReaderInfo& info = info_[i];
                ++info.counts.sent;
                // A copy, because the answer itself is moved into the step further down.
                info.awaited.push_back({ReportKind::Clock, device.answer});
                // The oldest report is given up first; an acknowledgement that comes later for it
                // finds nothing.
                if (info.awaited.size() > kAwaitedReports) {
                    info.awaited.erase(info.awaited.begin());
                }
                event.report = ReportKind::Clock;
                event.sequence = SequenceOf(device.answer);
            }
            // The index the answer is about to get, so it has to be taken before the push.
            event.datagram = step.datagrams.size();
            step.datagrams.push_back({i, Route::Answer, {}, std::move(device.answer)});
            // A moved-from vector has no promised content. Clearing it makes the event's answer
            // empty, as the bytes are now found through event.datagram.
            device.answer.clear();
        }
        event.command = std::move(device);
        step.events.push_back(std::move(event));
    }
}

// Each reader reached checks whether it is the one named (serial or machine-number range) and
// takes the new settings; nothing answers them.
void VirtualSite::ApplyNet(SiteStep& step, std::span<const std::uint8_t> datagram,
                           const core::Ipv4Address& destination) {
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        // Tested with the address the reader has before the command; a new address counts from the
        // next datagram.
        if (!Reaches(readers_[i], destination)) {
            continue;
        }
        NetEvent net = ApplyNetParams(readers_[i], options_.guard, datagram);
        // All four network commands write the target host, so ReportsTo follows the reader's own
        // setting from now on.
        if (net.outcome == NetOutcome::Applied) {
            info_[i].hostSet = true;
        }
        if (!net.command) {
            continue;
        }
        SiteEvent event;
        event.kind = SiteEventKind::NetCommand;
        event.reader = i;
        event.net = std::move(net);
        step.events.push_back(std::move(event));
    }
}

void VirtualSite::Acknowledge(SiteStep& step, std::span<const std::uint8_t> datagram,
                              const core::Ipv4Address& destination) {
    if (datagram.size() != protocol::kAckSize) {
        return;
    }
    // Does not stop at the first match, as one datagram may reach several readers that each await
    // a report with the same header.
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        std::vector<Awaited>& awaited = info_[i].awaited;
        if (awaited.empty() || !Reaches(readers_[i], destination)) {
            continue;
        }
        // Reports are kept oldest first, so of several that match, the oldest is settled.
        const auto match = std::find_if(awaited.begin(), awaited.end(), [&](const Awaited& a) {
            return IsAckFor(a.bytes, datagram);
        });
        if (match == awaited.end()) {
            continue;
        }
        // Filled before the erase below, which makes `match` invalid.
        SiteEvent event;
        event.kind = SiteEventKind::Acknowledged;
        event.reader = i;
        event.report = match->kind;
        event.sequence = SequenceOf(match->bytes);
        // Once only: a second acknowledgement of the same report finds nothing to match.
        awaited.erase(match);
        ++info_[i].counts.acknowledged;
        step.events.push_back(std::move(event));
    }
}

SiteStep VirtualSite::PowerUp() {
    SiteStep step;
    step.datagrams.reserve(readers_.size());
    step.events.reserve(readers_.size());
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        Report(step, i, ReportKind::PowerUp, EncodeOwnReport(readers_[i]));
    }
    return step;
}

// Adds one datagram and the event that points to it. The returned reference lets the caller fill
// in the card or keys; it holds only until the next event is added to the step.
SiteEvent& VirtualSite::Report(SiteStep& step, std::size_t index, ReportKind kind,
                               std::vector<std::uint8_t> bytes, bool repeat) {
    ReaderInfo& info = info_[index];
    // Repeats count as sent too, so `sent` can grow faster than the number of distinct reports.
    ++info.counts.sent;
    SiteEvent event;
    event.kind = SiteEventKind::Report;
    event.reader = index;
    event.report = kind;
    event.sequence = HasSequence(kind) ? SequenceOf(bytes) : 0;
    event.repeat = repeat;
    event.datagram = step.datagrams.size();
    // A repeat carries the very bytes of the report already awaited.
    if (IsAcknowledged(kind) && !repeat) {
        info.awaited.push_back({kind, bytes});
        if (info.awaited.size() > kAwaitedReports) {
            info.awaited.erase(info.awaited.begin());
        }
    }
    // Moves the bytes, so the sequence and the awaited copy had to be taken above.
    step.datagrams.push_back({index, Route::Report, ReportsTo(index), std::move(bytes)});
    step.events.push_back(std::move(event));
    return step.events.back();
}

// Counts from the start and not from the event before, so rounding errors do not add up: at 3 per
// second, event 3 falls on one full second. Needs perSecond_ above 0.
SiteTime VirtualSite::EventTime(std::uint64_t number) const {
    const std::chrono::duration<double> offset(static_cast<double>(number) / perSecond_);
    return start_ + std::chrono::round<SiteClock::duration>(offset);
}

// Moves the next automatic event to the first one not more than kOverdue behind `now`.
void VirtualSite::SkipOverdue(SiteTime now) {
    // Positive, because Advance calls this only when an event that lies after the start is more
    // than kOverdue late; the cast to an unsigned number below depends on that.
    const std::chrono::duration<double> since = now - kOverdue - start_;
    // At 2 per second and 10 seconds after the start, 9 seconds times 2 gives event 18, which is
    // due at 9 seconds and so just not too late.
    auto number = static_cast<std::uint64_t>(std::ceil(since.count() * perSecond_));
    // Goes at least one event forward, so the loop in Advance cannot skip to the same event again.
    number = std::max(number, eventNumber_ + 1);
    while (now - EventTime(number) > kOverdue) {
        ++number;  // rounding only: at most a step or two
    }
    eventNumber_ = number;
    nextEvent_ = EventTime(number);
}

std::optional<SiteTime> VirtualSite::NextDue() const {
    std::optional<SiteTime> due = nextEvent_;
    // timers_ is ordered by time first, so its first entry is the earliest. Without an automatic
    // event or a timer the result is empty.
    if (!timers_.empty() && (!due || timers_.begin()->first < *due)) {
        due = timers_.begin()->first;
    }
    return due;
}

// Works through everything due in order of time, each at its own due moment and not at `now`, so
// one late call keeps the order that several earlier calls would have given.
SiteStep VirtualSite::Advance(SiteTime now) {
    SiteStep step;
    for (;;) {
        const bool timerDue = !timers_.empty() && timers_.begin()->first <= now;
        const bool eventDue = nextEvent_ && *nextEvent_ <= now;
        if (timerDue && (!eventDue || timers_.begin()->first <= *nextEvent_)) {
            // A leave due at the same moment as an event goes first, freeing its reader.
            const auto [at, index] = *timers_.begin();
            Timer(step, index, at, now);
        } else if (eventDue) {
            if (now - *nextEvent_ > kOverdue) {
                SkipOverdue(now);
                // Starts over instead of running the new event at once: a timer may be due before
                // it, or it may lie after `now`.
                continue;
            }
            Automatic(step, *nextEvent_);
            ++eventNumber_;
            nextEvent_ = EventTime(eventNumber_);
        } else {
            return step;
        }
    }
}

// `bound` must not be 0; callers that pass the size of a list test first that it is not empty.
std::uint32_t VirtualSite::Below(std::size_t bound) {
    // Plain modulo rather than a distribution: the same seed gives the same site everywhere.
    return static_cast<std::uint32_t>(random_() % bound);
}

void VirtualSite::SetFree(std::size_t index, bool free) {
    ReaderInfo& info = info_[index];
    const bool isFree = info.freeAt != kNone;
    // Asking for the state the reader already has does nothing; adding it twice would put a second
    // copy into free_.
    if (free == isFree) {
        return;
    }
    if (free) {
        info.freeAt = free_.size();
        free_.push_back(index);
        return;
    }
    // The last entry fills the gap, which avoids moving the rest: taking reader 0 out of 0, 1, 2
    // leaves 2, 1. The order of free_ therefore means nothing.
    const std::size_t last = free_.back();
    free_[info.freeAt] = last;
    info_[last].freeAt = info.freeAt;
    free_.pop_back();
    // Must come after the update of the moved entry: if this reader was itself the last one, that
    // update has just written its old position back.
    info.freeAt = kNone;
}

void VirtualSite::Automatic(SiteStep& step, SiteTime at) {
    if (free_.empty()) {
        return;  // every reader holds a card
    }
    // Counts only events that found a free reader. With keypadEvery at 5, the events 5, 10 and so
    // on are keypad entries.
    ++eventsDone_;
    const std::size_t index = free_[Below(free_.size())];
    const unsigned every = options_.activity.keypadEvery;
    if (every != 0 && eventsDone_ % every == 0) {
        // Four to six digits, closed by '#' below.
        std::string keys(4 + Below(3), '0');
        for (char& key : keys) {
            key = static_cast<char>('0' + Below(10));
        }
        keys += '#';
        Keypad(step, index, keys);
        return;
    }
    // Without a pool any 32-bit number may come; with one, the same cards turn up again and again.
    const std::uint32_t card = cardPool_.empty() ? static_cast<std::uint32_t>(random_())
                                                 : cardPool_[Below(cardPool_.size())];
    Swipe(step, index, card, at);
}

// Expects that no swipe is going on at this reader, since it overwrites the swipe's state:
// Automatic picks a free reader, and SwipeCard calls Leave first.
void VirtualSite::Swipe(SiteStep& step, std::size_t index, std::uint32_t card, SiteTime at) {
    const VirtualReader& reader = readers_[index];
    ReaderInfo& info = info_[index];
    std::vector<std::uint8_t> bytes =
        EncodeCardSwipe(ToByte(Old(reader) ? ReportCode::CardSwipeOld : ReportCode::CardSwipe),
                        HeaderOf(reader, ++states_[index].sequence), card);
    info.swiped = card;
    info.leaveAt = at + options_.activity.dwell;
    info.repeatAt.reset();
    // Old models neither repeat a swipe nor report that the card has left, so they only need the
    // leave time.
    if (!Old(reader)) {
        if (const auto interval = ResendInterval(reader.paramBits)) {
            info.repeatAt = at + *interval;
        }
        // Repeats send these stored bytes, and so carry the sequence number of the first report.
        info.swipeReport = bytes;
    }
    SetFree(index, false);
    // Comes after the leave and repeat times are set, because the timer is chosen from them.
    Schedule(index);
    Report(step, index, ReportKind::Swipe, std::move(bytes)).card = card;
}

void VirtualSite::Keypad(SiteStep& step, std::size_t index, std::string_view keys) {
    const VirtualReader& reader = readers_[index];
    // Each key goes out as its character code, so '0' is the byte 0x30.
    const std::vector<std::uint8_t> bytes(keys.begin(), keys.end());
    // The next number is used but not yet stored, so more than 255 keys throw without using it up.
    // The cast makes 0 follow 65535.
    std::vector<std::uint8_t> report = EncodeKeypad(
        ToByte(Old(reader) ? ReportCode::KeypadOld : ReportCode::Keypad),
        HeaderOf(reader, static_cast<std::uint16_t>(states_[index].sequence + 1)), bytes);
    ++states_[index].sequence;  // only once the encoder took the keys
    Report(step, index, ReportKind::Keypad, std::move(report)).keys = std::string(keys);
}

void VirtualSite::Leave(SiteStep& step, std::size_t index) {
    ReaderInfo& info = info_[index];
    // Makes the call harmless when no swipe is going on, which SwipeCard counts on.
    if (!info.swiped) {
        return;
    }
    const std::uint32_t card = *info.swiped;
    info.swiped.reset();
    info.swipeReport.clear();
    info.repeatAt.reset();
    // The timer may still lie ahead when a new swipe ends this one early; left in place, it would
    // end the next swipe too soon.
    if (info.timerAt) {
        timers_.erase({*info.timerAt, index});
        info.timerAt.reset();
    }
    SetFree(index, true);
    const VirtualReader& reader = readers_[index];
    // The swipe has ended and the reader is free by now; only the report is left out for old
    // models and when the setting is off.
    if (Old(reader) || (reader.paramBits & param::kCardLeaveReport) == 0) {
        return;
    }
    const std::array<std::uint8_t, 4> bytes{
        static_cast<std::uint8_t>(card), static_cast<std::uint8_t>(card >> 8),
        static_cast<std::uint8_t>(card >> 16), static_cast<std::uint8_t>(card >> 24)};
    Report(step, index, ReportKind::CardLeave,
           EncodeCardLeave(ToByte(ReportCode::CardLeave),
                           HeaderOf(reader, ++states_[index].sequence), bytes))
        .card = card;
}

// Keeps at most one timer per reader. timerAt holds the time under which it is filed, which is
// needed to find it again for erasing.
void VirtualSite::Schedule(std::size_t index) {
    ReaderInfo& info = info_[index];
    if (info.timerAt) {
        timers_.erase({*info.timerAt, index});
        info.timerAt.reset();
    }
    if (!info.swiped) {
        return;
    }
    // On a tie the leave wins. With a dwell of 5 seconds and a repeat every 2, the timer runs at
    // 2, 4 and 5 seconds.
    const SiteTime at =
        info.repeatAt && *info.repeatAt < info.leaveAt ? *info.repeatAt : info.leaveAt;
    timers_.insert({at, index});
    info.timerAt = at;
}

void VirtualSite::Timer(SiteStep& step, std::size_t index, SiteTime at, SiteTime now) {
    ReaderInfo& info = info_[index];
    // The same comparison as in Schedule, so it tells which of the two times this timer stood for.
    if (!info.repeatAt || *info.repeatAt >= info.leaveAt) {
        Leave(step, index);
        return;
    }
    // The reader's setting as it is now: a command may have changed it while the card stayed.
    const auto interval = ResendInterval(readers_[index].paramBits);
    if (!interval) {
        // Repeats have been turned off: only the leave remains, and Schedule sets the timer for
        // it.
        info.repeatAt.reset();
    } else {
        // A repeat more than a second late is not sent, but the rhythm of the later ones is kept.
        if (now - at <= kOverdue) {
            Report(step, index, ReportKind::Swipe, info.swipeReport, true).card = info.swiped;
        }
        SiteTime next = at + *interval;
        // Jumps by whole intervals to the first repeat less than a second late. With `at` 0, an
        // interval of 2 and `now` 10 seconds, `next` is 2, 7 / 2 + 1 gives 4 intervals, and it
        // becomes 10.
        if (now - next > kOverdue) {
            next += *interval * ((now - kOverdue - next) / *interval + 1);
        }
        info.repeatAt = next;
    }
    Schedule(index);
}

SiteStep VirtualSite::SwipeCard(std::size_t index, std::uint32_t card, SiteTime now) {
    SiteStep step;
    // Ends a swipe still going on, so a card-leave report for the old card stands in the step
    // before the new swipe.
    Leave(step, index);
    Swipe(step, index, card, now);
    return step;
}

SiteStep VirtualSite::SwipePlacedCard(std::size_t index, SiteTime now) {
    const std::optional<VirtualCard>& card = states_[index].card;
    const std::optional<std::uint32_t> number = card ? SwipeNumberOf(*card) : std::nullopt;
    // With no card in the field, or one without a swipe number, nothing is sent and a swipe still
    // going on continues.
    if (!number) {
        return {};
    }
    return SwipeCard(index, *number, now);
}

// Also works while a card is held, and leaves the swipe and its timer alone. More than 255 keys
// throw std::invalid_argument.
SiteStep VirtualSite::PressKeys(std::size_t index, std::string_view keys) {
    SiteStep step;
    Keypad(step, index, keys);
    return step;
}

// Changes only what is in the field: no report is made, and a swipe going on keeps its own number
// and times. An empty `card` clears the field.
void VirtualSite::PlaceCard(std::size_t index, std::optional<VirtualCard> card) {
    states_[index].card = std::move(card);
}

SiteStep VirtualSite::SendBlocks(std::size_t index) {
    DeviceState& state = states_[index];
    if (!state.card) {
        throw std::logic_error("the reader has no card in its field to send blocks of");
    }
    SiteStep step;
    // Unlike a missing card, which is the caller's error, a card the reader cannot see gives an
    // empty step and uses no sequence number.
    if (!IsCardSeen(*state.card)) {
        return step;
    }
    Report(
        step, index, ReportKind::Blocks,
        EncodeCardBlocksReport(readers_[index], ++state.sequence, *state.card, state.readSetting));
    return step;
}

std::uint32_t VirtualSite::CardSerial(std::size_t index) const {
    const std::optional<VirtualCard>& card = states_[index].card;
    // 0 stands for no card, so sector and area reports can be sent with an empty field.
    return card ? CardNumber32(*card) : 0;
}

SiteStep VirtualSite::SendSectors(std::size_t index, std::uint8_t total, std::uint8_t first,
                                  std::uint8_t count, std::span<const std::uint8_t> data) {
    DeviceState& state = states_[index];
    const std::uint32_t card = CardSerial(index);
    SiteStep step;
    // Uses up a sequence number, although a report of this kind is not kept to wait for an
    // acknowledgement.
    Report(
        step, index, ReportKind::Sectors,
        EncodeSectorDataReport(readers_[index], ++state.sequence, total, first, count, card, data));
    return step;
}

SiteStep VirtualSite::SendAreaRead(std::size_t index, std::uint8_t area, std::uint8_t result,
                                   std::span<const std::uint8_t> data) {
    const std::uint32_t card = CardSerial(index);
    SiteStep step;
    // Carries no sequence number, so the reader's counter stays as it is and the event shows 0.
    Report(step, index, ReportKind::AreaRead,
           EncodeCardAreaReadReport(readers_[index], card, area, result, data));
    return step;
}

SiteStep VirtualSite::SendAreaUpdate(std::size_t index, std::uint8_t kind, std::uint8_t area,
                                     std::uint8_t result) {
    const std::uint32_t card = CardSerial(index);
    SiteStep step;
    Report(step, index, ReportKind::AreaUpdate,
           EncodeCardAreaUpdateReport(readers_[index], kind, card, area, result));
    return step;
}

}  // namespace t55::sim
