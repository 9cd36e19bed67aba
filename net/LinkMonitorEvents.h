// What the system says when links and IPv4 addresses come and go (rtnetlink on Linux, change
// notifications on Windows), read without Qt: the message parser, the socket or notifications
// that hear them, and a snapshot of the interfaces for systems or sandboxes where nothing can be
// heard.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace t55::net {

// Addresses are host-order numbers, first octet in the high byte (core::Ipv4Address::Value).

enum class LinkChange {
    LinkAdded,  // a new interface, or news of one (up, down, renamed, carrier): same message
    LinkRemoved,
    AddressAdded,
    AddressRemoved,
};

struct LinkEvent {
    LinkChange change = LinkChange::LinkAdded;
    unsigned index = 0;         // the interface index
    std::string name;           // the link's name, or the address's label; empty when not given
    bool up = false;            // links only: administratively up
    std::uint32_t address = 0;  // addresses only

    bool operator==(const LinkEvent&) const = default;
};

// The link and IPv4 address events in one buffer of rtnetlink messages as one read returns
// them. Other messages (IPv6 addresses, routes, acknowledgements, errors) are passed over, and
// a message or attribute that claims more bytes than the buffer holds ends the reading there:
// nothing past `bytes` is ever read.
std::vector<LinkEvent> ParseLinkMessages(std::span<const std::uint8_t> bytes);

struct LinkSocket {
    long long descriptor = -1;  // non-blocking; -1 when it could not be opened
    std::string failure;        // why not
};

// A socket subscribed to the kernel's link and IPv4 address news. Where there is none (not
// Linux, or refused), the descriptor is -1 and `failure` says why.
LinkSocket OpenLinkSocket();

void CloseLinkSocket(long long descriptor);

// Reads the next batch of messages into `buffer`; returns 0 with `length` set, EAGAIN when
// nothing waits, ENOBUFS when the kernel dropped news for want of room (everything may have
// changed), or another error number. Batches not sent by the kernel itself are read and given
// with length 0.
int ReceiveLinkMessages(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length);

#if defined(_WIN32)
// Windows's news of interfaces and unicast IPv4 addresses (NotifyIpInterfaceChange,
// NotifyUnicastIpAddressChange). The system calls back on threads of its own; each call queues
// its event and sets an event object, which the reading thread waits on and then takes what
// came. Nothing is called back once the object is destroyed.
class LinkNotifications {
public:
    // Subscribed to both kinds of news; null with `failure` set when the system refuses.
    static std::unique_ptr<LinkNotifications> Open(std::string& failure);
    ~LinkNotifications();
    LinkNotifications(const LinkNotifications&) = delete;
    LinkNotifications& operator=(const LinkNotifications&) = delete;

    // The event object (a HANDLE), set while news waits.
    void* Event() const;
    // Everything that came since the last call, in order, and whether news was lost for want of
    // room (everything may have changed); the event object is reset.
    std::vector<LinkEvent> Take(bool& overrun);

    struct State;

private:
    explicit LinkNotifications(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
#endif

// One interface as the host has it now.
struct LinkInterface {
    unsigned index = 0;
    std::string name;
    std::vector<std::uint32_t> addresses;  // its IPv4 addresses, in ascending order

    bool operator==(const LinkInterface&) const = default;
};

// Every interface, IPv4 addresses or not, in ascending order of index; empty when the host
// cannot be asked.
std::vector<LinkInterface> ReadLinkSnapshot();

// The interface index of a link name, an address label ("eth0:1") counting as its link; 0 when
// there is no such link.
unsigned InterfaceIndex(const std::string& name);

// What a socket tied to one adapter is tied to: the address the operator picked, and the
// interface that carried it when the socket was opened.
struct AdapterBinding {
    std::uint32_t address = 0;
    unsigned index = 0;  // 0: not known (the socket could not be opened)
    std::string name;
};

enum class AdapterFollow {
    Keep,     // the socket still reaches the adapter
    Renamed,  // the same interface under a new name: the socket reaches it still
    Gone,     // no interface carries the address and the one tied to is no more
    Rebind,   // another interface (a re-created one, a bridge) carries the address now
};

struct AdapterStep {
    AdapterFollow action = AdapterFollow::Keep;
    unsigned index = 0;  // Renamed, Rebind: the interface to follow
    std::string name;
};

// What the endpoint has to do about its adapter, given the interfaces as they are now. A socket
// is tied to an interface index, not a name, so only an index that no longer carries the
// address (or no longer exists) calls for a new socket; an interface that lost its address but
// is still there (down and up again, an address renewed) keeps the socket it has.
AdapterStep FollowAdapter(const AdapterBinding& bound, const std::vector<LinkInterface>& now);

}  // namespace t55::net
