// The console's receive session: the endpoint, the port of every command, the console state the
// decoders keep, and what happens to each received datagram - decoded, its effects applied in
// order, replies sent, reports shown. It owns no widget; a window (or a program without one)
// observes it through ReceiveView.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ReaderTable.h"
#include "net/UdpEndpoint.h"
#include "protocol/ConsoleState.h"
#include "session/ApplyEffects.h"
#include "session/BoxQueue.h"
#include "session/SessionJournal.h"
#include "session/TrafficLog.h"

namespace t55::session {

// What a session shows of what it receives, and the one text its decoders read. Texts are UTF-8.
// Any method may throw; the datagram being handled is then abandoned.
class ReceiveView {
public:
    virtual ~ReceiveView() = default;
    // The machine-number text that replies carry.
    virtual std::string machineText() const = 0;
    // The latest report line. Called at most once an event-loop turn, however many reports came,
    // and for the endpoint's batches at most once a display period.
    virtual void showReport(const std::string& text) = 0;
    virtual void showCardNumber(const std::string& text) = 0;
    // Block data read from a card; empty clears what was shown.
    virtual void showBlockData(const std::string& text) = 0;
    virtual void showCardStatus(const std::string& text) = 0;
    // Year, month, day, hour, minute, second.
    virtual void showClock(const std::array<std::string, 6>& fields) = 0;
    virtual void addOrReplaceReader(const core::ReaderRow& row) = 0;
    // A box modal to the window, opened without waiting for the operator: returns at once and
    // calls `closed` once the box has been closed (possibly before returning). The session opens
    // the next only after `closed`, and shows the latest report before each one opens.
    virtual void openMessage(const std::string& text, std::function<void()> closed) = 0;
    // What the show methods were given may go on screen now: called once the endpoint's batch
    // of datagrams is handled, and after each datagram handed to the session directly. A view
    // that keeps only the latest of each (the card number, the data, the rows to add) shows a
    // burst at the cost of one update a batch; one that shows each at once needs nothing here.
    virtual void batchHandled() {}
};

// What the session has received and answered since it was made.
struct ReceiveCounts {
    std::uint64_t datagrams = 0;         // handed to the session by the endpoint
    std::uint64_t abandoned = 0;         // whose handling a failure ended
    std::uint64_t acksSent = 0;          // acknowledgements of reports that went out
    std::uint64_t otherRepliesSent = 0;  // the other replies that went out
};

// How often the endpoint's batches are shown at most. Bringing the widgets up to date and
// painting them takes about half a millisecond, during which the next datagrams wait: four
// times a second, as the status line, is as often as anyone reads a flow of reports, and costs
// the receive path a fifth of a percent of its time.
inline constexpr std::chrono::milliseconds kDisplayPeriod{250};
// A batch this long after the one before it came alone, not in a flow: it is shown at once, as
// is the first batch after a display period with nothing shown. A flow that pauses this long
// has ended, and what it left waiting is shown then.
inline constexpr std::chrono::milliseconds kQuietGap{5};

class ReceiveSession final : public QObject, private EffectTarget {
    Q_OBJECT

public:
    // Owns the endpoint from now on and takes every datagram it receives. `view` must outlive
    // the session.
    ReceiveSession(std::unique_ptr<net::UdpEndpoint> endpoint, ReceiveView& view,
                   QObject* parent = nullptr);
    ~ReceiveSession() override;

    net::UdpEndpoint& endpoint() { return *endpoint_; }
    const net::UdpEndpoint& endpoint() const { return *endpoint_; }
    // UdpPort: the port of the start-up binding and the destination port of every command.
    std::uint16_t udpPort() const { return udpPort_; }
    const protocol::ConsoleState& state() const { return state_; }
    // Replies sent and dropped, and the operator's commands that failed.
    const net::SendCounts& sendCounts() const { return endpoint_->Counts(); }
    const ReceiveCounts& receiveCounts() const { return receiveCounts_; }

    // At start: UdpPort is the default port again, and the endpoint opens there on all
    // interfaces, whatever the opening gives.
    net::OpenResult openAtStart(std::string* message);
    // A port change: the endpoint is closed and opened at `port`; UdpPort becomes `port` only
    // when it opened, else the console listens nowhere and UdpPort keeps its value.
    net::OpenResult openAt(std::uint16_t port, std::string* message);

    // A command to `address` at UdpPort. Throws net::SendError when the endpoint refuses it.
    void send(const core::Ipv4Address& address, std::span<const std::uint8_t> bytes);
    // The same for a dotted text (a tool's, a test's): one that is no address is a failed send,
    // recorded as such.
    void send(const std::string& address, std::span<const std::uint8_t> bytes);

    // One received datagram, decoded and its effects applied in order; its replies go through
    // the endpoint's SendReply. A failure (a reply the system refuses among them) abandons the
    // rest of this datagram silently; the next one is handled anew. A reply the endpoint drops
    // on purpose (an address no reader has, a full queue, an unresolved host) is no failure.
    void handleDatagram(std::span<const std::uint8_t> datagram);
    void handleDatagram(std::span<const std::uint8_t> datagram, const net::Sender& from);
    // Called at the end of every batch, after the view's batchHandled: the replies of the
    // batch's datagrams have gone out and their entries in the traffic log are final.
    void setBatchListener(std::function<void()> listener) { batchListener_ = std::move(listener); }

    // The journal from now on: every datagram the traffic log records becomes a row of it, and
    // no reply leaves before the rows of what asked for it are committed. While a commit fails
    // no reply leaves at all (the readers keep their reports and resend) and the commit is tried
    // again every second. Without one (the default, demo mode, `enabled=false`) replies go as
    // they always did. Given before the first datagram.
    void setJournal(std::unique_ptr<journal::Journal> journal,
                    std::size_t mostWaiting = kMostWaitingRows);
    // Null without a journal.
    SessionJournal* journal() { return journal_.get(); }
    const SessionJournal* journal() const { return journal_.get(); }

    // Every datagram received, dropped unread and sent, with what became of it.
    const TrafficLog& traffic() const { return traffic_; }
    TrafficLog& traffic() { return traffic_; }

    // A burst writes thousands of report lines between two repaints, and laying a line out is
    // most of a report's cost, so only the latest is shown, once control is back in the event
    // loop. Whatever could look at the report first (a handler, a box) writes it now.
    void flushReport();
    // For a report view that is emptied: a report still waiting is not shown afterwards.
    void dropPendingReport();

    // The boxes of received datagrams waiting behind the one on screen, and those never shown
    // because too many were waiting.
    std::size_t waitingBoxes() const { return boxes_.waiting(); }
    std::uint64_t droppedBoxes() const { return boxes_.dropped(); }

signals:
    // A datagram whose effects were all applied, for what waits on a reader's answer. A slot
    // must not show a box or send from here: post the work to the event loop instead.
    void datagramHandled(std::span<const std::uint8_t> datagram);

private:
    void setReportText(const std::string& text) override;
    void setCardText(const std::string& text) override;
    void setDataText(const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void setClockTexts(const std::array<std::string, 6>& fields) override;
    void addOrReplaceReader(const std::array<std::string, 12>& row) override;
    void showMessage(const std::string& text) override;
    void send(const std::string& address, std::uint16_t port,
              std::span<const std::uint8_t> bytes) override;
    void sendLast(const std::string& address, std::uint16_t port,
                  std::span<const std::uint8_t> bytes) override;
    void sendReply(const std::string& address, std::uint16_t port,
                   std::span<const std::uint8_t> bytes, bool last);
    void heldReplyFailed(std::uint64_t token, net::ReplyOutcome outcome,
                         const net::SendError* failure);
    void batchEdge(bool starting);
    // The endpoint's gate: the rows so far committed before any reply leaves.
    bool repliesMayLeave();
    // The entries whose fates are final, as rows of the journal.
    void journalEntries(std::vector<std::uint64_t>& sequences);
    void journalBatch();
    void finishBatch();
    void showBatch();
    // The latest report and the view's batch, at most once a display period.
    void showBatches();
    // Waits for whichever comes first: the display period's end or a pause in the flow.
    void armDisplayTimer();
    void displayTimerFired();

    void recordDrop(std::span<const std::uint8_t> datagram, std::size_t size,
                    const net::Sender& from, net::ReceiveDrop why);
    // `known` is the address when the caller holds it as one; otherwise the text is read.
    TrafficEntry& recordSend(const std::string& address, const core::Ipv4Address* known,
                             std::uint16_t port, std::span<const std::uint8_t> bytes, bool reply);
    void sendCommand(TrafficEntry& entry, const std::function<void()>& sendIt);

    TrafficLog traffic_;  // before the endpoint, which records into it until it goes
    std::unique_ptr<net::UdpEndpoint> endpoint_;
    ReceiveView& view_;
    std::uint16_t udpPort_ = protocol::kDefaultUdpPort;
    protocol::ConsoleState state_;
    protocol::Effects spareEffects_;  // an emptied list whose room the next datagram reuses
    std::string pendingReport_;
    bool reportPending_ = false;
    std::string shownReport_;
    bool reportFlushQueued_ = false;
    // A box open never holds up the receive path: the others wait here, not in the socket.
    BoxQueue boxes_;
    ReceiveCounts receiveCounts_;
    // The replies the endpoint may still send later in this batch, by their token.
    struct HeldReply {
        std::uint64_t sent = 0;      // the traffic log's entry of the reply
        std::uint64_t received = 0;  // and of the datagram that asked for it
        bool ack = false;
    };
    std::vector<HeldReply> held_;
    std::uint64_t handling_ = 0;  // the traffic log's entry of the datagram being handled
    bool inBatch_ = false;
    QElapsedTimer lastShown_;  // when the endpoint's batches were last shown
    QElapsedTimer lastBatch_;  // when the endpoint's last batch ended
    std::chrono::nanoseconds SinceLastBatch() const {
        return std::chrono::nanoseconds(lastBatch_.nsecsElapsed());
    }
    QTimer displayTimer_;      // runs while batches wait to be shown
    std::function<void()> batchListener_;
    // Declared after the traffic log and the endpoint: it goes first, keeping what waits.
    std::unique_ptr<SessionJournal> journal_;
    std::vector<std::uint64_t> unjournaled_;  // entries final once recorded or handled
    std::vector<std::uint64_t> replyRows_;    // replies: final once the batch has ended
};

}  // namespace t55::session
