// What the Windows back ends of the network layer share: Winsock started once, the system's
// adapter table read into plain values, its error texts, and UTF-8 for its wide texts.
#pragma once

#if defined(_WIN32)

#include <cstdint>
#include <string>
#include <vector>

#include "net/AdapterList.h"

namespace t55::net::windowsnet {

// Starts Winsock for the process the first time it is called; every call that opens a socket or
// asks the resolver comes here first. False when Winsock cannot be started.
bool EnsureWinsock();

// One interface of the system's adapter table.
struct HostInterface {
    unsigned Index = 0;  // the IPv4 interface index
    std::string Name;    // the name the operator knows it by ("Ethernet 2"), UTF-8
    bool Up = false;     // operationally up
    AdapterRecord Record;
};

// Every interface with IPv4 enabled, loopback included, in the system's order. Throws
// AdapterQueryError when the system's query fails.
std::vector<HostInterface> ReadHostInterfaces();

// The index of the interface of that name (its alias, as Name above); 0 when there is none.
unsigned InterfaceIndexOfName(const std::string& name);

// Puts a socket into non-blocking mode; false when the system refuses.
bool MakeNonBlocking(std::uintptr_t socket);

// Whether a neighbour table entry's state (NL_NEIGHBOR_STATE) holds a valid hardware address:
// the states the Linux table marks complete (reachable, stale, delay, probe, permanent).
bool IsResolvedNeighbourState(int state);

// The system's text for an error code (a Win32 or Winsock code), UTF-8, without the line end.
std::string SystemMessage(unsigned long code);

std::string Utf8(const wchar_t* text);
std::wstring Wide(const std::string& text);

}  // namespace t55::net::windowsnet

#endif  // _WIN32
