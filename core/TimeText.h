// Times as every program here writes them for people and other programs: ISO 8601 to the
// millisecond with the UTC offset, or Z where the time is written in UTC. Written with the C
// library's calls rather than QDateTime, which asks the system for its time zone again at every
// conversion: a file look-up for each line a busy watch prints.
#pragma once

#include <cstdint>
#include <string>

namespace t55::core {

// "2026-12-24T18:33:36.123456Z": `fraction` written in `digits` digits (3 for milliseconds,
// 6 for microseconds), which it must fit; with 0 digits, the whole second alone
// ("2026-12-24T18:33:36Z"). A second too far from the epoch for a calendar date is written as
// the count ("-62135596801 s from the epoch").
std::string UtcText(std::int64_t seconds, std::uint32_t fraction, int digits);
// The same from milliseconds since the epoch, to the millisecond.
std::string UtcTextOfMs(std::int64_t msSinceEpoch);
// "2026-12-24T18:33:36.123+08:00": the moment at the UTC offset given, to the millisecond.
std::string OffsetTextOfMs(std::int64_t msSinceEpoch, int utcOffsetMinutes);
// The same at this host's offset of that moment.
std::string LocalOffsetTextOfMs(std::int64_t msSinceEpoch);

}  // namespace t55::core
