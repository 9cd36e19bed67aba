// The private settings file of the values that act as keys: created with the defaults and mode
// 0600 when missing, read when present, refused with the file's name when malformed. Every test
// works in a temporary folder of its own, never in the user's configuration folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ScratchFolder.h"
#include "settings/KeySettings.h"

namespace t55::settings {
namespace {

namespace fs = std::filesystem;
using t55::tests::ScratchFolder;

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
public:
    void Set(const char* name, const std::string& value) {
        // Has to come before the change, or the new value would be saved as the old one.
        Remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Remember(name);
        ::unsetenv(name);
    }
    // Goes backwards because a variable changed several times has an entry for each change, and
    // the first one holds the original value. If XDG_CONFIG_HOME was set to a folder and then to
    // an empty text, undoing the second change brings back the folder and undoing the first brings
    // back what was there before the test.
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            // An entry without a value means the variable did not exist, which is not the same as
            // existing with an empty text.
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    void Remember(const char* name) {
        const char* value = std::getenv(name);
        // The value is copied, since the pointer from getenv may stop being valid once setenv or
        // unsetenv changes the variable.
        saved_.emplace_back(name,
                            value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// googletest makes a new fixture object for every test, so each one starts with an empty folder
// that goes away with the object.
class KeySettingsFile : public testing::Test {
protected:
    // ScratchFolder reports a failed mkdtemp but cannot stop the test from its constructor, and
    // leaves its path empty. The assertion stops it here; with an empty folder_ the files would be
    // written relative to the working directory.
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    // Replaces a file of the same name, so a loop over cases can use one path. Binary mode keeps
    // CRLF and other bytes as they stand in the text, and the stream's destructor closes the file
    // before the caller goes on to load it.
    fs::path Write(const std::string& text, const fs::path& name = "t55console.ini") {
        const fs::path path = folder_ / name;
        std::ofstream out(path, std::ios::binary);
        out << text;
        return path;
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Keeps the permission bits with setuid, setgid and sticky and drops the file type, so the
    // result compares directly with 0600U. If stat fails, the expectation reports it and the
    // zeroed struct gives 0.
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777U;
    }

    // Has to stay above folder_, which is a reference into it; members are initialised in the
    // order of their declaration.
    ScratchFolder scratch_{"t55-keysettings"};
    const fs::path& folder_ = scratch_.path();
};

// Tests that compare with DefaultKeySettings() would follow a changed default unnoticed; the
// literal values here do not.
TEST(KeySettingsDefaults, DocumentedValues) {
    const KeySettings defaults = DefaultKeySettings();
    EXPECT_EQ(defaults.writeGuard, (std::array<std::uint8_t, 4>{0x55, 0xAA, 0x5A, 0xA5}));
    EXPECT_EQ(defaults.adminPassword, "794250");
    EXPECT_EQ(defaults.cardPassword, "5A3C9E71");
}

TEST(WriteGuardText, EightDigitsEitherCaseFirstByteFirst) {
    EXPECT_EQ(ParseWriteGuard("55AA5AA5"), (std::array<std::uint8_t, 4>{0x55, 0xAA, 0x5A, 0xA5}));
    EXPECT_EQ(ParseWriteGuard("13579bdf"), (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    // Wrong lengths and wrong characters are both tried. 55AA5AZ5 and 0x55AA5A have the right
    // length of eight, so counting alone would let them through.
    for (const std::string_view bad : {"", "55AA5A", "55AA5AA5A", "55AA5AA500", "55 AA5AA5",
                                       "55AA5AZ5", "0x55AA5A", " 55AA5AA5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseWriteGuard(bad), std::nullopt);
    }
    EXPECT_EQ(WriteGuardText({0x13, 0x57, 0x9B, 0xDF}), "13579BDF");
    // Leading zeros have to stay, or the text would lack the eight digits ParseWriteGuard asks
    // for.
    EXPECT_EQ(WriteGuardText({0x00, 0x01, 0xFE, 0xFF}), "0001FEFF");
}

TEST_F(KeySettingsFile, MissingFileIsCreatedPrivateWithTheDefaults) {
    // Neither of the two folders above the file exists yet, so the load has to create both.
    const fs::path path = folder_ / "config" / "t55console" / "t55console.ini";
    EXPECT_EQ(LoadSettings(path).keys, DefaultKeySettings());
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(Mode(path), 0600U);
    EXPECT_EQ(Mode(path.parent_path()), 0700U);
    const std::string text = Read(path);
    EXPECT_NE(text.find("[keys]"), std::string::npos) << text;
    EXPECT_NE(text.find("WriteGuard=55AA5AA5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AdminPassword=794250\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CardPassword=5A3C9E71\n"), std::string::npos) << text;
    // Inside the [keys] section, where the loader looks for it.
    EXPECT_LT(text.find("[keys]"), text.find("CardPassword="));
    EXPECT_NE(text.find("[console]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("max-readers=100000\n"), std::string::npos) << text;
    // The order in the text is what puts a key in its section: if max-readers stood above
    // [console], it would be read as a key of [keys].
    EXPECT_LT(text.find("CardPassword="), text.find("[console]"));
    EXPECT_LT(text.find("[console]"), text.find("max-readers="));
    const Settings created = LoadSettings(path);
    EXPECT_EQ(created.maxReaders, 100'000U);
    // The streamed part runs only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(created.warnings.empty()) << created.warnings.front().Describe();

    // Read again, the file is left as it is.
    EXPECT_EQ(LoadSettings(path).keys, DefaultKeySettings());
    EXPECT_EQ(Read(path), text);
}

TEST_F(KeySettingsFile, ExistingFileIsReadAndLeftAlone) {
    // Holds a second WriteGuard in another section, blanks around the equals sign, lower-case
    // digits and an unknown key, none of which may disturb the three real values.
    const std::string text =
        "; the site's keys\n"
        "[other]\n"
        "WriteGuard=00000000\n"
        "[keys]\n"
        "WriteGuard = 13579bdf\n"
        "AdminPassword=135790\n"
        "CardPassword = 2468ACE0\n"
        "Unknown=1\n";
    const fs::path path = Write(text);
    // Replaces the mode with 0644 whatever the umask gave, so the last expectation can tell that
    // loading did not tighten it to the 0600 of a created file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    const KeySettings keys = LoadSettings(path).keys;
    EXPECT_EQ(keys.writeGuard, (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    EXPECT_EQ(keys.adminPassword, "135790");
    EXPECT_EQ(keys.cardPassword, "2468ACE0");
    EXPECT_EQ(Read(path), text);
    EXPECT_EQ(Mode(path), 0644U);
}

TEST_F(KeySettingsFile, MissingKeysTakeTheirDefaults) {
    struct Case {
        const char* name;
        std::string text;
        KeySettings expected;
    };
    // The keys fall back one by one: a file with only a guard still gets both default passwords. A
    // password that is present but empty is a value of its own and stays empty, while a key in the
    // wrong section counts as missing.
    const std::vector<Case> cases{
        {"guard only", "[keys]\nWriteGuard=DEADBEEF\n",
         KeySettings{{0xDE, 0xAD, 0xBE, 0xEF}, "794250", "5A3C9E71"}},
        {"password only", "[keys]\nAdminPassword=000000\n",
         KeySettings{{0x55, 0xAA, 0x5A, 0xA5}, "000000", "5A3C9E71"}},
        {"empty file", "", DefaultKeySettings()},
        {"keys outside their section", "WriteGuard=DEADBEEF\n[misc]\nAdminPassword=1\n",
         DefaultKeySettings()},
        {"an empty password", "[keys]\nAdminPassword=\n",
         KeySettings{{0x55, 0xAA, 0x5A, 0xA5}, "", "5A3C9E71"}},
        {"card password only", "[keys]\nCardPassword=0A1B2C3D\n",
         KeySettings{{0x55, 0xAA, 0x5A, 0xA5}, "794250", "0A1B2C3D"}},
        {"card password in another section", "[other]\nCardPassword=0A1B2C3D\n",
         DefaultKeySettings()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadSettings(Write(c.text)).keys, c.expected);
    }
}

TEST_F(KeySettingsFile, MalformedFileIsRefusedNamingIt) {
    // Each text breaks either the guard or the form of a line. An empty WriteGuard is refused,
    // unlike an empty password, because it does not hold eight digits; it is not replaced by the
    // default.
    const std::vector<std::string> texts{
        "[keys]\nWriteGuard=55AA5A\n",      "[keys]\nWriteGuard=55AA5AZZ\n",
        "[keys]\nWriteGuard=55 AA 5A A5\n", "[keys]\nWriteGuard=\n",
        "[keys]\nWriteGuard=0x55AA5AA5\n",  "[keys]\nthis line has no equals sign\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const fs::path path = Write(text);
        try {
            LoadSettings(path);
            ADD_FAILURE() << "no SettingsError";
        } catch (const SettingsError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos)
                << error.what();
        }
    }
}

// A warning without its file, which is the same for a whole case and is compared on its own, so
// the tables need only a line and a text.
struct Expected {
    int line;
    std::string text;
};

std::vector<Expected> Warnings(const Settings& settings) {
    std::vector<Expected> warnings;
    for (const SettingsWarning& warning : settings.warnings) {
        warnings.push_back({warning.line, warning.text});
    }
    return warnings;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Expected; without it a failed comparison would show the raw bytes of the struct.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << "{" << e.line << ", \"" << e.text << "\"}";
}

bool operator==(const Expected& a, const Expected& b) {
    return a.line == b.line && a.text == b.text;
}

// 10,485,760 characters, built once at program start and shared by the cases that need a line far
// beyond the parser's buffer.
const std::string kLongLine(10 * 1024 * 1024, 'x');

// What each file makes of the keys and max-readers, and what it is warned about, line by line.
TEST_F(KeySettingsFile, NamesMatchInAnyCaseAndWhatIsIgnoredIsSaidWithItsLine) {
    const KeySettings defaults = DefaultKeySettings();
    const KeySettings site{{0x13, 0x57, 0x9B, 0xDF}, "794250", "5A3C9E71"};
    const KeySettings later{{0x24, 0x68, 0xAC, 0xE0}, "794250", "5A3C9E71"};
    struct Case {
        const char* name;
        std::string text;
        KeySettings keys;
        std::size_t maxReaders;
        std::vector<Expected> warnings;
    };
    const std::vector<Case> cases{
        {"the section in another case",
         "[Keys]\nWriteGuard=13579BDF\n",
         site,
         100'000,
         {{1, "[Keys] is read as [keys]"}}},
        {"keys in other cases",
         "[keys]\nwriteguard=13579bdf\nADMINPASSWORD=1\ncardPassword=2\n",
         KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "1", "2"},
         100'000,
         {{2, "writeguard is read as WriteGuard"},
          {3, "ADMINPASSWORD is read as AdminPassword"},
          {4, "cardPassword is read as CardPassword"}}},
        {"an unknown section",
         "[keys]\nWriteGuard=13579BDF\n[Other]\nWriteGuard=00000000\n",
         site,
         100'000,
         {{3, "unknown section [Other]: the lines in it are ignored"}}},
        {"an unknown section with nothing in it",
         "[nothing]\n",
         defaults,
         100'000,
         {{1, "unknown section [nothing]: the lines in it are ignored"}}},
        {"a section name with blanks",
         "[ keys ]\nWriteGuard=13579BDF\n",
         defaults,
         100'000,
         {{1, "unknown section [ keys ]: the lines in it are ignored"}}},
        {"an unknown key",
         "[keys]\nWriteGuard=13579BDF\nWriteGaurd=00000000\n",
         site,
         100'000,
         {{3, "unknown key WriteGaurd in [keys] is ignored"}}},
        {"a key in the other section",
         "[console]\nWriteGuard=13579BDF\n",
         defaults,
         100'000,
         {{2, "unknown key WriteGuard in [console] is ignored; it belongs under [keys]"}}},
        {"keys before any section",
         "WriteGuard=13579BDF\nColour=red\n[keys]\n",
         defaults,
         100'000,
         {{1, "WriteGuard is outside any section and is ignored; it belongs under [keys]"},
          {2, "Colour is outside any section and is ignored"}}},
        {"a key given twice",
         "[keys]\nWriteGuard=13579BDF\nAdminPassword=794250\nWriteGuard=2468ACE0\n",
         later,
         100'000,
         {{4, "WriteGuard is given again (first at line 2); the value of this line is used"}}},
        {"a key given twice in two cases and sections",
         "[keys]\nWriteGuard=13579BDF\n[KEYS]\nwriteguard=2468ACE0\n",
         later,
         100'000,
         {{3, "[KEYS] is read as [keys]"},
          {4, "writeguard is read as WriteGuard"},
          {4, "WriteGuard is given again (first at line 2); the value of this line is used"}}},
        // inih reads an indented line after a key as a new value of that key, even one that
        // looks like a section header; what follows is still in [keys].
        {"an indented line",
         "[keys]\nAdminPassword=1\n  [console]\nCardPassword=2\n",
         KeySettings{{0x55, 0xAA, 0x5A, 0xA5}, "[console]", "2"},
         100'000,
         {{3,
           "this indented line is read as a new value of AdminPassword (line 2), which it "
           "replaces"}}},
        {"max-readers", "[console]\nmax-readers=500\n", defaults, 500, {}},
        {"max-readers in another case",
         "[Console]\nMax-Readers = 20\n",
         defaults,
         20,
         {{1, "[Console] is read as [console]"}, {2, "Max-Readers is read as max-readers"}}},
        {"the least and the most max-readers",
         "[console]\nmax-readers=1\nmax-readers=1000000\n",
         defaults,
         1'000'000,
         {{3, "max-readers is given again (first at line 2); the value of this line is used"}}},
        {"CRLF line ends",
         "[Keys]\r\nWriteGuard=13579BDF\r\n",
         site,
         100'000,
         {{1, "[Keys] is read as [keys]"}}},
        {"a byte order mark",
         "\xEF\xBB\xBF[Keys]\nWriteGuard=13579BDF\n",
         site,
         100'000,
         {{1, "[Keys] is read as [keys]"}}},
        // A comment longer than the parser's line buffer is one line, whatever its length.
        {"a 10 MB comment",
         "; " + kLongLine + "\n[Keys]\nWriteGuard=13579BDF\n",
         site,
         100'000,
         {{2, "[Keys] is read as [keys]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(c.text);
        const Settings settings = LoadSettings(path);
        EXPECT_EQ(settings.keys, c.keys);
        EXPECT_EQ(settings.maxReaders, c.maxReaders);
        EXPECT_EQ(Warnings(settings), c.warnings);
        for (const SettingsWarning& warning : settings.warnings) {
            EXPECT_EQ(warning.file, path);
            // The write guard is a key: no warning tells it, in whatever case it was given.
            for (const char* value : {"13579", "2468ACE0"}) {
                // The first value is cut to its five digits because the cases write the guard both
                // as 13579BDF and as 13579bdf, and the search is case-sensitive.
                EXPECT_EQ(warning.text.find(value), std::string::npos) << warning.text;
            }
        }
    }
    EXPECT_EQ(
        (SettingsWarning{"/x/t55console.ini", 7, "unknown key A in [keys] is ignored"}).Describe(),
        "settings file /x/t55console.ini, line 7: unknown key A in [keys] is ignored");
}

TEST_F(KeySettingsFile, BadMaxReadersIsSaidAtItsLineAndTheDefaultUsed) {
    // These are the numbers just past both ends, one too large for 64 bits, and forms that are not
    // plain decimal digits. 1e5 would equal the default, so for it the warning alone shows that
    // the text was not accepted.
    for (const std::string value :
         {"0", "1000001", "99999999999999999999", "abc", "", "-5", "1e5", "100,000", "0x10"}) {
        SCOPED_TRACE(value);
        // max-readers is the fourth line of this text, which gives the 4 expected below. The guard
        // before it shows that a bad limit costs only itself and the rest of the file is still
        // used.
        const Settings settings = LoadSettings(
            Write("[keys]\nWriteGuard=13579BDF\n[console]\nmax-readers=" + value + "\n"));
        EXPECT_EQ(settings.maxReaders, 100'000U);
        EXPECT_EQ(settings.keys.writeGuard, (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
        EXPECT_EQ(Warnings(settings),
                  (std::vector<Expected>{{4, "max-readers \"" + value +
                                                 "\" is not a number from 1 to 1000000; 100000 "
                                                 "is used"}}));
    }
}

// The [journal] section: each value read, and one that cannot be used said at its line while
// the default stays.
TEST_F(KeySettingsFile, TheJournalSectionIsReadAndABadValueKeepsItsDefault) {
    const JournalSettings defaults;
    struct Case {
        const char* name;
        std::string lines;
        JournalSettings journal;
        std::vector<Expected> warnings;
    };
    const std::vector<Case> cases{
        {"none: on, the default file, normal sync, 90 days, 1 GiB", "", defaults, {}},
        {"every key",
         "path=/srv/t55/journal.sqlite\nsync=full\nkeep-days=30\nmax-size=500M\nenabled=false\n",
         {false, "/srv/t55/journal.sqlite", true, 30, 500ULL << 20},
         {}},
        {"sizes in G and without a unit, names in another case",
         "Max-Size=2g\nSYNC=Normal\n",
         {true, "", false, 90, 2ULL << 30},
         {{4, "Max-Size is read as max-size"}, {5, "SYNC is read as sync"}}},
        {"bad values",
         "sync=always\nkeep-days=0\nmax-size=12\nenabled=no\nkeep-days=99999999\n",
         defaults,
         {{4, "sync \"always\" is not normal or full; normal is used"},
          {6, "max-size \"12\" is not a size such as 500M or 2G (at least 1M); 1024M is used"},
          {7, "enabled \"no\" is not true or false; true is used"},
          {8, "keep-days is given again (first at line 5); the value of this line is used"},
          {8, "keep-days \"99999999\" is not a number of days from 1 to 36500; 90 is used"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings settings =
            LoadSettings(Write("[keys]\nWriteGuard=13579BDF\n[journal]\n" + c.lines));
        EXPECT_EQ(settings.journal, c.journal);
        EXPECT_EQ(Warnings(settings), c.warnings);
    }
    const Settings misplaced = LoadSettings(Write("[console]\nsync=full\n"));
    EXPECT_EQ(misplaced.journal, defaults);
    EXPECT_EQ(Warnings(misplaced),
              (std::vector<Expected>{{2,
                                      "unknown key sync in [console] is ignored; it belongs "
                                      "under [journal]"}}));
    EXPECT_EQ(ParseByteSize("1048576"), 1ULL << 20);
    EXPECT_EQ(ParseByteSize("3T"), 3ULL << 40);
    EXPECT_EQ(ParseByteSize("99999999999G"), std::nullopt);
    EXPECT_EQ(ParseByteSize("M"), std::nullopt);
}

// Returns a fixed text when loading succeeds, so the caller's comparison fails with a readable
// value in place of a refusal.
std::string RefusalOf(const fs::path& path) {
    try {
        LoadSettings(path);
    } catch (const SettingsError& error) {
        return error.what();
    }
    return "no SettingsError";
}

// A broken line is named by its own number, however long the lines before it or itself are.
TEST_F(KeySettingsFile, ABrokenFileIsRefusedAtItsRealLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string refusal;  // after the file's name
    };
    const std::vector<Case> cases{
        {"no equals sign", "[keys]\nWriteGuard=13579BDF\n; fine\nno equals sign here\n",
         " cannot be read at line 4"},
        {"an unclosed section", "[keys]\nWriteGuard=13579BDF\n[console\nmax-readers=5\n",
         " cannot be read at line 3"},
        {"broken after a 10 MB comment", "; " + kLongLine + "\n[keys]\nbroken\n",
         " cannot be read at line 3"},
        {"a 10 MB value", "[keys]\nWriteGuard=13579BDF\nAdminPassword=" + kLongLine + "\nx=1\n",
         " cannot be read at line 3: it is longer than "},
        {"a 10 MB last line without its end", "[keys]\n\n\n" + kLongLine,
         " cannot be read at line 4: it is longer than "},
        {"a NUL byte", std::string("[keys]\nAdminPassword=1\nCard\0Password=2\n", 36),
         " cannot be read at line 3: it holds a NUL byte"},
        {"the earlier of two broken lines", "[keys]\nbroken\nAdminPassword=" + kLongLine + "\n",
         " cannot be read at line 2"},
        {"the earlier of two broken lines, a long one first",
         "[keys]\nAdminPassword=" + kLongLine + "\nbroken\n",
         " cannot be read at line 2: it is longer than "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Write(c.text);
        const std::string refusal = RefusalOf(path);
        const std::string expected = "the settings file " + path.string() + c.refusal;
        EXPECT_EQ(refusal.substr(0, expected.size()), expected) << refusal;
        // An expected text that ends in a blank is only a beginning, and more may follow it; the
        // others have to match to the last character. back() needs a text that is not empty, which
        // all the cases have.
        if (c.refusal.back() != ' ') {
            EXPECT_EQ(refusal, expected);
        }
    }
}

// Around the parser's line buffer: a value is read whole or its line is refused by its number,
// never cut short with the rest read as another line.
TEST_F(KeySettingsFile, ALongValueIsReadWholeOrItsLineRefused) {
    bool refused = false;
    // With the 14 characters of AdminPassword= in front, these passwords make lines of 164 to 274
    // characters. Going up by one crosses the limit at its exact place without the test having to
    // know it.
    for (std::size_t length = 150; length <= 260; ++length) {
        SCOPED_TRACE(length);
        const std::string password(length, 'p');
        const fs::path path =
            Write("[keys]\nAdminPassword=" + password + "\nCardPassword=0A1B2C3D\n");
        try {
            const Settings settings = LoadSettings(path);
            // Once a length has been refused, every longer one must be too, so a success after a
            // refusal is a failure.
            EXPECT_FALSE(refused) << "a shorter line was refused";
            EXPECT_EQ(settings.keys.adminPassword, password);
            // The line after the long one has to be read as itself; it could be lost or altered if
            // the end of the password spilled over.
            EXPECT_EQ(settings.keys.cardPassword, "0A1B2C3D");
            EXPECT_TRUE(settings.warnings.empty());
        } catch (const SettingsError& error) {
            refused = true;
            EXPECT_NE(std::string(error.what()).find("line 2: it is longer than"),
                      std::string::npos)
                << error.what();
        }
    }
    // Without a refusal somewhere in the range, the handler above would not have been tried at
    // all.
    EXPECT_TRUE(refused) << "no line was too long for the parser";
}

TEST_F(KeySettingsFile, FolderThatCannotBeCreatedIsRefused) {
    // A plain file stands where a folder would have to be.
    Write("not a folder", "blocker");
    const fs::path path = folder_ / "blocker" / "t55console" / "t55console.ini";
    try {
        LoadSettings(path);
        ADD_FAILURE() << "no SettingsError";
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
    // The load may not delete or replace the file that stands in its way.
    EXPECT_TRUE(fs::is_regular_file(folder_ / "blocker"));
}

// Something other than a file where the file should be (here a folder, which the system lets
// a program open and then read nothing from) is refused, not taken for an empty file.
TEST_F(KeySettingsFile, FolderInPlaceOfTheFileIsRefused) {
    const fs::path path = folder_ / "t55console.ini";
    fs::create_directory(path);
    try {
        LoadSettings(path);
        ADD_FAILURE() << "no SettingsError";
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

// Reading never writes a file that is there: a link is read through and stays a link, a
// read-only file and its mode are left as they are. A link that leads nowhere is refused by its
// name and nothing is created where it points.
TEST_F(KeySettingsFile, ALinkIsReadThroughAndNoFileThereIsWrittenOrCreated) {
    const std::string text = "[keys]\nWriteGuard=13579BDF\n";
    const fs::path elsewhere = folder_ / "site";
    fs::create_directory(elsewhere);
    struct Case {
        const char* name;
        unsigned mode;  // of the file the link leads to, or of the file itself
        bool link;
    };
    for (const Case c : {Case{"link", 0640, true}, Case{"read-only link", 0444, true},
                         Case{"read-only", 0444, false}, Case{"readable by all", 0644, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / "t55console.ini";
        const fs::path target = c.link ? elsewhere / "keys.ini" : path;
        fs::remove(path);
        std::ofstream(target, std::ios::binary) << text;
        fs::permissions(target, static_cast<fs::perms>(c.mode));
        if (c.link) {
            fs::create_symlink(fs::path("site") / "keys.ini", path);
        }
        EXPECT_EQ(LoadSettings(path).keys.writeGuard,
                  (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), c.link);
        EXPECT_EQ(Read(target), text);
        EXPECT_EQ(Mode(target), c.mode);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(target);
    }

    const fs::path dangling = folder_ / "t55console.ini";
    fs::remove(dangling);
    fs::create_symlink(elsewhere / "gone" / "keys.ini", dangling);
    try {
        LoadSettings(dangling);
        ADD_FAILURE() << "no SettingsError";
    } catch (const SettingsError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "the settings file " + dangling.string() + " is a link to " +
                      (elsewhere / "gone" / "keys.ini").string() + ", which does not exist");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    EXPECT_FALSE(fs::exists(elsewhere / "gone"));
}

TEST_F(KeySettingsFile, PathFollowsXdgConfigHomeThenHome) {
    EnvironmentGuard environment;
    const fs::path xdg = folder_ / "xdg";
    const fs::path home = folder_ / "home";

    environment.Set("XDG_CONFIG_HOME", xdg.string());
    environment.Set("HOME", home.string());
    EXPECT_EQ(SettingsFilePath(), xdg / "t55console" / "t55console.ini");

    // An empty variable counts as unset, so the path falls back to .config under HOME.
    environment.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");
    environment.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");

    // A relative folder is no configuration folder: the keys would land wherever the program
    // happens to run.
    environment.Set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");

    // With neither variable usable there is no folder to choose, and an exception is expected
    // instead of a path relative to the working directory. An empty HOME is treated like a missing
    // one.
    environment.Unset("XDG_CONFIG_HOME");
    environment.Unset("HOME");
    EXPECT_THROW(SettingsFilePath(), SettingsError);
    environment.Set("HOME", "");
    EXPECT_THROW(SettingsFilePath(), SettingsError);
}

TEST_F(KeySettingsFile, LoadWithoutAPathUsesTheConfigurationFolder) {
    EnvironmentGuard environment;
    // Has to be set before the load, which takes no path here and would otherwise read or create
    // the settings of the user who runs the tests.
    environment.Set("XDG_CONFIG_HOME", (folder_ / "xdg").string());
    EXPECT_EQ(LoadSettings().keys, DefaultKeySettings());
    const fs::path path = folder_ / "xdg" / "t55console" / "t55console.ini";
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(Mode(path), 0600U);
}

}  // namespace
}  // namespace t55::settings
