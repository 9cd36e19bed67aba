// t55ctl watch: the console's receive session under a QCoreApplication, a headless view of it,
// and the lines it writes.
#include "tools/t55ctl/Watch.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>
#endif

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "core/ReaderTable.h"
#include "journal/Records.h"
#include "net/QtUdpEndpoint.h"
#include "net/ReplyAddress.h"
#include "protocol/EffectJson.h"
#include "session/ReceiveSession.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/common/TimeText.h"
#if T55_HAS_MQTT
#include "tools/mqtt/MqttBridge.h"
#endif
#include "tools/t55ctl/JsonCommands.h"
#if T55_HAS_MQTT
#include "tools/t55ctl/MqttCommands.h"
#endif
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/WindowCommands.h"

#if defined(_WIN32)
#include "portable/Input.h"
#include "portable/Wakeup.h"
#endif

namespace t55::ctl {
namespace {

using nlohmann::json;
using namespace t55::tools;

// Held in a function-local static, so the hook exists from first use whatever the order in which
// other files' static objects are built. Until SetWatchStartHook fills it, it is empty and tests
// false, and Watch skips it.
std::function<void(WatchHooks&)>& StartHook() {
    static std::function<void(WatchHooks&)> hook;
    return hook;
}

std::string_view OutcomeName(session::TrafficFate fate) {
    using session::TrafficFate;
    switch (fate) {
        case TrafficFate::ReplyRefusedAddress: return "refused-address";
        case TrafficFate::ReplyDroppedFullQueue: return "dropped-full-queue";
        case TrafficFate::ReplyDroppedUnresolved: return "dropped-unresolved";
        case TrafficFate::SendFailed: return "failed";
        case TrafficFate::ReplyWithheld: return "withheld";
        case TrafficFate::Sent:
        case TrafficFate::Handled:
        case TrafficFate::Abandoned:
        case TrafficFate::DroppedOwnEcho:
        case TrafficFate::DroppedOversize: return "sent";
    }
    return "sent";
}

// The window's fields, for a session that has none: only the reader table is kept, and a box
// is closed as soon as it opens.
class HeadlessView final : public session::ReceiveView {
public:
    HeadlessView(std::string machine, std::size_t maxReaders)
        : machine_(std::move(machine)), readers_(maxReaders), maxSeen_(maxReaders) {}

    std::string machineText() const override { return machine_; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow& row) override {
        readers_.AddOrReplace(row);
        sawReader(row[core::column::kReaderIp]);
    }
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }

    // A reader heard from, by a search answer or a report: the address it has. Distinct
    // addresses are counted up to --max-readers, as the table keeps rows, since anyone on the
    // network can forge reports of new addresses.
    void sawReader(const std::string& address) {
        if (seen_.size() >= maxSeen_) {
            return;
        }
        if (const auto parsed = core::Ipv4Address::Parse(address, core::LeadingZeros::Decimal)) {
            seen_.insert(parsed->Value());
        }
    }
    std::size_t readersSeen() const { return seen_.size(); }

private:
    std::string machine_;
    core::ReaderTable readers_;
    std::unordered_set<std::uint32_t> seen_;
    std::size_t maxSeen_;
};

// How much output may wait for a consumer that reads slowly or not at all. Past it lines are
// skipped and counted; the acknowledgements never wait for the output.
constexpr std::size_t kOutputCapacity = 8 * 1024 * 1024;
// How often standard error tells of lines skipped, at most.
constexpr std::chrono::seconds kSkipWarningPeriod{60};
// At the end, what waits gets this long without any of it being taken to reach the consumer,
// and this long in all.
constexpr std::chrono::seconds kOutputPatience{1};
constexpr std::chrono::seconds kOutputPatienceInAll{10};
// A write of at most this many bytes goes into a pipe whole or not at all, so that the lines
// written are known even when the consumer stops reading. Windows has no such bound to name;
// its pipes take a page whole.
#if defined(_WIN32)
constexpr std::size_t kWritePiece = 4096;
#else
constexpr std::size_t kWritePiece = PIPE_BUF;
#endif

// write(), as it is on each system.
long WriteSome(int fd, const char* data, std::size_t size) {
#if defined(_WIN32)
    return ::_write(fd, data, static_cast<unsigned>(size));
#else
    return ::write(fd, data, size);
#endif
}

// Waits a little for standard output to take more, when it is shared with a non-blocking
// descriptor. Windows' writes block, so there it has nothing to wait for.
void WaitWritable([[maybe_unused]] int fd) {
#if !defined(_WIN32)
    pollfd ready{fd, POLLOUT, 0};
    ::poll(&ready, 1, 50);
#endif
}

// What stops the watch: SIGINT and SIGTERM, or on Windows Ctrl-C, Ctrl-Break and the closing of
// the console. Each ends the event loop.
class StopRequests {
public:
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;
#if defined(_WIN32)
    static constexpr const char* kWhat = "Ctrl-C and Ctrl-Break";
    StopRequests() {
        if (wakeup_.valid()) {
            portable::WakeOnStopRequests(&wakeup_);
        }
    }
    ~StopRequests() {
        portable::WakeOnStopRequests(nullptr);
    }
    bool valid() const {
        return wakeup_.valid();
    }
    // Once the application is there; the notifier goes before it.
    std::unique_ptr<QSocketNotifier> Listen() {
        auto notifier = std::make_unique<QSocketNotifier>(
            static_cast<qintptr>(wakeup_.Descriptor()), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            wakeup_.Take();
            QCoreApplication::quit();
        });
        return notifier;
    }

private:
    portable::Wakeup wakeup_;
#else
    static constexpr const char* kWhat = "SIGINT and SIGTERM";
    // Blocked before Qt starts any thread, so that they all leave the signals to the signalfd.
    StopRequests() {
        sigset_t stopping;
        sigemptyset(&stopping);
        sigaddset(&stopping, SIGINT);
        sigaddset(&stopping, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
        fd_ = ::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopRequests() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool valid() const {
        return fd_ >= 0;
    }
    // Once the application is there; the notifier goes before it.
    std::unique_ptr<QSocketNotifier> Listen() {
        auto notifier = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [fd = fd_] {
            signalfd_siginfo info;
            while (::read(fd, &info, sizeof info) == sizeof info) {
            }
            QCoreApplication::quit();
        });
        return notifier;
    }

private:
    int fd_ = -1;
#endif
};

struct OutputCounts {
    std::uint64_t written = 0;      // lines written to the end
    std::uint64_t leftAtEnd = 0;    // lines that still waited when the watch ended
    std::uint64_t writeErrors = 0;  // lines lost because writing failed
};

// Where the watch's lines go, whole lines at a time.
class LineOutput {
public:
    virtual ~LineOutput() = default;
    // The bytes that wait to be written.
    virtual std::size_t waiting() const = 0;
    virtual void take(std::string text, std::uint64_t lines) = 0;
    // The end: what waits gets its last chance (kOutputPatience); what is left counts.
    virtual void finish() = 0;
    virtual OutputCounts counts() const = 0;
};

// A stream that is not standard output (a test's): written at once.
class StreamOutput final : public LineOutput {
public:
    explicit StreamOutput(std::ostream& out) : out_(out) {}

    std::size_t waiting() const override { return 0; }
    void take(std::string text, std::uint64_t lines) override {
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        out_.flush();
        if (out_) {
            counts_.written += lines;
        } else {
            counts_.writeErrors += lines;
            out_.clear();
        }
    }
    void finish() override {}
    OutputCounts counts() const override { return counts_; }

private:
    std::ostream& out_;
    OutputCounts counts_;
};

// Standard output, written by a thread of its own with blocking writes: a consumer that stops
// reading holds up that thread, never the event loop that acknowledges the readers.
class ThreadOutput final : public LineOutput {
public:
    // `failed` runs on the event loop's thread after a write failed, with the errno.
    ThreadOutput(int fd, std::function<void(int error)> failed)
        : shared_(std::make_shared<Shared>()) {
        shared_->failed = std::move(failed);
        thread_ = std::thread(Run, fd, shared_);
    }
    ~ThreadOutput() override { finish(); }
    ThreadOutput(const ThreadOutput&) = delete;
    ThreadOutput& operator=(const ThreadOutput&) = delete;

    std::size_t waiting() const override { return shared_->waitingBytes.load(); }

    void take(std::string text, std::uint64_t lines) override {
        const std::lock_guard lock(shared_->mutex);
        shared_->waitingBytes += text.size();
        shared_->queue.push_back({std::move(text), lines});
        shared_->changed.notify_all();
    }

    void finish() override {
        if (!thread_.joinable()) {
            return;
        }
        Shared& shared = *shared_;
        std::unique_lock lock(shared.mutex);
        shared.stopping = true;
        shared.failed = nullptr;  // the event loop has stopped
        shared.changed.notify_all();
        const auto start = std::chrono::steady_clock::now();
        auto progressAt = start;
        std::uint64_t bytesBefore = shared.bytesWritten;
        while (shared.running) {
            shared.changed.wait_for(lock, std::chrono::milliseconds(50));
            const auto now = std::chrono::steady_clock::now();
            if (shared.bytesWritten != bytesBefore) {
                bytesBefore = shared.bytesWritten;
                progressAt = now;
            }
            if (shared.running &&
                (now - progressAt >= kOutputPatience || now - start >= kOutputPatienceInAll)) {
                // Nobody takes the output: what waits is left, and counted.
                shared.abandoned = true;
                shared.leftAtEnd += shared.inFlightLines;
                for (const Batch& batch : shared.queue) {
                    shared.leftAtEnd += batch.lines;
                }
                shared.queue.clear();
                shared.changed.notify_all();
                break;
            }
        }
        const bool abandoned = shared.abandoned;
        lock.unlock();
        if (abandoned) {
            thread_.detach();  // blocked in a write that may never return; the exit ends it
        } else {
            thread_.join();
        }
    }

    OutputCounts counts() const override {
        const std::lock_guard lock(shared_->mutex);
        return {shared_->written, shared_->leftAtEnd, shared_->writeErrors};
    }

private:
    struct Batch {
        std::string text;
        std::uint64_t lines = 0;
    };
    // What the writing thread shares with the event loop; it outlives the watch when the thread
    // is left blocked at the end.
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::deque<Batch> queue;
        std::atomic<std::size_t> waitingBytes{0};
        std::uint64_t inFlightLines = 0;  // the lines of the batch being written not yet written
        std::uint64_t bytesWritten = 0;
        std::uint64_t written = 0;
        std::uint64_t leftAtEnd = 0;
        std::uint64_t writeErrors = 0;
        bool stopping = false;   // no more lines come: write what waits, then end
        bool abandoned = false;  // the end came before the consumer took what waits
        bool running = true;
        std::function<void(int)> failed;
    };

    static std::uint64_t Lines(std::string_view text) {
        return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    }

    static void Run(int fd, std::shared_ptr<Shared> shared) {
        Shared& s = *shared;
        std::unique_lock lock(s.mutex);
        for (;;) {
            s.changed.wait(lock, [&s] { return !s.queue.empty() || s.stopping || s.abandoned; });
            if (s.abandoned || s.queue.empty()) {
                break;
            }
            Batch batch = std::move(s.queue.front());
            s.queue.pop_front();
            s.inFlightLines = batch.lines;
            lock.unlock();
            WriteBatch(fd, batch.text, s);
            lock.lock();
            s.inFlightLines = 0;
            s.changed.notify_all();
        }
        s.running = false;
        s.changed.notify_all();
    }

    // Writes in pieces of whole lines where it can; a failure loses the rest of the batch.
    static void WriteBatch(int fd, std::string_view text, Shared& s) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t size = std::min(kWritePiece, text.size() - at);
            if (at + size < text.size()) {
                const std::size_t lineEnd = text.rfind('\n', at + size - 1);
                if (lineEnd != std::string_view::npos && lineEnd >= at) {
                    size = lineEnd + 1 - at;
                }
            }
            const auto wrote = WriteSome(fd, text.data() + at, size);
            if (wrote > 0) {
                const std::string_view piece = text.substr(at, static_cast<std::size_t>(wrote));
                at += piece.size();
                const std::lock_guard lock(s.mutex);
                if (s.abandoned) {
                    return;  // counted as left at the end already
                }
                const std::uint64_t lines = Lines(piece);
                s.written += lines;
                s.inFlightLines -= std::min(s.inFlightLines, lines);
                s.bytesWritten += piece.size();
                s.waitingBytes -= piece.size();
                continue;
            }
            const int error = wrote < 0 ? errno : EIO;
            if (error == EINTR) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // Standard output shared with a non-blocking descriptor: wait until it takes more.
                WaitWritable(fd);
                const std::lock_guard lock(s.mutex);
                if (s.abandoned) {
                    return;
                }
                continue;
            }
            const std::lock_guard lock(s.mutex);
            if (s.abandoned) {
                return;
            }
            const std::string_view rest = text.substr(at);
            s.writeErrors += Lines(rest);
            s.inFlightLines = 0;
            s.waitingBytes -= rest.size();
            if (s.failed) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [failed = s.failed, error] { failed(error); },
                    Qt::QueuedConnection);
            }
            return;
        }
    }

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

#if !T55_HAS_MQTT
namespace mqtt {
struct MqttOptions {};  // no bridge to configure
}  // namespace mqtt
#endif
struct WatchOptions {
    std::optional<std::string> bind;
    std::uint16_t port = net::kReaderPort;
    std::string machine = "00000";
    std::size_t maxReaders = core::kDefaultMaxReaders;
    bool json = false;
    bool commands = false;
    bool exitOnClosedOutput = false;
    std::optional<mqtt::MqttOptions> mqtt;
    bool mqttAnyReader = false;
    std::optional<std::string> journal;  // --journal PATH
    bool noJournal = false;
};

// The settings file, its warnings on stderr as every command prints them; one that cannot be
// read stops the watch as it stops the other commands. Without a configuration folder there is
// nothing to read.
settings::Settings LoadSettingsTelling() {
    // Read once: the journal and the broker login both come from it, its warnings said once.
    static std::optional<settings::Settings> loaded;
    if (loaded) {
        return *loaded;
    }
    std::filesystem::path path;
    try {
        path = settings::SettingsFilePath();
    } catch (const settings::SettingsError&) {
        return {};  // no configuration folder: no login from it
    }
    try {
        settings::Settings site = settings::LoadSettings(path);
        for (const settings::SettingsWarning& warning : site.warnings) {
            std::cerr << "t55ctl: warning: " << warning.Describe() << "\n";
        }
        loaded = site;
        return site;
    } catch (const settings::SettingsError& failure) {
        throw UsageError{failure.what()};
    }
}

// The --mqtt options; the password file and the allow-list are checked here, so that a mistake
// in them stops the watch before it binds.
std::optional<mqtt::MqttOptions> ParseMqtt(const ParsedArgs& parsed) {
    const auto url = parsed.Option("mqtt");
    if (!url) {
        for (const char* name : {"mqtt-prefix", "mqtt-user", "mqtt-password-file", "mqtt-cafile",
                                 "mqtt-commands", "mqtt-inflight"}) {
            if (parsed.Option(name)) {
                throw UsageError{std::string("--") + name + " needs --mqtt URL"};
            }
        }
        if (parsed.Flag("mqtt-any-reader")) {
            throw UsageError{"--mqtt-any-reader needs --mqtt URL"};
        }
        return std::nullopt;
    }
#if !T55_HAS_MQTT
    throw UsageError{"--mqtt: this t55ctl was built without MQTT (no libmosquitto)"};
#else
    mqtt::MqttOptions options;
    std::string error;
    if (!mqtt::ParseBrokerUrl(*url, &error)) {
        throw UsageError{"--mqtt: " + error};
    }
    options.url = *url;
    if (const auto prefix = parsed.Option("mqtt-prefix")) {
        if (prefix->empty() || prefix->find_first_of("#+") != std::string::npos) {
            throw UsageError{"--mqtt-prefix takes a topic level without + or #, not " +
                             Quoted(*prefix)};
        }
        options.prefix = *prefix;
    }
    auto user = parsed.Option("mqtt-user");
    auto passwordFile = parsed.Option("mqtt-password-file");
    if (!user && !passwordFile) {
        // The site's broker login may live in the settings file beside its keys.
        const settings::Settings site = LoadSettingsTelling();
        if (!site.mqttUser.empty()) {
            user = site.mqttUser;
        }
        if (!site.mqttPasswordFile.empty()) {
            passwordFile = site.mqttPasswordFile;
        }
    }
    if (user) {
        options.username = *user;
    }
    if (passwordFile) {
        const auto password = mqtt::ReadPasswordFile(*passwordFile, &error);
        if (!password) {
            throw UsageError{"--mqtt-password-file: " + error};
        }
        options.password = *password;
    }
    if (const auto caFile = parsed.Option("mqtt-cafile")) {
        options.caFile = *caFile;
    }
    const auto allowed = mqtt::ParseCommandAllowList(parsed.Option("mqtt-commands").value_or(""),
                                                     WindowCommandNames(), &error);
    if (!allowed) {
        throw UsageError{"--mqtt-commands: " + error};
    }
    options.allowedCommands = *allowed;
    if (const auto inflight = parsed.Option("mqtt-inflight")) {
        const auto value = ParseDecimal(*inflight, 65'000);
        if (!value || *value == 0) {
            throw UsageError{"--mqtt-inflight takes a number from 1 to 65000, not " +
                             Quoted(*inflight)};
        }
        options.maxInFlight = *value;
    }
    return options;
#endif
}

WatchOptions ParseWatch(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(
        args, 1,
        {"bind", "port", "machine", "max-readers", "mqtt", "mqtt-prefix", "mqtt-user",
         "mqtt-password-file", "mqtt-cafile", "mqtt-commands", "mqtt-inflight", "journal"},
        {{}, {"json", "commands", "mqtt-any-reader", "exit-on-closed-output", "no-journal"}});
    if (!parsed.positional.empty()) {
        throw UsageError{"watch takes no arguments, not " + Quoted(parsed.positional.front())};
    }
    WatchOptions options;
    options.bind = parsed.Option("bind");
    if (const auto port = parsed.Option("port")) {
        options.port = ParseU16Option("port", *port);
    }
    if (const auto machine = parsed.Option("machine")) {
        options.machine = *machine;
    }
    if (const auto most = parsed.Option("max-readers")) {
        const auto value = ParseDecimal(*most, 1'000'000);
        if (!value || *value == 0) {
            throw UsageError{"--max-readers takes a number from 1 to 1000000, not " +
                             Quoted(*most)};
        }
        options.maxReaders = *value;
    }
    options.json = parsed.Flag("json");
    options.commands = parsed.Flag("commands");
    options.exitOnClosedOutput = parsed.Flag("exit-on-closed-output");
    options.mqtt = ParseMqtt(parsed);
    options.mqttAnyReader = parsed.Flag("mqtt-any-reader");
    options.journal = parsed.Option("journal");
    options.noJournal = parsed.Flag("no-journal");
    if (options.journal && (options.journal->empty() || options.noJournal)) {
        throw UsageError{options.noJournal ? "--journal and --no-journal exclude each other"
                                           : "--journal takes a file"};
    }
    return options;
}

class Watcher final : public WatchHooks {
public:
    Watcher(const WatchOptions& options, LineOutput& output, std::ostream& err)
        : options_(options),
          output_(output),
          err_(err),
          view_(options.machine, options.maxReaders),
          session_(std::make_unique<net::QtUdpEndpoint>(), view_) {
        // The session takes every datagram; the watch writes its line once its batch is handled,
        // when the replies held for the batch have gone out and their fates are known.
        session_.endpoint().SetReceiveCallback(
            [this](std::span<const std::uint8_t> datagram, const net::Sender& from) {
                batchEntries_.push_back(session_.traffic().nextSequence());
                session_.handleDatagram(datagram, from);
            });
        session_.setBatchListener([this] {
            // A datagram's replies lie between its entry and the next datagram's.
            for (std::size_t i = 0; i < batchEntries_.size(); ++i) {
                emitEvent(batchEntries_[i], i + 1 < batchEntries_.size()
                                                ? batchEntries_[i + 1]
                                                : session_.traffic().nextSequence());
            }
            batchEntries_.clear();
        });
    }

    // Opens the session first and then, if --bind was given, opens its endpoint again at that
    // adapter. A failure of the first step is returned as it is and the second is not tried;
    // `message` receives the reason for the caller to print.
    net::OpenResult open(std::string* message) {
        const net::OpenResult result = session_.openAt(options_.port, message);
        if (result != net::OpenResult::Opened || !options_.bind) {
            return result;
        }
        // The cast holds because the constructor gave the session a QtUdpEndpoint. Another kind of
        // endpoint there would need a change here and in endpoint().
        auto& endpoint = static_cast<net::QtUdpEndpoint&>(session_.endpoint());
        return endpoint.OpenAtAdapter(*options_.bind, options_.port, message);
    }

    const net::QtUdpEndpoint& endpoint() const {
        return static_cast<const net::QtUdpEndpoint&>(session_.endpoint());
    }
    session::ReceiveSession& session() { return session_; }

    // Listeners stay for the watcher's lifetime and are called in the order they were added, so
    // what a listener captures must live as long as events can come.
    void addEventListener(EventListener listener) override {
        listeners_.push_back(std::move(listener));
    }

    json runCommand(std::string_view name, const json& body) override {
        return RunJsonCommand(name, body, context());
    }

    // One line of standard input's commands.
    void commandLine(std::string_view line) {
        // Counted before the command runs, so the first line is number 1, and lines that get no
        // answer are counted too.
        ++lineNumber_;
        if (auto answer = RunJsonCommandLine(line, lineNumber_, context())) {
            // With indent -1 the answer is dumped on one line, and the replace handler puts U+FFFD
            // for bytes that are not valid UTF-8, where the default handler would throw.
            write(answer->dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }

    // A command line too long to be one: answered, not run.
    void refuseLine(std::string_view why) {
        ++lineNumber_;
        const json answer = {{"reply_to", lineNumber_}, {"refused", why}, {"usage", true}};
        write(answer.dump(-1, ' ', false, json::error_handler_t::replace));
    }

    // Hands what waits to the output; called once control is back in the event loop.
    void flush() {
        flushQueued_ = false;
        if (!pending_.empty()) {
            output_.take(std::move(pending_), pendingLines_);
            pending_.clear();
            pendingLines_ = 0;
        }
    }

    std::uint64_t repliesSent() const {
        const session::ReceiveCounts& counts = session_.receiveCounts();
        return counts.acksSent + counts.otherRepliesSent;
    }

    // The end: what waits gets its last chance to be written.
    void finish() {
        flush();
        output_.finish();
    }

    // A write to standard output failed: told once for each reason; the lines are counted.
    void writeFailed(int error) {
        if (std::find(toldErrors_.begin(), toldErrors_.end(), error) == toldErrors_.end()) {
            toldErrors_.push_back(error);
            err_ << "t55ctl watch: cannot write standard output: " << std::strerror(error)
                 << (error == EPIPE && options_.exitOnClosedOutput
                         ? "; the watch ends"
                         : "; the readers are still acknowledged, and the lines lost are "
                           "counted")
                 << '\n';
            err_.flush();
        }
        if (error == EPIPE && options_.exitOnClosedOutput) {
            QCoreApplication::quit();
        }
    }

    std::uint64_t linesSkipped() const { return skipped_ + output_.counts().leftAtEnd; }

    std::string summary() const {
        const session::ReceiveCounts& counts = session_.receiveCounts();
        const net::SendCounts& sends = session_.sendCounts();
        const std::uint64_t unread = endpoint().DroppedDatagrams();
        return "t55ctl watch: " + std::to_string(counts.datagrams) + " datagrams, " +
               std::to_string(reports_) + " reports, " + std::to_string(counts.acksSent) +
               " acknowledgements, " + std::to_string(counts.otherRepliesSent) +
               " other replies, " + std::to_string(counts.abandoned + sends.commandsFailed) +
               " failures, " +
               std::to_string(sends.RepliesDropped() + unread +
                              endpoint().KernelDroppedDatagrams()) +
               " drops (" + std::to_string(sends.RepliesDropped()) + " replies not sent, " +
               std::to_string(unread) + " datagrams dropped unread, " +
               std::to_string(endpoint().KernelDroppedDatagrams()) +
               " dropped by the system before they were read), " +
               std::to_string(view_.readersSeen()) +
               " readers; output: " + std::to_string(linesSkipped()) + " lines skipped, " +
               std::to_string(output_.counts().writeErrors) + " lost to write errors\n";
    }

    // The summary's counts as one JSON object, for --json.
    json summaryJson() const {
        const session::ReceiveCounts& counts = session_.receiveCounts();
        const net::SendCounts& sends = session_.sendCounts();
        return {{"datagrams", counts.datagrams},
                {"reports", reports_},
                {"acknowledgements", counts.acksSent},
                {"other_replies", counts.otherRepliesSent},
                {"failures", counts.abandoned + sends.commandsFailed},
                {"replies_not_sent", sends.RepliesDropped()},
                {"dropped_unread", endpoint().DroppedDatagrams()},
                {"kernel_dropped", endpoint().KernelDroppedDatagrams()},
                {"lines_skipped", linesSkipped()},
                {"write_errors", output_.counts().writeErrors},
                {"readers", view_.readersSeen()}};
    }

private:
    CommandContext context() {
        return {[this](const std::string& address, std::uint16_t port,
                       std::span<const std::uint8_t> bytes) {
                    session_.endpoint().SendDatagram(address, port, bytes);
                },
                session_.udpPort(),
                [this](const std::string& address) { return refusedDestination(address); }};
    }

    // A command goes where a reply may go: never to a broadcast, loopback or multicast address,
    // a network address or this host.
    std::optional<std::string> refusedDestination(const std::string& address) {
        const auto parsed = core::Ipv4Address::Parse(address, core::LeadingZeros::Refused);
        if (!parsed) {
            return std::string("no IPv4 address");
        }
        const net::ReplyRefusal refusal = net::RefusedReplyAddress(
            parsed->Value(), networks_.Current(net::LocalNetworkCache::Clock::now()));
        if (refusal == net::ReplyRefusal::None) {
            return std::nullopt;
        }
        return std::string(net::ReplyRefusalText(refusal));
    }

    // A line for the output, or skipped and counted when the output holds all it may.
    // `entry`: the traffic log entry of the datagram it tells of, if it tells of one.
    void write(const std::string& line, std::optional<std::uint64_t> entry = std::nullopt) {
        if (output_.waiting() + pending_.size() + line.size() + 1 > kOutputCapacity) {
            ++skipped_;
            const auto now = std::chrono::steady_clock::now();
            if (!skipToldAt_ || now - *skipToldAt_ >= kSkipWarningPeriod) {
                skipToldAt_ = now;
                err_ << "t55ctl watch: warning: standard output is not being read; " << skipped_
                     << " lines skipped so far (the readers are still acknowledged)";
                // The datagrams of the lines skipped are in the journal, from this one on.
                const session::SessionJournal* const kept = session_.journal();
                if (const auto from = kept != nullptr ? kept->followFromId(entry) : std::nullopt) {
                    err_ << "; `t55ctl journal follow --all --from " << *from
                         << "` resumes from the first one skipped";
                }
                err_ << '\n';
                err_.flush();
            }
            return;
        }
        pending_ += line;
        pending_ += '\n';
        ++pendingLines_;
        if (!flushQueued_) {
            flushQueued_ = true;
            QTimer::singleShot(0, [this] { flush(); });
        }
    }

    void emitEvent(std::uint64_t first, std::uint64_t end) {
        const session::TrafficLog& log = session_.traffic();
        const session::TrafficEntry* received = log.find(first);
        if (received == nullptr || received->direction != session::TrafficDirection::Received) {
            return;
        }
        std::optional<std::uint8_t> code;
        if (!received->bytes.empty()) {
            code = received->bytes.front();
        }
        const std::string_view kind = journal::ReportKindName(code);
        const bool report = kind != "unknown" && kind != "empty";
        if (report) {
            ++reports_;
        }
        json event = protocol::DispatchedToJson({code, received->effects});
        event["time"] = tools::UtcTextOfMs(received->msSinceEpoch);
        event["from"] = received->peer.address.Text();
        event["port"] = received->peer.port;
        event["kind"] = kind;
        event["reader"] = ReaderAddress(*received);
        json replies = json::array();
        for (std::uint64_t sequence = first + 1; sequence < end; ++sequence) {
            const session::TrafficEntry* sent = log.find(sequence);
            if (sent == nullptr || sent->direction != session::TrafficDirection::Sent ||
                !sent->reply) {
                continue;
            }
            json reply = {{"to", sent->sentTo},
                          {"port", sent->peer.port},
                          {"hex", core::BytesToHex(sent->bytes, core::HexCase::Lower)},
                          {"outcome", OutcomeName(sent->fate)}};
            if (!sent->failure.empty()) {
                reply["failure"] = sent->failure;
            }
            replies.push_back(std::move(reply));
        }
        // A reader is one that the replies may reach: a forged report naming this host, a
        // broadcast or a loopback address is not counted as one.
        if (report && std::none_of(replies.begin(), replies.end(), [](const json& reply) {
                return reply["outcome"] == "refused-address";
            })) {
            view_.sawReader(ReaderAddress(*received));
        }
        event["replies"] = std::move(replies);
        if (received->fate == session::TrafficFate::Abandoned) {
            event["abandoned"] = received->failure;
        }
        if (options_.json) {
            write(event.dump(-1, ' ', false, json::error_handler_t::replace), first);
        } else {
            write(ReadableLine(*received, kind), first);
        }
        for (const EventListener& listener : listeners_) {
            listener(event);
        }
    }

    // The reader a datagram speaks for: the address its report carries, where the replies go
    // (a site of many readers sends from one address); else the sender's.
    static std::string ReaderAddress(const session::TrafficEntry& received) {
        // The first send effect decides. A datagram that calls for no send falls back to the
        // address it came from.
        for (const protocol::Effect& effect : received.effects) {
            if (const auto* send = std::get_if<protocol::SendEffect>(&effect)) {
                return send->address;
            }
        }
        return received.peer.address.Text();
    }

    static std::string ReadableLine(const session::TrafficEntry& received, std::string_view kind) {
        std::string text;
        for (const protocol::Effect& effect : received.effects) {
            if (const auto* report = std::get_if<protocol::ReportEffect>(&effect)) {
                text = report->text;
            } else if (const auto* message = std::get_if<protocol::MessageEffect>(&effect);
                       message != nullptr && text.empty()) {
                text = message->text;
            }
        }
        for (char& c : text) {
            if (c == '\n' || c == '\r' || c == '\t') {
                c = ' ';
            }
        }
        // A reader's bytes in the text (keys, a forged report) never act on the terminal.
        text = core::EscapeControlCharacters(text);
        std::string line = tools::LocalOffsetTextOfMs(received.msSinceEpoch);
        line += ' ';
        line += ReaderAddress(received);
        line += ' ';
        line += kind;
        if (!text.empty()) {
            line += ' ';
            line += text;
        }
        return line;
    }

    WatchOptions options_;
    LineOutput& output_;
    std::ostream& err_;
    HeadlessView view_;
    session::ReceiveSession session_;
    net::LocalNetworkCache networks_;
    std::vector<EventListener> listeners_;
    std::vector<std::uint64_t> batchEntries_;  // the log entries of the batch's datagrams
    std::string pending_;
    std::uint64_t pendingLines_ = 0;
    bool flushQueued_ = false;
    std::uint64_t skipped_ = 0;  // lines that found the output full
    std::optional<std::chrono::steady_clock::time_point> skipToldAt_;
    std::vector<int> toldErrors_;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t reports_ = 0;
};

// How many command lines one turn of the event loop runs at most, and for how long: a flood of
// commands on standard input is taken more slowly, while the readers' reports are still read
// and acknowledged between the slices.
constexpr std::size_t kCommandSliceLines = 256;
constexpr std::chrono::milliseconds kCommandSliceTime{1};
// A command line is far shorter; a longer one is refused without being kept whole.
constexpr std::size_t kMaxCommandLine = 1024 * 1024;

// Standard input's command lines, read as they come without holding up the event loop.
class CommandInput {
public:
    explicit CommandInput(Watcher& watcher) : watcher_(watcher) {
        notifier_ = std::make_unique<QSocketNotifier>(input_.descriptor(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { turn(); });
    }

private:
#if defined(_WIN32)
    // Standard input through the loopback socket that portable/Input.h fills from a thread of
    // its own; the notifier makes the socket non-blocking.
    class NonBlockingInput {
    public:
        qintptr descriptor() const {
            return static_cast<qintptr>(portable::StandardInputDescriptor());
        }
        long read(char* buffer, std::size_t size) {
            return portable::ReadStandardInput(buffer, size);
        }
    };
#else
    // Descriptor 0 made non-blocking; a terminal shared with the shell is left as it was found.
    class NonBlockingInput {
    public:
        NonBlockingInput() : flags_(::fcntl(0, F_GETFL)) {
            if (flags_ >= 0) {
                ::fcntl(0, F_SETFL, flags_ | O_NONBLOCK);
            }
        }
        ~NonBlockingInput() {
            if (flags_ >= 0) {
                ::fcntl(0, F_SETFL, flags_);
            }
        }
        NonBlockingInput(const NonBlockingInput&) = delete;
        NonBlockingInput& operator=(const NonBlockingInput&) = delete;
        qintptr descriptor() const { return 0; }
        long read(char* buffer, std::size_t size) { return ::read(0, buffer, size); }

    private:
        int flags_;
    };
#endif

    // Runs the lines read, reading more when they are done, until the slice is used up or the
    // input has nothing more for now.
    void turn() {
        const auto sliceEnd = std::chrono::steady_clock::now() + kCommandSliceTime;
        std::size_t run = 0;
        for (;;) {
            for (std::size_t end; (end = buffer_.find('\n', start_)) != std::string::npos;) {
                if (run == kCommandSliceLines || std::chrono::steady_clock::now() >= sliceEnd) {
                    pause();
                    return;
                }
                if (discarding_) {
                    discarding_ = false;  // the end of a line refused for its length
                } else {
                    watcher_.commandLine(std::string_view(buffer_).substr(start_, end - start_));
                }
                start_ = end + 1;
                ++run;
            }
            buffer_.erase(0, start_);
            start_ = 0;
            if (buffer_.size() > kMaxCommandLine) {
                if (!discarding_) {
                    watcher_.refuseLine("a command line is longer than " +
                                        std::to_string(kMaxCommandLine) + " bytes");
                    discarding_ = true;
                }
                buffer_.clear();
            }
            char chunk[65536];
            const long got = input_.read(chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                notifier_->setEnabled(true);
                return;
            }
            // The end of the commands, not of the watch: a last line without its end counts.
            if (!buffer_.empty() && !discarding_) {
                watcher_.commandLine(buffer_);
            }
            buffer_.clear();
            notifier_->setEnabled(false);
            return;
        }
    }

    // The rest waits for the next turn of the event loop, after the sockets have been read.
    void pause() {
        notifier_->setEnabled(false);
        if (!continuationQueued_) {
            continuationQueued_ = true;
            QTimer::singleShot(0, notifier_.get(), [this] {
                continuationQueued_ = false;
                turn();
            });
        }
    }

    Watcher& watcher_;
    NonBlockingInput input_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string buffer_;
    std::size_t start_ = 0;    // where the lines not yet run begin in buffer_
    bool discarding_ = false;  // inside a line refused for its length
    bool continuationQueued_ = false;
};

// The journal, written before any acknowledgement leaves; kExitOk, or the code to stop with.
// `writer` and `path` are the journal's, for the MQTT outbox; `writer` stays null without one.
int StartJournal(Watcher& watcher, const WatchOptions& options, std::ostream& err,
                 journal::Journal*& writer, std::filesystem::path& kept) {
    if (options.noJournal) {
        return kExitOk;
    }
    std::optional<std::filesystem::path> path;
    if (options.journal) {
        path = *options.journal;
    }
    session::JournalOpening opening =
        session::OpenJournal(LoadSettingsTelling().journal, path, options.mqtt.has_value());
    if (opening.error) {
        // The journal's text names the file.
        err << "t55ctl: cannot keep the journal: " << opening.error->text
            << (opening.error->kind == journal::ErrorKind::InUse
                    ? ". Two programs cannot share a journal: give this watch its own --journal "
                      "PATH, or --no-journal.\n"
                    : ". Give another --journal PATH, or --no-journal.\n");
        return kExitNetwork;
    }
    if (opening.movedAside) {
        err << "t55ctl: warning: the journal " << opening.path.string() << " was damaged: moved to "
            << opening.movedAside->string() << ", and a new one begun\n";
    }
    if (!opening.journal) {
        return kExitOk;  // enabled=false: acknowledged without keeping
    }
    writer = opening.journal.get();
    kept = opening.path;
    watcher.session().setJournal(std::move(opening.journal));
    watcher.session().journal()->setListener([&err](const session::JournalNews& news) {
        if (news.failing) {
            err << "t55ctl: journal failed, not acknowledging: " << news.reason << '\n';
        } else {
            err << "t55ctl: the journal keeps again: acknowledging\n";
        }
        err.flush();
    });
    return kExitOk;
}

}  // namespace

// Replaces an earlier hook, and an empty function removes it. It must be set before Watch gets to
// its event loop, and the hooks it receives refer to an object local to Watch, so they may not be
// kept after Watch returns.
void SetWatchStartHook(std::function<void(WatchHooks& hooks)> hook) {
    StartHook() = std::move(hook);
}

int Watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const WatchOptions options = ParseWatch(args);

    StopRequests stopRequests;
    if (!stopRequests.valid()) {
        err << "t55ctl: cannot watch for " << StopRequests::kWhat << '\n';
        return kExitNetwork;
    }
#if !defined(_WIN32)
    // A consumer gone is a write error, counted and told, never the end of the watch. Ignored
    // to the end of the process: a writer left blocked at the end may still meet it.
    ::signal(SIGPIPE, SIG_IGN);
#endif

    static int argc = 1;
    static char name[] = "t55ctl";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    // Standard output is written by a thread of its own; a test's stream at once.
    Watcher* failedTo = nullptr;
    std::unique_ptr<LineOutput> output;
    if (&out == &std::cout) {
        std::cout.flush();
        output = std::make_unique<ThreadOutput>(STDOUT_FILENO, [&failedTo](int error) {
            if (failedTo != nullptr) {
                failedTo->writeFailed(error);
            }
        });
    } else {
        output = std::make_unique<StreamOutput>(out);
    }
    Watcher watcher(options, *output, err);
    failedTo = &watcher;
    std::string message;
    const net::OpenResult opened = watcher.open(&message);
    if (opened == net::OpenResult::AddressInUse) {
        err << "t55ctl: port " << options.port
            << " is taken: another program, such as a running t55console, holds it. Close that "
               "program first, or give another --port.\n";
        return kExitNetwork;
    }
    if (opened != net::OpenResult::Opened) {
        err << "t55ctl: cannot watch on " << options.bind.value_or("0.0.0.0") << ':' << options.port
            << ": " << message << '\n';
        return kExitNetwork;
    }
    const int granted = watcher.endpoint().ReceiveBufferBytes();
    if (granted > 0 && granted < net::kWantedReceiveBuffer) {
        err << "t55ctl: warning: the UDP receive buffer is " << granted << " bytes (asked for "
            << net::kWantedReceiveBuffer
            << "); a burst of reports may be lost. Raise the cap with: sysctl -w "
               "net.core.rmem_max="
            << net::kWantedReceiveBuffer << '\n';
    }
    // Once the port is ours (nothing is read before the event loop runs), so that a port taken
    // is said as before.
    journal::Journal* writer = nullptr;
    std::filesystem::path journalPath;
    if (const int stopped = StartJournal(watcher, options, err, writer, journalPath);
        stopped != kExitOk) {
        return stopped;
    }

    const std::unique_ptr<QSocketNotifier> stop = stopRequests.Listen();
    std::unique_ptr<CommandInput> input;
    if (options.commands) {
        input = std::make_unique<CommandInput>(watcher);
    }
#if T55_HAS_MQTT
    std::unique_ptr<MqttLink> mqtt;
    if (options.mqtt) {
        // Connects in the background: the readers are acknowledged from the first datagram on.
        mqtt =
            std::make_unique<MqttLink>(*options.mqtt, options.mqttAnyReader, options.maxReaders,
                                       watcher, err, [&watcher] { return watcher.repliesSent(); });
        if (writer != nullptr) {  // the MQTT events go out from the journal
            mqtt->UseJournal(OutboxOfJournal(*watcher.session().journal(), *writer, journalPath,
                                             options.machine, options.port));
        }
        if (!mqtt->Start()) {
            return mqtt->ExitCode();
        }
    }
#endif
    if (StartHook()) {
        StartHook()(watcher);
    }
    QCoreApplication::exec();
    watcher.finish();
    err << watcher.summary();
    json summary = watcher.summaryJson();
#if T55_HAS_MQTT
    if (mqtt) {
        const mqtt::MqttCounters counts = mqtt->Finish();
        summary["mqtt"] = {{"published", counts.published},
                           {"queued", counts.queued},
                           {"dropped", counts.dropped},
                           {"reconnects", counts.reconnects},
                           {"failed_attempts", counts.failedAttempts},
                           {"commands_run", counts.commandsRun},
                           {"commands_refused", counts.commandsRefused}};
        if (mqtt->HasJournal()) {
            summary["mqtt"]["backlog"] = counts.backlog;
        }
    }
#endif
    if (options.json) {
        err << json{{"summary", std::move(summary)}}.dump(-1, ' ', false,
                                                          json::error_handler_t::replace)
            << '\n';
    }
    err.flush();
#if T55_HAS_MQTT
    return mqtt ? mqtt->ExitCode() : kExitOk;
#else
    return kExitOk;
#endif
}

}  // namespace t55::ctl
