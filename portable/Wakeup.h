// Windows only: a socket that a call, or a stop request, makes readable, so that a wait over
// sockets (Poll.h) notices what a signal's descriptor tells it on POSIX.
#pragma once

#if defined(_WIN32)

namespace t55::portable {

class Wakeup {
public:
    Wakeup();  // valid() tells whether the loopback sockets could be had
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    bool valid() const { return reader_ >= 0; }
    long long Descriptor() const { return reader_; }
    // Makes the descriptor readable; from any thread.
    void Wake();
    // Takes every wake so far; true when there was one.
    bool Take();

private:
    long long reader_ = -1;
    long long writer_ = -1;
};

// While `wakeup` is given, Ctrl-C, Ctrl-Break and the closing of the console wake it instead of
// ending the process at once; nullptr gives them their default again.
void WakeOnStopRequests(Wakeup* wakeup);

}  // namespace t55::portable

#endif
