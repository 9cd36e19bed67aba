// The Windows back ends' shared pieces: Winsock's start, the adapter table of
// GetAdaptersAddresses, the system's error texts.
#if defined(_WIN32)

#include "net/HostWindows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "net/WindowsHeaders.h"

namespace t55::net::windowsnet {

namespace {

std::optional<core::Ipv4Address> Ipv4Of(const SOCKET_ADDRESS& address) {
    if (address.lpSockaddr == nullptr || address.lpSockaddr->sa_family != AF_INET ||
        address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) {
        return std::nullopt;
    }
    sockaddr_in in{};
    std::memcpy(&in, address.lpSockaddr, sizeof in);
    return core::Ipv4Address::FromValue(ntohl(in.sin_addr.s_addr));
}

HostInterface InterfaceOf(const IP_ADAPTER_ADDRESSES& adapter) {
    HostInterface host;
    host.Index = adapter.IfIndex;
    host.Name = Utf8(adapter.FriendlyName);
    host.Up = adapter.OperStatus == IfOperStatusUp;
    AdapterRecord& record = host.Record;
    record.Description = Utf8(adapter.Description);
    record.Loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    const ULONG length = std::min<ULONG>(adapter.PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
    record.HardwareAddress.assign(adapter.PhysicalAddress, adapter.PhysicalAddress + length);
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
        if (const auto address = Ipv4Of(unicast->Address)) {
            record.Ipv4.push_back({*address, unicast->OnLinkPrefixLength});
        }
    }
    for (const IP_ADAPTER_GATEWAY_ADDRESS* gateway = adapter.FirstGatewayAddress;
         gateway != nullptr; gateway = gateway->Next) {
        if (const auto address = Ipv4Of(gateway->Address)) {
            record.Gateways.push_back(*address);
        }
    }
    record.DhcpEnabled = (adapter.Flags & IP_ADAPTER_DHCP_ENABLED) != 0;
    if (const auto server = Ipv4Of(adapter.Dhcpv4Server); server && server->Value() != 0) {
        record.DhcpServer = *server;
    }
    return host;
}

}  // namespace

bool EnsureWinsock() {
    // Started once and left running: sockets are used until the process ends.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::vector<HostInterface> ReadHostInterfaces() {
    constexpr ULONG kFlags = GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_ANYCAST |
                             GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The table may grow between the question for its size and the reading: asked again then.
    ULONG size = 16 * 1024;
    std::unique_ptr<std::uint8_t[]> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer = std::make_unique<std::uint8_t[]>(size);
        result = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
    }
    if (result == ERROR_NO_DATA) {
        return {};
    }
    if (result != NO_ERROR) {
        throw AdapterQueryError(std::error_code(static_cast<int>(result), std::system_category()),
                                "listing the network adapters (" + SystemMessage(result) + ")");
    }
    std::vector<HostInterface> interfaces;
    for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.get());
         adapter != nullptr; adapter = adapter->Next) {
        interfaces.push_back(InterfaceOf(*adapter));
    }
    return interfaces;
}

unsigned InterfaceIndexOfName(const std::string& name) {
    if (name.empty()) {
        return 0;
    }
    NET_LUID luid{};
    NET_IFINDEX index = 0;
    if (ConvertInterfaceAliasToLuid(Wide(name).c_str(), &luid) != NO_ERROR ||
        ConvertInterfaceLuidToIndex(&luid, &index) != NO_ERROR) {
        return 0;
    }
    return index;
}

bool MakeNonBlocking(std::uintptr_t socket) {
    u_long nonBlocking = 1;
    // FIONBIO is a C cast of an unsigned value to long.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
    return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &nonBlocking) == 0;
#pragma GCC diagnostic pop
}

bool IsResolvedNeighbourState(int state) {
    return state == NlnsReachable || state == NlnsStale || state == NlnsDelay ||
           state == NlnsProbe || state == NlnsPermanent;
}

std::string SystemMessage(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "error " + std::to_string(code);
    }
    std::string message = Utf8(text);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::string Utf8(const wchar_t* text) {
    if (text == nullptr || *text == L'\0') {
        return {};
    }
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.resize(static_cast<std::size_t>(size - 1));
    return utf8;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

}  // namespace t55::net::windowsnet

#endif  // _WIN32
