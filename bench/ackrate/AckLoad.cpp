// The acknowledgement benchmark's load: readers on the readers' side of the network sending
// 13-byte card swipes to a host and matching every 9-byte acknowledgement that comes back to the
// swipe it echoes. Two modes:
//
//   windowed  keeps --window swipes outstanding for --seconds: how many acknowledgements a
//             second the host manages when it is never left waiting for work
//   paced     sends --rate swipes a second, evenly spaced, for --seconds: how long each
//             acknowledgement took (send to arrival), and how many never came
//
// Prints one line of key=value figures, the line the driver reads. Latencies run from just
// before the swipe's send call to the kernel's receive stamp of its acknowledgement. A swipe counts
// as lost when no acknowledgement came within --ack-timeout-ms; one that comes later still is
// counted as late.
//
// Plain sockets and epoll, in --threads threads that each play their own readers. In windowed
// mode every acknowledgement read is answered at once by a new swipe from the same reader, read
// and sent in batches (recvmmsg, sendmmsg), so that the load is not what limits the rate it
// measures; the system calls of one thread are not enough for that on every machine (delivering
// a datagram into the host's socket is paid by the thread that sends it), hence the threads.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/ReaderLoad.h"
#include "core/Ipv4Address.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/ReceiveBuffer.h"
#include "sim/ReaderReports.h"

namespace {

using t55::bench::Address;
using t55::bench::Number;
using t55::bench::SocketAddress;
using t55::core::Ipv4Address;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kUsage =
    "usage: t55_ack_load --console A.B.C.D --seconds S [--window N | --rate R] [options]\n"
    "\n"
    "  --console A.B.C.D      the host that acknowledges (console, watch or a reflector)\n"
    "  --seconds S            how long to send (fractions allowed); the last acknowledgements\n"
    "                         are awaited after\n"
    "  --window N             windowed mode: keep N swipes outstanding (512 when no --rate)\n"
    "  --rate R               paced mode: R swipes a second over all readers\n"
    "  --warmup S             seconds at the start left out of the rate and the latencies (0.5,\n"
    "                         at most a tenth of --seconds); losses count over the whole run\n"
    "  --port N               the host's port and the readers' own (39169)\n"
    "  --readers A,B,...      the readers' addresses, each an address of this host\n"
    "                         (10.55.0.7,10.55.0.8,10.55.0.9)\n"
    "  --first-reader A --reader-count N\n"
    "                         N readers at consecutive addresses from A instead\n"
    "  --threads N            threads sending, each with its own readers and its share of the\n"
    "                         window or the rate (1): one thread's system calls may be the\n"
    "                         limit of what it measures\n"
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
    int threads = 1;
};

Options ParseOptions(int argc, char** argv) {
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
            o.readers = t55::bench::Addresses(arg, value);
        } else if (arg == "--first-reader") {
            first = Address(arg, value);
        } else if (arg == "--reader-count") {
            count = static_cast<int>(Number(arg, value, 1, 1024));
        } else if (arg == "--threads") {
            o.threads = static_cast<int>(Number(arg, value, 1, 64));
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
    if (o.readers.size() < static_cast<std::size_t>(o.threads) ||
        (o.window > 0 && o.window < o.threads)) {
        Usage("every thread needs a reader and a swipe of the window of its own");
    }
    if (o.warmup < 0) {
        // Long enough for the host to learn the readers' hardware addresses and for the window to
        // fill, never more than a tenth of a short run.
        o.warmup = std::min(0.5, o.seconds / 10);
    }
    if (o.warmup >= o.seconds) {
        Usage("--warmup must be shorter than --seconds");
    }
    if (t55::bench::SequenceComesRound(o.rate, o.readers.size(), o.ackTimeoutMs)) {
        Usage("too many swipes a second per reader for a 16-bit sequence: give more readers");
    }
    return o;
}

// The clock of the kernel's receive stamps (SO_TIMESTAMPNS), so that a latency ends when the
// acknowledgement reached the reader's socket, not when this loop woke up to read it.
std::int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Stamped with the kernel's receive time; its buffers hold every acknowledgement of a window.
int OpenSocket(const Ipv4Address& address, std::uint16_t port) {
    return t55::bench::OpenSocket(address, port, [](int fd) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    });
}

// One reader: its socket, and for each of its 65,536 sequences the swipe sent under it.
struct Reader : t55::bench::SwipeSequences<std::int64_t> {
    Ipv4Address address;
    std::uint16_t machineNo = 0;
    int fd = -1;
    Bytes swipe;  // the next swipe's bytes, its sequence filled in at send time
};

struct Figures : t55::bench::SwipeFigures {
    std::uint64_t measuredAcks = 0;  // acknowledgements that arrived after the warm-up
};

constexpr std::size_t kBatch = 64;

using t55::bench::stopRequested;

class AckLoad {
public:
    // `options` with this thread's share of the readers, the window and the rate; the readers'
    // machine numbers count from `firstMachine`.
    AckLoad(const Options& options, std::uint16_t firstMachine) : o_(options) {
        std::uint16_t machine = firstMachine;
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

    void Run() {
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
        while (!stopRequested && Outstanding() > 0 && NowNs() < drainUntil) {
            Wait(NowNs() + 1000000);
            Sweep(NowNs());
        }
        Sweep(INT64_MAX);
    }

    const Figures& figures() const { return f_; }
    std::vector<std::int64_t>& latencies() { return latencies_; }
    double MeasuredSeconds() const { return static_cast<double>(sendUntil_ - measureFrom_) / 1e9; }

private:
    static std::int64_t Ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9); }

    std::uint64_t Outstanding() const { return f_.sent - f_.acked - f_.lost; }

    void RunWindowed() {
        // The first window, spread over the readers; from then on each acknowledgement read
        // sends one swipe more from its reader, and each loss one from the lost swipe's.
        for (int n = 0; n < o_.window; ++n) {
            Send(readers_[static_cast<std::size_t>(n) % readers_.size()], 1);
        }
        while (!stopRequested && NowNs() < sendUntil_) {
            Wait(NowNs() + 1000000);
            Sweep(NowNs());
        }
    }

    void RunPaced() {
        const double interval = 1e9 / o_.rate;
        std::uint64_t done = 0;
        std::size_t next = 0;
        while (!stopRequested) {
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
            if (reader.Awaited(sequence)) {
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
            reader.Sent(sequences[i], sentAt);
        }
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
        struct Control {
            alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> bytes;
        };
        std::array<Control, kBatch> controls{};
        for (;;) {
            for (std::size_t i = 0; i < kBatch; ++i) {
                iov[i] = {bytes[i].data(), bytes[i].size()};
                messages[i] = {};
                messages[i].msg_hdr.msg_iov = &iov[i];
                messages[i].msg_hdr.msg_iovlen = 1;
                messages[i].msg_hdr.msg_control = controls[i].bytes.data();
                messages[i].msg_hdr.msg_controllen = controls[i].bytes.size();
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
                answered += Acknowledged(reader, std::span(bytes[i].data(), size),
                                         ArrivedAt(messages[i].msg_hdr, now), now)
                                ? 1U
                                : 0U;
            }
            if (o_.window > 0 && now < sendUntil_ && answered > 0) {
                Send(reader, answered);
            }
            if (static_cast<std::size_t>(n) < kBatch) {
                return;
            }
        }
    }

    // When the kernel queued the datagram on the socket; `now` when it gave no stamp.
    static std::int64_t ArrivedAt(msghdr& message, std::int64_t now) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec stamp{};
                std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                return static_cast<std::int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
            }
        }
        return now;
    }

    bool Acknowledged(Reader& reader, std::span<const std::uint8_t> datagram,
                      std::int64_t arrivedAt, std::int64_t now) {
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
        if (!reader.Answer(sequence, f_)) {
            return false;
        }
        if (now >= measureFrom_ && now <= sendUntil_) {
            ++f_.measuredAcks;
        }
        if (reader.sentAt[sequence] >= measureFrom_) {
            latencies_.push_back(arrivedAt - reader.sentAt[sequence]);
        }
        return true;
    }

    // A swipe still unanswered after the timeout is lost; INT64_MAX loses every one.
    void Sweep(std::int64_t now) {
        const std::int64_t timeout = std::int64_t{o_.ackTimeoutMs} * 1000000;
        for (Reader& reader : readers_) {
            std::size_t lostHere = reader.Sweep(now, timeout, now == INT64_MAX, f_);
            // A lost swipe leaves the window: another takes its place.
            while (o_.window > 0 && lostHere > 0 && now < sendUntil_) {
                const std::size_t part = std::min(lostHere, kBatch);
                Send(reader, part);
                lostHere -= part;
            }
        }
    }

    Options o_;
    int epoll_ = -1;
    std::vector<Reader> readers_;
    sockaddr_in host_{};
    std::int64_t start_ = 0, measureFrom_ = 0, sendUntil_ = 0;
    Figures f_;
    std::vector<std::int64_t> latencies_;
};

// The latency below which `fraction` of them lie, in microseconds; -1 without any.
double Percentile(std::vector<std::int64_t>& latencies, double fraction) {
    if (latencies.empty()) {
        return -1;
    }
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(latencies.size() - 1));
    std::nth_element(latencies.begin(), latencies.begin() + static_cast<std::ptrdiff_t>(at),
                     latencies.end());
    return static_cast<double>(latencies[at]) / 1000.0;
}

unsigned long long U(std::uint64_t v) {
    return v;
}

// The figures of all threads as one load's.
void Report(const Options& o, std::vector<std::unique_ptr<AckLoad>>& loads) {
    Figures f;
    std::vector<std::int64_t> latencies;
    double rate = 0;
    for (auto& load : loads) {
        const Figures& g = load->figures();
        f.sent += g.sent;
        f.acked += g.acked;
        f.lost += g.lost;
        f.late += g.late;
        f.duplicate += g.duplicate;
        f.stray += g.stray;
        f.unsent += g.unsent;
        rate += static_cast<double>(g.measuredAcks) / load->MeasuredSeconds();
        latencies.insert(latencies.end(), load->latencies().begin(), load->latencies().end());
    }
    const double maxUs =
        latencies.empty()
            ? -1
            : static_cast<double>(*std::max_element(latencies.begin(), latencies.end())) / 1000.0;
    const double p50 = Percentile(latencies, 0.50);
    const double p99 = Percentile(latencies, 0.99);
    std::printf(
        "ackload mode=%s window=%d rate=%.0f readers=%zu threads=%d seconds=%.2f sent=%llu "
        "acked=%llu lost=%llu late=%llu dup=%llu stray=%llu unsent=%llu acks_per_s=%.0f "
        "p50_us=%.1f p99_us=%.1f max_us=%.1f\n",
        o.window > 0 ? "windowed" : "paced", o.window, o.rate, o.readers.size(), o.threads,
        o.seconds, U(f.sent), U(f.acked), U(f.lost), U(f.late), U(f.duplicate), U(f.stray),
        U(f.unsent), rate, p50, p99, maxUs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    return t55::bench::RunLoad(
        "t55_ack_load", [&] { return ParseOptions(argc, argv); },
        [](const std::string& why) { Usage(why); },
        [](const Options& options) {
            // Each thread its own readers (every threads-th), its share of the window and the
            // rate.
            std::vector<std::unique_ptr<AckLoad>> loads;
            for (int t = 0; t < options.threads; ++t) {
                Options share = options;
                share.readers.clear();
                for (std::size_t r = static_cast<std::size_t>(t); r < options.readers.size();
                     r += static_cast<std::size_t>(options.threads)) {
                    share.readers.push_back(options.readers[r]);
                }
                if (options.window > 0) {
                    share.window = options.window / options.threads +
                                   (t < options.window % options.threads ? 1 : 0);
                }
                share.rate = options.rate / options.threads;
                loads.push_back(
                    std::make_unique<AckLoad>(share, static_cast<std::uint16_t>(1 + t * 1024)));
            }
            std::vector<std::thread> threads;
            for (auto& load : loads) {
                threads.emplace_back([&load] {
                    // Wake-ups on time, so that a paced swipe leaves when it is due (the default
                    // slack is 50 µs).
                    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
                    load->Run();
                });
            }
            for (std::thread& thread : threads) {
                thread.join();
            }
            Report(options, loads);
            return 0;
        });
}
