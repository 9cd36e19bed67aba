// Times as the tools print them.
#include "tools/common/TimeText.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

#include "portable/Time.h"

namespace t55::tools {
namespace {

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
