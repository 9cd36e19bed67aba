// The load of a soak run, played from the readers' side of the network for a given time: real
// readers swiping cards at a steady rate, each swipe with a sequence of its own so that every
// acknowledgement is matched to its swipe, beside a forged and hostile mix (reports naming hosts
// that never answer ARP, reports asking for replies to broadcast, multicast, loopback and the
// console's own address, result datagrams that raise boxes, garbage, oversize datagrams) and a
// steady stream of discovery answers from readers never seen before.
//
// Every report interval, and once at the end, it prints one line of key=value figures; the last
// line starts with "total". A swipe counts as lost when no acknowledgement came within the ack
// timeout; an acknowledgement that comes later still is counted as late, not as acked.
//
// Plain sockets, one thread: poll() wakes it every millisecond to send what is due and to read
// what came back, so a slow console shows as latency and loss, never as a slower load.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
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
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ReaderLoad.h"
#include "core/Ipv4Address.h"
#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/Codes.h"
#include "sim/ReaderCardReports.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderReports.h"

namespace {

using t55::bench::Address;
using t55::bench::Number;
using t55::bench::SocketAddress;
using t55::core::Ipv4Address;
using t55::protocol::ReportCode;
using t55::protocol::ToByte;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: t55_soak_load --console A.B.C.D --seconds N [options]\n"
    "\n"
    "  --console A.B.C.D      the console's address (also the own address the mix names)\n"
    "  --seconds N            how long to send; the last acknowledgements are awaited after\n"
    "  --port N               the console's and the readers' port (39169)\n"
    "  --readers A,B,...      the real readers' own addresses (10.55.0.7,10.55.0.8,10.55.0.9);\n"
    "                         each must be an address of this host\n"
    "  --rate N               real swipes a second, over all readers (5000)\n"
    "  --ack-timeout-ms N     a swipe without acknowledgement after this long is lost (2000)\n"
    "  --report-seconds N     one line of figures this often (60)\n"
    "  --prefix N             the console's subnet is its address /N (24): the hosts forged\n"
    "                         reports name and the directed broadcast come from it\n"
    "  --unresolved-rate R    swipes a second naming hosts of the subnet that do not exist (250)\n"
    "  --spray-rate R         reports a second asking for replies to broadcast, multicast,\n"
    "                         loopback, 0.0.0.0 and the console's own address (30)\n"
    "  --box-rate R           card results a second that raise a box (0x21, 0xCD) (1)\n"
    "  --garbage-rate R       random datagrams of 0 to 400 bytes a second (20)\n"
    "  --oversize-rate R      datagrams of 8193 to 65507 bytes a second (0.2)\n"
    "  --discovery-rate R     discovery answers a second, each from a new reader serial (400)\n"
    "  --no-hostile           every rate of the forged mix and of discovery set to 0\n"
    "  --seed N               the random generator's seed (1)\n";

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "t55_soak_load: %s\n\n%s", why.c_str(), kUsage);
    std::exit(2);
}

struct Options {
    Ipv4Address console;
    bool consoleGiven = false;
    double seconds = 0;
    std::uint16_t port = 39169;
    std::vector<Ipv4Address> readers{{10, 55, 0, 7}, {10, 55, 0, 8}, {10, 55, 0, 9}};
    double rate = 5000;
    int ackTimeoutMs = 2000;
    double reportSeconds = 60;
    int prefix = 24;
    double unresolvedRate = 250;
    double sprayRate = 30;
    double boxRate = 1;
    double garbageRate = 20;
    double oversizeRate = 0.2;
    double discoveryRate = 400;
    std::uint64_t seed = 1;
};

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--no-hostile") {
            o.unresolvedRate = o.sprayRate = o.boxRate = o.garbageRate = o.oversizeRate =
                o.discoveryRate = 0;
            continue;
        }
        if (i + 1 >= argc) {
            Usage("unknown argument or missing value: " + std::string(arg));
        }
        const char* value = argv[++i];
        if (arg == "--console") {
            o.console = Address(arg, value);
            o.consoleGiven = true;
        } else if (arg == "--seconds") {
            o.seconds = Number(arg, value, 1, 1e7);
        } else if (arg == "--port") {
            o.port = static_cast<std::uint16_t>(Number(arg, value, 1, 65535));
        } else if (arg == "--readers") {
            o.readers = t55::bench::Addresses(arg, value);
            if (o.readers.empty() || o.readers.size() > 64) {
                Usage("--readers takes 1 to 64 addresses");
            }
        } else if (arg == "--rate") {
            o.rate = Number(arg, value, 1, 1e6);
        } else if (arg == "--ack-timeout-ms") {
            o.ackTimeoutMs = static_cast<int>(Number(arg, value, 10, 60000));
        } else if (arg == "--report-seconds") {
            o.reportSeconds = Number(arg, value, 1, 86400);
        } else if (arg == "--prefix") {
            o.prefix = static_cast<int>(Number(arg, value, 8, 30));
        } else if (arg == "--unresolved-rate") {
            o.unresolvedRate = Number(arg, value, 0, 1e6);
        } else if (arg == "--spray-rate") {
            o.sprayRate = Number(arg, value, 0, 1e6);
        } else if (arg == "--box-rate") {
            o.boxRate = Number(arg, value, 0, 1e6);
        } else if (arg == "--garbage-rate") {
            o.garbageRate = Number(arg, value, 0, 1e6);
        } else if (arg == "--oversize-rate") {
            o.oversizeRate = Number(arg, value, 0, 1e4);
        } else if (arg == "--discovery-rate") {
            o.discoveryRate = Number(arg, value, 0, 1e6);
        } else if (arg == "--seed") {
            o.seed = static_cast<std::uint64_t>(Number(arg, value, 0, 1e15));
        } else {
            Usage("unknown argument: " + std::string(arg));
        }
    }
    if (!o.consoleGiven || o.seconds <= 0) {
        Usage("--console and --seconds are needed");
    }
    if (t55::bench::SequenceComesRound(o.rate, o.readers.size(), o.ackTimeoutMs)) {
        Usage("too many swipes a second per reader for a 16-bit sequence: give more --readers");
    }
    return o;
}

// A non-blocking UDP socket on address:port. Every socket of ours shares the port, so each
// takes SO_REUSEADDR: a socket on a unicast address gets the datagrams sent to that address, the
// one on 0.0.0.0 gets what no other takes (broadcasts and multicasts). Its buffers hold a
// whole second of acknowledgements.
int OpenSocket(const Ipv4Address& address, std::uint16_t port) {
    return t55::bench::OpenSocket(address, port, [](int fd) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    });
}

// Latencies in 10 µs steps up to the ack timeout; later ones are not latencies but losses.
class Latencies {
public:
    explicit Latencies(int timeoutMs) : counts_(static_cast<std::size_t>(timeoutMs) * 100 + 1) {}
    void Add(std::int64_t nanoseconds) {
        const auto step = static_cast<std::size_t>(std::max<std::int64_t>(0, nanoseconds / 10000));
        ++counts_[std::min(step, counts_.size() - 1)];
        ++total_;
    }
    // The latency in milliseconds below which `fraction` of them lie; -1 without any.
    double Percentile(double fraction) const {
        if (total_ == 0) {
            return -1;
        }
        const auto wanted =
            static_cast<std::uint64_t>(fraction * static_cast<double>(total_ - 1)) + 1;
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen >= wanted) {
                return static_cast<double>(i + 1) / 100.0;
            }
        }
        return static_cast<double>(counts_.size()) / 100.0;
    }
    void Clear() {
        std::fill(counts_.begin(), counts_.end(), 0);
        total_ = 0;
    }

private:
    std::vector<std::uint64_t> counts_;
    std::uint64_t total_ = 0;
};

// One real reader: its socket, and for each of its 65,536 sequences the swipe sent under it.
struct Reader : t55::bench::SwipeSequences<Clock::time_point> {
    Ipv4Address address;
    std::uint16_t machineNo = 0;
    int fd = -1;
};

struct Figures : t55::bench::SwipeFigures {
    std::uint64_t unresolved = 0, spray = 0, boxes = 0, garbage = 0, oversize = 0, discovery = 0;
    std::uint64_t sprayedSeen = 0;  // datagrams from the console that reached a broadcast or
                                    // multicast address of the readers' segment
    std::uint64_t Forged() const { return unresolved + spray + boxes + garbage + oversize; }
};

// How many of a rate's events are due by `elapsed`, so that every rate keeps its pace however
// the loop's wake-ups fall.
std::uint64_t Due(double rate, double elapsedSeconds) {
    return static_cast<std::uint64_t>(rate * elapsedSeconds);
}

// The multicast groups the mix asks replies for; the sniffer joins them to see what comes.
constexpr std::array<Ipv4Address, 2> kGroups{Ipv4Address{224, 0, 0, 1},
                                             Ipv4Address{239, 255, 55, 1}};

using t55::bench::stopRequested;

class Soak {
public:
    explicit Soak(const Options& options)
        : o_(options),
          random_(options.seed),
          interval_(options.ackTimeoutMs),
          whole_(options.ackTimeoutMs) {
        std::uint16_t machine = 1;
        for (const Ipv4Address& address : o_.readers) {
            Reader& reader = readers_.emplace_back();
            reader.address = address;
            reader.machineNo = machine++;
            reader.fd = OpenSocket(address, o_.port);
        }
        // Forged datagrams come from the first reader's address but another port, as a host
        // on the segment would send them; the console reads the reply address from the bytes.
        forger_ = OpenSocket(o_.readers.front(), 0);
        sniffer_ = OpenSocket(Ipv4Address{}, o_.port);
        for (const Ipv4Address& group : kGroups) {
            ip_mreq membership{};
            membership.imr_multiaddr.s_addr = htonl(group.Value());
            setsockopt(sniffer_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership);
        }
        console_ = SocketAddress(o_.console, o_.port);

        const std::uint32_t mask =
            o_.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - static_cast<unsigned>(o_.prefix));
        network_ = o_.console.Value() & mask;
        broadcast_ = network_ | ~mask;
        sprayTargets_ = {Ipv4Address{255, 255, 255, 255},
                         Ipv4Address::FromValue(broadcast_),
                         kGroups[0],
                         kGroups[1],
                         {240, 0, 0, 1},
                         {127, 0, 0, 1},
                         {0, 0, 0, 0},
                         o_.console};
    }

    int Run() {
        start_ = Clock::now();
        const auto sendUntil = start_ + Seconds(o_.seconds);
        const auto drainUntil = sendUntil + std::chrono::milliseconds(o_.ackTimeoutMs + 500);
        auto nextReport = start_ + Seconds(o_.reportSeconds);
        while (!stopRequested) {
            const auto now = Clock::now();
            if (now >= drainUntil) {
                break;
            }
            if (now < sendUntil) {
                SendDue(std::chrono::duration<double>(now - start_).count());
            }
            Wait();
            Receive();
            Sweep(Clock::now());
            if (Clock::now() >= nextReport) {
                Report(false);
                nextReport += Seconds(o_.reportSeconds);
            }
        }
        // Whatever is still unanswered now is lost, whether the run ran out or was stopped.
        Sweep(Clock::time_point::max());
        Report(true);
        return 0;
    }

private:
    static Clock::duration Seconds(double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    }

    void SendTo(int fd, const Bytes& bytes, std::uint64_t& counter) {
        if (sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&console_),
                   sizeof console_) >= 0) {
            ++counter;
        } else {
            ++f_.unsent;
        }
    }

    // One category's datagrams due by now, at most 2,000 a turn so that receiving goes on.
    template <typename Make>
    void SendCategory(double rate, double elapsed, std::uint64_t& done, std::uint64_t& counter,
                      Make make) {
        const std::uint64_t due = Due(rate, elapsed);
        for (int n = 0; done < due && n < 2000; ++n, ++done) {
            SendTo(forger_, make(), counter);
        }
    }

    void SendDue(double elapsed) {
        const std::uint64_t due = Due(o_.rate, elapsed);
        for (int n = 0; swipesDone_ < due && n < 2000; ++n, ++swipesDone_) {
            SendSwipe(readers_[swipesDone_ % readers_.size()]);
        }
        SendCategory(o_.unresolvedRate, elapsed, unresolvedDone_, f_.unresolved,
                     [this] { return UnresolvedSwipe(); });
        SendCategory(o_.sprayRate, elapsed, sprayDone_, f_.spray, [this] { return Spray(); });
        SendCategory(o_.boxRate, elapsed, boxesDone_, f_.boxes, [this] { return BoxResult(); });
        SendCategory(o_.garbageRate, elapsed, garbageDone_, f_.garbage,
                     [this] { return Garbage(0, 400); });
        SendCategory(o_.oversizeRate, elapsed, oversizeDone_, f_.oversize,
                     [this] { return Garbage(8193, 65507); });
        SendCategory(o_.discoveryRate, elapsed, discoveryDone_, f_.discovery,
                     [this] { return Discovery(); });
    }

    void SendSwipe(Reader& reader) {
        const auto sequence = static_cast<std::uint16_t>(reader.sent % 65536);
        if (reader.Awaited(sequence)) {
            // Cannot happen at the rates Parse allows; refuse rather than mismatch.
            ++f_.unsent;
            return;
        }
        const Bytes swipe = t55::sim::EncodeCardSwipe(ToByte(ReportCode::CardSwipe),
                                                      {reader.address, reader.machineNo, sequence},
                                                      static_cast<std::uint32_t>(random_()));
        const auto sentAt = Clock::now();
        if (sendto(reader.fd, swipe.data(), swipe.size(), 0,
                   reinterpret_cast<const sockaddr*>(&console_), sizeof console_) < 0) {
            ++f_.unsent;
            return;
        }
        reader.Sent(sequence, sentAt);
        ++f_.sent;
    }

    std::uint32_t Uniform(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
    }

    // A host of the console's subnet that is neither the console, a reader of ours, the
    // network's own address nor its broadcast: nobody answers ARP for it.
    Ipv4Address UnresolvedHost() {
        for (;;) {
            const Ipv4Address host = Ipv4Address::FromValue(Uniform(network_ + 1, broadcast_ - 1));
            if (host != o_.console &&
                std::find(o_.readers.begin(), o_.readers.end(), host) == o_.readers.end()) {
                return host;
            }
        }
    }

    std::uint16_t Random16() { return static_cast<std::uint16_t>(random_()); }

    Bytes UnresolvedSwipe() {
        return t55::sim::EncodeCardSwipe(ToByte(ReportCode::CardSwipe),
                                         {UnresolvedHost(), Random16(), Random16()},
                                         static_cast<std::uint32_t>(random_()));
    }

    // A report that asks for a reply (an acknowledgement, or the display text that answers an
    // area read) at an address no reader can have.
    Bytes Spray() {
        const Ipv4Address target =
            sprayTargets_[Uniform(0, static_cast<std::uint32_t>(sprayTargets_.size() - 1))];
        const t55::sim::ReaderHeader header{target, Random16(), Random16()};
        const std::uint8_t keys[] = {'1', '2', '#'};
        const std::uint8_t card[] = {0x9C, 0x2E, 0x5F, 0x0B};
        switch (Uniform(0, 3)) {
            case 0:
                return t55::sim::EncodeCardSwipe(ToByte(ReportCode::CardSwipe), header,
                                                 static_cast<std::uint32_t>(random_()));
            case 1: return t55::sim::EncodeKeypad(ToByte(ReportCode::Keypad), header, keys);
            case 2: return t55::sim::EncodeCardLeave(ToByte(ReportCode::CardLeave), header, card);
            default: {
                t55::sim::VirtualReader reader;
                reader.address = target;
                reader.machineNo = header.machineNo;
                return t55::sim::EncodeCardAreaReadReport(reader, 0x0B5F2E9C, 1, 0, card);
            }
        }
    }

    // A card result that the console shows in a box: a read refused for want of a password, or
    // an area update (which also asks for a reply, to a host that does not answer).
    Bytes BoxResult() {
        if (Uniform(0, 1) == 0) {
            Bytes result(t55::protocol::cardResult::kSize, 0);
            result[0] = ToByte(ReportCode::ReadBlocksResult);
            const Ipv4Address host = UnresolvedHost();
            std::copy(host.begin(), host.end(),
                      result.begin() + t55::protocol::cardResult::kReaderAddress);
            result[t55::protocol::cardResult::kMachineNo] = 1;
            result[t55::protocol::cardResult::kStatus] = 3;  // the card needs a password
            result[t55::protocol::cardResult::kByteCount] = 6;
            return result;
        }
        t55::sim::VirtualReader reader;
        reader.address = UnresolvedHost();
        reader.machineNo = Random16();
        return t55::sim::EncodeCardAreaUpdateReport(reader, t55::protocol::areaUpdate::kDataWritten,
                                                    static_cast<std::uint32_t>(random_()), 1, 0);
    }

    static bool RaisesBox(std::uint8_t code) {
        return code == ToByte(ReportCode::WriteConfigResult) ||
               code == ToByte(ReportCode::ReadBlocksResult) ||
               code == ToByte(ReportCode::WriteBlocksResult) ||
               code == ToByte(ReportCode::ChangePasswordResult) ||
               code == ToByte(ReportCode::CardAreaUpdate);
    }

    Bytes Garbage(std::uint32_t shortest, std::uint32_t longest) {
        Bytes bytes(Uniform(shortest, longest));
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random_());
        }
        // With boxes switched off, no garbage may raise one either.
        if (o_.boxRate == 0 && !bytes.empty() && RaisesBox(bytes[0])) {
            bytes[0] = 0;
        }
        return bytes;
    }

    // A discovery answer from a reader serial never used before, old and cross-gateway models
    // alternating, from addresses outside the console's subnet.
    Bytes Discovery() {
        const std::uint64_t n = discoverySerial_++;
        t55::sim::VirtualReader reader;
        reader.model =
            n % 2 == 0 ? t55::sim::ReaderModel::CrossGateway : t55::sim::ReaderModel::Old;
        reader.address =
            Ipv4Address::FromValue(0x0A370000U + static_cast<std::uint32_t>(n % 60000) + 0x100U);
        reader.mask = {255, 255, 0, 0};
        reader.targetHost = o_.console;
        reader.machineNo = static_cast<std::uint16_t>(n % 65535 + 1);
        const auto serial = static_cast<std::uint32_t>(n + 0x50000000U);
        reader.serial = {static_cast<std::uint8_t>(serial >> 24),
                         static_cast<std::uint8_t>(serial >> 16),
                         static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(serial)};
        return t55::sim::EncodeOwnReport(reader);
    }

    void Wait() {
        std::vector<pollfd> fds;
        fds.reserve(readers_.size() + 1);
        for (const Reader& reader : readers_) {
            fds.push_back({reader.fd, POLLIN, 0});
        }
        fds.push_back({sniffer_, POLLIN, 0});
        poll(fds.data(), fds.size(), 1);
    }

    void Receive() {
        std::array<std::uint8_t, 65536> buffer{};
        const auto now = Clock::now();
        for (Reader& reader : readers_) {
            for (;;) {
                const ssize_t n = recv(reader.fd, buffer.data(), buffer.size(), 0);
                if (n < 0) {
                    break;
                }
                Acknowledged(reader, std::span(buffer.data(), static_cast<std::size_t>(n)), now);
            }
        }
        while (recv(sniffer_, buffer.data(), buffer.size(), 0) >= 0) {
            ++f_.sprayedSeen;
        }
    }

    void Acknowledged(Reader& reader, std::span<const std::uint8_t> datagram,
                      Clock::time_point now) {
        const std::uint8_t expected[] = {ToByte(t55::protocol::CommandCode::Ack),
                                         reader.address[0],
                                         reader.address[1],
                                         reader.address[2],
                                         reader.address[3],
                                         static_cast<std::uint8_t>(reader.machineNo & 0xFF),
                                         static_cast<std::uint8_t>(reader.machineNo >> 8)};
        if (datagram.size() != 9 ||
            !std::equal(std::begin(expected), std::end(expected), datagram.begin())) {
            ++f_.stray;
            return;
        }
        const std::size_t sequence = datagram[7] | static_cast<std::size_t>(datagram[8]) << 8;
        if (reader.Answer(sequence, f_)) {
            interval_.Add((now - reader.sentAt[sequence]).count());
            whole_.Add((now - reader.sentAt[sequence]).count());
        }
    }

    // A swipe still unanswered after the ack timeout is lost; time_point::max() loses every one.
    void Sweep(Clock::time_point now) {
        const auto timeout = std::chrono::milliseconds(o_.ackTimeoutMs);
        for (Reader& reader : readers_) {
            reader.Sweep(now, timeout, now == Clock::time_point::max(), f_);
        }
    }

    static std::string Elapsed(Clock::duration d) {
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(d).count();
        char text[32];
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
        return text;
    }

    void Report(bool final) {
        const auto now = Clock::now();
        const Latencies& shown = final ? whole_ : interval_;
        std::printf(
            "%s t=%s sent=%llu acked=%llu lost=%llu lost_new=%llu late=%llu dup=%llu "
            "p50_ms=%.2f p99_ms=%.2f forged=%llu unresolved=%llu spray=%llu boxes=%llu "
            "garbage=%llu oversize=%llu discovery=%llu sprayed_seen=%llu stray=%llu unsent=%llu\n",
            final ? "total" : "soak", Elapsed(now - start_).c_str(), U(f_.sent), U(f_.acked),
            U(f_.lost), U(f_.lost - lostAtLastReport_), U(f_.late), U(f_.duplicate),
            shown.Percentile(0.50), shown.Percentile(0.99), U(f_.Forged()), U(f_.unresolved),
            U(f_.spray), U(f_.boxes), U(f_.garbage), U(f_.oversize), U(f_.discovery),
            U(f_.sprayedSeen), U(f_.stray), U(f_.unsent));
        std::fflush(stdout);
        lostAtLastReport_ = f_.lost;
        interval_.Clear();
    }

    static unsigned long long U(std::uint64_t v) { return v; }

    Options o_;
    std::mt19937_64 random_;
    std::vector<Reader> readers_;
    int forger_ = -1;
    int sniffer_ = -1;
    sockaddr_in console_{};
    std::uint32_t network_ = 0;
    std::uint32_t broadcast_ = 0;
    std::vector<Ipv4Address> sprayTargets_;
    Clock::time_point start_;
    Figures f_;
    std::uint64_t lostAtLastReport_ = 0;
    Latencies interval_;
    Latencies whole_;
    std::uint64_t swipesDone_ = 0, unresolvedDone_ = 0, sprayDone_ = 0, boxesDone_ = 0,
                  garbageDone_ = 0, oversizeDone_ = 0, discoveryDone_ = 0;
    std::uint64_t discoverySerial_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    return t55::bench::RunLoad(
        "t55_soak_load", [&] { return ParseOptions(argc, argv); },
        [](const std::string& why) { Usage(why); },
        [](const Options& options) {
            Soak soak(options);
            return soak.Run();
        });
}
