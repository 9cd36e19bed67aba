// The look-ups behind the parameter dialogs' "fill from this computer" buttons, replaceable so
// that tests fill the dialogs without asking the host.
#pragma once

#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/LocalLookups.h"

class QLineEdit;
class QWidget;

namespace t55::ui {

struct LookupServices {
    std::function<std::variant<std::string, net::LookupError>()> localIp = net::GetLocalIp;
    std::function<std::optional<net::MacAddress>()> localMac = net::GetLocalMac;
    std::function<std::optional<net::MacAddress>(const core::Ipv4Address&)> resolveMac =
        [](const core::Ipv4Address& address) { return net::ResolveMac(address); };
    std::function<std::vector<std::string>()> gateways = net::ListGateways;
};

class Prompter;

// The host's own address into four octet boxes; a failed look-up throws its message, which
// the general error display shows, and no box changes.
void fillLocalIp(const LookupServices& lookups, const std::array<QLineEdit*, 4>& boxes);
// Six bytes into six boxes, two upper-case hexadecimal digits each.
void fillMac(const net::MacAddress& mac, const std::array<QLineEdit*, 6>& boxes);
// The host's own MAC into six boxes, or the message that there is none.
void fillLocalMac(const LookupServices& lookups, Prompter& prompter, QWidget* parent,
                  const std::array<QLineEdit*, 6>& boxes);

}  // namespace t55::ui
