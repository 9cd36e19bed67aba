// t55ctl search over one UDP socket.
#include "tools/t55ctl/Search.h"

#include <array>
#include <cerrno>
#include <ostream>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "net/SocketOptions.h"
#include "portable/Wait.h"
#include "protocol/Discovery.h"
#include "protocol/Dispatch.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/UdpSend.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
using std::chrono::milliseconds;

// Broadcasts one or two requests and gathers the readers' reports into a table until the wait is
// over. Search opens a socket on the chosen port, sends to that same port, and lets Collect
// alternate between draining the queue and polling until the deadline. Each datagram goes to
// ReaderCollector::Take, which keeps the table that is printed as text or JSON at the end. The
// socket is bound before the first request goes out, so answers that arrive while sending wait in
// its queue.
constexpr core::Ipv4Address kLimitedBroadcast{255, 255, 255, 255};

// Takes every datagram queued on the socket, until none is left.
void DrainQueue(int fd, std::vector<std::uint8_t>& buffer, ReaderCollector& collector) {
    // A pending error (rather than a datagram) is cleared by reading it; a few in a row end
    // this pass so that it cannot spin, and the next poll comes back to the queue.
    int failedReads = 0;
    for (;;) {
        std::size_t size = 0;
        std::uint32_t fromAddress = 0;
        std::uint16_t fromPort = 0;
        const int error = net::ReceiveDatagramFrom(fd, buffer, size, fromAddress, fromPort);
        if (error == 0) {
            collector.Take({buffer.data(), size});
            continue;
        }
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK || ++failedReads > 16) {
            return;
        }
    }
}

void Collect(int fd, milliseconds wait, ReaderCollector& collector) {
    // Any IPv4 datagram fits, so none is cut short before the dispatcher sees it.
    std::vector<std::uint8_t> buffer(65536);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        DrainQueue(fd, buffer, collector);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return;
        }
        // Rounded up, so that the last poll does not wake just short of the deadline and spin.
        const auto left = std::chrono::ceil<milliseconds>(deadline - now);
        portable::WaitReadable(fd, static_cast<int>(left.count()));
    }
}

std::string PortTaken(std::uint16_t port) {
    return "port " + std::to_string(port) +
           " is taken: another program, such as a running t55console, holds it. search needs "
           "the port to itself, since the readers answer to it; close that program first, or "
           "give another --port.";
}

}  // namespace

std::optional<milliseconds> ParseWaitSeconds(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // One side may be empty, as in "5." or ".25", but not both, which refuses an empty text and a
    // lone ".".
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // This also refuses signs, spaces and a second dot: "1.2.3" splits at the first dot and leaves
    // "2.3" as the fraction.
    for (const std::string_view part : {whole, fraction}) {
        for (const char c : part) {
            if (!isDigit(c)) {
                return std::nullopt;
            }
        }
    }
    // Digit by digit with a cap, so that no number of digits can overflow.
    long long seconds = 0;
    for (const char c : whole) {
        seconds = seconds * 10 + (c - '0');
        if (seconds > kLongestWait.count()) {
            return std::nullopt;
        }
    }
    long long thousandths = 0;
    // Missing digits count as zeros and those past the third are not used: "25" gives 2, 25, 250,
    // and "1239" gives 123.
    for (std::size_t i = 0; i < 3; ++i) {
        thousandths = thousandths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    const milliseconds wait{seconds * 1000 + thousandths};
    // The cap above sees whole seconds only. "3600.5" passes it and is stopped here at 3600500 ms,
    // while "3600.0009" becomes exactly 3600000 ms and is allowed.
    if (wait > kLongestWait) {
        return std::nullopt;
    }
    return wait;
}

SearchOptions ParseSearchOptions(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"wait", "port"}, {{}, {"gateway", "json"}});
    if (!parsed.positional.empty()) {
        throw UsageError{"search takes no arguments, not " + Quoted(parsed.positional.front())};
    }
    SearchOptions options;
    options.gateway = parsed.Flag("gateway");
    options.json = parsed.Flag("json");
    if (const auto wait = parsed.Option("wait")) {
        const auto value = ParseWaitSeconds(*wait);
        if (!value) {
            throw UsageError{"--wait takes seconds from 0 to " +
                             std::to_string(kLongestWait.count()) +
                             ", fractions allowed (0.5), not " + Quoted(*wait)};
        }
        options.wait = *value;
    }
    if (const auto port = parsed.Option("port")) {
        options.port = ParseU16Option("port", *port);
        // Port 0 would bind a port of the system's choosing, to which no reader answers.
        if (options.port == 0) {
            throw UsageError{"--port takes a number from 1 to 65535, not " + Quoted(*port)};
        }
    }
    return options;
}

ReaderCollector::ReaderCollector(std::uint16_t udpPort, std::size_t maxReaders)
    : table_(maxReaders) {
    inputs_.udpPort = udpPort;
}

bool ReaderCollector::Take(std::span<const std::uint8_t> datagram) {
    if (datagram.empty()) {
        return false;
    }
    // The first byte decides, which is why an empty datagram is turned away above. Other kinds
    // leave before the dispatcher runs, so they do not touch state_, which is kept from one
    // datagram to the next.
    const auto kind = protocol::ReceivedKindOf(datagram.front());
    if (kind != protocol::ReceivedKind::ReaderParams &&
        kind != protocol::ReceivedKind::ReaderGatewayParams) {
        return false;
    }
    bool made = false;
    // Only reader effects are used, and their columns are moved into the table. A row refused by a
    // full table leaves the result false.
    for (auto& effect : protocol::DispatchDatagram(datagram, state_, inputs_).effects) {
        if (auto* reader = std::get_if<protocol::ReaderEffect>(&effect)) {
            made = !table_.AddOrReplace(std::move(reader->columns)).dropped;
        }
    }
    return made;
}

bool IsOldModelRow(const core::ReaderRow& row) {
    // An empty cell and one made only of spaces both count as blank.
    return row[core::column::kGatewayIp].find_first_not_of(' ') == std::string::npos;
}

std::string ReaderTableText(const core::ReaderTable& table) {
    std::string text;
    const auto line = [&text](const auto& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            text += i == 0 ? "" : "\t";
            // A cell's controls never act on the terminal, and a tab in one never makes a column.
            for (const char c : core::EscapeControlCharacters(cells[i])) {
                text += c == '\t' ? std::string_view("\\x09") : std::string_view(&c, 1);
            }
        }
        text += '\n';
    };
    std::array<std::string_view, core::kReaderColumns> captions;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        captions[i] = core::kReaderColumnHeads[i].caption;
    }
    line(captions);
    for (std::size_t position = 0; position < table.Size(); ++position) {
        line(table.Row(position));
    }
    return text;
}

nlohmann::ordered_json ReaderTableJson(const core::ReaderTable& table) {
    // Starting from an explicit array makes an empty table print as [] and not as null.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (std::size_t position = 0; position < table.Size(); ++position) {
        const core::ReaderRow& row = table.Row(position);
        // The library reads a braced list of pairs that each begin with a string as an object, so
        // each row becomes one object with two keys.
        rows.push_back({{"row", row}, {"model", IsOldModelRow(row) ? "old" : "cross-gateway"}});
    }
    return rows;
}

std::string DroppedReadersWarning(const core::ReaderTable& table) {
    if (table.Dropped() == 0) {
        return {};
    }
    return "t55ctl: warning: " + std::to_string(table.Dropped()) +
           " more readers answered than the list holds (" + std::to_string(table.MaxRows()) +
           "); they are not listed\n";
}

int Search(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const SearchOptions options = ParseSearchOptions(args);
    const net::OpenedSocket opened = net::OpenUdpSocket(0, options.port, std::string());
    // Kept apart from the other failures because here the user can act: close the other program or
    // choose another port.
    if (opened.failure == net::BindFailure::AddressInUse) {
        err << "t55ctl: " << PortTaken(options.port) << '\n';
        return kExitNetwork;
    }
    if (opened.failure != net::BindFailure::None) {
        err << "t55ctl: cannot open a UDP socket on 0.0.0.0:" << options.port << ": "
            << opened.message << '\n';
        return kExitNetwork;
    }
    const SocketGuard socket(opened.descriptor);
    // A smaller buffer than asked for brings only a warning; the search still runs, since a few
    // answers may fit well enough.
    const int granted = net::RequestReceiveBuffer(opened.descriptor, kWantedReceiveBuffer);
    if (granted < kWantedReceiveBuffer) {
        err << "t55ctl: warning: the system grants a receive buffer of only " << granted
            << " bytes (" << kWantedReceiveBuffer
            << " asked for), so answers may be lost when many readers answer at once; run as "
               "root, or raise the cap with: sysctl -w net.core.rmem_max="
            << kWantedReceiveBuffer << '\n';
    }

    std::vector<std::vector<std::uint8_t>> requests{protocol::EncodeSearchReaders()};
    if (options.gateway) {
        requests.push_back(protocol::EncodeRequestGatewayParams());
    }
    // The first failed send ends the command, so no table is printed for a search that was only
    // partly asked.
    for (const auto& request : requests) {
        if (const int error =
                SendTo(socket.Fd(), request, kLimitedBroadcast.Value(), options.port)) {
            err << "t55ctl: cannot send the request " << core::BytesToHex(request) << " to "
                << kLimitedBroadcast << ':' << options.port << ": " << SendFailureText(error, true)
                << '\n';
            return kExitNetwork;
        }
    }

    // Given the port of this search, not the default, because the dispatcher receives it with each
    // datagram.
    ReaderCollector collector(options.port);
    Collect(socket.Fd(), options.wait, collector);
    err << DroppedReadersWarning(collector.Table());
    if (options.json) {
        // Written on one line with non-ASCII text left as it is. With the replace handler, bytes
        // that are not valid UTF-8 become replacement characters; the library's default would
        // throw, and the whole list would be lost.
        out << ReaderTableJson(collector.Table())
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << '\n';
    } else {
        out << ReaderTableText(collector.Table());
    }
    out.flush();
    return kExitOk;
}

}  // namespace t55::ctl
