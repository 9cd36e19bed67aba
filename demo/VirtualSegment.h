// The network segment of demo mode: an endpoint whose only neighbours are virtual readers living
// in this process, so the console runs without sockets, privileges or a network.
#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/UdpEndpoint.h"
#include "sim/VirtualSite.h"

class QTimer;

namespace t55::demo {

// The console's one adapter on the segment; the generated readers send their reports here.
inline constexpr std::uint32_t kConsoleAddress = 0x0A370001U;  // 10.55.0.1
inline constexpr std::uint32_t kSegmentMask = 0xFFFF0000U;     // 255.255.0.0
inline constexpr std::uint32_t kGatewayAddress = 0x0A37FFFEU;  // 10.55.255.254
inline constexpr std::uint32_t kSegmentBroadcast = (kConsoleAddress & kSegmentMask) | ~kSegmentMask;
// The readers listen here whatever port the console uses.
inline constexpr std::uint16_t kSitePort = sim::kDefaultReaderPort;
// Longest payload of one UDP datagram over IPv4; a real socket refuses anything longer.
inline constexpr std::size_t kMaxPayload = 65507;
// Datagrams waiting for either side beyond this many push the oldest out, as a full socket
// buffer loses datagrams; a flood then costs memory up to this bound only.
inline constexpr std::size_t kMaxQueued = 4096;
// How long after the first opening the readers announce themselves, as if just switched on.
inline constexpr std::chrono::milliseconds kPowerUpDelay{300};

// True for the addresses a datagram on the segment can be meant for: a host of the segment,
// its broadcast, or the limited broadcast.
bool onSegment(std::uint32_t address);

class VirtualSegmentEndpoint final : public QObject, public net::UdpEndpoint {
    Q_OBJECT

public:
    // Something done to the site from outside the network: a card swiped, keys pressed, a card
    // placed; its datagrams go out as the readers' own.
    using SiteAction = std::function<sim::SiteStep(sim::VirtualSite& site, sim::SiteTime now)>;

    explicit VirtualSegmentEndpoint(std::unique_ptr<sim::VirtualSite> site,
                                    QObject* parent = nullptr);
    ~VirtualSegmentEndpoint() override;

    net::OpenResult OpenEndpoint(std::uint16_t port, std::string* message) override;
    void BindToAdapter(const std::string& address) override;
    using net::UdpEndpoint::SendDatagram;
    void SendDatagram(const core::Ipv4Address& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) override;
    // The console's address rule over the segment's one network: no reply to its broadcasts,
    // to the console itself, or to an address no reader can have.
    net::ReplyOutcome SendReply(const std::string& address, std::uint16_t port,
                                std::span<const std::uint8_t> bytes) override;

    bool isOpen() const { return open_; }
    std::uint16_t BoundPort() const { return port_; }
    // "0.0.0.0" for all interfaces, else the adapter's address.
    const std::string& boundAddress() const { return binding_; }

    const sim::VirtualSite& site() const { return *site_; }
    void act(const SiteAction& action);

    // Datagrams for the console not handled yet, and those lost to a full queue.
    std::size_t pendingForConsole() const { return toConsole_.size(); }
    std::uint64_t droppedForConsole() const { return droppedForConsole_; }
    std::uint64_t droppedForReaders() const { return droppedForReaders_; }

private:
    struct ToSite {
        std::uint32_t to = 0;
        std::uint16_t fromPort = 0;  // where the readers' answers go back to
        std::vector<std::uint8_t> bytes;
    };

    bool open(std::string* message);
    void post(const core::Ipv4Address& to, std::uint16_t port, std::span<const std::uint8_t> bytes);
    void close();
    void powerUp();
    void runSite();
    void advance();
    void armAdvance();
    // Routes what the readers sent; answers go back to `answerPort`.
    void route(sim::SiteStep step, std::uint16_t answerPort);
    bool hearsReport(const sim::SiteAddress& to) const;
    void queueForConsole(const net::Sender& from, std::vector<std::uint8_t> bytes);
    void scheduleDrain();
    void drain();

    std::unique_ptr<sim::VirtualSite> site_;
    QTimer* advanceTimer_ = nullptr;
    // The binding: all interfaces or the virtual adapter, else an address that cannot open.
    bool bindable_ = true;
    std::string binding_ = "0.0.0.0";
    std::uint16_t port_ = kSitePort;
    bool open_ = false;
    bool poweredUp_ = false;
    std::deque<ToSite> toSite_;
    struct ToConsole {
        net::Sender from;
        std::vector<std::uint8_t> bytes;
    };
    std::deque<ToConsole> toConsole_;
    std::uint64_t droppedForConsole_ = 0;
    std::uint64_t droppedForReaders_ = 0;
    bool siteQueued_ = false;
    bool drainQueued_ = false;
    bool handling_ = false;
};

}  // namespace t55::demo
