// The yardsticks of the acknowledgement benchmark: a host that does nothing but acknowledge.
// Every datagram on the port is answered with the acknowledgement the console sends for a swipe
// (the acknowledgement code, then bytes 1 to 8 of the report, missing bytes as 0), to the address
// the report carries, at the port. No decoding, no display, no state.
//
//   --batch 1    plain: one recv and one sendto a datagram
//   --batch N    batched: recvmmsg of up to N datagrams, their acknowledgements in one sendmmsg
//
// Runs until SIGINT or SIGTERM, then says on standard error how many it read and answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"

namespace {

constexpr const char* kUsage =
    "usage: t55_ack_reflector [--port N] [--batch N]\n"
    "\n"
    "  --port N    the port to listen on and to send the acknowledgements to (39169)\n"
    "  --batch N   1: recv and sendto, one datagram a call (default); 2 to 1024: recvmmsg and\n"
    "              sendmmsg, up to N datagrams a call\n";

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr, "t55_ack_reflector: %s\n\n%s", why.c_str(), kUsage);
    std::exit(2);
}

long Number(std::string_view option, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high) {
        Usage(std::string(option) + " takes a number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) {
    stopRequested = 1;
}

using Ack = std::array<std::uint8_t, t55::protocol::kAckSize>;

// The largest datagram the console reads; a longer one is cut, as it would be there.
constexpr std::size_t kDatagram = 8192;

// The acknowledgement of `datagram` and where it goes.
void Answer(const std::uint8_t* datagram, std::size_t size, std::uint16_t port, Ack& ack,
            sockaddr_in& to) {
    ack.fill(0);
    ack[0] = t55::protocol::ToByte(t55::protocol::CommandCode::Ack);
    const std::size_t echoed = size > 1 ? std::min(size - 1, ack.size() - 1) : 0;
    std::memcpy(ack.data() + 1, datagram + t55::protocol::header::kReaderAddress, echoed);
    to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    std::memcpy(&to.sin_addr.s_addr, ack.data() + 1, 4);  // the reader's address, as carried
}

struct Counts {
    unsigned long long read = 0, answered = 0;
};

void Plain(int fd, std::uint16_t port, Counts& counts) {
    std::vector<std::uint8_t> buffer(kDatagram);
    Ack ack{};
    sockaddr_in to{};
    while (stopRequested == 0) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            continue;  // interrupted: the loop's condition decides
        }
        ++counts.read;
        Answer(buffer.data(), static_cast<std::size_t>(n), port, ack, to);
        if (sendto(fd, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                   sizeof to) >= 0) {
            ++counts.answered;
        }
    }
}

void Batched(int fd, std::uint16_t port, std::size_t batch, Counts& counts) {
    std::vector<std::uint8_t> buffers(batch * kDatagram);
    std::vector<iovec> in(batch);
    std::vector<mmsghdr> received(batch);
    std::vector<Ack> acks(batch);
    std::vector<sockaddr_in> to(batch);
    std::vector<iovec> out(batch);
    std::vector<mmsghdr> replies(batch);
    while (stopRequested == 0) {
        for (std::size_t i = 0; i < batch; ++i) {
            in[i] = {buffers.data() + i * kDatagram, kDatagram};
            received[i] = {};
            received[i].msg_hdr.msg_iov = &in[i];
            received[i].msg_hdr.msg_iovlen = 1;
        }
        // Blocks for the first datagram only, then takes what is queued behind it.
        const int n =
            recvmmsg(fd, received.data(), static_cast<unsigned>(batch), MSG_WAITFORONE, nullptr);
        if (n <= 0) {
            continue;
        }
        const auto count = static_cast<std::size_t>(n);
        counts.read += count;
        for (std::size_t i = 0; i < count; ++i) {
            Answer(buffers.data() + i * kDatagram, received[i].msg_len, port, acks[i], to[i]);
            out[i] = {acks[i].data(), acks[i].size()};
            replies[i] = {};
            replies[i].msg_hdr.msg_iov = &out[i];
            replies[i].msg_hdr.msg_iovlen = 1;
            replies[i].msg_hdr.msg_name = &to[i];
            replies[i].msg_hdr.msg_namelen = sizeof to[i];
        }
        // sendmmsg stops at the first acknowledgement refused: that one is dropped, the rest go.
        std::size_t done = 0;
        while (done < count) {
            const int sent =
                sendmmsg(fd, replies.data() + done, static_cast<unsigned>(count - done), 0);
            if (sent > 0) {
                counts.answered += static_cast<unsigned>(sent);
                done += static_cast<std::size_t>(sent);
            } else {
                ++done;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint16_t port = 39169;
    std::size_t batch = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            Usage("unknown argument or missing value: " + std::string(arg));
        }
        if (arg == "--port") {
            port = static_cast<std::uint16_t>(Number(arg, argv[++i], 1, 65535));
        } else if (arg == "--batch") {
            batch = static_cast<std::size_t>(Number(arg, argv[++i], 1, 1024));
        } else {
            Usage("unknown argument: " + std::string(arg));
        }
    }
    // Without SA_RESTART, so that a signal ends a blocking receive.
    struct sigaction stop {};
    stop.sa_handler = RequestStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "t55_ack_reflector: socket: %s\n", std::strerror(errno));
        return 1;
    }
    // The console's receive buffer, so that both meet a burst with the same room.
    const int room = 4 * 1024 * 1024;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::fprintf(stderr, "t55_ack_reflector: cannot bind port %u: %s\n", port,
                     std::strerror(errno));
        return 3;
    }
    Counts counts;
    if (batch == 1) {
        Plain(fd, port, counts);
    } else {
        Batched(fd, port, batch, counts);
    }
    close(fd);
    std::fprintf(stderr, "t55_ack_reflector: read %llu, answered %llu\n", counts.read,
                 counts.answered);
    return 0;
}
