// The console's one UDP endpoint.
#include "net/UdpEndpoint.h"

namespace t55::net {

std::optional<core::Ipv4Address> EndpointAddress(const std::string& text) {
    return core::Ipv4Address::Parse(text.c_str(), core::LeadingZeros::Refused);
}

SendError::SendError(const std::string& what) : std::runtime_error(what) {}

void UdpEndpoint::SendDatagram(const std::string& address, std::uint16_t port,
                               std::span<const std::uint8_t> bytes) {
    const auto to = EndpointAddress(address);
    if (!to) {
        ++counts_.commandsFailed;
        throw SendError("cannot send to \"" + address + "\": not an IPv4 address");
    }
    SendDatagram(*to, port, bytes);
}

}  // namespace t55::net
