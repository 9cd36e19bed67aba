// A bound on every wait of the command-line tests, so that a program or a socket that goes
// quiet fails the test instead of hanging it.
#pragma once

#include <algorithm>
#include <chrono>

namespace t55::testing {

inline constexpr std::chrono::milliseconds kPatience{10000};

// What is left until `deadline` as a poll() timeout; 0 once it has passed.
inline int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace t55::testing
