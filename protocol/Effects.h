// What the console does with a received datagram, as an ordered list of effects.
//
// Decoders never touch a widget: they return these, in the order the console performs them, and
// the window (or t55ctl, or a test) applies them. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/ReaderTable.h"

namespace t55::protocol {

// The report memo gets this text (replacing its content; empty clears it).
struct ReportEffect {
    std::string text;
    bool operator==(const ReportEffect&) const = default;
};

// The card-number field gets this text.
struct CardEffect {
    std::string text;
    bool operator==(const CardEffect&) const = default;
};

// The data memo gets this text (empty clears it).
struct DataEffect {
    std::string text;
    bool operator==(const DataEffect&) const = default;
};

// The card status label gets this text.
struct StatusEffect {
    std::string text;
    bool operator==(const StatusEffect&) const = default;
};

// The six clock edits get these texts: year, month, day, hour, minute, second.
struct ClockEffect {
    std::array<std::string, 6> fields;
    bool operator==(const ClockEffect&) const = default;
};

// This row goes to the reader table (added, or replacing the row of the same factory serial):
// the caption first, then columns 2 to 12.
struct ReaderEffect {
    core::ReaderRow columns;
    bool operator==(const ReaderEffect&) const = default;
};

// A modal message box with this text.
struct MessageEffect {
    std::string text;
    bool operator==(const MessageEffect&) const = default;
};

// This datagram goes out to this dotted IPv4 address and port.
struct SendEffect {
    std::string address;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const SendEffect&) const = default;
};

using Effect = std::variant<ReportEffect, CardEffect, DataEffect, StatusEffect, ClockEffect,
                            ReaderEffect, MessageEffect, SendEffect>;
using Effects = std::vector<Effect>;

}  // namespace t55::protocol
