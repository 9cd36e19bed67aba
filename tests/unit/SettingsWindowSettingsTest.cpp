// The settings file's [window] section: what the console's window remembers between runs. Read
// without ever becoming a warning of the start box, written back in place with every other line
// of the file kept. Every test works in a temporary folder of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "settings/KeySettings.h"
#include "settings/WindowSettings.h"

namespace t55::settings {
namespace {

namespace fs = std::filesystem;
using t55::tests::ScratchFolder;

class WindowSettingsFile : public testing::Test {
protected:
    void SetUp() override {
        // With an empty folder, path_ would become the bare file name and the tests would write
        // into the working directory. A fatal failure in SetUp keeps the test body from running.
        ASSERT_FALSE(folder_.empty());
        path_ = folder_ / "t55console.ini";
    }

    void Write(const std::string& text) const {
        std::ofstream(path_, std::ios::binary) << text;
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    unsigned Mode() const { return Mode(path_); }
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777U;
    }

    ScratchFolder scratch_{"t55-window"};
    // Initialized from scratch_, so scratch_ must stay declared above it.
    const fs::path& folder_ = scratch_.path();
    fs::path path_;
};

// Ends with a line break, so that a test can append a section or a broken line directly.
constexpr const char* kKeys =
    "; the site's keys\n"
    "[keys]\n"
    "WriteGuard=13579BDF\n"
    "[console]\n"
    "; how many\n"
    "max-readers=500\n";

WindowSettings Remembered() {
    WindowSettings window;
    window.rememberAddressing = true;
    window.broadcast = true;
    window.readerIp = std::array<std::string, 4>{"10", "055", "0", "7"};
    window.machineNumber = "00012";
    window.position = std::array<int, 2>{-1200, 40};
    window.size = std::array<int, 2>{1600, 1000};
    window.values = {{"traffic-log.kind", "0xD1,0xD2"}, {"traffic-log.search", "a=b;c"}};
    return window;
}

TEST_F(WindowSettingsFile, ReadsWhatTheWindowLeftAndNeverWarnsInTheStartBox) {
    Write(std::string(kKeys) +
          "[Window]\n"
          "remember=true\n"
          "remember-addressing=true\n"
          "broadcast=TRUE\n"
          "Reader-IP=10.055.0.7\n"
          "machine-number=00012\n"
          "position=-1200,40\n"
          "size=1600x1000\n"
          "traffic-log.kind=0xD1,0xD2\n"
          "traffic-log.search=a=b;c\n");
    const Settings settings = LoadSettings(path_);
    EXPECT_EQ(settings.window, Remembered());
    EXPECT_TRUE(settings.warnings.empty()) << settings.warnings.front().Describe();
    // The other sections are read as before.
    EXPECT_EQ(settings.keys.writeGuard, (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    EXPECT_EQ(settings.maxReaders, 500U);
}

TEST_F(WindowSettingsFile, ABrokenValueIsSkippedAndSaidOnlyAsAProblem) {
    struct Case {
        const char* line;
        const char* problem;  // at line 2
    };
    const std::vector<Case> cases{
        {"broadcast=yes", "broadcast \"yes\" is not true or false; the start value is used"},
        {"reader-ip=10.55.0",
         "reader-ip \"10.55.0\" is not four numbers of 1 to 3 digits joined "
         "by dots; the start value is used"},
        {"reader-ip=10.55.0.7.1", nullptr},
        {"reader-ip=10.55..7", nullptr},
        {"reader-ip=1000.55.0.7", nullptr},
        {"reader-ip=10.55.0.x", nullptr},
        {"machine-number=123456", nullptr},
        {"machine-number=12a", nullptr},
        {"position=100", nullptr},
        {"position=100,200,300", nullptr},
        {"position=100,9999999", nullptr},
        {"size=0x800", nullptr},
        {"size=1600,1000", nullptr},
        {"remember=maybe", nullptr},
        {"colour=red", "unknown key colour in [window] is ignored"},
        {"traffic-log.=x", "unknown key traffic-log. in [window] is ignored"},
        {"a.b.c=x", "unknown key a.b.c in [window] is ignored"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Write(std::string("[window]\n") + c.line + "\nlog.kept=1\nremember-addressing=true\n");
        const Settings settings = LoadSettings(path_);
        EXPECT_TRUE(settings.warnings.empty()) << settings.warnings.front().Describe();
        ASSERT_EQ(settings.windowProblems.size(), 1U);
        EXPECT_EQ(settings.windowProblems[0].line, 2);
        if (c.problem != nullptr) {
            EXPECT_EQ(settings.windowProblems[0].text, c.problem);
        }
        // Everything else the section holds still counts.
        WindowSettings expected;
        expected.rememberAddressing = true;
        expected.values = {{"log.kept", "1"}};
        EXPECT_EQ(settings.window, expected);
    }
}

TEST_F(WindowSettingsFile, ASiteKeyInTheSectionIsStillSaidInTheStartBox) {
    Write(
        "[window]\nwriteguard=13579BDF\nmax-readers=5\nreader-ip=10.0.0.1\n"
        "remember-addressing=true\n");
    const Settings settings = LoadSettings(path_);
    EXPECT_EQ(settings.keys, DefaultKeySettings());
    ASSERT_EQ(settings.warnings.size(), 2U);
    EXPECT_EQ(settings.warnings[0].line, 2);
    EXPECT_EQ(settings.warnings[0].text,
              "unknown key writeguard in [window] is ignored; it belongs under [keys]");
    EXPECT_EQ(settings.warnings[1].text,
              "unknown key max-readers in [window] is ignored; it belongs under [console]");
    EXPECT_TRUE(settings.windowProblems.empty());
    EXPECT_EQ(settings.window.readerIp, (std::array<std::string, 4>{"10", "0", "0", "1"}));
}

TEST_F(WindowSettingsFile, RememberFalseRestoresNothingAndADuplicateTakesTheLast) {
    Write(
        "[window]\nmachine-number=00001\nreader-ip=10.0.0.1\nmachine-number=00002\n"
        "remember-addressing=1\n");
    Settings settings = LoadSettings(path_);
    EXPECT_EQ(settings.window.machineNumber, "00002");
    ASSERT_EQ(settings.windowProblems.size(), 1U);
    EXPECT_EQ(settings.windowProblems[0].line, 4);

    Write("[window]\nreader-ip=10.0.0.1\nREMEMBER=false\ntraffic-log.kind=1\n");
    settings = LoadSettings(path_);
    WindowSettings off;
    off.remember = false;
    EXPECT_EQ(settings.window, off);
    EXPECT_TRUE(settings.windowProblems.empty());
    // Nor is anything saved over it.
    EXPECT_FALSE(SaveWindowSettings(path_, Remembered()));
    EXPECT_EQ(Read(), "[window]\nreader-ip=10.0.0.1\nREMEMBER=false\ntraffic-log.kind=1\n");
}

// The addressing line is restored and saved only with remember-addressing=true; a line of it the
// section holds otherwise is left unused, and said as a problem.
TEST_F(WindowSettingsFile, TheAddressingLineIsReadOnlyWhenAskedFor) {
    const std::string addressing =
        "broadcast=true\nreader-ip=10.0.0.1\nmachine-number=00002\nsize=10x10\n";
    struct Case {
        const char* asked;  // the section's first line
        std::optional<bool> remember;
        std::vector<std::string> problems;
    };
    const auto unused = [](const char* key) {
        return std::string(key) +
               " is used only with remember-addressing=true; the start value is used";
    };
    const std::vector<Case> cases{
        {"", std::nullopt, {unused("broadcast"), unused("machine-number"), unused("reader-ip")}},
        {"remember-addressing=false\n",
         false,
         {unused("broadcast"), unused("machine-number"), unused("reader-ip")}},
        {"remember-addressing=yes\n",
         std::nullopt,
         {"remember-addressing \"yes\" is not true or false; the start value is used",
          unused("broadcast"), unused("machine-number"), unused("reader-ip")}},
        {"Remember-Addressing=TRUE\n", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Write("[window]\n" + std::string(c.asked) + addressing);
        const Settings settings = LoadSettings(path_);
        std::vector<std::string> problems;
        for (const SettingsWarning& problem : settings.windowProblems) {
            problems.push_back(problem.text);
        }
        std::sort(problems.begin(), problems.end());
        std::vector<std::string> expected = c.problems;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(problems, expected);
        EXPECT_EQ(settings.window.rememberAddressing, c.remember);
        EXPECT_EQ(settings.window.size, (std::array<int, 2>{10, 10})) << "the rest is read";
        const bool kept = c.remember.value_or(false);
        EXPECT_EQ(settings.window.broadcast.has_value(), kept);
        EXPECT_EQ(settings.window.readerIp.has_value(), kept);
        EXPECT_EQ(settings.window.machineNumber,
                  kept ? std::optional<std::string>("00002") : std::nullopt);
    }

    // Saving: what the file says by now counts over what the window started with.
    Write("[window]\nremember-addressing=false\n");
    ASSERT_TRUE(SaveWindowSettings(path_, Remembered()));
    std::string text = Read();
    EXPECT_NE(text.find("remember-addressing=false\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("reader-ip="), std::string::npos) << text;
    EXPECT_EQ(text.find("machine-number="), std::string::npos) << text;
    EXPECT_EQ(text.find("broadcast="), std::string::npos) << text;

    Write("[window]\nremember-addressing=true\n");
    WindowSettings startedWithout = Remembered();
    startedWithout.rememberAddressing.reset();
    ASSERT_TRUE(SaveWindowSettings(path_, startedWithout));
    EXPECT_EQ(LoadSettings(path_).window, Remembered());
}

TEST_F(WindowSettingsFile, SavingKeepsEveryOtherLineAndTheFilePrivate) {
    Write(kKeys);
    ASSERT_TRUE(SaveWindowSettings(path_, Remembered()));
    const std::string first = Read();
    EXPECT_TRUE(first.starts_with(kKeys)) << first;
    // Write left the file at 0600, so this fails if saving widens the mode.
    EXPECT_EQ(Mode(), 0600U);
    Settings settings = LoadSettings(path_);
    EXPECT_EQ(settings.window, Remembered());
    EXPECT_TRUE(settings.warnings.empty()) << settings.warnings.front().Describe();
    EXPECT_TRUE(settings.windowProblems.empty()) << settings.windowProblems.front().Describe();

    // Saved again, the section is replaced where it stands, not added again; a section in the
    // middle of the file keeps the comment that tells of the next one.
    const std::string middle =
        "[keys]\nWriteGuard=13579BDF\n[window]\nsize=10x10\nstale=1\n\n"
        "; how many\n[console]\nmax-readers=500\n";
    Write(middle);
    WindowSettings changed = Remembered();
    changed.machineNumber = "00077";
    changed.values.erase("traffic-log.search");
    ASSERT_TRUE(SaveWindowSettings(path_, changed));
    const std::string text = Read();
    EXPECT_TRUE(text.starts_with("[keys]\nWriteGuard=13579BDF\n[window]\n")) << text;
    // The blank line and the comment above [console] count as belonging to what follows, not to
    // the replaced section.
    EXPECT_TRUE(text.ends_with("\n\n; how many\n[console]\nmax-readers=500\n")) << text;
    EXPECT_EQ(text.find("stale"), std::string::npos) << text;
    EXPECT_EQ(text.find("size=10x10"), std::string::npos) << text;
    settings = LoadSettings(path_);
    EXPECT_EQ(settings.window, changed);
    EXPECT_EQ(settings.maxReaders, 500U);

    // A file without a final line break, and a section given twice.
    Write("[window]\nsize=10x10\n[keys]\nWriteGuard=13579BDF\n[WINDOW]\nsize=20x20");
    // The new section takes the place of the first one, so [keys] ends up last; the second section
    // goes together with its size=20x20.
    ASSERT_TRUE(SaveWindowSettings(path_, changed));
    const std::string twice = Read();
    EXPECT_TRUE(twice.ends_with("[keys]\nWriteGuard=13579BDF\n")) << twice;
    EXPECT_EQ(twice.find("[WINDOW]"), std::string::npos) << twice;
    EXPECT_EQ(LoadSettings(path_).window, changed);
}

TEST_F(WindowSettingsFile, WhatTheFileCouldNotGiveBackIsNotWritten) {
    Write(kKeys);
    WindowSettings window;
    window.readerIp = std::array<std::string, 4>{"192", "168", "1", "abc"};
    window.machineNumber = "";
    window.values = {
        {"log.comment", "a ;b"},
        {"log.lines", "a\nb"},
        {"log.blank", " a"},
        {"log.long", std::string(300, 'x')},
        {"not a name", "x"},
        {"log.kept", "x;y"},
        {"log.fits", std::string(180, 'y')},
    };
    ASSERT_TRUE(SaveWindowSettings(path_, window));
    const Settings settings = LoadSettings(path_);
    WindowSettings expected;
    expected.rememberAddressing = false;  // always written, to be found
    expected.values = {{"log.kept", "x;y"}, {"log.fits", std::string(180, 'y')}};
    EXPECT_EQ(settings.window, expected);
    EXPECT_TRUE(settings.windowProblems.empty()) << settings.windowProblems.front().Describe();
}

TEST_F(WindowSettingsFile, ABrokenFileIsLeftAloneAndALinkIsFollowed) {
    const std::string broken = std::string(kKeys) + "this line is no key\n";
    Write(broken);
    EXPECT_THROW(SaveWindowSettings(path_, Remembered()), SettingsError);
    // The file is parsed before it is changed, so a line that cannot be understood leaves each
    // byte as it was.
    EXPECT_EQ(Read(), broken);

    // The site keeps its file elsewhere and links it in.
    const fs::path real = folder_ / "real.ini";
    std::ofstream(real, std::ios::binary) << kKeys;
    // create_symlink fails if something already exists at the path.
    fs::remove(path_);
    fs::create_symlink(real, path_);
    ASSERT_TRUE(SaveWindowSettings(path_, Remembered()));
    // Renaming a new file over path_ would turn the link into a regular file and leave the target
    // with its old text.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(LoadSettings(real).window, Remembered());
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
        names.push_back(entry.path().filename().string());
    }
    // The order in which a directory is listed is unspecified.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"real.ini", "t55console.ini"}));
}

// The window's memory goes into the file a link leads to, by a new file in that file's folder
// renamed over it: the link stays a link, the mode only loses group and other access, and no
// temporary is left. A file its owner may not write is never replaced, and a link that leads
// nowhere creates nothing. Run as root, the owner's write bit alone decides.
TEST_F(WindowSettingsFile, TheFileALinkLeadsToIsReplacedKeepingItsModeAndAReadOnlyOneNever) {
    const fs::path site = folder_ / "site";
    fs::create_directory(site);
    struct Case {
        const char* name;
        unsigned mode;  // of the file written to, before
        bool link;
        std::optional<unsigned> after;  // the mode after; none: read-only, not written
    };
    for (const Case c : {Case{"private", 0600, false, 0600U}, Case{"for all", 0644, false, 0600U},
                         Case{"runnable", 0750, false, 0700U}, Case{"link", 0664, true, 0600U},
                         Case{"read-only", 0444, false, std::nullopt},
                         Case{"owner read-only", 0464, false, std::nullopt},
                         Case{"read-only link", 0400, true, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = c.link ? site / "t55.ini" : path_;
        fs::remove(path_);
        std::ofstream(target, std::ios::binary) << kKeys;
        fs::permissions(target, static_cast<fs::perms>(c.mode));
        if (c.link) {
            fs::create_symlink(fs::path("site") / "t55.ini", path_);
        }
        EXPECT_EQ(SettingsFileIsReadOnly(path_), !c.after);
        if (c.after) {
            EXPECT_TRUE(SaveWindowSettings(path_, Remembered()));
            EXPECT_EQ(LoadSettings(target).window, Remembered());
            EXPECT_EQ(Mode(target), *c.after);
        } else {
            try {
                SaveWindowSettings(path_, Remembered());
                ADD_FAILURE() << "no SettingsReadOnlyError";
            } catch (const SettingsReadOnlyError& error) {
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", c.mode);
                EXPECT_EQ(std::string(error.what()), "the settings file " +
                                                         fs::canonical(target).string() +
                                                         " is read-only (mode " + mode + ")");
            }
            std::ifstream in(target, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), kKeys);
            EXPECT_EQ(Mode(target), c.mode);
        }
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(path_)), c.link);
        // Only the file and the link are there: no temporary beside either.
        std::size_t entries = 0;
        for (const fs::path& folder : {folder_, site}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                entries += entry.path() != site ? 1U : 0U;
            }
        }
        EXPECT_EQ(entries, c.link ? 2U : 1U);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(target);
    }

    fs::remove(path_);
    fs::create_symlink(site / "missing.ini", path_);
    EXPECT_FALSE(SettingsFileIsReadOnly(path_));
    EXPECT_THROW(SaveWindowSettings(path_, Remembered()), SettingsError);
    EXPECT_FALSE(fs::exists(site / "missing.ini"));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path_)));
}

// For a user other than root the system's own answer counts besides the mode: a file the owner
// may write is still read-only to someone else, and that user's own file is not.
TEST_F(WindowSettingsFile, ForAUserOtherThanRootTheSystemsAccessCountsToo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    constexpr uid_t kNobody = 65534;
    fs::permissions(folder_, static_cast<fs::perms>(0755));
    Write(kKeys);
    fs::permissions(path_, static_cast<fs::perms>(0644));
    const fs::path theirs = folder_ / "theirs.ini";
    std::ofstream(theirs, std::ios::binary) << kKeys;
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(SettingsFileIsReadOnly(path_));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(9);
        }
        ::_exit((SettingsFileIsReadOnly(path_) ? 1 : 0) | (SettingsFileIsReadOnly(theirs) ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "1: root's file read-only to them, 2: theirs writable";
}

TEST_F(WindowSettingsFile, AMissingFileIsCreatedWithTheDefaultKeysAndTheSection) {
    // Nothing was written beforehand, so the save itself has to create the file and choose its
    // mode.
    ASSERT_TRUE(SaveWindowSettings(path_, Remembered()));
    const Settings settings = LoadSettings(path_);
    EXPECT_EQ(settings.keys, DefaultKeySettings());
    EXPECT_EQ(settings.window, Remembered());
    EXPECT_EQ(Mode(), 0600U);
}

}  // namespace
}  // namespace t55::settings
