// The private settings file of the values that act as keys: created with the defaults and mode
// 0600 when missing, read when present, refused with the file's name when malformed. Every test
// works in a temporary folder of its own, never in the user's configuration folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/KeySettings.h"

namespace t55::settings {
namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
public:
    void Set(const char* name, const std::string& value) {
        Remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Remember(name);
        ::unsetenv(name);
    }
    ~EnvironmentGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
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
        saved_.emplace_back(name,
                            value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class KeySettingsFile : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "t55-keysettings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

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

    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777U;
    }

    fs::path folder_;
};

TEST(KeySettingsDefaults, DocumentedValues) {
    const KeySettings defaults = DefaultKeySettings();
    EXPECT_EQ(defaults.writeGuard, (std::array<std::uint8_t, 4>{0x55, 0xAA, 0x5A, 0xA5}));
    EXPECT_EQ(defaults.adminPassword, "794250");
    EXPECT_EQ(defaults.cardPassword, "5A3C9E71");
}

TEST(WriteGuardText, EightDigitsEitherCaseFirstByteFirst) {
    EXPECT_EQ(ParseWriteGuard("55AA5AA5"), (std::array<std::uint8_t, 4>{0x55, 0xAA, 0x5A, 0xA5}));
    EXPECT_EQ(ParseWriteGuard("13579bdf"), (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    for (const std::string_view bad : {"", "55AA5A", "55AA5AA5A", "55AA5AA500", "55 AA5AA5",
                                       "55AA5AZ5", "0x55AA5A", " 55AA5AA5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseWriteGuard(bad), std::nullopt);
    }
    EXPECT_EQ(WriteGuardText({0x13, 0x57, 0x9B, 0xDF}), "13579BDF");
    EXPECT_EQ(WriteGuardText({0x00, 0x01, 0xFE, 0xFF}), "0001FEFF");
}

TEST_F(KeySettingsFile, MissingFileIsCreatedPrivateWithTheDefaults) {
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

    // Read again, the file is left as it is.
    EXPECT_EQ(LoadSettings(path).keys, DefaultKeySettings());
    EXPECT_EQ(Read(path), text);
}

TEST_F(KeySettingsFile, ExistingFileIsReadAndLeftAlone) {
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

TEST_F(KeySettingsFile, PathFollowsXdgConfigHomeThenHome) {
    EnvironmentGuard environment;
    const fs::path xdg = folder_ / "xdg";
    const fs::path home = folder_ / "home";

    environment.Set("XDG_CONFIG_HOME", xdg.string());
    environment.Set("HOME", home.string());
    EXPECT_EQ(SettingsFilePath(), xdg / "t55console" / "t55console.ini");

    environment.Set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");
    environment.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");

    // A relative folder is no configuration folder: the keys would land wherever the program
    // happens to run.
    environment.Set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(SettingsFilePath(), home / ".config" / "t55console" / "t55console.ini");

    environment.Unset("XDG_CONFIG_HOME");
    environment.Unset("HOME");
    EXPECT_THROW(SettingsFilePath(), SettingsError);
    environment.Set("HOME", "");
    EXPECT_THROW(SettingsFilePath(), SettingsError);
}

TEST_F(KeySettingsFile, LoadWithoutAPathUsesTheConfigurationFolder) {
    EnvironmentGuard environment;
    environment.Set("XDG_CONFIG_HOME", (folder_ / "xdg").string());
    EXPECT_EQ(LoadSettings().keys, DefaultKeySettings());
    const fs::path path = folder_ / "xdg" / "t55console" / "t55console.ini";
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(Mode(path), 0600U);
}

}  // namespace
}  // namespace t55::settings
