// Times as the programs write them.
#include "core/TimeText.h"

#include <cstdio>
#include <ctime>

#include "portable/Time.h"

namespace t55::core {
namespace {

// Whole seconds and the milliseconds into them, also before the epoch.
std::int64_t SecondsOf(std::int64_t ms, std::uint32_t& millis) {
    std::int64_t seconds = ms / 1000;
    std::int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    millis = static_cast<std::uint32_t>(rest);
    return seconds;
}

}  // namespace

std::string UtcText(std::int64_t seconds, std::uint32_t fraction, int digits) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&time, &utc) == nullptr) {
        return std::to_string(seconds) + " s from the epoch";
    }
    char text[64];
    const int written =
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                      utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::string stamp(text, written > 0 ? static_cast<std::size_t>(written) : 0U);
    if (digits > 0) {
        std::snprintf(text, sizeof text, ".%0*u", digits, static_cast<unsigned>(fraction));
        stamp += text;
    }
    return stamp + 'Z';
}

std::string UtcTextOfMs(std::int64_t msSinceEpoch) {
    std::uint32_t millis = 0;
    const std::int64_t seconds = SecondsOf(msSinceEpoch, millis);
    return UtcText(seconds, millis, 3);
}

std::string OffsetTextOfMs(std::int64_t msSinceEpoch, int utcOffsetMinutes) {
    std::uint32_t millis = 0;
    const std::int64_t seconds =
        SecondsOf(msSinceEpoch, millis) + std::int64_t{utcOffsetMinutes} * 60;
    std::string text = UtcText(seconds, millis, 3);
    if (text.empty() || text.back() != 'Z') {
        return text;  // too far from the epoch for a date: the count of seconds
    }
    text.pop_back();
    const int magnitude = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", utcOffsetMinutes < 0 ? '-' : '+',
                  (magnitude / 60) % 100, magnitude % 60);
    return text + offset;
}

std::string LocalOffsetTextOfMs(std::int64_t msSinceEpoch) {
    std::uint32_t millis = 0;
    const std::time_t time = static_cast<std::time_t>(SecondsOf(msSinceEpoch, millis));
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return UtcTextOfMs(msSinceEpoch);
    }
    return OffsetTextOfMs(msSinceEpoch, static_cast<int>(portable::UtcOffsetSeconds(time) / 60));
}

}  // namespace t55::core
