// The console's real UDP endpoint.
#include "net/QtUdpEndpoint.h"

#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <optional>

#include "core/Ipv4Address.h"
#include "net/LinkMonitor.h"
#include "net/Logging.h"
#include "net/SocketOptions.h"

namespace t55::net {

namespace {

// Longest UDP payload, so a datagram is never cut while it is read and its real length shows.
constexpr std::size_t kReadBuffer = 65536;
using Clock = std::chrono::steady_clock;

// What one small datagram costs the send buffer beyond its bytes: the system's own record of it
// and the headers.
constexpr std::size_t kChargePerDatagram = 1024;

std::string Describe(const char* what, const std::string& address, std::uint16_t port,
                     const std::string& reason) {
    return std::string(what) + " " + address + ":" + std::to_string(port) + ": " + reason;
}

std::string AddressText(std::uint32_t address) {
    return core::Ipv4Address::FromValue(address).Text();
}

std::string EndpointText(std::uint32_t address, std::uint16_t port) {
    return AddressText(address) + ":" + std::to_string(port);
}

// One log line as it is composed, without the quotes and spaces QDebug adds between parts.
QString Line(const std::string& text) {
    return QString::fromStdString(text);
}

// A send the system refused: logged with its size, and thrown for the caller to tell.
[[noreturn]] void ThrowSendFailure(const std::string& address, std::uint16_t port, std::size_t size,
                                   int error) {
    const std::string message = Describe("cannot send to", address, port, SystemErrorText(error));
    qCWarning(lcSend).noquote() << Line(message + " (" + std::to_string(size) + " bytes)");
    throw SendError(message);
}

}  // namespace

QtUdpEndpoint::QtUdpEndpoint(QObject* parent)
    : QObject(parent), buffer_(kReadBuffer), neighbours_([this](std::uint32_t destination) {
          return NeighbourOfDestination(destination);
      }) {
    if (qEnvironmentVariable(kReceivePathVariable) == QLatin1String("single")) {
        path_ = ReceivePath::Single;
    }
    if (qEnvironmentVariableIsSet(kReceiveBufferVariable)) {
        bool number = false;
        const int bytes = qEnvironmentVariableIntValue(kReceiveBufferVariable, &number);
        if (number && bytes > 0) {
            wantedReceiveBuffer_ = bytes;
        } else {
            qCWarning(lcNet).noquote() << Line(std::string(kReceiveBufferVariable) +
                                               " is no positive number of bytes: " + "asking for " +
                                               std::to_string(kWantedReceiveBuffer));
        }
    }
    linkMonitor_ = new LinkMonitor(this);
    connect(linkMonitor_, &LinkMonitor::linksChanged, this, &QtUdpEndpoint::followLinks);
}

QtUdpEndpoint::~QtUdpEndpoint() {
    Close();
}

bool QtUdpEndpoint::IsOpen() const {
    return descriptor_ >= 0;
}

std::string QtUdpEndpoint::BoundAddress() const {
    return AddressText(address_);
}

OpenResult QtUdpEndpoint::OpenEndpoint(std::uint16_t port, std::string* message) {
    address_ = 0;
    unreadableAddress_.reset();
    port_ = port;
    device_.clear();
    SetAdapterState(AdapterState::Untied);
    return Open(message);
}

void QtUdpEndpoint::BindToAdapter(const std::string& address) {
    // The window says nothing of a failed binding; the next send reports it.
    std::string failure;
    if (OpenAtAdapter(address, kReaderPort, &failure) != OpenResult::Opened) {
        qCWarning(lcNet).noquote()
            << Line("binding to the adapter " + address + " failed: " + failure);
    }
}

OpenResult QtUdpEndpoint::OpenAtAdapter(const std::string& address, std::uint16_t port,
                                        std::string* message) {
    const auto parsed = EndpointAddress(address);
    // An unreadable address keeps a binding that cannot open, so the next send reports it.
    address_ = parsed ? parsed->Value() : 0;
    unreadableAddress_.reset();
    if (!parsed) {
        unreadableAddress_ = address;
    }
    port_ = port;
    device_ = address_ == 0 ? std::string() : InterfaceForAddress(address_);
    if (address_ != 0 && device_.empty()) {
        qCDebug(lcNet).noquote() << Line("no interface carries " + AddressText(address_) +
                                         ": binding to the address alone");
    }
    const OpenResult result = Open(message);
    SetAdapterState(device_.empty() ? AdapterState::Untied : AdapterState::Present);
    return result;
}

OpenResult QtUdpEndpoint::Open(std::string* message) {
    Close();
    tiedIndex_ = 0;
    OpenedSocket opened;
    if (unreadableAddress_) {
        if (message != nullptr) {
            *message = "cannot bind \"" + *unreadableAddress_ + "\": not an IPv4 address";
        }
        return OpenResult::Failed;
    }
    if (!device_.empty()) {
        // A socket bound to a unicast address hears no broadcasts on Linux: keep all addresses
        // and let the interface do the choosing.
        opened = OpenUdpSocket(0, port_, device_);
        if (opened.failure == BindFailure::DeviceRefused) {
            qCDebug(lcNet).noquote()
                << Line("tying the socket to " + device_ + " was refused (" + opened.message +
                        "): binding to " + AddressText(address_) + " instead");
            opened = OpenUdpSocket(address_, port_, std::string());
        }
    } else {
        opened = OpenUdpSocket(address_, port_, std::string());
    }
    if (opened.failure != BindFailure::None) {
        if (message != nullptr) {
            *message = Describe("cannot bind", BoundAddress(), port_, opened.message);
        }
        return opened.failure == BindFailure::AddressInUse ? OpenResult::AddressInUse
                                                           : OpenResult::Failed;
    }
    receiveBuffer_ = RequestReceiveBuffer(opened.descriptor, wantedReceiveBuffer_);
    sendLimit_ = RequestSendBuffer(opened.descriptor, kWantedSendBuffer);
    qCDebug(lcNet).noquote() << Line("buffers granted: " + std::to_string(receiveBuffer_) +
                                     " bytes to receive, " + std::to_string(SendBufferBytes()) +
                                     " bytes to send");
    descriptor_ = opened.descriptor;
    ++opened_;
    const std::optional<std::uint32_t> kernelCounter = SystemDroppedDatagrams(descriptor_);
    kernelCounterRead_ = kernelCounter.value_or(0);
    kernelDropsCounted_ = kernelCounter.has_value();
    if (!kernelDropsCounted_ && !kernelDropsUncountedTold_) {
        kernelDropsUncountedTold_ = true;
        qCInfo(lcReceive).noquote()
            << "the system does not count the datagrams it drops before they are read";
    }
    otherInterfacesRead_ = 0;
    // Our own notifier rather than QUdpSocket's readyRead: that one falls silent for good when
    // it fires after the queue was already emptied (by a continuation below), which a burst of
    // datagrams brings about.
    notifier_ = new QSocketNotifier(static_cast<qintptr>(descriptor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QtUdpEndpoint::Drain);
    // Looked up after the socket was tied, so a link re-created in between shows as a change.
    tiedIndex_ = device_.empty() ? 0 : InterfaceIndex(device_);
    LocalAddressesChanged();
    return OpenResult::Opened;
}

void QtUdpEndpoint::SetAdapterState(AdapterState state) {
    if (state == adapterState_) {
        return;
    }
    adapterState_ = state;
    emit adapterStateChanged(state);
}

void QtUdpEndpoint::followLinks() {
    LocalAddressesChanged();
    // Bound to all interfaces nothing needs a new socket; a binding that failed waits for the
    // next send, as it does without any change of links.
    if (device_.empty() || (!IsOpen() && adapterState_ != AdapterState::Gone)) {
        return;
    }
    const std::string adapter = device_ + " (" + BoundAddress() + ")";
    const AdapterStep step = FollowAdapter(
        {address_, tiedIndex_, device_.substr(0, device_.find(':'))}, ReadLinkSnapshot());
    switch (step.action) {
        case AdapterFollow::Keep:
            if (adapterState_ == AdapterState::Gone) {
                qCInfo(lcNet).noquote() << Line("the adapter " + adapter + " is back");
            }
            SetAdapterState(AdapterState::Present);
            return;
        case AdapterFollow::Renamed:
            qCInfo(lcNet).noquote()
                << Line("the adapter " + adapter + " is now called " + step.name);
            device_ = step.name;
            SetAdapterState(AdapterState::Present);
            return;
        case AdapterFollow::Gone:
            if (adapterState_ != AdapterState::Gone) {
                qCWarning(lcNet).noquote()
                    << Line("the adapter " + adapter + " is gone: nothing is heard on it");
            }
            SetAdapterState(AdapterState::Gone);
            return;
        case AdapterFollow::Rebind: {
            // The socket stays tied to the index of an interface that is no more; only a new
            // socket reaches the new one.
            device_ = step.name;
            std::string failure;
            if (Open(&failure) == OpenResult::Opened) {
                qCInfo(lcNet).noquote()
                    << Line("the adapter " + adapter + " is back as " + device_ + " (index " +
                            std::to_string(tiedIndex_) + "): listening on it again");
            } else {
                // Left closed, as after a failed binding: the next send tries again and says why.
                qCWarning(lcNet).noquote() << Line("the adapter " + adapter + " is back as " +
                                                   device_ + ", but " + failure);
            }
            SetAdapterState(AdapterState::Present);
            return;
        }
    }
}

void QtUdpEndpoint::RefuseWhileAdapterGone(const std::string& address, std::uint16_t port) const {
    if (adapterState_ != AdapterState::Gone) {
        return;
    }
    const std::string message = "the adapter " + device_ + " (" + BoundAddress() +
                                ") is gone: cannot send to " + address + ":" + std::to_string(port);
    qCWarning(lcSend).noquote() << Line(message);
    throw SendError(message);
}

void QtUdpEndpoint::Close() {
    if (descriptor_ < 0) {
        return;
    }
    // Replies held for a batch go out on the socket their reports came in on.
    SendHeldReplies();
    // What the socket dropped since its last batch still counts.
    ReadKernelDrops();
    ReadOtherInterfaceDrops();
    // The notifier may be in the middle of a drain further up the stack (a handler of a
    // datagram closed or reopened the endpoint): free it only once control is back in the
    // event loop. The drain sees the closed socket at its next round.
    notifier_->setEnabled(false);
    notifier_->disconnect(this);
    notifier_->deleteLater();
    notifier_ = nullptr;
    CloseSocket(descriptor_);
    descriptor_ = -1;
    ++opened_;
}

void QtUdpEndpoint::LocalAddressesChanged() {
    networks_.Invalidate();
    neighbours_.Forget();
}

void QtUdpEndpoint::ReopenToSend(const std::string& address, std::uint16_t port) {
    if (!IsOpen()) {
        std::string message;
        if (Open(&message) != OpenResult::Opened) {
            qCWarning(lcSend).noquote()
                << Line("send to " + address + ":" + std::to_string(port) + " refused: " + message);
            throw SendError(message);
        }
    }
}

std::uint32_t QtUdpEndpoint::Destination(const std::string& address, std::uint16_t port) {
    ReopenToSend(address, port);
    const auto to = EndpointAddress(address);
    if (!to) {
        qCWarning(lcSend).noquote()
            << Line("send refused: \"" + address + "\" is not an IPv4 address");
        throw SendError("cannot send to \"" + address + "\": not an IPv4 address");
    }
    return to->Value();
}

void QtUdpEndpoint::SendDatagram(const core::Ipv4Address& destination, std::uint16_t port,
                                 std::span<const std::uint8_t> bytes) {
    const std::string address = destination.Text();
    try {
        RefuseWhileAdapterGone(address, port);
        ReopenToSend(address, port);
        const std::uint32_t to = destination.Value();
        // Never waits: a queue that does not drain must not hold the window up. The replies
        // leave a share of the buffer free, so a command finds room unless the link itself is
        // stuck, and then the operator is told.
        const int error = SendDatagramNow(descriptor_, to, port, bytes);
        if (error != 0) {
            ThrowSendFailure(address, port, bytes.size(), error);
        }
    } catch (const SendError&) {
        ++counts_.commandsFailed;
        throw;
    }
}

bool QtUdpEndpoint::ReplyFitsBesideTheReserve(std::size_t bytes) const {
    const long long queued = QueuedSendBytes(descriptor_);
    if (queued < 0 || sendLimit_ <= 0) {
        return true;  // the system does not say: the send itself will tell
    }
    const long long room = sendLimit_ - sendLimit_ / kCommandReserveDivisor;
    return queued + static_cast<long long>(bytes + kChargePerDatagram) <= room;
}

NeighbourState QtUdpEndpoint::NeighbourOfDestination(std::uint32_t destination) {
    // Only a host of a network of ours is asked for directly; any other is reached through a
    // gateway, which answers for all of them.
    const LocalNetwork* onLink = nullptr;
    for (const LocalNetwork& network : networks_.Current(Clock::now())) {
        if (network.mask != 0 && network.mask != 0xFFFFFFFFU &&
            (destination & network.mask) == (network.address & network.mask) &&
            (onLink == nullptr || network.mask > onLink->mask)) {
            onLink = &network;
        }
    }
    if (onLink == nullptr) {
        return NeighbourState::Resolved;
    }
    // An address label such as eth0:1 names the device before its colon.
    const std::string& label = onLink->interfaceName;
    return NeighbourOf(descriptor_, destination, label.substr(0, label.find(':')));
}

std::optional<ReplyOutcome> QtUdpEndpoint::RefusedReply(std::uint32_t to,
                                                        const std::string& address,
                                                        std::uint16_t port, std::size_t bytes,
                                                        bool held) {
    const auto now = Now();
    const ReplyRefusal refusal = RefusedReplyAddress(to, networks_.Current(now));
    if (refusal != ReplyRefusal::None) {
        ++counts_.repliesRefusedByAddress;
        return Dropped(ReplyOutcome::RefusedAddress, address, port, ReplyRefusalText(refusal));
    }
    if (!(held ? HeldReplyFits(bytes) : ReplyFitsBesideTheReserve(bytes))) {
        ++counts_.repliesDroppedFullQueue;
        return Dropped(ReplyOutcome::DroppedFullQueue, address, port,
                       "the send queue is full up to the room kept for commands");
    }
    if (!unresolvedBudget_.TryTake(to, neighbours_.StateOf(to, now), now)) {
        ++counts_.repliesDroppedUnresolved;
        return Dropped(ReplyOutcome::DroppedUnresolved, address, port,
                       "the host has not answered for its hardware address, and enough replies "
                       "already wait for such hosts");
    }
    return std::nullopt;
}

ReplyOutcome QtUdpEndpoint::SendReply(const std::string& address, std::uint16_t port,
                                      std::span<const std::uint8_t> bytes) {
    // Sent now, so whatever was held before it goes first.
    SendHeldReplies();
    const std::uint32_t to = Destination(address, port);
    if (const auto refused = RefusedReply(to, address, port, bytes.size(), false)) {
        return *refused;
    }
    if (!RepliesMayLeave()) {
        ++counts_.repliesWithheld;
        return ReplyOutcome::Withheld;
    }
    const int error = SendDatagramNow(descriptor_, to, port, bytes);
    if (error == EAGAIN || error == ENOBUFS) {
        ++counts_.repliesDroppedFullQueue;
        return Dropped(ReplyOutcome::DroppedFullQueue, address, port, SystemErrorText(error));
    }
    if (error != 0) {
        ThrowSendFailure(address, port, bytes.size(), error);
    }
    ++counts_.repliesSent;
    return ReplyOutcome::Sent;
}

ReplyOutcome QtUdpEndpoint::SendLastReply(const std::string& address, std::uint16_t port,
                                          std::span<const std::uint8_t> bytes,
                                          std::uint64_t token) {
    if (!holding_) {
        return SendReply(address, port, bytes);
    }
    // Every check that can be made now is made now, so a reply is refused or dropped for the
    // same reasons as one sent at once; only the system's own answer waits for the batch.
    const std::uint32_t to = Destination(address, port);
    const NeighbourState neighbour = neighbours_.StateOf(to, Now());
    if (neighbour != NeighbourState::Resolved && neighbour != NeighbourState::Unknown) {
        // A host not yet resolved answers only once the system has asked it, which the first
        // reply to it sets off: held, the batch's next replies to it would all find it still
        // unasked and use up its few places.
        return SendReply(address, port, bytes);
    }
    if (const auto refused = RefusedReply(to, address, port, bytes.size(), true)) {
        return *refused;
    }
    held_.Add(to, port, bytes);
    heldTokens_.push_back(token);
    heldCharge_ += static_cast<long long>(bytes.size() + kChargePerDatagram);
    ++counts_.repliesSent;
    return ReplyOutcome::Sent;
}

bool QtUdpEndpoint::HeldReplyFits(std::size_t bytes) {
    // One look at the queue a batch: the held replies are not in it yet, so they are added.
    if (queuedAtBatch_ == -2) {
        queuedAtBatch_ = QueuedSendBytes(descriptor_);
    }
    if (queuedAtBatch_ < 0 || sendLimit_ <= 0) {
        return true;
    }
    const long long room = sendLimit_ - sendLimit_ / kCommandReserveDivisor;
    return queuedAtBatch_ + heldCharge_ + static_cast<long long>(bytes + kChargePerDatagram) <=
           room;
}

void QtUdpEndpoint::SendHeldReplies() {
    if (held_.Empty()) {
        return;
    }
    std::size_t next = 0;
    if (!RepliesMayLeave()) {
        // None goes: each is told, so that its entry says it was kept back.
        for (; next < held_.Size(); ++next) {
            --counts_.repliesSent;
            ++counts_.repliesWithheld;
            NotifyHeldReply(heldTokens_[next], ReplyOutcome::Withheld, nullptr);
        }
    }
    while (next < held_.Size()) {
        std::size_t sent = 0;
        const int error = descriptor_ >= 0 ? held_.Send(descriptor_, next, sent) : EBADF;
        if (error == 0) {
            next += sent;
            continue;
        }
        // The one the system turned down is told apart; those after it are tried again.
        const std::string address = AddressText(held_.Address(next));
        const std::uint16_t port = held_.Port(next);
        const std::uint64_t token = heldTokens_[next];
        --counts_.repliesSent;
        if (error == EAGAIN || error == ENOBUFS) {
            ++counts_.repliesDroppedFullQueue;
            Dropped(ReplyOutcome::DroppedFullQueue, address, port, SystemErrorText(error));
            NotifyHeldReply(token, ReplyOutcome::DroppedFullQueue, nullptr);
        } else {
            const std::string message =
                Describe("cannot send to", address, port, SystemErrorText(error));
            qCWarning(lcSend).noquote()
                << Line(message + " (" + std::to_string(held_.Bytes(next).size()) + " bytes)");
            const SendError failure(message);
            NotifyHeldReply(token, ReplyOutcome::Sent, &failure);
        }
        ++next;
    }
    held_.Clear();
    heldTokens_.clear();
    heldCharge_ = 0;
    queuedAtBatch_ = -2;
}

ReplyOutcome QtUdpEndpoint::Dropped(ReplyOutcome outcome, const std::string& address,
                                    std::uint16_t port, const std::string& why) {
    // A flood of forged reports must not flood the log: the first drop is told as it happens,
    // the rest are summed up once a period for as long as they go on.
    if (!dropSummaryArmed_) {
        dropSummaryArmed_ = true;
        qCWarning(lcSend).noquote()
            << Line("reply to " + address + ":" + std::to_string(port) + " not sent: " + why);
        countsAtLastLog_ = counts_;
        QTimer::singleShot(kDropSummaryPeriod, this, &QtUdpEndpoint::LogDropSummary);
    }
    return outcome;
}

void QtUdpEndpoint::LogDropSummary() {
    const SendCounts& now = counts_;
    const SendCounts& then = countsAtLastLog_;
    if (now.RepliesDropped() == then.RepliesDropped()) {
        dropSummaryArmed_ = false;  // quiet again: the next drop is told at once
        return;
    }
    const auto since = [](std::uint64_t a, std::uint64_t b) { return std::to_string(a - b); };
    qCWarning(lcSend).noquote() << Line(
        "replies not sent in the last " + std::to_string(kDropSummaryPeriod.count()) +
        " s: " + since(now.repliesRefusedByAddress, then.repliesRefusedByAddress) +
        " to refused addresses, " +
        since(now.repliesDroppedFullQueue, then.repliesDroppedFullQueue) +
        " for a full send queue, " +
        since(now.repliesDroppedUnresolved, then.repliesDroppedUnresolved) +
        " to unresolved hosts; since the start " + std::to_string(now.repliesSent) +
        " replies sent, " + std::to_string(now.RepliesDropped()) + " not sent, " +
        std::to_string(now.commandsFailed) + " commands failed");
    countsAtLastLog_ = now;
    QTimer::singleShot(kDropSummaryPeriod, this, &QtUdpEndpoint::LogDropSummary);
}

void QtUdpEndpoint::ReadKernelDrops() {
    if (descriptor_ < 0) {
        return;
    }
    const auto counter = SystemDroppedDatagrams(descriptor_);
    if (!counter) {
        return;
    }
    // The counter is 32 bits wide and wraps; what it gained since the last read is still right.
    const std::uint32_t gained = *counter - kernelCounterRead_;
    kernelCounterRead_ = *counter;
    if (gained == 0) {
        return;
    }
    kernelDropped_ += gained;
    // Told at once, then summed up once a period for as long as the system goes on dropping.
    if (!kernelDropLogArmed_) {
        kernelDropLogArmed_ = true;
        kernelDroppedAtLastLog_ = kernelDropped_;
        qCWarning(lcReceive).noquote()
            << Line("the system dropped " + std::to_string(gained) +
                    " datagrams before they were read: the receive queue (" +
                    std::to_string(receiveBuffer_) + " bytes) was full");
        QTimer::singleShot(kDropSummaryPeriod, this, &QtUdpEndpoint::LogKernelDropSummary);
    }
}

void QtUdpEndpoint::ReadOtherInterfaceDrops() {
    if (descriptor_ < 0) {
        return;
    }
    const std::uint64_t count = DatagramsOfOtherInterfaces(descriptor_);
    if (count == otherInterfacesRead_) {
        return;
    }
    const std::uint64_t gained = count - otherInterfacesRead_;
    otherInterfacesRead_ = count;
    droppedDatagrams_ += gained;
    qCDebug(lcReceive).noquote() << Line("dropped " + std::to_string(gained) +
                                         " datagrams that came in on another interface than " +
                                         device_);
}

void QtUdpEndpoint::LogKernelDropSummary() {
    if (kernelDropped_ == kernelDroppedAtLastLog_) {
        kernelDropLogArmed_ = false;  // quiet again: the next drop is told at once
        return;
    }
    qCWarning(lcReceive).noquote()
        << Line("the system dropped " + std::to_string(kernelDropped_ - kernelDroppedAtLastLog_) +
                " datagrams before they were read in the last " +
                std::to_string(kDropSummaryPeriod.count()) + " s, " +
                std::to_string(kernelDropped_) + " since the start");
    kernelDroppedAtLastLog_ = kernelDropped_;
    QTimer::singleShot(kDropSummaryPeriod, this, &QtUdpEndpoint::LogKernelDropSummary);
}

bool QtUdpEndpoint::IsOwnDatagram(std::uint32_t source, std::uint16_t fromPort) {
    if (fromPort != port_ || source == 0) {
        return false;
    }
    if (address_ != 0) {
        return source == address_;
    }
    return networks_.IsLocalAddress(source, Now());
}

QtUdpEndpoint::Clock::time_point QtUdpEndpoint::Now() const {
    // A batch is handled in far less time than any of the rules measures.
    return batchTime_ ? *batchTime_ : Clock::now();
}

void QtUdpEndpoint::Take(std::span<const std::uint8_t> bytes, std::size_t size, std::uint32_t from,
                         std::uint16_t fromPort) {
    const auto datagramText = [&] {
        return std::to_string(size) + "-byte datagram from " + EndpointText(from, fromPort);
    };
    const Sender peer{core::Ipv4Address::FromValue(from), fromPort};
    if (size > kMaxDatagram) {
        ++droppedDatagrams_;
        qCDebug(lcReceive).noquote() << Line("dropped a " + datagramText() + ": longer than " +
                                             std::to_string(kMaxDatagram));
        NotifyDrop(bytes, size, peer, ReceiveDrop::Oversize);
        return;
    }
    if (IsOwnDatagram(from, fromPort)) {
        ++droppedDatagrams_;
        qCDebug(lcReceive).noquote() << Line("dropped our own " + datagramText());
        NotifyDrop(bytes, size, peer, ReceiveDrop::OwnEcho);
        return;
    }
    // The receiver abandons a datagram it cannot handle; the next one is handled anew.
    try {
        Deliver(bytes, peer);
    } catch (const std::exception& e) {
        qCWarning(lcReceive).noquote() << Line("abandoned the " + datagramText() + ": " + e.what());
    } catch (...) {
        qCWarning(lcReceive).noquote()
            << Line("abandoned the " + datagramText() + ": an unknown failure");
    }
}

namespace {

// Tells the edges of a batch, the end also when a handler throws past it.
class BatchEdges {
public:
    explicit BatchEdges(std::function<void(bool)> notify) : notify_(std::move(notify)) {
        notify_(true);
    }
    ~BatchEdges() {
        try {
            notify_(false);
        } catch (...) {
            qCWarning(lcReceive) << "the end of a batch of datagrams failed";
        }
    }
    BatchEdges(const BatchEdges&) = delete;
    BatchEdges& operator=(const BatchEdges&) = delete;

private:
    std::function<void(bool)> notify_;
};

}  // namespace

bool QtUdpEndpoint::DrainBatches(Clock::time_point sliceEnd, bool& sliceUsedUp) {
    if (!batch_) {
        // One byte past the cap shows a datagram too long without reading all of it.
        batch_ = std::make_unique<ReceiveBatch>(kReceiveBatch, kMaxDatagram + 1);
    }
    int failedReads = 0;
    while (descriptor_ >= 0) {
        const Clock::time_point readAt = Clock::now();
        if (readAt >= sliceEnd) {
            sliceUsedUp = true;
            break;
        }
        std::size_t count = 0;
        const int error = batch_->Read(descriptor_, count);
        if (error == EAGAIN) {
            break;
        }
        if (error == ENOSYS || error == EOPNOTSUPP) {
            qCInfo(lcReceive).noquote()
                << Line("the system reads no batches (" + SystemErrorText(error) +
                        "): reading one datagram at a time");
            path_ = ReceivePath::Single;
            return false;
        }
        if (error != 0) {
            qCDebug(lcReceive).noquote()
                << Line("reading the socket failed: " + SystemErrorText(error));
            if (++failedReads > 16) {
                break;
            }
            continue;
        }
        // Before the batch is handled, so that what is shown at its end counts the drops too.
        ReadKernelDrops();
        ReadOtherInterfaceDrops();
        {
            const BatchEdges edges([this](bool starting) {
                if (!starting) {
                    SendHeldReplies();
                    holding_ = false;
                    batchTime_.reset();
                }
                NotifyBatch(starting);
            });
            holding_ = true;
            batchTime_ = readAt;
            // A handler that closed the socket ends the batch as it ends the reading: what was
            // read of it goes the way of the datagrams still queued in it.
            const std::uint64_t source = opened_;
            for (std::size_t i = 0; i < count && opened_ == source; ++i) {
                Take(batch_->Bytes(i), batch_->Length(i), batch_->Address(i), batch_->Port(i));
            }
        }
        // Read again even after a short batch: under load the next datagrams have come in
        // while this batch's replies went out, and a turn of the event loop costs more than
        // the read that finds the queue empty.
    }
    return true;
}

void QtUdpEndpoint::DrainSingly(Clock::time_point sliceEnd, bool& sliceUsedUp) {
    int failedReads = 0;
    std::optional<BatchEdges> edges;
    // The descriptor is read afresh each round: a handler may have closed or reopened the
    // endpoint.
    while (descriptor_ >= 0) {
        if (Clock::now() >= sliceEnd) {
            sliceUsedUp = true;
            break;
        }
        std::size_t size = 0;
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        const int error = ReceiveDatagramFrom(descriptor_, buffer_, size, from, fromPort);
        if (error == EAGAIN) {
            break;  // the queue is empty
        }
        if (error != 0) {
            // A pending error rather than a datagram (a port-unreachable notice for an earlier
            // send); give up after a few so this cannot spin.
            qCDebug(lcReceive).noquote()
                << Line("reading the socket failed: " + SystemErrorText(error));
            if (++failedReads > 16) {
                break;
            }
            continue;
        }
        // Every reply goes at once here; what is shown is still brought up to date once a pass.
        if (!edges) {
            edges.emplace([this](bool starting) { NotifyBatch(starting); });
        }
        Take({buffer_.data(), std::min(size, buffer_.size())}, size, from, fromPort);
    }
    // Once a pass, as the batched path reads it once a batch: drops come only while datagrams
    // wait, and those bring another pass that reads the counter again.
    if (edges) {
        ReadKernelDrops();
        ReadOtherInterfaceDrops();
    }
}

void QtUdpEndpoint::Drain() {
    // Never re-entrant: should a handler turn the event loop itself, the notifier would fire
    // again in the middle of this drain. It is switched off instead; the datagrams wait in the
    // socket's queue, and this loop picks them up once the handler has returned.
    if (handling_) {
        if (notifier_ != nullptr) {
            notifier_->setEnabled(false);
        }
        return;
    }
    handling_ = true;
    bool sliceUsedUp = false;
    const auto sliceEnd = Clock::now() + kDrainSlice;
    if (path_ != ReceivePath::Batched || !DrainBatches(sliceEnd, sliceUsedUp)) {
        DrainSingly(sliceEnd, sliceUsedUp);
    }
    handling_ = false;
    if (notifier_ == nullptr) {
        return;  // closed by a handler
    }
    // What is left of the queue is taken up once the events that waited have been handled.
    notifier_->setEnabled(!sliceUsedUp);
    if (sliceUsedUp && !continuationQueued_) {
        continuationQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            continuationQueued_ = false;
            Drain();
        });
    }
}

}  // namespace t55::net
