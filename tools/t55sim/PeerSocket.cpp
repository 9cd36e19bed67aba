// The readers' side UDP socket over POSIX and Linux (IP_PKTINFO).
#include "tools/t55sim/PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/SocketOptions.h"

namespace t55::simtool {
namespace {

in_addr_t NetworkOrder(core::Ipv4Address address) {
    return htonl(address.Value());
}

core::Ipv4Address FromNetworkOrder(in_addr_t address) {
    return core::Ipv4Address::FromValue(ntohl(address));
}

sockaddr_in SocketAddress(Ipv4Endpoint endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = NetworkOrder(endpoint.address);
    return address;
}

// Room for one IP_PKTINFO control message, aligned as the kernel expects.
union PktinfoControl {
    char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
    cmsghdr align;
};

}  // namespace

std::string EndpointText(Ipv4Endpoint endpoint) {
    return endpoint.address.Text() + ":" + std::to_string(endpoint.port);
}

PeerSocket::~PeerSocket() {
    // The descriptor is -1 before Open() and again after a failure inside it, so nothing is closed
    // twice.
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string PeerSocket::Open(Ipv4Endpoint local) {
    // No address sharing and broadcast on, as the console's own endpoint opens its socket.
    const net::OpenedSocket opened = net::OpenUdpSocket(local.address.Value(), local.port, {});
    if (opened.failure != net::BindFailure::None) {
        return "cannot bind " + EndpointText(local) + ": " + opened.message;
    }
    fd_ = static_cast<int>(opened.descriptor);
    const auto fail = [this](const std::string& what) {
        // Built before close(), which may overwrite errno.
        const std::string message = what + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return message;
    };
    const int on = 1;
    // Without this option received datagrams carry no destination, and Receive() would report the
    // bound address for each of them.
    if (setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
        return fail("cannot ask for datagram destinations");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return fail("cannot read the bound port");
    }
    local_ = {FromNetworkOrder(bound.sin_addr.s_addr), ntohs(bound.sin_port)};
    return {};
}

int PeerSocket::RequestReceiveBuffer(int bytes) {
    return net::RequestReceiveBuffer(fd_, bytes);
}

Ipv4Endpoint PeerSocket::Local() const {
    return local_;
}

int PeerSocket::Send(std::span<const std::uint8_t> bytes, Ipv4Endpoint to,
                     std::optional<core::Ipv4Address> from) {
    sockaddr_in destination = SocketAddress(to);
    // iovec has no const form; sendmsg() only reads from the buffer.
    iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_name = &destination;
    message.msg_namelen = sizeof destination;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    PktinfoControl control{};
    // With no source given, msg_control stays null and the kernel picks the address.
    if (from) {
        // ipi_spec_dst is the source address; with no interface given the kernel routes by it,
        // which also sends a limited broadcast out of the interface that holds that address.
        message.msg_control = control.bytes;
        message.msg_controllen = sizeof control.bytes;
        // CMSG_FIRSTHDR works from msg_control and msg_controllen, so both have to be set first.
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts: on 64-bit Linux, 12
        // bytes of data behind a 16-byte header make 28 against 32.
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst.s_addr = NetworkOrder(*from);
        // Copied bytewise, because CMSG_DATA is not guaranteed to be aligned for an in_pktinfo.
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    for (;;) {
        // A datagram goes out whole or not at all, so any count that is not negative means
        // success. Only an interrupted call is repeated here; EAGAIN and ENOBUFS go back to the
        // caller, which decides how to wait.
        if (sendmsg(fd_, &message, MSG_NOSIGNAL) >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int PeerSocket::Receive(std::span<std::uint8_t> buffer, ReceivedDatagram& got) {
    sockaddr_in source{};
    iovec part{buffer.data(), buffer.size()};
    PktinfoControl control{};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof control.bytes;
    ssize_t size = -1;
    do {
        size = recvmsg(fd_, &message, 0);
    } while (size < 0 && errno == EINTR);
    if (size < 0) {
        return errno;
    }
    // Cleared so that a reused structure keeps nothing from an earlier datagram. After a failure
    // it is left as it was.
    got = {};
    got.from = {FromNetworkOrder(source.sin_addr.s_addr), ntohs(source.sin_port)};
    // Stands only if the loop below finds no IP_PKTINFO message.
    got.to = local_.address;
    got.size = static_cast<std::size_t>(size);
    // recvmsg() returns the number of bytes stored, not the datagram's full length, so a cut
    // datagram shows only in this flag.
    got.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            // ipi_addr is the header's destination (a broadcast stays a broadcast);
            // ipi_spec_dst would be the local address the kernel would answer from.
            got.to = FromNetworkOrder(info.ipi_addr.s_addr);
        }
    }
    return 0;
}

}  // namespace t55::simtool
