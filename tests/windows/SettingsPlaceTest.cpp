// Where the settings file and the journal live on Windows, and how the settings file is
// replaced there (MoveFileExW over the old one; a read-only file is left alone).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "journal/DefaultPath.h"
#include "settings/FileReplace.h"
#include "settings/KeySettings.h"

namespace t55 {
namespace {

class Variable {
public:
    Variable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::_putenv_s(name, value.c_str());
    }
    ~Variable() { ::_putenv_s(name_, old_.c_str()); }

private:
    const char* name_;
    std::string old_;
};

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(WindowsPlaces, SettingsInAppDataAndTheJournalInLocalAppData) {
    const Variable roaming("APPDATA", "C:\\Users\\op\\AppData\\Roaming");
    const Variable local("LOCALAPPDATA", "C:\\Users\\op\\AppData\\Local");
    EXPECT_EQ(settings::SettingsFilePath(),
              std::filesystem::path("C:\\Users\\op\\AppData\\Roaming\\t55console\\t55console.ini"));
    EXPECT_EQ(journal::DefaultJournalPath(),
              std::filesystem::path("C:\\Users\\op\\AppData\\Local\\t55console\\journal.sqlite"));
    {
        // Without a local folder the journal goes to the roaming one; without both, nowhere.
        const Variable none("LOCALAPPDATA", "");
        EXPECT_EQ(journal::DefaultJournalPath(),
                  std::filesystem::path(
                      "C:\\Users\\op\\AppData\\Roaming\\t55console\\journal.sqlite"));
        const Variable noRoaming("APPDATA", "");
        EXPECT_EQ(journal::DefaultJournalPath(), std::nullopt);
    }
}

TEST(WindowsSettingsReplace, TheNewTextReplacesTheOldAndNoTemporaryStays) {
    tests::TempFolder folder("t55-replace");
    const auto path = folder.path() / "t55console.ini";
    for (const std::string text : {"[a]\nx=1\n", "[a]\nx=22\ny=\xE4\xB8\xAD\n", ""}) {
        settings::ReplaceSettingsFile(path, text);
        EXPECT_EQ(Read(path), text);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "t55console.ini.new"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(WindowsSettingsReplace, AReadOnlyFileIsLeftAsItIs) {
    tests::TempFolder folder("t55-readonly");
    const auto path = folder.path() / "t55console.ini";
    std::ofstream(path, std::ios::binary) << "[a]\nx=1\n";
    ASSERT_NE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_TRUE(settings::IsReadOnlyFile(path));
    EXPECT_THROW(settings::ReplaceSettingsFile(path, "[a]\nx=2\n"),
                 settings::SettingsReadOnlyError);
    EXPECT_EQ(Read(path), "[a]\nx=1\n");
}

TEST(WindowsSettingsReplace, AMissingFolderIsAClearError) {
    tests::TempFolder folder("t55-nofolder");
    try {
        settings::ReplaceSettingsFile(folder.path() / "missing" / "t55console.ini", "x");
        ADD_FAILURE() << "written into a folder that is not there";
    } catch (const settings::SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot write the settings file"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace t55
