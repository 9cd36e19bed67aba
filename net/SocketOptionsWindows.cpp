// Socket and interface calls over Winsock and the IP helper. Where Windows has no call of its
// own the functions say so as SocketOptions.h describes (no drop counter, no count of the bytes
// queued), and where it has no batched call the batches are read and sent one datagram a call.
#if defined(_WIN32)

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "net/HostWindows.h"
#include "net/SocketOptions.h"
#include "net/WindowsHeaders.h"

namespace t55::net {

namespace {

SOCKET SocketOf(long long descriptor) {
    return static_cast<SOCKET>(descriptor);
}

// Winsock's error codes as the error numbers the callers tell apart; any other code is given
// as it is (all of them lie above the C library's numbers).
struct ErrorPair {
    int wsa;
    int number;
};
constexpr ErrorPair kErrors[] = {
    {WSAEWOULDBLOCK, EAGAIN},          {WSAENOBUFS, ENOBUFS},       {WSAEINTR, EINTR},
    {WSAEOPNOTSUPP, EOPNOTSUPP},       {WSAENOTSOCK, EBADF},        {WSAEADDRINUSE, EADDRINUSE},
    {WSAEMSGSIZE, EMSGSIZE},           {WSAECONNRESET, ECONNRESET}, {WSAENETUNREACH, ENETUNREACH},
    {WSAEHOSTUNREACH, EHOSTUNREACH},   {WSAEACCES, EACCES},         {WSAEINVAL, EINVAL},
    {WSAEADDRNOTAVAIL, EADDRNOTAVAIL}, {WSAENETDOWN, ENETDOWN},
};

int NumberOf(int wsa) {
    for (const ErrorPair& pair : kErrors) {
        if (pair.wsa == wsa) {
            return pair.number;
        }
    }
    return wsa;
}

int LastError() {
    return NumberOf(WSAGetLastError());
}

std::string SystemText(int error) {
    for (const ErrorPair& pair : kErrors) {
        if (pair.number == error) {
            return windowsnet::SystemMessage(static_cast<unsigned long>(pair.wsa));
        }
    }
    if (error >= WSABASEERR) {
        return windowsnet::SystemMessage(static_cast<unsigned long>(error));
    }
    return std::strerror(error);
}

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    to.sin_port = htons(port);
    return to;
}

// A socket tied to an interface. Windows ties only the interface a datagram leaves by
// (IP_UNICAST_IF) and hands the socket what comes in on every interface, so each datagram's
// arrival (IP_PKTINFO) is checked and one of another interface passed over, as the Linux tie
// never lets it reach the socket.
struct Tie {
    unsigned index = 0;
    std::uint64_t passedOver = 0;
};

std::mutex tiesMutex;
std::map<SOCKET, Tie> ties;

unsigned TiedIndex(SOCKET socket) {
    const std::lock_guard lock(tiesMutex);
    const auto found = ties.find(socket);
    return found == ties.end() ? 0 : found->second.index;
}

void CountPassedOver(SOCKET socket) {
    const std::lock_guard lock(tiesMutex);
    if (const auto found = ties.find(socket); found != ties.end()) {
        ++found->second.passedOver;
    }
}

LPFN_WSARECVMSG ReceiveMessageCall(SOCKET socket) {
    // The same provider serves every IPv4 UDP socket: asked once.
    static const LPFN_WSARECVMSG call = [socket] {
        LPFN_WSARECVMSG found = nullptr;
        GUID id = WSAID_WSARECVMSG;
        DWORD bytes = 0;
        if (WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &found,
                     sizeof found, &bytes, nullptr, nullptr) != 0) {
            return LPFN_WSARECVMSG{nullptr};
        }
        return found;
    }();
    return call;
}

// Reads one datagram into `data`; a datagram cut to the room given counts as that long. On a
// tied socket datagrams that came in on another interface are passed over and the next one is
// read. Returns 0, EAGAIN when none waits, or an error number.
int ReceiveOne(SOCKET socket, unsigned tied, char* data, std::size_t room, std::size_t& length,
               sockaddr_in& from) {
    const LPFN_WSARECVMSG receiveMessage = tied == 0 ? nullptr : ReceiveMessageCall(socket);
    for (;;) {
        from = {};
        if (receiveMessage == nullptr) {
            int fromLength = sizeof from;
            const int got = recvfrom(socket, data, static_cast<int>(room), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got != SOCKET_ERROR) {
                length = static_cast<std::size_t>(got);
                return 0;
            }
            if (WSAGetLastError() == WSAEMSGSIZE) {
                length = room;
                return 0;
            }
            return LastError();
        }
        WSABUF buffer{static_cast<ULONG>(room), data};
        alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
        WSAMSG message{};
        message.name = reinterpret_cast<sockaddr*>(&from);
        message.namelen = sizeof from;
        message.lpBuffers = &buffer;
        message.dwBufferCount = 1;
        message.Control = {sizeof control, control};
        DWORD got = 0;
        if (receiveMessage(socket, &message, &got, nullptr, nullptr) == SOCKET_ERROR) {
            if (WSAGetLastError() != WSAEMSGSIZE) {
                return LastError();
            }
            got = static_cast<DWORD>(room);
        }
        unsigned arrival = 0;
        for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
             header = WSA_CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
                IN_PKTINFO info{};
                std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
                arrival = info.ipi_ifindex;
            }
        }
        if (arrival != 0 && arrival != tied) {
            CountPassedOver(socket);
            continue;
        }
        length = got;
        return 0;
    }
}

std::vector<windowsnet::HostInterface> InterfacesOrNone() {
    try {
        return windowsnet::ReadHostInterfaces();
    } catch (const AdapterQueryError&) {
        return {};
    }
}

std::uint32_t MaskValue(unsigned prefixLength) {
    const unsigned bits = std::min(prefixLength, 32U);
    return bits == 0 ? 0U : 0xFFFFFFFFU << (32U - bits);
}

}  // namespace

std::vector<std::uint32_t> LocalIpv4Addresses() {
    std::vector<std::uint32_t> addresses;
    for (const windowsnet::HostInterface& host : InterfacesOrNone()) {
        for (const AdapterRecord::Ipv4Entry& entry : host.Record.Ipv4) {
            addresses.push_back(entry.Address.Value());
        }
    }
    return addresses;
}

std::string InterfaceForAddress(std::uint32_t address) {
    for (const windowsnet::HostInterface& host : InterfacesOrNone()) {
        for (const AdapterRecord::Ipv4Entry& entry : host.Record.Ipv4) {
            if (entry.Address.Value() == address) {
                return host.Name;
            }
        }
    }
    return {};
}

std::vector<LocalNetwork> LocalIpv4Networks() {
    std::vector<LocalNetwork> networks;
    for (const windowsnet::HostInterface& host : InterfacesOrNone()) {
        for (const AdapterRecord::Ipv4Entry& entry : host.Record.Ipv4) {
            networks.push_back({entry.Address.Value(), MaskValue(entry.PrefixLength), host.Name});
        }
    }
    return networks;
}

OpenedSocket OpenUdpSocket(std::uint32_t address, std::uint16_t port, const std::string& device) {
    OpenedSocket result;
    if (!windowsnet::EnsureWinsock()) {
        result.failure = BindFailure::Other;
        result.message = "Winsock cannot be started";
        return result;
    }
    const SOCKET socket =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        result.failure = BindFailure::Other;
        result.message = SystemText(LastError());
        return result;
    }
    const auto fail = [&](BindFailure failure, const std::string& message) {
        result.failure = failure;
        result.message = message;
        closesocket(socket);
        return result;
    };
    if (!windowsnet::MakeNonBlocking(socket)) {
        return fail(BindFailure::Other, SystemText(LastError()));
    }
    const BOOL on = TRUE;
    if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
        return fail(BindFailure::Other, SystemText(LastError()));
    }
    // A port-unreachable notice for an earlier send would otherwise fail the next read.
    BOOL reportResets = FALSE;
    DWORD returned = 0;
    WSAIoctl(socket, SIO_UDP_CONNRESET, &reportResets, sizeof reportResets, nullptr, 0, &returned,
             nullptr, nullptr);
    // Without it a second program that asks to share the port could bind it and take the
    // reports; with it, its binding fails.
    if (setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                   sizeof on) != 0) {
        return fail(BindFailure::Other, SystemText(LastError()));
    }
    unsigned tied = 0;
    if (!device.empty()) {
        tied = windowsnet::InterfaceIndexOfName(device);
        if (tied == 0) {
            return fail(BindFailure::DeviceRefused, "no interface is called " + device);
        }
        // IP_UNICAST_IF takes the index in network byte order.
        const DWORD index = htonl(tied);
        if (setsockopt(socket, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index),
                       sizeof index) != 0 ||
            setsockopt(socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                       sizeof on) != 0) {
            return fail(BindFailure::DeviceRefused, SystemText(LastError()));
        }
    }
    const sockaddr_in local = SocketAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = WSAGetLastError();
        // Another program's exclusive binding shows as access denied.
        const bool inUse = error == WSAEADDRINUSE || error == WSAEACCES;
        return fail(inUse ? BindFailure::AddressInUse : BindFailure::Other,
                    SystemText(NumberOf(error)));
    }
    if (tied != 0) {
        const std::lock_guard lock(tiesMutex);
        ties[socket] = Tie{tied, 0};
    }
    result.descriptor = static_cast<long long>(socket);
    return result;
}

void CloseSocket(long long descriptor) {
    if (descriptor < 0) {
        return;
    }
    {
        const std::lock_guard lock(tiesMutex);
        ties.erase(SocketOf(descriptor));
    }
    closesocket(SocketOf(descriptor));
}

namespace {

// Windows grants the sizes asked for and reports the usable size; 0 when it cannot be read.
int RequestBuffer(SOCKET socket, int option, int bytes) {
    setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    int granted = 0;
    int length = sizeof granted;
    if (getsockopt(socket, SOL_SOCKET, option, reinterpret_cast<char*>(&granted), &length) != 0) {
        return 0;
    }
    return granted;
}

}  // namespace

int RequestReceiveBuffer(long long descriptor, int bytes) {
    return RequestBuffer(SocketOf(descriptor), SO_RCVBUF, bytes);
}

int RequestSendBuffer(long long descriptor, int bytes) {
    // In the count of the interface: twice the usable size.
    return 2 * RequestBuffer(SocketOf(descriptor), SO_SNDBUF, bytes);
}

std::optional<std::uint32_t> SystemDroppedDatagrams(long long) {
    // Windows keeps no count of the datagrams it dropped at a socket.
    return std::nullopt;
}

std::uint64_t DatagramsOfOtherInterfaces(long long descriptor) {
    const std::lock_guard lock(tiesMutex);
    const auto found = ties.find(SocketOf(descriptor));
    return found == ties.end() ? 0 : found->second.passedOver;
}

long long QueuedSendBytes(long long) {
    // Winsock tells nothing of the bytes of a UDP socket still unsent (its send-backlog query
    // is for stream sockets): a full buffer shows only as a send that would block.
    return -1;
}

int SendDatagramNow(long long descriptor, std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) {
    const sockaddr_in to = SocketAddress(address, port);
    if (sendto(SocketOf(descriptor), reinterpret_cast<const char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) != SOCKET_ERROR) {
        return 0;
    }
    return LastError();
}

NeighbourState NeighbourOf(long long, std::uint32_t address, const std::string& interface) {
    // One entry of the system's neighbour table, looked up without asking the host.
    const unsigned index = windowsnet::InterfaceIndexOfName(interface);
    if (index == 0) {
        return NeighbourState::Unknown;
    }
    MIB_IPNET_ROW2 row{};
    row.Address.si_family = AF_INET;
    row.Address.Ipv4.sin_family = AF_INET;
    row.Address.Ipv4.sin_addr.s_addr = htonl(address);
    row.InterfaceIndex = index;
    const DWORD result = GetIpNetEntry2(&row);
    if (result == ERROR_NOT_FOUND) {
        return NeighbourState::Unasked;
    }
    if (result != NO_ERROR) {
        return NeighbourState::Unknown;
    }
    return windowsnet::IsResolvedNeighbourState(row.State) ? NeighbourState::Resolved
                                                           : NeighbourState::Asking;
}

int SendDatagramTo(long long descriptor, std::uint32_t address, std::uint16_t port,
                   std::span<const std::uint8_t> bytes, std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const SOCKET socket = SocketOf(descriptor);
    const Clock::time_point giveUp = Clock::now() + patience;
    for (;;) {
        const int error = SendDatagramNow(descriptor, address, port, bytes);
        if (error == 0 || (error != EAGAIN && error != ENOBUFS)) {
            return error;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now()).count();
        if (left <= 0) {
            return error;
        }
        // A full send buffer says when it has room again; a lack of system buffers does not, so
        // that is tried again after a moment.
        const long wait = error == ENOBUFS ? 1 : static_cast<long>(left);
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(socket, &writable);
        timeval limit{wait / 1000, (wait % 1000) * 1000};
        if (select(0, nullptr, &writable, nullptr, &limit) == SOCKET_ERROR) {
            return LastError();
        }
    }
}

int ReceiveDatagramFrom(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length,
                        std::uint32_t& fromAddress, std::uint16_t& fromPort) {
    const SOCKET socket = SocketOf(descriptor);
    sockaddr_in from{};
    const int error = ReceiveOne(socket, TiedIndex(socket), reinterpret_cast<char*>(buffer.data()),
                                 buffer.size(), length, from);
    if (error != 0) {
        return error;
    }
    fromAddress = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
    fromPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
    return 0;
}

struct ReceiveBatch::Slots {
    std::size_t slotBytes = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> lengths;
    std::vector<sockaddr_in> senders;
};

ReceiveBatch::ReceiveBatch(std::size_t capacity, std::size_t slotBytes)
    : slots_(std::make_unique<Slots>()) {
    Slots& s = *slots_;
    s.slotBytes = slotBytes;
    s.bytes.resize(capacity * slotBytes);
    s.lengths.resize(capacity);
    s.senders.resize(capacity);
}

ReceiveBatch::~ReceiveBatch() = default;

std::size_t ReceiveBatch::Capacity() const {
    return slots_->lengths.size();
}

int ReceiveBatch::Read(long long descriptor, std::size_t& count) {
    // No batched call: one read a datagram, until the batch is full or the queue empty. An error
    // after the first datagram ends the batch; the next read meets it again or reads on.
    Slots& s = *slots_;
    const SOCKET socket = SocketOf(descriptor);
    const unsigned tied = TiedIndex(socket);
    count = 0;
    while (count < s.lengths.size()) {
        char* slot = reinterpret_cast<char*>(s.bytes.data() + count * s.slotBytes);
        const int error =
            ReceiveOne(socket, tied, slot, s.slotBytes, s.lengths[count], s.senders[count]);
        if (error != 0) {
            return count == 0 ? error : 0;
        }
        ++count;
    }
    return 0;
}

std::span<const std::uint8_t> ReceiveBatch::Bytes(std::size_t i) const {
    const Slots& s = *slots_;
    return {s.bytes.data() + i * s.slotBytes, std::min<std::size_t>(Length(i), s.slotBytes)};
}

std::size_t ReceiveBatch::Length(std::size_t i) const {
    return slots_->lengths[i];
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
        std::uint32_t address = 0;
        std::uint16_t port = 0;
    };
    std::vector<std::uint8_t> bytes;
    std::vector<Entry> entries;
};

SendBatch::SendBatch() : slots_(std::make_unique<Slots>()) {}

SendBatch::~SendBatch() = default;

void SendBatch::Add(std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes) {
    Slots& s = *slots_;
    s.entries.push_back({s.bytes.size(), bytes.size(), address, port});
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
    return slots_->entries[i].address;
}

std::uint16_t SendBatch::Port(std::size_t i) const {
    return slots_->entries[i].port;
}

int SendBatch::Send(long long descriptor, std::size_t first, std::size_t& sent) {
    // One call a datagram, stopping at the first the system refuses, as the batched call does.
    sent = 0;
    for (std::size_t i = first; i < Size(); ++i) {
        const int error = SendDatagramNow(descriptor, Address(i), Port(i), Bytes(i));
        if (error != 0) {
            return sent > 0 ? 0 : error;
        }
        ++sent;
    }
    return 0;
}

void SendBatch::Clear() {
    slots_->entries.clear();
    slots_->bytes.clear();
}

std::string SystemErrorText(int error) {
    return SystemText(error);
}

}  // namespace t55::net

#endif  // _WIN32
