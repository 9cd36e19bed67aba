// The console's real UDP endpoint: one UDP socket on the user-interface thread, read as the
// event loop's notifier says.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/ReplyAddress.h"
#include "net/ReplyBudget.h"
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
    void SendDatagram(const std::string& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) override;
    ReplyOutcome SendReply(const std::string& address, std::uint16_t port,
                           std::span<const std::uint8_t> bytes) override;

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
    // Datagrams received and dropped unread since the endpoint was made: too long, or our own.
    std::uint64_t DroppedDatagrams() const { return droppedDatagrams_; }

signals:
    void adapterStateChanged(t55::net::AdapterState state);

private slots:
    // The host's links or addresses changed: follow the adapter to the interface that carries
    // its address now, or note that it is gone.
    void followLinks();

private:
    void SetAdapterState(AdapterState state);
    void RefuseWhileAdapterGone(const std::string& address, std::uint16_t port) const;
    OpenResult Open(std::string* message);
    void Close();
    void Drain();
    bool IsOwnDatagram(std::uint32_t source, std::uint16_t fromPort);
    // Opens a closed endpoint and reads the destination, or throws SendError.
    std::uint32_t Destination(const std::string& address, std::uint16_t port);
    bool ReplyFitsBesideTheReserve(std::size_t bytes) const;
    NeighbourState NeighbourOfDestination(std::uint32_t destination);
    ReplyOutcome Dropped(ReplyOutcome outcome, const std::string& address, std::uint16_t port,
                         const std::string& why);
    void LogDropSummary();

    long long descriptor_ = -1;  // the bound socket, -1 while closed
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
    bool handling_ = false;
    bool continuationQueued_ = false;
    std::vector<std::uint8_t> buffer_;
    LocalNetworkCache networks_;
    NeighbourStates neighbours_;
    UnresolvedReplyBudget unresolvedBudget_;
    bool dropSummaryArmed_ = false;
    SendCounts countsAtLastLog_;
    std::uint64_t droppedDatagrams_ = 0;
};

}  // namespace t55::net
