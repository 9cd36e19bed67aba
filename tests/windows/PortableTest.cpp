// The portable pieces on Windows: local time's offset and UTC fields, files' identities and
// creation, and a wait over sockets woken from elsewhere.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include "TempFolder.h"
#include "portable/Files.h"
#include "portable/Poll.h"
#include "portable/Time.h"
#include "portable/Wakeup.h"

namespace t55 {
namespace {

class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        ::_putenv_s("TZ", zone);
        ::_tzset();
    }
    ~TimeZone() {
        ::_putenv_s("TZ", "");
        ::_tzset();
    }
};

TEST(WindowsPortableTime, TheOffsetEastOfGreenwichInSeconds) {
    struct Case {
        const char* zone;
        long offset;
    };
    // The C runtime's TZ: a name, the hours WEST of Greenwich, no summer time.
    for (const Case& c : {Case{"UTC0", 0}, Case{"JST-9", 9 * 3600}, Case{"EST5", -5 * 3600},
                          Case{"IST-5:30", 5 * 3600 + 1800}}) {
        const TimeZone zone(c.zone);
        EXPECT_EQ(portable::UtcOffsetSeconds(1'700'000'000), c.offset) << c.zone;
    }
}

TEST(WindowsPortableTime, UtcFieldsNameTheirMoment) {
    struct Case {
        int year, month, day, hour, minute, second;
        std::time_t moment;
    };
    const TimeZone zone("JST-9");  // the local zone must not matter
    for (const Case& c : {Case{1970, 1, 1, 0, 0, 0, 0}, Case{2000, 1, 1, 0, 0, 0, 946'684'800},
                          Case{2024, 2, 29, 23, 59, 59, 1'709'251'199},
                          Case{2038, 1, 19, 3, 14, 8, 2'147'483'648}}) {
        std::tm fields{};
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month - 1;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        fields.tm_sec = c.second;
        EXPECT_EQ(portable::UtcSeconds(fields), c.moment) << c.year << "-" << c.month;
    }
}

TEST(WindowsPortableFiles, NewFilesAndFoldersAreNeverOnesThatWereThere) {
    tests::TempFolder folder("t55-files");
    const auto sub = folder.path() / "sub";
    EXPECT_EQ(portable::MakePrivateFolder(sub), 0);
    EXPECT_EQ(portable::MakePrivateFolder(sub), EEXIST);
    EXPECT_EQ(portable::MakePrivateFolder(folder.path() / "missing" / "deeper"), ENOENT);
    const auto file = sub / "journal.sqlite";
    EXPECT_EQ(portable::MakePrivateFile(file), 0);
    EXPECT_EQ(portable::MakePrivateFile(file), EEXIST);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

TEST(WindowsPortableFiles, AnIdentityTellsAFileReplacedByAnother) {
    tests::TempFolder folder("t55-identity");
    const auto file = folder.path() / "a";
    const auto other = folder.path() / "b";
    std::ofstream(file) << "a";
    std::ofstream(other) << "b";
    portable::FileIdentity first;
    portable::FileIdentity again;
    ASSERT_EQ(portable::IdentityOf(file, first), 0);
    ASSERT_EQ(portable::IdentityOf(file, again), 0);
    EXPECT_EQ(first, again);
    std::filesystem::rename(other, file);
    portable::FileIdentity replaced;
    ASSERT_EQ(portable::IdentityOf(file, replaced), 0);
    EXPECT_FALSE(replaced == first);
    std::filesystem::remove(file);
    EXPECT_EQ(portable::IdentityOf(file, replaced), ENOENT);
}

TEST(WindowsPortableFiles, AReadOnlyFileIsNotWritable) {
    tests::TempFolder folder("t55-access");
    const auto file = folder.path() / "f";
    std::ofstream(file) << "x";
    EXPECT_EQ(portable::WriteAccess(file), 0);
    ASSERT_NE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_EQ(portable::WriteAccess(file), EACCES);
    EXPECT_EQ(portable::WriteAccess(folder.path() / "missing"), ENOENT);
}

TEST(WindowsPortablePoll, AWakeupMakesTheWaitReturnAndIsTakenOnce) {
    portable::Wakeup wakeup;
    ASSERT_TRUE(wakeup.valid());
    portable::Watched watched[2] = {{-1, portable::kReadable, 0},  // passed over
                                    {wakeup.Descriptor(), portable::kReadable, 0}};
    EXPECT_EQ(portable::Poll(watched, 2, 0), 0);
    EXPECT_FALSE(wakeup.Take());

    std::thread waker([&wakeup] { wakeup.Wake(); });
    EXPECT_EQ(portable::Poll(watched, 2, 10'000), 1);
    waker.join();
    EXPECT_EQ(watched[0].ready, 0);
    EXPECT_EQ(watched[1].ready & portable::kReadable, portable::kReadable);
    wakeup.Wake();
    EXPECT_TRUE(wakeup.Take());
    EXPECT_FALSE(wakeup.Take());
    EXPECT_EQ(portable::Poll(watched, 2, 0), 0);
}

}  // namespace
}  // namespace t55
