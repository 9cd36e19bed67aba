// The adapter list's Linux back end: rtnetlink for links and IPv4 addresses, /proc/net/route for
// gateways, the DHCP clients' lease files for DHCP servers.
#if defined(__linux__)

#include "net/AdapterListLinux.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/Ipv4Address.h"
#include "net/Diagnostics.h"
#include "net/TextWords.h"

namespace t55::net {

namespace linuxnet {

namespace {

namespace fs = std::filesystem;

// The kernel's valid lifetime of an address that never expires.
constexpr std::uint32_t kInfiniteLifetime = 0xFFFFFFFFU;
// Route flags of /proc/net/route.
constexpr std::uint32_t kRouteUp = 0x0001U;
constexpr std::uint32_t kRouteGateway = 0x0002U;
// The mask shown with a single host (gateway, DHCP server).
constexpr std::string_view kHostMask = "255.255.255.255";
constexpr std::string_view kNoAddress = "0.0.0.0";

using Bytes = std::span<const std::uint8_t>;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

// An address written in a lease file, or nothing for a text that is none. Leading zeros are
// refused: the DHCP clients never write them, and other readers of the file take them as octal.
std::optional<std::string> LeaseAddressText(std::string_view text) {
    const auto address = core::Ipv4Address::Parse(text, core::LeadingZeros::Refused);
    return address ? std::optional<std::string>(address->Text()) : std::nullopt;
}

std::optional<std::uint32_t> HexWord(std::string_view text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view Unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// --- netlink messages -------------------------------------------------------------------------

constexpr std::size_t Align4(std::size_t length) {
    return (length + 3U) & ~std::size_t{3};
}

template <typename T>
std::optional<T> ReadStruct(Bytes bytes) {
    if (bytes.size() < sizeof(T)) {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

// The bytes after a fixed header that is padded to four bytes.
Bytes AfterHeader(Bytes bytes, std::size_t headerSize) {
    return bytes.subspan(std::min(Align4(headerSize), bytes.size()));
}

struct Attribute {
    std::uint16_t Type = 0;
    Bytes Payload;
};

// The attributes in `bytes`; a length that runs past the end or below the attribute header
// ends the list there.
std::vector<Attribute> ReadAttributes(Bytes bytes) {
    std::vector<Attribute> attributes;
    std::size_t offset = 0;
    while (bytes.size() - offset >= sizeof(rtattr)) {
        rtattr header{};
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        const std::size_t length = header.rta_len;
        if (length < sizeof header || length > bytes.size() - offset) {
            break;
        }
        attributes.push_back({static_cast<std::uint16_t>(header.rta_type & NLA_TYPE_MASK),
                              bytes.subspan(offset + sizeof header, length - sizeof header)});
        offset += std::min(Align4(length), bytes.size() - offset);
    }
    return attributes;
}

std::string AttributeText(Bytes payload) {
    const auto end = std::find(payload.begin(), payload.end(), std::uint8_t{0});
    return std::string(payload.begin(), end);
}

std::optional<core::Ipv4Address> AttributeIpv4(Bytes payload) {
    if (payload.size() != 4) {
        return std::nullopt;
    }
    return core::Ipv4Address{payload[0], payload[1], payload[2], payload[3]};
}

[[noreturn]] void ThrowErrno(int code, const std::string& step) {
    throw AdapterQueryError(std::error_code(code, std::system_category()), step);
}

[[noreturn]] void ThrowMalformed(const std::string& step) {
    throw AdapterQueryError(std::make_error_code(std::errc::bad_message), step);
}

// One rtnetlink socket for the two dumps of one query.
class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {
        if (fd_ < 0) {
            ThrowErrno(errno, "opening the kernel's routing socket");
        }
        // The kernel always answers a dump; the limit only keeps a wedged system from hanging
        // the start-up for good.
        const timeval limit{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~NetlinkSocket() { close(fd_); }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Sends a dump request of `requestType` with the fixed `header` and returns the payload of
    // every `answerType` message of the answer. Sets `interrupted` when the kernel says the
    // tables changed during the dump.
    std::vector<std::vector<std::uint8_t>> Dump(std::uint16_t requestType, std::uint16_t answerType,
                                                Bytes header, std::uint32_t sequence,
                                                bool& interrupted, const std::string& step) {
        Send(requestType, header, sequence, step);
        std::vector<std::vector<std::uint8_t>> answers;
        std::vector<std::uint8_t> buffer(32768);
        for (;;) {
            // Peek first so that a message of any size is read whole.
            const std::size_t size = Receive(buffer, MSG_PEEK | MSG_TRUNC, step);
            if (size > buffer.size()) {
                buffer.resize(size);
            }
            const Bytes data(buffer.data(), Receive(buffer, 0, step));
            if (data.empty()) {
                ThrowMalformed(step);
            }
            std::size_t offset = 0;
            while (data.size() - offset >= sizeof(nlmsghdr)) {
                nlmsghdr message{};
                std::memcpy(&message, data.data() + offset, sizeof message);
                const std::size_t length = message.nlmsg_len;
                if (length < sizeof message || length > data.size() - offset) {
                    ThrowMalformed(step);
                }
                const Bytes payload =
                    data.subspan(offset + sizeof message, length - sizeof message);
                offset += std::min(Align4(length), data.size() - offset);
                if (message.nlmsg_seq != sequence) {
                    continue;
                }
                if ((message.nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
                    interrupted = true;
                }
                if (message.nlmsg_type == NLMSG_DONE) {
                    const int status = ReadStruct<int>(payload).value_or(0);
                    if (status < 0) {
                        ThrowErrno(-status, step);
                    }
                    return answers;
                }
                if (message.nlmsg_type == NLMSG_ERROR) {
                    const auto error = ReadStruct<nlmsgerr>(payload);
                    if (!error) {
                        ThrowMalformed(step);
                    }
                    if (error->error != 0) {
                        ThrowErrno(-error->error, step);
                    }
                    continue;
                }
                if (message.nlmsg_type == answerType) {
                    answers.emplace_back(payload.begin(), payload.end());
                }
            }
        }
    }

private:
    void Send(std::uint16_t type, Bytes header, std::uint32_t sequence, const std::string& step) {
        nlmsghdr message{};
        message.nlmsg_len = static_cast<std::uint32_t>(sizeof message + header.size());
        message.nlmsg_type = type;
        message.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | NLM_F_DUMP);
        message.nlmsg_seq = sequence;
        std::vector<std::uint8_t> request(sizeof message + header.size());
        std::memcpy(request.data(), &message, sizeof message);
        std::copy(header.begin(), header.end(), request.begin() + sizeof message);

        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        for (;;) {
            const ssize_t sent = sendto(fd_, request.data(), request.size(), 0,
                                        reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
            if (sent >= 0) {
                return;
            }
            if (errno != EINTR) {
                ThrowErrno(errno, step);
            }
        }
    }

    std::size_t Receive(std::vector<std::uint8_t>& buffer, int flags, const std::string& step) {
        for (;;) {
            const ssize_t got = recv(fd_, buffer.data(), buffer.size(), flags);
            if (got >= 0) {
                return static_cast<std::size_t>(got);
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                throw AdapterQueryError(std::make_error_code(std::errc::timed_out), step);
            }
            if (errno != EINTR) {
                ThrowErrno(errno, step);
            }
        }
    }

    int fd_;
};

template <typename T>
std::vector<std::uint8_t> HeaderBytes(const T& header) {
    std::vector<std::uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

// Every link with its IPv4 addresses. Links and addresses come from two dumps; when the kernel
// reports that its tables changed meanwhile, the query is repeated a few times and then taken
// as it is: a link that vanished is simply missing, an address whose link vanished is dropped.
std::vector<LinkFacts> QueryLinks() {
    ifinfomsg linkHeader{};
    linkHeader.ifi_family = AF_UNSPEC;
    ifaddrmsg addressHeader{};
    addressHeader.ifa_family = AF_INET;
    const auto linkRequest = HeaderBytes(linkHeader);
    const auto addressRequest = HeaderBytes(addressHeader);

    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        NetlinkSocket socket;
        bool interrupted = false;
        const auto linkMessages = socket.Dump(RTM_GETLINK, RTM_NEWLINK, linkRequest, 1, interrupted,
                                              "listing the network links");
        const auto addressMessages = socket.Dump(RTM_GETADDR, RTM_NEWADDR, addressRequest, 2,
                                                 interrupted, "listing the IPv4 addresses");
        if (interrupted && attempt < kAttempts) {
            continue;
        }

        std::vector<LinkFacts> links;
        std::map<int, std::size_t> position;
        for (const auto& message : linkMessages) {
            if (auto link = ParseLinkMessage(message)) {
                if (position.emplace(link->Index, links.size()).second) {
                    links.push_back(std::move(*link));
                }
            }
        }
        for (const auto& message : addressMessages) {
            if (auto address = ParseAddressMessage(message)) {
                if (const auto found = position.find(address->Index); found != position.end()) {
                    links[found->second].Ipv4.push_back(std::move(address->Ipv4));
                }
            }
        }
        return links;
    }
}

// --- files ------------------------------------------------------------------------------------

std::optional<std::string> ReadRegularFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

// The files of `directory` whose names pass `wanted`, newest first.
template <typename Predicate>
std::vector<fs::path> FilesNewestFirst(const fs::path& directory, Predicate wanted) {
    struct Found {
        fs::path Path;
        fs::file_time_type Time;
    };
    std::vector<Found> found;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!wanted(std::string_view(name))) {
            continue;
        }
        std::error_code timeError;
        const auto time = it->last_write_time(timeError);
        found.push_back({it->path(), timeError ? fs::file_time_type::min() : time});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.Time != b.Time ? a.Time > b.Time : a.Path < b.Path;
    });
    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (Found& f : found) {
        paths.push_back(std::move(f.Path));
    }
    return paths;
}

std::optional<DhcpLease> FindDhcpLeaseOrThrow(const LeaseLocations& where, const LinkFacts& link) {
    const auto current = [&link](const DhcpLease& lease) {
        return std::any_of(link.Ipv4.begin(), link.Ipv4.end(),
                           [&lease](const Ipv4Facts& ip) { return ip.Address == lease.Address; });
    };
    const auto newestCurrent = [&current](const std::vector<DhcpLease>& leases) {
        const auto found = std::find_if(leases.rbegin(), leases.rend(), current);
        return found == leases.rend() ? std::nullopt : std::optional<DhcpLease>(*found);
    };
    if (link.Ipv4.empty()) {
        return std::nullopt;
    }

    if (!where.Networkd.empty()) {
        if (const auto text = ReadRegularFile(where.Networkd / std::to_string(link.Index))) {
            if (auto lease = ParseNetworkdLease(*text); lease && current(*lease)) {
                return lease;
            }
        }
    }

    // NetworkManager names its files <client>-<connection>-<interface>.lease, in the format of
    // the client it runs: its own (KEY=VALUE) or dhclient's. "-eth1.lease" keeps eth10 out.
    const std::string suffix = "-" + link.Name + ".lease";
    if (!where.NetworkManager.empty()) {
        const auto wanted = [&suffix](std::string_view name) {
            return name.ends_with(suffix) && !name.starts_with("dhclient6-");
        };
        for (const fs::path& path : FilesNewestFirst(where.NetworkManager, wanted)) {
            const auto text = ReadRegularFile(path);
            if (!text) {
                continue;
            }
            std::vector<DhcpLease> leases = ParseDhclientLeases(*text, link.Name);
            if (leases.empty()) {
                if (auto lease = ParseNetworkdLease(*text)) {
                    leases.push_back(std::move(*lease));
                }
            }
            if (auto lease = newestCurrent(leases)) {
                return lease;
            }
        }
    }

    const auto dhclientFile = [](std::string_view name) {
        return name.starts_with("dhclient") &&
               (name.ends_with(".leases") || name.ends_with(".lease"));
    };
    for (const fs::path& directory : where.Dhclient) {
        for (const fs::path& path : FilesNewestFirst(directory, dhclientFile)) {
            if (const auto text = ReadRegularFile(path)) {
                if (auto lease = newestCurrent(ParseDhclientLeases(*text, link.Name))) {
                    return lease;
                }
            }
        }
    }
    return std::nullopt;
}

// Reads the "lease { ... }" blocks of a dhclient file statement by statement: statements end at
// ';', blocks open at '{' and close at '}', quoted texts and '#' comments are honoured, so
// nested blocks (lease6 with its ia-na) and odd option texts cannot derail the reading.
class DhclientReader {
public:
    explicit DhclientReader(std::string_view interfaceName) : interface_(interfaceName) {}

    std::vector<DhcpLease> Read(std::string_view text) {
        bool quoted = false;
        bool escaped = false;
        bool comment = false;
        for (const char c : text) {
            if (comment) {
                comment = c != '\n';
                continue;
            }
            if (quoted) {
                statement_.push_back(c);
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    quoted = false;
                }
                continue;
            }
            switch (c) {
                case '"':
                    quoted = true;
                    statement_.push_back(c);
                    break;
                case '#': comment = true; break;
                case '{': Open(); break;
                case '}': Close(); break;
                case ';': Statement(); break;
                default: statement_.push_back(c); break;
            }
        }
        return std::move(leases_);
    }

private:
    bool InLease() const { return blocks_.size() == 1 && blocks_.front() == "lease"; }

    void Open() {
        blocks_.emplace_back(Trim(statement_));
        statement_.clear();
        if (InLease()) {
            lease_ = DhcpLease{};
            leaseInterface_.clear();
        }
    }

    void Close() {
        if (!Trim(statement_).empty()) {
            Statement();
        }
        statement_.clear();
        if (blocks_.empty()) {
            return;
        }
        if (InLease() && leaseInterface_ == interface_ && !lease_.Address.empty()) {
            leases_.push_back(lease_);
        }
        blocks_.pop_back();
    }

    void Statement() {
        const std::vector<std::string_view> words = Words(statement_);
        if (InLease() && words.size() >= 2) {
            if (words[0] == "interface") {
                leaseInterface_ = std::string(Unquoted(words[1]));
            } else if (words[0] == "fixed-address") {
                lease_.Address = LeaseAddressText(words[1]).value_or("");
            } else if (words[0] == "option" && words[1] == "dhcp-server-identifier" &&
                       words.size() >= 3) {
                lease_.Server = LeaseAddressText(words[2]).value_or("");
            }
        }
        statement_.clear();
    }

    std::string interface_;
    std::string statement_;
    std::vector<std::string> blocks_;
    DhcpLease lease_;
    std::string leaseInterface_;
    std::vector<DhcpLease> leases_;
};

}  // namespace

GatewayMap ParseDefaultGateways(std::string_view routeTable, std::endian order) {
    GatewayMap gateways;
    for (const std::string_view line : Lines(routeTable)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
        const std::vector<std::string_view> fields = Words(line);
        if (fields.size() < 8) {
            continue;
        }
        const auto destination = HexWord(fields[1]);
        const auto gateway = HexWord(fields[2]);
        const auto flags = HexWord(fields[3]);
        const auto mask = HexWord(fields[7]);
        if (!destination || !gateway || !flags || !mask) {
            continue;  // the heading, or a line we do not understand
        }
        const bool isDefault = *destination == 0 && *mask == 0;
        const bool usable = (*flags & (kRouteUp | kRouteGateway)) == (kRouteUp | kRouteGateway);
        if (!isDefault || !usable || *gateway == 0) {
            continue;
        }
        const std::uint32_t word = *gateway;
        core::Ipv4Address::Octets octets{};
        for (std::size_t i = 0; i < octets.size(); ++i) {
            const std::size_t shift = order == std::endian::little ? 8 * i : 8 * (3 - i);
            octets[i] = static_cast<std::uint8_t>(word >> shift);
        }
        gateways.try_emplace(std::string(fields[0]), core::Ipv4Address(octets).Text());
    }
    return gateways;
}

std::optional<DhcpLease> ParseNetworkdLease(std::string_view text) {
    std::optional<std::string> address;
    std::optional<std::string> server;
    for (const std::string_view rawLine : Lines(text)) {
        const std::string_view line = Trim(rawLine);
        const std::size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Unquoted(Trim(line.substr(equals + 1)));
        if (key == "ADDRESS") {
            address = LeaseAddressText(value);
        } else if (key == "SERVER_ADDRESS") {
            server = LeaseAddressText(value);
        }
    }
    if (!address) {
        return std::nullopt;
    }
    return DhcpLease{*address, server.value_or("")};
}

std::vector<DhcpLease> ParseDhclientLeases(std::string_view text, std::string_view interfaceName) {
    return DhclientReader(interfaceName).Read(text);
}

LeaseLocations DefaultLeaseLocations() {
    return {"/run/systemd/netif/leases",
            "/var/lib/NetworkManager",
            {"/var/lib/dhcp", "/var/lib/dhclient"}};
}

std::optional<DhcpLease> FindDhcpLease(const LeaseLocations& where, const LinkFacts& link) {
    try {
        return FindDhcpLeaseOrThrow(where, link);
    } catch (const std::exception& e) {
        Diagnose("DHCP lease of " + link.Name + ": the lease files cannot be read (" + e.what() +
                 ")");
        return std::nullopt;
    }
}

std::optional<LinkFacts> ParseLinkMessage(std::span<const std::uint8_t> payload) {
    const auto header = ReadStruct<ifinfomsg>(payload);
    if (!header) {
        return std::nullopt;
    }
    LinkFacts link;
    link.Index = header->ifi_index;
    link.Flags = header->ifi_flags;
    for (const Attribute& attribute : ReadAttributes(AfterHeader(payload, sizeof(ifinfomsg)))) {
        if (attribute.Type == IFLA_IFNAME) {
            link.Name = AttributeText(attribute.Payload);
        } else if (attribute.Type == IFLA_ADDRESS) {
            link.HardwareAddress.assign(attribute.Payload.begin(), attribute.Payload.end());
        } else if (attribute.Type == IFLA_LINKINFO) {
            for (const Attribute& info : ReadAttributes(attribute.Payload)) {
                if (info.Type == IFLA_INFO_KIND) {
                    link.Kind = AttributeText(info.Payload);
                }
            }
        }
    }
    return link;
}

std::optional<AddressFacts> ParseAddressMessage(std::span<const std::uint8_t> payload) {
    const auto header = ReadStruct<ifaddrmsg>(payload);
    if (!header || header->ifa_family != AF_INET) {
        return std::nullopt;
    }
    std::optional<core::Ipv4Address> local;
    std::optional<core::Ipv4Address> address;
    std::optional<ifa_cacheinfo> lifetimes;
    for (const Attribute& attribute : ReadAttributes(AfterHeader(payload, sizeof(ifaddrmsg)))) {
        if (attribute.Type == IFA_LOCAL) {
            local = AttributeIpv4(attribute.Payload);
        } else if (attribute.Type == IFA_ADDRESS) {
            address = AttributeIpv4(attribute.Payload);
        } else if (attribute.Type == IFA_CACHEINFO) {
            lifetimes = ReadStruct<ifa_cacheinfo>(attribute.Payload);
        }
    }
    // On a point-to-point link IFA_ADDRESS is the peer; the host's own address is IFA_LOCAL.
    const auto own = local ? local : address;
    if (!own) {
        return std::nullopt;
    }
    AddressFacts facts;
    facts.Index = static_cast<int>(header->ifa_index);
    facts.Ipv4.Address = own->Text();
    facts.Ipv4.Mask = MaskOfPrefix(header->ifa_prefixlen);
    facts.Ipv4.FiniteLifetime = lifetimes && lifetimes->ifa_valid != kInfiniteLifetime;
    return facts;
}

std::vector<RawAdapter> MakeRawAdapters(std::vector<LinkFacts> links, const GatewayMap& gateways,
                                        const LeaseFinder& findLease) {
    std::stable_sort(links.begin(), links.end(),
                     [](const LinkFacts& a, const LinkFacts& b) { return a.Index < b.Index; });
    std::vector<RawAdapter> raws;
    for (const LinkFacts& link : links) {
        if ((link.Flags & static_cast<std::uint32_t>(IFF_LOOPBACK)) != 0) {
            continue;
        }
        RawAdapter raw;
        // Linux keeps no adapter description: the interface name, with the kernel's link kind
        // for virtual links, is what an operator recognises.
        raw.Description = link.Name;
        if (!link.Kind.empty()) {
            raw.Description += " (" + link.Kind + ")";
        }
        for (const Ipv4Facts& ip : link.Ipv4) {
            raw.IpAddressList.Append(ip.Address, ip.Mask);
        }
        if (link.Ipv4.empty()) {
            raw.IpAddressList.Append(kNoAddress, kNoAddress);
        }
        if (const auto gateway = gateways.find(link.Name); gateway != gateways.end()) {
            raw.GatewayList.Append(gateway->second, kHostMask);
        }
        raw.HardwareAddress = link.HardwareAddress;
        raw.HardwareAddressLength = link.HardwareAddress.size();

        std::optional<DhcpLease> lease;
        if (findLease) {
            try {
                lease = findLease(link);
            } catch (const std::exception& e) {
                Diagnose("DHCP lease of " + link.Name + ": " + e.what());
                lease.reset();  // no lease known; the adapter is still listed
            }
        }
        const bool leased = std::any_of(link.Ipv4.begin(), link.Ipv4.end(),
                                        [](const Ipv4Facts& ip) { return ip.FiniteLifetime; });
        raw.DhcpEnabled = leased || lease ? 1U : 0U;
        if (lease && !lease->Server.empty()) {
            raw.DhcpServer.Append(lease->Server, kHostMask);
        }
        raws.push_back(std::move(raw));
    }
    return raws;
}

}  // namespace linuxnet

std::vector<RawAdapter> ReadSystemAdapters() {
    std::vector<linuxnet::LinkFacts> links = linuxnet::QueryLinks();
    // Without a readable route table the adapters are still listed, without gateways.
    linuxnet::GatewayMap gateways;
    if (const auto routes = linuxnet::ReadRegularFile("/proc/net/route")) {
        gateways = linuxnet::ParseDefaultGateways(*routes);
    } else {
        Diagnose("adapter list: /proc/net/route cannot be read; no gateways are listed");
    }
    const linuxnet::LeaseLocations where = linuxnet::DefaultLeaseLocations();
    return linuxnet::MakeRawAdapters(
        std::move(links), gateways,
        [&where](const linuxnet::LinkFacts& link) { return linuxnet::FindDhcpLease(where, link); });
}

}  // namespace t55::net

#endif  // __linux__
