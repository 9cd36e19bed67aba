// The console's receive session.
#include "session/ReceiveSession.h"

#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "net/Logging.h"
#include "protocol/Codes.h"
#include "protocol/Dispatch.h"

namespace t55::session {
namespace {

// What the traffic log says of a reply the endpoint did not send; nothing for one it sent.
std::optional<TrafficFate> FateOfUnsent(net::ReplyOutcome outcome) {
    switch (outcome) {
        case net::ReplyOutcome::Sent: return std::nullopt;
        case net::ReplyOutcome::RefusedAddress: return TrafficFate::ReplyRefusedAddress;
        case net::ReplyOutcome::DroppedFullQueue: return TrafficFate::ReplyDroppedFullQueue;
        case net::ReplyOutcome::DroppedUnresolved: return TrafficFate::ReplyDroppedUnresolved;
        case net::ReplyOutcome::Withheld: return TrafficFate::ReplyWithheld;
    }
    return std::nullopt;
}

}  // namespace

ReceiveSession::ReceiveSession(std::unique_ptr<net::UdpEndpoint> endpoint, ReceiveView& view,
                               QObject* parent)
    : QObject(parent),
      endpoint_(std::move(endpoint)),
      view_(view),
      boxes_([this](const std::string& text, BoxQueue::Closed closed) {
          flushReport();
          view_.openMessage(text, std::move(closed));
      }) {
    if (!endpoint_) {
        throw std::invalid_argument("a receive session needs an endpoint");
    }
    displayTimer_.setSingleShot(true);
    connect(&displayTimer_, &QTimer::timeout, this, &ReceiveSession::displayTimerFired);
    endpoint_->SetReceiveCallback(
        [this](std::span<const std::uint8_t> datagram, const net::Sender& from) {
            handleDatagram(datagram, from);
        });
    endpoint_->SetDropCallback(
        [this](std::span<const std::uint8_t> datagram, std::size_t size, const net::Sender& from,
               net::ReceiveDrop why) { recordDrop(datagram, size, from, why); });
    endpoint_->SetHeldReplyCallback(
        [this](std::uint64_t token, net::ReplyOutcome outcome, const net::SendError* failure) {
            heldReplyFailed(token, outcome, failure);
        });
    endpoint_->SetBatchCallback([this](bool starting) { batchEdge(starting); });
}

void ReceiveSession::setJournal(std::unique_ptr<journal::Journal> journal,
                                std::size_t mostWaiting) {
    if (!journal) {
        endpoint_->SetReplyGate(nullptr);
        journal_.reset();
        return;
    }
    journal_ = std::make_unique<SessionJournal>(std::move(journal), mostWaiting);
    endpoint_->SetReplyGate([this] { return repliesMayLeave(); });
    journal_->prune();
}

bool ReceiveSession::repliesMayLeave() {
    if (!journal_) {
        return true;
    }
    // The datagram being handled is among them: its reply may be the one about to leave. The
    // replies' own rows wait for their fates, known once the batch has ended.
    journalEntries(unjournaled_);
    return journal_->commitBeforeReplies();
}

void ReceiveSession::journalEntries(std::vector<std::uint64_t>& sequences) {
    for (const std::uint64_t sequence : sequences) {
        if (const TrafficEntry* const entry = traffic_.find(sequence)) {
            journal_->add(*entry);
        }
    }
    sequences.clear();
}

void ReceiveSession::journalBatch() {
    if (!journal_) {
        return;
    }
    journalEntries(unjournaled_);
    journalEntries(replyRows_);
    journal_->commitSoon();
}

ReceiveSession::~ReceiveSession() {
    // The endpoint goes with the session; no datagram may reach a half-destroyed one.
    endpoint_->SetReplyGate(nullptr);
    if (journal_) {
        // What the traffic log holds final goes with what waits, kept as the journal goes.
        journalEntries(unjournaled_);
        journalEntries(replyRows_);
    }
    endpoint_->SetReceiveCallback(nullptr);
    endpoint_->SetDropCallback(nullptr);
    endpoint_->SetHeldReplyCallback(nullptr);
    endpoint_->SetBatchCallback(nullptr);
}

net::OpenResult ReceiveSession::openAtStart(std::string* message) {
    udpPort_ = protocol::kDefaultUdpPort;
    return endpoint_->OpenEndpoint(protocol::kDefaultUdpPort, message);
}

net::OpenResult ReceiveSession::openAt(std::uint16_t port, std::string* message) {
    const net::OpenResult result = endpoint_->OpenEndpoint(port, message);
    if (result == net::OpenResult::Opened) {
        udpPort_ = port;
    }
    return result;
}

void ReceiveSession::send(const core::Ipv4Address& address, std::span<const std::uint8_t> bytes) {
    sendCommand(recordSend(address.Text(), &address, udpPort_, bytes, false),
                [&] { endpoint_->SendDatagram(address, udpPort_, bytes); });
}

void ReceiveSession::send(const std::string& address, std::span<const std::uint8_t> bytes) {
    sendCommand(recordSend(address, nullptr, udpPort_, bytes, false),
                [&] { endpoint_->SendDatagram(address, udpPort_, bytes); });
}

void ReceiveSession::sendCommand(TrafficEntry& entry, const std::function<void()>& sendIt) {
    const std::uint64_t sequence = entry.sequence;
    if (journal_) {
        // Its fate is known before anything else can look at the row.
        unjournaled_.push_back(sequence);
    }
    try {
        sendIt();
    } catch (const net::SendError& failure) {
        if (TrafficEntry* const failed = traffic_.find(sequence)) {
            failed->fate = TrafficFate::SendFailed;
            failed->failure = failure.what();
        }
        throw;
    }
    if (!inBatch_ && handling_ == 0) {
        journalBatch();
    }
}

void ReceiveSession::handleDatagram(std::span<const std::uint8_t> datagram) {
    handleDatagram(datagram, net::Sender{});
}

void ReceiveSession::handleDatagram(std::span<const std::uint8_t> datagram,
                                    const net::Sender& from) {
    ++receiveCounts_.datagrams;
    // Recorded before it is handled, so that the replies it asks for come after it; what the
    // window was given is filled in once known.
    TrafficEntry& received = traffic_.record(TrafficDirection::Received, datagram);
    received.peer = from;
    const std::uint64_t sequence = received.sequence;
    handling_ = sequence;
    if (journal_) {
        unjournaled_.push_back(sequence);
    }
    const auto abandoned = [&](std::string text) {
        if (TrafficEntry* const entry = traffic_.find(sequence)) {
            entry->fate = TrafficFate::Abandoned;
            entry->failure = std::move(text);
        }
    };
    try {
        protocol::DecodeInputs inputs;
        inputs.machineText = view_.machineText();
        inputs.udpPort = udpPort_;
        // The list of effects is written in the room of the one the ring last let go of, and
        // the entry's own (emptied when it was recorded) is kept for the next datagram.
        protocol::Dispatched dispatched;
        dispatched.effects.swap(spareEffects_);
        protocol::DispatchDatagram(datagram, state_, inputs, dispatched);
        const bool completed = applyEffects(dispatched.effects, *this);
        if (TrafficEntry* const entry = traffic_.find(sequence)) {
            entry->effects.swap(dispatched.effects);
            if (!completed) {
                entry->fate = TrafficFate::Abandoned;
            }
        }
        dispatched.effects.clear();
        spareEffects_.swap(dispatched.effects);
        if (!completed) {
            ++receiveCounts_.abandoned;
        } else {
            emit datagramHandled(datagram);
        }
    } catch (const std::exception& failure) {
        // Whatever fails while a datagram is handled ends its handling without a word to the
        // operator; only the log tells.
        ++receiveCounts_.abandoned;
        qCWarning(net::lcReceive) << "datagram of" << datagram.size()
                                  << "bytes abandoned:" << failure.what();
        abandoned(failure.what());
    } catch (...) {
        ++receiveCounts_.abandoned;
        qCWarning(net::lcReceive) << "datagram of" << datagram.size() << "bytes abandoned";
        abandoned({});
    }
    handling_ = 0;
    if (!inBatch_) {
        finishBatch();  // handed in alone: a batch of its own
    }
}

void ReceiveSession::batchEdge(bool starting) {
    inBatch_ = starting;
    if (starting) {
        return;
    }
    held_.clear();
    journalBatch();
    // The endpoint's batches come thousands a second in a flood and one a datagram when it is
    // quiet. A batch that comes alone, or the first after a display period with nothing shown,
    // is shown at once, so a report alone is on screen as soon as it is answered; in a flow the
    // batches wait and are shown together, the last of each thing winning, when the period ends
    // or as soon as the flow stops.
    const bool alone = !lastBatch_.isValid() || SinceLastBatch() >= kQuietGap;
    lastBatch_.start();
    if (displayTimer_.isActive()) {
        // shown when the timer finds the period over or the flow stopped
    } else if (alone || !lastShown_.isValid() || lastShown_.elapsed() >= kDisplayPeriod.count()) {
        showBatches();
    } else {
        armDisplayTimer();
    }
    if (batchListener_) {
        batchListener_();
    }
}

void ReceiveSession::armDisplayTimer() {
    using std::chrono::nanoseconds;
    const nanoseconds periodLeft = kDisplayPeriod - nanoseconds(lastShown_.nsecsElapsed());
    const nanoseconds quietLeft = kQuietGap - SinceLastBatch();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(nanoseconds::zero(), std::min(periodLeft, quietLeft)));
    displayTimer_.start(wait);
}

void ReceiveSession::displayTimerFired() {
    if (lastShown_.elapsed() >= kDisplayPeriod.count() || SinceLastBatch() >= kQuietGap) {
        showBatches();
    } else {
        armDisplayTimer();  // the flow goes on and the period is not over yet
    }
}

void ReceiveSession::showBatches() {
    lastShown_.start();
    flushReport();
    showBatch();
}

void ReceiveSession::finishBatch() {
    held_.clear();
    journalBatch();
    showBatch();
    if (batchListener_) {
        batchListener_();
    }
}

void ReceiveSession::showBatch() {
    try {
        view_.batchHandled();
    } catch (const std::exception& failure) {
        qCWarning(net::lcReceive) << "showing a batch of datagrams failed:" << failure.what();
    } catch (...) {
        qCWarning(net::lcReceive) << "showing a batch of datagrams failed";
    }
}

void ReceiveSession::heldReplyFailed(std::uint64_t token, net::ReplyOutcome outcome,
                                     const net::SendError* failure) {
    if (token >= held_.size()) {
        return;
    }
    const HeldReply& reply = held_[token];
    --(reply.ack ? receiveCounts_.acksSent : receiveCounts_.otherRepliesSent);
    if (TrafficEntry* const entry = traffic_.find(reply.sent)) {
        if (failure != nullptr) {
            entry->fate = TrafficFate::SendFailed;
            entry->failure = failure->what();
        } else if (const auto fate = FateOfUnsent(outcome)) {
            entry->fate = *fate;
        }
    }
    if (failure == nullptr) {
        return;  // dropped, as one sent at once may be: the datagram was handled to its end
    }
    // As a refused reply sent at once: its datagram's handling failed at its last effect.
    ++receiveCounts_.abandoned;
    qCWarning(net::lcReceive) << "reply refused, datagram's remaining 0 effects dropped:"
                              << failure->what();
    if (TrafficEntry* const entry = traffic_.find(reply.received)) {
        entry->fate = TrafficFate::Abandoned;
    }
}

void ReceiveSession::recordDrop(std::span<const std::uint8_t> datagram, std::size_t size,
                                const net::Sender& from, net::ReceiveDrop why) {
    TrafficEntry& entry = traffic_.record(TrafficDirection::Received, datagram);
    entry.peer = from;
    entry.size = size;
    entry.fate = why == net::ReceiveDrop::OwnEcho ? TrafficFate::DroppedOwnEcho
                                                  : TrafficFate::DroppedOversize;
    if (journal_) {
        unjournaled_.push_back(entry.sequence);
        if (!inBatch_) {
            journalBatch();
        }
    }
}

TrafficEntry& ReceiveSession::recordSend(const std::string& address,
                                         const core::Ipv4Address* known, std::uint16_t port,
                                         std::span<const std::uint8_t> bytes, bool reply) {
    // A reply goes out within the handling of its report, so it takes the report's time.
    const TrafficEntry* const report = reply && handling_ != 0 ? traffic_.find(handling_) : nullptr;
    TrafficEntry& entry = report != nullptr
                              ? traffic_.record(TrafficDirection::Sent, bytes, report->msSinceEpoch)
                              : traffic_.record(TrafficDirection::Sent, bytes);
    entry.reply = reply;
    entry.sentTo = address;
    entry.peer.port = port;
    if (known != nullptr) {
        entry.peer.address = *known;
        entry.sentToAddress = true;
    } else if (const auto to = net::EndpointAddress(address)) {
        entry.peer.address = *to;
        entry.sentToAddress = true;
    }
    return entry;
}

void ReceiveSession::flushReport() {
    if (reportPending_) {
        // Swapped, not moved: both keep their room, so a burst's reports are written into it
        // without allocating.
        reportPending_ = false;
        std::swap(shownReport_, pendingReport_);
        view_.showReport(shownReport_);
    }
}

void ReceiveSession::dropPendingReport() {
    reportPending_ = false;
}

void ReceiveSession::setReportText(const std::string& text) {
    pendingReport_.assign(text);
    reportPending_ = true;
    // Inside the endpoint's batch the screen's own turn shows it.
    if (!inBatch_ && !reportFlushQueued_) {
        reportFlushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            reportFlushQueued_ = false;
            flushReport();
        });
    }
}

void ReceiveSession::setCardText(const std::string& text) {
    view_.showCardNumber(text);
}

void ReceiveSession::setDataText(const std::string& text) {
    view_.showBlockData(text);
}

void ReceiveSession::setStatusText(const std::string& text) {
    view_.showCardStatus(text);
}

void ReceiveSession::setClockTexts(const std::array<std::string, 6>& fields) {
    view_.showClock(fields);
}

void ReceiveSession::addOrReplaceReader(const std::array<std::string, 12>& row) {
    view_.addOrReplaceReader(row);
}

// A box decides nothing (it has OK only), so nothing waits for it: the datagram's later effects
// and the datagrams after it are applied at once, and the readers are acknowledged while it is up.
void ReceiveSession::showMessage(const std::string& text) {
    boxes_.post(text);
}

void ReceiveSession::send(const std::string& address, std::uint16_t port,
                          std::span<const std::uint8_t> bytes) {
    sendReply(address, port, bytes, false);
}

void ReceiveSession::sendLast(const std::string& address, std::uint16_t port,
                              std::span<const std::uint8_t> bytes) {
    sendReply(address, port, bytes, true);
}

void ReceiveSession::sendReply(const std::string& address, std::uint16_t port,
                               std::span<const std::uint8_t> bytes, bool last) {
    // Every datagram a report asks for goes the replies' way: the address it carries is checked,
    // and it yields to the operator's commands. A reply dropped on purpose (the endpoint counts
    // and logs it) is like one lost on the wire: the report's other effects still happen.
    const std::uint64_t sequence = recordSend(address, nullptr, port, bytes, true).sequence;
    if (journal_) {
        replyRows_.push_back(sequence);
    }
    const bool ack =
        !bytes.empty() && bytes.front() == static_cast<std::uint8_t>(protocol::CommandCode::Ack);
    net::ReplyOutcome outcome = net::ReplyOutcome::Sent;
    try {
        if (last) {
            // The endpoint may send it with the batch's others; it tells this token if not.
            const std::uint64_t token = held_.size();
            held_.push_back({sequence, handling_, ack});
            outcome = endpoint_->SendLastReply(address, port, bytes, token);
        } else {
            outcome = endpoint_->SendReply(address, port, bytes);
        }
    } catch (const net::SendError& failure) {
        if (TrafficEntry* const failed = traffic_.find(sequence)) {
            failed->fate = TrafficFate::SendFailed;
            failed->failure = failure.what();
        }
        throw;
    }
    if (TrafficEntry* const entry = traffic_.find(sequence)) {
        if (const auto fate = FateOfUnsent(outcome)) {
            entry->fate = *fate;
        } else {
            ++(ack ? receiveCounts_.acksSent : receiveCounts_.otherRepliesSent);
        }
    }
}

}  // namespace t55::session
