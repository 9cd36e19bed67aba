// The local look-ups' Windows back end: the resolver for the host's own name, the probe datagram
// that makes the system resolve a neighbour, and the system's neighbour table (GetIpNetTable2),
// given in the table text the shared rules read.
#if defined(_WIN32)

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "net/HostWindows.h"
#include "net/LocalLookups.h"
#include "net/WindowsHeaders.h"

namespace t55::net {

namespace {

// The discard service, as on every system: the datagram is thrown away wherever it lands.
constexpr std::uint16_t kDiscardPort = 9;

struct AddrInfoDeleter {
    void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};

struct TableDeleter {
    void operator()(MIB_IPNET_TABLE2* table) const { FreeMibTable(table); }
};

}  // namespace

ResolverAnswer QueryHostAddresses() {
    ResolverAnswer answer;
    if (!windowsnet::EnsureWinsock()) {
        answer.Failure = "读不到本地电脑的主机名（" +
                         windowsnet::SystemMessage(static_cast<unsigned long>(WSAGetLastError())) +
                         "）";
        return answer;
    }
    std::vector<wchar_t> name(256, L'\0');
    if (GetHostNameW(name.data(), static_cast<int>(name.size() - 1)) != 0) {
        answer.Failure = "读不到本地电脑的主机名（" +
                         windowsnet::SystemMessage(static_cast<unsigned long>(WSAGetLastError())) +
                         "）";
        return answer;
    }
    answer.HostName = windowsnet::Utf8(name.data());

    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;  // one entry per address rather than one per socket type
    ADDRINFOW* found = nullptr;
    const int status = GetAddrInfoW(name.data(), nullptr, &hints, &found);
    if (status != 0) {
        answer.Failure = "主机名“" + answer.HostName + "”无法解析（" +
                         windowsnet::SystemMessage(static_cast<unsigned long>(status)) + "）";
        return answer;
    }
    const std::unique_ptr<ADDRINFOW, AddrInfoDeleter> owner(found);
    for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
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
    // A datagram rather than SendARP or ResolveIpNetEntry2: those wait for the system's own
    // time-out whatever the dialog's, while the datagram sets the same asking off at once and
    // the table says when it is answered.
    if (!windowsnet::EnsureWinsock()) {
        return false;
    }
    const SOCKET probe =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (probe == INVALID_SOCKET) {
        return false;
    }
    windowsnet::MakeNonBlocking(probe);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kDiscardPort);
    target.sin_addr.s_addr = htonl(address.Value());
    const char payload = 0;
    const int sent = sendto(probe, &payload, sizeof payload, 0,
                            reinterpret_cast<const sockaddr*>(&target), sizeof target);
    closesocket(probe);
    // No route, or a broadcast address refused without SO_BROADCAST.
    return sent != SOCKET_ERROR;
}

std::optional<std::string> ReadNeighbourTable() {
    MIB_IPNET_TABLE2* table = nullptr;
    if (GetIpNetTable2(AF_INET, &table) != NO_ERROR || table == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<MIB_IPNET_TABLE2, TableDeleter> owner(table);
    std::vector<NeighbourEntry> entries;
    entries.reserve(table->NumEntries);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_IPNET_ROW2& row = table->Table[i];
        if (row.Address.si_family != AF_INET || row.PhysicalAddressLength != 6) {
            continue;  // the table's text holds Ethernet entries only
        }
        NeighbourEntry entry;
        entry.Address = core::Ipv4Address::FromValue(ntohl(row.Address.Ipv4.sin_addr.s_addr));
        std::copy_n(row.PhysicalAddress, entry.HardwareAddress.size(),
                    entry.HardwareAddress.begin());
        entry.Flags = windowsnet::IsResolvedNeighbourState(row.State) ? kNeighbourComplete : 0U;
        // The index rather than the interface's name, which may hold blanks.
        entry.Device = "if" + std::to_string(row.InterfaceIndex);
        entries.push_back(std::move(entry));
    }
    return NeighbourTableText(entries);
}

}  // namespace t55::net

#endif  // _WIN32
