// Socket and interface calls over POSIX and Linux.
#include <ifaddrs.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/SocketOptions.h"

namespace t55::net {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

// Walks the host's IPv4 addresses; `visit` returns true to stop.
template <class Visit>
void ForEachIpv4Entry(Visit visit) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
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
        return false;
    });
    return addresses;
}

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
        networks.push_back({Ipv4Of(entry.ifa_addr), Ipv4Of(entry.ifa_netmask),
                            entry.ifa_name == nullptr ? std::string() : entry.ifa_name});
        return false;
    });
    return networks;
}

OpenedSocket OpenUdpSocket(std::uint32_t address, std::uint16_t port, const std::string& device) {
    OpenedSocket result;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        result.failure = BindFailure::Other;
        result.message = SystemText(errno);
        return result;
    }
    const auto fail = [&](BindFailure failure, int error) {
        result.failure = failure;
        result.message = SystemText(error);
        close(fd);
        return result;
    };
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        return fail(BindFailure::Other, errno);
    }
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
        const int error = errno;
        return fail(error == EADDRINUSE ? BindFailure::AddressInUse : BindFailure::Other, error);
    }
    result.descriptor = fd;
    return result;
}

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

int RequestReceiveBuffer(long long descriptor, int bytes) {
    return RequestBuffer(static_cast<int>(descriptor), SO_RCVBUFFORCE, SO_RCVBUF, bytes) / 2;
}

int RequestSendBuffer(long long descriptor, int bytes) {
    return RequestBuffer(static_cast<int>(descriptor), SO_SNDBUFFORCE, SO_SNDBUF, bytes);
}

std::optional<std::uint32_t> SystemDroppedDatagrams(long long descriptor) {
    // The socket's drop counter (sk_drops), the figure /proc/net/udp shows as "drops".
    std::uint32_t meminfo[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof meminfo;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_MEMINFO, meminfo, &length) != 0 ||
        length < (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return meminfo[SK_MEMINFO_DROPS];
}

std::uint64_t DatagramsOfOtherInterfaces(long long) {
    return 0;  // SO_BINDTODEVICE keeps them out of the socket
}

long long QueuedSendBytes(long long descriptor) {
    // For UDP this is every byte still charged to the socket's send buffer (sk_wmem_alloc):
    // datagrams in the device queues and those parked until a neighbour answers.
    int queued = 0;
    if (ioctl(static_cast<int>(descriptor), SIOCOUTQ, &queued) != 0) {
        return -1;
    }
    return queued;
}

int SendDatagramNow(long long descriptor, std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) {
    const sockaddr_in to = SocketAddress(address, port);
    for (;;) {
        if (sendto(static_cast<int>(descriptor), bytes.data(), bytes.size(),
                   MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) >= 0) {
            return 0;
        }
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
    const sockaddr_in protocolAddress = SocketAddress(address, 0);
    std::memcpy(&request.arp_pa, &protocolAddress, sizeof protocolAddress);
    if (interface.empty() || interface.size() >= sizeof request.arp_dev) {
        return NeighbourState::Unknown;
    }
    std::memcpy(request.arp_dev, interface.c_str(), interface.size() + 1);
    if (ioctl(static_cast<int>(descriptor), SIOCGARP, &request) != 0) {
        return errno == ENXIO ? NeighbourState::Unasked : NeighbourState::Unknown;
    }
    // The system marks an entry complete while its address is valid: reachable, stale, delay,
    // probe, permanent; an entry still asking or that failed is not.
    return (request.arp_flags & ATF_COM) != 0 ? NeighbourState::Resolved : NeighbourState::Asking;
}

int SendDatagramTo(long long descriptor, std::uint32_t address, std::uint16_t port,
                   std::span<const std::uint8_t> bytes, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(descriptor);
    const sockaddr_in to = SocketAddress(address, port);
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
        if (error != EAGAIN && error != EWOULDBLOCK && error != ENOBUFS) {
            return error;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0) {
            return error;
        }
        // A full send queue says when it has room again; a full device queue does not, so
        // that is tried again after a moment.
        pollfd writable{fd, POLLOUT, 0};
        const int wait = error == ENOBUFS ? 1 : static_cast<int>(left);
        if (poll(&writable, 1, wait) < 0 && errno != EINTR) {
            return errno;
        }
    }
}

int ReceiveDatagramFrom(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length,
                        std::uint32_t& fromAddress, std::uint16_t& fromPort) {
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(static_cast<int>(descriptor), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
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

struct ReceiveBatch::Slots {
    std::size_t slotBytes = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<iovec> vectors;
    std::vector<sockaddr_in> senders;
    std::vector<mmsghdr> headers;
};

ReceiveBatch::ReceiveBatch(std::size_t capacity, std::size_t slotBytes)
    : slots_(std::make_unique<Slots>()) {
    Slots& s = *slots_;
    s.slotBytes = slotBytes;
    s.bytes.resize(capacity * slotBytes);
    s.vectors.resize(capacity);
    s.senders.resize(capacity);
    s.headers.resize(capacity);
    for (std::size_t i = 0; i < capacity; ++i) {
        s.vectors[i] = {s.bytes.data() + i * slotBytes, slotBytes};
    }
}

ReceiveBatch::~ReceiveBatch() = default;

std::size_t ReceiveBatch::Capacity() const {
    return slots_->headers.size();
}

int ReceiveBatch::Read(long long descriptor, std::size_t& count) {
    Slots& s = *slots_;
    count = 0;
    // The kernel writes the lengths and the address sizes back: set afresh for every read.
    for (std::size_t i = 0; i < s.headers.size(); ++i) {
        msghdr& header = s.headers[i].msg_hdr;
        header = {};
        header.msg_name = &s.senders[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &s.vectors[i];
        header.msg_iovlen = 1;
        s.headers[i].msg_len = 0;
    }
    for (;;) {
        // MSG_TRUNC makes each length the datagram's whole length, also beyond its slot.
        const int got =
            recvmmsg(static_cast<int>(descriptor), s.headers.data(),
                     static_cast<unsigned>(s.headers.size()), MSG_DONTWAIT | MSG_TRUNC, nullptr);
        if (got >= 0) {
            count = static_cast<std::size_t>(got);
            return count == 0 ? EAGAIN : 0;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
    }
}

std::span<const std::uint8_t> ReceiveBatch::Bytes(std::size_t i) const {
    const Slots& s = *slots_;
    return {s.bytes.data() + i * s.slotBytes, std::min<std::size_t>(Length(i), s.slotBytes)};
}

std::size_t ReceiveBatch::Length(std::size_t i) const {
    return slots_->headers[i].msg_len;
}

std::uint32_t ReceiveBatch::Address(std::size_t i) const {
    const sockaddr_in& from = slots_->senders[i];
    return from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
}

std::uint16_t ReceiveBatch::Port(std::size_t i) const {
    const sockaddr_in& from = slots_->senders[i];
    return from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
}

struct SendBatch::Slots {
    struct Entry {
        std::size_t offset = 0;
        std::size_t size = 0;
        sockaddr_in to{};
    };
    std::vector<std::uint8_t> bytes;
    std::vector<Entry> entries;
    std::vector<iovec> vectors;
    std::vector<mmsghdr> headers;
};

SendBatch::SendBatch() : slots_(std::make_unique<Slots>()) {}

SendBatch::~SendBatch() = default;

void SendBatch::Add(std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) {
    Slots& s = *slots_;
    s.entries.push_back({s.bytes.size(), bytes.size(), SocketAddress(address, port)});
    s.bytes.insert(s.bytes.end(), bytes.begin(), bytes.end());
}

std::size_t SendBatch::Size() const {
    return slots_->entries.size();
}

std::span<const std::uint8_t> SendBatch::Bytes(std::size_t i) const {
    const Slots::Entry& entry = slots_->entries[i];
    return {slots_->bytes.data() + entry.offset, entry.size};
}

std::uint32_t SendBatch::Address(std::size_t i) const {
    return ntohl(slots_->entries[i].to.sin_addr.s_addr);
}

std::uint16_t SendBatch::Port(std::size_t i) const {
    return ntohs(slots_->entries[i].to.sin_port);
}

int SendBatch::Send(long long descriptor, std::size_t first, std::size_t& sent) {
    Slots& s = *slots_;
    sent = 0;
    const std::size_t count = s.entries.size() - first;
    if (count == 0) {
        return 0;
    }
    // Built only now: the bytes may have moved while datagrams were added.
    s.vectors.resize(count);
    s.headers.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        Slots::Entry& entry = s.entries[first + i];
        s.vectors[i] = {s.bytes.data() + entry.offset, entry.size};
        msghdr& header = s.headers[i].msg_hdr;
        header = {};
        header.msg_name = &entry.to;
        header.msg_namelen = sizeof entry.to;
        header.msg_iov = &s.vectors[i];
        header.msg_iovlen = 1;
        s.headers[i].msg_len = 0;
    }
    for (;;) {
        // Stops at the first datagram the system refuses; the count says how far it got.
        const int done = sendmmsg(static_cast<int>(descriptor), s.headers.data(),
                                  static_cast<unsigned>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (done > 0) {
            sent = static_cast<std::size_t>(done);
            return 0;
        }
        if (done == 0) {
            return EAGAIN;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
    }
}

void SendBatch::Clear() {
    slots_->entries.clear();
    slots_->bytes.clear();
}

std::string SystemErrorText(int error) {
    return SystemText(error);
}

}  // namespace t55::net
