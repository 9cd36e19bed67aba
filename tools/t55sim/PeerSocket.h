// The readers' side UDP socket: one port for many local addresses, with each datagram's
// destination learnt on receipt and its source address chosen on sending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/Ipv4Address.h"

namespace t55::simtool {

inline constexpr core::Ipv4Address kLimitedBroadcast{255, 255, 255, 255};

// An address and a port, the port in host order.
struct Ipv4Endpoint {
    core::Ipv4Address address;
    std::uint16_t port = 0;
};

// "10.55.0.7:39169", as failures name an endpoint.
std::string EndpointText(Ipv4Endpoint endpoint);

struct ReceivedDatagram {
    Ipv4Endpoint from;
    core::Ipv4Address to;  // the address the sender aimed at: tells a broadcast from a unicast
    std::size_t size = 0;
    bool truncated = false;
};

class PeerSocket {
public:
    PeerSocket() = default;
    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    // Opens a non-blocking socket bound to `local` without address sharing, so that a second
    // program on the port fails instead of silently taking the unicast datagrams. Gives the
    // failure as a sentence ("cannot bind 0.0.0.0:39169: Address already in use"), or empty.
    std::string Open(Ipv4Endpoint local);

    // Asks for `bytes` of receive buffer, past the kernel's cap for ordinary programs where the
    // process may (CAP_NET_ADMIN), and returns the usable size granted.
    int RequestReceiveBuffer(int bytes);

    // The bound address and port; the port is the kernel's choice when 0 was asked for.
    Ipv4Endpoint Local() const;
    int Descriptor() const { return fd_; }

    // Sends one datagram; `from` picks the source address (any of the host's), otherwise the
    // kernel chooses. The source port is always the bound one. Gives 0 or the errno.
    int Send(std::span<const std::uint8_t> bytes, Ipv4Endpoint to,
             std::optional<core::Ipv4Address> from);

    // Takes the next queued datagram into `buffer`. Gives 0 or the errno (EAGAIN: none queued).
    int Receive(std::span<std::uint8_t> buffer, ReceivedDatagram& got);

private:
    int fd_ = -1;
    Ipv4Endpoint local_;
};

}  // namespace t55::simtool
