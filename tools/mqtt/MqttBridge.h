// The watch's link to an MQTT broker: events out to PREFIX/READER-IP/KIND, commands in from
// PREFIX/READER-IP/cmd/COMMAND. The readers' acknowledgements must never wait on the broker, so
// Start only checks the options and returns, Publish only queues, the bridge's own network
// thread connects, retries and drives libmosquitto, and a command is handed back to the
// caller's thread to run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
    std::size_t queueLimit = 100000;
    // A broker that takes the connection but sends no CONNACK within this is dropped and tried
    // again.
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::seconds reconnectDelay{1};  // the first back-off, doubled up to the max
    std::chrono::seconds reconnectDelayMax{30};
};

// Reads the first line of a --mqtt-password-file (no trailing newline); nullopt with `error`
// said (naming the file, never its content) when it cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error);

struct MqttCounters {
    std::uint64_t published = 0;        // acknowledged by the broker (PUBACK)
    std::uint64_t queued = 0;           // waiting now, in the bridge or in flight
    std::uint64_t dropped = 0;          // pushed out of a full queue, oldest first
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
    // (retained) and the broker holds "offline" as the last will.
    bool Start(const MqttOptions& options, std::string* error);

    // Why the bridge gave up: the broker refused the login, or TLS could not be set up or the
    // broker's certificate not trusted. Nothing is published after it: what waited and what
    // comes later counts as dropped.
    std::optional<std::string> Fatal() const;

    // Lines for the operator since the last call, oldest first: the broker unreachable (once an
    // outage), reached again.
    std::vector<std::string> TakeNotices();

    // Waits up to `timeout` for a link whose command topics the broker has confirmed.
    bool WaitUntilListening(std::chrono::milliseconds timeout);

    // Queues `json` for PREFIX/READER-IP/KIND, QoS 1; never blocks on the network. A full queue
    // drops its oldest event.
    void Publish(std::string_view readerIp, std::string_view kind, std::string json);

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

    // Waits up to `timeout` for the queue to empty (true when it did).
    bool Flush(std::chrono::milliseconds timeout);

    // Publishes "offline" (retained) when connected and disconnects; what is still queued is
    // lost.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace t55::mqtt
