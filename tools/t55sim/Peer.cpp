// t55sim peer: one poll() loop over standard input, the socket and the stop signals.
#include "tools/t55sim/Peer.h"


#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/HexText.h"
#include "portable/Input.h"
#include "portable/Poll.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55sim/InputLines.h"
#include "tools/t55sim/PeerSocket.h"
#include "tools/t55sim/SocketCommand.h"

namespace t55::simtool {
namespace {

using namespace t55::tools;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// A burst of input is sent in slices with the receive queue drained in between, so that the
// peer's own socket (or a busy console) never waits on a long run of sends.
constexpr int kSendsPerRound = 64;
// Caps one drain of the receive queue, so that steady incoming traffic cannot keep the loop from
// sending, reading input or noticing a stop. Whatever stays queued makes the next poll() return at
// once.
constexpr int kReceivesPerRound = 256;

struct PeerOptions {
    Ipv4Endpoint bind{{}, kReaderPort};
    Ipv4Endpoint to{kLimitedBroadcast, kReaderPort};
    std::optional<core::Ipv4Address> from;
    int lingerMs = 1000;  // -1: until stopped
    std::vector<std::vector<std::uint8_t>> datagrams;
};

PeerOptions ParsePeerOptions(const std::vector<std::string>& args) {
    const ParsedArgs parsed =
        ParseArgs(args, 1, {"bind", "port", "to", "to-port", "from", "linger"});
    PeerOptions options;
    options.bind.address = AddressOption(parsed, "bind", options.bind.address);
    options.to.address = AddressOption(parsed, "to", options.to.address);
    // Set only when the option is given: an unset `from` leaves the source to the kernel, which no
    // default address could express.
    if (parsed.Option("from")) {
        options.from = AddressOption(parsed, "from", {});
    }
    if (const auto port = parsed.Option("port")) {
        options.bind.port = ParseU16Option("port", *port);
    }
    if (const auto port = parsed.Option("to-port")) {
        options.to.port = ParseToPort(*port);
    }
    if (const auto linger = parsed.Option("linger")) {
        options.lingerMs = ParseLinger(*linger);
    }
    for (const std::string& hex : parsed.positional) {
        auto bytes = core::ParseHexPairs(hex);
        if (!bytes) {
            throw UsageError{"a datagram is pairs of hexadecimal digits, not " + Quoted(hex)};
        }
        if (!bytes->empty()) {
            options.datagrams.push_back(std::move(*bytes));
        }
    }
    return options;
}

std::optional<Ipv4Endpoint> ParseDestination(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    const auto address = ParseAddressText(text.substr(0, colon));
    if (!address) {
        return std::nullopt;
    }
    if (colon == std::string_view::npos) {
        return Ipv4Endpoint{*address, 0};
    }
    const auto port = ParseDecimal(text.substr(colon + 1), 65535);
    if (!port || *port == 0) {
        return std::nullopt;
    }
    return Ipv4Endpoint{*address, static_cast<std::uint16_t>(*port)};
}

// Lines are cut at '\n' alone, so the '\r' of a CRLF ending is still there and has to count as
// space; otherwise it would stick to the last hexadecimal word.
bool IsLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A datagram to send, or the error of a refused line: errors wait their turn so that the output
// follows the input's order.
struct Outgoing {
    PeerDatagram datagram;
    std::string origin;  // "argument 2", "line 7": names the datagram in an error
    // Non-empty marks the entry as a message to print; its datagram is then left empty and never
    // sent.
    std::string error;
};

class Peer {
public:
    Peer(const PeerOptions& options, PeerSocket& socket, std::ostream& out)
        : options_(options), socket_(socket), out_(out), buffer_(65536) {}

    int Run(int stopFd) {
        for (std::size_t i = 0; i < options_.datagrams.size(); ++i) {
            pending_.push_back({{std::nullopt, std::nullopt, std::nullopt, options_.datagrams[i]},
                                "argument " + std::to_string(i + 1),
                                {}});
        }
        std::optional<Clock::time_point> lingerEnd;
        for (;;) {
            const SendWait wait = SendPending();
            if (!inputOpen_ && pending_.empty() && !lingerEnd && options_.lingerMs >= 0) {
                lingerEnd = Clock::now() + std::chrono::milliseconds(options_.lingerMs);
            }
            int timeout = -1;
            if (!pending_.empty()) {
                timeout = wait == SendWait::Writable   ? -1
                          : wait == SendWait::NoBuffer ? kNoBufferRetryMs
                                                       : 0;
            } else if (lingerEnd) {
                const auto left = *lingerEnd - Clock::now();
                if (left <= Clock::duration::zero()) {
                    out_.flush();
                    return kExitOk;
                }
                timeout =
                    static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
            }
            const bool readInput = inputOpen_ && pending_.empty();
            portable::Watched fds[3] = {
                {socket_.Descriptor(),
                 static_cast<short>(portable::kReadable |
                                    (wait == SendWait::Writable ? portable::kWritable : 0)),
                 0},
                {stopFd, portable::kReadable, 0},
                {readInput ? portable::StandardInputDescriptor() : -1, portable::kReadable, 0},
            };
            if (portable::Poll(fds, 3, timeout) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Error(std::string("poll failed: ") + std::strerror(errno));
                return kExitFailure;
            }
            if (fds[1].ready != 0) {
                out_.flush();
                return kExitOk;
            }
            if ((fds[0].ready & (portable::kReadable | portable::kFailed)) != 0) {
                ReceiveQueued();
            }
            if (fds[2].ready != 0) {
                ReadInput();
            }
        }
    }

private:
    enum class SendWait { None, Writable, NoBuffer };

    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD, where the default
    // handler would throw.
    void Print(const Json& line) {
        out_ << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        out_.flush();
    }

    void Error(const std::string& message) { Print(Json{{"error", message}}); }

    // Works from the front of the queue until it is empty, the round is used up or the socket
    // pushes back. On push-back the entry stays in front, so the next call tries the same datagram
    // again and the order is kept.
    SendWait SendPending() {
        for (int sent = 0; sent < kSendsPerRound && !pending_.empty(); ++sent) {
            const Outgoing& next = pending_.front();
            if (!next.error.empty()) {
                Error(next.origin + ": " + next.error);
                pending_.pop_front();
                continue;
            }
            const PeerDatagram& datagram = next.datagram;
            const Ipv4Endpoint to{datagram.to.value_or(options_.to.address),
                                  datagram.toPort.value_or(options_.to.port)};
            const auto from = datagram.from ? datagram.from : options_.from;
            const int error = socket_.Send(datagram.bytes, to, from);
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return SendWait::Writable;
            }
            if (error == ENOBUFS) {
                return SendWait::NoBuffer;
            }
            // Any other failure is reported and the datagram dropped, so that one bad destination
            // does not hold up the rest. The message has to be built before pop_front(), which
            // destroys what `next` refers to.
            if (error != 0) {
                std::string message = next.origin + ": cannot send to " + EndpointText(to);
                if (from) {
                    message += " from " + from->Text();
                }
                Error(message + ": " + std::strerror(error));
            }
            pending_.pop_front();
        }
        return SendWait::None;
    }

    void ReceiveQueued() {
        for (int i = 0; i < kReceivesPerRound; ++i) {
            ReceivedDatagram got;
            const int error = socket_.Receive(buffer_, got);
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return;
            }
            if (error != 0) {
                Error(std::string("cannot receive: ") + std::strerror(error));
                return;
            }
            // A cut datagram is reported as an error, since its hexadecimal text would look like a
            // complete one.
            if (got.truncated) {
                Error("a datagram from " + EndpointText(got.from) + " was longer than " +
                      std::to_string(buffer_.size()) + " bytes");
                continue;
            }
            Json line;
            line["from"] = got.from.address.Text();
            line["port"] = got.from.port;
            line["to"] = got.to.Text();
            line["hex"] = core::BytesToHex(std::span(buffer_.data(), got.size));
            Print(line);
        }
    }

    void TakeLine(std::size_t number, std::string_view text, bool tooLong) {
        std::string origin = "line " + std::to_string(number);
        if (tooLong) {
            pending_.push_back(
                {{}, origin, "longer than " + std::to_string(kMaxLineLength) + " characters"});
            return;
        }
        PeerLine line = ParsePeerLine(text);
        if (!line.error.empty()) {
            pending_.push_back({{}, std::move(origin), std::move(line.error)});
        } else if (line.datagram) {
            pending_.push_back({std::move(*line.datagram), std::move(origin), {}});
        }
    }

    void ReadInput() {
        const auto onLine = [this](std::size_t number, std::string_view text, bool tooLong) {
            TakeLine(number, text, tooLong);
        };
        char chunk[65536];
        const long size = portable::ReadStandardInput(chunk, sizeof chunk);
        if (size > 0) {
            lines_.Feed(std::string_view(chunk, static_cast<std::size_t>(size)), onLine);
            return;
        }
        if (size < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // End of input, or input that cannot be read any more (closed, an I/O error).
        lines_.Finish(onLine);
        inputOpen_ = false;
    }

    const PeerOptions& options_;
    PeerSocket& socket_;
    std::ostream& out_;
    std::vector<std::uint8_t> buffer_;
    std::deque<Outgoing> pending_;
    LineSplitter lines_;
    bool inputOpen_ = true;
};

}  // namespace

PeerLine ParsePeerLine(std::string_view line) {
    PeerLine result;
    PeerDatagram datagram;
    bool haveBytes = false;
    const auto refuse = [&result](std::string message) {
        result.error = std::move(message);
        return result;
    };
    while (!line.empty()) {
        while (!line.empty() && IsLineSpace(line.front())) {
            line.remove_prefix(1);
        }
        std::size_t end = 0;
        while (end < line.size() && !IsLineSpace(line[end])) {
            ++end;
        }
        const std::string_view word = line.substr(0, end);
        line.remove_prefix(end);
        if (word.empty()) {
            break;
        }
        if (haveBytes) {
            return refuse("unexpected " + Quoted(word) + " after the datagram");
        }
        const std::size_t eq = word.find('=');
        if (eq == std::string_view::npos) {
            auto bytes = core::ParseHexPairs(word);
            if (!bytes) {
                return refuse(Quoted(word) + " is not pairs of hexadecimal digits");
            }
            datagram.bytes = std::move(*bytes);
            haveBytes = true;
            continue;
        }
        const std::string_view field = word.substr(0, eq);
        const std::string_view value = word.substr(eq + 1);
        if (field == "from") {
            const auto address = ParseAddressText(value);
            if (!address) {
                return refuse("from= takes a dotted address A.B.C.D, not " + Quoted(value));
            }
            if (datagram.from) {
                return refuse("from= is given more than once");
            }
            datagram.from = address;
        } else if (field == "to") {
            const auto destination = ParseDestination(value);
            if (!destination) {
                return refuse(
                    "to= takes A.B.C.D or A.B.C.D:PORT with a port from 1 to 65535, not " +
                    Quoted(value));
            }
            if (datagram.to) {
                return refuse("to= is given more than once");
            }
            datagram.to = destination->address;
            // Leaving toPort unset for a bare address lets SendPending() apply the --to-port
            // value.
            if (destination->port != 0) {
                datagram.toPort = destination->port;
            }
        } else {
            return refuse("unknown field " + Quoted(word) + " (from=, to=)");
        }
    }
    if (!haveBytes) {
        if (datagram.from || datagram.to) {
            return refuse("no datagram after from= / to=");
        }
        return result;  // a blank line
    }
    result.datagram = std::move(datagram);
    return result;
}

int RunPeer(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Parsed before the socket is opened, so a usage error leaves the port untouched. The options
    // stay alive for the whole call below, as the peer keeps a reference to them.
    const PeerOptions options = ParsePeerOptions(args);
    return RunOnSocket(options.bind, out, err, [&](PeerSocket& socket, int stopFd) {
        Peer peer(options, socket, out);
        return peer.Run(stopFd);
    });
}

}  // namespace t55::simtool
