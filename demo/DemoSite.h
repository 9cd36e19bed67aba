// What demo mode shows: a dozen virtual readers with cards in their fields and some activity of
// their own, the one virtual adapter they share with the console, and the answers the host
// look-ups of the parameter dialogs give on that segment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/VirtualSegment.h"
#include "net/AdapterList.h"
#include "net/LocalLookups.h"
#include "protocol/Conventions.h"
#include "sim/ReaderDiscovery.h"
#include "sim/VirtualSite.h"

namespace t55::demo {

inline constexpr std::size_t kDemoReaders = 12;
inline constexpr core::Ipv4Address kFirstReaderAddress{10, 55, 0, 7};
inline constexpr net::MacAddress kConsoleMac = sim::MacFor({10, 55, 0, 1});

struct DemoOptions {
    // The site's write guard: the console's own, so the guarded commands take effect.
    protocol::WriteGuard guard{};
    // Automatic swipes and keypad entries over the whole site; enough to see the report memo
    // move without drowning the operator's own commands.
    double perSecond = 0.4;
    std::chrono::milliseconds dwell{3000};
    std::uint32_t seed = 1;
    sim::SiteTime start = sim::SiteClock::now();
};

// kDemoReaders generated readers from kFirstReaderAddress (old and cross-gateway models, two-
// and four-line displays), each with a T5577 card in its field, reporting to their own target
// host, which is the console's address.
std::unique_ptr<sim::VirtualSite> makeDemoSite(const DemoOptions& options);

// The demo's endpoint over makeDemoSite.
std::unique_ptr<VirtualSegmentEndpoint> makeDemoEndpoint(const DemoOptions& options);

// The one adapter of the demo host: the console's place on the readers' segment.
std::vector<net::AdapterInfo> demoAdapterList();

// The host look-ups as they come out on the demo segment.
std::string demoLocalIp();
net::MacAddress demoLocalMac();
// Every host of the segment answers with the MAC that generated readers give their host and
// gateway (sim::MacFor); other addresses find nobody.
std::optional<net::MacAddress> demoResolveMac(const core::Ipv4Address& address);
std::vector<std::string> demoGateways();

}  // namespace t55::demo
