// Commands from a broker's topics PREFIX/READER-IP/cmd/COMMAND. Anyone who may publish to the
// broker can write one, so the topic's address is no more than a name: a command goes only to
// a reader this watch has heard from, on the port that reader reported from, and a body says
// nothing about where it goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/mqtt/MqttBridge.h"
#include "tools/t55ctl/Watch.h"

class QSocketNotifier;

namespace t55::journal {
class Journal;
}
namespace t55::session {
class SessionJournal;
}

namespace t55::ctl {

// The readers the watch knows: each address that reported, the UDP port it last reported from
// and when. A report is remembered for a day, a search answer for as long as the record has
// room. Bounded: past `limit` addresses the one heard from longest ago goes.
class KnownReaders {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::hours kReportMemory{24};

    explicit KnownReaders(std::size_t limit);

    // `address` dotted. `searchAnswer`: the reader answered a search (it is in the reader
    // table), which does not wear off.
    void Heard(const std::string& address, std::uint16_t port, Clock::time_point now,
               bool searchAnswer);
    // The port a command to `address` goes to, if the reader is known.
    std::optional<std::uint16_t> PortOf(const std::string& address, Clock::time_point now) const;
    // Feeds the record from one of the watch's events (the object --json prints): the sender,
    // and the reader address a reply went to when it is another.
    void HeardEvent(const nlohmann::json& event, Clock::time_point now);

    std::size_t Size() const { return byAddress_.size(); }

private:
    struct Entry {
        std::string address;
        std::uint16_t port = 0;
        Clock::time_point heard;
        bool searchAnswer = false;
    };
    std::size_t limit_;
    std::list<Entry> byAge_;  // most recently heard first
    std::unordered_map<std::string, std::list<Entry>::iterator> byAddress_;
};

// The port a command goes to when its reader is not known (--mqtt-any-reader).
inline constexpr std::uint16_t kMqttDefaultReaderPort = 39169;

struct MqttCommandContext {
    const KnownReaders* readers = nullptr;
    // --mqtt-any-reader: an address not in the record is taken too (on port 39169).
    bool anyReader = false;
    // Runs the command as a line of the watch's standard input would (RunJsonCommand).
    std::function<nlohmann::json(std::string_view name, const nlohmann::json& body)> run;
    KnownReaders::Clock::time_point now;
};

struct MqttCommandAnswer {
    nlohmann::json result;  // as RunJsonCommand gives it, with "reply_to" the body's "id"
    bool refused = false;   // nothing was sent
};

// One command from the topic of `readerIp` with the JSON text `body`. Refused, with the reason
// and nothing sent: a topic address that is not a dotted IPv4 address, a body that is not an
// object or names a port, the broadcast or another reader, and a reader not known (unless
// anyReader). A network-parameter command is a broadcast by nature: it needs no known reader
// and goes to the topic reader's port, else 39169.
MqttCommandAnswer RunMqttCommand(const std::string& readerIp, const std::string& command,
                                 const std::string& body, const MqttCommandContext& context);

// The journal the bridge publishes from, and how the watch's thread marks what the broker
// acknowledged: `markDelivered` runs on that thread, the journal's one writer, and says why it
// failed (nullopt when it did not).
struct MqttOutbox {
    std::filesystem::path journal;
    std::function<std::optional<std::string>(const std::vector<std::int64_t>& ids)> markDelivered;
    std::string machineText = "00000";  // the watch's, for the events rebuilt from the rows
    std::uint16_t replyPort = 39169;
};

// The outbox of the watch's journal: `writer` is the journal the session keeps, `session` its
// keeper. A mark waits while the session's journal fails, and is refused once the file at `path`
// is another than the one `writer` opened (the session then keeps a new journal there, and what
// the broker acknowledged is published again by the next run).
MqttOutbox OutboxOfJournal(const session::SessionJournal& session, journal::Journal& writer,
                           const std::filesystem::path& path, std::string machineText,
                           std::uint16_t replyPort);

// Whether the journal keeps the event the watch wrote for a datagram (so that, with a journal,
// the outbox publishes it): an acknowledged report handled to its end.
bool JournalKeepsEvent(const nlohmann::json& event);

// The watch's side of the bridge: it starts the bridge, publishes every event (with a journal,
// those the journal does not keep; the outbox the rest), marks delivered what the broker
// acknowledged, feeds the record of known readers, runs the broker's commands on the watch's
// thread and writes the bridge's notices on the error stream. A broker that refuses the login or
// cannot be trusted over TLS ends the watch (exit 3) only while no reader has had a reply; later
// the bridge stops and the watch goes on without it.
class MqttLink {
public:
    // `repliesSent` counts the replies the watch sent so far.
    MqttLink(const mqtt::MqttOptions& options, bool anyReader, std::size_t maxReaders,
             WatchHooks& hooks, std::ostream& err, std::function<std::uint64_t()> repliesSent);
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // With a journal: the bridge publishes its events from it. Before Start.
    void UseJournal(MqttOutbox outbox);
    // Starts the bridge; false with the message written for an option that cannot work.
    bool Start();
    bool HasJournal() const { return outbox_.has_value(); }
    // 3 when the bridge ended the watch, else 0.
    int ExitCode() const { return exitCode_; }
    // Gives what waits a short while to go out, writes the MQTT summary line and closes.
    mqtt::MqttCounters Finish();

private:
    void Service();
    void MarkDelivered();

    mqtt::MqttOptions options_;
    bool anyReader_;
    WatchHooks& hooks_;
    std::ostream& err_;
    std::function<std::uint64_t()> repliesSent_;
    KnownReaders readers_;
    mqtt::MqttBridge bridge_;
    std::unique_ptr<QSocketNotifier> waiting_;
    std::optional<MqttOutbox> outbox_;
    std::vector<std::int64_t> toMark_;  // acknowledged, not yet marked (a mark that failed)
    bool markFailureTold_ = false;
    bool fatalTold_ = false;
    int exitCode_ = 0;
};

}  // namespace t55::ctl
