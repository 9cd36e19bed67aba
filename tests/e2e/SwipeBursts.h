// Bursts of swipes from one reader's address, as peer input lines, and the acknowledgements the
// console owes for them.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "E2eSupport.h"

namespace t55::e2e {

struct SwipeBurst {
    std::string lines;
    std::set<std::string> acks;
};

inline SwipeBurst Burst(std::array<std::uint8_t, 4> from, int swipes, std::uint32_t cardStep) {
    const std::string address = std::to_string(from[0]) + "." + std::to_string(from[1]) + "." +
                                std::to_string(from[2]) + "." + std::to_string(from[3]);
    SwipeBurst burst;
    for (int i = 1; i <= swipes; ++i) {
        const Bytes swipe =
            Swipe(from, static_cast<std::uint16_t>(i), static_cast<std::uint32_t>(i) * cardStep);
        burst.lines += "from=" + address + " to=10.55.0.1 " + Hex(swipe) + "\n";
        burst.acks.insert(Hex(AckOf(swipe)));
    }
    burst.lines.pop_back();
    return burst;
}

// How many of the burst's acknowledgements reached the readers.
inline std::size_t AcknowledgedOf(const SimPeer& readers, const SwipeBurst& burst) {
    std::set<std::string> seen;
    for (const json& d : readers.Received()) {
        if (burst.acks.count(d.value("hex", "")) != 0) {
            seen.insert(d.value("hex", ""));
        }
    }
    return seen.size();
}

}  // namespace t55::e2e
