// The link monitor over the kernel's news, or over a poll of the interfaces.
#include "net/LinkMonitor.h"

#include <QString>
#include <cerrno>
#include <string>

#include "core/Ipv4Address.h"
#include "net/Logging.h"
#include "net/SocketOptions.h"

namespace t55::net {

namespace {

// Room for the largest batch one read returns (the kernel keeps a message below a page, and a
// batch below 32 KiB).
constexpr std::size_t kNewsBuffer = 64 * 1024;

// LinkAdded reads just "link" because the kernel sends the same message for a new link and for a
// change to an existing one, such as going up or down.
const char* ChangeText(LinkChange change) {
    switch (change) {
        case LinkChange::LinkAdded: return "link";
        case LinkChange::LinkRemoved: return "link removed";
        case LinkChange::AddressAdded: return "address added";
        case LinkChange::AddressRemoved: return "address removed";
    }
    return "";
}

// Builds one log line, for example "link: index 3 (eth0), up"; the name is left out when the
// message carried none.
QString EventLine(const LinkEvent& event) {
    std::string line =
        std::string(ChangeText(event.change)) + ": index " + std::to_string(event.index);
    if (!event.name.empty()) {
        line += " (" + event.name + ")";
    }
    if (event.change == LinkChange::LinkAdded) {
        line += event.up ? ", up" : ", down";
    }
    if (event.change == LinkChange::AddressAdded || event.change == LinkChange::AddressRemoved) {
        line += ", " + core::Ipv4Address::FromValue(event.address).Text();
    }
    return QString::fromStdString(line);
}

}  // namespace

LinkMonitor::LinkMonitor(QObject* parent)
    : LinkMonitor(Source::Kernel, kLinkPollInterval, parent) {}

LinkMonitor::LinkMonitor(Source source, std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent) {
    if (source == Source::Polling) {
        startPolling(pollInterval);
        return;
    }
    const LinkSocket opened = OpenLinkSocket();
    if (opened.descriptor < 0) {
        qCWarning(lcNet).noquote()
            << QString::fromStdString("cannot hear the kernel's link news (" + opened.failure +
                                      "): looking at the interfaces every " +
                                      std::to_string(pollInterval.count()) + " ms instead");
        startPolling(pollInterval);
        return;
    }
    // Set only on this path, so HearsKernel() stays false whenever the constructor fell back to
    // polling.
    descriptor_ = opened.descriptor;
    // Sized before the notifier is connected, since readNews offers the whole buffer as the room
    // for each read.
    buffer_.resize(kNewsBuffer);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(descriptor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LinkMonitor::readNews);
}

LinkMonitor::~LinkMonitor() {
    // The notifier is a child object and outlives this body, so it must stop watching before the
    // descriptor is closed and its number can be reused.
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
    }
    CloseLinkSocket(descriptor_);
}

void LinkMonitor::startPolling(std::chrono::milliseconds interval) {
    // The baseline is taken before the timer starts, so interfaces already present raise no signal
    // at the first tick.
    lastSeen_ = ReadLinkSnapshot();
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(interval);
    connect(pollTimer_, &QTimer::timeout, this, &LinkMonitor::poll);
    pollTimer_->start();
}

void LinkMonitor::poll() {
    std::vector<LinkInterface> now = ReadLinkSnapshot();
    // The snapshot comes ordered by index with sorted addresses, so a different listing order
    // alone does not count as a change.
    if (now == lastSeen_) {
        return;
    }
    lastSeen_ = std::move(now);
    emit linksChanged();
}

// Everything waiting is read before the owner hears of it once: a re-created interface comes
// as several messages (the link, its address, up), and one look afterwards sees them all.
void LinkMonitor::readNews() {
    bool changed = false;
    // The limit keeps a steady stream of news from holding the event loop; what is left stays in
    // the socket and wakes the notifier again.
    for (int reads = 0; reads < 256; ++reads) {
        std::size_t length = 0;
        const int error = ReceiveLinkMessages(descriptor_, buffer_, length);
        if (error == EAGAIN) {
            break;
        }
        // The kernel dropped messages, and nothing tells which, so this counts as a change; those
        // still queued are read on.
        if (error == ENOBUFS) {
            qCDebug(lcNet).noquote() << "link news overran the socket: looking afresh";
            changed = true;
            continue;
        }
        if (error != 0) {
            qCDebug(lcNet).noquote()
                << QString::fromStdString("reading link news failed: " + SystemErrorText(error));
            break;
        }
        // A datagram from another sender arrives with length 0 and yields no events, so it leaves
        // the flag alone.
        for (const LinkEvent& event : ParseLinkMessages({buffer_.data(), length})) {
            qCDebug(lcNet).noquote() << EventLine(event);
            changed = true;
        }
    }
    if (changed) {
        emit linksChanged();
    }
}

}  // namespace t55::net
