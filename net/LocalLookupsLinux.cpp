// The local look-ups' Linux back end: the resolver for the host's own name, the probe datagram
// that makes the kernel resolve a neighbour, and the kernel's neighbour table (/proc/net/arp).
#if defined(__linux__)

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "net/LocalLookups.h"

namespace t55::net {

namespace {

// The discard service: whatever host answers the neighbour request, the datagram itself is
// thrown away (or answered with a port-unreachable notice that nobody reads).
constexpr std::uint16_t kDiscardPort = 9;
constexpr std::string_view kNeighbourTablePath = "/proc/net/arp";

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

ResolverAnswer QueryHostAddresses() {
    ResolverAnswer answer;
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        answer.Failure = std::string("读不到本地电脑的主机名（") + std::strerror(errno) + "）";
        return answer;
    }
    answer.HostName = name.data();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address rather than one per socket type
    addrinfo* found = nullptr;
    const int status = getaddrinfo(answer.HostName.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        const char* reason = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
        answer.Failure = "主机名“" + answer.HostName + "”无法解析（" + reason + "）";
        return answer;
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> owner(found);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        ResolvedAddress resolved;
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
            entry->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in address{};
            std::memcpy(&address, entry->ai_addr, sizeof address);
            resolved.Family = AddressFamily::Ipv4;
            resolved.Ipv4 = core::Ipv4Address::FromValue(ntohl(address.sin_addr.s_addr));
        } else if (entry->ai_family == AF_INET6) {
            resolved.Family = AddressFamily::Ipv6;
        }
        answer.Addresses.push_back(resolved);
    }
    return answer;
}

bool SendNeighbourProbe(const core::Ipv4Address& address) {
    const Socket probe(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (probe.Fd() < 0) {
        return false;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kDiscardPort);
    target.sin_addr.s_addr = htonl(address.Value());
    const std::uint8_t payload = 0;
    for (;;) {
        const ssize_t sent = sendto(probe.Fd(), &payload, sizeof payload, 0,
                                    reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent >= 0) {
            return true;
        }
        if (errno != EINTR) {
            // No route, or a broadcast address refused without SO_BROADCAST.
            return false;
        }
    }
}

std::optional<std::string> ReadNeighbourTable() {
    std::ifstream file{std::string(kNeighbourTablePath), std::ios::binary};
    if (!file) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace t55::net

#endif  // __linux__
