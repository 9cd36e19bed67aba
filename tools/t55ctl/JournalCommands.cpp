// t55ctl journal follow, query and stats.
#include "tools/t55ctl/JournalCommands.h"

#if !defined(_WIN32)
#include <poll.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string_view>
#include <thread>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "journal/DefaultPath.h"
#include "journal/Journal.h"
#include "portable/Files.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/common/CsvCell.h"
#include "tools/common/TimeText.h"
#include "tools/t55ctl/Search.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;

// Exit 3: the journal is there but cannot be read (shared with the network failures).
constexpr int kExitJournal = kExitNetwork;

// How often follow asks the journal for what was committed since.
constexpr int kFollowPollMs = 150;
// Rows read at once: a page of a query, a step of follow.
constexpr std::size_t kPage = 1000;
// No datagram is longer; the rest of a longer blob in a tampered file is not dispatched.
constexpr std::size_t kLongestDatagram = 65535;

std::string Dump(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Text from the file on a readable line: its controls never act on the terminal.
std::string Shown(std::string_view text) {
    return core::EscapeControlCharacters(text);
}

// The names --kind takes: those of the events' reports; with every datagram (follow --all) also
// the commands' and "empty", "unknown".
std::set<std::string, std::less<>> KindNames(bool everyDatagram) {
    std::set<std::string, std::less<>> names;
    for (unsigned code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::uint8_t>(code);
        if (journal::IsAcknowledgedReport(byte)) {
            names.emplace(journal::ReportKindName(byte));
        } else if (everyDatagram) {
            names.emplace(journal::ReportKindName(byte));
            names.emplace(journal::CommandKindName(byte));
        }
    }
    if (everyDatagram) {
        names.emplace("empty");
    }
    return names;
}

std::string CheckedKind(const std::string& kind, bool everyDatagram) {
    const auto names = KindNames(everyDatagram);
    if (names.contains(kind)) {
        return kind;
    }
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    throw UsageError{"--kind takes " + std::string(everyDatagram ? "a datagram's" : "an event's") +
                     " kind (" + list + "), not " + Quoted(kind)};
}

std::int64_t TimeOption(std::string_view name, const std::string& text) {
    const auto ms = ParseTimeText(text);
    if (!ms) {
        throw UsageError{"--" + std::string(name) +
                         " takes a date (2026-12-24) or an ISO 8601 time "
                         "(2026-12-24T18:30:00, with Z or +08:00 for another offset than the "
                         "local one), not " +
                         Quoted(text)};
    }
    return *ms;
}

std::filesystem::path JournalPath(const ParsedArgs& parsed) {
    if (const auto path = parsed.Option("journal")) {
        if (path->empty()) {
            throw UsageError{"--journal takes a file name, not an empty text"};
        }
        return *path;
    }
    // The file the console and the watch keep: the settings file's [journal] path, else the
    // data folder's.
    try {
        const settings::Settings site = settings::LoadSettings();
        if (!site.journal.path.empty()) {
            return site.journal.path;
        }
    } catch (const settings::SettingsError&) {
        // No settings folder or an unreadable file: the default place is the one to read.
    }
    if (const auto path = journal::DefaultJournalPath()) {
        return *path;
    }
    throw UsageError{
        "no --journal given, and neither XDG_DATA_HOME nor HOME is set to find the journal by"};
}

void NoPositional(const ParsedArgs& parsed, std::string_view command) {
    if (!parsed.positional.empty()) {
        throw UsageError{"journal " + std::string(command) + " takes no arguments, not " +
                         Quoted(parsed.positional.front())};
    }
}

// The reader on the journal, or the exit code after saying why there is none.
std::unique_ptr<journal::JournalReader> OpenReader(const std::filesystem::path& path,
                                                   std::ostream& err, int& exitCode) {
    auto opened = journal::JournalReader::Open(path);
    if (opened) {
        return std::move(*opened);
    }
    const journal::Error& error = opened.error();
    if (error.kind == journal::ErrorKind::Missing) {
        err << "t55ctl: " << Shown(error.text)
            << " (t55ctl watch --journal PATH and the console write one; --journal names "
               "another)\n";
        exitCode = kExitUsage;
    } else {
        err << "t55ctl: cannot read the journal: " << Shown(error.text) << '\n';
        exitCode = kExitJournal;
    }
    return nullptr;
}

int ReadFailed(const journal::Error& error, std::ostream& out, std::ostream& err) {
    out.flush();
    err << "t55ctl: cannot read the journal: " << Shown(error.text) << '\n';
    return kExitJournal;
}

// ---- what an event and a datagram print ----

protocol::TimeOfDay TimeOfDayAt(std::int64_t ms, int utcOffsetMinutes) {
    std::int64_t seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    seconds += std::int64_t{utcOffsetMinutes} * 60;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm at{};
    gmtime_r(&time, &at);
    return {at.tm_hour, at.tm_min, at.tm_sec};
}

// The kept bytes run through the dispatcher as decode runs them, each event on a console state
// of its own, so that an event prints the same effects wherever a listing starts.
Json EffectsOf(const journal::Event& event) {
    const std::span<const std::uint8_t> bytes(event.bytes.data(),
                                              std::min(event.bytes.size(), kLongestDatagram));
    protocol::ConsoleState state;
    protocol::DecodeInputs inputs;
    inputs.receivedAt = TimeOfDayAt(event.msSinceEpoch, event.utcOffsetMinutes);
    const protocol::Dispatched dispatched = protocol::DispatchDatagram(bytes, state, inputs);
    const nlohmann::json base = protocol::DispatchedToJson(dispatched);
    return Json::parse(
        base["effects"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Json EventJson(const journal::Event& event) {
    Json line;
    line["id"] = event.id;
    line["time"] = OffsetTextOfMs(event.msSinceEpoch, event.utcOffsetMinutes);
    line["reader"] = event.reader;
    line["machine"] = event.machine;
    line["sequence"] = event.sequence;
    line["kind"] = event.kind;
    if (event.card) {
        line["card"] = *event.card;
    }
    if (event.keys) {
        line["keys"] = *event.keys;
    }
    line["duplicate"] = event.duplicate;
    line["delivered"] = event.delivered;
    line["from"] = event.peerAddress;
    line["port"] = event.peerPort;
    line["hex"] = core::BytesToHex(event.bytes, core::HexCase::Lower);
    line["effects"] = EffectsOf(event);
    return line;
}

// "17 2026-12-24T18:33:36.123+08:00 192.168.1.218 card-swipe card 0B5F2E9C machine 5
// sequence 42", and "duplicate" for a resent copy.
std::string EventLine(const journal::Event& event) {
    std::string line = std::to_string(event.id) + ' ' +
                       OffsetTextOfMs(event.msSinceEpoch, event.utcOffsetMinutes) + ' ' +
                       Shown(event.reader) + ' ' + Shown(event.kind);
    if (event.card) {
        line += " card " + Shown(*event.card);
    }
    if (event.keys) {
        line += " keys " + Shown(*event.keys);
    }
    line +=
        " machine " + std::to_string(event.machine) + " sequence " + std::to_string(event.sequence);
    if (event.duplicate) {
        line += " duplicate";
    }
    return line;
}

constexpr std::string_view kCsvHeader =
    "id,time,reader,machine,sequence,kind,card,keys,duplicate,delivered";

std::string EventCsv(const journal::Event& event) {
    return std::to_string(event.id) + ',' +
           CsvCell(OffsetTextOfMs(event.msSinceEpoch, event.utcOffsetMinutes)) + ',' +
           CsvCell(event.reader) + ',' + std::to_string(event.machine) + ',' +
           std::to_string(event.sequence) + ',' + CsvCell(event.kind) + ',' +
           CsvCell(event.card.value_or("")) + ',' + CsvCell(event.keys.value_or("")) + ',' +
           (event.duplicate ? "true" : "false") + ',' + (event.delivered ? "true" : "false");
}

Json DatagramJson(const journal::StoredDatagram& d) {
    Json line;
    line["id"] = d.id;
    line["time"] = OffsetTextOfMs(d.msSinceEpoch, d.utcOffsetMinutes);
    line["direction"] = d.direction;
    line["reply"] = d.reply;
    line["peer"] = d.peerAddress;
    line["port"] = d.peerPort;
    line["code"] = d.code ? core::BytesToHex(std::span(&*d.code, 1), core::HexCase::Lower) : "";
    line["kind"] = d.kind;
    line["fate"] = d.fate;
    line["size"] = d.size;
    if (d.bytes) {
        line["hex"] = core::BytesToHex(*d.bytes, core::HexCase::Lower);
    } else {
        line["hex"] = nullptr;  // it carried a secret: only its size was kept
    }
    if (!d.failure.empty()) {
        line["failure"] = d.failure;
    }
    return line;
}

// "3 2026-12-24T18:33:36.125+08:00 sent 192.168.1.218:39169 ack sent 9 bytes".
std::string DatagramLine(const journal::StoredDatagram& d) {
    std::string line =
        std::to_string(d.id) + ' ' + OffsetTextOfMs(d.msSinceEpoch, d.utcOffsetMinutes) + ' ' +
        Shown(d.direction) + ' ' + Shown(d.peerAddress) + ':' + std::to_string(d.peerPort) + ' ' +
        Shown(d.kind) + ' ' + Shown(d.fate) + ' ' + std::to_string(d.size) + " bytes";
    if (!d.bytes) {
        line += " (withheld)";
    }
    if (!d.failure.empty()) {
        line += ": " + Shown(d.failure);
    }
    return line;
}

// ---- follow ----

volatile sig_atomic_t stopFollowing = 0;

void StopFollowing(int) {
    stopFollowing = 1;
}

#if defined(_WIN32)
// Ctrl-C (and SIGTERM, which only the program itself raises there) end the follow; the handlers
// before are put back at the end. A closed pipe makes the write fail, as it does on Linux here.
class FollowSignals {
public:
    FollowSignals()
        : int_(std::signal(SIGINT, StopFollowing)), term_(std::signal(SIGTERM, StopFollowing)) {
        stopFollowing = 0;
    }
    ~FollowSignals() {
        std::signal(SIGINT, int_);
        std::signal(SIGTERM, term_);
    }
    FollowSignals(const FollowSignals&) = delete;
    FollowSignals& operator=(const FollowSignals&) = delete;

private:
    void (*int_)(int);
    void (*term_)(int);
};

// Waits a poll's time; false when a stop came.
bool WaitForMore() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kFollowPollMs));
    return stopFollowing == 0;
}
#else
// SIGINT and SIGTERM end the follow; a write to a closed pipe fails instead of killing it. The
// dispositions before are put back at the end.
class FollowSignals {
public:
    FollowSignals() {
        stopFollowing = 0;
        struct sigaction stop {};
        stop.sa_handler = StopFollowing;
        sigemptyset(&stop.sa_mask);
        sigaction(SIGINT, &stop, &int_);
        sigaction(SIGTERM, &stop, &term_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &pipe_);
    }
    ~FollowSignals() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGPIPE, &pipe_, nullptr);
    }
    FollowSignals(const FollowSignals&) = delete;
    FollowSignals& operator=(const FollowSignals&) = delete;

private:
    struct sigaction int_ {};
    struct sigaction term_ {};
    struct sigaction pipe_ {};
};

// Waits a poll's time; false when the follow is to end: a signal came, or standard output is a
// pipe or a terminal whose other end went away.
bool WaitForMore() {
    pollfd output{STDOUT_FILENO, 0, 0};
    const int ready = ::poll(&output, 1, kFollowPollMs);
    if (stopFollowing != 0) {
        return false;
    }
    return !(ready == 1 && (output.revents & (POLLERR | POLLHUP)) != 0);
}
#endif

// The file at a path, to notice it replaced: a writer that finds its journal damaged moves it
// aside and begins a new one, whose ids start from 1 again.
std::optional<portable::FileIdentity> IdentityOf(const std::filesystem::path& path) {
    portable::FileIdentity identity;
    if (portable::IdentityOf(path, identity) != 0) {
        return std::nullopt;
    }
    return identity;
}

// The largest id `after(id)` still finds rows beyond, probed by doubling and then halving: the
// end of the journal in some sixty look-ups, however long it is.
template <class After>
std::optional<journal::Error> LastId(After after, std::int64_t& last) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    std::int64_t below = 0;  // rows lie after it
    std::int64_t high = 1;
    for (;;) {
        auto rows = after(high);
        if (!rows) {
            return rows.error();
        }
        if (rows->empty()) {
            break;
        }
        below = high;
        if (high == kMost) {
            last = kMost;
            return std::nullopt;
        }
        high = high > kMost / 2 ? kMost : high * 2;
    }
    // Rows lie after `below`, none after `high`.
    auto first = after(below);
    if (!first) {
        return first.error();
    }
    if (first->empty()) {  // only when below is 0: an empty journal
        last = 0;
        return std::nullopt;
    }
    while (high - below > 1) {
        const std::int64_t middle = below + (high - below) / 2;
        auto rows = after(middle);
        if (!rows) {
            return rows.error();
        }
        (rows->empty() ? high : below) = middle;
    }
    last = high;
    return std::nullopt;
}

// An id as decimal digits only.
std::optional<std::int64_t> ParseId(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return id;
}

struct FollowOptions {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> sinceMs;
    std::set<std::string, std::less<>> kinds;
    bool all = false;
    bool json = false;
};

int Follow(const ParsedArgs& parsed, std::ostream& out, std::ostream& err) {
    NoPositional(parsed, "follow");
    FollowOptions options;
    options.all = parsed.Flag("all");
    options.json = parsed.Flag("json");
    if (const auto from = parsed.Option("from")) {
        const auto id = ParseId(*from);
        if (!id) {
            throw UsageError{"--from takes the id of the last line seen, 0 for the start, not " +
                             Quoted(*from)};
        }
        options.from = *id;
    }
    if (const auto since = parsed.Option("since")) {
        if (options.from) {
            throw UsageError{"--from and --since both say where to begin: give one"};
        }
        options.sinceMs = TimeOption("since", *since);
    }
    for (const std::string& kind : parsed.Values("kind")) {
        options.kinds.insert(CheckedKind(kind, options.all));
    }
    const std::filesystem::path path = JournalPath(parsed);

    const auto followed = IdentityOf(path);
    int exitCode = kExitOk;
    const auto reader = OpenReader(path, err, exitCode);
    if (!reader) {
        return exitCode;
    }
    const FollowSignals signals;
    std::int64_t last = 0;
    if (options.from) {
        last = *options.from;
    } else if (!options.sinceMs) {
        // From now on: what the journal holds already is passed over.
        const auto failed =
            options.all
                ? LastId([&](std::int64_t id) { return reader->datagramsAfter(id, 1); }, last)
                : LastId([&](std::int64_t id) { return reader->eventsAfter(id, 1); }, last);
        if (failed) {
            return ReadFailed(*failed, out, err);
        }
    }
    const auto wanted = [&options](std::string_view kind) {
        return options.kinds.empty() || options.kinds.contains(kind);
    };
    for (;;) {
        std::string lines;
        std::size_t got = 0;
        if (options.all) {
            auto rows = reader->datagramsAfter(last, kPage);
            if (!rows) {
                return ReadFailed(rows.error(), out, err);
            }
            got = rows->size();
            for (const journal::StoredDatagram& d : *rows) {
                last = d.id;
                if (wanted(d.kind) && (!options.sinceMs || d.msSinceEpoch >= *options.sinceMs)) {
                    lines += (options.json ? Dump(DatagramJson(d)) : DatagramLine(d)) + '\n';
                }
            }
        } else {
            journal::EventFilter filter;
            filter.sinceMs = options.sinceMs;
            filter.afterId = last;
            filter.limit = kPage;
            auto rows = reader->query(filter);
            if (!rows) {
                return ReadFailed(rows.error(), out, err);
            }
            got = rows->size();
            for (const journal::Event& e : *rows) {
                last = e.id;
                if (wanted(e.kind)) {
                    lines += (options.json ? Dump(EventJson(e)) : EventLine(e)) + '\n';
                }
            }
        }
        if (!lines.empty()) {
            out << lines;
            out.flush();
            if (!out) {
                return kExitOk;  // standard output was closed: nobody is reading any more
            }
        }
        // A full page: more is waiting, read on at once.
        if (got < kPage) {
            if (!WaitForMore()) {
                return kExitOk;
            }
            if (IdentityOf(path) != followed) {
                out.flush();
                err << "t55ctl: the journal " << Shown(path.string())
                    << " was removed or replaced while it was followed (a damaged one is moved "
                       "aside and a new one begun, its ids from 1 again); follow it again, with "
                       "--from 0 for the new one\n";
                return kExitJournal;
            }
        }
        if (stopFollowing != 0) {
            return kExitOk;
        }
    }
}

// ---- query ----

// --card HEX as the journal keeps it: 8 hexadecimal digits for a swipe or a card leave, 12 for
// card blocks, upper case.
std::string CardOption(const std::string& text) {
    const auto bytes = core::ParseHexPairs(text);
    if (!bytes || (bytes->size() != 4 && bytes->size() != 6)) {
        throw UsageError{
            "--card takes the card as decode prints it, 8 hexadecimal digits "
            "(0B5F2E9C; 12 for card blocks), not " +
            Quoted(text)};
    }
    return core::BytesToHex(*bytes, core::HexCase::Upper);
}

// --card-decimal N: the number a report shows (物理卡号[0190787228]), as its 8 digits of hex.
std::string CardDecimalOption(const std::string& text) {
    const auto number =
        text.size() <= 10 ? ParseDecimal(text, std::numeric_limits<unsigned>::max()) : std::nullopt;
    if (!number || text.empty()) {
        throw UsageError{
            "--card-decimal takes the card number as a report shows it, up to 10 "
            "decimal digits and at most 4294967295, not " +
            Quoted(text)};
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", *number);
    return hex;
}

int Query(const ParsedArgs& parsed, std::ostream& out, std::ostream& err) {
    NoPositional(parsed, "query");
    journal::EventFilter filter;
    if (const auto reader = parsed.Option("reader")) {
        const auto address = core::Ipv4Address::Parse(*reader, core::LeadingZeros::Refused);
        if (!address) {
            throw UsageError{"--reader takes an IPv4 address (192.168.1.218), not " +
                             Quoted(*reader)};
        }
        filter.reader = address->Text();
    }
    const auto card = parsed.Option("card");
    const auto cardDecimal = parsed.Option("card-decimal");
    if (card && cardDecimal) {
        throw UsageError{"--card and --card-decimal both name the card: give one"};
    }
    if (card) {
        filter.card = CardOption(*card);
    } else if (cardDecimal) {
        filter.card = CardDecimalOption(*cardDecimal);
    }
    if (const auto kind = parsed.Option("kind")) {
        filter.kind = CheckedKind(*kind, false);
    }
    if (const auto since = parsed.Option("since")) {
        filter.sinceMs = TimeOption("since", *since);
    }
    if (const auto until = parsed.Option("until")) {
        filter.untilMs = TimeOption("until", *until);
    }
    filter.duplicatesOnly = parsed.Flag("duplicates");
    std::optional<std::size_t> limit;
    if (const auto most = parsed.Option("limit")) {
        const auto value = ParseDecimal(*most, 1'000'000'000);
        if (!value || *value == 0) {
            throw UsageError{"--limit takes a number from 1 to 1000000000, not " + Quoted(*most)};
        }
        limit = *value;
    }
    const bool json = parsed.Flag("json");
    const bool csv = parsed.Flag("csv");
    if (json && csv) {
        throw UsageError{"--json and --csv are two forms of the output: give one"};
    }
    const std::filesystem::path path = JournalPath(parsed);

    int exitCode = kExitOk;
    const auto reader = OpenReader(path, err, exitCode);
    if (!reader) {
        return exitCode;
    }
    if (csv) {
        out << kCsvHeader << "\r\n";
    }
    std::size_t printed = 0;
    for (;;) {
        filter.limit = limit ? std::min(kPage, *limit - printed) : kPage;
        auto rows = reader->query(filter);
        if (!rows) {
            return ReadFailed(rows.error(), out, err);
        }
        for (const journal::Event& e : *rows) {
            if (json) {
                out << Dump(EventJson(e)) << '\n';
            } else if (csv) {
                out << EventCsv(e) << "\r\n";
            } else {
                out << EventLine(e) << '\n';
            }
        }
        printed += rows->size();
        if (rows->size() < filter.limit || (limit && printed >= *limit)) {
            break;
        }
        filter.afterId = rows->back().id;
    }
    out.flush();
    return kExitOk;
}

// ---- stats ----

int StatsCommand(const ParsedArgs& parsed, std::ostream& out, std::ostream& err) {
    NoPositional(parsed, "stats");
    const bool json = parsed.Flag("json");
    const std::filesystem::path path = JournalPath(parsed);
    int exitCode = kExitOk;
    const auto reader = OpenReader(path, err, exitCode);
    if (!reader) {
        return exitCode;
    }
    auto stats = reader->stats();
    if (!stats) {
        return ReadFailed(stats.error(), out, err);
    }
    const auto when = [](const std::optional<std::int64_t>& ms) -> std::optional<std::string> {
        if (!ms) {
            return std::nullopt;
        }
        return LocalOffsetTextOfMs(*ms);
    };
    // Events are delivered only by an outbox (watch --mqtt); with none ever delivered, every
    // event would count as undelivered, which says nothing: the count is not given then.
    const bool outboxUsed = stats->undelivered < stats->events - stats->duplicates;
    if (json) {
        Json line;
        line["journal"] = path.string();
        line["datagrams"] = stats->datagrams;
        line["events"] = stats->events;
        line["duplicates"] = stats->duplicates;
        line["undelivered"] = outboxUsed ? Json(stats->undelivered) : Json(nullptr);
        line["bytes"] = stats->fileBytes;
        line["oldest"] = when(stats->oldestMs) ? Json(*when(stats->oldestMs)) : Json(nullptr);
        line["newest"] = when(stats->newestMs) ? Json(*when(stats->newestMs)) : Json(nullptr);
        out << Dump(line) << '\n';
    } else {
        out << "journal      " << Shown(path.string()) << '\n'
            << "rows         " << stats->datagrams << " datagrams, " << stats->events << " events ("
            << stats->duplicates << " duplicates)\n"
            << "size         " << stats->fileBytes << " bytes\n"
            << "oldest       " << when(stats->oldestMs).value_or("-") << '\n'
            << "newest       " << when(stats->newestMs).value_or("-") << '\n';
        if (outboxUsed) {
            out << "undelivered  " << stats->undelivered << " events\n";
        } else {
            out << "undelivered  n/a: no outbox (watch --mqtt) has delivered any event of it\n";
        }
    }
    out.flush();
    return kExitOk;
}

}  // namespace

int JournalCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        throw UsageError{"journal needs a subcommand: follow, query or stats"};
    }
    const std::string& sub = args[1];
    if (sub == "follow") {
        return Follow(ParseArgs(args, 2, {"journal", "from", "since"},
                                {.repeatable = {"kind"}, .flags = {"all", "json"}}),
                      out, err);
    }
    if (sub == "query") {
        return Query(ParseArgs(args, 2,
                               {"journal", "reader", "card", "card-decimal", "kind", "since",
                                "until", "limit"},
                               {.repeatable = {}, .flags = {"duplicates", "json", "csv"}}),
                     out, err);
    }
    if (sub == "stats") {
        return StatsCommand(ParseArgs(args, 2, {"journal"}, {.repeatable = {}, .flags = {"json"}}),
                            out, err);
    }
    throw UsageError{"journal takes follow, query or stats, not " + Quoted(sub)};
}

}  // namespace t55::ctl
