// The settings the window starts with: what the operator is told about the settings file in
// the start box, the write guard and the reader list's bound taken from it, and the list's
// notice of readers it left out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QPushButton>
#include <QTableView>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "GuiDoubles.h"
#include "app/StartSettings.h"
#include "core/ReaderTable.h"
#include "sim/ReaderDiscovery.h"
#include "tests/unit/ScratchFolder.h"
#include "ui/Language.h"
#include "ui/MainWindow.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {
namespace {

namespace fs = std::filesystem;
using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::Str;
using t55::tests::ScratchFolder;
using Bytes = std::vector<std::uint8_t>;

class StartSettingsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes its file to an
    // empty path.
    void SetUp() override { ASSERT_FALSE(folder_.empty()); }

    fs::path Write(const std::string& text) const {
        const fs::path path = folder_ / "t55console.ini";
        // Each call truncates the same file, so a test may write a second version over the first.
        // Binary mode keeps the line ends as given, and the temporary stream closes at the end of
        // the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The window as main() makes it from the settings.
    std::unique_ptr<MainWindow> Window(const settings::Settings& settings) {
        auto owned = std::make_unique<RecordingEndpoint>(log);
        endpoint = owned.get();
        MainWindowServices services;
        services.endpoint = std::move(owned);
        services.prompter = &prompter;
        services.keys = settings.keys;
        services.maxReaders = settings.maxReaders;
        services.lookups = t55::testing::NoHostLookups();
        services.adapterList = [] {
            net::AdapterInfo adapter;
            adapter.IpAddress = "127.0.0.1";
            return std::vector<net::AdapterInfo>{adapter};
        };
        auto form = std::make_unique<MainWindow>(std::move(services));
        form->show();
        QApplication::processEvents();
        return form;
    }

    ScratchFolder scratch_{"t55-start-settings"};
    // This refers into scratch_, so scratch_ has to stay declared above it.
    const fs::path& folder_ = scratch_.path();
    RecordingEndpoint::Log log;
    RecordingEndpoint* endpoint = nullptr;
    RecordingPrompter prompter;
};

// The argument becomes the last byte of the serial number: 3 gives {1, 2, 3, 3}, which the list
// shows as 001-002-003-003. Different arguments therefore stand for different readers.
Bytes ReaderReport(std::uint8_t serial) {
    sim::VirtualReader reader;
    reader.model = sim::ReaderModel::Old;
    reader.machineNo = serial;
    reader.serial = {1, 2, 3, serial};
    return sim::EncodeReaderParams(reader);
}

TEST_F(StartSettingsTest, TheStartBoxSaysWhatTheFileHoldsAmissAndTheFilesGuardIsUsed) {
    const fs::path path =
        Write("[Keys]\nWriteGuard=13579BDF\nwriteguard=2468ACE0\n[Colours]\nbg=red\n");
    const settings::Settings settings = app::LoadStartSettings(prompter, path);
    ASSERT_EQ(prompter.messages.size(), 1U);
    const std::string prefix = "settings file " + path.string() + ", line ";
    EXPECT_EQ(Str(prompter.messages.front()),
              "设置文件中有以下内容被忽略或另作解读：\n" + prefix +
                  "1: [Keys] is read as [keys]\n" + prefix +
                  "3: writeguard is read as WriteGuard\n" + prefix +
                  "3: WriteGuard is given again (first at line 2); the value of this line is "
                  "used\n" +
                  prefix + "4: unknown section [Colours]: the lines in it are ignored");

    // Emptied here so that the last check speaks only of boxes raised by the window.
    prompter.messages.clear();
    const auto form = Window(settings);
    ASSERT_FALSE(form->startupFailed());
    // Anything sent while the window started is discarded, so the single datagram expected below
    // is the one the click caused.
    log.sent.clear();
    form->controls().storeTwoLineButton->click();
    ASSERT_EQ(log.sent.size(), 1U);
    const Bytes& sent = log.sent.front().bytes;
    // Checked with a fatal assertion because end() - 4 would reach before the start of a shorter
    // datagram.
    ASSERT_GE(sent.size(), 4U);
    EXPECT_EQ(Bytes(sent.end() - 4, sent.end()), (Bytes{0x24, 0x68, 0xAC, 0xE0}));
    // The streamed front() is evaluated only when the check fails, and then the vector has an
    // element.
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
}

TEST_F(StartSettingsTest, AFileWithNothingAmissShowsNoBoxAndABrokenOneSaysItsLine) {
    EXPECT_EQ(
        app::LoadStartSettings(prompter, Write("[keys]\nWriteGuard=13579BDF\n")).keys.writeGuard,
        (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    EXPECT_TRUE(prompter.messages.empty());

    // The overlong line is the second one, which is the number the message has to give.
    const fs::path broken = Write("[keys]\n" + std::string(300, 'x') + "\n");
    const settings::Settings defaults = app::LoadStartSettings(prompter, broken);
    // One unreadable line gives up the file as a whole: both the keys and the reader bound are the
    // defaults.
    EXPECT_EQ(defaults.keys, settings::DefaultKeySettings());
    EXPECT_EQ(defaults.maxReaders, core::kDefaultMaxReaders);
    ASSERT_EQ(prompter.messages.size(), 1U);
    // rfind with position 0 returns 0 only if the message starts with this text. The limit that
    // follows is left out, so the test does not depend on its value.
    EXPECT_EQ(Str(prompter.messages.front())
                  .rfind("设置文件无法使用，将使用默认值：the settings file " + broken.string() +
                             " cannot be read at line 2: it is longer than ",
                         0),
              0U)
        << Str(prompter.messages.front());
}

// A read-only file with nothing amiss shows the read-only line alone (a writable one shows no
// box, above).
TEST_F(StartSettingsTest, AReadOnlyFileIsSaidInTheBoxOnItsOwn) {
    const fs::path path = Write("[keys]\nWriteGuard=13579BDF\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::others_read);
    EXPECT_EQ(app::LoadStartSettings(prompter, path).keys.writeGuard,
              (std::array<std::uint8_t, 4>{0x13, 0x57, 0x9B, 0xDF}));
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(Str(prompter.messages.front()),
              "设置文件为只读，关闭窗口时不保存窗口的记忆：" + path.string());

    ASSERT_TRUE(useLanguage("en"));
    app::LoadStartSettings(prompter, path);
    useLanguage(kChinese);
    ASSERT_EQ(prompter.messages.size(), 2U);
    EXPECT_EQ(Str(prompter.messages.back()),
              "The settings file is read-only; what the window remembers is not saved when it "
              "closes: " +
                  path.string());
}

// A full list leaves new readers out, still replaces listed ones, and only then says so, in the
// tool tip of its rows and header: until something is left out the list looks as it always has.
TEST_F(StartSettingsTest, TheReaderListHoldsMaxReadersAndSaysWhatItLeftOut) {
    const settings::Settings settings =
        app::LoadStartSettings(prompter, Write("[console]\nmax-readers=2\n"));
    ASSERT_EQ(settings.maxReaders, 2U);
    const auto form = Window(settings);
    ASSERT_FALSE(form->startupFailed());
    const ReaderTableModel& rows = *form->controls().readerRows;
    const auto tip = [&rows](int row) {
        return Str(rows.data(rows.index(row, 0), Qt::ToolTipRole).toString());
    };
    const auto headerTip = [&rows] {
        return Str(rows.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString());
    };

    endpoint->Receive(ReaderReport(1));
    endpoint->Receive(ReaderReport(2));
    EXPECT_EQ(form->readers().Size(), 2U);
    EXPECT_EQ(tip(0), "");
    EXPECT_EQ(headerTip(), "");

    // Readers 3 and 4 meet a list already filled by 1 and 2. Both are left out, which makes the
    // notice read 2 rows and 2 readers not listed.
    endpoint->Receive(ReaderReport(3));
    endpoint->Receive(ReaderReport(4));
    EXPECT_EQ(form->readers().Size(), 2U);
    EXPECT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(form->readers().Find("001-002-003-003"), std::nullopt);
    const std::string notice = "列表已满（2 行），另有 2 台新读卡器未列出";
    EXPECT_EQ(tip(0), notice);
    EXPECT_EQ(tip(1), notice);
    EXPECT_EQ(headerTip(), notice);

    // A reader already listed reports again: its row moves to the bottom as ever.
    endpoint->Receive(ReaderReport(1));
    // Find returns the row index. The rows were 1, 2 and are now 2, 1, so reader 1 is found at
    // index 1, and the count of readers left out stays at 2 because a replacement needs no new
    // row.
    EXPECT_EQ(form->readers().Find("001-002-003-001"), 1U);
    EXPECT_EQ(form->readers().Row(1)[core::column::kSerial], "001-002-003-001");
    EXPECT_EQ(form->readers().Dropped(), 2U);

    // Clearing the list makes room, and nothing is left out of it any more.
    form->controls().clearListButton->click();
    EXPECT_EQ(headerTip(), "");
    endpoint->Receive(ReaderReport(3));
    // Reader 3, refused before, now takes the first row.
    EXPECT_EQ(form->readers().Find("001-002-003-003"), 0U);
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
}

}  // namespace
}  // namespace t55::ui
