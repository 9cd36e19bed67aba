/*
 * Carries messages between the program and an MQTT broker through libmosquitto, and takes in
 * commands sent over the broker. Publish puts messages in a bounded queue, a sender thread hands
 * them to libmosquitto, and the acknowledgements that come in on libmosquitto's thread take them
 * off the books. Commands go the other way: the network thread checks and stores them, a pipe
 * wakes the owner, and RunPendingCommands runs them on the caller's thread and queues the results.
 * One mutex guards the queues and counters that these threads share. Handlers are set before
 * Connect, and Flush comes before Close if queued messages are to get out.
 */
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

namespace t55::mqtt {

namespace {

// At least once: each message is acknowledged by its id, which the in-flight record and the
// published count are built on. Receivers may see duplicates.
constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// Enough in flight to keep a local broker busy; the rest waits in the bridge's own queue, where
// the bound and the dropping apply.
constexpr std::size_t kMaxInFlight = 1000;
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

// What the owner's threads, the sender thread and libmosquitto's callbacks share. It lives on the
// heap behind state_, so the pointer given to libmosquitto stays valid while the client exists.
// Methods ending in Locked expect the caller to hold `mutex`; the On... methods take it
// themselves.
struct MqttBridge::State {
    struct Message {
        std::string topic;
        std::string payload;
        bool retain = false;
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
    mosquitto* mosq = nullptr;
    // The pipe's two ends, both -1 if it could not be created.
    int wakeRead = -1;
    int wakeWrite = -1;
    CommandHandler handler;
    std::function<void()> wake;

    mutable std::mutex mutex;
    // Notified when the queue, the link or the acknowledgements change; Connect, Flush, Close and
    // the sender all wait on it, so each rechecks its own condition.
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
    bool stopping = false;
    bool awaitingResend = false;
    std::chrono::steady_clock::time_point resendSince;
    std::optional<int> firstAnswer;  // the first CONNACK's code, or -1 on a lost link
    // The dropped count last handed to libmosquitto. The sender announces again once
    // counters.dropped differs from it.
    std::uint64_t droppedAnnounced = 0;
    // Asks for an announcement even if the count has not changed, as after each connect.
    bool announceDropped = false;
    MqttCounters counters;
    std::thread sender;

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

    // Messages in flight count towards the limit. With a limit of 3, one message queued and two in
    // flight, a new one pushes out the queued one and the total stays 3. The oldest waiting
    // message goes first, since those in flight are already with libmosquitto and cannot be taken
    // back.
    void EnqueueLocked(Message message) {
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

    // Runs on libmosquitto's thread for each answer to a connection attempt, the first one and
    // those after a reconnect. A refusal only records the code and wakes Connect, which waits for
    // it.
    void OnConnect(int rc) {
        std::lock_guard lock(mutex);
        if (!firstAnswer) {
            firstAnswer = rc;
        }
        if (rc != 0) {
            changed.notify_all();
            return;
        }
        if (everConnected) {
            ++counters.reconnects;
        }
        everConnected = true;
        connected = true;
        // What libmosquitto held when the link broke goes again first; the dropped count too
        // waits for it, so that an older count sent again cannot end up the retained one.
        if (!inFlight.empty() || !statusIds.empty()) {
            // This is decided before PublishOnlineLocked adds its own id to statusIds; the other
            // way round, every connect would look as if old messages were still to be sent again.
            awaitingResend = true;
            resendSince = std::chrono::steady_clock::now();
        }
        PublishOnlineLocked();
        announceDropped = true;
        const std::string commandTopic = options.prefix + "/+/cmd/+";
        mosquitto_subscribe(mosq, nullptr, commandTopic.c_str(), kQos);
        changed.notify_all();
    }

    // Leaves inFlight as it is: those messages are still owed an acknowledgement, and OnConnect
    // uses them to decide whether to wait for the resending.
    void OnDisconnect() {
        std::lock_guard lock(mutex);
        if (!firstAnswer) {
            firstAnswer = -1;
        }
        connected = false;
        changed.notify_all();
    }

    // Sorts an acknowledgement by its id: status messages are just forgotten, queued messages
    // count as published. An id found in neither belongs to a message that SendLoop has handed
    // over but not recorded yet, so it is kept in ackedEarly for SendLoop to find.
    void OnPublish(int mid) {
        std::lock_guard lock(mutex);
        if (statusIds.erase(mid) == 0) {
            if (inFlight.erase(mid) == 0) {
                ackedEarly.insert(mid);
                return;
            }
            ++counters.published;
            std::erase(inFlightOrder, mid);
        }
        // Once all that was outstanding is acknowledged, the sender may go on with new messages
        // without waiting out kResendPatience.
        if (inFlight.empty() && statusIds.empty()) {
            awaitingResend = false;
        }
        changed.notify_all();
    }

    // Turns PREFIX/READER/cmd/NAME into a command for RunPendingCommands. It runs on
    // libmosquitto's thread and so only stores the command; running it here would hold up the
    // network traffic. Topics of another shape are ignored without an answer.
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
        // Checked before the command is stored, so a refused one does not reach the handler. The
        // sender learns of it on the result topic.
        if (!options.allowedCommands.contains(command.command)) {
            ++counters.commandsRefused;
            const nlohmann::json refusal = {
                {"refused", "command not allowed over MQTT: " + command.command},
                {"command", command.command}};
            EnqueueLocked({ResultTopic(command), refusal.dump(), false});
            return;
        }
        commands.push_back(std::move(command));
        // The lock is released before the wake-up, so that `wake` may call the bridge, whose
        // methods take the same mutex.
        lock.unlock();
        const char byte = 1;
        // The result can be ignored: if the non-blocking pipe is full, it already holds bytes that
        // wake the reader.
        [[maybe_unused]] const auto written = write(wakeWrite, &byte, 1);
        if (wake) {
            wake();
        }
    }

    std::string ResultTopic(const Command& command) const {
        return options.prefix + "/" + command.readerIp + "/cmd/" + command.command + "/result";
    }

    // Tells whether the sender may take the next message. It also ends the wait for resending:
    // once kResendPatience has passed, the messages in flight return to the queue.
    bool ReadyToSendLocked() {
        if (!connected) {
            return false;
        }
        if (awaitingResend && std::chrono::steady_clock::now() - resendSince >= kResendPatience) {
            // Back to the head of the queue, oldest first.
            for (auto it = inFlightOrder.rbegin(); it != inFlightOrder.rend(); ++it) {
                queue.push_front(std::move(inFlight[*it]));
            }
            inFlight.clear();
            inFlightOrder.clear();
            statusIds.clear();
            awaitingResend = false;
        }
        return !awaitingResend && !queue.empty() && inFlight.size() < kMaxInFlight;
    }

    // The sender thread's body. It holds the mutex except while waiting and while handing a
    // message to libmosquitto, so callbacks and Publish can get in between. Messages still queued
    // when `stopping` is set stay unsent.
    void SendLoop() {
        std::unique_lock lock(mutex);
        while (!stopping) {
            // Asked before the announcement below, because this call may clear awaitingResend and
            // so let the count go out in the same round.
            const bool ready = ReadyToSendLocked();
            if (connected && !awaitingResend &&
                (announceDropped || counters.dropped != droppedAnnounced)) {
                AnnounceDroppedLocked();
            }
            if (!ready) {
                // The time limit matters: nothing notifies when kResendPatience runs out, so the
                // loop has to look again by itself.
                changed.wait_for(lock, std::chrono::milliseconds(200));
                continue;
            }
            Message message = std::move(queue.front());
            queue.pop_front();
            // Publishing without the lock keeps OnPublish from waiting on this thread. The price
            // is that the acknowledgement can arrive before the id is recorded, which ackedEarly
            // makes up for.
            lock.unlock();
            int mid = 0;
            const int rc = mosquitto_publish(mosq, &mid, message.topic.c_str(),
                                             static_cast<int>(message.payload.size()),
                                             message.payload.data(), kQos, message.retain);
            lock.lock();
            if (rc != MOSQ_ERR_SUCCESS) {
                // Not taken (no link): first in line again once there is one.
                queue.push_front(std::move(message));
                if (rc == MOSQ_ERR_NO_CONN) {
                    connected = false;
                }
                changed.wait_for(lock, std::chrono::milliseconds(50));
                continue;
            }
            // OnPublish did not count this message, as it did not know the id, so it is counted
            // here and does not enter inFlight, where it would wait for an acknowledgement that
            // has already come.
            if (ackedEarly.erase(mid) > 0) {
                ++counters.published;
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

// Checks the options, sets up the client, then waits for the broker's answer up to connectTimeout.
// If it fails after creating the client, `fail` destroys it and clears mosq, which makes a later
// Close do nothing.
bool MqttBridge::Connect(const MqttOptions& options, std::string* error) {
    State& s = *state_;
    const auto address = ParseBrokerUrl(options.url, error);
    if (!address) {
        return false;
    }
    if (options.username.empty() && !options.password.empty()) {
        *error = "an MQTT password needs a user name (--mqtt-user)";
        return false;
    }
    s.options = options;
    s.address = *address;
    const std::string host = options.clientHost.empty() ? SystemHostName() : options.clientHost;
    s.statusTopic = options.prefix + "/_watch/" + host;
    s.droppedTopic = s.statusTopic + "/dropped";
    const std::string where = address->host + ":" + std::to_string(address->port);
    // A broker drops an existing client when another connects with the same id, so the process id
    // keeps two processes on one host apart.
    const std::string clientId = "t55-watch-" + host + "-" + std::to_string(getpid());

    s.mosq = mosquitto_new(clientId.c_str(), true, &s);
    if (s.mosq == nullptr) {
        *error = "cannot create an MQTT client: " + ErrnoText();
        return false;
    }
    mosquitto_int_option(s.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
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
    // The will travels with the connection request, so it has to be set before mosquitto_connect.
    // The callbacks too are in place before the network thread starts, so the first answer is not
    // missed.
    mosquitto_will_set(s.mosq, s.statusTopic.c_str(), 7, "offline", kQos, true);
    mosquitto_reconnect_delay_set(s.mosq, static_cast<unsigned>(options.reconnectDelay.count()),
                                  static_cast<unsigned>(options.reconnectDelayMax.count()), true);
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

    int rc = mosquitto_connect(s.mosq, address->host.c_str(), address->port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        const std::string why = rc == MOSQ_ERR_ERRNO ? ErrnoText() : mosquitto_strerror(rc);
        return fail("cannot connect to the MQTT broker " + where + ": " + why);
    }
    rc = mosquitto_loop_start(s.mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        return fail(std::string("cannot start the MQTT network thread: ") + mosquitto_strerror(rc));
    }
    std::unique_lock lock(s.mutex);
    // Up once the commands' topics are listened to, so that none sent after Connect is missed.
    s.changed.wait_for(lock, options.connectTimeout, [&] {
        return s.firstAnswer.has_value() && (*s.firstAnswer != 0 || s.subscribed);
    });
    const std::optional<int> answer = s.firstAnswer;
    lock.unlock();
    if (!answer || *answer != 0) {
        std::string why = !answer       ? "no answer from the broker"
                          : *answer < 0 ? "the broker closed the connection"
                                        : mosquitto_connack_string(*answer);
        mosquitto_disconnect(s.mosq);
        mosquitto_loop_stop(s.mosq, true);
        return fail("the MQTT broker " + where + " refused the connection: " + why);
    }
    // Started only after the broker has accepted, so the failure paths above have no sender thread
    // to join.
    s.sender = std::thread([&s] { s.SendLoop(); });
    return true;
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

// Returns how many commands it ran. Commands that arrive meanwhile wait for the next call.
std::size_t MqttBridge::RunPendingCommands() {
    State& s = *state_;
    char sink[64];
    // The pipe is drained before the commands are taken. A command arriving in between then costs
    // at most one needless wake-up; in the reverse order its byte could be swallowed while the
    // command stayed behind.
    while (read(s.wakeRead, sink, sizeof sink) > 0) {
    }
    std::deque<State::Command> taken;
    {
        std::lock_guard lock(s.mutex);
        taken.swap(s.commands);
    }
    for (const auto& command : taken) {
        // The handler runs without the lock, so it may take its time or call Publish itself.
        std::string result = s.handler ? s.handler(command.readerIp, command.command, command.body)
                                       : nlohmann::json{{"refused", "no command handler"}}.dump();
        std::lock_guard lock(s.mutex);
        ++s.counters.commandsRun;
        s.EnqueueLocked({s.ResultTopic(command), std::move(result), false});
    }
    return taken.size();
}

MqttCounters MqttBridge::Counters() const {
    std::lock_guard lock(state_->mutex);
    MqttCounters counters = state_->counters;
    counters.queued = state_->queue.size() + state_->inFlight.size();
    return counters;
}

// Waits until the queue is empty and what was in flight is acknowledged; false if that takes
// longer than `timeout`. Status messages do not count.
bool MqttBridge::Flush(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.changed.wait_for(lock, timeout, [&] { return s.queue.empty() && s.inFlight.empty(); });
}

// Stops the sender first, then says "offline", then ends the network thread. A second call, or one
// without a successful Connect, does nothing.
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
    // A clean disconnect keeps the broker from sending the will, so the status is said here.
    int mid = 0;
    std::unique_lock lock(s.mutex);
    if (s.connected && mosquitto_publish(s.mosq, &mid, s.statusTopic.c_str(), 7, "offline", kQos,
                                         true) == MOSQ_ERR_SUCCESS) {
        if (s.ackedEarly.erase(mid) == 0) {
            s.statusIds.insert(mid);
            // The wait releases the lock, which OnPublish needs to remove the id. After two
            // seconds the bridge closes without the acknowledgement.
            s.changed.wait_for(lock, std::chrono::seconds(2),
                               [&] { return !s.statusIds.contains(mid); });
        }
    }
    lock.unlock();
    // Has to come before mosquitto_loop_stop, which without force waits for the network thread to
    // end by itself, and that happens only after a disconnect.
    mosquitto_disconnect(s.mosq);
    mosquitto_loop_stop(s.mosq, false);
    mosquitto_destroy(s.mosq);
    s.mosq = nullptr;
}

}  // namespace t55::mqtt
