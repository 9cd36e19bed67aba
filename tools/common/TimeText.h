// Times as the tools print them. Written with the C library's calls rather than QDateTime,
// which asks the system for its time zone again at every conversion: a file look-up for each
// line a busy watch prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace t55::tools {

// "2026-12-24T18:33:36.123456Z": `fraction` written in `digits` digits (3 for milliseconds,
// 6 for microseconds), which it must fit; with 0 digits, the whole second alone
// ("2026-12-24T18:33:36Z"). A second too far from the epoch for a calendar date is written as
// the count ("-62135596801 s from the epoch").
std::string UtcText(std::int64_t seconds, std::uint32_t fraction, int digits);
// The same from milliseconds since the epoch, to the millisecond.
std::string UtcTextOfMs(std::int64_t msSinceEpoch);
// "18:33:36.123": the local time of day, to the millisecond.
std::string LocalClockTextOfMs(std::int64_t msSinceEpoch);
// "2026-12-24T18:33:36.123+08:00": the moment at the UTC offset given, to the millisecond.
std::string OffsetTextOfMs(std::int64_t msSinceEpoch, int utcOffsetMinutes);
// The same at this host's offset of that moment.
std::string LocalOffsetTextOfMs(std::int64_t msSinceEpoch);

// A moment as people and other programs write it, in milliseconds since the epoch: ISO 8601
// ("2026-12-24T18:33:36", a space for the T, seconds and a fraction optional) with Z or an
// offset (+08:00, +0800, +08), in local time when it has none; or a plain date
// ("2026-12-24"), its local midnight. nullopt for any other text or a field out of range.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

}  // namespace t55::tools
