// What demo mode shows.
#include "demo/DemoSite.h"

#include <stdexcept>

#include "core/Ipv4Address.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDiscovery.h"

namespace t55::demo {

// Builds the simulated site and answers the host's network look-ups from fixed constants, without
// asking the operating system. makeDemoSite puts a card in every generated reader's field, and
// makeDemoEndpoint hands the finished site to the endpoint, which then owns it. The look-ups keep
// no state and share the segment's constants, so adapter list, local address and gateway agree.
std::unique_ptr<sim::VirtualSite> makeDemoSite(const DemoOptions& options) {
    sim::GeneratorOptions generator;
    generator.firstAddress = kFirstReaderAddress;
    std::vector<sim::VirtualReader> readers = sim::GenerateReaders(kDemoReaders, generator);

    std::vector<std::optional<sim::VirtualCard>> cards;
    cards.reserve(readers.size());
    for (const sim::VirtualReader& reader : readers) {
        sim::ParsedCard card = sim::MakeCard("t5577", {}, reader.serial, "");
        // The inputs are fixed here, so a refusal is a programming error, not bad operator input.
        if (!card.card) {
            throw std::logic_error("demo card refused: " + card.error);
        }
        // One entry per reader, in the same order: cards[i] belongs to readers[i].
        cards.push_back(std::move(card.card));
    }

    sim::SiteOptions site;
    site.guard = options.guard;
    site.activity.perSecond = options.perSecond;
    site.activity.dwell = options.dwell;
    site.activity.seed = options.seed;
    return std::make_unique<sim::VirtualSite>(std::move(readers), std::move(cards), std::move(site),
                                              options.start);
}

std::unique_ptr<VirtualSegmentEndpoint> makeDemoEndpoint(const DemoOptions& options) {
    return std::make_unique<VirtualSegmentEndpoint>(makeDemoSite(options));
}

std::vector<net::AdapterInfo> demoAdapterList() {
    net::AdapterInfo adapter;
    adapter.Id = 1;
    adapter.Description = "Virtual reader segment (demo)";
    adapter.IpAddress = core::Ipv4Address::FromValue(kConsoleAddress).Text();
    adapter.IpMask = core::Ipv4Address::FromValue(kSegmentMask).Text();
    adapter.GatewayAddress = core::Ipv4Address::FromValue(kGatewayAddress).Text();
    adapter.MacAddress = net::MacToText(kConsoleMac);
    return {adapter};
}

std::string demoLocalIp() {
    return core::Ipv4Address::FromValue(kConsoleAddress).Text();
}

net::MacAddress demoLocalMac() {
    return kConsoleMac;
}

std::optional<net::MacAddress> demoResolveMac(const core::Ipv4Address& address) {
    const std::uint32_t value = address.Value();
    const bool host = (value & kSegmentMask) == (kConsoleAddress & kSegmentMask) &&
                      (value & ~kSegmentMask) != 0 && value != kSegmentBroadcast;
    if (!host) {
        return std::nullopt;
    }
    return sim::MacFor(address);
}

std::vector<std::string> demoGateways() {
    return {core::Ipv4Address::FromValue(kGatewayAddress).Text()};
}

}  // namespace t55::demo
