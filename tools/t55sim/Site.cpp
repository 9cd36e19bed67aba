// t55sim site: one poll() loop over the socket, standard input, the signals and the readers' own
// activity, around a sim::VirtualSite that decides what the readers do. Every request is answered
// by all readers at once, back to back, as a real segment full of readers does; input lines place
// cards, swipe them, press keys and make readers send card data reports.
#include "tools/t55sim/Site.h"


#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "portable/Input.h"
#include "portable/Poll.h"
#include "net/SocketOptions.h"
#include "protocol/CardData.h"
#include "protocol/Discovery.h"
#include "sim/ReaderCardReports.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"
#include "sim/VirtualSite.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55sim/DeviceJson.h"
#include "tools/t55sim/InputLines.h"
#include "tools/t55sim/PeerSocket.h"
#include "tools/t55sim/SiteInput.h"
#include "tools/t55sim/SiteOptions.h"
#include "tools/t55sim/SocketCommand.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Drives virtual readers from one thread: poll() waits for a datagram, an input line, a signal or
// the next due moment, and each of these becomes a call on the virtual site. The site answers with
// a step, made of datagrams to send and events to print, where events refer to datagrams by index.
// SendAll therefore returns its results in datagram order, and the printing code looks them up by
// that index. A stop noticed while sending sets stopped_, which ends the loops that could send
// more. This limit on receives per round keeps a flood of requests from holding up input, signals
// and due reports.
constexpr int kReceivesPerRound = 256;

// What a reader says of a T5577 whose block 0 it cannot read (sim::IsCardSeen).
constexpr std::string_view kCannotRead =
    "cannot read the card in its field (its block 0 sends no block or names a reserved "
    "modulation)";

class Site {
public:
    Site(const SiteOptions& options, PeerSocket& socket, std::ostream& out, int stopFd,
         WatchedSignals& stateSignal)
        : options_(options),
          socket_(socket),
          out_(out),
          stopFd_(stopFd),
          stateSignal_(stateSignal),
          buffer_(65536),
          localAddresses_(SortedLocalAddresses()),
          start_(sim::HostLocalTime()),
          site_(options.readers, options.cards, VirtualOptions(options, start_),
                sim::SiteClock::now()) {}

    int Run() {
        if (options_.powerUp) {
            PowerUp();
        }
        std::optional<Clock::time_point> idleEnd;
        if (options_.lingerMs >= 0) {
            idleEnd = Clock::now() + milliseconds(options_.lingerMs);
        }
        while (!stopped_) {
            int timeout = -1;
            const auto now = Clock::now();
            if (idleEnd) {
                const auto left = *idleEnd - now;
                if (left <= Clock::duration::zero()) {
                    break;
                }
                timeout = static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
            }
            if (const std::optional<sim::SiteTime> due = site_.NextDue()) {
                const auto left = std::max(*due - now, Clock::duration::zero());
                const auto wait = std::min<long long>(std::chrono::ceil<milliseconds>(left).count(),
                                                      kLongestPollMs);
                timeout = timeout < 0 ? static_cast<int>(wait)
                                      : std::min(timeout, static_cast<int>(wait));
            }
            portable::Watched fds[4] = {
                {socket_.Descriptor(), portable::kReadable, 0},
                {stopFd_, portable::kReadable, 0},
                {stateSignal_.Descriptor(), portable::kReadable, 0},
                {inputOpen_ ? portable::StandardInputDescriptor() : -1, portable::kReadable, 0}};
            if (portable::Poll(fds, 4, timeout) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Error(std::string("poll failed: ") + std::strerror(errno));
                out_.flush();
                return kExitFailure;
            }
            if (fds[1].ready != 0) {
                break;
            }
            if ((fds[0].ready & (portable::kReadable | portable::kFailed)) != 0 && ReceiveQueued() &&
                idleEnd) {
                idleEnd = Clock::now() + milliseconds(options_.lingerMs);
            }
            if (fds[2].ready != 0 && stateSignal_.Take()) {
                PrintStates();
            }
            if (fds[3].ready != 0 && ReadInput() && idleEnd) {
                idleEnd = Clock::now() + milliseconds(options_.lingerMs);
            }
            if (!stopped_) {
                Activity();
            }
        }
        if (options_.stateAtExit) {
            PrintStates();
        }
        out_.flush();
        return kExitOk;
    }

private:
    // A long wait for the next swipe still looks at the clock now and then.
    static constexpr long long kLongestPollMs = 60000;

    // IsLocal searches by halves and needs this order. The list is taken once, at construction, so
    // an address the host gains later is not noticed.
    static std::vector<std::uint32_t> SortedLocalAddresses() {
        std::vector<std::uint32_t> addresses = net::LocalIpv4Addresses();
        std::sort(addresses.begin(), addresses.end());
        return addresses;
    }

    bool IsLocal(core::Ipv4Address address) const {
        return std::binary_search(localAddresses_.begin(), localAddresses_.end(), address.Value());
    }

    // A reader whose address this host holds speaks from it, as a real one would, so that a
    // capture shows one source per reader; the others share the socket's address. A socket
    // bound to one address cannot speak from another.
    std::optional<core::Ipv4Address> SourceOf(const sim::Outgoing& datagram) const {
        // An empty result leaves the source address to the socket.
        if (socket_.Local().address != core::Ipv4Address{}) {
            return std::nullopt;
        }
        const core::Ipv4Address own = site_.Reader(datagram.reader).address;
        // A datagram with a loopback source cannot leave the host, so such a reader uses the
        // socket's address even though the host holds its own.
        if (own[0] == 127 || !IsLocal(own)) {
            return std::nullopt;
        }
        return own;
    }

    // Static because the constructor calls it while the object is still being built. Without a
    // report address in the options, the virtual site keeps its own default.
    static sim::SiteOptions VirtualOptions(const SiteOptions& options, sim::LocalSeconds start) {
        sim::SiteOptions virtualOptions;
        virtualOptions.guard = options.guard;
        if (options.reportsTo) {
            virtualOptions.reportsTo = options.reportsTo->Value();
        }
        virtualOptions.reportPort = options.reportPort;
        virtualOptions.activity = options.activity;
        if (options.frozenClock) {
            // The start time is captured by value, so every question about the time gets the same
            // moment and the function depends on nothing else.
            virtualOptions.localTime = [start] { return start; };
        }
        return virtualOptions;
    }

    void Print(const Json& line) {
        // Text that is not valid UTF-8, which an input line can bring into a message, is replaced
        // rather than making dump() throw. The indent of -1 keeps each object on one line, and the
        // flush after it lets a program reading a pipe see that line at once.
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }

    void Error(const std::string& message) { Print(Json{{"error", message}}); }

    void PrintStates() {
        // Read once, so the lines of all readers show the same moment.
        const sim::LocalSeconds now = site_.LocalTime();
        for (std::size_t i = 0; i < site_.Size(); ++i) {
            Print(StateLine(site_.Reader(i), site_.State(i), now, site_.Counts(i),
                            site_.SwipedCard(i)));
        }
    }

    std::string ReaderName(std::size_t index) const {
        // People count from 1: index 0 is "reader 1".
        return "reader " + std::to_string(index + 1) + " (serial " +
               protocol::SerialText(site_.Reader(index).serial) + ")";
    }

    static Ipv4Endpoint Destination(const sim::Outgoing& datagram, Ipv4Endpoint answerTo) {
        // Only answers depend on who asked; the other datagrams carry their own target from the
        // site.
        if (datagram.route == sim::Route::Answer) {
            return answerTo;
        }
        return {core::Ipv4Address::FromValue(datagram.to.address), datagram.to.port};
    }

    // Sends every datagram, answers to `answerTo` and reports where the site says, retrying
    // what the system cannot take at once. Gives which went out; failures are added to
    // `errors`. A stop signal ends the burst early.
    std::vector<bool> SendAll(const std::vector<sim::Outgoing>& datagrams, Ipv4Endpoint answerTo,
                              std::vector<std::string>& errors) {
        // Runs parallel to `datagrams`, and whatever is not reached stays false.
        std::vector<bool> sent(datagrams.size(), false);
        // Time of the last datagram that went out. The limit below is measured from it, so a long
        // burst may take longer than kStuckLimit in total as long as it keeps moving.
        auto progress = Clock::now();
        // The index has no step here because it moves on only after a success or a lasting error;
        // a datagram refused for lack of room is tried again.
        for (std::size_t i = 0; i < datagrams.size() && !stopped_;) {
            const Ipv4Endpoint to = Destination(datagrams[i], answerTo);
            const int error = socket_.Send(datagrams[i].bytes, to, SourceOf(datagrams[i]));
            if (error == 0) {
                sent[i] = true;
                ++i;
                progress = Clock::now();
                continue;
            }
            // Any other error concerns this datagram alone, so it is noted and the next reader
            // still gets its turn.
            if (!RefusedForRoom(error)) {
                errors.push_back(ReaderName(datagrams[i].reader) + ": cannot send to " +
                                 EndpointText(to) + ": " + std::strerror(error));
                ++i;
                continue;
            }
            const auto left = kStuckLimit - (Clock::now() - progress);
            if (left <= Clock::duration::zero()) {
                // Counts the stuck datagram and all after it: 10 datagrams stuck at index 3 are
                // reported as 7.
                errors.push_back(std::to_string(datagrams.size() - i) + " datagrams from " +
                                 ReaderName(datagrams[i].reader) + " on were not sent to " +
                                 EndpointText(to) + ": the system took none for " +
                                 std::to_string(kStuckLimit.count()) +
                                 " ms: " + std::strerror(error));
                break;
            }
            // True means that a stop came during the wait. The loop then ends, and the rest stay
            // marked as not sent without an error line.
            if (AwaitRoom(socket_, error, left, stopFd_)) {
                stopped_ = true;
            }
        }
        return sent;
    }

    // Reports only: there is nothing to answer.
    std::vector<bool> SendReports(const sim::SiteStep& step, std::vector<std::string>& errors) {
        return SendAll(step.datagrams, Ipv4Endpoint{kLimitedBroadcast, options_.reportPort},
                       errors);
    }

    void PowerUp() {
        const sim::SiteStep step = site_.PowerUp();
        std::vector<std::string> errors;
        const std::vector<bool> sent = SendReports(step, errors);
        // One line for the lot: the address when all went to the same one.
        std::optional<std::uint32_t> to;
        bool same = true;
        for (const sim::Outgoing& datagram : step.datagrams) {
            // Compares each address with the one before. For A, A, B the third turns `same` false,
            // and it stays false whatever follows. With no datagrams `to` remains empty and the
            // line falls back to the general wording.
            same = same && (!to || *to == datagram.to.address);
            to = datagram.to.address;
        }
        Json line;
        line["to"] =
            same && to ? Json(core::Ipv4Address::FromValue(*to).Text()) : Json("target hosts");
        line["port"] = options_.reportPort;
        line["sent"] = std::count(sent.begin(), sent.end(), true);
        Print(Json{{"power-up", line}});
        for (const std::string& error : errors) {
            Error("power-up: " + error);
        }
    }

    // What this very socket sent, heard back (a broadcast reaches its sender too): the port is
    // not shared, so no other socket of this host sends from it.
    bool IsOwn(Ipv4Endpoint from) const {
        const Ipv4Endpoint local = socket_.Local();
        if (from.port != local.port) {
            return false;
        }
        // Bound to one address, the socket can only have sent from that one.
        if (local.address != core::Ipv4Address{}) {
            return from.address == local.address;
        }
        // Bound to all addresses, it may have sent from any that this host holds, including a
        // reader's own as chosen by SourceOf.
        return from.address[0] == 127 || IsLocal(from.address);
    }

    // Answers what is queued; true when at least one request (not an echo) came.
    bool ReceiveQueued() {
        bool requested = false;
        // Echoes and datagrams that are too long count towards the limit too. What remains queued
        // makes the next poll() return at once.
        for (int i = 0; i < kReceivesPerRound && !stopped_; ++i) {
            ReceivedDatagram got;
            const int error = socket_.Receive(buffer_, got);
            // Nothing more is queued. The two names may be different values on some systems, so
            // both are tested.
            if (error == EAGAIN || error == EWOULDBLOCK) {
                break;
            }
            if (error != 0) {
                Error(std::string("cannot receive: ") + std::strerror(error));
                break;
            }
            // Skipped before `requested` is set, or the site's own broadcasts would keep renewing
            // the idle time.
            if (IsOwn(got.from)) {
                continue;
            }
            // Set ahead of the length check, so a datagram that is too long still renews the idle
            // time.
            requested = true;
            // Not passed to the site, which would see only the first part and could take it for a
            // different request.
            if (got.truncated) {
                Error("a datagram from " + EndpointText(got.from) + " was longer than " +
                      std::to_string(buffer_.size()) + " bytes");
                continue;
            }
            AnswerRequest(got);
        }
        return requested;
    }

    // The JSON type keeps the order of insertion, so these two fields stand wherever the caller
    // adds them: first, or right after the line number.
    Json ReaderStart(std::size_t index) const {
        Json json;
        json["reader"] = protocol::SerialText(site_.Reader(index).serial);
        json["machine"] = site_.Reader(index).machineNo;
        return json;
    }

    // The line of what a datagram made a reader do, or nothing.
    std::optional<Json> EventJson(const sim::SiteStep& step, const sim::SiteEvent& event) const {
        const std::size_t i = event.reader;
        switch (event.kind) {
            case sim::SiteEventKind::Command: {
                // A copy, since the step is const and the answer's bytes have to be filled in from
                // the datagram list. A command that got no answer has no datagram index and keeps
                // the event as it came.
                sim::DeviceEvent command = event.command;
                if (event.datagram) {
                    command.answer = step.datagrams[*event.datagram].bytes;
                }
                return EventLine(site_.Reader(i), site_.State(i), command, site_.LocalTime());
            }
            case sim::SiteEventKind::NetCommand: return NetEventLine(site_.Reader(i), event.net);
            case sim::SiteEventKind::Acknowledged: {
                Json line = ReaderStart(i);
                line["acknowledged"] = ReportKindName(event.report);
                line["sequence"] = event.sequence;
                return line;
            }
            // Reports get their lines from ReportLine instead, by way of SendAndShow.
            case sim::SiteEventKind::Report: break;
        }
        return std::nullopt;
    }

    void AnswerRequest(const ReceivedDatagram& got) {
        // Only a view of buffer_, valid until the next receive overwrites it, so everything that
        // needs the request has to be done within this call.
        const std::span<const std::uint8_t> request(buffer_.data(), got.size);
        const sim::SiteStep step = site_.Receive(request, got.to.Value());
        // Even a broadcast answer goes to the port the request came from, where the asker is
        // listening.
        const Ipv4Endpoint to = options_.answerTo == AnswerTo::Source
                                    ? got.from
                                    : Ipv4Endpoint{kLimitedBroadcast, got.from.port};
        std::vector<std::string> errors;
        const std::vector<bool> sent = SendAll(step.datagrams, to, errors);
        Json line;
        line["from"] = got.from.address.Text();
        line["port"] = got.from.port;
        line["to"] = got.to.Text();
        line["hex"] = core::BytesToHex(request);
        line["answers"] = std::count(sent.begin(), sent.end(), true);
        // The request's line comes first and the readers' lines follow, although the sending is
        // done by then; that is how it can say how many answers went out.
        Print(line);
        for (const sim::SiteEvent& event : step.events) {
            if (std::optional<Json> readerLine = EventJson(step, event)) {
                Print(*readerLine);
            }
        }
        for (const std::string& error : errors) {
            Error(error);
        }
    }

    // The line of a swipe, keypad entry or card leave, after "line":N for an input line's.
    Json ReportLine(const sim::SiteStep& step, const sim::SiteEvent& event, bool sent,
                    std::optional<std::size_t> lineNumber) const {
        Json line;
        if (lineNumber) {
            line["line"] = *lineNumber;
        }
        line.update(ReaderStart(event.reader));
        line["report"] = ReportKindName(event.report);
        line["sequence"] = event.sequence;
        if (event.report == sim::ReportKind::Keypad) {
            line["keys"] = event.keys;
        } else {
            // An event without a card shows null, so the field is present in every line that is
            // not for a keypad.
            line["card"] = event.card ? Json(CardText(*event.card)) : Json();
        }
        line["repeat"] = event.repeat;
        // Needs an event that has a datagram; SendAndShow checks this before it calls.
        const sim::Outgoing& datagram = step.datagrams[*event.datagram];
        line["to"] = core::Ipv4Address::FromValue(datagram.to.address).Text();
        line["port"] = datagram.to.port;
        line["hex"] = core::BytesToHex(datagram.bytes);
        line["sent"] = sent;
        return line;
    }

    // Sends the reports of a step and prints one line each.
    void SendAndShow(const sim::SiteStep& step, std::optional<std::size_t> lineNumber,
                     const std::string& origin) {
        std::vector<std::string> errors;
        const std::vector<bool> sent = SendReports(step, errors);
        for (const sim::SiteEvent& event : step.events) {
            // The same index picks both the datagram and its sent flag, which holds because
            // SendAll keeps the order.
            if (event.kind == sim::SiteEventKind::Report && event.datagram) {
                Print(ReportLine(step, event, sent[*event.datagram], lineNumber));
            }
        }
        for (const std::string& error : errors) {
            Error(origin + error);
        }
    }

    // The swipes, keypad entries, repeats and card leaves that are due.
    void Activity() {
        const sim::SiteStep step = site_.Advance(sim::SiteClock::now());
        // Most calls may find nothing due, and then neither a line nor a send results.
        if (!step.datagrams.empty()) {
            SendAndShow(step, std::nullopt, "");
        }
    }

    // Takes what standard input holds; true when at least one line came. Its end only stops
    // the reading: the site goes on.
    bool ReadInput() {
        bool any = false;
        const auto onLine = [this, &any](std::size_t number, std::string_view text, bool tooLong) {
            any = true;
            TakeLine(number, text, tooLong);
        };
        char chunk[65536];
        const long size = portable::ReadStandardInput(chunk, sizeof chunk);
        if (size > 0) {
            lines_.Feed(std::string_view(chunk, static_cast<std::size_t>(size)), onLine);
            return any;
        }
        if (size < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        }
        // The end of input, or input that cannot be read any more (closed, an I/O error).
        lines_.Finish(onLine);
        inputOpen_ = false;
        return any;
    }

    void TakeLine(std::size_t number, std::string_view text, bool tooLong) {
        const std::string origin = "line " + std::to_string(number);
        if (tooLong) {
            Error(origin + ": longer than " + std::to_string(kMaxLineLength) + " characters");
            return;
        }
        const SiteLine line = ParseSiteLine(text);
        if (!line.error.empty()) {
            Error(origin + ": " + line.error);
            return;
        }
        // A line that asks for nothing is passed over in silence, yet it has already counted as
        // input for the idle time.
        if (line.action == SiteAction::None) {
            return;
        }
        // Several readers may share a machine number, and the line then acts on each of them in
        // turn.
        const std::vector<std::size_t> readers = site_.ReadersWithMachine(line.machine);
        if (readers.empty()) {
            Error(origin + ": no reader has machine number " + std::to_string(line.machine));
            return;
        }
        for (const std::size_t i : readers) {
            // A stop may arrive while one reader's report is being sent, so it is checked before
            // each further reader.
            if (stopped_) {
                break;
            }
            ActOnLine(number, line, i);
        }
    }

    // A reader reports only a card it can read; the others it passes over, as a real one would.
    void SwipePlacedCard(std::size_t index, std::size_t number, const std::string& origin) {
        const std::optional<sim::VirtualCard>& card = site_.State(index).card;
        // An empty field and an unreadable card get different messages, so the user can tell which
        // of the two to put right.
        if (!card) {
            Error(origin + ": " + ReaderName(index) + " has no card in its field to swipe");
            return;
        }
        if (!sim::IsCardSeen(*card)) {
            Error(origin + ": " + ReaderName(index) + " " + std::string(kCannotRead));
            return;
        }
        SendAndShow(site_.SwipePlacedCard(index, sim::SiteClock::now()), number, origin + ": ");
    }

    // One reader's part of an input line.
    void ActOnLine(std::size_t number, const SiteLine& line, std::size_t index) {
        const std::string origin = "line " + std::to_string(number);
        Json json;
        json["line"] = number;
        json.update(ReaderStart(index));
        sim::SiteStep step;
        // The cases end in two ways. Card changes, swipes and keys print their own lines and
        // return, while the four card data reports leave their result in `step` and break to the
        // shared sending and printing below.
        switch (line.action) {
            case SiteAction::None: return;
            case SiteAction::CardPut: {
                std::vector<sim::CardItem> items;
                for (const auto& [name, value] : line.cardItems) {
                    items.emplace_back(name, value);
                }
                // Made anew for each reader, because the reader's serial is one of the things the
                // card is built from.
                sim::ParsedCard placed =
                    sim::MakeCard(line.cardType, items, site_.Reader(index).serial, "");
                if (!placed.card) {
                    // The card already in the field stays there when the new one cannot be made.
                    Error(origin + ": " + placed.error);
                    return;
                }
                site_.PlaceCard(index, placed.card);
                // Taken from the site's state rather than from the parsed card, so the line shows
                // what is now in the field.
                json["card"] = CardJson(site_.State(index).card);
                Print(json);
                return;
            }
            case SiteAction::CardTake:
                site_.PlaceCard(index, std::nullopt);
                json["card"] = nullptr;
                Print(json);
                return;
            case SiteAction::Swipe:
                // A swipe line either names a card of its own or uses the one in the field; only
                // the second needs the checks on the placed card.
                if (line.placedCard) {
                    SwipePlacedCard(index, number, origin);
                    return;
                }
                SendAndShow(site_.SwipeCard(index, line.card, sim::SiteClock::now()), number,
                            origin + ": ");
                return;
            case SiteAction::Keys:
                SendAndShow(site_.PressKeys(index, line.keys), number, origin + ": ");
                return;
            case SiteAction::ReportBlocks:
                // Checked here so that the user gets a message naming the reader, before the site
                // is asked for blocks.
                if (!site_.State(index).card) {
                    Error(origin + ": " + ReaderName(index) +
                          " has no card in its field to send blocks of");
                    return;
                }
                if (!sim::IsCardSeen(*site_.State(index).card)) {
                    Error(origin + ": " + ReaderName(index) + " " + std::string(kCannotRead));
                    return;
                }
                step = site_.SendBlocks(index);
                break;
            case SiteAction::ReportSectors: {
                std::vector<std::uint8_t> data;
                if (line.data) {
                    data = *line.data;
                } else {
                    // Each sector's bytes are its own number, so the console shows which came.
                    for (unsigned i = 0; i < line.count; ++i) {
                        // With first 3 and count 2 this gives one sector filled with 03 and then
                        // one filled with 04. The cast keeps the low eight bits, so numbers above
                        // 255 start again from 0.
                        data.insert(data.end(), protocol::sectorData::kSectorSize,
                                    static_cast<std::uint8_t>(line.first + i));
                    }
                }
                step = site_.SendSectors(index, line.total, line.first, line.count, data);
                break;
            }
            case SiteAction::ReportAreaRead:
                // Without data in the line an empty span goes to the site, not a null or a default
                // pattern.
                step = site_.SendAreaRead(index, line.area, line.result,
                                          line.data ? std::span<const std::uint8_t>(*line.data)
                                                    : std::span<const std::uint8_t>());
                break;
            case SiteAction::ReportAreaUpdate:
                step = site_.SendAreaUpdate(index, line.kind, line.area, line.result);
                break;
        }
        std::vector<std::string> errors;
        const std::vector<bool> sent = SendReports(step, errors);
        // These actions show a single datagram, the first of the step; at() throws if the step has
        // none, instead of reading past the end.
        const sim::Outgoing& report = step.datagrams.at(0);
        json["report"] = ReportName(line.action);
        json["to"] = core::Ipv4Address::FromValue(report.to.address).Text();
        json["port"] = report.to.port;
        json["hex"] = core::BytesToHex(report.bytes);
        json["sent"] = sent.at(0);
        Print(json);
        // Printed after the report's line, whose "sent" field then already shows false for a
        // failed send.
        for (const std::string& error : errors) {
            Error(origin + ": " + error);
        }
    }

    const SiteOptions& options_;
    PeerSocket& socket_;
    std::ostream& out_;
    const int stopFd_;
    WatchedSignals& stateSignal_;
    std::vector<std::uint8_t> buffer_;
    const std::vector<std::uint32_t> localAddresses_;
    const sim::LocalSeconds start_;  // the frozen clock's time
    // Has to stay below start_: members are built in the order they are declared, and the site's
    // options take the start time.
    sim::VirtualSite site_;
    // Lives as long as the site because a line may be spread over several reads.
    LineSplitter lines_;
    bool inputOpen_ = true;
    // Set only in SendAll, when a stop arrives during a wait for room. A stop seen by the main
    // loop leaves that loop directly.
    bool stopped_ = false;
};

}  // namespace

int RunSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const SiteOptions options = ParseSiteOptions(args);
    for (const settings::SettingsWarning& warning : options.settingsWarnings) {
        err << "t55sim: warning: " << core::EscapeControlCharacters(warning.Describe()) << '\n';
    }
    // Watched before the listening line, so that a state request sent on seeing it is not
    // taken for the signal's default action.
    WatchedSignals stateSignal{kStateSignal};
    if (stateSignal.Descriptor() < 0) {
        err << "t55sim: cannot watch for SIGUSR1: " << std::strerror(errno) << '\n';
        return kExitFailure;
    }
    return RunOnSocket(options.bind, out, err, [&](PeerSocket& socket, int stopFd) {
        Site site(options, socket, out, stopFd, stateSignal);
        return site.Run();
    });
}

}  // namespace t55::simtool
