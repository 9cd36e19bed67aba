// The link monitor's Linux side: link and address news from the kernel, read with the kernel's
// own message macros, and the interfaces as getifaddrs lists them.
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>

#include "net/LinkMonitorEvents.h"

#if defined(__linux__)
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#endif

namespace t55::net {

namespace {

#if defined(__linux__)

// The kernel's message macros are C: casts and int arithmetic over unsigned lengths, checked
// against the length left as the kernel means them to be.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"

// The macros cast the bytes to the kernel's headers, which want 4-byte alignment; a copy of
// exactly the bytes given keeps a sanitizer's eye on every read past them.
class AlignedCopy {
public:
    explicit AlignedCopy(std::span<const std::uint8_t> bytes)
        : size_(bytes.size()),
          data_(size_ == 0 ? nullptr
                           : static_cast<std::uint8_t*>(
                                 ::operator new (size_, std::align_val_t{NLMSG_ALIGNTO}))) {
        if (size_ != 0) {
            std::memcpy(data_, bytes.data(), size_);
        }
    }
    ~AlignedCopy() {
        if (data_ != nullptr) {
            ::operator delete (data_, std::align_val_t{NLMSG_ALIGNTO});
        }
    }
    AlignedCopy(const AlignedCopy&) = delete;
    AlignedCopy& operator=(const AlignedCopy&) = delete;

    nlmsghdr* First() const { return reinterpret_cast<nlmsghdr*>(data_); }
    int Size() const { return static_cast<int>(size_); }

private:
    std::size_t size_;
    std::uint8_t* data_;
};

// A name attribute as text: up to its first NUL, never past its payload.
std::string AttributeText(const rtattr* attribute) {
    const auto* text = static_cast<const char*>(RTA_DATA(attribute));
    const auto payload = static_cast<std::size_t>(RTA_PAYLOAD(attribute));
    return std::string(text, strnlen(text, payload));
}

bool AttributeAddress(const rtattr* attribute, std::uint32_t& address) {
    if (RTA_PAYLOAD(attribute) != sizeof(in_addr)) {
        return false;
    }
    in_addr value{};
    std::memcpy(&value, RTA_DATA(attribute), sizeof value);
    address = ntohl(value.s_addr);
    return true;
}

void ParseLink(nlmsghdr* message, std::vector<LinkEvent>& events) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) {
        return;
    }
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
    LinkEvent event;
    event.change =
        message->nlmsg_type == RTM_DELLINK ? LinkChange::LinkRemoved : LinkChange::LinkAdded;
    event.index = static_cast<unsigned>(info->ifi_index);
    event.up = (info->ifi_flags & IFF_UP) != 0;
    int left = static_cast<int>(IFLA_PAYLOAD(message));
    for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == IFLA_IFNAME) {
            event.name = AttributeText(attribute);
        }
    }
    events.push_back(std::move(event));
}

void ParseAddress(nlmsghdr* message, std::vector<LinkEvent>& events) {
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) {
        return;
    }
    const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
    if (info->ifa_family != AF_INET) {
        return;
    }
    LinkEvent event;
    event.change =
        message->nlmsg_type == RTM_DELADDR ? LinkChange::AddressRemoved : LinkChange::AddressAdded;
    event.index = info->ifa_index;
    // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's on a point-to-point
    // link and the same as IFA_LOCAL elsewhere.
    bool haveLocal = false;
    bool haveAny = false;
    int left = static_cast<int>(IFA_PAYLOAD(message));
    for (auto* attribute = IFA_RTA(info); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left)) {
        if (attribute->rta_type == IFA_LOCAL) {
            haveLocal = AttributeAddress(attribute, event.address) || haveLocal;
        } else if (attribute->rta_type == IFA_ADDRESS && !haveLocal) {
            haveAny = AttributeAddress(attribute, event.address) || haveAny;
        } else if (attribute->rta_type == IFA_LABEL) {
            event.name = AttributeText(attribute);
        }
    }
    if (haveLocal || haveAny) {
        events.push_back(std::move(event));
    }
}

#endif

}  // namespace

std::vector<LinkEvent> ParseLinkMessages(std::span<const std::uint8_t> bytes) {
    std::vector<LinkEvent> events;
#if defined(__linux__)
    const AlignedCopy copy(bytes);
    int left = copy.Size();
    for (nlmsghdr* message = copy.First(); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
        switch (message->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK: ParseLink(message, events); break;
            case RTM_NEWADDR:
            case RTM_DELADDR: ParseAddress(message, events); break;
            default: break;  // NLMSG_DONE, NLMSG_ERROR, and news we did not ask for
        }
    }
#else
    (void)bytes;
#endif
    return events;
}

#if defined(__linux__)
#pragma GCC diagnostic pop
#endif

LinkSocket OpenLinkSocket() {
    LinkSocket result;
#if defined(__linux__)
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        result.failure = std::strerror(errno);
        return result;
    }
    // Room for a burst of news (a bridge with many ports restarted): an overrun only costs a
    // fresh look at the interfaces, but that look is all the overrun leaves.
    const int room = 1024 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        result.failure = std::strerror(errno);
        close(fd);
        return result;
    }
    result.descriptor = fd;
#else
    result.failure = "this system sends no link news";
#endif
    return result;
}

void CloseLinkSocket(long long descriptor) {
    if (descriptor >= 0) {
        close(static_cast<int>(descriptor));
    }
}

int ReceiveLinkMessages(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length) {
    length = 0;
#if defined(__linux__)
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(static_cast<int>(descriptor), buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got >= 0) {
            // Only the kernel speaks for the interfaces.
            length = from.nl_pid == 0 ? static_cast<std::size_t>(got) : 0;
            return 0;
        }
        if (errno != EINTR) {
            return errno == EWOULDBLOCK ? EAGAIN : errno;
        }
    }
#else
    (void)descriptor;
    (void)buffer;
    return EAGAIN;
#endif
}

std::vector<LinkInterface> ReadLinkSnapshot() {
    std::map<unsigned, LinkInterface> byIndex;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        const std::string label = entry->ifa_name;
        const unsigned index = InterfaceIndex(label);
        if (index == 0) {
            continue;  // gone between the listing and the question
        }
        LinkInterface& link = byIndex[index];
        link.index = index;
        if (link.name.empty()) {
            link.name = label.substr(0, label.find(':'));
        }
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            sockaddr_in in{};
            std::memcpy(&in, entry->ifa_addr, sizeof in);
            link.addresses.push_back(ntohl(in.sin_addr.s_addr));
        }
    }
    freeifaddrs(list);
    std::vector<LinkInterface> links;
    links.reserve(byIndex.size());
    for (auto& [index, link] : byIndex) {
        std::sort(link.addresses.begin(), link.addresses.end());
        links.push_back(std::move(link));
    }
    return links;
}

unsigned InterfaceIndex(const std::string& name) {
    const std::string link = name.substr(0, name.find(':'));
    return link.empty() ? 0 : if_nametoindex(link.c_str());
}

}  // namespace t55::net
