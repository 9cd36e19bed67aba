// The console's one UDP endpoint as the main window sees it: open, bind to an adapter, send the
// operator's commands, send replies to received reports, and hand every received datagram to one
// callback on the user-interface thread, with where it came from; the datagrams it drops unread
// go to another.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "core/Ipv4Address.h"

namespace t55::net {

// How an endpoint reads the address texts it is given: dotted decimal without leading zeros
// (which elsewhere mean octal), ending at the first NUL as the system's own address calls read
// a C string.
std::optional<core::Ipv4Address> EndpointAddress(const std::string& text);

enum class OpenResult {
    Opened,
    AddressInUse,  // the could-not-bind failure: another program holds the port
    Failed,        // any other failure; the message says which
};

// A send that the system refused, or that sent fewer bytes than asked.
class SendError : public std::runtime_error {
public:
    explicit SendError(const std::string& what);
};

// What became of a reply. Only a send the system refuses for a real error is a SendError; these
// drops are deliberate, and the datagram that asked for the reply is handled to its end.
enum class ReplyOutcome {
    Sent,
    RefusedAddress,     // no reader can have the address (a broadcast, multicast, this host ...)
    DroppedFullQueue,   // no room without eating into the room kept for the operator's commands
    DroppedUnresolved,  // the host has not answered for its hardware address, and the replies
                        // already waiting for such hosts are as many as allowed
    Withheld,           // the reply gate kept it back: what asked for it is not yet kept
};

// Since the endpoint was made.
struct SendCounts {
    std::uint64_t repliesSent = 0;
    std::uint64_t repliesRefusedByAddress = 0;
    std::uint64_t repliesDroppedFullQueue = 0;
    std::uint64_t repliesDroppedUnresolved = 0;
    std::uint64_t repliesWithheld = 0;  // kept back by the reply gate
    std::uint64_t commandsFailed = 0;   // operator's sends that raised SendError

    std::uint64_t RepliesDropped() const {
        return repliesRefusedByAddress + repliesDroppedFullQueue + repliesDroppedUnresolved +
               repliesWithheld;
    }
};

// Where a received datagram came from.
struct Sender {
    core::Ipv4Address address;
    std::uint16_t port = 0;
    bool operator==(const Sender&) const = default;
};

// Why a received datagram was not handed on.
enum class ReceiveDrop : std::uint8_t {
    OwnEcho,   // our own datagram, come back from a local address to our port
    Oversize,  // longer than any reader sends
};

class UdpEndpoint {
public:
    using ReceiveCallback =
        std::function<void(std::span<const std::uint8_t> datagram, const Sender& from)>;
    // `datagram` is what was read of a dropped one: for an oversize one, possibly less than it was.
    using DropCallback = std::function<void(std::span<const std::uint8_t> datagram,
                                            std::size_t size, const Sender& from, ReceiveDrop why)>;
    // A held reply that did not go out after all: dropped (`failure` null, `outcome` says why)
    // or refused by the system (`failure` says how).
    using HeldReplyCallback =
        std::function<void(std::uint64_t token, ReplyOutcome outcome, const SendError* failure)>;
    // The edges of a batch of received datagrams: `true` before the first is handed on, `false`
    // once the last was and the replies held for the batch went out.
    using BatchCallback = std::function<void(bool starting)>;
    // Asked just before replies leave (the batch's held ones, or one sent at once), once what
    // they would leave is known to pass every other check: true lets them go; false keeps them
    // back, each counted as withheld (a held one told to the held-reply callback as Withheld).
    // The receive session keeps the rows of what asked for them here, before any goes.
    using ReplyGate = std::function<bool()>;

    virtual ~UdpEndpoint() = default;

    // Closes the endpoint if open, then binds all local IPv4 interfaces at `port` with
    // broadcast sending allowed. After a failure the endpoint stays closed but keeps the new
    // settings, so the next send tries to open it again with them.
    virtual OpenResult OpenEndpoint(std::uint16_t port, std::string* message) = 0;

    // Rebinds to one adapter's address at port 39169; every failure is swallowed and leaves
    // the endpoint closed.
    virtual void BindToAdapter(const std::string& address) = 0;

    // An operator's command: sends one datagram to an IPv4 address (255.255.255.255 is the
    // limited broadcast), reopening a closed endpoint first. Never waits; throws SendError when
    // it cannot go now.
    virtual void SendDatagram(const core::Ipv4Address& address, std::uint16_t port,
                              std::span<const std::uint8_t> bytes) = 0;
    // The same for a dotted text, as a tool or a test holds one: a text that is no address is a
    // command that failed (SendError, counted).
    void SendDatagram(const std::string& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes);

    // A reply that a received datagram asks for, to the address that datagram carries. Sent only
    // to an address a reader can have, and only while it does not take the room kept for the
    // operator's commands; otherwise dropped, counted and logged. Never waits; throws SendError
    // for a failure that is no deliberate drop (no route, an address text that is no address,
    // an endpoint that cannot reopen).
    virtual ReplyOutcome SendReply(const std::string& address, std::uint16_t port,
                                   std::span<const std::uint8_t> bytes) = 0;

    // As SendReply, for a reply after which its datagram asks for nothing more. An endpoint that
    // reads datagrams in batches may hold it, with the checks it passes now, and send it with the
    // batch's other replies once the batch is handled: it answers Sent then, and tells the
    // held-reply callback under `token` if the system drops or refuses it after all. Nothing
    // of the datagram is left to abandon by then, so holding it changes no outcome.
    virtual ReplyOutcome SendLastReply(const std::string& address, std::uint16_t port,
                                       std::span<const std::uint8_t> bytes, std::uint64_t token) {
        static_cast<void>(token);
        return SendReply(address, port, bytes);
    }

    const SendCounts& Counts() const { return counts_; }

    void SetReceiveCallback(ReceiveCallback callback) { onReceive_ = std::move(callback); }
    void SetDropCallback(DropCallback callback) { onDrop_ = std::move(callback); }
    void SetHeldReplyCallback(HeldReplyCallback callback) { onHeldReply_ = std::move(callback); }
    void SetBatchCallback(BatchCallback callback) { onBatch_ = std::move(callback); }
    void SetReplyGate(ReplyGate gate) { replyGate_ = std::move(gate); }

protected:
    SendCounts counts_;

    void Deliver(std::span<const std::uint8_t> datagram, const Sender& from) const {
        if (onReceive_) {
            onReceive_(datagram, from);
        }
    }
    void NotifyDrop(std::span<const std::uint8_t> datagram, std::size_t size, const Sender& from,
                    ReceiveDrop why) const {
        if (onDrop_) {
            onDrop_(datagram, size, from, why);
        }
    }

    void NotifyHeldReply(std::uint64_t token, ReplyOutcome outcome,
                         const SendError* failure) const {
        if (onHeldReply_) {
            onHeldReply_(token, outcome, failure);
        }
    }
    void NotifyBatch(bool starting) const {
        if (onBatch_) {
            onBatch_(starting);
        }
    }
    bool RepliesMayLeave() const { return !replyGate_ || replyGate_(); }

private:
    ReceiveCallback onReceive_;
    DropCallback onDrop_;
    HeldReplyCallback onHeldReply_;
    BatchCallback onBatch_;
    ReplyGate replyGate_;
};

}  // namespace t55::net
