// A whole site of virtual readers without sockets: searches and commands in, the datagrams and
// events out, acknowledgements matched to the reports they answer, and the swipes, keypad
// entries, repeats and card leaves of automatic activity on a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/HexText.h"
#include "protocol/ClockPassword.h"
#include "protocol/NetParams.h"
#include "protocol/Peripherals.h"
#include "sim/ReaderReports.h"
#include "sim/VirtualSite.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The same guard goes into the site's options and into the target-host command built further down,
// so command and readers agree on it.
constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
// The fake clock's zero point for these tests. Advance and SwipeCard take absolute times, so the
// tests add their offsets to it.
const SiteTime kStart{std::chrono::hours(1000)};
// Resend index 1 (every second) in bits 3 to 5, the card-leave report in bit 2.
constexpr std::uint8_t kEverySecond = 1 << 3;
constexpr std::uint8_t kCardLeave = 0x04;

// Builds a reader whose target host is address .1 of its own /24 network and whose serial ends in
// the machine number, high byte first: machine 2 gives 0, 0, 0, 2. The sequence counter is left at
// its default, from which the first report gets number 1.
VirtualReader Reader(ReaderModel model, core::Ipv4Address address, std::uint16_t machine,
                     std::uint8_t paramBits = 0) {
    VirtualReader reader;
    reader.model = model;
    reader.address = address;
    reader.mask = {255, 255, 255, 0};
    reader.targetHost = {address[0], address[1], address[2], 1};
    reader.machineNo = machine;
    reader.serial = {0, 0, static_cast<std::uint8_t>(machine >> 8),
                     static_cast<std::uint8_t>(machine)};
    reader.paramBits = paramBits;
    return reader;
}

// Three readers: an old model and a cross-gateway one in 10.55.0.0/24, a cross-gateway one in
// 10.56.0.0/24.
std::vector<VirtualReader> ThreeReaders() {
    // The tests name readers by their index in this list, which is one less than the machine
    // number: index 1 is machine 2 at 10.55.0.8. Reordering the list would break their
    // expectations.
    return {Reader(ReaderModel::Old, {10, 55, 0, 7}, 1),
            Reader(ReaderModel::CrossGateway, {10, 55, 0, 8}, 2),
            Reader(ReaderModel::CrossGateway, {10, 56, 0, 9}, 3)};
}

// Without reportsTo, reports go to each reader's own target host, still on port 40000. With it,
// they go to the given address until a command sets a target host.
SiteOptions Options(std::optional<std::uint32_t> reportsTo = std::nullopt) {
    SiteOptions options;
    options.guard = kGuard;
    options.reportsTo = reportsTo;
    options.reportPort = 40000;
    // A fixed local time keeps the clock answer independent of when the test runs.
    options.localTime = [] { return LocalSeconds{seconds(1798000000)}; };
    return options;
}

// The empty list means that no reader has a card for the card data reports. The test of those
// reports builds its site directly for that reason.
VirtualSite Site(std::vector<VirtualReader> readers, SiteOptions options = Options()) {
    return VirtualSite(std::move(readers), {}, std::move(options), kStart);
}

std::uint32_t Address(core::Ipv4Address bytes) {
    return bytes.Value();
}

// Builds the acknowledgement from the report's nine header bytes with the code replaced by 0x69,
// so d1 0a370008 0200 0100 and a card becomes 69 0a370008 0200 0100. The report must have at least
// nine bytes.
Bytes AckOf(const Bytes& report) {
    Bytes ack(report.begin(), report.begin() + 9);
    ack[0] = 0x69;
    return ack;
}

// The pointers refer into the step's own event list, so the step must outlive the result. Passing
// the temporary returned by Receive or Advance would leave them dangling.
std::vector<const SiteEvent*> EventsOf(const SiteStep& step, SiteEventKind kind) {
    std::vector<const SiteEvent*> found;
    for (const SiteEvent& e : step.events) {
        if (e.kind == kind) {
            found.push_back(&e);
        }
    }
    return found;
}

TEST(SimVirtualSite, ASearchIsAnsweredByEveryReaderInOrder) {
    VirtualSite site = Site(ThreeReaders());
    // A search reaches the whole site wherever it is sent: by broadcast, to one reader's address
    // or to loopback. One site serves the three rounds, which also shows that answering changes
    // nothing in the next answers.
    for (const std::uint32_t to : {kSiteBroadcast, Address({10, 55, 0, 7}), 0x7F000001U}) {
        const SiteStep step = site.Receive(Bytes{0xA5}, to);
        ASSERT_EQ(step.datagrams.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(step.datagrams[i].reader, i);
            EXPECT_EQ(step.datagrams[i].route, Route::Answer);
            // The answer is the reader's own report as encoded from its current settings. It
            // raises no event, unlike a command.
            EXPECT_EQ(step.datagrams[i].bytes, EncodeOwnReport(site.Reader(i)));
        }
        EXPECT_TRUE(step.events.empty());
    }
    // The gateway request: cross-gateway models only.
    const SiteStep gateway = site.Receive(Bytes{0xA6}, kSiteBroadcast);
    // Reader 0 is the old model and stays silent, so the answers start at index 1.
    ASSERT_EQ(gateway.datagrams.size(), 2U);
    EXPECT_EQ(gateway.datagrams[0].reader, 1U);
    EXPECT_EQ(gateway.datagrams[1].reader, 2U);
    EXPECT_TRUE(site.Receive(Bytes{}, kSiteBroadcast).datagrams.empty());
}

// Two conditions decide whether a reader acts: the destination must reach it and the machine
// number must be its own or 0, which stands for any machine.
TEST(SimVirtualSite, ACommandActsOnTheReadersItsDestinationReaches) {
    struct Case {
        const char* name;
        std::uint32_t to;
        std::uint16_t machine;
        std::vector<std::size_t> beeping;
    };
    const Case cases[] = {
        {"own address", Address({10, 55, 0, 8}), 0, {1}},
        {"own address, other machine number", Address({10, 55, 0, 8}), 3, {}},
        {"subnet broadcast", Address({10, 55, 0, 255}), 0, {0, 1}},
        {"limited broadcast, one machine number", kSiteBroadcast, 3, {2}},
        {"limited broadcast", kSiteBroadcast, 0, {0, 1, 2}},
        {"no reader's address", Address({10, 55, 0, 9}), 0, {}},
    };
    for (const Case& c : cases) {
        // The site is built anew for each case because the sounds a reader has made stay in its
        // state.
        VirtualSite site = Site(ThreeReaders());
        // The low byte comes first. The machine numbers in the table are below 256, so the high
        // byte can stay 0.
        const protocol::MachineBytes machine{static_cast<std::uint8_t>(c.machine), 0};
        const SiteStep step = site.Receive(protocol::EncodeBeep(machine, 7), c.to);
        EXPECT_TRUE(step.datagrams.empty()) << c.name;
        std::vector<std::size_t> commanded;
        for (const SiteEvent* e : EventsOf(step, SiteEventKind::Command)) {
            commanded.push_back(e->reader);
            EXPECT_EQ(e->command.outcome, Outcome::Applied) << c.name;
        }
        EXPECT_EQ(commanded, c.beeping) << c.name;
        for (std::size_t i = 0; i < site.Size(); ++i) {
            const bool beeped = std::find(c.beeping.begin(), c.beeping.end(), i) != c.beeping.end();
            // The state keeps the argument of the beep command, here 7, so a reader that was
            // reached holds exactly one entry and the others none.
            EXPECT_EQ(site.State(i).sounds, beeped ? Bytes{7} : Bytes{}) << c.name << " " << i;
        }
    }
}

// The clock answer goes where the search answers go, takes the next sequence number, counts as
// sent and is acknowledged like a report.
TEST(SimVirtualSite, TheClockAnswerIsSentCountedAndAcknowledged) {
    VirtualSite site = Site(ThreeReaders());
    // The command is broadcast but carries machine number 2, so reader 1 alone carries it out and
    // answers.
    const SiteStep step = site.Receive(protocol::EncodeReadClock({2, 0}), kSiteBroadcast);
    ASSERT_EQ(step.datagrams.size(), 1U);
    ASSERT_EQ(step.events.size(), 1U);
    const SiteEvent& event = step.events[0];
    EXPECT_EQ(event.kind, SiteEventKind::Command);
    EXPECT_EQ(event.reader, 1U);
    // The event refers to its datagram by position in the same step's list, which is how callers
    // find the bytes that belong to it.
    EXPECT_EQ(event.datagram, 0U);
    // The counter moves on before it is used, so the first number a reader sends is 1, not 0.
    EXPECT_EQ(event.sequence, 1);
    const Bytes& answer = step.datagrams[0].bytes;
    EXPECT_EQ(step.datagrams[0].route, Route::Answer);
    EXPECT_EQ(answer[0], 0xF8);
    // The first count is reports sent, the second reports acknowledged. Sending raises the first
    // at once, and the acknowledgement below raises the second.
    EXPECT_EQ(site.Counts(1), (ReportCounts{1, 0}));

    const SiteStep acked = site.Receive(AckOf(answer), Address({10, 55, 0, 8}));
    ASSERT_EQ(acked.events.size(), 1U);
    EXPECT_EQ(acked.events[0].kind, SiteEventKind::Acknowledged);
    EXPECT_EQ(acked.events[0].report, ReportKind::Clock);
    EXPECT_EQ(acked.events[0].sequence, 1);
    EXPECT_EQ(site.Counts(1), (ReportCounts{1, 1}));
}

TEST(SimVirtualSite, AnAcknowledgementCountsOnceAndOnlyForAReportSent) {
    VirtualSite site = Site(ThreeReaders(), Options(0x7F000001U));
    const SiteStep swiped = site.SwipeCard(1, 0x0B5F2E9C, kStart);
    ASSERT_EQ(swiped.datagrams.size(), 1U);
    const Bytes report = swiped.datagrams[0].bytes;
    const Bytes ack = AckOf(report);
    Bytes otherSequence = ack;
    // Byte 7 is the low byte of the sequence number. The swipe has number 1, so flipping the bit
    // gives 0, which matches no report sent.
    otherSequence[7] ^= 1;
    Bytes longer = ack;
    longer.push_back(0);

    struct Case {
        const char* name;
        Bytes datagram;
        std::uint32_t to;
        std::uint64_t acknowledged;  // after the case
    };
    // The cases share one site and their order matters. The near misses come first and must leave
    // the report waiting, then the true acknowledgement uses it up, and the copies after it must
    // find nothing to match.
    const Case cases[] = {
        {"another sequence number", otherSequence, Address({10, 55, 0, 8}), 0},
        {"ten bytes", longer, Address({10, 55, 0, 8}), 0},
        {"to another reader's address", ack, Address({10, 56, 0, 9}), 0},
        {"the acknowledgement", ack, Address({10, 55, 0, 8}), 1},
        {"the same again", ack, Address({10, 55, 0, 8}), 1},
        {"the same by broadcast", ack, kSiteBroadcast, 1},
    };
    for (const Case& c : cases) {
        const SiteStep step = site.Receive(c.datagram, c.to);
        EXPECT_TRUE(step.datagrams.empty()) << c.name;
        EXPECT_EQ(site.Counts(1).acknowledged, c.acknowledged) << c.name;
        const auto acks = EventsOf(step, SiteEventKind::Acknowledged);
        // The expectation hangs on the case's name, so renaming that row of the table means
        // changing this text as well.
        const bool counted = std::string(c.name) == "the acknowledgement";
        ASSERT_EQ(acks.size(), counted ? 1U : 0U) << c.name;
        if (counted) {
            EXPECT_EQ(acks[0]->reader, 1U);
            EXPECT_EQ(acks[0]->report, ReportKind::Swipe);
            EXPECT_EQ(acks[0]->sequence, 1);
        }
    }
    EXPECT_EQ(site.Counts(1).sent, 1U);
    // Counts are kept per reader, so the traffic of reader 1 leaves those of reader 0 at zero.
    EXPECT_EQ(site.Counts(0), (ReportCounts{}));
}

TEST(SimVirtualSite, ARepeatedSwipeIsAcknowledgedOnce) {
    VirtualSite site =
        Site({Reader(ReaderModel::CrossGateway, {10, 55, 0, 8}, 2, kEverySecond)}, Options());
    // The bytes are copied out because the step they belong to is a temporary that ends with this
    // statement.
    const Bytes report = site.SwipeCard(0, 0x0B5F2E9C, kStart).datagrams.at(0).bytes;
    EXPECT_EQ(site.Advance(kStart + seconds(1)).events.size(), 1U);
    EXPECT_EQ(site.Advance(kStart + seconds(2)).events.size(), 1U);
    const std::uint32_t to = Address({10, 55, 0, 8});
    for (int ack = 0; ack < 3; ++ack) {
        // The swipe and its two repeats are the same datagram with the same sequence number, so
        // they wait for a single acknowledgement. A console answers each of the three, and the
        // second and third answers must be ignored: 3 sent, 1 acknowledged.
        EXPECT_EQ(site.Receive(AckOf(report), to).events.size(), ack == 0 ? 1U : 0U) << ack;
    }
    EXPECT_EQ(site.Counts(0), (ReportCounts{3, 1}));
}

TEST(SimVirtualSite, OnlyTheLatestReportsAreAwaited) {
    VirtualSite site = Site(ThreeReaders(), Options(0x7F000001U));
    std::vector<Bytes> reports;
    // One report more than a reader keeps waiting for pushes out the oldest. Each key entry takes
    // a new sequence number, so the acknowledgements can be told apart.
    for (std::size_t i = 0; i < kAwaitedReports + 1; ++i) {
        reports.push_back(site.PressKeys(1, "12#").datagrams.at(0).bytes);
    }
    const std::uint32_t to = Address({10, 55, 0, 8});
    // Report 0 has been dropped, report 1 is now the oldest still awaited and the last one the
    // newest, so both ends of the window are checked.
    EXPECT_TRUE(site.Receive(AckOf(reports[0]), to).events.empty());
    EXPECT_EQ(site.Receive(AckOf(reports[1]), to).events.size(), 1U);
    EXPECT_EQ(site.Receive(AckOf(reports.back()), to).events.size(), 1U);
    EXPECT_EQ(site.Counts(1), (ReportCounts{kAwaitedReports + 1, 2}));
}

// One expected or observed report. The time is the offset from kStart, not a point on the site's
// clock.
struct Timed {
    milliseconds at;
    ReportKind kind;
    bool repeat;
    std::uint16_t sequence;
};

// Comparing two vectors of Timed in EXPECT_EQ needs this operator.
bool operator==(const Timed& a, const Timed& b) {
    return a.at == b.at && a.kind == b.kind && a.repeat == b.repeat && a.sequence == b.sequence;
}

// Lets gtest print a mismatch as times and sequence numbers instead of raw object bytes.
std::ostream& operator<<(std::ostream& out, const Timed& t) {
    return out << "{" << t.at.count() << " ms, kind " << static_cast<int>(t.kind)
               << (t.repeat ? ", repeat" : "") << ", seq " << t.sequence << "}";
}

// One card swiped at the start by hand, its dwell 3 s, the site advanced in steps of 250 ms.
TEST(SimVirtualSite, ASwipedCardRepeatsAndLeavesAsTheReadersSettingsSay) {
    struct Case {
        const char* name;
        ReaderModel model;
        std::uint8_t paramBits;
        std::vector<Timed> after;  // the reports after the swipe
    };
    const auto swipe = ReportKind::Swipe;
    const auto leave = ReportKind::CardLeave;
    // With a dwell of 3 s, a repeat every second goes at 1 s and 2 s, and at 3 s the leave takes
    // its place. Every 2 s leaves room for one repeat, since the next would fall at 4 s. Repeats
    // keep sequence number 1, while the leave is a new report and takes 2. The old model sends
    // neither, whatever its bits say.
    const Case cases[] = {
        {"every second, with leave",
         ReaderModel::CrossGateway,
         kEverySecond | kCardLeave,
         {{milliseconds(1000), swipe, true, 1},
          {milliseconds(2000), swipe, true, 1},
          {milliseconds(3000), leave, false, 2}}},
        {"every 2 s, no leave", ReaderModel::CrossGateway, 2 << 3, {{seconds(2), swipe, true, 1}}},
        {"every 5 s: not within the dwell",
         ReaderModel::CrossGateway,
         3 << 3 | kCardLeave,
         {{seconds(3), leave, false, 2}}},
        {"index 5 names no interval", ReaderModel::CrossGateway, 5 << 3, {}},
        {"never", ReaderModel::CrossGateway, kCardLeave, {{seconds(3), leave, false, 2}}},
        {"old model", ReaderModel::Old, kEverySecond | kCardLeave, {}},
    };
    for (const Case& c : cases) {
        SiteOptions options = Options(0x7F000001U);
        options.activity.dwell = seconds(3);
        VirtualSite site = Site({Reader(c.model, {10, 55, 0, 8}, 2, c.paramBits)}, options);
        const SiteStep swiped = site.SwipeCard(0, 0x0B5F2E9C, kStart);
        ASSERT_EQ(swiped.events.size(), 1U) << c.name;
        const Bytes report = swiped.datagrams.at(0).bytes;
        // The model decides the swipe's code: the old one uses C1, the layout with a filler byte,
        // and the cross-gateway one D1.
        EXPECT_EQ(report[0], c.model == ReaderModel::Old ? 0xC1 : 0xD1) << c.name;
        EXPECT_EQ(swiped.datagrams[0].to, (SiteAddress{0x7F000001U, 40000})) << c.name;
        EXPECT_EQ(swiped.events[0].card, 0x0B5F2E9CU) << c.name;
        EXPECT_EQ(site.SwipedCard(0), 0x0B5F2E9CU) << c.name;

        std::vector<Timed> after;
        // Steps of 250 ms land exactly on whole seconds, so the recorded time is the due time.
        // Running on to 12 s, far past the dwell, shows that nothing follows once the card has
        // left.
        for (milliseconds t{250}; t <= seconds(12); t += milliseconds(250)) {
            const SiteStep step = site.Advance(kStart + t);
            for (const SiteEvent& e : step.events) {
                ASSERT_EQ(e.kind, SiteEventKind::Report) << c.name;
                after.push_back({t, e.report, e.repeat, e.sequence});
                const Bytes& bytes = step.datagrams.at(*e.datagram).bytes;
                if (e.repeat) {
                    EXPECT_EQ(bytes, report) << c.name << ": a repeat is the very same datagram";
                } else {
                    EXPECT_EQ(core::BytesToHex(bytes),
                              "df0a370008020002000004"
                              "9c2e5f0b")
                        << c.name;
                }
                EXPECT_EQ(e.card, 0x0B5F2E9CU) << c.name;
            }
            // The card is gone when the dwell ends even where no leave is reported, as with the
            // old model or with the leave bit clear.
            if (t == seconds(3)) {
                EXPECT_EQ(site.SwipedCard(0), std::nullopt) << c.name;
            }
        }
        EXPECT_EQ(after, c.after) << c.name;
        // Without automatic events and without a card there is no timer left, so a caller has
        // nothing to wait for.
        EXPECT_EQ(site.NextDue(), std::nullopt) << c.name;
        // Repeats count as sent although they take no new sequence number: the first case ends at
        // 1 + 3 = 4.
        EXPECT_EQ(site.Counts(0).sent, 1 + c.after.size()) << c.name;
    }
}

TEST(SimVirtualSite, SwipingAgainLetsTheCardInTheFieldLeaveFirst) {
    SiteOptions options = Options(0x7F000001U);
    VirtualSite site =
        Site({Reader(ReaderModel::CrossGateway, {10, 55, 0, 8}, 2, kCardLeave)}, options);
    site.SwipeCard(0, 0x11223344, kStart);
    // This swipe comes while the first card is still in the field. One step returns both reports,
    // the leave of the old card with number 2 ahead of the new swipe with number 3, so a console
    // sees the cards in a consistent order.
    const SiteStep again = site.SwipeCard(0, 0x55667788, kStart + seconds(1));
    ASSERT_EQ(again.events.size(), 2U);
    EXPECT_EQ(again.events[0].report, ReportKind::CardLeave);
    EXPECT_EQ(again.events[0].card, 0x11223344U);
    EXPECT_EQ(again.events[0].sequence, 2);
    EXPECT_EQ(again.events[1].report, ReportKind::Swipe);
    EXPECT_EQ(again.events[1].sequence, 3);
    EXPECT_EQ(site.SwipedCard(0), 0x55667788U);
    // The first card's leave is no longer due; the second leaves after its own dwell.
    EXPECT_EQ(site.NextDue(), kStart + seconds(1) + options.activity.dwell);
}

// What RunFor saw of the fresh reports, with repeats left out. The first two lists run in
// parallel, one entry for each report.
struct Activity {
    std::vector<std::size_t> readers;  // of each report, in order
    std::vector<ReportKind> kinds;
    std::vector<std::string> keys;
    std::map<std::size_t, std::vector<std::uint16_t>> sequences;  // per reader, in order
    std::size_t swipedAtMost = 0;                                 // readers holding a card
};

// Advances from one step after kStart up to and including the limit. It counts from kStart on each
// call, so it expects a site whose clock has not been moved on yet.
Activity RunFor(VirtualSite& site, milliseconds until, milliseconds step) {
    Activity activity;
    for (milliseconds t = step; t <= until; t += step) {
        const SiteStep got = site.Advance(kStart + t);
        for (const SiteEvent& e : got.events) {
            // A repeat carries the number of the swipe it repeats, so recording it would break the
            // check that each reader's numbers rise by one.
            if (e.repeat) {
                continue;
            }
            activity.readers.push_back(e.reader);
            activity.kinds.push_back(e.report);
            if (e.report == ReportKind::Keypad) {
                activity.keys.push_back(e.keys);
            }
            activity.sequences[e.reader].push_back(e.sequence);
            const Bytes& bytes = got.datagrams.at(*e.datagram).bytes;
            // Holds the event against the datagram: the sequence number stands in bytes 7 and 8,
            // low byte first. The shift binds tighter than the OR, so no parentheses are needed.
            EXPECT_EQ(bytes[7] | bytes[8] << 8, e.sequence);
        }
        std::size_t swiped = 0;
        for (std::size_t i = 0; i < site.Size(); ++i) {
            // The holders are counted after the step's events, so cards that left during the step
            // no longer count.
            swiped += site.SwipedCard(i) ? 1U : 0U;
        }
        activity.swipedAtMost = std::max(activity.swipedAtMost, swiped);
    }
    return activity;
}

std::vector<VirtualReader> ManyReaders(std::size_t count, std::uint8_t paramBits) {
    std::vector<VirtualReader> readers;
    for (std::size_t i = 0; i < count; ++i) {
        const auto model = i % 3 == 0 ? ReaderModel::Old : ReaderModel::CrossGateway;
        readers.push_back(Reader(
            model,
            {10, 55, static_cast<std::uint8_t>(i / 200), static_cast<std::uint8_t>(i % 200 + 2)},
            static_cast<std::uint16_t>(i + 1), paramBits));
    }
    return readers;
}

// A keypadEvery of 0 turns keypad entries off, so the automatic events are swipes. The pool of
// four cards is small enough for cards to recur.
SiteOptions ActivityOptions(double perSecond, milliseconds dwell, unsigned keypadEvery,
                            std::uint32_t seed = 1) {
    SiteOptions options = Options(0x7F000001U);
    options.activity.perSecond = perSecond;
    options.activity.dwell = dwell;
    options.activity.keypadEvery = keypadEvery;
    options.activity.cardPool = 4;
    options.activity.seed = seed;
    return options;
}

TEST(SimVirtualSite, AutomaticEventsAreEvenlySpacedAndOneInNIsAKeypadEntry) {
    VirtualSite site = Site(ManyReaders(50, kCardLeave), ActivityOptions(10, seconds(1), 4));
    // Ten events a second are 100 ms apart, and the first is due one full spacing after the start,
    // not at the start itself.
    EXPECT_EQ(site.NextDue(), kStart + milliseconds(100));
    // Stepping at the spacing: one event each step, in order.
    Activity activity = RunFor(site, seconds(2), milliseconds(100));
    std::size_t keypads = 0;
    std::size_t swipes = 0;
    // Card leaves are in the list too but are counted as neither, so the two sums cover the
    // automatic events alone.
    for (std::size_t n = 0; n < activity.kinds.size(); ++n) {
        keypads += activity.kinds[n] == ReportKind::Keypad ? 1U : 0U;
        swipes += activity.kinds[n] == ReportKind::Swipe ? 1U : 0U;
    }
    // 20 events, the 4th, 8th, ... keypad entries; the leaves of the cards swiped in the first
    // second come on top (cross-gateway readers only).
    EXPECT_EQ(keypads, 5U);
    EXPECT_EQ(swipes, 15U);
    for (const std::string& keys : activity.keys) {
        // An entry is four to six digits closed by '#', which makes five to seven characters.
        EXPECT_GE(keys.size(), 5U) << keys;
        EXPECT_LE(keys.size(), 7U) << keys;
        EXPECT_EQ(keys.back(), '#') << keys;
        EXPECT_TRUE(std::all_of(keys.begin(), keys.end() - 1, [](char k) {
            return k >= '0' && k <= '9';
        })) << keys;
    }
    for (const auto& [reader, sequences] : activity.sequences) {
        for (std::size_t n = 0; n < sequences.size(); ++n) {
            // Swipes, keypad entries and leaves of one reader draw on the same counter, so their
            // numbers together run 1, 2, 3 without a gap.
            EXPECT_EQ(sequences[n], n + 1) << "reader " << reader;
        }
    }
    EXPECT_LE(activity.swipedAtMost, 10U);  // a card stays 1 s, 10 events a second

    // The same seed gives the same events, another seed others.
    VirtualSite same = Site(ManyReaders(50, kCardLeave), ActivityOptions(10, seconds(1), 4));
    // The order in which readers are picked stands for the whole run here. It depends on the seed,
    // so a change in how random numbers are drawn may alter it, but two sites with the same seed
    // must still agree.
    EXPECT_EQ(RunFor(same, seconds(2), milliseconds(100)).readers, activity.readers);
    VirtualSite other = Site(ManyReaders(50, kCardLeave), ActivityOptions(10, seconds(1), 4, 2));
    EXPECT_NE(RunFor(other, seconds(2), milliseconds(100)).readers, activity.readers);
}

TEST(SimVirtualSite, AutomaticSwipesAvoidReadersHoldingACardAndSkipWhenAllDo) {
    // Five readers, ten swipes a second, cards staying a minute: five swipes, then none.
    VirtualSite site = Site(ManyReaders(5, 0), ActivityOptions(10, seconds(60), 0));
    // In 3 s, 30 events fall due. The first five fill the readers, and the other 25 find no free
    // one and are dropped. The steps are half the spacing, so some of them bring nothing.
    const Activity activity = RunFor(site, seconds(3), milliseconds(50));
    // Five reports from five different readers: no reader was picked again while it held a card.
    EXPECT_EQ(std::set<std::size_t>(activity.readers.begin(), activity.readers.end()).size(), 5U);
    EXPECT_EQ(activity.readers.size(), 5U);
    EXPECT_EQ(activity.swipedAtMost, 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(site.SwipedCard(i)) << i;
        // A skipped event takes no sequence number, so each reader stands at 1 after its one
        // swipe.
        EXPECT_EQ(site.State(i).sequence, 1) << i;
    }
    // The cards come from a pool of four.
    std::set<std::uint32_t> cards;
    for (std::size_t i = 0; i < 5; ++i) {
        cards.insert(*site.SwipedCard(i));
    }
    // Five readers drawing from four cards must share at least one. The draw may use fewer than
    // four, hence an upper bound.
    EXPECT_LE(cards.size(), 4U);
}

TEST(SimVirtualSite, OverdueEventsAndRepeatsAreSkippedNotSentInABurst) {
    // 100 events a second over 400 readers, resend every second, cards staying a minute; the
    // caller comes back after 10 s: only the last second's events go out.
    VirtualSite site = Site(ManyReaders(400, kEverySecond), ActivityOptions(100, seconds(60), 0));
    // The step mixes automatic swipes and repeats, and the limits on the two differ, so they are
    // counted apart.
    const auto fresh = [](const SiteStep& step) {
        return std::count_if(step.events.begin(), step.events.end(),
                             [](const SiteEvent& e) { return !e.repeat; });
    };
    const auto repeats = [](const SiteStep& step) {
        return std::count_if(step.events.begin(), step.events.end(),
                             [](const SiteEvent& e) { return e.repeat; });
    };
    // From 9 s to 10 s; only the swipe of 9 s is old enough for a repeat.
    const SiteStep late = site.Advance(kStart + seconds(10));
    // At 10 ms spacing, the second from 9.00 s to 10.00 s holds 101 events because both ends
    // count. The 899 due before it are dropped.
    EXPECT_EQ(fresh(late), 101);
    // The repeat due at 10 s is sent if a cross-gateway reader took the swipe of 9 s, but not if
    // an old model did, so either 0 or 1 is right.
    EXPECT_LE(repeats(late), 1);
    // Back in step: the next 10 ms bring one event.
    EXPECT_EQ(fresh(site.Advance(kStart + seconds(10) + milliseconds(10))), 1);

    // A card's repeats: one an hour late, only the last due goes.
    SiteOptions options = Options(0x7F000001U);
    // The dwell must be longer than the hour skipped below, or the card would have left before the
    // late repeat.
    options.activity.dwell = std::chrono::hours(2);
    VirtualSite one =
        Site({Reader(ReaderModel::CrossGateway, {10, 55, 0, 8}, 2, kEverySecond)}, options);
    one.SwipeCard(0, 1, kStart);
    const SiteStep hour = one.Advance(kStart + std::chrono::hours(1));
    // In an hour 3600 repeats fell due, and one datagram stands for them. The next due time stays
    // on the swipe's own seconds, at 3601 s, so the caller does not fall behind again.
    ASSERT_EQ(hour.events.size(), 1U);
    EXPECT_TRUE(hour.events[0].repeat);
    EXPECT_EQ(one.NextDue(), kStart + std::chrono::hours(1) + seconds(1));
}

TEST(SimVirtualSite, ReportsGoToTheGivenAddressUntilACommandSetsTheTargetHost) {
    protocol::TargetHostBatch batch;
    batch.firstMachineNo = "2";
    batch.lastMachineNo = "2";
    batch.hostIp = {"10", "55", "0", "200"};
    const Bytes setHost = protocol::EncodeSetTargetHostRange(
        protocol::TargetHostValuesOf(core::TargetHostDialog::CrossGateway, batch), kGuard);

    struct Case {
        const char* name;
        std::optional<std::uint32_t> reportsTo;
        SiteAddress before;
    };
    const Case cases[] = {
        {"given", 0x7F000001U, {0x7F000001U, 40000}},
        {"unset: the reader's target host", std::nullopt, {Address({10, 55, 0, 1}), 40000}},
    };
    for (const Case& c : cases) {
        VirtualSite site = Site(ThreeReaders(), Options(c.reportsTo));
        EXPECT_EQ(site.ReportsTo(1), c.before) << c.name;
        EXPECT_EQ(site.PressKeys(1, "1#").datagrams.at(0).to, c.before) << c.name;
        const SiteStep step = site.Receive(setHost, kSiteBroadcast);
        ASSERT_EQ(EventsOf(step, SiteEventKind::NetCommand).size(), 1U) << c.name;
        const SiteAddress host{Address({10, 55, 0, 200}), 40000};
        EXPECT_EQ(site.ReportsTo(1), host) << c.name;
        EXPECT_EQ(site.PressKeys(1, "1#").datagrams.at(0).to, host) << c.name;
        // The reader of the other model is not in the command's range of its own.
        EXPECT_EQ(site.ReportsTo(0).address, c.reportsTo.value_or(Address({10, 55, 0, 1})))
            << c.name;
    }
}

TEST(SimVirtualSite, NextDueIsTheEarliestOfTheNextEventAndTheCardsTimers) {
    // With default activity there are no automatic events, so the site has nothing due and an hour
    // passes without a report.
    VirtualSite idle = Site(ThreeReaders());
    EXPECT_EQ(idle.NextDue(), std::nullopt);
    EXPECT_TRUE(idle.Advance(kStart + std::chrono::hours(1)).events.empty());

    // Half an event a second puts automatic events at 2 s, 4 s and so on. The reader's index 2
    // repeats a swipe every 2 s, so a swipe at 0.5 s repeats at 2.5 s and 4.5 s, and its dwell
    // ends at 10.5 s.
    SiteOptions options = ActivityOptions(0.5, seconds(10), 0);
    VirtualSite site =
        Site({Reader(ReaderModel::CrossGateway, {10, 55, 0, 8}, 2, 2 << 3)}, options);
    EXPECT_EQ(site.NextDue(), kStart + seconds(2));
    site.SwipeCard(0, 7, kStart + milliseconds(500));
    // The first automatic event (skipped: the only reader holds a card) comes before the
    // swipe's first repeat.
    EXPECT_EQ(site.NextDue(), kStart + seconds(2));
    // The skipped event still uses up its turn. If it stayed due, NextDue would keep naming 2 s
    // and a caller sleeping until then would spin.
    EXPECT_TRUE(site.Advance(kStart + seconds(2)).events.empty());
    EXPECT_EQ(site.NextDue(), kStart + milliseconds(2500));
    EXPECT_TRUE(site.Advance(kStart + milliseconds(2500)).events.at(0).repeat);
    // After the repeat at 2.5 s the next one is due at 4.5 s, so the automatic event at 4 s is now
    // the earliest.
    EXPECT_EQ(site.NextDue(), kStart + seconds(4));
}

TEST(SimVirtualSite, CardDataReportsTakeTheNextSequenceNumber) {
    // Cards belong to readers by index. The list may be shorter than that of the readers: here
    // reader 0 has an empty entry, reader 1 a card and reader 2 no entry.
    std::vector<std::optional<VirtualCard>> cards(2);
    cards[1] = MakeCard("t5577", {}, {0, 0, 0, 2}, "").card;
    VirtualSite site(ThreeReaders(), cards, Options(0x7F000001U), kStart);
    // Sending card data needs a card, and a reader without one throws instead of sending an empty
    // report.
    EXPECT_THROW(site.SendBlocks(0), std::logic_error);
    const SiteStep blocks = site.SendBlocks(1);
    ASSERT_EQ(blocks.events.size(), 1U);
    EXPECT_EQ(blocks.events[0].report, ReportKind::Blocks);
    EXPECT_EQ(blocks.events[0].sequence, 1);
    EXPECT_EQ(blocks.datagrams[0].bytes[0], 0xD5);
    const SiteStep sectors = site.SendSectors(1, 1, 0, 0, {});
    EXPECT_EQ(sectors.events.at(0).sequence, 2);
    // An area read goes out with sequence number 0 and leaves the counter at 2, so it is the
    // exception among these reports.
    EXPECT_EQ(site.SendAreaRead(1, 1, 0, {}).events.at(0).sequence, 0);
    EXPECT_EQ(site.State(1).sequence, 2);
    // The blocks report is acknowledged; the sectors are not awaited.
    const std::uint32_t to = Address({10, 55, 0, 8});
    EXPECT_EQ(site.Receive(AckOf(sectors.datagrams[0].bytes), to).events.size(), 0U);
    EXPECT_EQ(site.Receive(AckOf(blocks.datagrams[0].bytes), to).events.size(), 1U);
    // The three sent are blocks, sectors and area read. The area read counts although it took no
    // number, and the sectors count although no acknowledgement is awaited.
    EXPECT_EQ(site.Counts(1), (ReportCounts{3, 1}));
}

TEST(SimVirtualSite, ResendIntervalsOfTheIndexes) {
    // Indexes 1 to 4 name an interval. Index 0 and 5 to 7 give none, which means that a swipe is
    // not repeated.
    const std::optional<seconds> expected[8] = {std::nullopt, seconds(1),  seconds(2),
                                                seconds(5),   seconds(10), std::nullopt,
                                                std::nullopt, std::nullopt};
    // The index sits in bits 3 to 5, and 0xC7 sets the five bits around it. Index 1 becomes 0x08 |
    // 0xC7 = 0xCF and must still give one second.
    for (unsigned index = 0; index < 8; ++index) {
        // The other bits of the parameter byte do not count.
        EXPECT_EQ(ResendInterval(static_cast<std::uint8_t>(index << 3 | 0xC7)), expected[index])
            << index;
    }
}

}  // namespace
}  // namespace t55::sim
