// The network segment of demo mode.
#include "demo/VirtualSegment.h"

#include <QTimer>
#include <algorithm>
#include <array>
#include <utility>

#include "demo/Logging.h"
#include "net/QtUdpEndpoint.h"
#include "net/ReplyAddress.h"

namespace t55::demo {

namespace {

// A far deadline is re-armed when it fires rather than handed to QTimer as a huge interval.
constexpr std::chrono::milliseconds kLongestWait{60'000};

}  // namespace

bool onSegment(std::uint32_t address) {
    return address == sim::kSiteBroadcast ||
           (address & kSegmentMask) == (kConsoleAddress & kSegmentMask);
}

VirtualSegmentEndpoint::VirtualSegmentEndpoint(std::unique_ptr<sim::VirtualSite> site,
                                               QObject* parent)
    : QObject(parent), site_(std::move(site)), advanceTimer_(new QTimer(this)) {
    advanceTimer_->setSingleShot(true);
    connect(advanceTimer_, &QTimer::timeout, this, &VirtualSegmentEndpoint::advance);
}

VirtualSegmentEndpoint::~VirtualSegmentEndpoint() = default;

net::OpenResult VirtualSegmentEndpoint::OpenEndpoint(std::uint16_t port, std::string* message) {
    bindable_ = true;
    binding_ = "0.0.0.0";
    port_ = port;
    // Nothing else holds ports on this segment, so every opening succeeds.
    open(message);
    return net::OpenResult::Opened;
}

void VirtualSegmentEndpoint::BindToAdapter(const std::string& address) {
    const auto parsed = net::EndpointAddress(address);
    bindable_ = parsed && (parsed->Value() == 0 || parsed->Value() == kConsoleAddress);
    binding_ = address;
    port_ = kSitePort;
    std::string ignored;
    open(&ignored);
}

bool VirtualSegmentEndpoint::open(std::string* message) {
    close();
    if (!bindable_) {
        // What binding to an address of no adapter gives on a real host.
        if (message != nullptr) {
            *message = "cannot bind " + binding_ + ":" + std::to_string(port_) +
                       ": Cannot assign requested address";
        }
        return false;
    }
    open_ = true;
    if (!poweredUp_) {
        poweredUp_ = true;
        QTimer::singleShot(kPowerUpDelay, this, &VirtualSegmentEndpoint::powerUp);
    }
    return true;
}

void VirtualSegmentEndpoint::close() {
    // A closed socket's queue goes with it: what had arrived and was not read is lost.
    open_ = false;
    toConsole_.clear();
}

void VirtualSegmentEndpoint::SendDatagram(const core::Ipv4Address& address, std::uint16_t port,
                                          std::span<const std::uint8_t> bytes) {
    try {
        post(address, port, bytes);
    } catch (const net::SendError&) {
        ++counts_.commandsFailed;
        throw;
    }
}

net::ReplyOutcome VirtualSegmentEndpoint::SendReply(const std::string& address, std::uint16_t port,
                                                    std::span<const std::uint8_t> bytes) {
    static const std::array<net::LocalNetwork, 2> kNetworks{
        net::LocalNetwork{kConsoleAddress, kSegmentMask, "segment"},
        net::LocalNetwork{0x7F000001U, 0xFF000000U, "lo"}};
    const auto to = net::EndpointAddress(address);
    if (!to) {
        throw net::SendError("cannot send to \"" + address + "\": not an IPv4 address");
    }
    if (net::RefusedReplyAddress(to->Value(), kNetworks) != net::ReplyRefusal::None) {
        ++counts_.repliesRefusedByAddress;
        qCDebug(lcDemo).noquote() << QString::fromStdString(
            "reply to " + address + " not sent: " +
            net::ReplyRefusalText(net::RefusedReplyAddress(to->Value(), kNetworks)));
        return net::ReplyOutcome::RefusedAddress;
    }
    post(*to, port, bytes);
    ++counts_.repliesSent;
    return net::ReplyOutcome::Sent;
}

void VirtualSegmentEndpoint::post(const core::Ipv4Address& to, std::uint16_t port,
                                  std::span<const std::uint8_t> bytes) {
    if (!open_) {
        std::string message;
        if (!open(&message)) {
            throw net::SendError(message);
        }
    }
    if (bytes.size() > kMaxPayload) {
        throw net::SendError("cannot send to " + to.Text() + ":" + std::to_string(port) +
                             ": Message too long");
    }
    // Only the readers listen on this segment, and only at their port; the console does not
    // hear its own datagrams, broadcasts included.
    if (port != kSitePort || !onSegment(to.Value())) {
        return;
    }
    if (toSite_.size() >= kMaxQueued) {
        toSite_.pop_front();
        ++droppedForReaders_;
    }
    toSite_.push_back({to.Value(), port_, {bytes.begin(), bytes.end()}});
    // Readers answer later, from the event loop, as they would over a wire: never from inside
    // the send.
    if (!siteQueued_) {
        siteQueued_ = true;
        QTimer::singleShot(0, this, &VirtualSegmentEndpoint::runSite);
    }
}

void VirtualSegmentEndpoint::act(const SiteAction& action) {
    route(action(*site_, sim::SiteClock::now()), port_);
    armAdvance();
}

void VirtualSegmentEndpoint::powerUp() {
    route(site_->PowerUp(), port_);
    armAdvance();
}

void VirtualSegmentEndpoint::runSite() {
    siteQueued_ = false;
    // Taken as a whole first: the readers send nothing to each other, so the batch cannot grow
    // while it is handled.
    std::deque<ToSite> batch;
    batch.swap(toSite_);
    for (ToSite& datagram : batch) {
        route(site_->Receive(datagram.bytes, datagram.to), datagram.fromPort);
    }
    armAdvance();
}

void VirtualSegmentEndpoint::advance() {
    route(site_->Advance(sim::SiteClock::now()), port_);
    armAdvance();
}

void VirtualSegmentEndpoint::armAdvance() {
    const auto due = site_->NextDue();
    if (!due) {
        advanceTimer_->stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - sim::SiteClock::now());
    advanceTimer_->start(std::clamp(wait, std::chrono::milliseconds{0}, kLongestWait));
}

bool VirtualSegmentEndpoint::hearsReport(const sim::SiteAddress& to) const {
    // Bound to all interfaces or tied to the one adapter, the socket hears the same datagrams:
    // the adapter's address and both broadcasts, at its own port only.
    return to.port == port_ &&
           (to.address == kConsoleAddress || to.address == sim::kSiteBroadcast ||
            to.address == kSegmentBroadcast);
}

void VirtualSegmentEndpoint::route(sim::SiteStep step, std::uint16_t answerPort) {
    for (sim::Outgoing& datagram : step.datagrams) {
        const bool heard =
            datagram.route == sim::Route::Answer ? answerPort == port_ : hearsReport(datagram.to);
        if (open_ && heard) {
            // A reader sends from the port it listens at.
            queueForConsole({site_->Reader(datagram.reader).address, kSitePort},
                            std::move(datagram.bytes));
        }
    }
}

void VirtualSegmentEndpoint::queueForConsole(const net::Sender& from,
                                             std::vector<std::uint8_t> bytes) {
    if (bytes.size() > net::kMaxDatagram) {
        // The console drops these unread.
        NotifyDrop(bytes, bytes.size(), from, net::ReceiveDrop::Oversize);
        return;
    }
    if (toConsole_.size() >= kMaxQueued) {
        toConsole_.pop_front();
        ++droppedForConsole_;
    }
    toConsole_.push_back({from, std::move(bytes)});
    scheduleDrain();
}

void VirtualSegmentEndpoint::scheduleDrain() {
    if (!drainQueued_) {
        drainQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            drainQueued_ = false;
            drain();
        });
    }
}

void VirtualSegmentEndpoint::drain() {
    // Never re-entrant: while a handler is busy (a decoder's box runs its own event loop),
    // later datagrams wait in the queue, and this loop takes them up once it has returned.
    if (handling_) {
        return;
    }
    handling_ = true;
    const auto sliceEnd = std::chrono::steady_clock::now() + net::kDrainSlice;
    bool sliceUsedUp = false;
    // The queue is looked at afresh each round: a handler may have closed or reopened the
    // endpoint, which empties it.
    while (open_ && !toConsole_.empty()) {
        if (std::chrono::steady_clock::now() >= sliceEnd) {
            sliceUsedUp = true;
            break;
        }
        const ToConsole datagram = std::move(toConsole_.front());
        toConsole_.pop_front();
        try {
            Deliver(datagram.bytes, datagram.from);
        } catch (...) {
            // The receiver abandons a datagram it cannot handle; the next one is handled anew.
            qCDebug(lcDemo) << "the console abandoned a datagram of" << datagram.bytes.size()
                            << "bytes";
        }
    }
    handling_ = false;
    // A burst is handled in slices, so the operator's input and the repaints get their turn.
    if (sliceUsedUp) {
        scheduleDrain();
    }
}

}  // namespace t55::demo
