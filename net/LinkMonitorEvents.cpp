// What the endpoint does about its adapter when the links change: the same rules on every
// system, over the interfaces as the system's back end lists them.
#include "net/LinkMonitorEvents.h"

#include <algorithm>

namespace t55::net {

AdapterStep FollowAdapter(const AdapterBinding& bound, const std::vector<LinkInterface>& now) {
    const auto carries = [&](const LinkInterface& link) {
        return std::find(link.addresses.begin(), link.addresses.end(), bound.address) !=
               link.addresses.end();
    };
    const auto find = [&](auto&& wanted) { return std::find_if(now.begin(), now.end(), wanted); };
    // The interface tied to first, then one of the same name (re-created), then any: the
    // operator picked the address, and the readers are on the network that carries it.
    auto carrier =
        find([&](const LinkInterface& l) { return l.index == bound.index && carries(l); });
    if (carrier == now.end()) {
        carrier = find([&](const LinkInterface& l) { return l.name == bound.name && carries(l); });
    }
    if (carrier == now.end()) {
        carrier = find(carries);
    }
    if (carrier != now.end() && carrier->index != bound.index) {
        return {AdapterFollow::Rebind, carrier->index, carrier->name};
    }
    const auto tied = find([&](const LinkInterface& l) { return l.index == bound.index; });
    if (tied == now.end() || bound.index == 0) {
        return {AdapterFollow::Gone, 0, {}};
    }
    if (tied->name != bound.name) {
        return {AdapterFollow::Renamed, tied->index, tied->name};
    }
    return {AdapterFollow::Keep, tied->index, tied->name};
}

}  // namespace t55::net
