// The readers' side UDP socket over Winsock: IP_PKTINFO through WSARecvMsg and WSASendMsg.
#include "tools/t55sim/PeerSocket.h"

// Before the Windows headers, which define `interface` as a macro.
#include "net/SocketOptions.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <cerrno>
#include <cstring>

#include "portable/LoopbackWindows.h"

namespace t55::simtool {
namespace {

sockaddr_in SocketAddress(Ipv4Endpoint endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    address.sin_addr.s_addr = htonl(endpoint.address.Value());
    return address;
}

core::Ipv4Address FromNetworkOrder(const in_addr& address) {
    return core::Ipv4Address::FromValue(ntohl(address.s_addr));
}

SOCKET Socket(int fd) {
    return static_cast<SOCKET>(fd);
}

// Winsock has WSARecvMsg only as an extension, asked of a socket.
LPFN_WSARECVMSG ReceiveMessageCall(SOCKET socket) {
    static LPFN_WSARECVMSG call = nullptr;
    if (call == nullptr) {
        GUID id = WSAID_WSARECVMSG;
        DWORD bytes = 0;
        if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &call,
                       sizeof call, &bytes, nullptr, nullptr) != 0) {
            call = nullptr;
        }
    }
    return call;
}

int LastError() {
    return portable::ErrnoOfWinsock(::WSAGetLastError());
}

}  // namespace

std::string EndpointText(Ipv4Endpoint endpoint) {
    return endpoint.address.Text() + ":" + std::to_string(endpoint.port);
}

PeerSocket::~PeerSocket() {
    if (fd_ >= 0) {
        ::closesocket(Socket(fd_));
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
        const std::string message = what + ": " + std::strerror(LastError());
        ::closesocket(Socket(fd_));
        fd_ = -1;
        return message;
    };
    const DWORD on = 1;
    if (::setsockopt(Socket(fd_), IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        return fail("cannot ask for datagram destinations");
    }
    if (ReceiveMessageCall(Socket(fd_)) == nullptr) {
        return fail("cannot read datagram destinations (no WSARecvMsg)");
    }
    sockaddr_in bound{};
    int length = sizeof bound;
    if (::getsockname(Socket(fd_), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return fail("cannot read the bound port");
    }
    local_ = {FromNetworkOrder(bound.sin_addr), ntohs(bound.sin_port)};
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
    WSABUF part{static_cast<ULONG>(bytes.size()),
                reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()))};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&destination);
    message.namelen = sizeof destination;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    if (from) {
        // The source address of the datagram: ipi_addr on Windows.
        message.Control = {sizeof control, control};
        WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
        IN_PKTINFO info{};
        info.ipi_addr.s_addr = htonl(from->Value());
        std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
    }
    DWORD sent = 0;
    if (::WSASendMsg(Socket(fd_), &message, 0, &sent, nullptr, nullptr) == 0) {
        return 0;
    }
    return LastError();
}

int PeerSocket::Receive(std::span<std::uint8_t> buffer, ReceivedDatagram& got) {
    sockaddr_in source{};
    WSABUF part{static_cast<ULONG>(buffer.size()), reinterpret_cast<char*>(buffer.data())};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&source);
    message.namelen = sizeof source;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control = {sizeof control, control};
    DWORD size = 0;
    bool truncated = false;
    if (ReceiveMessageCall(Socket(fd_))(Socket(fd_), &message, &size, nullptr, nullptr) != 0) {
        const int error = ::WSAGetLastError();
        if (error != WSAEMSGSIZE) {
            return portable::ErrnoOfWinsock(error);
        }
        // Cut to the buffer, as MSG_TRUNC says on Linux.
        truncated = true;
        size = static_cast<DWORD>(buffer.size());
    }
    got = {};
    got.from = {FromNetworkOrder(source.sin_addr), ntohs(source.sin_port)};
    got.to = local_.address;
    got.size = size;
    got.truncated = truncated || (message.dwFlags & MSG_TRUNC) != 0;
    for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
         header = WSA_CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            got.to = FromNetworkOrder(info.ipi_addr);  // the header's destination
        }
    }
    return 0;
}

}  // namespace t55::simtool
