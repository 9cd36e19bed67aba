// The acknowledgement benchmark's load: readers on the readers' side of the network sending
// 13-byte card swipes to a host and matching every 9-byte acknowledgement that comes back to the
// swipe it echoes. Two modes:
//
//   windowed  keeps --window swipes outstanding for --seconds: how many acknowledgements a
//             second the host manages when it is never left waiting for work
//   paced     sends --rate swipes a second, evenly spaced, for --seconds: how long each
//             acknowledgement took (send to arrival), and how many never came
//
// Prints one line of key=value figures, the line the driver reads. A swipe counts as lost when
// no acknowledgement came within --ack-timeout-ms; one that comes later still is counted as late.
//
// Plain sockets, one thread, epoll. In windowed mode every acknowledgement read is answered at
// once by a new swipe from the same reader, read and sent in batches (recvmmsg, sendmmsg), so
// that the load is not what limits the rate it measures.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ipv4Address.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/ReceiveBuffer.h"
#include "sim/ReaderReports.h"

namespace {

using t55::core::Ipv4Address;
using t55::core::LeadingZeros;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage =
    "usage: t55_ack_load --console A.B.C.D --seconds S [--window N | --rate R] [options]\n"
    "\n"
    "  --console A.B.C.D      the host that acknowledges (console, watch or a reflector)\n"
    "  --seconds S            how long to send (fractions allowed); the last acknowledgements\n"
    "                         are awaited after\n"
    "  --window N             windowed mode: keep N swipes outstanding (512 when no --rate)\n"
    "  --rate R               paced mode: R swipes a second over all readers\n"
    "  --warmup S             seconds at the start left out of the rate and the latencies (0.5\n"
    "                         windowed, 0 paced); losses count over the whole run\n"
    "  --port N               the host's port and the readers' own (39169)\n"
    "  --readers A,B,...      the readers' addresses, each an address of this host\n"
    "                         (10.55.0.7,10.55.0.8,10.55.0.9)\n"
    "  --first-reader A --reader-count N\n"
    "                         N readers at consecutive addresses from A instead\n"
    "  --ack-timeout-ms N     a swipe unanswered this long is lost (1000)\n";

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "t55_ack_load: %s\n\n%s", why.c_str(), kUsage);
    std::exit(2);
}

struct Options {
    Ipv4Address console;
    bool consoleGiven = false;
    double seconds = 0;
    int window = 0;
    double rate = 0;
    double warmup = -1;
    std::uint16_t port = 39169;
    std::vector<Ipv4Address> readers{{10, 55, 0, 7}, {10, 55, 0, 8}, {10, 55, 0, 9}};
    int ackTimeoutMs = 1000;
};

double Number(std::string_view option, const char* text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value >= low && value <= high)) {
        Usage(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

Ipv4Address Address(std::string_view option, std::string_view text) {
    const auto parsed = Ipv4Address::Parse(text, LeadingZeros::Refused);
    if (!parsed) {
        Usage(std::string(option) + " takes a dotted address, not \"" + std::string(text) + "\"");
    }
    return *parsed;
}

Options Parse(int argc, char** argv) {
    Options o;
    std::optional<Ipv4Address> first;
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            Usage("unknown argument or missing value: " + std::string(arg));
        }
        const char* value = argv[++i];
        if (arg == "--console") {
            o.console = Address(arg, value);
            o.consoleGiven = true;
        } else if (arg == "--seconds") {
            o.seconds = Number(arg, value, 0.1, 1e6);
        } else if (arg == "--window") {
            o.window = static_cast<int>(Number(arg, value, 1, 60000));
        } else if (arg == "--rate") {
            o.rate = Number(arg, value, 1, 2e6);
        } else if (arg == "--warmup") {
            o.warmup = Number(arg, value, 0, 3600);
        } else if (arg == "--port") {
            o.port = static_cast<std::uint16_t>(Number(arg, value, 1, 65535));
        } else if (arg == "--readers") {
            o.readers.clear();
            std::string_view list = value;
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                o.readers.push_back(Address(arg, list.substr(0, comma)));
                list =
                    comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            }
        } else if (arg == "--first-reader") {
            first = Address(arg, value);
        } else if (arg == "--reader-count") {
            count = static_cast<int>(Number(arg, value, 1, 1024));
        } else if (arg == "--ack-timeout-ms") {
            o.ackTimeoutMs = static_cast<int>(Number(arg, value, 10, 4000));
        } else {
            Usage("unknown argument: " + std::string(arg));
        }
    }
    if (!o.consoleGiven || o.seconds <= 0) {
        Usage("--console and --seconds are needed");
    }
    if (o.window > 0 && o.rate > 0) {
        Usage("--window and --rate are two modes: give one");
    }
    if (o.rate == 0 && o.window == 0) {
        o.window = 512;
    }
    if (first.has_value() != (count > 0)) {
        Usage("--first-reader and --reader-count go together");
    }
    if (first) {
        o.readers.clear();
        for (int n = 0; n < count; ++n) {
            o.readers.push_back(Ipv4Address::FromValue(first->Value() + static_cast<unsigned>(n)));
        }
    }
    if (o.readers.empty() || o.readers.size() > 1024) {
        Usage("1 to 1024 readers");
    }
    if (o.warmup < 0) {
        o.warmup = o.rate > 0 ? 0 : 0.5;
    }
    if (o.warmup >= o.seconds) {
        Usage("--warmup must be shorter than --seconds");
    }
    // A reader's sequence is 16 bits: it must not come round to a swipe that may still be
    // answered, or a late acknowledgement would be taken for the new swipe's.
    const double perReader = o.rate / static_cast<double>(o.readers.size());
    if (perReader * (o.ackTimeoutMs / 1000.0 + 1.0) > 60000) {
        Usage("too many swipes a second per reader for a 16-bit sequence: give more readers");
    }
    return o;
}

std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

sockaddr_in SocketAddress(const Ipv4Address& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.Value());
    return a;
}

int OpenSocket(const Ipv4Address& address, std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    // Room for every acknowledgement of a window even if this loop falls behind a moment.
    const int buffer = 8 * 1024 * 1024;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    }
    const sockaddr_in local = SocketAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("cannot bind " + address.Text() + ":" + std::to_string(port) +
                                 ": " + std::strerror(errno));
    }
    return fd;
}

// One reader: its socket, and for each of its 65,536 sequences the swipe sent under it.
struct Reader {
    Ipv4Address address;
    std::uint16_t machineNo = 0;
    int fd = -1;
    enum class State : std::uint8_t { Free, Pending, Acked, Lost };
    std::vector<std::int64_t> sentAt = std::vector<std::int64_t>(65536);
    std::vector<State> state = std::vector<State>(65536, State::Free);
    std::uint64_t sent = 0;     // swipes sent; the next goes out under sequence sent % 65536
    std::uint64_t checked = 0;  // swipes before this one have been acked or declared lost
    Bytes swipe;                // the next swipe's bytes, its sequence filled in at send time
};

struct Figures {
    std::uint64_t sent = 0, acked = 0, lost = 0, late = 0, duplicate = 0, stray = 0, unsent = 0;
    std::uint64_t measuredAcks = 0;  // acknowledgements that arrived after the warm-up
};

constexpr std::size_t kBatch = 64;

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) {
    stopRequested = 1;
}

class AckLoad {
public:
    explicit AckLoad(const Options& options) : o_(options) {
        std::uint16_t machine = 1;
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0) {
            throw std::runtime_error(std::string("epoll: ") + std::strerror(errno));
        }
        readers_.reserve(o_.readers.size());
        for (const Ipv4Address& address : o_.readers) {
            Reader& reader = readers_.emplace_back();
            reader.address = address;
            reader.machineNo = machine++;
            reader.fd = OpenSocket(address, o_.port);
            reader.swipe = t55::sim::EncodeCardSwipe(
                t55::protocol::ToByte(t55::protocol::ReportCode::CardSwipe),
                {address, reader.machineNo, 0}, 0x0B5F2E9C);
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = readers_.size() - 1;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, reader.fd, &event);
        }
        host_ = SocketAddress(o_.console, o_.port);
        latencies_.reserve(static_cast<std::size_t>(
            std::min(2e7, (o_.rate > 0 ? o_.rate : 150000.0) * o_.seconds * 1.1)));
    }

    int Run() {
        start_ = NowNs();
        measureFrom_ = start_ + Ns(o_.warmup);
        sendUntil_ = start_ + Ns(o_.seconds);
        if (o_.window > 0) {
            RunWindowed();
        } else {
            RunPaced();
        }
        // The last acknowledgements: until every swipe is settled or the timeout has passed.
        const std::int64_t drainUntil = sendUntil_ + std::int64_t{o_.ackTimeoutMs} * 1000000;
        while (stopRequested == 0 && Outstanding() > 0 && NowNs() < drainUntil) {
            Wait(NowNs() + 1000000);
            Sweep(NowNs());
        }
        Sweep(INT64_MAX);
        Report();
        return 0;
    }

private:
    static std::int64_t Ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9); }

    std::uint64_t Outstanding() const { return f_.sent - f_.acked - f_.lost; }

    void RunWindowed() {
        // The first window, spread over the readers; from then on each acknowledgement read
        // sends one swipe more from its reader, and each loss one from the lost swipe's.
        for (int n = 0; n < o_.window; ++n) {
            Send(readers_[static_cast<std::size_t>(n) % readers_.size()], 1);
        }
        while (stopRequested == 0 && NowNs() < sendUntil_) {
            Wait(NowNs() + 1000000);
            Sweep(NowNs());
        }
    }

    void RunPaced() {
        const double interval = 1e9 / o_.rate;
        std::uint64_t done = 0;
        std::size_t next = 0;
        while (stopRequested == 0) {
            std::int64_t now = NowNs();
            if (now >= sendUntil_) {
                break;
            }
            // Every swipe due by now, one sendto each, so that each keeps its own send time.
            const auto due =
                static_cast<std::uint64_t>(static_cast<double>(now - start_) / interval);
            for (int n = 0; done <= due && n < 4096; ++n, ++done) {
                Send(readers_[next], 1);
                next = (next + 1) % readers_.size();
            }
            const auto nextAt =
                start_ + static_cast<std::int64_t>(static_cast<double>(done) * interval);
            Wait(std::min(nextAt, sendUntil_));
            Sweep(NowNs());
        }
    }

    // `count` swipes from one reader in one system call; a sequence still awaiting its
    // acknowledgement is never sent again.
    void Send(Reader& reader, std::size_t count) {
        std::array<std::array<std::uint8_t, 16>, kBatch> bytes{};
        std::array<iovec, kBatch> iov{};
        std::array<mmsghdr, kBatch> messages{};
        std::array<std::uint16_t, kBatch> sequences{};
        std::size_t n = 0;
        for (; n < count && n < kBatch; ++n) {
            const auto sequence = static_cast<std::uint16_t>((reader.sent + n) % 65536);
            if (reader.state[sequence] == Reader::State::Pending) {
                break;
            }
            sequences[n] = sequence;
            std::copy(reader.swipe.begin(), reader.swipe.end(), bytes[n].begin());
            bytes[n][t55::protocol::header::kSequence] = static_cast<std::uint8_t>(sequence & 0xFF);
            bytes[n][t55::protocol::header::kSequence + 1] =
                static_cast<std::uint8_t>(sequence >> 8);
            iov[n] = {bytes[n].data(), reader.swipe.size()};
            messages[n].msg_hdr.msg_iov = &iov[n];
            messages[n].msg_hdr.msg_iovlen = 1;
            messages[n].msg_hdr.msg_name = &host_;
            messages[n].msg_hdr.msg_namelen = sizeof host_;
        }
        f_.unsent += count - n;
        if (n == 0) {
            return;
        }
        const std::int64_t sentAt = NowNs();
        const int sent = n == 1
                             ? (sendto(reader.fd, bytes[0].data(), reader.swipe.size(), 0,
                                       reinterpret_cast<const sockaddr*>(&host_), sizeof host_) >= 0
                                    ? 1
                                    : -1)
                             : sendmmsg(reader.fd, messages.data(), static_cast<unsigned>(n), 0);
        const std::size_t through = sent > 0 ? static_cast<std::size_t>(sent) : 0;
        for (std::size_t i = 0; i < through; ++i) {
            reader.sentAt[sequences[i]] = sentAt;
            reader.state[sequences[i]] = Reader::State::Pending;
        }
        reader.sent += through;
        f_.sent += through;
        f_.unsent += n - through;
    }

    // Sleeps until `until` or until an acknowledgement arrives, and reads every one there is.
    void Wait(std::int64_t until) {
        const std::int64_t left = std::max<std::int64_t>(0, until - NowNs());
        const timespec timeout{static_cast<time_t>(left / 1000000000),
                               static_cast<long>(left % 1000000000)};
        std::array<epoll_event, 64> events{};
        const int ready =
            epoll_pwait2(epoll_, events.data(), static_cast<int>(events.size()), &timeout, nullptr);
        for (int i = 0; i < ready; ++i) {
            Receive(readers_[events[static_cast<std::size_t>(i)].data.u64]);
        }
    }

    void Receive(Reader& reader) {
        std::array<std::array<std::uint8_t, 64>, kBatch> bytes{};
        std::array<iovec, kBatch> iov{};
        std::array<mmsghdr, kBatch> messages{};
        for (;;) {
            for (std::size_t i = 0; i < kBatch; ++i) {
                iov[i] = {bytes[i].data(), bytes[i].size()};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &iov[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            const int n = recvmmsg(reader.fd, messages.data(), kBatch, MSG_DONTWAIT, nullptr);
            if (n <= 0) {
                return;
            }
            const std::int64_t now = NowNs();
            std::size_t answered = 0;
            for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
                const std::size_t size =
                    std::min<std::size_t>(messages[i].msg_len, bytes[i].size());
                answered += Acknowledged(reader, std::span(bytes[i].data(), size), now) ? 1U : 0U;
            }
            if (o_.window > 0 && now < sendUntil_ && answered > 0) {
                Send(reader, answered);
            }
            if (static_cast<std::size_t>(n) < kBatch) {
                return;
            }
        }
    }

    bool Acknowledged(Reader& reader, std::span<const std::uint8_t> datagram, std::int64_t now) {
        if (datagram.size() != t55::protocol::kAckSize) {
            ++f_.stray;
            return false;
        }
        const std::size_t sequence = datagram[7] | static_cast<std::size_t>(datagram[8]) << 8;
        // The acknowledgement of the swipe sent under this sequence, built the console's way.
        Bytes swipe = reader.swipe;
        swipe[t55::protocol::header::kSequence] = datagram[7];
        swipe[t55::protocol::header::kSequence + 1] = datagram[8];
        const auto expected = t55::protocol::BuildAck(t55::protocol::ReceiveBuffer(swipe));
        if (!std::equal(expected.begin(), expected.end(), datagram.begin())) {
            ++f_.stray;
            return false;
        }
        switch (reader.state[sequence]) {
            case Reader::State::Pending:
                reader.state[sequence] = Reader::State::Acked;
                ++f_.acked;
                if (now >= measureFrom_ && now <= sendUntil_) {
                    ++f_.measuredAcks;
                }
                if (reader.sentAt[sequence] >= measureFrom_) {
                    latencies_.push_back(now - reader.sentAt[sequence]);
                }
                return true;
            case Reader::State::Acked: ++f_.duplicate; return false;
            case Reader::State::Lost: ++f_.late; return false;
            case Reader::State::Free: ++f_.stray; return false;
        }
        return false;
    }

    // A swipe still unanswered after the timeout is lost. Each reader sends in sequence order,
    // so its settled swipes are a prefix.
    void Sweep(std::int64_t now) {
        const std::int64_t timeout = std::int64_t{o_.ackTimeoutMs} * 1000000;
        for (Reader& reader : readers_) {
            std::size_t lostHere = 0;
            while (reader.checked < reader.sent) {
                const std::size_t sequence = reader.checked % 65536;
                Reader::State& state = reader.state[sequence];
                if (state == Reader::State::Pending) {
                    if (now != INT64_MAX && now - reader.sentAt[sequence] < timeout) {
                        break;
                    }
                    state = Reader::State::Lost;
                    ++f_.lost;
                    ++lostHere;
                }
                ++reader.checked;
            }
            // A lost swipe leaves the window: another takes its place.
            while (o_.window > 0 && lostHere > 0 && now < sendUntil_) {
                const std::size_t part = std::min(lostHere, kBatch);
                Send(reader, part);
                lostHere -= part;
            }
        }
    }

    double Percentile(double fraction) {
        if (latencies_.empty()) {
            return -1;
        }
        const auto at =
            static_cast<std::size_t>(fraction * static_cast<double>(latencies_.size() - 1));
        std::nth_element(latencies_.begin(), latencies_.begin() + static_cast<std::ptrdiff_t>(at),
                         latencies_.end());
        return static_cast<double>(latencies_[at]) / 1000.0;
    }

    void Report() {
        const double measured =
            std::chrono::duration<double>(std::chrono::nanoseconds(sendUntil_ - measureFrom_))
                .count();
        const double maxUs =
            latencies_.empty()
                ? -1
                : static_cast<double>(*std::max_element(latencies_.begin(), latencies_.end())) /
                      1000.0;
        const double p50 = Percentile(0.50);
        const double p99 = Percentile(0.99);
        std::printf(
            "ackload mode=%s window=%d rate=%.0f readers=%zu seconds=%.2f sent=%llu acked=%llu "
            "lost=%llu late=%llu dup=%llu stray=%llu unsent=%llu acks_per_s=%.0f p50_us=%.1f "
            "p99_us=%.1f max_us=%.1f\n",
            o_.window > 0 ? "windowed" : "paced", o_.window, o_.rate, readers_.size(), o_.seconds,
            U(f_.sent), U(f_.acked), U(f_.lost), U(f_.late), U(f_.duplicate), U(f_.stray),
            U(f_.unsent), static_cast<double>(f_.measuredAcks) / measured, p50, p99, maxUs);
        std::fflush(stdout);
    }

    static unsigned long long U(std::uint64_t v) { return v; }

    Options o_;
    int epoll_ = -1;
    std::vector<Reader> readers_;
    sockaddr_in host_{};
    std::int64_t start_ = 0, measureFrom_ = 0, sendUntil_ = 0;
    Figures f_;
    std::vector<std::int64_t> latencies_;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    // Wake-ups on time, so that a paced swipe leaves when it is due (the default slack is 50 µs).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    try {
        AckLoad load(options);
        return load.Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "t55_ack_load: %s\n", error.what());
        return 1;
    }
}
