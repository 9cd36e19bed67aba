// Commands from a broker's topics, held to the readers the watch knows.
#include "tools/t55ctl/MqttCommands.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <ostream>

#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "journal/Journal.h"
#include "journal/Records.h"
#include "session/SessionJournal.h"
#include "tools/t55ctl/NetCommands.h"
#include "tools/t55ctl/Search.h"

namespace t55::ctl {
namespace {

using nlohmann::json;

// The kinds of a search answer: the readers the reader table lists.
bool IsSearchAnswer(std::string_view kind) {
    return kind == "reader-params" || kind == "reader-gateway-params";
}

MqttCommandAnswer Refused(std::string why, const json& body, std::string_view option = {}) {
    json result = {{"refused", std::move(why)}};
    if (!option.empty()) {
        result["option"] = option;
    }
    if (body.is_object() && body.contains("id")) {
        result["reply_to"] = body["id"];
    }
    return {std::move(result), true};
}

}  // namespace

KnownReaders::KnownReaders(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

void KnownReaders::Heard(const std::string& address, std::uint16_t port, Clock::time_point now,
                         bool searchAnswer) {
    if (const auto found = byAddress_.find(address); found != byAddress_.end()) {
        Entry& entry = *found->second;
        entry.port = port;
        entry.heard = now;
        entry.searchAnswer = entry.searchAnswer || searchAnswer;
        byAge_.splice(byAge_.begin(), byAge_, found->second);
        return;
    }
    if (byAddress_.size() >= limit_) {
        byAddress_.erase(byAge_.back().address);
        byAge_.pop_back();
    }
    byAge_.push_front({address, port, now, searchAnswer});
    byAddress_.emplace(address, byAge_.begin());
}

std::optional<std::uint16_t> KnownReaders::PortOf(const std::string& address,
                                                  Clock::time_point now) const {
    const auto found = byAddress_.find(address);
    if (found == byAddress_.end()) {
        return std::nullopt;
    }
    const Entry& entry = *found->second;
    if (!entry.searchAnswer && now - entry.heard > kReportMemory) {
        return std::nullopt;
    }
    return entry.port;
}

void KnownReaders::HeardEvent(const json& event, Clock::time_point now) {
    const std::string kind = event.value("kind", std::string());
    if (kind.empty() || kind == "unknown" || kind == "empty") {
        return;  // not a report
    }
    const bool searchAnswer = IsSearchAnswer(kind);
    const auto from = event.find("from");
    const auto port = event.find("port");
    if (from != event.end() && from->is_string() && port != event.end() &&
        port->is_number_unsigned() && *port <= 65535u) {
        Heard(from->get<std::string>(), port->get<std::uint16_t>(), now, searchAnswer);
    }
    // A site that reports for many readers from one address: the reader a reply went to is
    // known as well, on the port the reply went to.
    const std::string reader = event.value("reader", std::string());
    const auto replies = event.find("replies");
    if (reader.empty() || replies == event.end() || !replies->is_array() ||
        (from != event.end() && *from == reader)) {
        return;
    }
    for (const json& reply : *replies) {
        if (reply.value("to", std::string()) == reader &&
            reply.value("outcome", std::string()) == "sent" && reply.contains("port") &&
            reply["port"].is_number_unsigned() && reply["port"] <= 65535u) {
            Heard(reader, reply["port"].get<std::uint16_t>(), now, searchAnswer);
            return;
        }
    }
}

MqttCommandAnswer RunMqttCommand(const std::string& readerIp, const std::string& command,
                                 const std::string& bodyText, const MqttCommandContext& context) {
    json body = json::parse(bodyText, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        MqttCommandAnswer answer = Refused("a command is a JSON object", json());
        answer.result["usage"] = true;
        return answer;
    }
    const auto address = core::Ipv4Address::Parse(readerIp, core::LeadingZeros::Refused);
    if (!address || address->Text() != readerIp) {
        return Refused("the topic's reader " + json(readerIp).dump() + " is no dotted IPv4 address",
                       body, "to");
    }
    for (const char* key : {"dest-port", "port", "local-port", "broadcast"}) {
        if (body.contains(key)) {
            return Refused(std::string("\"") + key +
                               "\" is not taken over MQTT: a command goes to the reader its topic "
                               "names, on the port that reader reported from",
                           body, key);
        }
    }
    if (body.contains("to") && body["to"] != readerIp) {
        return Refused("\"to\" is not taken over MQTT: the topic names the reader", body, "to");
    }
    const bool network = IsNetCommand(command);
    std::optional<std::uint16_t> port =
        context.readers ? context.readers->PortOf(readerIp, context.now) : std::nullopt;
    if (!port && !network && !context.anyReader) {
        return Refused(readerIp +
                           " is no reader this watch knows (none answered a search or reported "
                           "from it in the last 24 hours); --mqtt-any-reader lifts this",
                       body, "to");
    }
    body["cmd"] = command;
    if (network) {
        body.erase("to");  // always the broadcast
    } else {
        body["to"] = readerIp;
    }
    body["dest-port"] = port.value_or(kMqttDefaultReaderPort);
    json result = context.run(command, body);
    if (body.contains("id")) {
        result["reply_to"] = body["id"];
    }
    const bool refused = result.contains("refused");
    return {std::move(result), refused};
}

namespace {

// The file at `path`, as the system knows it: its device and inode; nullopt when there is none.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::pair{status.st_dev, status.st_ino};
}

}  // namespace

MqttOutbox OutboxOfJournal(const session::SessionJournal& session, journal::Journal& writer,
                           const std::filesystem::path& path, std::string machineText,
                           std::uint16_t replyPort) {
    MqttOutbox outbox;
    outbox.journal = path;
    outbox.machineText = std::move(machineText);
    outbox.replyPort = replyPort;
    outbox.markDelivered = [&session, &writer, path, opened = FileIdentity(path)](
                               const std::vector<std::int64_t>& ids) -> std::optional<std::string> {
        // While it fails the session may put a new journal in its place: `writer` is used only
        // while the session keeps, and only while it is the file it opened.
        if (session.failing()) {
            return "the journal is failing: " + session.failure();
        }
        if (!opened || FileIdentity(path) != opened) {
            return "the journal " + path.string() + " was replaced";
        }
        if (const journal::Status failed = writer.markDelivered(ids)) {
            return failed->text;
        }
        return std::nullopt;
    };
    return outbox;
}

bool JournalKeepsEvent(const json& event) {
    const auto code = event.find("code");
    if (code == event.end() || !code->is_string() || event.contains("abandoned")) {
        return false;
    }
    const auto bytes = core::ParseHexPairs(code->get<std::string>());
    return bytes && bytes->size() == 1 && journal::IsAcknowledgedReport(bytes->front());
}

MqttLink::MqttLink(const mqtt::MqttOptions& options, bool anyReader, std::size_t maxReaders,
                   WatchHooks& hooks, std::ostream& err, std::function<std::uint64_t()> repliesSent)
    : options_(options),
      anyReader_(anyReader),
      hooks_(hooks),
      err_(err),
      repliesSent_(std::move(repliesSent)),
      readers_(maxReaders) {}

MqttLink::~MqttLink() = default;

void MqttLink::UseJournal(MqttOutbox outbox) {
    options_.journal = outbox.journal;
    options_.machineText = outbox.machineText;
    options_.replyPort = outbox.replyPort;
    outbox_ = std::move(outbox);
}

bool MqttLink::Start() {
    bridge_.SetCommandHandler([this](const std::string& readerIp, const std::string& command,
                                     const std::string& body) {
        const MqttCommandAnswer answer = RunMqttCommand(
            readerIp, command, body,
            {&readers_, anyReader_,
             [this](std::string_view name, const json& b) { return hooks_.runCommand(name, b); },
             KnownReaders::Clock::now()});
        return mqtt::MqttBridge::CommandResult{
            answer.result.dump(-1, ' ', false, json::error_handler_t::replace), answer.refused};
    });
    std::string error;
    if (!bridge_.Start(options_, &error)) {
        err_ << "t55ctl: " << error << '\n';
        exitCode_ = kExitNetwork;
        return false;
    }
    waiting_ = std::make_unique<QSocketNotifier>(bridge_.WakeFd(), QSocketNotifier::Read);
    QObject::connect(waiting_.get(), &QSocketNotifier::activated, [this] { Service(); });
    hooks_.addEventListener([this](const json& event) {
        readers_.HeardEvent(event, KnownReaders::Clock::now());
        if (outbox_ && JournalKeepsEvent(event)) {
            bridge_.NoteCommitted();  // its row was committed before the replies left
            return;
        }
        bridge_.Publish(event.value("reader", std::string()), event.value("kind", std::string()),
                        event.dump(-1, ' ', false, json::error_handler_t::replace));
    });
    return true;
}

// Marks what the broker acknowledged, in one transaction a turn; what fails to be marked is
// tried again at the next turn, and at worst published again by the next run.
void MqttLink::MarkDelivered() {
    if (!outbox_) {
        return;
    }
    std::vector<std::int64_t> taken = bridge_.TakeDelivered();
    toMark_.insert(toMark_.end(), taken.begin(), taken.end());
    if (toMark_.empty()) {
        return;
    }
    if (const auto failure = outbox_->markDelivered(toMark_)) {
        if (!markFailureTold_) {
            err_ << "t55ctl: warning: cannot mark the events the MQTT broker acknowledged as "
                    "delivered in the journal: "
                 << *failure << "; trying again (at worst they are published again)\n";
            markFailureTold_ = true;
        }
        return;
    }
    markFailureTold_ = false;
    bridge_.Marked(toMark_);
    toMark_.clear();
}

void MqttLink::Service() {
    // The wake-up is read first, so that an acknowledgement after it wakes the loop again.
    bridge_.RunPendingCommands();
    MarkDelivered();
    for (const std::string& notice : bridge_.TakeNotices()) {
        err_ << "t55ctl: " << notice << '\n';
    }
    if (const auto fatal = bridge_.Fatal(); fatal && !fatalTold_) {
        fatalTold_ = true;
        if (repliesSent_() == 0) {
            // No reader has been answered: nothing is lost by stopping here.
            err_ << "t55ctl: " << *fatal << '\n';
            exitCode_ = kExitNetwork;
            QCoreApplication::quit();
        } else {
            err_ << "t55ctl: error: " << *fatal
                 << ". The MQTT bridge has stopped: no event is published from now on"
                 << (outbox_ ? " (they wait in the journal for the next run)" : "")
                 << "; the "
                    "watch goes on acknowledging the readers\n";
        }
    }
    err_.flush();
}

mqtt::MqttCounters MqttLink::Finish() {
    waiting_.reset();
    // What waits gets a short while to reach the broker; the readers were acknowledged.
    if (!bridge_.Fatal()) {
        bridge_.Flush(std::chrono::seconds(3));
    }
    bridge_.Close();
    MarkDelivered();
    mqtt::MqttCounters counts = bridge_.Counters();
    err_ << "t55ctl watch: MQTT " << counts.published << " published, ";
    if (outbox_) {
        counts.backlog = bridge_.CountBacklog();
        err_ << counts.backlog << " backlog, ";
    }
    err_ << counts.queued << " queued, " << counts.dropped << " dropped, " << counts.reconnects
         << " reconnects, " << counts.failedAttempts << " failed attempts, " << counts.commandsRun
         << " commands run, " << counts.commandsRefused << " commands refused\n";
    return counts;
}

}  // namespace t55::ctl
