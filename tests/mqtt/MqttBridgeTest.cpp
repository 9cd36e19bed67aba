// The bridge against a real broker: Debian's mosquitto, run by the test with a configuration it
// writes, on a free port of 127.0.0.1, and a libmosquitto subscriber that sees what arrives.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "journal/Journal.h"
#include "tests/unit/ScratchFolder.h"
#include "tools/mqtt/MqttBridge.h"
#include "tools/t55ctl/WindowCommands.h"

namespace {

using namespace std::chrono_literals;
using t55::mqtt::MqttBridge;
using t55::mqtt::MqttOptions;

// Most tests run a private mosquitto process, point an MqttBridge at it and compare what was
// published with what a separate subscriber received. Broker picks a port and writes its
// configuration when constructed; Start() forks the process and waits until the port accepts, and
// Stop() ends it, so an outage can be played on the same port and folder. Subscriber lets
// libmosquitto's thread fill a list under a mutex, and the test reads copies of it through On().
// Since results cross threads and processes, tests poll for them with WaitFor. The last test needs
// no broker and checks only the reading of URLs, allow lists and password files.
constexpr const char* kBroker = "/usr/sbin/mosquitto";
// An upper bound, not a delay: a wait ends as soon as its condition holds, so only a failing test
// takes this long.
constexpr auto kPatience = 15s;

// The port in the zeroed address is 0, which asks the kernel to choose a free one; getsockname()
// then reads back which it chose.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// True once something completes a TCP connection on the port. No MQTT is spoken, so the broker's
// access rules play no part.
bool Accepts(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Calls done() on the caller's thread, at once and then about every 10 ms, until it is true or the
// deadline has passed. It runs at least once even with no patience, and it may do work itself, as
// the command test does with RunPendingCommands().
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A broker of the test's own, persistent so that a subscriber's session and the retained status
// outlive a restart on the same port.
class Broker {
public:
    // Only writes the folder and the configuration; nothing runs until Start(), so a test can
    // still edit the file in between. Process id and port in the folder's name keep parallel runs
    // apart.
    explicit Broker(const std::string& extraConfig = "") : port_(FreePort()) {
        dir_ = std::filesystem::temp_directory_path() /
               ("t55-mqtt-" + std::to_string(getpid()) + "-" + std::to_string(port_));
        std::filesystem::create_directories(dir_);
        std::ofstream config(dir_ / "mosquitto.conf");
        config << "listener " << port_ << " 127.0.0.1\n"
               << "persistence true\npersistence_location " << dir_.string()
               << "/\n"
               // The subscriber's session must hold a whole outage's worth while it reconnects.
               << "max_queued_messages 0\n"
               << "log_dest file " << (dir_ / "mosquitto.log").string() << "\n";
        if (geteuid() == 0) {
            config << "user root\n";  // else it drops to a user that cannot write the folder
        }
        // The extra text takes the place of the anonymous line and is not added to it, so a test
        // that passes some must settle access itself.
        config << (extraConfig.empty() ? "allow_anonymous true\n" : extraConfig);
    }
    ~Broker() {
        // The process has to be gone before its folder is removed, since it writes its state
        // there. The error code keeps remove_all() from throwing in a destructor.
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A copy would stop the same process and delete the same folder a second time.
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    void Start() {
        const std::string config = (dir_ / "mosquitto.conf").string();
        pid_ = fork();
        if (pid_ == 0) {
            // Its warning about running as root and the like go to its log, not the test's.
            const std::string log = (dir_ / "mosquitto.out").string();
            freopen(log.c_str(), "a", stdout);
            freopen(log.c_str(), "a", stderr);
            execl(kBroker, kBroker, "-c", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(WaitFor([&] { return Accepts(port_); })) << "mosquitto did not start";
    }
    // A broker that takes what is sent and answers nothing, and then goes on.
    void Pause() { kill(pid_, SIGSTOP); }
    void Resume() { kill(pid_, SIGCONT); }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    std::uint16_t Port() const { return port_; }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::uint16_t port_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

struct Received {
    std::string topic;
    std::string payload;
    // Set when the broker hands over a stored message to a new subscription; a message delivered
    // live arrives with it false.
    bool retained = false;
};

// Subscribes to PREFIX/# with a session the broker keeps, so nothing published while it was
// reconnecting is missed.
class Subscriber {
public:
    Subscriber(const Broker& broker, const std::string& id) {
        // The false asks for a session that is kept between connections, and the broker finds it
        // again by the client id, so each subscriber on one broker needs an id of its own. The
        // last argument comes back as self in the callbacks.
        mosq_ = mosquitto_new(id.c_str(), false, this);
        // Subscribing from the connect callback repeats it after every reconnect. QoS 1 makes the
        // broker hold messages for this session while it is away.
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(m, nullptr, "t55/#", 1);
            }
        });
        // Runs on libmosquitto's thread when the broker has acknowledged the subscription; the
        // constructor waits for this flag.
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
            auto* me = static_cast<Subscriber*>(self);
            std::lock_guard lock(me->mutex_);
            me->subscribed_ = true;
        });
        mosquitto_message_callback_set(
            mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
                // The message belongs to the library and is gone after the callback, so topic and
                // payload are copied. The payload has no terminating zero, hence the explicit
                // length.
                auto* me = static_cast<Subscriber*>(self);
                std::lock_guard lock(me->mutex_);
                me->received_.push_back({m->topic,
                                         std::string(static_cast<const char*>(m->payload),
                                                     static_cast<std::size_t>(m->payloadlen)),
                                         m->retain});
            });
        // One second between attempts with no growing back-off, so a reconnect fits well inside
        // kPatience.
        mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
        EXPECT_EQ(mosquitto_connect(mosq_, "127.0.0.1", broker.Port(), 30), MOSQ_ERR_SUCCESS);
        mosquitto_loop_start(mosq_);
        // Once the constructor returns, the subscription is in place and whatever is published
        // afterwards reaches this subscriber.
        EXPECT_TRUE(WaitFor([&] {
            std::lock_guard lock(mutex_);
            return subscribed_;
        }));
    }
    // The order matters: disconnecting makes the network thread end, loop_stop() without force
    // waits for that, and only then may the handle the thread was using be destroyed.
    ~Subscriber() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Copies the matches under the lock, so the caller can go through them while more arrive. It
    // matches the start of the topic: "t55/10.55.0." takes in both readers, and a command's topic
    // also finds its result.
    std::vector<Received> On(const std::string& topicStart) const {
        std::lock_guard lock(mutex_);
        std::vector<Received> found;
        for (const auto& r : received_) {
            if (r.topic.starts_with(topicStart)) {
                found.push_back(r);
            }
        }
        return found;
    }
    // Sent with QoS 1 and not retained. The topic falls under this client's own subscription, so
    // On() later shows the message too.
    void Publish(const std::string& topic, const std::string& payload) {
        mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, false);
    }

private:
    mosquitto* mosq_;
    // Guards subscribed_ and received_, which the network thread writes; mutable so that the const
    // On() can lock it.
    mutable std::mutex mutex_;
    bool subscribed_ = false;
    std::vector<Received> received_;
};

MqttOptions OptionsFor(const Broker& broker) {
    MqttOptions options;
    options.url = broker.Url();
    // Becomes the last part of the status topic, t55/_watch/testhost, which the tests look for.
    options.clientHost = "testhost";
    options.reconnectDelay = 1s;
    options.reconnectDelayMax = 1s;
    return options;
}

// A small numbered payload, {"n":7} for 7, so that loss, repeats and order can be read from the
// payload alone.
std::string Event(int n) {
    return nlohmann::json{{"n", n}}.dump();
}

class MqttBridgeTest : public ::testing::Test {
protected:
    // On CI a missing broker is a failure, so these tests cannot drop out there unnoticed;
    // elsewhere they are skipped.
    void SetUp() override {
        if (access(kBroker, X_OK) != 0) {
            if (std::getenv("CI") != nullptr) {
                FAIL() << kBroker << " is missing (Debian package mosquitto)";
            }
            GTEST_SKIP() << "needs " << kBroker << " (Debian package mosquitto)";
        }
    }
};

TEST_F(MqttBridgeTest,
       EventsArriveOnceEachInOrderOnTheirReadersTopicsAndTheStatusFollowsTheBridge) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "events");
    {
        MqttBridge bridge;
        std::string error;
        ASSERT_TRUE(bridge.Start(OptionsFor(broker), &error)) << error;
        ASSERT_TRUE(WaitFor([&] { return !subscriber.On("t55/_watch/testhost").empty(); }));
        EXPECT_EQ(subscriber.On("t55/_watch/testhost")[0].payload, "online");

        constexpr int kEvents = 2000;
        for (int n = 0; n < kEvents; ++n) {
            bridge.Publish(n % 2 ? "10.55.0.7" : "10.55.0.8", n % 3 ? "swipe" : "d1", Event(n));
        }
        ASSERT_TRUE(bridge.Flush(kPatience));
        ASSERT_TRUE(WaitFor([&] { return subscriber.On("t55/10.55.0.").size() >= kEvents; }));
        std::this_thread::sleep_for(200ms);  // room for a duplicate to show
        const auto events = subscriber.On("t55/10.55.0.");
        ASSERT_EQ(events.size(), static_cast<std::size_t>(kEvents));
        for (int n = 0; n < kEvents; ++n) {
            const std::string topic = std::string("t55/") + (n % 2 ? "10.55.0.7" : "10.55.0.8") +
                                      "/" + (n % 3 ? "swipe" : "d1");
            const auto& event = events[static_cast<std::size_t>(n)];
            ASSERT_EQ(event.topic, topic) << n;
            ASSERT_EQ(event.payload, Event(n));
        }
        const auto counters = bridge.Counters();
        EXPECT_EQ(counters.published, static_cast<std::uint64_t>(kEvents));
        EXPECT_EQ(counters.queued, 0u);
        EXPECT_EQ(counters.dropped, 0u);
    }
    // Closed: the status says so, and a newcomer finds it retained.
    ASSERT_TRUE(WaitFor([&] { return subscriber.On("t55/_watch/testhost").size() >= 3; }));
    EXPECT_EQ(subscriber.On("t55/_watch/testhost").back().payload, "offline");
    Subscriber late(broker, "late");
    ASSERT_TRUE(WaitFor([&] { return !late.On("t55/_watch/testhost").empty(); }));
    const auto status = late.On("t55/_watch/testhost");
    EXPECT_TRUE(status[0].retained);
    EXPECT_EQ(status[0].payload, "offline");
}

TEST_F(MqttBridgeTest, AWatchThatDiesLeavesItsLastWillOffline) {
    Broker broker;
    broker.Start();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        MqttBridge bridge;
        std::string error;
        const char ok =
            bridge.Start(OptionsFor(broker), &error) && bridge.WaitUntilListening(kPatience) ? 1
                                                                                             : 0;
        [[maybe_unused]] auto written = write(ready[1], &ok, 1);
        pause();  // killed by the test, without a word to the broker
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    Subscriber subscriber(broker, "will");
    ASSERT_TRUE(WaitFor([&] { return !subscriber.On("t55/_watch/testhost").empty(); }));
    EXPECT_EQ(subscriber.On("t55/_watch/testhost")[0].payload, "online");
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto status = subscriber.On("t55/_watch/testhost");
        return status.size() >= 2 && status.back().payload == "offline";
    }));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(MqttBridgeTest, EventsPublishedWhileTheBrokerIsAwayAllArriveInOrderAfterTheReconnect) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "outage");
    MqttBridge bridge;
    std::string error;
    ASSERT_TRUE(bridge.Start(OptionsFor(broker), &error)) << error;
    ASSERT_TRUE(bridge.WaitUntilListening(kPatience));

    int n = 0;
    for (; n < 300; ++n) {
        bridge.Publish("10.55.0.7", "swipe", Event(n));
    }
    broker.Stop();  // mid-stream: some of the above may still be on their way
    for (; n < 1300; ++n) {
        bridge.Publish("10.55.0.7", "swipe", Event(n));
    }
    EXPECT_GT(bridge.Counters().queued, 0u);
    broker.Start();
    for (; n < 1500; ++n) {
        bridge.Publish("10.55.0.7", "swipe", Event(n));
    }
    ASSERT_TRUE(bridge.Flush(kPatience));
    ASSERT_TRUE(WaitFor([&] {  // a resend counts in the size, so look for the last one
        const auto events = subscriber.On("t55/10.55.0.7/");
        return std::any_of(events.begin(), events.end(),
                           [](const Received& e) { return e.payload == Event(1499); });
    }));

    // At least once: a message the broker took just before it stopped may come again, but only
    // right after itself; otherwise each arrives once, in order.
    int expected = 0;
    for (const auto& event : subscriber.On("t55/10.55.0.7/")) {
        const int got = nlohmann::json::parse(event.payload)["n"];
        if (got < expected) {
            continue;  // a resend of one already seen
        }
        ASSERT_EQ(got, expected) << "lost or out of order";
        ++expected;
    }
    EXPECT_EQ(expected, 1500);
    const auto counters = bridge.Counters();
    EXPECT_GE(counters.reconnects, 1u);
    EXPECT_EQ(counters.dropped, 0u);
}

TEST_F(MqttBridgeTest, AFullQueueDropsItsOldestAndCountsThemInTheStatus) {
    Broker broker;
    broker.Start();
    MqttBridge bridge;
    MqttOptions options = OptionsFor(broker);
    options.queueLimit = 10;
    // The bridge comes back only well after the broker has, so the subscriber below is there
    // before anything that waited is published.
    options.reconnectDelay = std::chrono::seconds(4);
    options.reconnectDelayMax = std::chrono::seconds(4);
    std::string error;
    ASSERT_TRUE(bridge.Start(options, &error)) << error;
    ASSERT_TRUE(bridge.WaitUntilListening(kPatience));
    broker.Stop();
    // The broker's going closes the bridge's connection at once, but the bridge hears of it on
    // its network thread: give it time, so that nothing below is handed to the old link.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(WaitFor([&] {
        bridge.Publish("10.55.0.7", "probe", "{}");  // the link is known lost once one waits
        return bridge.Counters().queued > 0;
    }));
    const auto before = bridge.Counters();
    for (int n = 0; n < 25; ++n) {
        bridge.Publish("10.55.0.7", "swipe", Event(n));
    }
    // Ten wait in the queue, beside what was already in flight when the link went.
    EXPECT_GE(bridge.Counters().queued, 10u);
    EXPECT_LE(bridge.Counters().queued, 10u + before.queued);
    // The fifteen oldest swipes go, and what waited before them unless it was already in flight
    // (counted as queued, but no longer the queue's to drop).
    const std::uint64_t dropped = bridge.Counters().dropped;
    EXPECT_GE(dropped, 15u);
    EXPECT_LE(dropped, before.queued + 15);
    broker.Start();
    Subscriber subscriber(broker, "drops");
    ASSERT_TRUE(bridge.Flush(kPatience));
    ASSERT_TRUE(WaitFor([&] { return subscriber.On("t55/10.55.0.7/swipe").size() >= 10; }));
    const auto events = subscriber.On("t55/10.55.0.7/swipe");
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(events[static_cast<std::size_t>(n)].payload, Event(15 + n));  // the newest ten
    }
    ASSERT_TRUE(WaitFor([&] {
        const auto count = subscriber.On("t55/_watch/testhost/dropped");
        return !count.empty() && count.back().payload == std::to_string(dropped);
    }));
}

TEST_F(MqttBridgeTest, OnlyAllowedCommandsReachTheHandlerOnTheCallersThreadAndEachGetsAResult) {
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "commands");
    MqttBridge bridge;
    MqttOptions options = OptionsFor(broker);
    std::string error;
    const auto allowed =
        t55::mqtt::ParseCommandAllowList("*,beep", t55::ctl::WindowCommandNames(), &error);
    ASSERT_TRUE(allowed) << error;
    options.allowedCommands = *allowed;
    struct Call {
        std::string readerIp, command, body;
        std::thread::id thread;
    };
    std::vector<Call> calls;
    bridge.SetCommandHandler(
        [&](const std::string& ip, const std::string& cmd, const std::string& body) {
            calls.push_back({ip, cmd, body, std::this_thread::get_id()});
            return MqttBridge::CommandResult{nlohmann::json{{"reply_to", 1}, {"sent", 39}}.dump(),
                                             false};
        });
    ASSERT_TRUE(bridge.Start(options, &error)) << error;
    ASSERT_TRUE(bridge.WaitUntilListening(kPatience));

    const std::string text2 = R"({"machine":"1","text":"欢迎"})";
    subscriber.Publish("t55/10.55.0.7/cmd/text2", text2);
    // Guarded commands stay shut under a wildcard; an unknown one is refused as well.
    for (const char* refused : {"set-net", "target-range", "admin-password", "change-card-password",
                                "write-blocks", "write-config", "nosuch"}) {
        subscriber.Publish(std::string("t55/10.55.0.9/cmd/") + refused, R"({"machine":"1"})");
    }
    pollfd wake{bridge.WakeFd(), POLLIN, 0};
    ASSERT_EQ(poll(&wake, 1, 15000), 1);
    ASSERT_TRUE(WaitFor([&] {
        bridge.RunPendingCommands();
        return bridge.Counters().commandsRefused == 7 && !calls.empty();
    }));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].readerIp, "10.55.0.7");
    EXPECT_EQ(calls[0].command, "text2");
    EXPECT_EQ(calls[0].body, text2);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());

    ASSERT_TRUE(WaitFor([&] { return subscriber.On("t55/10.55.0.9/cmd/").size() >= 14; }));
    ASSERT_TRUE(WaitFor([&] { return !subscriber.On("t55/10.55.0.7/cmd/text2/result").empty(); }));
    EXPECT_EQ(subscriber.On("t55/10.55.0.7/cmd/text2/result")[0].payload,
              R"({"reply_to":1,"sent":39})");
    for (const auto& result : subscriber.On("t55/10.55.0.9/cmd/")) {
        if (result.topic.ends_with("/result")) {
            EXPECT_TRUE(nlohmann::json::parse(result.payload).contains("refused")) << result.topic;
        }
    }
    EXPECT_EQ(bridge.Counters().commandsRun, 1u);
}

// A broker down at start is waited for, events queued meanwhile; one that refuses the login is
// the bridge's end, said once, without the password.
TEST_F(MqttBridgeTest, ABrokerDownAtStartIsRetriedButARefusedLoginEndsTheBridge) {
    const std::string secret = "s3cret-Pw";
    Broker broker("allow_anonymous false\npassword_file PASSWORDS\n");
    {
        const std::string passwords = (broker.Dir() / "passwords").string();
        const std::string make = "mosquitto_passwd -c -b " + passwords + " watcher " + secret;
        ASSERT_EQ(std::system(make.c_str()), 0);
        const auto conf = broker.Dir() / "mosquitto.conf";
        std::ifstream in(conf);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        text.replace(text.find("PASSWORDS"), 9, passwords);
        std::ofstream(conf) << text;
    }
    MqttOptions options = OptionsFor(broker);
    options.username = "watcher";
    options.password = secret;
    std::string error;
    {
        MqttBridge bridge;
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(bridge.Start(options, &error)) << error;
        for (int n = 0; n < 50; ++n) {
            bridge.Publish("10.55.0.7", "swipe", Event(n));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s) << "Start or Publish waited";
        std::vector<std::string> notices;
        ASSERT_TRUE(WaitFor([&] {
            for (auto& notice : bridge.TakeNotices()) {
                notices.push_back(std::move(notice));
            }
            return !notices.empty();
        }));
        EXPECT_NE(notices[0].find("cannot reach the MQTT broker 127.0.0.1:"), std::string::npos)
            << notices[0];
        EXPECT_EQ(bridge.Counters().queued, 50u);
        EXPECT_FALSE(bridge.Fatal());
        broker.Start();
        ASSERT_TRUE(bridge.Flush(kPatience)) << "the queued events never went";
        EXPECT_EQ(bridge.Counters().published, 50u);
        EXPECT_GE(bridge.Counters().failedAttempts, 1u);
        ASSERT_TRUE(WaitFor([&] {
            for (auto& notice : bridge.TakeNotices()) {
                notices.push_back(std::move(notice));
            }
            return notices.back().find("is reached") != std::string::npos;
        }));
    }
    for (const auto& [user, password] :
         {std::pair<std::string, std::string>{"watcher", "wrong-" + secret}, {"", ""}}) {
        SCOPED_TRACE(user + "/" + password);
        MqttBridge bridge;
        options.username = user;
        options.password = password;
        ASSERT_TRUE(bridge.Start(options, &error)) << error;
        pollfd wake{bridge.WakeFd(), POLLIN, 0};
        ASSERT_TRUE(WaitFor([&] { return bridge.Fatal().has_value(); }));
        EXPECT_EQ(poll(&wake, 1, 0), 1) << "the caller is not woken";
        const std::string fatal = *bridge.Fatal();
        EXPECT_NE(fatal.find("refused the login: Connection Refused: not authorised"),
                  std::string::npos)
            << fatal;
        EXPECT_EQ(fatal.find(secret), std::string::npos) << "the password shows in: " << fatal;
        // Given up: no retry, and what comes now is counted as dropped, not queued.
        const auto attempts = bridge.Counters().failedAttempts;
        bridge.Publish("10.55.0.7", "swipe", Event(1));
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(bridge.Counters().failedAttempts, attempts);
        EXPECT_EQ(bridge.Counters().dropped, 1u);
        EXPECT_EQ(bridge.Counters().queued, 0u);
    }
}

// A listener that takes the connection and reads, but never answers: no CONNACK ever comes.
class SilentBroker {
public:
    SilentBroker() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        listen(fd_, 16);
        thread_ = std::thread([this] {
            std::vector<int> clients;
            while (!stop_) {
                pollfd waiting{fd_, POLLIN, 0};
                if (poll(&waiting, 1, 50) == 1) {
                    clients.push_back(accept(fd_, nullptr, nullptr));
                    ++accepted_;
                }
                char sink[4096];
                for (const int client : clients) {
                    while (recv(client, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                    }
                }
            }
            for (const int client : clients) {
                close(client);
            }
        });
    }
    ~SilentBroker() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    SilentBroker(const SilentBroker&) = delete;
    SilentBroker& operator=(const SilentBroker&) = delete;
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    int Accepted() const { return accepted_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

TEST(MqttBridgeStall, ABrokerThatNeverAnswersHoldsUpNothingAndTheQueueKeepsItsBound) {
    SilentBroker silent;
    MqttOptions options;
    options.url = silent.Url();
    options.clientHost = "testhost";
    options.queueLimit = 100;
    options.connectTimeout = 500ms;
    options.reconnectDelay = 1s;
    options.reconnectDelayMax = 1s;
    const auto began = std::chrono::steady_clock::now();
    {
        MqttBridge bridge;
        std::string error;
        ASSERT_TRUE(bridge.Start(options, &error)) << error;
        for (int n = 0; n < 250; ++n) {
            bridge.Publish("10.55.0.7", "swipe", Event(n));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - began, 500ms) << "Start or Publish waited";
        ASSERT_TRUE(WaitFor([&] { return bridge.Counters().failedAttempts >= 2; }))
            << "an unanswered connection is not given up and tried again";
        EXPECT_GE(silent.Accepted(), 2);
        const auto counters = bridge.Counters();
        EXPECT_EQ(counters.queued, 100u);
        EXPECT_EQ(counters.dropped, 150u);
        EXPECT_EQ(counters.published, 0u);
        const auto notices = bridge.TakeNotices();
        ASSERT_EQ(notices.size(), 1u) << "one warning an outage";
        EXPECT_NE(notices[0].find("no answer"), std::string::npos) << notices[0];
        EXPECT_FALSE(bridge.Fatal());
        const auto closing = std::chrono::steady_clock::now();
        bridge.Close();
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 2s) << "Close waited on the broker";
    }
}

TEST(MqttBridgeWords, BrokerUrlsAndAllowListsAreReadStrictly) {
    struct UrlCase {
        std::string url;
        std::string host;
        int port;  // 0: refused
        bool tls;
    };
    // Without a port, mqtt takes 1883 and mqtts 8883; a final slash is allowed and an IPv6 host
    // loses its brackets. Refused are another scheme, an empty host, a port outside 1 to 65535 and
    // a user name in the URL.
    for (const auto& c :
         {UrlCase{"mqtt://broker.lan", "broker.lan", 1883, false},
          UrlCase{"mqtt://10.0.0.5:11883/", "10.0.0.5", 11883, false},
          UrlCase{"mqtts://broker.lan", "broker.lan", 8883, true},
          UrlCase{"mqtts://[::1]:8884", "::1", 8884, true},
          UrlCase{"http://broker.lan", "", 0, false}, UrlCase{"mqtt://:1883", "", 0, false},
          UrlCase{"mqtt://broker:0", "", 0, false}, UrlCase{"mqtt://broker:65536", "", 0, false},
          UrlCase{"mqtt://user@broker", "", 0, false}}) {
        std::string error;
        const auto address = t55::mqtt::ParseBrokerUrl(c.url, &error);
        ASSERT_EQ(address.has_value(), c.port != 0) << c.url << " " << error;
        if (address) {
            EXPECT_EQ(address->host, c.host) << c.url;
            EXPECT_EQ(address->port, c.port) << c.url;
            EXPECT_EQ(address->tls, c.tls) << c.url;
        }
    }

    const auto& known = t55::ctl::WindowCommandNames();
    std::string error;
    // Empty text is a valid list that allows nothing, which is different from the refusals below
    // that give no list.
    EXPECT_TRUE(t55::mqtt::ParseCommandAllowList("", known, &error)->empty());
    EXPECT_EQ(*t55::mqtt::ParseCommandAllowList("beep,text2", known, &error),
              (std::set<std::string>{"beep", "text2"}));
    for (const char* everything : {"all", "*"}) {
        const auto all = t55::mqtt::ParseCommandAllowList(everything, known, &error);
        ASSERT_TRUE(all);
        for (const auto name : known) {
            // Both wildcards open exactly the known commands that are not guarded, checked name by
            // name so that a newly added command is covered as well.
            EXPECT_EQ(all->contains(std::string(name)), !t55::mqtt::IsGuardedCommand(name)) << name;
        }
        EXPECT_TRUE(all->contains("relay-open"));
    }
    // A guarded command opens only when it is named itself, here beside a wildcard; names are
    // compared whole, so set-net does not bring in set-net-old.
    const auto named = t55::mqtt::ParseCommandAllowList("all,set-net,write-blocks", known, &error);
    ASSERT_TRUE(named);
    EXPECT_TRUE(named->contains("set-net"));
    EXPECT_TRUE(named->contains("write-blocks"));
    EXPECT_FALSE(named->contains("set-net-old"));
    // One unknown name refuses the whole list, and the message says which one it was.
    EXPECT_FALSE(t55::mqtt::ParseCommandAllowList("beep,opendoor", known, &error));
    EXPECT_NE(error.find("opendoor"), std::string::npos);
    // The comma leaves an empty entry at the end, which is refused although an entirely empty list
    // is not.
    EXPECT_FALSE(t55::mqtt::ParseCommandAllowList("beep,", known, &error));

    // The password file: its first line, without the line end; a missing file is named, and
    // nothing of a password is ever in a message.
    const auto file =
        std::filesystem::temp_directory_path() / ("t55-mqtt-password-" + std::to_string(getpid()));
    // The line ends in CR LF and both must go, while the space and the colon inside the password
    // stay.
    std::ofstream(file) << "pa ss:word\r\nsecond line\n";
    EXPECT_EQ(t55::mqtt::ReadPasswordFile(file.string(), &error), "pa ss:word");
    // Removed so that the same path now serves as the missing file.
    std::filesystem::remove(file);
    error.clear();
    EXPECT_FALSE(t55::mqtt::ReadPasswordFile(file.string(), &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

}  // namespace

// The outbox: a journal the test writes as the watch does (its one writer on the test's
// thread, which also marks what the bridge hands back), read by the bridge on its own.
namespace outbox {

using t55::journal::Batch;
using t55::journal::DatagramRecord;
using t55::journal::Journal;

constexpr std::int64_t kT0 = 1'780'000'000'000;  // a moment in 2026

// A card swipe (D1) from 192.168.1.<host> with card 0x0B500000 + n, sequence n.
std::vector<std::uint8_t> Swipe(std::uint8_t host, int n) {
    const auto card = static_cast<std::uint32_t>(0x0B500000 + n);
    const auto sequence = static_cast<std::uint16_t>(n);
    return {0xD1,
            0xC0,
            0xA8,
            0x01,
            host,
            0x01,
            0x00,
            static_cast<std::uint8_t>(sequence),
            static_cast<std::uint8_t>(sequence >> 8),
            static_cast<std::uint8_t>(card),
            static_cast<std::uint8_t>(card >> 8),
            static_cast<std::uint8_t>(card >> 16),
            static_cast<std::uint8_t>(card >> 24)};
}

// The n of a published swipe, from the card its event names.
int NumberOf(const std::string& payload) {
    const auto event = nlohmann::json::parse(payload);
    for (const auto& effect : event["effects"]) {
        if (effect.contains("card")) {
            return static_cast<int>(std::stoul(effect["card"].get<std::string>(), nullptr, 16) -
                                    0x0B500000);
        }
    }
    return -1;
}

class Writer {
public:
    explicit Writer(std::filesystem::path path) : path_(std::move(path)) { Open(); }

    void Open() {
        t55::journal::OpenOptions options;
        options.path = path_;
        auto opened = Journal::Open(options);
        ASSERT_TRUE(opened) << opened.error().text;
        journal_ = std::move(opened->journal);
    }

    // Swipes n in [from, to), from readers .7 and .8 by turns; `resend` repeats each one, as a
    // reader does whose acknowledgement was lost.
    void Commit(int from, int to, bool resend = false) {
        Batch batch;
        for (int n = from; n < to; ++n) {
            for (int copy = 0; copy < (resend ? 2 : 1); ++copy) {
                DatagramRecord r;
                r.msSinceEpoch = kT0 + n;
                r.peerAddress = n % 2 ? "192.168.1.7" : "192.168.1.8";
                r.peerPort = 39169;
                r.bytes = Swipe(n % 2 ? 7 : 8, n);
                r.size = r.bytes.size();
                batch.add(r);
            }
        }
        ASSERT_TRUE(journal_->commit(batch)) << "commit";
    }

    // What the watch's thread does when the bridge wakes it: marks what the broker has.
    void Serve(MqttBridge& bridge) {
        bridge.RunPendingCommands();
        const auto ids = bridge.TakeDelivered();
        if (!ids.empty()) {
            ASSERT_FALSE(journal_->markDelivered(ids).has_value());
            bridge.Marked(ids);
        }
    }

    template <class Done>
    bool ServeUntil(MqttBridge& bridge, Done done, std::chrono::milliseconds patience = kPatience) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pollfd wake{bridge.WakeFd(), POLLIN, 0};
            poll(&wake, 1, 10);
            Serve(bridge);
        }
        return true;
    }

    std::int64_t Undelivered() {
        auto stats = journal_->stats();
        return stats ? stats->undelivered : -1;
    }

    void Close() { journal_.reset(); }

private:
    std::filesystem::path path_;
    std::unique_ptr<Journal> journal_;
};

MqttOptions OutboxOptions(const Broker& broker, const std::filesystem::path& journal) {
    MqttOptions options = OptionsFor(broker);
    options.journal = journal;
    return options;
}

// The swipes seen on the readers' topics, by n, in the order they came.
std::vector<int> Swipes(const Subscriber& subscriber) {
    std::vector<int> seen;
    for (const auto& r : subscriber.On("t55/192.168.1.")) {
        seen.push_back(NumberOf(r.payload));
    }
    return seen;
}

// Every n below `count` in order, each at least once: a message may come again only as part of
// a run started over from an earlier one (what was in flight when the link or the watch went).
// Returns how many came twice.
std::size_t ExpectEveryOneInOrder(const std::vector<int>& seen, int count) {
    int next = 0;
    std::size_t repeats = 0;
    for (const int n : seen) {
        if (n < next) {
            ++repeats;
            continue;
        }
        EXPECT_EQ(n, next) << "lost or out of order";
        if (n != next) {
            return repeats;
        }
        ++next;
    }
    EXPECT_EQ(next, count);
    return repeats;
}

}  // namespace outbox

TEST(MqttOutboxRow, AJournalRowIsPublishedAsTheWatchWritesItsEvent) {
    t55::journal::Event row;
    row.id = 5;
    row.msSinceEpoch = outbox::kT0 + 123;
    row.utcOffsetMinutes = 480;
    row.reader = "192.168.1.7";
    row.kind = "card-swipe";
    row.peerAddress = "10.0.0.9";  // a site that reports for its readers from one address
    row.peerPort = 40001;
    row.bytes = outbox::Swipe(7, 0x2E9C);
    t55::protocol::ConsoleState state;
    const auto json = t55::mqtt::EventJsonOfRow(row, state, "00000", 39169);
    EXPECT_EQ(json["code"], "d1");
    EXPECT_EQ(json["kind"], "card-swipe");
    EXPECT_EQ(json["from"], "10.0.0.9");
    EXPECT_EQ(json["port"], 40001);
    EXPECT_EQ(json["reader"], "192.168.1.7");  // where the acknowledgement goes
    EXPECT_EQ(json["time"], "2026-05-28T20:26:40.123Z");
    EXPECT_EQ(outbox::NumberOf(json.dump()), 0x2E9C);
    bool acknowledged = false;
    for (const auto& effect : json["effects"]) {
        if (effect.contains("send")) {
            acknowledged = effect["send"]["to"] == "192.168.1.7" &&
                           effect["send"]["hex"] == "69c0a8010701009c2e";
        }
    }
    EXPECT_TRUE(acknowledged) << json.dump();
    EXPECT_FALSE(json.contains("replies"));
}

TEST_F(MqttBridgeTest, TheOutboxPublishesEveryRowInOrderThroughAnOutageAndARestart) {
    t55::tests::ScratchFolder folder("t55-outbox");
    const auto path = folder.path() / "journal.sqlite";
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "outbox");
    outbox::Writer writer(path);
    writer.Commit(0, 200, /*resend=*/true);  // before the bridge: each swipe and a resend of it
    int committed = 200;
    std::uint64_t published = 0;  // acknowledged by the broker, both bridges
    {
        MqttBridge bridge;
        std::string error;
        ASSERT_TRUE(bridge.Start(outbox::OutboxOptions(broker, path), &error)) << error;
        ASSERT_TRUE(writer.ServeUntil(bridge, [&] { return writer.Undelivered() == 0; }));
        broker.Stop();
        // The outage: rows pile up in the journal, none in memory.
        for (; committed < 3000; committed += 100) {
            writer.Commit(committed, committed + 100);
            bridge.NoteCommitted();
            writer.Serve(bridge);
        }
        EXPECT_GE(writer.Undelivered(), 2700);
        // The backlog is the journal's count, duplicates left out, counted as the rows come.
        EXPECT_TRUE(WaitFor([&] {
            return bridge.Counters().backlog == static_cast<std::uint64_t>(writer.Undelivered());
        })) << bridge.Counters().backlog
            << " for " << writer.Undelivered();
        EXPECT_EQ(bridge.Counters().queued, 0u);
        EXPECT_LE(bridge.Counters().inFlight, 20u);
        broker.Start();
        ASSERT_TRUE(writer.ServeUntil(bridge, [&] { return writer.Undelivered() < 1500; }));
        // Closed with most still waiting: the next bridge takes over where this one stopped.
        writer.Commit(committed, committed + 100);
        committed += 100;
        bridge.Close();
        writer.Serve(bridge);
        const auto counters = bridge.Counters();
        EXPECT_GE(counters.reconnects, 1u);
        EXPECT_EQ(counters.dropped, 0u);
        published = counters.published;
    }
    EXPECT_GT(writer.Undelivered(), 0);
    {
        MqttBridge bridge;
        std::string error;
        ASSERT_TRUE(bridge.Start(outbox::OutboxOptions(broker, path), &error)) << error;
        ASSERT_TRUE(writer.ServeUntil(bridge, [&] { return writer.Undelivered() == 0; }));
        ASSERT_TRUE(bridge.Flush(kPatience));
        EXPECT_EQ(bridge.Counters().backlog, 0u);
        published += bridge.Counters().published;
    }
    // The broker took each row once, but for what was in flight when the link or the first
    // bridge went (the subscriber may see more again: the broker redelivers what it had not seen
    // acknowledged by the subscriber when it stopped).
    const auto unique = static_cast<std::uint64_t>(committed);  // a resend is never published
    EXPECT_GE(published, unique);
    EXPECT_LE(published - unique, 20u) << "rows the broker had taken went again";
    ASSERT_TRUE(WaitFor([&] {
        const auto seen = outbox::Swipes(subscriber);
        return !seen.empty() && seen.back() == committed - 1;
    }));
    std::this_thread::sleep_for(200ms);  // room for a duplicate to show
    const auto seen = outbox::Swipes(subscriber);
    outbox::ExpectEveryOneInOrder(seen, committed);
    // Each on its reader's topic, the resends (duplicates) never.
    for (const auto& r : subscriber.On("t55/192.168.1.")) {
        const int n = outbox::NumberOf(r.payload);
        EXPECT_EQ(r.topic, std::string("t55/192.168.1.") + (n % 2 ? "7" : "8") + "/card-swipe");
    }
    // The retained backlog said the outage and its end.
    // The retained backlog said the outage, and its end.
    const auto backlog = subscriber.On("t55/_watch/testhost/backlog");
    EXPECT_TRUE(std::any_of(backlog.begin(), backlog.end(),
                            [](const Received& r) { return std::stoi(r.payload) > 1000; }));
    Subscriber late(broker, "late-backlog");
    ASSERT_TRUE(WaitFor([&] { return !late.On("t55/_watch/testhost/backlog").empty(); }));
    EXPECT_EQ(late.On("t55/_watch/testhost/backlog").back().payload, "0");
}

TEST_F(MqttBridgeTest, TheOutboxKeepsAtMostItsWindowUnacknowledged) {
    t55::tests::ScratchFolder folder("t55-outbox");
    const auto path = folder.path() / "journal.sqlite";
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "window");
    outbox::Writer writer(path);
    MqttBridge bridge;
    std::string error;
    MqttOptions options = outbox::OutboxOptions(broker, path);
    options.maxInFlight = 7;
    ASSERT_TRUE(bridge.Start(options, &error)) << error;
    ASSERT_TRUE(bridge.WaitUntilListening(kPatience));
    broker.Pause();  // takes what is sent and answers nothing
    writer.Commit(0, 500);
    bridge.NoteCommitted();
    ASSERT_TRUE(WaitFor([&] { return bridge.Counters().inFlight == 7; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(bridge.Counters().inFlight, 7u);
    EXPECT_EQ(bridge.Counters().published, 0u);
    broker.Resume();
    ASSERT_TRUE(writer.ServeUntil(bridge, [&] { return writer.Undelivered() == 0; }));
    EXPECT_EQ(bridge.Counters().published, 500u);
    ASSERT_TRUE(WaitFor([&] { return outbox::Swipes(subscriber).size() >= 500; }));
    outbox::ExpectEveryOneInOrder(outbox::Swipes(subscriber), 500);
}

TEST_F(MqttBridgeTest, AWatchKilledWithEventsInFlightResumesAtTheFirstUndelivered) {
    t55::tests::ScratchFolder folder("t55-outbox");
    const auto path = folder.path() / "journal.sqlite";
    Broker broker;
    broker.Start();
    Subscriber subscriber(broker, "killed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The watch: commits 100 swipes every 10 ms and marks what the broker has, until killed.
        outbox::Writer writer(path);
        MqttBridge bridge;
        std::string error;
        if (!bridge.Start(outbox::OutboxOptions(broker, path), &error)) {
            _exit(1);
        }
        for (int n = 0;; n += 100) {
            writer.Commit(n, n + 100);
            bridge.NoteCommitted();
            writer.ServeUntil(
                bridge, [] { return false; }, 10ms);
            if (n == 2000) {
                const char go = 1;
                [[maybe_unused]] auto written = write(ready[1], &go, 1);
            }
        }
    }
    char go = 0;
    ASSERT_EQ(read(ready[0], &go, 1), 1);
    ASSERT_TRUE(WaitFor([&] { return outbox::Swipes(subscriber).size() > 500; }));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    outbox::Writer writer(path);  // the lock went with the killed process
    const std::int64_t left = writer.Undelivered();
    EXPECT_GT(left, 0);
    t55::journal::Stats stats;
    {
        auto reader = t55::journal::JournalReader::Open(path);
        ASSERT_TRUE(reader);
        stats = *(*reader)->stats();
    }
    MqttBridge bridge;
    std::string error;
    ASSERT_TRUE(bridge.Start(outbox::OutboxOptions(broker, path), &error)) << error;
    ASSERT_TRUE(writer.ServeUntil(bridge, [&] { return writer.Undelivered() == 0; }));
    ASSERT_TRUE(WaitFor([&] {
        return outbox::Swipes(subscriber).size() >= static_cast<std::size_t>(stats.events);
    }));
    std::this_thread::sleep_for(200ms);
    const std::size_t repeats =
        outbox::ExpectEveryOneInOrder(outbox::Swipes(subscriber), static_cast<int>(stats.events));
    std::printf("killed with %lld of %lld events undelivered; %zu came twice\n",
                static_cast<long long>(left), static_cast<long long>(stats.events), repeats);
    EXPECT_LE(repeats, 200u) << "far more than what was in flight came again";
}
