// The link monitor's Windows side: the system's change notifications for interfaces and unicast
// IPv4 addresses, and the interfaces as the adapter table lists them. There is no news socket:
// OpenLinkSocket says so, and LinkNotifications brings the news instead.
#if defined(_WIN32)

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "net/HostWindows.h"
#include "net/LinkMonitorEvents.h"
#include "net/WindowsHeaders.h"

namespace t55::net {

// Beyond this many events not taken, the rest are dropped and the reader told to look afresh.
constexpr std::size_t kMaxWaitingEvents = 4096;

struct LinkNotifications::State {
    HANDLE event = nullptr;
    HANDLE interfaceHandle = nullptr;
    HANDLE addressHandle = nullptr;
    std::mutex mutex;
    std::vector<LinkEvent> waiting;
    bool overrun = false;

    void Push(LinkEvent news) {
        {
            const std::lock_guard lock(mutex);
            if (waiting.size() < kMaxWaitingEvents) {
                waiting.push_back(std::move(news));
            } else {
                overrun = true;
            }
        }
        SetEvent(event);
    }
};

namespace {

void CALLBACK InterfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW row,
                               MIB_NOTIFICATION_TYPE type) {
    auto* state = static_cast<LinkNotifications::State*>(context);
    if (type == MibInitialNotification || row == nullptr) {
        return;
    }
    LinkEvent event;
    event.change = type == MibDeleteInstance ? LinkChange::LinkRemoved : LinkChange::LinkAdded;
    event.index = row->InterfaceIndex;
    event.up = row->Connected != FALSE;
    state->Push(std::move(event));
}

void CALLBACK AddressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW row,
                             MIB_NOTIFICATION_TYPE type) {
    auto* state = static_cast<LinkNotifications::State*>(context);
    if (type == MibInitialNotification || row == nullptr || row->Address.si_family != AF_INET) {
        return;
    }
    LinkEvent event;
    event.change =
        type == MibDeleteInstance ? LinkChange::AddressRemoved : LinkChange::AddressAdded;
    event.index = row->InterfaceIndex;
    event.address = ntohl(row->Address.Ipv4.sin_addr.s_addr);
    state->Push(std::move(event));
}

void Cancel(LinkNotifications::State& state) {
    // Waits for a callback in progress, so none runs once this returns.
    if (state.interfaceHandle != nullptr) {
        CancelMibChangeNotify2(state.interfaceHandle);
        state.interfaceHandle = nullptr;
    }
    if (state.addressHandle != nullptr) {
        CancelMibChangeNotify2(state.addressHandle);
        state.addressHandle = nullptr;
    }
    if (state.event != nullptr) {
        CloseHandle(state.event);
        state.event = nullptr;
    }
}

}  // namespace

std::unique_ptr<LinkNotifications> LinkNotifications::Open(std::string& failure) {
    auto state = std::make_unique<State>();
    state->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state->event == nullptr) {
        failure = windowsnet::SystemMessage(GetLastError());
        return nullptr;
    }
    DWORD result = NotifyIpInterfaceChange(AF_INET, InterfaceChanged, state.get(), FALSE,
                                           &state->interfaceHandle);
    if (result == NO_ERROR) {
        result = NotifyUnicastIpAddressChange(AF_INET, AddressChanged, state.get(), FALSE,
                                              &state->addressHandle);
    }
    if (result != NO_ERROR) {
        failure = windowsnet::SystemMessage(result);
        Cancel(*state);
        return nullptr;
    }
    return std::unique_ptr<LinkNotifications>(new LinkNotifications(std::move(state)));
}

LinkNotifications::LinkNotifications(std::unique_ptr<State> state) : state_(std::move(state)) {}

LinkNotifications::~LinkNotifications() {
    Cancel(*state_);
}

void* LinkNotifications::Event() const {
    return state_->event;
}

std::vector<LinkEvent> LinkNotifications::Take(bool& overrun) {
    const std::lock_guard lock(state_->mutex);
    // Reset under the lock: a callback that queues after this sets the event again.
    ResetEvent(state_->event);
    overrun = state_->overrun;
    state_->overrun = false;
    std::vector<LinkEvent> events;
    events.swap(state_->waiting);
    return events;
}

std::vector<LinkEvent> ParseLinkMessages(std::span<const std::uint8_t>) {
    return {};  // no rtnetlink here
}

LinkSocket OpenLinkSocket() {
    LinkSocket result;
    result.failure = "this system sends no link news on a socket";
    return result;
}

void CloseLinkSocket(long long) {}

int ReceiveLinkMessages(long long, std::span<std::uint8_t>, std::size_t& length) {
    length = 0;
    return EAGAIN;
}

std::vector<LinkInterface> ReadLinkSnapshot() {
    std::vector<windowsnet::HostInterface> hosts;
    try {
        hosts = windowsnet::ReadHostInterfaces();
    } catch (const AdapterQueryError&) {
        return {};
    }
    std::vector<LinkInterface> links;
    links.reserve(hosts.size());
    for (const windowsnet::HostInterface& host : hosts) {
        LinkInterface link;
        link.index = host.Index;
        link.name = host.Name;
        for (const AdapterRecord::Ipv4Entry& entry : host.Record.Ipv4) {
            link.addresses.push_back(entry.Address.Value());
        }
        std::sort(link.addresses.begin(), link.addresses.end());
        links.push_back(std::move(link));
    }
    std::sort(links.begin(), links.end(),
              [](const LinkInterface& a, const LinkInterface& b) { return a.index < b.index; });
    return links;
}

unsigned InterfaceIndex(const std::string& name) {
    return windowsnet::InterfaceIndexOfName(name);
}

}  // namespace t55::net

#endif  // _WIN32
