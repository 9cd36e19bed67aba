// The console's one UDP endpoint.
#include "net/UdpEndpoint.h"

namespace t55::net {

std::optional<core::Ipv4Address> EndpointAddress(const std::string& text) {
    return core::Ipv4Address::Parse(text.c_str(), core::LeadingZeros::Refused);
}

SendError::SendError(const std::string& what) : std::runtime_error(what) {}

}  // namespace t55::net
