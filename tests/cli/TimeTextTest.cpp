// The tools' times: UTC stamps and local clock times, across zones, summer time, leap days and
// the epoch, as watch and decode have always printed them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tools/common/TimeText.h"

namespace {

using t55::tools::LocalOffsetTextOfMs;
using t55::tools::OffsetTextOfMs;
using t55::tools::ParseTimeText;
using t55::tools::UtcText;
using t55::tools::UtcTextOfMs;

// Sets the process's zone (a POSIX rule, so no zone files are needed) and puts the one before
// back after it.
class Zone {
public:
    explicit Zone(const char* zone) {
        if (const char* before = std::getenv("TZ")) {
            before_ = before;
            had_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone() {
        if (had_) {
            setenv("TZ", before_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;

private:
    std::string before_;
    bool had_ = false;
};

struct Case {
    std::int64_t ms;
    const char* utc;
    // The local time with its offset in UTC, Shanghai, Berlin and St. John's.
    std::array<const char*, 4> local;
};

constexpr const char* kZones[] = {"UTC0", "CST-8", "CET-1CEST,M3.5.0,M10.5.0/3",
                                  "NST3:30NDT,M3.2.0,M11.1.0"};

const Case kCases[] = {
    {0,
     "1970-01-01T00:00:00.000Z",
     {"1970-01-01T00:00:00.000+00:00", "1970-01-01T08:00:00.000+08:00",
      "1970-01-01T01:00:00.000+01:00", "1969-12-31T20:30:00.000-03:30"}},
    // The last millisecond before the epoch.
    {-1,
     "1969-12-31T23:59:59.999Z",
     {"1969-12-31T23:59:59.999+00:00", "1970-01-01T07:59:59.999+08:00",
      "1970-01-01T00:59:59.999+01:00", "1969-12-31T20:29:59.999-03:30"}},
    // A leap day.
    {951782400000,
     "2000-02-29T00:00:00.000Z",
     {"2000-02-29T00:00:00.000+00:00", "2000-02-29T08:00:00.000+08:00",
      "2000-02-29T01:00:00.000+01:00", "2000-02-28T20:30:00.000-03:30"}},
    {1798137216123,
     "2026-12-24T18:33:36.123Z",
     {"2026-12-24T18:33:36.123+00:00", "2026-12-25T02:33:36.123+08:00",
      "2026-12-24T19:33:36.123+01:00", "2026-12-24T15:03:36.123-03:30"}},
    // The hour Berlin's summer time starts.
    {1774746000999,
     "2026-03-29T01:00:00.999Z",
     {"2026-03-29T01:00:00.999+00:00", "2026-03-29T09:00:00.999+08:00",
      "2026-03-29T03:00:00.999+02:00", "2026-03-28T22:30:00.999-02:30"}},
    {4102444799999,
     "2099-12-31T23:59:59.999Z",
     {"2099-12-31T23:59:59.999+00:00", "2100-01-01T07:59:59.999+08:00",
      "2100-01-01T00:59:59.999+01:00", "2099-12-31T20:29:59.999-03:30"}},
};

TEST(TimeText, UtcStamps) {
    for (const Case& c : kCases) {
        EXPECT_EQ(UtcTextOfMs(c.ms), c.utc) << c.ms;
    }
    EXPECT_EQ(UtcText(1798137216, 123456, 6), "2026-12-24T18:33:36.123456Z");
    EXPECT_EQ(UtcText(0, 7, 6), "1970-01-01T00:00:00.000007Z");
    EXPECT_EQ(UtcText(1798137216, 0, 0), "2026-12-24T18:33:36Z");
    // Past any calendar year a tm holds: the count, never a made-up date.
    EXPECT_EQ(UtcText(INT64_MAX, 5, 6), "9223372036854775807 s from the epoch");
}

TEST(TimeText, LocalTimeWithItsOffsetInEveryZone) {
    for (std::size_t zone = 0; zone < std::size(kZones); ++zone) {
        const Zone in(kZones[zone]);
        for (const Case& c : kCases) {
            EXPECT_EQ(LocalOffsetTextOfMs(c.ms), c.local[zone]) << kZones[zone] << " " << c.ms;
        }
    }
}

TEST(TimeText, OffsetStamps) {
    EXPECT_EQ(OffsetTextOfMs(1798137216123, 480), "2026-12-25T02:33:36.123+08:00");
    EXPECT_EQ(OffsetTextOfMs(1798137216123, -210), "2026-12-24T15:03:36.123-03:30");
    EXPECT_EQ(OffsetTextOfMs(-1, 0), "1969-12-31T23:59:59.999+00:00");
    const Zone berlin(kZones[2]);
    EXPECT_EQ(LocalOffsetTextOfMs(1774746000999), "2026-03-29T03:00:00.999+02:00");
    EXPECT_EQ(LocalOffsetTextOfMs(1774745999999), "2026-03-29T01:59:59.999+01:00");
}

// The times the journal's --since and --until take, read in Berlin's zone when they name none.
TEST(TimeText, ParsesDatesAndIsoTimes) {
    const Zone berlin(kZones[2]);
    struct Reading {
        const char* text;
        std::int64_t ms;
    };
    const Reading read[] = {
        {"2026-12-24T18:33:36.123Z", 1798137216123},
        {"2026-12-24t18:33:36.123456789z", 1798137216123},
        {"2026-12-24T19:33:36.123", 1798137216123},  // local: winter, +01:00
        {"2026-12-24 19:33:36,1", 1798137216100},
        {"2026-12-25T02:33:36.123+08:00", 1798137216123},
        {"2026-12-25T02:33:36.123+0800", 1798137216123},
        {"2026-12-24T15:03:36.123-03:30", 1798137216123},
        {"2026-12-24T18:33Z", 1798137180000},
        {"2026-12-24T18:33+00", 1798137180000},
        {"2026-12-24", 1798066800000},  // local midnight
        {"2026-07-01", 1782856800000},  // summer: +02:00
        {"2000-02-29", 951778800000},
    };
    for (const Reading& c : read) {
        EXPECT_EQ(ParseTimeText(c.text), c.ms) << c.text;
    }
    for (const char* refused :
         {"", "2026", "2026-12", "2026-13-01", "2026-02-29", "2026-12-32", "26-12-24",
          "2026-12-24T24:00", "2026-12-24T18:60", "2026-12-24T18:33:61", "2026-12-24T18",
          "2026-12-24T18:33:36.", "2026-12-24T18:33+25:00", "2026-12-24T18:33 Z", "2026-12-24x",
          "yesterday", "2026-12-24T18:33:36Zjunk", "+2026-12-24"}) {
        EXPECT_EQ(ParseTimeText(refused), std::nullopt) << refused;
    }
}

}  // namespace
