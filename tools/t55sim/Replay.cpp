// t55sim replay: reads the whole capture first, so that a bad file sends nothing, then sends the
// readers' datagrams on their capture times (scaled), each from a socket bound to its captured
// source where this host holds that address, and counts the console's acknowledgements that
// come back to any of the sockets.
#include "tools/t55sim/Replay.h"


#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <span>

#include "core/ControlText.h"
#include "core/HexText.h"
#include "portable/Poll.h"
#include "net/SocketOptions.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/CommandText.h"
#include "protocol/Conventions.h"
#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"
#include "tools/common/Capture.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55sim/Peer.h"
#include "tools/t55sim/PeerSocket.h"
#include "tools/t55sim/SocketCommand.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct ReplayOptions {
    std::string file;
    double speed = 1.0;  // 0: as fast as possible
    std::uint16_t port = kReaderPort;
    std::optional<core::Ipv4Address> to;
    int lingerMs = 1000;
};

double ParseSpeed(const std::string& text) {
    double value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0) {
        throw UsageError{
            "--speed takes a number of 0 or more (2, 0.5; 0: as fast as possible), "
            "not " +
            Quoted(text)};
    }
    return value;
}

ReplayOptions ParseReplayOptions(const std::vector<std::string>& args) {
    const ParsedArgs parsed = ParseArgs(args, 1, {"speed", "port", "to", "linger"});
    ReplayOptions options;
    if (parsed.positional.size() != 1) {
        throw UsageError{parsed.positional.empty() ? "replay needs a capture file (FILE.pcap)"
                                                   : "replay takes one capture file, not " +
                                                         std::to_string(parsed.positional.size())};
    }
    options.file = parsed.positional.front();
    if (const auto speed = parsed.Option("speed")) {
        options.speed = ParseSpeed(*speed);
    }
    if (const auto port = parsed.Option("port")) {
        options.port = ParseU16Option("port", *port);
    }
    if (parsed.Option("to")) {
        options.to = AddressOption(parsed, "to", {});
    }
    if (const auto linger = parsed.Option("linger")) {
        options.lingerMs = ParseLinger(*linger);
        if (options.lingerMs < 0) {
            throw UsageError{"--linger takes milliseconds, 0 or more, not " + Quoted(*linger)};
        }
    }
    return options;
}

core::Ipv4Address AddressOf(const std::array<std::uint8_t, 4>& octets) {
    return core::Ipv4Address{octets[0], octets[1], octets[2], octets[3]};
}

Ipv4Endpoint SourceOf(const CapturedDatagram& datagram) {
    return {AddressOf(datagram.source), datagram.sourcePort};
}

Ipv4Endpoint DestinationOf(const CapturedDatagram& datagram) {
    return {AddressOf(datagram.destination), datagram.destinationPort};
}

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// A capture may hold a time of any 64 bits; past a day, a pause between two datagrams is taken
// as a day, so that a broken time can neither hold a replay up for years nor send at once.
constexpr std::uint64_t kLongestGapNs = 86'400 * kNsPerSecond;
// The most a replay waits in all, scaled (about a hundred years): what a steady clock's time
// point still holds beyond the present.
constexpr double kLongestWaitNs = 3.2e18;

// The capture time in nanoseconds since the epoch, saturating: a time before the epoch is 0 and
// one past 2^64 ns (in the year 2554) the largest.
std::uint64_t TimeNs(const CapturedDatagram& datagram) {
    if (datagram.seconds < 0) {
        return 0;
    }
    const auto seconds = static_cast<std::uint64_t>(datagram.seconds);
    if (seconds > (UINT64_MAX - datagram.nanoseconds) / kNsPerSecond) {
        return UINT64_MAX;
    }
    return seconds * kNsPerSecond + datagram.nanoseconds;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Where a replay is in the capture's time: the pauses between the readers' datagrams so far,
// each up to kLongestGapNs. A datagram captured before the latest one so far follows at once.
class CaptureClock {
public:
    // Takes the next datagram's capture time; true when the pause before it was cut to a day.
    bool Advance(std::uint64_t at) {
        bool capped = false;
        if (latest_ && at > *latest_) {
            std::uint64_t gap = at - *latest_;
            if (gap > kLongestGapNs) {
                gap = kLongestGapNs;
                capped = true;
            }
            elapsedNs_ = SaturatingAdd(elapsedNs_, gap);
        }
        if (!latest_ || at > *latest_) {
            latest_ = at;
        }
        return capped;
    }
    // How long after the first datagram this one is due at `speed` (more than 0).
    Clock::duration Offset(double speed) const {
        const double scaled = std::min(static_cast<double>(elapsedNs_) / speed, kLongestWaitNs);
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::nano>(scaled));
    }

private:
    std::optional<std::uint64_t> latest_;
    std::uint64_t elapsedNs_ = 0;
};

// The capture as a replay takes it: read whole before anything is sent, so that a bad file
// sends nothing.
struct Capture {
    std::vector<CapturedDatagram> datagrams;  // every whole one to or from the readers' port
    std::size_t packets = 0;                  // every packet of the file
    std::size_t incomplete = 0;               // left out rather than sent in part
};

// Whether each datagram is one a reader sent, by the same rule as t55ctl decode's: the ports,
// then the code, then for a code both sides use the sender's address in bytes 1 to 4. On top of
// it, one thing the whole capture knows: a datagram between two hosts on the readers' port that
// is too short to carry an address leaves that rule to guess from its code, and it guesses a
// reader's result for a console's card command cut short. Sent again, the console would take
// its own command for a reader's answer; so such a datagram is the console's when its sender
// also sent a code only the console sends.
std::vector<bool> ReaderSide(const std::vector<CapturedDatagram>& datagrams,
                             std::uint16_t readerPort) {
    const auto consoleOnly = [](std::uint8_t code) {
        return protocol::CommandCodeOf(code).has_value() &&
               !protocol::ReceivedKindOf(code).has_value();
    };
    std::set<std::uint32_t> console;
    for (const CapturedDatagram& datagram : datagrams) {
        if (!datagram.payload.empty() && consoleOnly(datagram.payload[0])) {
            console.insert(AddressOf(datagram.source).Value());
        }
    }
    std::vector<bool> readers;
    readers.reserve(datagrams.size());
    for (const CapturedDatagram& datagram : datagrams) {
        const auto direction =
            protocol::CapturedDirection(datagram.sourcePort, datagram.destinationPort, readerPort,
                                        datagram.payload, datagram.source);
        bool reader = direction == protocol::Direction::FromReader;
        const std::span<const std::uint8_t> bytes = datagram.payload;
        const bool bothOnThePort =
            datagram.sourcePort == readerPort && datagram.destinationPort == readerPort;
        const bool oneSidedCode =
            !bytes.empty() && protocol::CommandCodeOf(bytes[0]).has_value() !=
                                  protocol::ReceivedKindOf(bytes[0]).has_value();
        if (reader && bothOnThePort && !oneSidedCode &&
            bytes.size() < protocol::header::kReaderAddress + 4 &&
            console.contains(AddressOf(datagram.source).Value())) {
            reader = false;
        }
        readers.push_back(reader);
    }
    return readers;
}

// The reports the console answers with an acknowledgement echoing their bytes 1 to 8.
bool IsAcknowledged(std::uint8_t code) {
    using protocol::ReportCode;
    using protocol::ToByte;
    for (const ReportCode acknowledged :
         {ReportCode::CardSwipeOld, ReportCode::CardSwipe, ReportCode::CardSwipe16,
          ReportCode::KeypadOld, ReportCode::Keypad, ReportCode::CardLeaveOld,
          ReportCode::CardLeave, ReportCode::CardBlocks, ReportCode::Clock}) {
        if (ToByte(acknowledged) == code) {
            return true;
        }
    }
    return false;
}

using AckKey = std::array<std::uint8_t, protocol::kAckSize - 1>;

struct AwaitedReport {
    std::size_t packet = 0;
    std::uint8_t code = 0;
    bool acknowledged = false;
};

class Replay {
public:
    Replay(const ReplayOptions& options, const Capture& capture, std::ostream& out,
           std::ostream& err, int stopFd)
        : options_(options),
          capture_(capture),
          readerSide_(ReaderSide(capture.datagrams, options.port)),
          out_(out),
          err_(err),
          stopFd_(stopFd),
          buffer_(65536) {
        std::vector<std::uint32_t> local = net::LocalIpv4Addresses();
        std::sort(local.begin(), local.end());
        local_ = std::move(local);
    }

    int Run() {
        if (!OpenSockets()) {
            return kExitFailure;
        }
        CaptureClock captured;
        const auto start = Clock::now();
        for (std::size_t i = 0; i < capture_.datagrams.size() && !stopped_; ++i) {
            if (!readerSide_[i]) {
                continue;
            }
            const CapturedDatagram& datagram = capture_.datagrams[i];
            const bool gapCapped = captured.Advance(TimeNs(datagram));
            auto due = start;
            if (options_.speed > 0) {
                due += captured.Offset(options_.speed);
            }
            ReceiveUntil(due);
            if (!stopped_) {
                Send(datagram, gapCapped);
            }
        }
        ReceiveUntil(Clock::now() + milliseconds(options_.lingerMs));
        PrintSummary();
        return kExitOk;
    }

private:
    bool IsLocal(core::Ipv4Address address) const {
        return std::binary_search(local_.begin(), local_.end(), address.Value());
    }

    void Print(const Json& line) {
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }

    // Opens a socket at `at`, else at any port of its address. Gives it, or null with the
    // reason in `why`.
    static std::unique_ptr<PeerSocket> OpenAt(Ipv4Endpoint at, std::string& why) {
        auto socket = std::make_unique<PeerSocket>();
        why = socket->Open(at);
        if (!why.empty() && at.port != 0) {
            why = socket->Open({at.address, 0});
        }
        if (!why.empty()) {
            return nullptr;
        }
        socket->RequestReceiveBuffer(kReceiveBufferBytes);
        return socket;
    }

    // A socket per captured source address that this host holds, at the captured port where it
    // is free; one socket of the host's choice of address, at --port where free, for the rest.
    bool OpenSockets() {
        bool needDefault = false;
        for (std::size_t i = 0; i < capture_.datagrams.size(); ++i) {
            if (!readerSide_[i]) {
                continue;
            }
            const Ipv4Endpoint from = SourceOf(capture_.datagrams[i]);
            if (!IsLocal(from.address)) {
                needDefault = true;
                continue;
            }
            if (own_.contains(from.address.Value())) {
                continue;
            }
            std::string why;
            std::unique_ptr<PeerSocket> socket = OpenAt(from, why);
            if (!socket) {
                Print(Json{{"error", "cannot send from " + from.address.Text() + ": " + why}});
                needDefault = true;
            }
            own_.emplace(from.address.Value(), std::move(socket));
        }
        if (needDefault) {
            std::string why;
            default_ = OpenAt({core::Ipv4Address{}, options_.port}, why);
            if (!default_) {
                err_ << "t55sim: " << core::EscapeControlCharacters(why) << '\n';
                return false;
            }
        }
        Json sockets = Json::array();
        for (const auto& [address, socket] : own_) {
            if (socket) {
                sockets.push_back(SocketJson(*socket));
            }
        }
        if (default_) {
            sockets.push_back(SocketJson(*default_));
        }
        Json line;
        line["file"] = options_.file;
        line["datagrams"] = ReaderDatagrams();
        line["sockets"] = sockets;
        Print(Json{{"replay", line}});
        return true;
    }

    static Json SocketJson(const PeerSocket& socket) {
        return Json{{"address", socket.Local().address.Text()}, {"port", socket.Local().port}};
    }

    PeerSocket& SocketFor(const CapturedDatagram& datagram) {
        const auto own = own_.find(AddressOf(datagram.source).Value());
        if (own != own_.end() && own->second) {
            return *own->second;
        }
        return *default_;
    }

    std::vector<PeerSocket*> Sockets() const {
        std::vector<PeerSocket*> sockets;
        for (const auto& [address, socket] : own_) {
            if (socket) {
                sockets.push_back(socket.get());
            }
        }
        if (default_) {
            sockets.push_back(default_.get());
        }
        return sockets;
    }

    // Retries what the system cannot take at once, for up to kStuckLimit. Gives 0 or the errno.
    int SendRetrying(PeerSocket& socket, std::span<const std::uint8_t> bytes, Ipv4Endpoint to) {
        const auto begin = Clock::now();
        for (;;) {
            const int error = socket.Send(bytes, to, std::nullopt);
            if (error == 0 || !RefusedForRoom(error)) {
                return error;
            }
            const auto left = kStuckLimit - (Clock::now() - begin);
            if (left <= Clock::duration::zero()) {
                return error;
            }
            if (AwaitRoom(socket, error, left, stopFd_)) {
                stopped_ = true;
                return error;
            }
        }
    }

    // `gapCapped`: the pause before it in the capture was over a day and was taken as a day.
    void Send(const CapturedDatagram& datagram, bool gapCapped) {
        PeerSocket& socket = SocketFor(datagram);
        const Ipv4Endpoint from = SourceOf(datagram);
        const Ipv4Endpoint captured = DestinationOf(datagram);
        const Ipv4Endpoint to{options_.to.value_or(captured.address), captured.port};
        const int error = SendRetrying(socket, datagram.payload, to);
        ++sent_[error == 0 ? 0 : 1];
        Json line;
        line["packet"] = datagram.frame;
        line["from"] = from.address.Text();
        line["port"] = from.port;
        line["via"] = EndpointText(socket.Local());
        line["to"] = to.address.Text();
        line["to-port"] = to.port;
        line["hex"] = core::BytesToHex(datagram.payload);
        line["sent"] = error == 0;
        if (error != 0) {
            line["error"] = std::strerror(error);
        }
        if (gapCapped) {
            line["gap-capped"] = true;
        }
        Print(line);
        if (error == 0 && datagram.payload.size() >= protocol::kAckSize &&
            IsAcknowledged(datagram.payload[0])) {
            AckKey key{};
            std::copy_n(datagram.payload.begin() + 1, key.size(), key.begin());
            // A repeat of a report is the same report: one acknowledgement counts for both.
            awaited_.try_emplace(key, AwaitedReport{datagram.frame, datagram.payload[0], false});
        }
    }

    void ReceiveUntil(Clock::time_point until) {
        const std::vector<PeerSocket*> sockets = Sockets();
        std::vector<portable::Watched> fds;
        for (PeerSocket* socket : sockets) {
            fds.push_back({socket->Descriptor(), portable::kReadable, 0});
        }
        fds.push_back({stopFd_, portable::kReadable, 0});
        while (!stopped_) {
            const auto left = until - Clock::now();
            if (left <= Clock::duration::zero()) {
                // What is queued already is still taken, so that no answer waits a whole send.
                ReceiveQueued(sockets);
                return;
            }
            // A minute at most a poll, so that a long wait never overflows poll's int.
            const int timeout = static_cast<int>(
                std::min<milliseconds::rep>(std::chrono::ceil<milliseconds>(left).count(), 60'000));
            for (portable::Watched& fd : fds) {
                fd.ready = 0;
            }
            if (portable::Poll(fds.data(), fds.size(), timeout) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds.back().ready != 0) {
                stopped_ = true;
                return;
            }
            ReceiveQueued(sockets);
        }
    }

    void ReceiveQueued(const std::vector<PeerSocket*>& sockets) {
        for (PeerSocket* socket : sockets) {
            for (;;) {
                ReceivedDatagram got;
                if (socket->Receive(buffer_, got) != 0) {
                    break;
                }
                TakeAnswer(got);
            }
        }
    }

    void TakeAnswer(const ReceivedDatagram& got) {
        if (got.size < protocol::kAckSize ||
            buffer_[0] != protocol::ToByte(protocol::CommandCode::Ack)) {
            return;
        }
        AckKey key{};
        std::copy_n(buffer_.begin() + 1, key.size(), key.begin());
        const auto report = awaited_.find(key);
        if (report == awaited_.end() || report->second.acknowledged) {
            return;
        }
        report->second.acknowledged = true;
        ++acknowledged_;
        Json line;
        line["acknowledged"] =
            core::BytesToHex(std::span<const std::uint8_t>(&report->second.code, 1));
        line["packet"] = report->second.packet;
        line["from"] = got.from.address.Text();
        line["port"] = got.from.port;
        Print(line);
    }

    std::size_t ReaderDatagrams() const {
        return static_cast<std::size_t>(std::count(readerSide_.begin(), readerSide_.end(), true));
    }

    void PrintSummary() {
        Json summary;
        summary["packets"] = capture_.packets;
        summary["datagrams"] = ReaderDatagrams();
        summary["sent"] = sent_[0];
        summary["failed"] = sent_[1];
        summary["incomplete"] = capture_.incomplete;
        summary["reports"] = awaited_.size();
        summary["acknowledged"] = acknowledged_;
        summary["stopped"] = stopped_;
        Print(Json{{"summary", summary}});
    }

    const ReplayOptions& options_;
    const Capture& capture_;
    const std::vector<bool> readerSide_;
    std::ostream& out_;
    std::ostream& err_;
    const int stopFd_;
    std::vector<std::uint8_t> buffer_;
    std::vector<std::uint32_t> local_;
    std::map<std::uint32_t, std::unique_ptr<PeerSocket>> own_;  // null: could not be opened
    std::unique_ptr<PeerSocket> default_;
    std::map<AckKey, AwaitedReport> awaited_;
    std::array<std::size_t, 2> sent_{};  // sent, failed
    std::size_t acknowledged_ = 0;
    bool stopped_ = false;
};

}  // namespace

int RunReplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const ReplayOptions options = ParseReplayOptions(args);
    Capture capture;
    try {
        capture.packets = ReadCapture(
            options.file, options.port,
            [&](const CapturedDatagram& datagram) { capture.datagrams.push_back(datagram); },
            [&](const CaptureNote& note) {
                ++capture.incomplete;
                // The file's name and what it holds never act on a terminal.
                err << "t55sim: "
                    << core::EscapeControlCharacters(options.file + ": packet " +
                                                     std::to_string(note.frame) + ": " + note.text)
                    << '\n';
            });
    } catch (const CaptureError& e) {
        err << "t55sim: "
            << core::EscapeControlCharacters("cannot replay " + options.file + ": " + e.Reason())
            << '\n';
        return kExitFailure;
    }
    StopSignals stop;
    if (stop.Descriptor() < 0) {
        err << "t55sim: cannot watch for stop signals: " << std::strerror(errno) << '\n';
        return kExitFailure;
    }
    Replay replay(options, capture, out, err, stop.Descriptor());
    return replay.Run();
}

}  // namespace t55::simtool
