// The link monitor over the kernel's news, or over a poll of the interfaces.
#include "net/LinkMonitor.h"

#include <QString>
#include <cerrno>
#if defined(_WIN32)
#include <QWinEventNotifier>
#endif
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
    const auto cannotHear = [&](const std::string& failure) {
        qCWarning(lcNet).noquote()
            << QString::fromStdString("cannot hear the kernel's link news (" + failure +
                                      "): looking at the interfaces every " +
                                      std::to_string(pollInterval.count()) + " ms instead");
        startPolling(pollInterval);
    };
#if defined(_WIN32)
    std::string failure;
    notifications_ = LinkNotifications::Open(failure);
    if (!notifications_) {
        cannotHear(failure);
        return;
    }
    eventNotifier_ = new QWinEventNotifier(notifications_->Event(), this);
    connect(eventNotifier_, &QWinEventNotifier::activated, this, &LinkMonitor::takeNotifications);
#else
    const LinkSocket opened = OpenLinkSocket();
    if (opened.descriptor < 0) {
        cannotHear(opened.failure);
        return;
    }
    descriptor_ = opened.descriptor;
    buffer_.resize(kNewsBuffer);
    notifier_ = new QSocketNotifier(static_cast<qintptr>(descriptor_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LinkMonitor::readNews);
#endif
}

LinkMonitor::~LinkMonitor() {
#if defined(_WIN32)
    // The notifier stops waiting on the event before the notifications close it.
    delete eventNotifier_;
    eventNotifier_ = nullptr;
    notifications_.reset();
#endif
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
    }
    CloseLinkSocket(descriptor_);
}

bool LinkMonitor::HearsKernel() const {
#if defined(_WIN32)
    return notifications_ != nullptr;
#else
    return descriptor_ >= 0;
#endif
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
    std::vector<LinkEvent> events;
    bool overrun = false;
    for (int reads = 0; reads < 256; ++reads) {
        std::size_t length = 0;
        const int error = ReceiveLinkMessages(descriptor_, buffer_, length);
        if (error == EAGAIN) {
            break;
        }
        if (error == ENOBUFS) {
            overrun = true;
            continue;
        }
        if (error != 0) {
            qCDebug(lcNet).noquote()
                << QString::fromStdString("reading link news failed: " + SystemErrorText(error));
            break;
        }
        for (LinkEvent& event : ParseLinkMessages({buffer_.data(), length})) {
            events.push_back(std::move(event));
        }
    }
    tell(events, overrun);
}

void LinkMonitor::tell(const std::vector<LinkEvent>& events, bool overrun) {
    if (overrun) {
        qCDebug(lcNet).noquote() << "link news overran the socket: looking afresh";
    }
    for (const LinkEvent& event : events) {
        qCDebug(lcNet).noquote() << EventLine(event);
    }
    if (overrun || !events.empty()) {
        emit linksChanged();
    }
}

#if defined(_WIN32)
void LinkMonitor::takeNotifications() {
    bool overrun = false;
    const std::vector<LinkEvent> events = notifications_->Take(overrun);
    tell(events, overrun);
}
#endif

}  // namespace t55::net
