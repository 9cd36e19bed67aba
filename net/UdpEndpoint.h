// The console's one UDP endpoint as the main window sees it: open, bind to an adapter, send,
// and hand every received datagram to one callback on the user-interface thread.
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

class UdpEndpoint {
public:
    using ReceiveCallback = std::function<void(std::span<const std::uint8_t> datagram)>;

    virtual ~UdpEndpoint() = default;

    // Closes the endpoint if open, then binds all local IPv4 interfaces at `port` with
    // broadcast sending allowed. After a failure the endpoint stays closed but keeps the new
    // settings, so the next send tries to open it again with them.
    virtual OpenResult OpenEndpoint(std::uint16_t port, std::string* message) = 0;

    // Rebinds to one adapter's address at port 39169; every failure is swallowed and leaves
    // the endpoint closed.
    virtual void BindToAdapter(const std::string& address) = 0;

    // Sends one datagram to a dotted IPv4 address ("255.255.255.255" is the limited broadcast),
    // reopening a closed endpoint first. Throws SendError on failure.
    virtual void SendDatagram(const std::string& address, std::uint16_t port,
                              std::span<const std::uint8_t> bytes) = 0;

    void SetReceiveCallback(ReceiveCallback callback) { onReceive_ = std::move(callback); }

protected:
    void Deliver(std::span<const std::uint8_t> datagram) const {
        if (onReceive_) {
            onReceive_(datagram);
        }
    }

private:
    ReceiveCallback onReceive_;
};

}  // namespace t55::net
