// The console's one UDP endpoint.
#include "net/UdpEndpoint.h"

namespace t55::net {

SendError::SendError(const std::string& what) : std::runtime_error(what) {}

}  // namespace t55::net
