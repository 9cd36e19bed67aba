#include "tools/mqtt/MqttBridge.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>
#include <utility>

#include "journal/Journal.h"
#include "protocol/Dispatch.h"
#include "protocol/EffectJson.h"
#include "tools/common/TimeText.h"

namespace t55::mqtt {

namespace {

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// How often the outbox looks for new rows when nobody said there are some.
constexpr auto kOutboxLook = std::chrono::milliseconds(200);
// A journal that cannot be read is tried again after this long.
constexpr auto kOutboxRetry = std::chrono::seconds(1);
// The retained backlog is said at most this often.
constexpr auto kBacklogPeriod = std::chrono::milliseconds(1000);
// Messages in flight when the link broke are sent again by libmosquitto after the reconnect;
// new ones wait behind them to keep the order. Should they never be acknowledged, they go back
// to the head of the queue after this long (a duplicate then beats a loss).
constexpr auto kResendPatience = std::chrono::seconds(5);

// Reads errno, so it has to be called before another library call can overwrite it.
std::string ErrnoText() {
    return std::strerror(errno);
}

// gethostname may leave a cut-off name without its end, so the last byte of the zeroed buffer is
// kept out of its reach.
std::string SystemHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

// Keeps empty parts, so "a//b" gives "a", "" and "b", and an empty text gives one empty part. The
// parts are views into `text` and must not outlive it.
std::vector<std::string_view> SplitTopic(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto slash = text.find('/');
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(slash + 1);
    }
}

}  // namespace

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url, std::string* error) {
    BrokerAddress address;
    std::string_view rest;
    if (url.starts_with("mqtt://")) {
        rest = url.substr(7);
    } else if (url.starts_with("mqtts://")) {
        rest = url.substr(8);
        address.tls = true;
        address.port = 8883;
    } else {
        *error = "the broker URL must begin with mqtt:// or mqtts://: " + std::string(url);
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    // The last colon is the one before the port, so "[::1]:1883" splits into "[::1]" and "1883".
    const auto colon = rest.rfind(':');
    std::string_view host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = rest.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so the end is checked too:
        // "18x" would otherwise pass as 18. Signs are refused, as the value is unsigned.
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            *error = "the broker URL's port must be 1 to 65535: " + std::string(url);
            return std::nullopt;
        }
        address.port = static_cast<std::uint16_t>(value);
    }
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    // A path, a query or "user@" left in the host is refused here rather than passed on as part of
    // a host name. User name and password come from the options instead.
    if (host.empty() || host.find_first_of("/@?#") != std::string_view::npos) {
        *error = "the broker URL needs a host, as in mqtt://HOST:PORT: " + std::string(url);
        return std::nullopt;
    }
    address.host = host;
    return address;
}

// Commands listed here are left out of "all" and "*" in the allow list and have to be named one by
// one.
bool IsGuardedCommand(std::string_view command) {
    // Network parameters, passwords and what writes to cards.
    static const std::unordered_set<std::string_view> guarded = {
        "set-net",        "set-net-old",          "target-range", "target-range-old",
        "admin-password", "change-card-password", "write-blocks", "write-config"};
    return guarded.contains(command);
}

// Builds the set from a comma-separated list. An empty list allows nothing. "all,write-blocks"
// allows every known command that is not guarded, plus write-blocks. Names are compared as typed,
// so a space after a comma makes the name unknown, and one unknown name fails the whole list.
std::optional<std::set<std::string>> ParseCommandAllowList(
    std::string_view list, const std::vector<std::string_view>& known, std::string* error) {
    std::set<std::string> allowed;
    if (list.empty()) {
        return allowed;
    }
    std::string_view rest = list;
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (name == "all" || name == "*") {
            for (const auto k : known) {
                if (!IsGuardedCommand(k)) {
                    allowed.emplace(k);
                }
            }
        } else if (std::find(known.begin(), known.end(), name) != known.end()) {
            allowed.emplace(name);
        } else {
            *error = "--mqtt-commands: no such command: \"" + std::string(name) + "\"";
            return std::nullopt;
        }
        if (comma == std::string_view::npos) {
            return allowed;
        }
        rest.remove_prefix(comma + 1);
    }
}

nlohmann::json EventJsonOfRow(const journal::Event& event, protocol::ConsoleState& state,
                              const std::string& machineText, std::uint16_t replyPort) {
    protocol::DecodeInputs inputs;
    inputs.machineText = machineText;
    inputs.udpPort = replyPort;
    // The time of day it arrived, at the UTC offset of that moment.
    constexpr std::int64_t kDaySeconds = 86'400;
    const std::int64_t local = event.msSinceEpoch / 1000 + event.utcOffsetMinutes * 60;
    const std::int64_t second = ((local % kDaySeconds) + kDaySeconds) % kDaySeconds;
    inputs.receivedAt =
        protocol::TimeOfDay{static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
                            static_cast<int>(second % 60)};
    const protocol::Dispatched dispatched = protocol::DispatchDatagram(event.bytes, state, inputs);
    nlohmann::json json = protocol::DispatchedToJson(dispatched);
    json["time"] = tools::UtcTextOfMs(event.msSinceEpoch);
    json["from"] = event.peerAddress;
    json["port"] = event.peerPort;
    json["kind"] = event.kind;
    // Where the replies go, as the watch names the reader: the address its report carries.
    std::string reader = event.peerAddress;
    for (const protocol::Effect& effect : dispatched.effects) {
        if (const auto* send = std::get_if<protocol::SendEffect>(&effect)) {
            reader = send->address;
            break;
        }
    }
    json["reader"] = std::move(reader);
    return json;
}

// Only the first line counts, without its line end, be it "\n" or "\r\n". An empty file is no
// error and gives an empty password, which Connect treats as none; a read that fails before the
// end of the file is an error.
std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || (!std::getline(in, line) && !in.eof())) {
        *error = "cannot read the MQTT password file " + path;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

struct MqttBridge::State {
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
        std::int64_t eventId = 0;  // from the journal's outbox; 0 for the memory queue's
    };
    struct Command {
        std::string readerIp;
        std::string command;
        std::string body;
    };

    MqttOptions options;
    BrokerAddress address;
    std::string statusTopic;
    std::string droppedTopic;
    std::string backlogTopic;
    mosquitto* mosq = nullptr;
    // The pipe's two ends, both -1 if it could not be created.
    int wakeRead = -1;
    int wakeWrite = -1;
    CommandHandler handler;
    std::function<void()> wake;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Message> queue;
    std::map<int, Message> inFlight;     // by message id, for the order of sending
    std::deque<int> inFlightOrder;       // ids in the order they were handed over
    std::unordered_set<int> ackedEarly;  // acknowledged before their id was recorded
    std::unordered_set<int> statusIds;   // status messages, outside the counts
    std::deque<Command> commands;
    bool connected = false;
    bool subscribed = false;  // the broker confirmed the command topics
    bool everConnected = false;
    bool stopping = false;     // the sender ends
    bool netStopping = false;  // the network thread ends
    bool outageTold = false;   // the operator was told the broker is out of reach
    std::optional<std::string> fatal;
    std::vector<std::string> notices;
    std::string lastLibraryError;  // libmosquitto's last error line (OpenSSL's reason)
    std::string where;             // HOST:PORT, for the messages
    bool awaitingResend = false;
    std::chrono::steady_clock::time_point resendSince;
    std::uint64_t droppedAnnounced = 0;
    bool announceDropped = false;
    MqttCounters counters;

    // The outbox. The reader and the decoder's state belong to the sender thread (and to the
    // caller's once the threads have ended); the rest is under `mutex`.
    bool outbox = false;
    std::unique_ptr<journal::JournalReader> reader;
    protocol::ConsoleState decodeState;
    std::deque<Message> outboxReady;                 // read, not yet handed over, oldest first
    std::int64_t handedThrough = 0;                  // the last event id read for sending
    std::unordered_set<std::int64_t> ackedUnmarked;  // acknowledged, not yet marked delivered
    std::vector<std::int64_t> delivered;             // acknowledged, for the caller to take
    bool outboxLookNow = false;                      // rows were committed since the last look
    bool outboxCaughtUp = false;                     // the last look found nothing more to send
    bool outboxTold = false;  // the operator was told the journal cannot be read
    std::chrono::steady_clock::time_point outboxRetryAt;
    std::chrono::steady_clock::time_point backlogAnnouncedAt;
    std::optional<std::uint64_t> backlogAnnounced;
    // The backlog, counted as the rows come by a thread of its own (so that no count over the
    // whole journal ever holds up the sending): the rows up to `countedThrough` are counted, and
    // the acknowledged ids past it wait in `ackedAhead` to be left out when their rows come.
    std::unique_ptr<journal::JournalReader> countReader;  // the counter thread's
    std::int64_t countedThrough = -1;                     // -1: not yet begun
    bool backlogCounted = false;  // the first count has reached the newest row
    std::unordered_set<std::int64_t> ackedAhead;

    std::thread sender;
    std::thread counter;
    std::thread network;

    // Callers hold `mutex`. Only from libmosquitto's thread, where no acknowledgement can come
    // in before the id is recorded.
    void PublishOnlineLocked() {
        // The message is retained, so later subscribers see the state too. It replaces the
        // retained "offline" that the will or an earlier Close left on the same topic.
        int mid = 0;
        if (mosquitto_publish(mosq, &mid, statusTopic.c_str(), 6, "online", kQos, true) ==
            MOSQ_ERR_SUCCESS) {
            statusIds.insert(mid);
        }
    }

    void AnnounceDroppedLocked() {
        const std::string count = std::to_string(counters.dropped);
        int mid = 0;
        if (mosquitto_publish(mosq, &mid, droppedTopic.c_str(), static_cast<int>(count.size()),
                              count.data(), kQos, true) == MOSQ_ERR_SUCCESS) {
            if (ackedEarly.erase(mid) == 0) {
                statusIds.insert(mid);
            }
            droppedAnnounced = counters.dropped;
            announceDropped = false;
        }
    }

    void AnnounceBacklogLocked() {
        const std::string count = std::to_string(counters.backlog);
        int mid = 0;
        if (mosquitto_publish(mosq, &mid, backlogTopic.c_str(), static_cast<int>(count.size()),
                              count.data(), kQos, true) == MOSQ_ERR_SUCCESS) {
            if (ackedEarly.erase(mid) == 0) {
                statusIds.insert(mid);
            }
            backlogAnnounced = counters.backlog;
            backlogAnnouncedAt = std::chrono::steady_clock::now();
        }
    }

    void EnqueueLocked(Message message) {
        if (fatal) {
            ++counters.dropped;  // the bridge has stopped: nothing will take it
            return;
        }
        if (queue.size() + inFlight.size() >= options.queueLimit) {
            ++counters.dropped;
            if (queue.empty()) {
                return;  // all of it in flight: the newest gives way
            }
            queue.pop_front();
        }
        queue.push_back(std::move(message));
        changed.notify_all();
    }

    // The operator's line and the caller's wake-up. Callers hold `mutex`.
    void NoticeLocked(std::string text) {
        notices.push_back(std::move(text));
        WakeCaller();
    }

    void WakeCaller() const {
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakeWrite, &byte, 1);
    }

    // Gives up for good: what waits is counted as dropped, the network thread ends.
    void FailLocked(std::string why) {
        if (fatal) {
            return;
        }
        fatal = std::move(why);
        // The journal's events stay undelivered there, for the next run.
        counters.dropped += queue.size() + static_cast<std::uint64_t>(std::count_if(
                                               inFlight.begin(), inFlight.end(), [](const auto& m) {
                                                   return m.second.eventId == 0;
                                               }));
        queue.clear();
        inFlight.clear();
        outboxReady.clear();
        inFlightOrder.clear();
        netStopping = true;
        changed.notify_all();
        WakeCaller();
    }

    void OnConnect(int rc) {
        std::lock_guard lock(mutex);
        if (rc != 0) {
            // 4 and 5 are the login's: the same name and password will be refused again.
            std::string why = mosquitto_connack_string(rc);
            if (why.ends_with('.')) {
                why.pop_back();
            }
            if (rc == 4 || rc == 5) {
                FailLocked("the MQTT broker " + where + " refused the login: " + why);
            } else {
                lastLibraryError = why;
            }
            changed.notify_all();
            return;
        }
        if (everConnected) {
            ++counters.reconnects;
        }
        if (outageTold || everConnected) {
            NoticeLocked("the MQTT broker " + where + " is reached; waiting events go out now");
        }
        outageTold = false;
        everConnected = true;
        connected = true;
        // What libmosquitto held when the link broke goes again first; the dropped count too
        // waits for it, so that an older count sent again cannot end up the retained one.
        if (!inFlight.empty() || !statusIds.empty()) {
            awaitingResend = true;
            resendSince = std::chrono::steady_clock::now();
        }
        PublishOnlineLocked();
        announceDropped = true;
        const std::string commandTopic = options.prefix + "/+/cmd/+";
        mosquitto_subscribe(mosq, nullptr, commandTopic.c_str(), kQos);
        changed.notify_all();
    }

    void OnDisconnect() {
        std::lock_guard lock(mutex);
        if (connected && !netStopping) {
            NoticeLocked("warning: the MQTT broker " + where +
                         " closed the link; retrying, events wait in " + WaitingPlace());
            outageTold = true;
        }
        connected = false;
        subscribed = false;
        changed.notify_all();
    }

    std::string WaitingPlace() const { return outbox ? "the journal" : "the queue"; }

    // Why an attempt ended, in words, from libmosquitto's code and errno.
    std::string AttemptFailure(int rc, int savedErrno) const {
        if (rc == MOSQ_ERR_ERRNO) {
            return std::strerror(savedErrno);
        }
        if (rc == MOSQ_ERR_CONN_REFUSED && !lastLibraryError.empty()) {
            return lastLibraryError;
        }
        return mosquitto_strerror(rc);
    }

    // Sleeps `delay` unless told to stop; true when told.
    bool RestOrStop(std::chrono::milliseconds delay) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, delay, [&] { return netStopping; });
    }

    // The network thread: connects, drives libmosquitto, and connects again with back-off,
    // until told to stop or the failure is one that retrying cannot mend.
    void NetworkLoop() {
        std::chrono::milliseconds delay = options.reconnectDelay;
        const std::chrono::milliseconds delayMax = options.reconnectDelayMax;
        bool first = true;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (netStopping) {
                    break;
                }
            }
            int rc = first ? mosquitto_connect_async(mosq, address.host.c_str(), address.port,
                                                     kKeepAliveSeconds)
                           : mosquitto_reconnect_async(mosq);
            int savedErrno = errno;
            first = false;
            const auto attemptAt = std::chrono::steady_clock::now();
            bool unanswered = false;
            bool wasUp = false;
            while (rc == MOSQ_ERR_SUCCESS) {
                rc = mosquitto_loop(mosq, 100, 1);
                savedErrno = errno;
                std::lock_guard lock(mutex);
                if (netStopping) {
                    break;
                }
                if (connected) {
                    wasUp = true;
                } else if (!wasUp &&
                           std::chrono::steady_clock::now() - attemptAt > options.connectTimeout) {
                    unanswered = true;  // TCP taken, no CONNACK: a stalled broker
                    break;
                }
            }
            mosquitto_disconnect(mosq);
            std::unique_lock lock(mutex);
            connected = false;
            subscribed = false;
            if (netStopping) {
                break;
            }
            if (rc == MOSQ_ERR_TLS) {
                std::string why =
                    lastLibraryError.empty() ? "the TLS handshake failed" : lastLibraryError;
                FailLocked("the MQTT broker " + where + " cannot be trusted over TLS: " + why +
                           " (check --mqtt-cafile, and that the broker's certificate names the "
                           "URL's host)");
                break;
            }
            if (rc == MOSQ_ERR_AUTH) {
                FailLocked("the MQTT broker " + where + " refused the login");
                break;
            }
            if (wasUp) {
                delay = options.reconnectDelay;  // a link that was up starts the back-off anew
            } else {
                ++counters.failedAttempts;
                if (!outageTold) {
                    const std::string why =
                        unanswered ? "no answer to the connection" : AttemptFailure(rc, savedErrno);
                    NoticeLocked("warning: cannot reach the MQTT broker " + where + ": " + why +
                                 "; retrying, events wait in " + WaitingPlace());
                    outageTold = true;
                }
            }
            lock.unlock();
            if (RestOrStop(delay)) {
                break;
            }
            if (!wasUp) {
                delay = std::min(delay * 2, delayMax);
            }
        }
        // A last DISCONNECT, when there is a link to carry it.
        for (int i = 0; i < 10 && mosquitto_loop(mosq, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
        }
    }

    void OnPublish(int mid) {
        std::lock_guard lock(mutex);
        if (statusIds.erase(mid) == 0) {
            const auto found = inFlight.find(mid);
            if (found == inFlight.end()) {
                ackedEarly.insert(mid);
                return;
            }
            AcknowledgedLocked(found->second);
            inFlight.erase(found);
            std::erase(inFlightOrder, mid);
        }
        if (inFlight.empty() && statusIds.empty()) {
            awaitingResend = false;
        }
        changed.notify_all();
    }

    void OnMessage(const mosquitto_message* message) {
        const std::string_view topic(message->topic);
        const std::string head = options.prefix + "/";
        if (!topic.starts_with(head)) {
            return;
        }
        const auto parts = SplitTopic(topic.substr(head.size()));
        if (parts.size() != 3 || parts[1] != "cmd" || parts[0].empty() || parts[2].empty()) {
            return;
        }
        Command command{std::string(parts[0]), std::string(parts[2]),
                        std::string(static_cast<const char*>(message->payload),
                                    static_cast<std::size_t>(message->payloadlen))};
        std::unique_lock lock(mutex);
        if (!options.allowedCommands.contains(command.command)) {
            ++counters.commandsRefused;
            const nlohmann::json refusal = {
                {"refused", "command not allowed over MQTT: " + command.command},
                {"command", command.command}};
            EnqueueLocked({ResultTopic(command), refusal.dump(), false});
            return;
        }
        commands.push_back(std::move(command));
        lock.unlock();
        WakeCaller();
        if (wake) {
            wake();
        }
    }

    std::string ResultTopic(const Command& command) const {
        return options.prefix + "/" + command.readerIp + "/cmd/" + command.command + "/result";
    }

    // The broker has the message: counted, and an outbox event's id goes to the caller to be
    // marked delivered (woken when the first one waits).
    void AcknowledgedLocked(const Message& message) {
        ++counters.published;
        if (message.eventId == 0) {
            return;
        }
        ackedUnmarked.insert(message.eventId);
        if (countedThrough >= 0 && message.eventId <= countedThrough) {
            if (counters.backlog > 0) {
                --counters.backlog;
            }
        } else {
            ackedAhead.insert(message.eventId);
        }
        delivered.push_back(message.eventId);
        if (delivered.size() == 1) {
            WakeCaller();
        }
    }

    bool ReadyToSendLocked() {
        if (!connected) {
            return false;
        }
        if (awaitingResend && std::chrono::steady_clock::now() - resendSince >= kResendPatience) {
            // Back to the head of the queue, oldest first; the outbox reads again from its
            // oldest event still unacknowledged.
            std::optional<std::int64_t> oldestEvent;
            for (auto it = inFlightOrder.rbegin(); it != inFlightOrder.rend(); ++it) {
                Message& message = inFlight[*it];
                if (message.eventId != 0) {
                    oldestEvent = std::min(oldestEvent.value_or(message.eventId), message.eventId);
                } else {
                    queue.push_front(std::move(message));
                }
            }
            if (!outboxReady.empty()) {
                oldestEvent = std::min(oldestEvent.value_or(outboxReady.front().eventId),
                                       outboxReady.front().eventId);
            }
            if (oldestEvent) {
                handedThrough = *oldestEvent - 1;
                outboxReady.clear();
                outboxCaughtUp = false;
            }
            inFlight.clear();
            inFlightOrder.clear();
            statusIds.clear();
            awaitingResend = false;
        }
        return !awaitingResend && (!queue.empty() || !outboxReady.empty()) &&
               inFlight.size() < options.maxInFlight;
    }

    // Opens the journal for reading, once it is there; false (told once) while it cannot be.
    // Called on the sender thread without `mutex`.
    bool OpenReader() {
        if (reader) {
            return true;
        }
        auto opened = journal::JournalReader::Open(options.journal);
        std::lock_guard lock(mutex);
        if (!opened) {
            if (!outboxTold) {
                NoticeLocked("warning: cannot read the journal " + options.journal.string() +
                             " for the MQTT outbox: " + opened.error().text + "; trying again");
                outboxTold = true;
            }
            return false;
        }
        reader = std::move(*opened);
        if (outboxTold) {
            NoticeLocked("the journal " + options.journal.string() +
                         " is read again for the MQTT outbox");
            outboxTold = false;
        }
        return true;
    }

    // Reads the next undelivered events past those already handed over and rebuilds their
    // messages. Called on the sender thread with `lock` held; it lets go while reading.
    void ReadOutbox(std::unique_lock<std::mutex>& lock) {
        const auto now = std::chrono::steady_clock::now();
        if (now < outboxRetryAt) {
            return;
        }
        outboxLookNow = false;
        // The first undelivered rows are still those in flight and those acknowledged but not
        // yet marked: past them, room for the window and as much again.
        const std::size_t limit = inFlight.size() + ackedUnmarked.size() + 2 * options.maxInFlight;
        const std::int64_t after = handedThrough;
        lock.unlock();
        std::optional<std::string> failure;
        std::vector<Message> read;
        if (OpenReader()) {
            auto rows = reader->undelivered(limit);
            if (!rows) {
                failure = rows.error().text;
            } else {
                for (const journal::Event& event : *rows) {
                    if (event.id <= after) {
                        continue;
                    }
                    Message message;
                    message.topic = options.prefix + "/" + event.reader + "/" + event.kind;
                    message.payload =
                        EventJsonOfRow(event, decodeState, options.machineText, options.replyPort)
                            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                    message.eventId = event.id;
                    read.push_back(std::move(message));
                }
            }
        } else {
            failure = "";
        }
        lock.lock();
        if (failure) {
            if (!failure->empty() && !outboxTold) {
                NoticeLocked("warning: cannot read the journal " + options.journal.string() +
                             " for the MQTT outbox: " + *failure + "; trying again");
                outboxTold = true;
            }
            outboxRetryAt = std::chrono::steady_clock::now() + kOutboxRetry;
            return;
        }
        if (handedThrough != after) {
            return;  // the window was reset meanwhile: read again
        }
        std::size_t taken = 0;
        for (Message& message : read) {
            if (ackedUnmarked.contains(message.eventId)) {
                continue;
            }
            handedThrough = message.eventId;
            outboxReady.push_back(std::move(message));
            ++taken;
        }
        // Nothing more to send and nothing waiting for the broker: what was committed before
        // this look is all acknowledged.
        outboxCaughtUp = taken == 0 && inFlightEvents() == 0;
        changed.notify_all();
    }

    std::size_t inFlightEvents() const {
        return static_cast<std::size_t>(std::count_if(
            inFlight.begin(), inFlight.end(), [](const auto& m) { return m.second.eventId != 0; }));
    }

    // The id of the newest event, found by halving with eventsAfter (an indexed look each); 0
    // for an empty journal.
    std::optional<std::int64_t> NewestEventId() {
        auto after = [&](std::int64_t id) -> std::optional<bool> {
            auto rows = countReader->eventsAfter(id, 1);
            if (!rows) {
                return std::nullopt;
            }
            return !rows->empty();
        };
        std::int64_t high = 1;
        for (;;) {
            const auto any = after(high);
            if (!any) {
                return std::nullopt;
            }
            if (!*any) {
                break;
            }
            high *= 2;
        }
        std::int64_t low = 0;  // the newest id is past `low` and at most `high`
        const auto any = after(0);
        if (!any || !*any) {
            return any ? std::optional<std::int64_t>(0) : std::nullopt;
        }
        while (high - low > 1) {
            const std::int64_t middle = low + (high - low) / 2;
            const auto past = after(middle);
            if (!past) {
                return std::nullopt;
            }
            (*past ? low : high) = middle;
        }
        return high;
    }

    // Counts the rows committed since the last count: each not a duplicate, not delivered and
    // not acknowledged is waiting. The first count begins at the first undelivered row. Called
    // without `mutex`, on the counter thread (or the caller's once the threads have ended).
    void CountNewRows() {
        if (!countReader) {
            auto opened = journal::JournalReader::Open(options.journal);
            if (!opened) {
                return;  // the sender tells the operator
            }
            countReader = std::move(*opened);
        }
        std::int64_t after = 0;
        {
            std::lock_guard lock(mutex);
            after = countedThrough;
        }
        if (after < 0) {
            auto first = countReader->undelivered(1);
            if (!first) {
                return;
            }
            std::optional<std::int64_t> before =
                first->empty() ? NewestEventId() : std::optional(first->front().id - 1);
            if (!before) {
                return;
            }
            after = *before;
            std::lock_guard lock(mutex);
            std::erase_if(ackedAhead, [&](std::int64_t id) { return id <= after; });
            counters.backlog = 0;
            countedThrough = after;
        }
        constexpr std::size_t kPage = 1000;
        for (;;) {
            auto rows = countReader->eventsAfter(after, kPage);
            if (!rows) {
                return;
            }
            if (rows->empty()) {
                std::lock_guard lock(mutex);
                backlogCounted = true;
                return;
            }
            std::lock_guard lock(mutex);
            for (const journal::Event& row : *rows) {
                const bool acknowledged = ackedAhead.erase(row.id) > 0;
                if (!row.duplicate && !row.delivered && !acknowledged) {
                    ++counters.backlog;
                }
            }
            countedThrough = after = rows->back().id;
            if (rows->size() < kPage) {
                backlogCounted = true;
                return;
            }
        }
    }

    void CountLoop() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            lock.unlock();
            CountNewRows();
            lock.lock();
            changed.wait_for(lock, kBacklogPeriod, [&] { return stopping; });
        }
    }

    void SendLoop() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (outbox && connected && !awaitingResend && !fatal && outboxReady.empty() &&
                inFlight.size() < options.maxInFlight) {
                ReadOutbox(lock);
            }
            const bool ready = ReadyToSendLocked();
            if (connected && !awaitingResend &&
                (announceDropped || counters.dropped != droppedAnnounced)) {
                AnnounceDroppedLocked();
            }
            if (outbox && connected && !awaitingResend && backlogCounted &&
                backlogAnnounced != counters.backlog &&
                std::chrono::steady_clock::now() - backlogAnnouncedAt >= kBacklogPeriod) {
                AnnounceBacklogLocked();  // at most once a period
            }
            if (stopping) {
                break;
            }
            if (!ready) {
                // New rows that were announced while this thread was busy are looked for at
                // once.
                const bool lookAgain = outbox && outboxLookNow && connected && !awaitingResend &&
                                       !fatal && inFlight.size() < options.maxInFlight &&
                                       std::chrono::steady_clock::now() >= outboxRetryAt;
                if (!lookAgain) {
                    changed.wait_for(lock, outbox ? kOutboxLook : std::chrono::milliseconds(200));
                }
                continue;
            }
            // Command results and what the journal does not keep first: they are few.
            std::deque<Message>& from = queue.empty() ? outboxReady : queue;
            Message message = std::move(from.front());
            from.pop_front();
            lock.unlock();
            int mid = 0;
            const int rc = mosquitto_publish(mosq, &mid, message.topic.c_str(),
                                             static_cast<int>(message.payload.size()),
                                             message.payload.data(), kQos, message.retain);
            lock.lock();
            if (rc != MOSQ_ERR_SUCCESS) {
                // Not taken (no link): first in line again once there is one.
                (message.eventId != 0 ? outboxReady : queue).push_front(std::move(message));
                if (rc == MOSQ_ERR_NO_CONN) {
                    connected = false;
                }
                changed.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            if (ackedEarly.erase(mid) > 0) {
                AcknowledgedLocked(message);
                changed.notify_all();
                continue;
            }
            inFlight.emplace(mid, std::move(message));
            inFlightOrder.push_back(mid);
        }
    }
};

MqttBridge::MqttBridge() : state_(std::make_unique<State>()) {
    // The library is set up once per process, however many bridges are made; initialising a static
    // local is thread-safe.
    static const bool initialised = [] {
        mosquitto_lib_init();
        return true;
    }();
    (void)initialised;
    int fds[2];
    if (pipe(fds) == 0) {
        state_->wakeRead = fds[0];
        state_->wakeWrite = fds[1];
        for (const int fd : fds) {
            // Non-blocking, so that a full pipe cannot stall the network thread and the draining
            // loop in RunPendingCommands ends when the pipe is empty. Close-on-exec keeps the ends
            // out of programs started later.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
}

MqttBridge::~MqttBridge() {
    // First, because the network thread writes to the pipe until Close has stopped it.
    Close();
    if (state_->wakeRead >= 0) {
        close(state_->wakeRead);
        close(state_->wakeWrite);
    }
}

void MqttBridge::SetCommandHandler(CommandHandler handler) {
    state_->handler = std::move(handler);
}

// To be set before Connect, like the command handler, as it is stored without the lock. The
// function is called on libmosquitto's thread.
void MqttBridge::SetWakeUp(std::function<void()> wake) {
    state_->wake = std::move(wake);
}

// For the owner's poll loop: readable once commands wait, until RunPendingCommands drains it.
int MqttBridge::WakeFd() const {
    return state_->wakeRead;
}

bool MqttBridge::Start(const MqttOptions& options, std::string* error) {
    State& s = *state_;
    const auto address = ParseBrokerUrl(options.url, error);
    if (!address) {
        return false;
    }
    if (options.username.empty() && !options.password.empty()) {
        *error = "an MQTT password needs a user name (--mqtt-user)";
        return false;
    }
    if (address->tls && !options.caFile.empty()) {
        std::ifstream ca(options.caFile);
        if (!ca) {
            *error = "cannot read the CA file " + options.caFile + " (--mqtt-cafile)";
            return false;
        }
    }
    s.options = options;
    s.address = *address;
    const std::string host = options.clientHost.empty() ? SystemHostName() : options.clientHost;
    s.statusTopic = options.prefix + "/_watch/" + host;
    s.droppedTopic = s.statusTopic + "/dropped";
    s.backlogTopic = s.statusTopic + "/backlog";
    s.outbox = !options.journal.empty();
    if (options.maxInFlight == 0) {
        *error = "--mqtt-inflight must be at least 1";
        return false;
    }
    s.where = address->host + ":" + std::to_string(address->port);
    const std::string clientId = "t55-watch-" + host + "-" + std::to_string(getpid());

    s.mosq = mosquitto_new(clientId.c_str(), true, &s);
    if (s.mosq == nullptr) {
        *error = "cannot create an MQTT client: " + ErrnoText();
        return false;
    }
    // The bridge's own network thread drives the client, so that a lookup, a connection or a
    // TLS handshake that hangs holds up only that thread, and each failure is judged here.
    mosquitto_threaded_set(s.mosq, true);
    mosquitto_int_option(s.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The bridge keeps its own window; libmosquitto's leaves room beside it for the status.
    mosquitto_int_option(s.mosq, MOSQ_OPT_SEND_MAXIMUM,
                         static_cast<int>(std::min<std::size_t>(options.maxInFlight + 4, 65535)));
    auto fail = [&](const std::string& message) {
        *error = message;
        mosquitto_destroy(s.mosq);
        s.mosq = nullptr;
        return false;
    };
    if (!options.username.empty() &&
        mosquitto_username_pw_set(s.mosq, options.username.c_str(),
                                  options.password.empty() ? nullptr : options.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        return fail("cannot set the MQTT credentials");
    }
    if (address->tls) {
        const char* caFile = options.caFile.empty() ? nullptr : options.caFile.c_str();
        const char* caPath = caFile ? nullptr : "/etc/ssl/certs";
        const int rc = mosquitto_tls_set(s.mosq, caFile, caPath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            return fail("cannot use the CA file " + options.caFile + ": " + mosquitto_strerror(rc));
        }
    }
    mosquitto_will_set(s.mosq, s.statusTopic.c_str(), 7, "offline", kQos, true);
    mosquitto_connect_callback_set(
        s.mosq, [](mosquitto*, void* self, int rc) { static_cast<State*>(self)->OnConnect(rc); });
    mosquitto_disconnect_callback_set(
        s.mosq, [](mosquitto*, void* self, int) { static_cast<State*>(self)->OnDisconnect(); });
    mosquitto_publish_callback_set(
        s.mosq, [](mosquitto*, void* self, int mid) { static_cast<State*>(self)->OnPublish(mid); });
    mosquitto_subscribe_callback_set(s.mosq, [](mosquitto*, void* self, int, int, const int*) {
        auto* state = static_cast<State*>(self);
        std::lock_guard lock(state->mutex);
        state->subscribed = true;
        state->changed.notify_all();
    });
    mosquitto_message_callback_set(s.mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
        static_cast<State*>(self)->OnMessage(m);
    });
    // libmosquitto says OpenSSL's reason for a failed handshake only in its log.
    mosquitto_log_callback_set(s.mosq, [](mosquitto*, void* self, int level, const char* text) {
        if (level != MOSQ_LOG_ERR || text == nullptr) {
            return;
        }
        std::string_view line(text);
        if (const auto reason = line.rfind("::"); reason != std::string_view::npos) {
            line.remove_prefix(reason + 2);  // "OpenSSL Error[0]: error:0A000086:SSL routines::"
        }
        auto* state = static_cast<State*>(self);
        std::lock_guard lock(state->mutex);
        state->lastLibraryError = line;
    });
    s.network = std::thread([&s] { s.NetworkLoop(); });
    s.sender = std::thread([&s] { s.SendLoop(); });
    if (s.outbox) {
        s.counter = std::thread([&s] { s.CountLoop(); });
    }
    return true;
}

std::optional<std::string> MqttBridge::Fatal() const {
    std::lock_guard lock(state_->mutex);
    return state_->fatal;
}

std::vector<std::string> MqttBridge::TakeNotices() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->notices, {});
}

bool MqttBridge::WaitUntilListening(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] { return s.connected && s.subscribed; });
}

// Only queues the message, so it does not wait for the network; while the link is down, messages
// gather up to the queue's limit.
void MqttBridge::Publish(std::string_view readerIp, std::string_view kind, std::string json) {
    State& s = *state_;
    std::string topic = s.options.prefix;
    topic += '/';
    topic += readerIp;
    topic += '/';
    topic += kind;
    std::lock_guard lock(s.mutex);
    s.EnqueueLocked({std::move(topic), std::move(json), false});
}

void MqttBridge::NoteCommitted() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.outboxLookNow = true;
    s.outboxCaughtUp = false;
    s.changed.notify_all();
}

std::vector<std::int64_t> MqttBridge::TakeDelivered() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->delivered, {});
}

void MqttBridge::Marked(const std::vector<std::int64_t>& ids) {
    std::lock_guard lock(state_->mutex);
    for (const std::int64_t id : ids) {
        state_->ackedUnmarked.erase(id);
    }
}

std::uint64_t MqttBridge::CountBacklog() {
    State& s = *state_;
    if (!s.outbox || s.sender.joinable()) {
        return s.outbox ? Counters().backlog : 0;
    }
    s.CountNewRows();
    std::lock_guard lock(s.mutex);
    return s.counters.backlog;
}

std::size_t MqttBridge::RunPendingCommands() {
    State& s = *state_;
    char sink[64];
    while (read(s.wakeRead, sink, sizeof sink) > 0) {
    }
    std::deque<State::Command> taken;
    {
        std::lock_guard lock(s.mutex);
        taken.swap(s.commands);
    }
    for (const auto& command : taken) {
        CommandResult result =
            s.handler
                ? s.handler(command.readerIp, command.command, command.body)
                : CommandResult{nlohmann::json{{"refused", "no command handler"}}.dump(), true};
        std::lock_guard lock(s.mutex);
        ++(result.refused ? s.counters.commandsRefused : s.counters.commandsRun);
        s.EnqueueLocked({s.ResultTopic(command), std::move(result.json), false});
    }
    return taken.size();
}

MqttCounters MqttBridge::Counters() const {
    std::lock_guard lock(state_->mutex);
    MqttCounters counters = state_->counters;
    counters.queued = state_->queue.size() + state_->inFlight.size() - state_->inFlightEvents();
    counters.inFlight = state_->inFlight.size();
    return counters;
}

bool MqttBridge::Flush(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (s.outbox) {
        s.outboxLookNow = true;
        s.outboxCaughtUp = false;
        s.changed.notify_all();
    }
    return s.changed.wait_for(lock, timeout, [&] {
        return s.queue.empty() && s.inFlight.empty() && s.outboxReady.empty() &&
               (!s.outbox || s.outboxCaughtUp);
    });
}

void MqttBridge::Close() {
    State& s = *state_;
    if (s.mosq == nullptr) {
        return;
    }
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        s.changed.notify_all();
    }
    if (s.sender.joinable()) {
        s.sender.join();
    }
    if (s.counter.joinable()) {
        s.counter.join();
    }
    if (s.outbox) {
        s.CountNewRows();  // the retained backlog is left as it is now
    }
    // A clean disconnect keeps the broker from sending the will, so the status is said here.
    int mid = 0;
    std::unique_lock lock(s.mutex);
    if (s.outbox && s.connected && !s.fatal && s.backlogCounted &&
        s.backlogAnnounced != s.counters.backlog) {
        s.AnnounceBacklogLocked();
    }
    if (s.connected && !s.fatal &&
        mosquitto_publish(s.mosq, &mid, s.statusTopic.c_str(), 7, "offline", kQos, true) ==
            MOSQ_ERR_SUCCESS) {
        if (s.ackedEarly.erase(mid) == 0) {
            s.statusIds.insert(mid);
            s.changed.wait_for(lock, std::chrono::seconds(2),
                               [&] { return !s.statusIds.contains(mid) || !s.connected; });
        }
    }
    s.netStopping = true;
    s.changed.notify_all();
    lock.unlock();
    if (s.network.joinable()) {
        s.network.join();
    }
    mosquitto_destroy(s.mosq);
    s.mosq = nullptr;
}

}  // namespace t55::mqtt
