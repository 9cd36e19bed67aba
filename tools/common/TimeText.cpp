// Times as the tools print them.
#include "tools/common/TimeText.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "portable/Time.h"

namespace t55::tools {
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

// The digits at `at`, exactly `count` of them, as a number; nullopt otherwise.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t count) {
    if (text.size() - at < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    at += count;
    return value;
}

bool Take(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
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

std::string LocalClockTextOfMs(std::int64_t msSinceEpoch) {
    std::uint32_t millis = 0;
    const std::time_t time = static_cast<std::time_t>(SecondsOf(msSinceEpoch, millis));
    // localtime_r reads the time zone once; localtime and QDateTime read it every call.
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03u", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<unsigned>(millis));
    return text;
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

std::optional<std::int64_t> ParseTimeText(std::string_view text) {
    std::size_t at = 0;
    const auto year = Digits(text, at, 4);
    if (!year || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = Digits(text, at, 2);
    if (!month || *month < 1 || *month > 12 || !Take(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = Digits(text, at, 2);
    if (!day || *day < 1 || *day > DaysIn(*year, *month)) {
        return std::nullopt;
    }
    std::tm fields{};
    fields.tm_year = *year - 1900;
    fields.tm_mon = *month - 1;
    fields.tm_mday = *day;
    int millis = 0;
    std::optional<int> offsetMinutes;  // none: local time
    if (at < text.size()) {
        if (!Take(text, at, 'T') && !Take(text, at, 't') && !Take(text, at, ' ')) {
            return std::nullopt;
        }
        const auto hour = Digits(text, at, 2);
        if (!hour || *hour > 23 || !Take(text, at, ':')) {
            return std::nullopt;
        }
        const auto minute = Digits(text, at, 2);
        if (!minute || *minute > 59) {
            return std::nullopt;
        }
        fields.tm_hour = *hour;
        fields.tm_min = *minute;
        if (Take(text, at, ':')) {
            const auto second = Digits(text, at, 2);
            if (!second || *second > 59) {
                return std::nullopt;
            }
            fields.tm_sec = *second;
            if (Take(text, at, '.') || Take(text, at, ',')) {
                std::size_t digits = 0;
                for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
                     ++at, ++digits) {
                    if (digits < 3) {
                        millis = millis * 10 + (text[at] - '0');
                    }
                }
                if (digits == 0) {
                    return std::nullopt;
                }
                for (; digits < 3; ++digits) {
                    millis *= 10;
                }
            }
        }
        if (Take(text, at, 'Z') || Take(text, at, 'z')) {
            offsetMinutes = 0;
        } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            const int sign = text[at] == '-' ? -1 : 1;
            ++at;
            const auto hours = Digits(text, at, 2);
            if (!hours || *hours > 23) {
                return std::nullopt;
            }
            int minutes = 0;
            if (at < text.size()) {
                Take(text, at, ':');
                const auto part = Digits(text, at, 2);
                if (!part || *part > 59) {
                    return std::nullopt;
                }
                minutes = *part;
            }
            offsetMinutes = sign * (*hours * 60 + minutes);
        }
        if (at != text.size()) {
            return std::nullopt;
        }
    }
    std::int64_t seconds = 0;
    if (offsetMinutes) {
        seconds = static_cast<std::int64_t>(portable::UtcSeconds(fields)) - std::int64_t{*offsetMinutes} * 60;
    } else {
        fields.tm_isdst = -1;  // the system knows whether summer time held then
        seconds = static_cast<std::int64_t>(std::mktime(&fields));
    }
    return seconds * 1000 + millis;
}

}  // namespace t55::tools
