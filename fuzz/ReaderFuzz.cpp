// Fuzz target: arbitrary datagrams to three virtual readers (a two-line display with a T5557 in
// password mode whose password block is locked, a four-line display with a T5577, and one with
// no card, an old model), their states and network settings kept across inputs; the GBK
// conversions on arbitrary bytes, and the same bytes read as a reader definition. Then the same
// bytes drive a small site of mixed readers with its activity on, built anew for each input so
// that an input replays alike: the bytes as one datagram, then as a script of steps (time moving
// on, swipes, keys, datagrams, acknowledgements of reports sent, blocks reports), each step's
// reports, counts and sequence numbers checked against what the site promises.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CardCommands.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/GbkText.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"
#include "sim/VirtualSite.h"

namespace {

constexpr t55::protocol::WriteGuard kGuard{0x55, 0xAA, 0x5A, 0xA5};

struct Reader {
    t55::sim::VirtualReader reader;
    t55::sim::DeviceState state;
    std::optional<t55::sim::VirtualCard> placed;  // the card as placed, for what must not change
};

t55::sim::VirtualCard MakeCard(std::string_view type, const std::vector<t55::sim::CardItem>& items,
                               const std::array<std::uint8_t, 4>& serial) {
    const t55::sim::ParsedCard parsed = t55::sim::MakeCard(type, items, serial, "");
    if (!parsed.card) {
        std::abort();
    }
    return *parsed.card;
}

std::vector<Reader>& Readers() {
    static std::vector<Reader> readers = [] {
        std::vector<Reader> list(4);
        list[0].reader.address = {10, 55, 0, 7};
        list[0].reader.machineNo = 1;
        list[0].reader.serial = {0, 0, 0, 1};
        list[0].placed =
            MakeCard("t5557", {{"config", "000880F8"}, {"password", "5A3C9E71"}, {"locked", "7"}},
                     {0, 0, 0, 1});
        list[1].reader.address = {10, 55, 0, 8};
        list[1].reader.machineNo = 2;
        list[1].reader.serial = {0, 0, 0, 2};
        list[1].reader.display = t55::protocol::DisplayKind::FourLine;
        list[1].placed = MakeCard("t5577", {}, {0, 0, 0, 2});
        list[2].reader.address = {10, 55, 0, 9};
        list[2].reader.machineNo = 3;
        list[3].reader.model = t55::sim::ReaderModel::Old;
        list[3].reader.address = {10, 55, 0, 10};
        list[3].reader.machineNo = 4;
        list[3].reader.serial = {0, 0, 0, 4};
        for (Reader& r : list) {
            r.state.card = r.placed;
        }
        return list;
    }();
    return readers;
}

// Throws (and so aborts the run with the input kept) on a text that is no valid UTF-8.
void RequireUtf8(const std::string& text) {
    if (nlohmann::json(text).dump().empty()) {
        std::abort();
    }
}

// Aborts, and so keeps the input, naming the line of the check that failed.
void Require(bool holds, unsigned line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "ReaderFuzz.cpp:%u: check failed\n", line);
        std::abort();
    }
}

// What a reader sends back must be what the console reads as the answer to that command.
void CheckAnswer(std::span<const std::uint8_t> datagram, const std::vector<std::uint8_t>& answer) {
    if (answer.empty()) {
        return;
    }
    namespace result = t55::protocol::cardResult;
    using t55::protocol::CommandCode;
    using t55::protocol::ReportCode;
    using t55::protocol::ToByte;
    switch (datagram[0]) {
        case ToByte(CommandCode::SetReadBlocks):
            Require(answer.size() == 8 && answer[0] == ToByte(ReportCode::SetReadBlocksResult) &&
                    answer[7] == 0);
            return;
        case ToByte(CommandCode::ReadBlocks):
            Require(answer.size() >= result::kSize && answer.size() <= result::kSize + 48 &&
                    answer.size() == result::kCardNumber + answer[result::kByteCount]);
            Require(answer[0] == datagram[0] && answer[result::kStatus] <= 4);
            return;
        case ToByte(CommandCode::WriteConfigBlock):
        case ToByte(CommandCode::WriteBlocks):
        case ToByte(CommandCode::ChangeCardPassword):
            Require(answer.size() == result::kSize && answer[0] == datagram[0] &&
                    answer[result::kStatus] <= 4);
            return;
        default: Require(answer.size() == 16 && answer[0] == ToByte(ReportCode::Clock)); return;
    }
}

// The input, read byte by byte; zeros once it is used up.
class Script {
public:
    explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Done() const { return at_ >= bytes_.size(); }
    std::uint8_t Byte() { return Done() ? 0 : bytes_[at_++]; }
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const std::size_t taken = std::min(count, bytes_.size() - std::min(at_, bytes_.size()));
        const std::span<const std::uint8_t> part = bytes_.subspan(at_, taken);
        at_ += taken;
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Five generated readers (old and cross-gateway, resend indexes 0 to 4, card leave on and off)
// and one that never repeats although its card-leave report is on.
const std::vector<t55::sim::VirtualReader>& SiteReaders() {
    static const std::vector<t55::sim::VirtualReader> readers = [] {
        std::vector<t55::sim::VirtualReader> list = t55::sim::GenerateReaders(6, {});
        list[5].paramBits = 0x3D;  // beep, card leave, resend index 7
        return list;
    }();
    return readers;
}

class SiteCheck {
public:
    explicit SiteCheck(std::span<const std::uint8_t> data)
        : script_(data),
          options_(Options(script_)),
          automatic_(options_.activity.perSecond > 0),
          site_(SiteReaders(), Cards(), options_, kStart),
          counts_(site_.Size()),
          sequences_(site_.Size(), 0),
          lastSwipe_(site_.Size()) {}

    void Run(std::span<const std::uint8_t> datagram) {
        if (script_.Byte() % 2 == 1) {
            Checked(site_.PowerUp(), true);
        }
        Checked(site_.Receive(datagram, t55::sim::kSiteBroadcast), false);
        // Every step takes at least one byte, so a script of at most a few hundred ends soon.
        while (!script_.Done()) {
            Step();
        }
        // Long after the script: without automatic events, every swiped card has left.
        now_ += std::chrono::seconds(700);
        Advanced();
        for (std::size_t i = 0; i < site_.Size() && !automatic_; ++i) {
            Require(!site_.SwipedCard(i));
        }
    }

private:
    static constexpr t55::sim::SiteTime kStart{std::chrono::hours(1)};

    static std::vector<std::optional<t55::sim::VirtualCard>> Cards() {
        return {std::nullopt, MakeCard("t5577", {}, {0, 0, 0, 2})};
    }

    static t55::sim::SiteOptions Options(Script& script) {
        t55::sim::SiteOptions options;
        options.guard = kGuard;
        const std::uint8_t flags = script.Byte();
        if (flags % 2 == 1) {
            options.reportsTo = 0x7F000001U;
        }
        // Up to 100 events a second keeps one input's steps cheap.
        options.activity.perSecond = (flags >> 1) % 101 / (flags >= 128 ? 4.0 : 1.0);
        options.activity.dwell = std::chrono::milliseconds(script.Byte() * 20);
        options.activity.keypadEvery = script.Byte() % 6;
        options.activity.cardPool = script.Byte() % 20;
        options.activity.seed = script.Byte();
        options.localTime = [] { return t55::sim::LocalSeconds{std::chrono::seconds(1798000000)}; };
        return options;
    }

    std::uint32_t Destination() {
        const std::uint8_t choice = script_.Byte();
        const t55::sim::VirtualReader& reader = site_.Reader(choice % site_.Size());
        switch (choice >> 4 & 3) {
            case 0: return t55::sim::kSiteBroadcast;
            case 1: return reader.address.Value();
            case 2: return reader.address.Value() | ~reader.mask.Value();
            default: {
                const auto bytes = script_.Bytes(4);
                std::uint32_t value = 0;
                for (const std::uint8_t b : bytes) {
                    value = value << 8 | b;
                }
                return value;
            }
        }
    }

    void Step() {
        const std::uint8_t op = script_.Byte();
        const std::size_t reader = script_.Byte() % site_.Size();
        switch (op % 8) {
            case 0:
                now_ += std::chrono::milliseconds(script_.Byte() * 8);
                Advanced();
                return;
            case 1:
                if (const auto due = site_.NextDue()) {
                    now_ = std::max(now_, *due);
                }
                Advanced();
                return;
            case 2: {
                std::uint32_t card = 0;
                for (const std::uint8_t b : script_.Bytes(4)) {
                    card = card << 8 | b;
                }
                Checked(site_.SwipeCard(reader, card, now_), true);
                Require(site_.SwipedCard(reader) == card);
                return;
            }
            case 3: {
                const auto keys = script_.Bytes(script_.Byte());
                Checked(site_.PressKeys(reader, std::string(keys.begin(), keys.end())), true);
                return;
            }
            case 4: {
                const std::uint32_t to = Destination();
                Checked(site_.Receive(script_.Bytes(script_.Byte() % 64), to), false);
                return;
            }
            case 5: Acknowledge(); return;
            case 6:
                if (site_.State(reader).card) {
                    Checked(site_.SendBlocks(reader), true);
                } else {
                    site_.PlaceCard(reader, MakeCard("t5567", {}, {0, 0, 1, 0}));
                }
                return;
            default:
                // A long stall: what was missed is left out, not sent in one burst.
                now_ += std::chrono::seconds(script_.Byte());
                Advanced();
                return;
        }
    }

    // An acknowledgement of one of the reports sent, or of something like it.
    void Acknowledge() {
        if (sent_.empty()) {
            return;
        }
        const std::vector<std::uint8_t>& report = sent_[script_.Byte() % sent_.size()];
        std::vector<std::uint8_t> ack(t55::protocol::kAckSize, 0);
        ack[0] = t55::protocol::ToByte(t55::protocol::CommandCode::Ack);
        for (std::size_t i = 1; i < ack.size() && i < report.size(); ++i) {
            ack[i] = report[i];
        }
        const std::uint8_t change = script_.Byte();
        if (change % 4 == 1) {
            ack[change / 4 % ack.size()] ^= 1;
        }
        Checked(site_.Receive(ack, Destination()), false);
    }

    static bool CarriesSequence(t55::sim::ReportKind kind) {
        using t55::sim::ReportKind;
        return kind == ReportKind::Swipe || kind == ReportKind::Keypad ||
               kind == ReportKind::CardLeave || kind == ReportKind::Blocks ||
               kind == ReportKind::Sectors;
    }

    static std::uint16_t SequenceOf(const std::vector<std::uint8_t>& report) {
        return report.size() < 9 ? 0 : static_cast<std::uint16_t>(report[7] | report[8] << 8);
    }

    void Awaited(const std::vector<std::uint8_t>& report) {
        sent_.push_back(report);
        if (sent_.size() > 64) {
            sent_.erase(sent_.begin());
        }
    }

    void Advanced() {
        Checked(site_.Advance(now_), true);
        const auto due = site_.NextDue();
        Require(!due || *due > now_);
    }

    // What every step gives: datagrams that belong to the events' readers, reports to where
    // the reader's reports go, repeats and card leaves only where the settings allow them,
    // counts that follow the events, and sequence numbers that rise by one per report.
    void Checked(const t55::sim::SiteStep& step, bool reportsOnly) {
        using t55::sim::ReportKind;
        using t55::sim::SiteEventKind;
        const std::size_t size = site_.Size();
        std::vector<std::uint64_t> sent(size, 0);
        std::vector<std::uint64_t> acknowledged(size, 0);
        std::vector<std::uint16_t> sequence = sequences_;
        for (const t55::sim::SiteEvent& event : step.events) {
            Require(event.reader < size);
            const t55::sim::VirtualReader& reader = site_.Reader(event.reader);
            if (event.datagram) {
                Require(*event.datagram < step.datagrams.size());
                Require(step.datagrams[*event.datagram].reader == event.reader);
            }
            switch (event.kind) {
                case SiteEventKind::Command:
                    Require(!reportsOnly);
                    if (event.report == ReportKind::Clock && event.datagram) {
                        const std::vector<std::uint8_t>& answer =
                            step.datagrams[*event.datagram].bytes;
                        ++sent[event.reader];
                        Require(event.sequence ==
                                    static_cast<std::uint16_t>(sequence[event.reader] + 1) &&
                                SequenceOf(answer) == event.sequence);
                        sequence[event.reader] = event.sequence;
                        Awaited(answer);
                    }
                    break;
                case SiteEventKind::NetCommand: Require(!reportsOnly); break;
                case SiteEventKind::Acknowledged:
                    Require(!reportsOnly && t55::sim::IsAcknowledged(event.report));
                    // One report a datagram at most, for each reader.
                    Require(++acknowledged[event.reader] == 1);
                    break;
                case SiteEventKind::Report: {
                    Require(reportsOnly && event.datagram.has_value());
                    const t55::sim::Outgoing& out = step.datagrams[*event.datagram];
                    Require(out.route == t55::sim::Route::Report &&
                            out.to == site_.ReportsTo(event.reader));
                    ++sent[event.reader];
                    const bool old = reader.model == t55::sim::ReaderModel::Old;
                    if (event.repeat) {
                        Require(event.report == ReportKind::Swipe && !old &&
                                t55::sim::ResendInterval(reader.paramBits).has_value());
                        Require(out.bytes == lastSwipe_[event.reader]);
                        break;
                    }
                    if (event.report == ReportKind::Swipe) {
                        lastSwipe_[event.reader] = out.bytes;
                    }
                    if (event.report == ReportKind::CardLeave) {
                        Require(!old && (reader.paramBits & 0x04) != 0);
                    }
                    if (!CarriesSequence(event.report)) {
                        Require(event.sequence == 0);
                        break;
                    }
                    Require(event.sequence ==
                                static_cast<std::uint16_t>(sequence[event.reader] + 1) &&
                            SequenceOf(out.bytes) == event.sequence);
                    sequence[event.reader] = event.sequence;
                    if (t55::sim::IsAcknowledged(event.report)) {
                        Awaited(out.bytes);
                    }
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < size; ++i) {
            const t55::sim::ReportCounts& counts = site_.Counts(i);
            Require(counts.sent == counts_[i].sent + sent[i]);
            Require(counts.acknowledged == counts_[i].acknowledged + acknowledged[i]);
            Require(counts.acknowledged <= counts.sent);
            Require(site_.State(i).sequence == sequence[i]);
            counts_[i] = counts;
        }
        sequences_ = sequence;
    }

    Script script_;
    const t55::sim::SiteOptions options_;
    const bool automatic_;
    t55::sim::VirtualSite site_;
    t55::sim::SiteTime now_ = kStart;
    std::vector<t55::sim::ReportCounts> counts_;
    std::vector<std::uint16_t> sequences_;
    std::vector<std::vector<std::uint8_t>> lastSwipe_;
    std::vector<std::vector<std::uint8_t>> sent_;  // the latest acknowledged kinds, to acknowledge
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    // A fixed moment, so that every input replays the same way.
    const t55::sim::LocalSeconds now{std::chrono::seconds(1798000000)};
    for (Reader& r : Readers()) {
        const t55::sim::DeviceEvent event =
            t55::sim::ApplyDatagram(r.reader, kGuard, r.state, datagram, now);
        CheckAnswer(datagram, event.answer);
        // The network commands change settings only: never the serial or the model.
        const t55::sim::VirtualReader before = r.reader;
        const t55::sim::NetEvent net = t55::sim::ApplyNetParams(r.reader, kGuard, datagram);
        Require(r.reader.serial == before.serial && r.reader.model == before.model);
        Require(net.outcome == t55::sim::NetOutcome::Applied || r.reader == before);
        Require(net.command.has_value() == (net.outcome == t55::sim::NetOutcome::Applied ||
                                            net.outcome == t55::sim::NetOutcome::Ignored));
        Require(t55::sim::EncodeOwnReport(r.reader).size() ==
                (r.reader.model == t55::sim::ReaderModel::Old ? 19U : 39U));
        RequireUtf8(r.state.display.text);
        RequireUtf8(r.state.standby.powerOn);
        RequireUtf8(r.state.standby.standby);
        Require(r.state.sounds.size() <= t55::sim::kBuzzerLogSize);
        // A card stays in the field, and its type, page 1 and locked blocks never change.
        Require(r.state.card.has_value() == r.placed.has_value());
        if (r.placed) {
            Require(r.state.card->type == r.placed->type &&
                    r.state.card->page1 == r.placed->page1 &&
                    r.state.card->locked == r.placed->locked);
            for (std::size_t block = 0; block < t55::sim::kPage0Blocks; ++block) {
                if (t55::sim::HasBlock(r.placed->locked, block)) {
                    Require(r.state.card->page0[block] == r.placed->page0[block]);
                }
            }
        }
    }

    RequireUtf8(t55::protocol::FromGbk(datagram));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t width : {std::size_t{0}, std::size_t{34}, std::size_t{72}}) {
        if (t55::protocol::FitText(text, width).size() != width) {
            std::abort();
        }
    }
    // Definitions (cards included) are refused with a reason, or give a reader.
    const t55::sim::ParsedReader parsed = t55::sim::ParseReaderDefinition(text);
    Require(parsed.reader.has_value() == parsed.error.empty());
    Require(!parsed.card || parsed.reader);

    SiteCheck(datagram).Run(datagram);
    return 0;
}
