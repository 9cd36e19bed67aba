// Applying a datagram's decoded effects one by one, in their order, to whatever shows them and
// sends the replies: the imperative side of the receive path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/Effects.h"

namespace t55::session {

// Where decoded effects land. Any method may throw; send throws net::SendError when the endpoint
// fails to send the reply (not when it drops it on purpose).
class EffectTarget {
public:
    virtual ~EffectTarget() = default;
    virtual void setReportText(const std::string& text) = 0;                      // report memo
    virtual void setCardText(const std::string& text) = 0;                        // card number
    virtual void setDataText(const std::string& text) = 0;                        // data memo
    virtual void setStatusText(const std::string& text) = 0;                      // card status
    virtual void setClockTexts(const std::array<std::string, 6>& fields) = 0;     // clock fields
    virtual void addOrReplaceReader(const std::array<std::string, 12>& row) = 0;  // reader list
    virtual void showMessage(const std::string& text) = 0;                        // modal box
    virtual void send(const std::string& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) = 0;
    // A send that is its datagram's last effect: nothing is left for its failure to abandon, so
    // a target may let it go out later, with the sends of other datagrams.
    virtual void sendLast(const std::string& address, std::uint16_t port,
                          std::span<const std::uint8_t> bytes) {
        send(address, port, bytes);
    }
};

// Applies the effects in order. If one fails, the rest of that datagram's handling is dropped
// silently and what was already done stays done; returns false then.
bool applyEffects(const protocol::Effects& effects, EffectTarget& target) noexcept;

}  // namespace t55::session
