// What t55sim's socket commands share.
#include "tools/t55sim/SocketCommand.h"

#if !defined(_WIN32)
#include <sys/signalfd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>

#include "core/ControlText.h"
#include "portable/Poll.h"

namespace t55::simtool {

using namespace t55::tools;

#if defined(_WIN32)
WatchedSignals::WatchedSignals(std::initializer_list<int> signals)
    : wakeup_(std::make_unique<portable::Wakeup>()) {
    if (!wakeup_->valid()) {
        errno = EIO;
        return;
    }
    fd_ = static_cast<int>(wakeup_->Descriptor());
    for (const int number : signals) {
        if (number == SIGINT || number == SIGTERM) {
            portable::WakeOnStopRequests(wakeup_.get());
            break;
        }
    }
}

WatchedSignals::~WatchedSignals() = default;

bool WatchedSignals::Take() {
    return wakeup_->Take();
}
#else
WatchedSignals::WatchedSignals(std::initializer_list<int> signals) {
    sigemptyset(&set_);
    for (const int number : signals) {
        sigaddset(&set_, number);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
}

WatchedSignals::~WatchedSignals() {
    if (fd_ >= 0) {
        Take();
        close(fd_);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool WatchedSignals::Take() {
    bool any = false;
    signalfd_siginfo info{};
    while (fd_ >= 0 && read(fd_, &info, sizeof info) > 0) {
        any = true;
    }
    return any;
}
#endif

std::optional<core::Ipv4Address> ParseAddressText(std::string_view text) {
    return core::Ipv4Address::Parse(text.substr(0, text.find('\0')), core::LeadingZeros::Refused);
}

core::Ipv4Address AddressOption(const ParsedArgs& parsed, std::string_view name,
                                core::Ipv4Address fallback) {
    const auto text = parsed.Option(name);
    if (!text) {
        return fallback;
    }
    const auto address = ParseAddressText(*text);
    if (!address) {
        throw UsageError{"--" + std::string(name) + " takes a dotted address A.B.C.D, not " +
                         Quoted(*text)};
    }
    return *address;
}

int ParseLinger(const std::string& text) {
    if (text == "-1") {
        return -1;
    }
    const auto value = ParseDecimal(text, INT_MAX);
    if (!value) {
        throw UsageError{
            "--linger takes milliseconds, 0 or more, or -1 to run until stopped; not " +
            Quoted(text)};
    }
    return static_cast<int>(*value);
}

std::uint16_t ParseToPort(const std::string& text) {
    const std::uint16_t port = ParseU16Option("to-port", text);
    if (port == 0) {
        throw UsageError{"--to-port takes a port from 1 to 65535, not 0"};
    }
    return port;
}

namespace {

bool OpenAndAnnounce(PeerSocket& socket, Ipv4Endpoint bind, std::ostream& out, std::ostream& err) {
    if (const std::string failure = socket.Open(bind); !failure.empty()) {
        err << "t55sim: " << core::EscapeControlCharacters(failure) << '\n';
        return false;
    }
    const int granted = socket.RequestReceiveBuffer(kReceiveBufferBytes);
    const Ipv4Endpoint local = socket.Local();
    nlohmann::ordered_json listening;
    listening["address"] = local.address.Text();
    listening["port"] = local.port;
    listening["rcvbuf"] = granted;
    out << nlohmann::ordered_json{{"listening", listening}}.dump() << '\n';
    out.flush();
    return true;
}

}  // namespace

int RunOnSocket(Ipv4Endpoint bind, std::ostream& out, std::ostream& err,
                const SocketCommandBody& body) {
    StopSignals stop;
    if (stop.Descriptor() < 0) {
        err << "t55sim: cannot watch for stop signals: " << std::strerror(errno) << '\n';
        return kExitFailure;
    }
    PeerSocket socket;
    if (!OpenAndAnnounce(socket, bind, out, err)) {
        return kExitFailure;
    }
    return body(socket, stop.Descriptor());
}

bool RefusedForRoom(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS;
}

bool AwaitRoom(const PeerSocket& socket, int error, std::chrono::steady_clock::duration left,
               int stopFd) {
    const bool full = error == EAGAIN || error == EWOULDBLOCK;
    portable::Watched fds[2] = {{socket.Descriptor(), full ? portable::kWritable : short{0}, 0},
                                {stopFd, portable::kReadable, 0}};
    const int wait =
        full ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())
             : kNoBufferRetryMs;
    return portable::Poll(fds, 2, wait) > 0 && fds[1].ready != 0;
}

}  // namespace t55::simtool
