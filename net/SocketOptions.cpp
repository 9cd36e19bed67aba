// Socket and interface calls over POSIX and Linux.
#include "net/SocketOptions.h"

#include <ifaddrs.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace t55::net {

namespace {

// Copied into a string at once, because a later strerror call may overwrite the text it returned.
std::string SystemText(int error) {
    return std::strerror(error);
}

// Walks the host's IPv4 addresses; `visit` returns true to stop.
template <class Visit>
void ForEachIpv4Entry(Visit visit) {
    ifaddrs* list = nullptr;
    // On failure nothing is visited, so callers end up with an empty list or name.
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address is listed with a null pointer here, so that is tested
        // before the family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // Leaves the loop instead of returning, so the list is still freed. The entry and its name
        // die with the list: a visitor must copy what it keeps.
        if (visit(*entry)) {
            break;
        }
    }
    freeifaddrs(list);
}

std::uint32_t Ipv4Of(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return ntohl(in.sin_addr.s_addr);
}

template <class Visit>
void ForEachIpv4(Visit visit) {
    ForEachIpv4Entry(
        [&](const ifaddrs& entry) { return visit(Ipv4Of(entry.ifa_addr), entry.ifa_name); });
}

// Takes host order and stores network order, the counterpart of Ipv4Of; the rest of the structure
// stays zero.
sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    return to;
}

}  // namespace

std::vector<std::uint32_t> LocalIpv4Addresses() {
    std::vector<std::uint32_t> addresses;
    ForEachIpv4([&addresses](std::uint32_t address, const char*) {
        addresses.push_back(address);
        // False keeps the walk going, so an interface with several addresses contributes each of
        // them.
        return false;
    });
    return addresses;
}

// Takes the first interface that carries the address; an empty name means that none does.
std::string InterfaceForAddress(std::uint32_t address) {
    std::string name;
    ForEachIpv4([&](std::uint32_t candidate, const char* interfaceName) {
        if (candidate != address || interfaceName == nullptr) {
            return false;
        }
        name = interfaceName;
        return true;
    });
    return name;
}

std::vector<LocalNetwork> LocalIpv4Networks() {
    std::vector<LocalNetwork> networks;
    ForEachIpv4Entry([&networks](const ifaddrs& entry) {
        // A missing netmask becomes 0, and a missing name an empty string.
        networks.push_back({Ipv4Of(entry.ifa_addr), Ipv4Of(entry.ifa_netmask),
                            entry.ifa_name == nullptr ? std::string() : entry.ifa_name});
        return false;
    });
    return networks;
}

OpenedSocket OpenUdpSocket(std::uint32_t address, std::uint16_t port, const std::string& device) {
    OpenedSocket result;
    // Non-blocking and close-on-exec are set as the socket is created, so no child process started
    // in between can inherit it.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.failure = BindFailure::Other;
        result.message = SystemText(errno);
        return result;
    }
    // Every failure after creation goes through here, so the descriptor is closed and the result
    // keeps no socket. The error comes in by value, since close may change errno.
    const auto fail = [&](BindFailure failure, int error) {
        result.failure = failure;
        result.message = SystemText(error);
        close(fd);
        return result;
    };
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return fail(BindFailure::Other, errno);
    }
    // Tied before the bind, so the port is at no time open on other interfaces. An empty name
    // leaves the socket untied.
    if (!device.empty() && setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                                      static_cast<socklen_t>(device.size())) != 0) {
        return fail(BindFailure::DeviceRefused, errno);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(address);
    // No SO_REUSEADDR: with it a second program could bind the same port and take the reports.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved once, as it both picks the failure kind and supplies the text.
        const int error = errno;
        return fail(error == EADDRINUSE ? BindFailure::AddressInUse : BindFailure::Other, error);
    }
    // From here the caller owns the socket and releases it with CloseSocket.
    result.descriptor = fd;
    return result;
}

// Accepts -1, the mark of a closed endpoint, and does nothing then.
void CloseSocket(long long descriptor) {
    if (descriptor >= 0) {
        close(static_cast<int>(descriptor));
    }
}

namespace {

// Asks for a buffer of `bytes`: the forcing option passes the kernel's cap where the process has
// CAP_NET_ADMIN, everyone else gets the plain option, which the kernel caps. Returns the size
// the kernel reports, twice the usable size (it counts its own bookkeeping), or 0.
int RequestBuffer(int fd, int forceOption, int option, int bytes) {
    if (setsockopt(fd, SOL_SOCKET, forceOption, &bytes, sizeof bytes) != 0) {
        // The result is not looked at: the size read back below tells what was really granted.
        setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof bytes);
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    if (getsockopt(fd, SOL_SOCKET, option, &granted, &length) != 0) {
        return 0;
    }
    return granted;
}

}  // namespace

// Halved to the usable size: a request for 4 MiB granted in full is reported by the kernel as 8
// MiB and returned as 4 MiB. A failed query gives 0.
int RequestReceiveBuffer(long long descriptor, int bytes) {
    return RequestBuffer(static_cast<int>(descriptor), SO_RCVBUFFORCE, SO_RCVBUF, bytes) / 2;
}

// Left in the kernel's doubled count, unlike the receive size, because QueuedSendBytes reports in
// that count as well and the two can be compared directly.
int RequestSendBuffer(long long descriptor, int bytes) {
    return RequestBuffer(static_cast<int>(descriptor), SO_SNDBUFFORCE, SO_SNDBUF, bytes);
}

long long QueuedSendBytes(long long descriptor) {
    // For UDP this is every byte still charged to the socket's send buffer (sk_wmem_alloc):
    // datagrams in the device queues and those parked until a neighbour answers.
    int queued = 0;
    // A failed query gives -1, which stays distinct from an empty queue, 0.
    if (ioctl(static_cast<int>(descriptor), SIOCOUTQ, &queued) != 0) {
        return -1;
    }
    return queued;
}

// One attempt that does not wait: 0 when the system took the datagram, else the error number. A
// full send buffer comes back as EAGAIN.
int SendDatagramNow(long long descriptor, std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) {
    const sockaddr_in to = SocketAddress(address, port);
    for (;;) {
        if (sendto(static_cast<int>(descriptor), bytes.data(), bytes.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) >= 0) {
            return 0;
        }
        // An interrupted call sent nothing, so it is repeated; both names for "would block" are
        // folded into EAGAIN so that callers test one value.
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
    }
}

NeighbourState NeighbourOf(long long descriptor, std::uint32_t address,
                           const std::string& interface) {
    // One look-up in the system's ARP table: far cheaper than a dump of the neighbour table
    // over netlink, and enough to tell an answered neighbour from one still being asked.
    arpreq request{};
    // The table is keyed by address alone, so the port is left at 0.
    const sockaddr_in protocolAddress = SocketAddress(address, 0);
    std::memcpy(&request.arp_pa, &protocolAddress, sizeof protocolAddress);
    // The name must fit with its terminating zero, hence >= rather than >. Without a usable name
    // there is no table to ask, and Unknown lets the reply pass the budget uncounted.
    if (interface.empty() || interface.size() >= sizeof request.arp_dev) {
        return NeighbourState::Unknown;
    }
    std::memcpy(request.arp_dev, interface.c_str(), interface.size() + 1);
    // ENXIO means the table has no entry, so the host was not asked yet; other errors say nothing
    // about the neighbour.
    if (ioctl(static_cast<int>(descriptor), SIOCGARP, &request) != 0) {
        return errno == ENXIO ? NeighbourState::Unasked : NeighbourState::Unknown;
    }
    // The system marks an entry complete while its address is valid: reachable, stale, delay,
    // probe, permanent; an entry still asking or that failed is not.
    return (request.arp_flags & ATF_COM) != 0 ? NeighbourState::Resolved : NeighbourState::Asking;
}

// The waiting counterpart of SendDatagramNow: it retries while queues are full until `patience`
// runs out. It can block the calling thread for that long.
int SendDatagramTo(long long descriptor, std::uint32_t address, std::uint16_t port,
                   std::span<const std::uint8_t> bytes, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(descriptor);
    const sockaddr_in to = SocketAddress(address, port);
    // One deadline for the whole call, so retries and interruptions do not extend the patience.
    const Clock::time_point giveUp = Clock::now() + patience;
    for (;;) {
        if (sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) {
            return 0;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        // Only full queues are worth waiting for; other errors go back at once.
        if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS) {
            return error;
        }
        // Rounded up: with 0.3 ms left, rounding down would give a poll of 0 ms and a busy loop
        // until the deadline.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        // Checked after a try, so a patience of zero still makes one attempt. The caller gets the
        // error of the last try.
        if (left <= 0) {
            return error;
        }
        // A full send queue says when it has room again; a full device queue does not, so
        // that is tried again after a moment.
        pollfd writable{fd, POLLOUT, 0};
        const int wait = error == ENOBUFS ? 1 : static_cast<int>(left);
        // Whether the poll ended by room, timeout or a signal, the loop goes round and the next
        // send decides.
        if (poll(&writable, 1, wait) < 0 && errno != EINTR) {
            return errno;
        }
    }
}

// Reads one datagram; on an error the output parameters are left untouched. `length` is at most
// the buffer's size, since a longer datagram is cut to fit.
int ReceiveDatagramFrom(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length,
                        std::uint32_t& fromAddress, std::uint16_t& fromPort) {
    for (;;) {
        sockaddr_in from{};
        // The kernel overwrites this with the size it stored, so it is set again for each try.
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(static_cast<int>(descriptor), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Zero counts as success: an empty datagram is valid in UDP and does not mean the peer
        // closed.
        if (got >= 0) {
            length = static_cast<std::size_t>(got);
            fromAddress = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
            fromPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
            return 0;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
    }
}

std::string SystemErrorText(int error) {
    return SystemText(error);
}

}  // namespace t55::net
