// Demo mode's wiring of the main window: the virtual segment as its endpoint, the segment's one
// adapter and look-ups, and the caption that tells the operator that no real reader is involved.
// Shared by main() and the tests, so the tests drive the very window an operator sees.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "demo/DemoSite.h"
#include "demo/VirtualSegment.h"
#include "settings/KeySettings.h"
#include "ui/Facilities.h"
#include "ui/Language.h"
#include "ui/Lookups.h"
#include "ui/MainWindow.h"

namespace t55::app {

// Follows the window's own title.
inline const QString kDemoCaptionSuffix =
    QString::fromUtf8(QT_TRANSLATE_NOOP("Messages", "　—　演示模式（虚拟读卡器）"));

inline ui::LookupServices demoLookups() {
    ui::LookupServices lookups;
    lookups.localIp = [] {
        return std::variant<std::string, net::LookupError>(demo::demoLocalIp());
    };
    lookups.localMac = [] { return std::optional<net::MacAddress>(demo::demoLocalMac()); };
    lookups.resolveMac = demo::demoResolveMac;
    lookups.gateways = demo::demoGateways;
    return lookups;
}

struct DemoWiring {
    ui::MainWindowServices services;
    demo::VirtualSegmentEndpoint* endpoint = nullptr;  // owned by the window once built
};

// The services of a demo window. The site takes the console's write guard from `keys`, so the
// commands that carry it act on the virtual readers as on real ones set up for this console.
inline DemoWiring DemoServices(ui::Prompter& prompter, settings::KeySettings keys,
                               demo::DemoOptions options = {}) {
    options.guard = keys.writeGuard;
    auto endpoint = demo::makeDemoEndpoint(options);
    DemoWiring wiring;
    wiring.endpoint = endpoint.get();
    wiring.services.endpoint = std::move(endpoint);
    wiring.services.adapterList = demo::demoAdapterList;
    wiring.services.prompter = &prompter;
    wiring.services.keys = std::move(keys);
    wiring.services.lookups = demoLookups();
    const demo::VirtualSegmentEndpoint* segment = wiring.endpoint;
    wiring.services.endpointFacts = [segment] {
        ui::EndpointFacts facts;
        facts.open = segment->isOpen();
        facts.address = segment->boundAddress();
        facts.port = segment->BoundPort();
        facts.droppedDatagrams = segment->droppedForConsole();
        return facts;
    };
    return wiring;
}

inline void markAsDemo(ui::MainWindow& window) {
    window.setWindowTitle(window.windowTitle() + ui::shownText(kDemoCaptionSuffix));
    window.markAsDemo();
}

}  // namespace t55::app
