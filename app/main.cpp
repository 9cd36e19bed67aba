// t55console: the operator's console for Ethernet T55x7 card readers.
#include <cstdio>

int main() {
    // The main window is not in this build yet; the receive dispatcher already is, behind
    // t55ctl decode, so point the operator there instead of pretending to run.
    std::fputs(
        "t55console: this build does not contain the main window yet.\n"
        "Reader datagrams can be decoded with: t55ctl decode HEX ...  (see t55ctl help)\n",
        stderr);
    return 1;
}
