// t55ctl watch: the console's receive session under a QCoreApplication, a headless view of it,
// and the lines it writes.
#include "tools/t55ctl/Watch.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <utility>
#include <variant>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "core/ReaderTable.h"
#include "net/QtUdpEndpoint.h"
#include "net/ReplyAddress.h"
#include "protocol/Codes.h"
#include "protocol/EffectJson.h"
#include "session/ReceiveSession.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/common/TimeText.h"
#include "tools/mqtt/MqttBridge.h"
#include "tools/t55ctl/JsonCommands.h"
#include "tools/t55ctl/MqttCommands.h"
#include "tools/t55ctl/Search.h"
#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {
namespace {

using nlohmann::json;
using namespace t55::tools;

std::function<void(WatchHooks&)>& StartHook() {
    static std::function<void(WatchHooks&)> hook;
    return hook;
}

// The kind of a datagram by its code, as the events name it.
std::string_view KindName(std::optional<std::uint8_t> code) {
    using protocol::ReportCode;
    if (!code) {
        return "empty";
    }
    switch (static_cast<ReportCode>(*code)) {
        case ReportCode::WriteConfigResult: return "write-config-result";
        case ReportCode::ReadBlocksResult: return "read-blocks-result";
        case ReportCode::WriteBlocksResult: return "write-blocks-result";
        case ReportCode::ChangePasswordResult: return "change-password-result";
        case ReportCode::SetReadBlocksResult: return "set-read-blocks-result";
        case ReportCode::SetConfirm: return "set-confirm";
        case ReportCode::CardSwipeOld: return "card-swipe-old";
        case ReportCode::KeypadOld: return "keypad-old";
        case ReportCode::SectorData: return "sector-data";
        case ReportCode::CardAreaRead: return "card-area-read";
        case ReportCode::CardAreaUpdate: return "card-area-update";
        case ReportCode::QueryAnswerOld: return "query-answer-old";
        case ReportCode::CardLeaveOld: return "card-leave-old";
        case ReportCode::CardSwipe: return "card-swipe";
        case ReportCode::Keypad: return "keypad";
        case ReportCode::CardSwipe16: return "card-swipe-16";
        case ReportCode::CardBlocks: return "card-blocks";
        case ReportCode::QueryAnswer: return "query-answer";
        case ReportCode::CardLeave: return "card-leave";
        case ReportCode::ReaderParams: return "reader-params";
        case ReportCode::ReaderGatewayParams: return "reader-gateway-params";
        case ReportCode::Clock: return "clock";
    }
    return "unknown";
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
        : machine_(std::move(machine)), readers_(maxReaders) {}

    std::string machineText() const override { return machine_; }
    void showReport(const std::string&) override {}
    void showCardNumber(const std::string&) override {}
    void showBlockData(const std::string&) override {}
    void showCardStatus(const std::string&) override {}
    void showClock(const std::array<std::string, 6>&) override {}
    void addOrReplaceReader(const core::ReaderRow& row) override { readers_.AddOrReplace(row); }
    void openMessage(const std::string&, std::function<void()> closed) override { closed(); }

    const core::ReaderTable& readers() const { return readers_; }

private:
    std::string machine_;
    core::ReaderTable readers_;
};

struct WatchOptions {
    std::optional<std::string> bind;
    std::uint16_t port = net::kReaderPort;
    std::string machine = "00000";
    std::size_t maxReaders = core::kDefaultMaxReaders;
    bool json = false;
    bool commands = false;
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
        for (const char* name :
             {"mqtt-prefix", "mqtt-user", "mqtt-password-file", "mqtt-cafile", "mqtt-commands"}) {
            if (parsed.Option(name)) {
                throw UsageError{std::string("--") + name + " needs --mqtt URL"};
            }
        }
        if (parsed.Flag("mqtt-any-reader")) {
            throw UsageError{"--mqtt-any-reader needs --mqtt URL"};
        }
        return std::nullopt;
    }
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
    return options;
}

WatchOptions ParseWatch(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, 1,
                  {"bind", "port", "machine", "max-readers", "mqtt", "mqtt-prefix", "mqtt-user",
                   "mqtt-password-file", "mqtt-cafile", "mqtt-commands", "journal"},
                  {{}, {"json", "commands", "mqtt-any-reader", "no-journal"}});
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
    Watcher(const WatchOptions& options, std::ostream& out)
        : options_(options),
          out_(out),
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

    net::OpenResult open(std::string* message) {
        const net::OpenResult result = session_.openAt(options_.port, message);
        if (result != net::OpenResult::Opened || !options_.bind) {
            return result;
        }
        auto& endpoint = static_cast<net::QtUdpEndpoint&>(session_.endpoint());
        return endpoint.OpenAtAdapter(*options_.bind, options_.port, message);
    }

    const net::QtUdpEndpoint& endpoint() const {
        return static_cast<const net::QtUdpEndpoint&>(session_.endpoint());
    }
    session::ReceiveSession& session() { return session_; }

    void addEventListener(EventListener listener) override {
        listeners_.push_back(std::move(listener));
    }

    json runCommand(std::string_view name, const json& body) override {
        return RunJsonCommand(name, body, context());
    }

    // One line of standard input's commands.
    void commandLine(std::string_view line) {
        ++lineNumber_;
        if (auto answer = RunJsonCommandLine(line, lineNumber_, context())) {
            write(answer->dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }

    // Writes what waits; called once control is back in the event loop, and at the end.
    void flush() {
        flushQueued_ = false;
        if (!pending_.empty()) {
            out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
            out_.flush();
            pending_.clear();
        }
    }

    std::uint64_t repliesSent() const {
        const session::ReceiveCounts& counts = session_.receiveCounts();
        return counts.acksSent + counts.otherRepliesSent;
    }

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
               std::to_string(view_.readers().Size()) + " readers\n";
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

    void write(const std::string& line) {
        pending_ += line;
        pending_ += '\n';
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
        const std::string_view kind = KindName(code);
        if (kind != "unknown" && kind != "empty") {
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
        event["replies"] = std::move(replies);
        if (received->fate == session::TrafficFate::Abandoned) {
            event["abandoned"] = received->failure;
        }
        if (options_.json) {
            write(event.dump(-1, ' ', false, json::error_handler_t::replace));
        } else {
            write(ReadableLine(*received, kind));
        }
        for (const EventListener& listener : listeners_) {
            listener(event);
        }
    }

    // The reader a datagram speaks for: the address its report carries, where the replies go
    // (a site of many readers sends from one address); else the sender's.
    static std::string ReaderAddress(const session::TrafficEntry& received) {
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
        std::string line = tools::LocalClockTextOfMs(received.msSinceEpoch);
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
    std::ostream& out_;
    HeadlessView view_;
    session::ReceiveSession session_;
    net::LocalNetworkCache networks_;
    std::vector<EventListener> listeners_;
    std::vector<std::uint64_t> batchEntries_;  // the log entries of the batch's datagrams
    std::string pending_;
    bool flushQueued_ = false;
    std::uint64_t lineNumber_ = 0;
    std::uint64_t reports_ = 0;
};

// Standard input's command lines, read as they come without holding up the event loop.
class CommandInput {
public:
    explicit CommandInput(Watcher& watcher) : watcher_(watcher), flags_(::fcntl(0, F_GETFL)) {
        if (flags_ >= 0) {
            ::fcntl(0, F_SETFL, flags_ | O_NONBLOCK);
        }
        notifier_ = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    }

    // A terminal shared with the shell is left as it was found.
    ~CommandInput() {
        if (flags_ >= 0) {
            ::fcntl(0, F_SETFL, flags_);
        }
    }
    CommandInput(const CommandInput&) = delete;
    CommandInput& operator=(const CommandInput&) = delete;

private:
    void read() {
        char chunk[65536];
        for (;;) {
            const ssize_t got = ::read(0, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(got));
                lines();
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            // The end of the commands, not of the watch: a last line without its end counts.
            if (!buffer_.empty()) {
                watcher_.commandLine(buffer_);
                buffer_.clear();
            }
            notifier_->setEnabled(false);
            return;
        }
    }

    void lines() {
        std::size_t start = 0;
        for (std::size_t end; (end = buffer_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            watcher_.commandLine(std::string_view(buffer_).substr(start, end - start));
        }
        buffer_.erase(0, start);
    }

    Watcher& watcher_;
    int flags_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string buffer_;
};

// The journal, written before any acknowledgement leaves; kExitOk, or the code to stop with.
int StartJournal(Watcher& watcher, const WatchOptions& options, std::ostream& err) {
    if (options.noJournal) {
        return kExitOk;
    }
    std::optional<std::filesystem::path> path;
    if (options.journal) {
        path = *options.journal;
    }
    session::JournalOpening opening = session::OpenJournal(LoadSettingsTelling().journal, path);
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

void SetWatchStartHook(std::function<void(WatchHooks& hooks)> hook) {
    StartHook() = std::move(hook);
}

int Watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const WatchOptions options = ParseWatch(args);

    // Blocked before Qt starts any thread, so that they all leave the stopFd to the signalfd.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    const int stopFd = ::signalfd(-1, &stopping, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stopFd < 0) {
        err << "t55ctl: cannot watch for SIGINT and SIGTERM\n";
        return kExitNetwork;
    }

    static int argc = 1;
    static char name[] = "t55ctl";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    Watcher watcher(options, out);
    std::string message;
    const net::OpenResult opened = watcher.open(&message);
    if (opened == net::OpenResult::AddressInUse) {
        err << "t55ctl: port " << options.port
            << " is taken: another program, such as a running t55console, holds it. Close that "
               "program first, or give another --port.\n";
        ::close(stopFd);
        return kExitNetwork;
    }
    if (opened != net::OpenResult::Opened) {
        err << "t55ctl: cannot watch on " << options.bind.value_or("0.0.0.0") << ':' << options.port
            << ": " << message << '\n';
        ::close(stopFd);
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
    if (const int stopped = StartJournal(watcher, options, err); stopped != kExitOk) {
        ::close(stopFd);
        return stopped;
    }

    QSocketNotifier stop(stopFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [stopFd] {
        signalfd_siginfo info;
        while (::read(stopFd, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });
    std::unique_ptr<CommandInput> input;
    if (options.commands) {
        input = std::make_unique<CommandInput>(watcher);
    }
    std::unique_ptr<MqttLink> mqtt;
    if (options.mqtt) {
        // Connects in the background: the readers are acknowledged from the first datagram on.
        mqtt =
            std::make_unique<MqttLink>(*options.mqtt, options.mqttAnyReader, options.maxReaders,
                                       watcher, err, [&watcher] { return watcher.repliesSent(); });
        if (!mqtt->Start()) {
            ::close(stopFd);
            return mqtt->ExitCode();
        }
    }
    if (StartHook()) {
        StartHook()(watcher);
    }
    QCoreApplication::exec();
    watcher.flush();
    err << watcher.summary();
    if (mqtt) {
        mqtt->Finish();
    }
    err.flush();
    ::close(stopFd);
    return mqtt ? mqtt->ExitCode() : kExitOk;
}

}  // namespace t55::ctl
