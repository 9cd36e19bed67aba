// The watch's link to an MQTT broker: events out to PREFIX/READER-IP/KIND, commands in from
// PREFIX/READER-IP/cmd/COMMAND. The readers' acknowledgements must never wait on the broker, so
// Publish only queues, libmosquitto's own thread does the network, and a command is handed back
// to the caller's thread to run.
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
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::seconds reconnectDelay{1};  // the first back-off, doubled up to the max
    std::chrono::seconds reconnectDelayMax{30};
};

// Reads the first line of a --mqtt-password-file (no trailing newline); nullopt with `error`
// said (naming the file, never its content) when it cannot be read.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error);

struct MqttCounters {
    std::uint64_t published = 0;  // acknowledged by the broker (PUBACK)
    std::uint64_t queued = 0;     // waiting now, in the bridge or in flight
    std::uint64_t dropped = 0;    // pushed out of a full queue, oldest first
    std::uint64_t reconnects = 0;
    std::uint64_t commandsRun = 0;
    std::uint64_t commandsRefused = 0;
};

class MqttBridge {
public:
    // Runs one command on the caller's thread and returns the result JSON to publish.
    using CommandHandler = std::function<std::string(
        const std::string& readerIp, const std::string& command, const std::string& body)>;

    MqttBridge();
    ~MqttBridge();  // Close()
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Connects and waits for the broker to take the connection and the subscription to the
    // command topics; false with a message in `error` when the
    // broker cannot be reached or refuses the connection or the credentials. On success the
    // status PREFIX/_watch/HOST is "online" (retained) and the broker holds "offline" as the
    // last will.
    bool Connect(const MqttOptions& options, std::string* error);

    // Queues `json` for PREFIX/READER-IP/KIND, QoS 1; never blocks on the network. A full queue
    // drops its oldest event.
    void Publish(std::string_view readerIp, std::string_view kind, std::string json);

    // Commands arrive on libmosquitto's thread and wait for RunPendingCommands. `wake`, if set,
    // is called on that thread each time one is queued; WakeFd() is a descriptor that becomes
    // readable then too (RunPendingCommands clears it). Set both before Connect.
    void SetCommandHandler(CommandHandler handler);
    void SetWakeUp(std::function<void()> wake);
    int WakeFd() const;

    // Runs the commands that waited through the handler, on the calling thread, and queues
    // each result for .../cmd/COMMAND/result; returns how many ran.
    std::size_t RunPendingCommands();

    MqttCounters Counters() const;

    // Waits up to `timeout` for the queue to empty (true when it did).
    bool Flush(std::chrono::milliseconds timeout);

    // Publishes "offline" (retained) and disconnects; what is still queued is lost.
    void Close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace t55::mqtt
