// t55sim site: one poll() loop over the socket, standard input and the signals; every request is
// answered by all readers at once, back to back, as a real segment full of readers does, every
// command the readers act on changes their state, and input lines place cards and make readers
// send card data reports.
#include "tools/t55sim/Site.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "core/HexText.h"
#include "net/SocketOptions.h"
#include "protocol/CardData.h"
#include "protocol/Discovery.h"
#include "settings/KeySettings.h"
#include "sim/ReaderCardReports.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55sim/DeviceJson.h"
#include "tools/t55sim/InputLines.h"
#include "tools/t55sim/Peer.h"
#include "tools/t55sim/PeerSocket.h"
#include "tools/t55sim/SiteInput.h"
#include "tools/t55sim/SocketCommand.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a full socket or device queue may take no datagram at all before the rest of a burst
// is given up and reported: long enough for any queue to drain, short enough not to look hung.
constexpr milliseconds kStuckLimit{2000};
constexpr int kReceivesPerRound = 256;
constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFU;

enum class AnswerTo { Broadcast, Source };

struct SiteOptions {
    Ipv4Endpoint bind{0, kReaderPort};
    std::vector<sim::VirtualReader> readers;
    std::vector<std::optional<sim::VirtualCard>> cards;  // in the readers' fields at the start
    AnswerTo answerTo = AnswerTo::Broadcast;
    bool powerUp = false;
    // Where the power-up reports and the reports of input lines go.
    Ipv4Endpoint reportsTo{kLimitedBroadcast, kReaderPort};
    int lingerMs = -1;  // -1: until stopped
    protocol::WriteGuard guard{};
    bool frozenClock = false;  // the readers' time stands still at the site's start
    bool stateAtExit = false;
};

sim::Ipv4Bytes AddressBytes(std::uint32_t address) {
    return {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)};
}

std::vector<sim::VirtualReader> GeneratedReaders(const ParsedArgs& parsed) {
    const auto count = parsed.Option("readers");
    if (!count) {
        for (const std::string_view option : {"model", "first-ip"}) {
            if (parsed.Option(option)) {
                throw UsageError{"--" + std::string(option) +
                                 " describes the generated readers and needs --readers N"};
            }
        }
        return {};
    }
    const auto number = ParseDecimal(*count, static_cast<unsigned>(sim::kMaxGeneratedReaders));
    if (!number) {
        throw UsageError{"--readers takes a number from 0 to " +
                         std::to_string(sim::kMaxGeneratedReaders) + ", not " + Quoted(*count)};
    }
    sim::GeneratorOptions generator;
    if (const auto model = parsed.Option("model")) {
        if (*model == "old") {
            generator.model = sim::ReaderModel::Old;
        } else if (*model == "gateway") {
            generator.model = sim::ReaderModel::CrossGateway;
        } else {
            throw UsageError{"--model takes old or gateway, not " + Quoted(*model)};
        }
    }
    if (parsed.Option("first-ip")) {
        generator.firstAddress = AddressBytes(AddressOption(parsed, "first-ip", 0));
    }
    try {
        return sim::GenerateReaders(*number, generator);
    } catch (const std::invalid_argument& e) {
        throw UsageError{"--readers " + *count + ": " + e.what()};
    }
}

SiteOptions ParseSiteOptions(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, 1,
                  {"bind", "port", "readers", "model", "first-ip", "cards", "answer-to", "to",
                   "to-port", "linger", "write-guard"},
                  {{"reader"}, {"power-up", "frozen-clock", "state-at-exit"}});
    if (!parsed.positional.empty()) {
        throw UsageError{"site takes options only; unexpected " + Quoted(parsed.positional[0])};
    }
    SiteOptions options;
    options.bind.address = AddressOption(parsed, "bind", options.bind.address);
    if (const auto port = parsed.Option("port")) {
        options.bind.port = ParseU16Option("port", *port);
    }
    // Defined readers first, in the order given, so that their answers lead each burst.
    for (const std::string& definition : parsed.Values("reader")) {
        sim::ParsedReader reader = sim::ParseReaderDefinition(definition);
        if (!reader.reader) {
            throw UsageError{"--reader " + Quoted(definition) + ": " + reader.error};
        }
        options.readers.push_back(*reader.reader);
        options.cards.push_back(reader.card);
    }
    const std::vector<sim::VirtualReader> generated = GeneratedReaders(parsed);
    options.readers.insert(options.readers.end(), generated.begin(), generated.end());
    options.cards.resize(options.readers.size());
    if (const auto type = parsed.Option("cards")) {
        if (generated.empty()) {
            throw UsageError{"--cards describes the generated readers; give --readers N"};
        }
        // Each generated reader's card takes its default page 1, so every card number differs.
        for (std::size_t i = options.readers.size() - generated.size(); i < options.readers.size();
             ++i) {
            sim::ParsedCard card = sim::MakeCard(*type, {}, options.readers[i].serial, "");
            if (!card.card) {
                throw UsageError{"--cards takes t5557, t5567 or t5577, not " + Quoted(*type)};
            }
            options.cards[i] = card.card;
        }
    }
    if (options.readers.empty()) {
        throw UsageError{"site needs readers: --readers N (at least 1) or --reader DEFINITION"};
    }
    if (const auto where = parsed.Option("answer-to")) {
        if (*where == "broadcast") {
            options.answerTo = AnswerTo::Broadcast;
        } else if (*where == "source") {
            options.answerTo = AnswerTo::Source;
        } else {
            throw UsageError{"--answer-to takes broadcast or source, not " + Quoted(*where)};
        }
    }
    options.powerUp = parsed.Flag("power-up");
    options.reportsTo.address = AddressOption(parsed, "to", options.reportsTo.address);
    if (const auto port = parsed.Option("to-port")) {
        options.reportsTo.port = ParseToPort(*port);
    }
    if (const auto linger = parsed.Option("linger")) {
        options.lingerMs = ParseLinger(*linger);
    }
    options.frozenClock = parsed.Flag("frozen-clock");
    options.stateAtExit = parsed.Flag("state-at-exit");
    const auto guard = parsed.Option("write-guard");
    if (guard) {
        options.guard = ParseWriteGuardOption(*guard);
    } else {
        // Last, so that a call refused for its words creates no settings file.
        try {
            options.guard = settings::LoadKeySettings().writeGuard;
        } catch (const settings::SettingsError& e) {
            throw UsageError{std::string(e.what()) +
                             "; --write-guard HEX8 gives the guard instead"};
        }
    }
    return options;
}

std::string EndpointText(Ipv4Endpoint endpoint) {
    return Ipv4Text(endpoint.address) + ":" + std::to_string(endpoint.port);
}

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
          localAddresses_(net::LocalIpv4Addresses()),
          readers_(options.readers),
          hostSet_(options.readers.size(), false),
          states_(options.readers.size()),
          start_(sim::HostLocalTime()) {
        for (std::size_t i = 0; i < states_.size(); ++i) {
            states_[i].card = options.cards[i];
        }
    }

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
            if (idleEnd) {
                const auto left = *idleEnd - Clock::now();
                if (left <= Clock::duration::zero()) {
                    break;
                }
                timeout = static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
            }
            pollfd fds[4] = {{socket_.Descriptor(), POLLIN, 0},
                             {stopFd_, POLLIN, 0},
                             {stateSignal_.Descriptor(), POLLIN, 0},
                             {inputOpen_ ? STDIN_FILENO : -1, POLLIN, 0}};
            if (poll(fds, 4, timeout) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Error(std::string("poll failed: ") + std::strerror(errno));
                out_.flush();
                return kExitFailure;
            }
            if (fds[1].revents != 0) {
                break;
            }
            if ((fds[0].revents & (POLLIN | POLLERR)) != 0 && ReceiveQueued() && idleEnd) {
                idleEnd = Clock::now() + milliseconds(options_.lingerMs);
            }
            if (fds[2].revents != 0 && stateSignal_.Take()) {
                PrintStates();
            }
            if (fds[3].revents != 0 && ReadInput() && idleEnd) {
                idleEnd = Clock::now() + milliseconds(options_.lingerMs);
            }
        }
        if (options_.stateAtExit) {
            PrintStates();
        }
        out_.flush();
        return kExitOk;
    }

private:
    void Print(const Json& line) {
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }

    void Error(const std::string& message) { Print(Json{{"error", message}}); }

    sim::LocalSeconds Now() const { return options_.frozenClock ? start_ : sim::HostLocalTime(); }

    void PrintStates() {
        const sim::LocalSeconds now = Now();
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            Print(StateLine(readers_[i], states_[i], now));
        }
    }

    std::string ReaderName(std::size_t index) const {
        return "reader " + std::to_string(index + 1) + " (serial " +
               protocol::SerialText(readers_[index].serial) + ")";
    }

    // Sends every datagram to `to`, retrying what the system cannot take at once. Gives how
    // many went out; failures are added to `errors`. A stop signal ends the burst early.
    std::size_t SendAll(const std::vector<sim::Answer>& answers, Ipv4Endpoint to,
                        std::vector<std::string>& errors) {
        std::size_t sent = 0;
        auto progress = Clock::now();
        for (std::size_t i = 0; i < answers.size() && !stopped_;) {
            const int error = socket_.Send(answers[i].bytes, to, std::nullopt);
            if (error == 0) {
                ++sent;
                ++i;
                progress = Clock::now();
                continue;
            }
            const bool full = error == EAGAIN || error == EWOULDBLOCK;
            if (!full && error != ENOBUFS) {
                errors.push_back(ReaderName(answers[i].reader) + ": cannot send to " +
                                 EndpointText(to) + ": " + std::strerror(error));
                ++i;
                continue;
            }
            const auto left = kStuckLimit - (Clock::now() - progress);
            if (left <= Clock::duration::zero()) {
                errors.push_back(std::to_string(answers.size() - i) + " datagrams from " +
                                 ReaderName(answers[i].reader) + " on were not sent to " +
                                 EndpointText(to) + ": the system took none for " +
                                 std::to_string(kStuckLimit.count()) +
                                 " ms: " + std::strerror(error));
                break;
            }
            // A full socket wakes poll() once it has room; a full device queue does not.
            const int wait = full ? static_cast<int>(std::chrono::ceil<milliseconds>(left).count())
                                  : kNoBufferRetryMs;
            pollfd fds[2] = {{socket_.Descriptor(), static_cast<short>(full ? POLLOUT : 0), 0},
                             {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, wait) > 0 && fds[1].revents != 0) {
                stopped_ = true;
            }
        }
        return sent;
    }

    void PowerUp() {
        std::vector<sim::Answer> reports;
        reports.reserve(readers_.size());
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            reports.push_back({i, sim::EncodeOwnReport(readers_[i])});
        }
        std::vector<std::string> errors;
        const std::size_t sent = SendAll(reports, options_.reportsTo, errors);
        Json line;
        line["to"] = Ipv4Text(options_.reportsTo.address);
        line["port"] = options_.reportsTo.port;
        line["sent"] = sent;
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
        if (local.address != 0) {
            return from.address == local.address;
        }
        return from.address >> 24 == 127 ||
               std::find(localAddresses_.begin(), localAddresses_.end(), from.address) !=
                   localAddresses_.end();
    }

    // Answers what is queued; true when at least one request (not an echo) came.
    bool ReceiveQueued() {
        bool requested = false;
        for (int i = 0; i < kReceivesPerRound && !stopped_; ++i) {
            ReceivedDatagram got;
            const int error = socket_.Receive(buffer_, got);
            if (error == EAGAIN || error == EWOULDBLOCK) {
                break;
            }
            if (error != 0) {
                Error(std::string("cannot receive: ") + std::strerror(error));
                break;
            }
            if (IsOwn(got.from)) {
                continue;
            }
            requested = true;
            if (got.truncated) {
                Error("a datagram from " + EndpointText(got.from) + " was longer than " +
                      std::to_string(buffer_.size()) + " bytes");
                continue;
            }
            AnswerRequest(got);
        }
        return requested;
    }

    // The readers that the datagram reaches act on it; their answers join `answers`, their
    // lines `lines`.
    void ApplyToReaders(std::span<const std::uint8_t> request, std::uint32_t to,
                        std::vector<sim::Answer>& answers, std::vector<Json>& lines) {
        if (request.empty()) {
            return;
        }
        const sim::Ipv4Bytes destination = AddressBytes(to);
        if (sim::NetCommandOf(request[0])) {
            ApplyNetToReaders(request, destination, lines);
            return;
        }
        if (!sim::DeviceCommandOf(request[0])) {
            return;
        }
        const sim::LocalSeconds now = Now();
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            const sim::VirtualReader& reader = readers_[i];
            if (!sim::Reaches(reader, destination)) {
                continue;
            }
            sim::DeviceEvent event =
                sim::ApplyDatagram(reader, options_.guard, states_[i], request, now);
            if (std::optional<Json> line = EventLine(reader, states_[i], event, now)) {
                lines.push_back(std::move(*line));
            }
            if (!event.answer.empty()) {
                answers.push_back({i, std::move(event.answer)});
            }
        }
    }

    // The network-parameter commands: each reader they reach checks whether it is the one named
    // (serial or machine-number range) and takes the new settings. They are answered by nothing.
    void ApplyNetToReaders(std::span<const std::uint8_t> request, const sim::Ipv4Bytes& destination,
                           std::vector<Json>& lines) {
        for (std::size_t i = 0; i < readers_.size(); ++i) {
            sim::VirtualReader& reader = readers_[i];
            if (!sim::Reaches(reader, destination)) {
                continue;
            }
            const sim::NetEvent event = sim::ApplyNetParams(reader, options_.guard, request);
            if (event.outcome == sim::NetOutcome::Applied) {
                hostSet_[i] = true;
            }
            if (std::optional<Json> line = NetEventLine(reader, event)) {
                lines.push_back(std::move(*line));
            }
        }
    }

    // Where a reader's unasked reports go: --to, until a command gives the reader a target host;
    // from then on that host, at --to-port.
    Ipv4Endpoint ReportsTo(std::size_t index) const {
        if (!hostSet_[index]) {
            return options_.reportsTo;
        }
        const sim::Ipv4Bytes& host = readers_[index].targetHost;
        const std::uint32_t address = std::uint32_t{host[0]} << 24 | std::uint32_t{host[1]} << 16 |
                                      std::uint32_t{host[2]} << 8 | host[3];
        return {address, options_.reportsTo.port};
    }

    void AnswerRequest(const ReceivedDatagram& got) {
        const std::span<const std::uint8_t> request(buffer_.data(), got.size);
        std::vector<sim::Answer> answers = sim::AnswersTo(readers_, request);
        std::vector<Json> readerLines;
        ApplyToReaders(request, got.to, answers, readerLines);
        const Ipv4Endpoint to = options_.answerTo == AnswerTo::Source
                                    ? got.from
                                    : Ipv4Endpoint{kLimitedBroadcast, got.from.port};
        std::vector<std::string> errors;
        const std::size_t sent = SendAll(answers, to, errors);
        Json line;
        line["from"] = Ipv4Text(got.from.address);
        line["port"] = got.from.port;
        line["to"] = Ipv4Text(got.to);
        line["hex"] = core::BytesToHex(request);
        line["answers"] = sent;
        Print(line);
        for (const Json& readerLine : readerLines) {
            Print(readerLine);
        }
        for (const std::string& error : errors) {
            Error(error);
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
        const ssize_t size = read(STDIN_FILENO, chunk, sizeof chunk);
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
        if (line.action == SiteAction::None) {
            return;
        }
        bool found = false;
        for (std::size_t i = 0; i < readers_.size() && !stopped_; ++i) {
            if (readers_[i].machineNo == line.machine) {
                found = true;
                ActOnLine(number, line, i);
            }
        }
        if (!found) {
            Error(origin + ": no reader has machine number " + std::to_string(line.machine));
        }
    }

    Json InputLineStart(std::size_t number, std::size_t reader) const {
        Json json;
        json["line"] = number;
        json["reader"] = protocol::SerialText(readers_[reader].serial);
        json["machine"] = readers_[reader].machineNo;
        return json;
    }

    // One reader's part of an input line.
    void ActOnLine(std::size_t number, const SiteLine& line, std::size_t index) {
        const sim::VirtualReader& reader = readers_[index];
        sim::DeviceState& state = states_[index];
        const std::string origin = "line " + std::to_string(number);
        Json json = InputLineStart(number, index);
        const std::uint32_t card = state.card ? sim::CardNumber32(*state.card) : 0;
        std::vector<std::uint8_t> report;
        switch (line.action) {
            case SiteAction::None: return;
            case SiteAction::CardPut: {
                std::vector<sim::CardItem> items;
                for (const auto& [name, value] : line.cardItems) {
                    items.emplace_back(name, value);
                }
                sim::ParsedCard placed = sim::MakeCard(line.cardType, items, reader.serial, "");
                if (!placed.card) {
                    Error(origin + ": " + placed.error);
                    return;
                }
                state.card = placed.card;
                json["card"] = CardJson(state.card);
                Print(json);
                return;
            }
            case SiteAction::CardTake:
                state.card.reset();
                json["card"] = nullptr;
                Print(json);
                return;
            case SiteAction::ReportBlocks:
                if (!state.card) {
                    Error(origin + ": " + ReaderName(index) +
                          " has no card in its field to send blocks of");
                    return;
                }
                report = sim::EncodeCardBlocksReport(reader, ++state.sequence, *state.card,
                                                     state.readSetting);
                break;
            case SiteAction::ReportSectors: {
                std::vector<std::uint8_t> data;
                if (line.data) {
                    data = *line.data;
                } else {
                    // Each sector's bytes are its own number, so the console shows which came.
                    for (unsigned i = 0; i < line.count; ++i) {
                        data.insert(data.end(), protocol::sectorData::kSectorSize,
                                    static_cast<std::uint8_t>(line.first + i));
                    }
                }
                report = sim::EncodeSectorDataReport(reader, ++state.sequence, line.total,
                                                     line.first, line.count, card, data);
                break;
            }
            case SiteAction::ReportAreaRead:
                report = sim::EncodeCardAreaReadReport(
                    reader, card, line.area, line.result,
                    line.data ? std::span<const std::uint8_t>(*line.data)
                              : std::span<const std::uint8_t>());
                break;
            case SiteAction::ReportAreaUpdate:
                report = sim::EncodeCardAreaUpdateReport(reader, line.kind, card, line.area,
                                                         line.result);
                break;
        }
        std::vector<std::string> errors;
        const Ipv4Endpoint to = ReportsTo(index);
        const std::size_t sent = SendAll({{index, report}}, to, errors);
        json["report"] = ReportName(line.action);
        json["to"] = Ipv4Text(to.address);
        json["port"] = to.port;
        json["hex"] = core::BytesToHex(report);
        json["sent"] = sent == 1;
        Print(json);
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
    // The readers as they are now: the network-parameter commands change them.
    std::vector<sim::VirtualReader> readers_;
    std::vector<bool> hostSet_;             // a command gave the reader its target host
    std::vector<sim::DeviceState> states_;  // one per reader, in the order of the readers
    const sim::LocalSeconds start_;
    LineSplitter lines_;
    bool inputOpen_ = true;
    bool stopped_ = false;
};

}  // namespace

int RunSite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const SiteOptions options = ParseSiteOptions(args);
    // Watched before the listening line, so that a state request sent on seeing it is not
    // taken for the signal's default action.
    WatchedSignals stateSignal{SIGUSR1};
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
