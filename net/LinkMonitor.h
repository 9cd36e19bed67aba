// Tells its owner when the host's links and IPv4 addresses change: the kernel's news read in the
// Qt event loop (a netlink socket on Linux, the system's change notifications on Windows), or a
// slow look at the interface list where the kernel cannot be heard.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/LinkMonitorEvents.h"

#if defined(_WIN32)
class QWinEventNotifier;
#endif

namespace t55::net {

// How often the interfaces are looked at when no news comes from the kernel.
inline constexpr std::chrono::milliseconds kLinkPollInterval{3000};

class LinkMonitor final : public QObject {
    Q_OBJECT

public:
    enum class Source {
        Kernel,   // the kernel's news; a poll when it cannot be heard
        Polling,  // a look at the interface list now and then
    };

    explicit LinkMonitor(QObject* parent = nullptr);
    LinkMonitor(Source source, std::chrono::milliseconds pollInterval, QObject* parent = nullptr);
    ~LinkMonitor() override;
    LinkMonitor(const LinkMonitor&) = delete;
    LinkMonitor& operator=(const LinkMonitor&) = delete;

    // Whether the kernel's news is heard (else the interfaces are polled).
    bool HearsKernel() const;

signals:
    // Links or addresses changed, or may have (news was lost): look at the interfaces again.
    void linksChanged();

private:
    void readNews();
    // The news that came, told once; a loss of news counts as a change.
    void tell(const std::vector<LinkEvent>& events, bool overrun);
    void poll();
    void startPolling(std::chrono::milliseconds interval);

    long long descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* pollTimer_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::vector<LinkInterface> lastSeen_;
#if defined(_WIN32)
    void takeNotifications();
    std::unique_ptr<LinkNotifications> notifications_;
    QWinEventNotifier* eventNotifier_ = nullptr;
#endif
};

}  // namespace t55::net
