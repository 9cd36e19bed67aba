// The few socket and interface calls the endpoint needs that Qt does not offer: binding without
// address sharing, tying a socket to one interface, forcing large buffers, sending that waits out
// a full send queue or does not wait at all, the datagrams the system dropped before they were
// read, the bytes a socket still holds unsent, the state of a neighbour's hardware address,
// receiving with the sender's address, and the host's own IPv4 addresses and networks.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace t55::net {

// Addresses are host-order numbers here, first octet in the high byte
// (core::Ipv4Address::Value).

// Every IPv4 address configured on this host, loopback included.
std::vector<std::uint32_t> LocalIpv4Addresses();

// The name of the interface that carries `address`, or empty when no interface does.
std::string InterfaceForAddress(std::uint32_t address);

// One IPv4 address of this host with the mask of its network and the interface that carries it.
struct LocalNetwork {
    std::uint32_t address = 0;
    std::uint32_t mask = 0;
    std::string interface;

    bool operator==(const LocalNetwork&) const = default;
};

// Every IPv4 address configured on this host with its network, loopback included.
std::vector<LocalNetwork> LocalIpv4Networks();

enum class BindFailure { None, AddressInUse, DeviceRefused, Other };

struct OpenedSocket {
    long long descriptor = -1;  // valid when failure == None
    BindFailure failure = BindFailure::None;
    std::string message;  // the system's text for a failure
};

// Opens a non-blocking IPv4 UDP socket with broadcast sending allowed, bound to
// `address`:`port` without address sharing (a second program on the port fails with
// AddressInUse). A non-empty `device` ties the socket to that interface first; when the system
// refuses that, the result is DeviceRefused and nothing stays open. Linux ties both ways
// (SO_BINDTODEVICE); Windows ties the way out (IP_UNICAST_IF), and the reads here pass over
// what came in on another interface (IP_PKTINFO), counted by DatagramsOfOtherInterfaces.
OpenedSocket OpenUdpSocket(std::uint32_t address, std::uint16_t port, const std::string& device);

void CloseSocket(long long descriptor);

// Asks for a receive buffer of `bytes`, past the kernel's cap for ordinary programs where the
// process may (CAP_NET_ADMIN), and returns the usable size granted.
int RequestReceiveBuffer(long long descriptor, int bytes);

// Asks for a send buffer of `bytes` in the same way and returns the limit the system set, in
// Linux's count (twice the usable size, as SO_SNDBUF reports it there; Windows's grant is
// doubled to match), against which the bytes of QueuedSendBytes are measured.
int RequestSendBuffer(long long descriptor, int bytes);

// The datagrams the system dropped at the socket before the program could read them (its
// receive queue full, a checksum that failed), as the socket's own counter says since it was
// opened: a 32-bit count that wraps. nullopt when the system does not say (Windows keeps no
// such count).
std::optional<std::uint32_t> SystemDroppedDatagrams(long long descriptor);

// The bytes that datagrams sent on the socket still hold in the system: queued for the device,
// or waiting for a neighbour's hardware address, counted with the system's overhead per datagram.
// -1 when the system does not say (Windows does not for UDP sockets).
long long QueuedSendBytes(long long descriptor);

// The datagrams a socket tied to an interface was handed from other interfaces and the reads
// passed over, since it was opened. Always 0 where the tie keeps them from the socket (Linux).
std::uint64_t DatagramsOfOtherInterfaces(long long descriptor);

// Sends one datagram on a non-blocking UDP socket once, without waiting: returns 0 once the
// datagram is queued, or the system's error number (EAGAIN when the send buffer is full).
int SendDatagramNow(long long descriptor, std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> bytes);

// What the system knows of the hardware address of `address` on `interface`.
enum class NeighbourState {
    Resolved,  // known, or being confirmed (reachable, stale, delay, probe, permanent)
    Asking,    // an entry still waiting for an answer, or one that failed
    Unasked,   // no entry: nothing was ever heard from or sent to that host lately
    Unknown,   // the system could not be asked
};
// `descriptor` is any IPv4 socket, used only to ask.
NeighbourState NeighbourOf(long long descriptor, std::uint32_t address,
                           const std::string& interface);

// Sends one datagram on a non-blocking UDP socket. A send queue or device queue that is full for
// the moment (a burst faster than the link takes it) is waited out, for at most `patience`
// without room; returns 0 once the datagram is sent, or the system's error number. For the
// command-line tools, which have nothing else to do meanwhile; the console never waits.
int SendDatagramTo(long long descriptor, std::uint32_t address, std::uint16_t port,
                   std::span<const std::uint8_t> bytes, std::chrono::milliseconds patience);

// Reads the next datagram waiting on a non-blocking UDP socket into `buffer` (cut to its size)
// and gives its length and sender; returns 0, EAGAIN when none is waiting, or the system's
// error number.
int ReceiveDatagramFrom(long long descriptor, std::span<std::uint8_t> buffer, std::size_t& length,
                        std::uint32_t& fromAddress, std::uint16_t& fromPort);

// Datagrams read from a non-blocking UDP socket with one system call, each into a slot of its
// own. Where the system has no such call (Windows) the batch is read one datagram a call, to the
// same effect; a datagram cut to its slot then counts as the slot's size, its whole length being
// unknown. Where the batched call is refused, Read says ENOSYS and the caller reads one at a time.
class ReceiveBatch {
public:
    ReceiveBatch(std::size_t capacity, std::size_t slotBytes);
    ~ReceiveBatch();
    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

    std::size_t Capacity() const;
    // Reads what is waiting, at most Capacity datagrams, without waiting: returns 0 and the
    // count read, EAGAIN when none is waiting, or the system's error number.
    int Read(long long descriptor, std::size_t& count);
    // The i-th datagram read: its bytes cut to the slot, its whole length, its sender.
    std::span<const std::uint8_t> Bytes(std::size_t i) const;
    std::size_t Length(std::size_t i) const;
    std::uint32_t Address(std::size_t i) const;
    std::uint16_t Port(std::size_t i) const;

private:
    struct Slots;
    std::unique_ptr<Slots> slots_;
};

// Datagrams that wait to be sent together with one system call, in the order they were added.
class SendBatch {
public:
    SendBatch();
    ~SendBatch();
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    void Add(std::uint32_t address, std::uint16_t port, std::span<const std::uint8_t> bytes);
    std::size_t Size() const;
    bool Empty() const { return Size() == 0; }
    std::span<const std::uint8_t> Bytes(std::size_t i) const;
    std::uint32_t Address(std::size_t i) const;
    std::uint16_t Port(std::size_t i) const;
    // Sends the datagrams from `first` on without waiting, as many as the system takes in one
    // go: returns 0 with `sent` when it took some, else the error number of datagram `first`
    // (EAGAIN for a full send buffer).
    int Send(long long descriptor, std::size_t first, std::size_t& sent);
    void Clear();

private:
    struct Slots;
    std::unique_ptr<Slots> slots_;
};

// The system's text for an error number.
std::string SystemErrorText(int error);

}  // namespace t55::net
