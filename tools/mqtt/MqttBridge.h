// The watch's link to an MQTT broker: events out to PREFIX/READER-IP/KIND, commands in from
// PREFIX/READER-IP/cmd/COMMAND. The readers' acknowledgements must never wait on the broker, so
// Start only checks the options and returns, Publish only queues, the bridge's own network
// thread connects, retries and drives libmosquitto, and a command is handed back to the
// caller's thread to run.
//
// With a journal the bridge is its outbox: it reads the events not yet delivered through a
// JournalReader of its own, publishes them in id order, and hands each id the broker
// acknowledged back to the caller's thread, where the journal's one writer marks it delivered.
// Nothing of that waits in memory, so an outage of any length, a restart or a crash resumes at
// the first event not yet delivered. Without one, events wait in a bounded memory queue that
// drops its oldest when full.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "journal/Queries.h"
#include "protocol/ConsoleState.h"

namespace t55::mqtt {

struct BrokerAddress {
    std::string host;
    std::uint16_t port = 1883;
    bool tls = false;
};

// mqtt://HOST[:PORT] (default port 1883) or mqtts://HOST[:PORT] (default 8883); nullopt with
// `error` said for anything else.
std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error);

// The commands that can open doors or reprogram readers and cards: a broker that anyone can
// publish to must not reach them, so only naming them one by one allows them.
bool IsGuardedCommand(std::string_view command);

// An --mqtt-commands list: names joined by commas, each one of `known`, or "all" / "*" for
// every known command except the guarded ones. An empty text allows nothing. nullopt with
// `error` said for a name not in `known`.
std::optional<std::set<std::string>> ParseCommandAllowList(
    std::string_view list, const std::vector<std::string_view>& known, std::string* error);

struct MqttOptions {
    std::string url;             // mqtt://host:port or mqtts://host:port
    std::string prefix = "t55";  // the first level of every topic
    std::string clientHost;      // the HOST of PREFIX/_watch/HOST; empty: the system's host name
    std::string username;        // empty: no credentials
    std::string password;        // a secret: never printed, logged or put in an error
    std::string caFile;          // the CA file for mqtts:// (empty: the system's CAs)
    std::set<std::string> allowedCommands;
    std::size_t queueLimit = 100000;  // the memory queue's bound (no journal)
    // Messages handed to the broker and not yet acknowledged, at most: a backlog then never
    // floods the broker's queue for a slow subscriber.
    std::size_t maxInFlight = 20;
    // The watch's journal: empty for none. With one, its events are published from it.
    std::filesystem::path journal;
    // What the watch's dispatcher reads, so that an event rebuilt from its journal row is the
    // event the watch wrote: the machine-number text and the port replies go to.
    std::string machineText = "00000";
    std::uint16_t replyPort = protocol::kDefaultUdpPort;
    // A broker that takes the connection but sends no CONNACK within this is dropped and tried
    // again.
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::seconds reconnectDelay{1};  // the first back-off, doubled up to the max
    std::chrono::seconds reconnectDelayMax{30};
};

// The event of a journal row as `t55ctl watch --json` writes it, less "replies": its kept bytes
// run through the watch's dispatcher and JSON (`state` carries what the dispatcher keeps from
// one datagram to the next), with the row's time, sender, kind and reader. What became of the
// replies is not known when the row is committed, before they leave.
nlohmann::json EventJsonOfRow(const journal::Event& event, protocol::ConsoleState& state,
                              const std::string& machineText, std::uint16_t replyPort);

// Reads the first line of a --mqtt-password-file (no trailing newline); nullopt with `error`
// said (naming the file, never its content) when it cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error);

struct MqttCounters {
    std::uint64_t published = 0;        // acknowledged by the broker (PUBACK)
    std::uint64_t queued = 0;           // waiting now in the memory queue or in flight
    std::uint64_t backlog = 0;          // events in the journal not yet acknowledged
    std::uint64_t inFlight = 0;         // handed to the broker, its PUBACK awaited
    std::uint64_t dropped = 0;          // pushed out of a full memory queue, oldest first
    std::uint64_t reconnects = 0;       // links made again after the first
    std::uint64_t failedAttempts = 0;   // connections that failed or went unanswered
    std::uint64_t commandsRun = 0;      // results that say a datagram went (or failed to go)
    std::uint64_t commandsRefused = 0;  // refused before anything was sent, for any reason
};

class MqttBridge {
public:
    // What a command came to: the result JSON to publish, and whether it was refused (nothing
    // sent) or run.
    struct CommandResult {
        std::string json;
        bool refused = false;
    };
    // Runs one command on the caller's thread.
    using CommandHandler = std::function<CommandResult(
        const std::string& readerIp, const std::string& command, const std::string& body)>;

    MqttBridge();
    ~MqttBridge();  // Close()
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Checks the options (the URL, the credentials' pairing, the CA file) and starts connecting
    // in the background; it never waits on the network. False with a message in `error` for a
    // mistake that retrying cannot mend. A broker that cannot be reached is tried again with
    // back-off (see TakeNotices); one that refuses the login or whose TLS cannot be trusted
    // stops the bridge (see Fatal). Once connected the status PREFIX/_watch/HOST is "online"
    // (retained) and the broker holds "offline" as the last will; with a journal,
    // PREFIX/_watch/HOST/backlog (retained) says how many of its events wait, at most once a
    // second.
    bool Start(const MqttOptions& options, std::string* error);

    // Why the bridge gave up: the broker refused the login, or TLS could not be set up or the
    // broker's certificate not trusted. Nothing is published after it: what waited in memory
    // and what comes later counts as dropped; the journal's events wait for the next run.
    std::optional<std::string> Fatal() const;

    // Lines for the operator since the last call, oldest first: the broker unreachable (once an
    // outage), reached again.
    std::vector<std::string> TakeNotices();

    // Waits up to `timeout` for a link whose command topics the broker has confirmed.
    bool WaitUntilListening(std::chrono::milliseconds timeout);

    // Queues `json` for PREFIX/READER-IP/KIND, QoS 1; never blocks on the network. A full queue
    // drops its oldest event. With a journal, only what the journal does not keep comes here.
    void Publish(std::string_view readerIp, std::string_view kind, std::string json);

    // With a journal: new rows were committed; the bridge looks now instead of at its next
    // look (a fifth of a second).
    void NoteCommitted();
    // The ids of the events the broker acknowledged since the last call, in the order
    // acknowledged, for the caller to mark delivered; WakeFd() becomes readable when some wait.
    std::vector<std::int64_t> TakeDelivered();
    // The caller marked these delivered: they no longer count in the backlog.
    void Marked(const std::vector<std::int64_t>& ids);

    // Commands arrive on the network thread and wait for RunPendingCommands. `wake`, if set,
    // is called on that thread each time one is queued; WakeFd() is a descriptor that becomes
    // readable then too, and when a notice or the fatal error comes (RunPendingCommands clears
    // it). Set both before Start.
    void SetCommandHandler(CommandHandler handler);
    void SetWakeUp(std::function<void()> wake);
    int WakeFd() const;

    // Runs the commands that waited through the handler, on the calling thread, and queues
    // each result for .../cmd/COMMAND/result; returns how many ran.
    std::size_t RunPendingCommands();

    MqttCounters Counters() const;

    // Waits up to `timeout` for the queue to empty and, with a journal, for every event
    // committed before the call to be acknowledged (true when they were).
    bool Flush(std::chrono::milliseconds timeout);

    // After Close: the events the journal holds not yet delivered, read now (the caller marked
    // what was acknowledged); without a journal 0.
    std::uint64_t CountBacklog();

    // Publishes "offline" (retained) when connected and disconnects; what is still in the
    // memory queue is lost, what the journal holds goes the next time.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace t55::mqtt
