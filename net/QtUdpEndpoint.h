// The console's real UDP endpoint: one UDP socket on the user-interface thread, read as the
// event loop's notifier says.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/ReplyAddress.h"
#include "net/ReplyBudget.h"
#include "net/SocketOptions.h"
#include "net/UdpEndpoint.h"

namespace t55::net {

inline constexpr std::uint16_t kReaderPort = 39169;
// Datagrams longer than this are dropped unread by the console.
inline constexpr std::size_t kMaxDatagram = 8192;
inline constexpr int kWantedReceiveBuffer = 4 * 1024 * 1024;
// Room for the replies to a burst of reports, and for those that wait for a neighbour.
inline constexpr int kWantedSendBuffer = 4 * 1024 * 1024;
// Replies leave this share of the send buffer free, so the operator's commands find room.
inline constexpr int kCommandReserveDivisor = 4;
// Replies not sent are logged once, then summed up at most this often.
inline constexpr std::chrono::seconds kDropSummaryPeriod{5};
// How long one pass over the queue may keep the event loop from the operator's input and the
// repaints: a flood of reports is handled in slices, the rest waiting in the socket's buffer.
inline constexpr std::chrono::milliseconds kDrainSlice{20};
// Datagrams read with one system call, and so handled and answered together.
inline constexpr std::size_t kReceiveBatch = 64;
// The environment variable that chooses how the socket is read: "single" reads one datagram a
// call and sends each reply at once, as on a system without batched calls.
inline constexpr const char* kReceivePathVariable = "T55_RECEIVE_PATH";
// The environment variable that sets the receive buffer asked for, in bytes, instead of
// kWantedReceiveBuffer: a small one lets a test make the system drop datagrams.
inline constexpr const char* kReceiveBufferVariable = "T55_RECEIVE_BUFFER";

// How the endpoint reads its socket.
enum class ReceivePath {
    Batched,  // up to kReceiveBatch datagrams a call; their last replies go out together
    Single,   // one datagram a call, every reply at once
};

class LinkMonitor;

// Where the adapter the endpoint is bound to stands.
enum class AdapterState {
    Untied,   // bound to all interfaces, or to an address no interface carried at binding
    Present,  // tied to the interface that carries the adapter's address
    Gone,     // that interface went away: nothing is heard until it is back
};

class QtUdpEndpoint final : public QObject, public UdpEndpoint {
    Q_OBJECT

public:
    explicit QtUdpEndpoint(QObject* parent = nullptr);
    ~QtUdpEndpoint() override;

    OpenResult OpenEndpoint(std::uint16_t port, std::string* message) override;
    void BindToAdapter(const std::string& address) override;
    // As BindToAdapter, at `port`, and saying how the opening went (the headless watch's --bind).
    OpenResult OpenAtAdapter(const std::string& address, std::uint16_t port, std::string* message);
    using UdpEndpoint::SendDatagram;
    void SendDatagram(const core::Ipv4Address& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) override;
    ReplyOutcome SendReply(const std::string& address, std::uint16_t port,
                           std::span<const std::uint8_t> bytes) override;
    ReplyOutcome SendLastReply(const std::string& address, std::uint16_t port,
                               std::span<const std::uint8_t> bytes, std::uint64_t token) override;

    // Chosen when the endpoint is made (kReceivePathVariable); Single also once the system
    // turned the batched calls down.
    ReceivePath Path() const { return path_; }

    // The host's addresses or links changed: what is known of them is read afresh.
    void LocalAddressesChanged();

    bool IsOpen() const;
    std::uint16_t BoundPort() const { return port_; }
    // The address of the binding: "0.0.0.0" for all interfaces, else the adapter's address.
    std::string BoundAddress() const;
    // The interface the socket is tied to, or empty.
    const std::string& BoundDevice() const { return device_; }
    // The usable receive buffer the system granted at the last open, in bytes.
    int ReceiveBufferBytes() const { return receiveBuffer_; }
    // The usable send buffer the system granted at the last open, in bytes.
    int SendBufferBytes() const { return sendLimit_ / 2; }
    AdapterState BoundAdapterState() const { return adapterState_; }
    // Datagrams received and dropped unread since the endpoint was made: too long, our own, or
    // (where the system hands a tied socket every interface's datagrams) one that came in on
    // another interface than the adapter's.
    std::uint64_t DroppedDatagrams() const { return droppedDatagrams_; }
    // Datagrams the system dropped before they could be read (the receive queue was full),
    // added up over every socket the endpoint opened; read from the socket's drop counter at
    // every batch, so a count is at most one batch late.
    std::uint64_t KernelDroppedDatagrams() const { return kernelDropped_; }
    // Whether the system counts those drops for the open socket (Windows does not: the count
    // above then stays 0 for want of news, not for want of drops).
    bool KernelDropsCounted() const { return kernelDropsCounted_; }

signals:
    void adapterStateChanged(t55::net::AdapterState state);

private slots:
    // The host's links or addresses changed: follow the adapter to the interface that carries
    // its address now, or note that it is gone.
    void followLinks();

private:
    using Clock = std::chrono::steady_clock;

    // The time the rules of a datagram go by: its batch's, else now.
    Clock::time_point Now() const;
    void SetAdapterState(AdapterState state);
    void RefuseWhileAdapterGone(const std::string& address, std::uint16_t port) const;
    OpenResult Open(std::string* message);
    void Close();
    void Drain();
    // Drain in either way of reading, until the queue is empty or the slice used up.
    // DrainBatches is false when the system has no batched calls.
    bool DrainBatches(Clock::time_point sliceEnd, bool& sliceUsedUp);
    void DrainSingly(Clock::time_point sliceEnd, bool& sliceUsedUp);
    // The checks every datagram read passes before it is handed on.
    void Take(std::span<const std::uint8_t> bytes, std::size_t size, std::uint32_t from,
              std::uint16_t fromPort);
    // Sends the replies held for the batch, in the order they were asked for.
    void SendHeldReplies();
    // What a reply would cost the send queue beyond the replies already held.
    bool HeldReplyFits(std::size_t bytes);
    // The checks of a reply before it may be sent; the outcome of a drop, or nullopt.
    std::optional<ReplyOutcome> RefusedReply(std::uint32_t to, const std::string& address,
                                             std::uint16_t port, std::size_t bytes, bool held);
    bool IsOwnDatagram(std::uint32_t source, std::uint16_t fromPort);
    // Opens a closed endpoint and reads the destination, or throws SendError.
    std::uint32_t Destination(const std::string& address, std::uint16_t port);
    // Opens a closed endpoint again before a send to `address` (as shown in the log).
    void ReopenToSend(const std::string& address, std::uint16_t port);
    bool ReplyFitsBesideTheReserve(std::size_t bytes) const;
    NeighbourState NeighbourOfDestination(std::uint32_t destination);
    ReplyOutcome Dropped(ReplyOutcome outcome, const std::string& address, std::uint16_t port,
                         const std::string& why);
    void LogDropSummary();
    // Adds what the socket's drop counter gained since it was last read, and logs a rise.
    void ReadKernelDrops();
    void LogKernelDropSummary();
    // Adds the datagrams of other interfaces the socket's reads passed over since last asked.
    void ReadOtherInterfaceDrops();

    long long descriptor_ = -1;  // the bound socket, -1 while closed
    std::uint64_t opened_ = 0;   // one more at every opening and closing
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t address_ = 0;  // 0 = all interfaces
    std::optional<std::string>
        unreadableAddress_;  // an adapter text that is no IPv4 address: cannot open
    std::uint16_t port_ = kReaderPort;
    std::string device_;
    unsigned tiedIndex_ = 0;  // the interface index device_ had when the socket was opened
    AdapterState adapterState_ = AdapterState::Untied;
    LinkMonitor* linkMonitor_ = nullptr;
    int receiveBuffer_ = 0;
    int sendLimit_ = 0;  // the send buffer in the system's own count (twice the usable size)
    ReceivePath path_ = ReceivePath::Batched;
    std::unique_ptr<ReceiveBatch> batch_;  // made at the first batched read
    SendBatch held_;
    std::vector<std::uint64_t> heldTokens_;
    bool holding_ = false;                        // inside a batch: last replies are held
    std::optional<Clock::time_point> batchTime_;  // when the batch being handled was read
    long long queuedAtBatch_ = -2;                // SIOCOUTQ read once a batch; -2 = not read yet
    long long heldCharge_ = 0;                    // what the held replies will cost the send queue
    bool handling_ = false;
    bool continuationQueued_ = false;
    std::vector<std::uint8_t> buffer_;
    LocalNetworkCache networks_;
    NeighbourStates neighbours_;
    UnresolvedReplyBudget unresolvedBudget_;
    bool dropSummaryArmed_ = false;
    SendCounts countsAtLastLog_;
    std::uint64_t droppedDatagrams_ = 0;
    int wantedReceiveBuffer_ = kWantedReceiveBuffer;
    std::uint64_t kernelDropped_ = 0;
    std::uint32_t kernelCounterRead_ = 0;  // the open socket's counter as last read
    bool kernelDropsCounted_ = false;
    bool kernelDropsUncountedTold_ = false;  // said once an endpoint
    std::uint64_t otherInterfacesRead_ = 0;  // the open socket's passed-over count as last read
    bool kernelDropLogArmed_ = false;
    std::uint64_t kernelDroppedAtLastLog_ = 0;
};

}  // namespace t55::net
