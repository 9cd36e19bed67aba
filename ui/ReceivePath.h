// Applying decoded effects to the window: the imperative side of the receive path.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/Effects.h"

namespace t55::ui {

// What the main window offers the receive path. Any method may throw; Send throws when the
// endpoint refuses the datagram.
class EffectTarget {
public:
    virtual ~EffectTarget() = default;
    virtual void SetReportText(const std::string& text) = 0;                      // report memo
    virtual void SetCardText(const std::string& text) = 0;                        // card number
    virtual void SetDataText(const std::string& text) = 0;                        // data memo
    virtual void SetStatusText(const std::string& text) = 0;                      // card status
    virtual void SetClockTexts(const std::array<std::string, 6>& fields) = 0;     // clock edits
    virtual void AddOrReplaceReader(const std::array<std::string, 12>& row) = 0;  // reader list
    virtual void ShowMessage(const std::string& text) = 0;                        // modal box
    virtual void Send(const std::string& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) = 0;
};

// Applies the effects in order. If one fails, the rest of that datagram's handling is dropped
// silently and what was already done stays done; returns false then.
bool ApplyEffects(const protocol::Effects& effects, EffectTarget& target) noexcept;

}  // namespace t55::ui
