// What the main window remembers between runs: the addressing line and its place and size, put
// back before it is shown and written to the settings file when it closes; remember=false and a
// broken section leave the window as it always starts, without a box.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "app/StartSettings.h"
#include "settings/KeySettings.h"
#include "tests/unit/ScratchFolder.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogWindow.h"
#include "ui/WindowMemory.h"

namespace t55::ui {
namespace {

namespace fs = std::filesystem;
using t55::testing::RecordingEndpoint;
using t55::testing::RecordingPrompter;
using t55::testing::Str;
using t55::tests::ScratchFolder;

// Each test builds a MainWindow over recording doubles, lays a WindowMemory on it and compares the
// controls and the geometry with what the memory was given. Saving is checked through the file:
// the window is closed, the bytes are read back, and app::LoadStartSettings turns them into the
// settings for a second window. Where something is to be saved, the memory is still alive when the
// window closes. The windows of one test share the fixture's ini path and message log. The last
// test also sends stderr to a file, to see what had been said by the time the box opened.
constexpr const char* kKeys = "; the site's keys\n[keys]\nWriteGuard=13579BDF\n";

class WindowMemoryTest : public ::testing::Test {
protected:
    // Only the path is set here, no file is made, so a test that does not call Write() starts
    // without one. A fatal failure in SetUp() keeps the test body from running.
    void SetUp() override {
        ASSERT_FALSE(folder_.empty());
        path_ = folder_ / "t55console.ini";
    }

    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is on disk before the next line reads it.
    void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
    // Gives the exact bytes, so tests can compare whole files; a file that does not exist reads as
    // an empty string.
    std::string Read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The window as main() makes it, not yet shown.
    std::unique_ptr<MainWindow> Window(Prompter& shownWith, bool adaptersFail = false) {
        MainWindowServices services;
        services.endpoint = std::make_unique<RecordingEndpoint>(log);
        services.prompter = &shownWith;
        services.lookups = t55::testing::NoHostLookups();
        services.adapterList = [adaptersFail] {
            if (adaptersFail) {
                throw std::runtime_error("no adapters today");
            }
            net::AdapterInfo adapter;
            adapter.IpAddress = "127.0.0.1";
            return std::vector<net::AdapterInfo>{adapter};
        };
        return std::make_unique<MainWindow>(std::move(services));
    }

    // Six texts in a fixed order: the box, the four octets, the machine number, which is therefore
    // index 5. They are compared as text, so leading zeros count.
    static std::vector<std::string> AddressingTexts(const MainWindow& form) {
        const MainWindowControls& c = form.controls();
        std::vector<std::string> texts{c.broadcastBox->isChecked() ? "ticked" : "unticked"};
        for (const QLineEdit* octet : c.destinationOctets) {
            texts.push_back(Str(octet->text()));
        }
        texts.push_back(Str(c.machineNumberEdit->text()));
        return texts;
    }

    // Measured from the primary screen's usable area, so the point lies on a screen whatever the
    // platform's layout is.
    static QPoint OnScreen() {
        return QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(30, 20);
    }

    // Has to stay above folder_, which is a reference into it and is initialised in declaration
    // order.
    ScratchFolder scratch_{"t55-window-memory"};
    const fs::path& folder_ = scratch_.path();
    fs::path path_;
    RecordingEndpoint::Log log;
    RecordingPrompter prompter;
};

// What the addressing line shows when nothing remembered is applied.
const std::vector<std::string> kStartTexts{"unticked", "192", "168", "1", "218", "00000"};

TEST_F(WindowMemoryTest, TheAddressingLineAndPlaceComeBackAndTheCommandsUseThem) {
    settings::WindowSettings remembered;
    remembered.broadcast = false;
    remembered.readerIp = std::array<std::string, 4>{"10", "55", "0", "7"};
    // 258 is 0x0102. Its two bytes differ, so the sent message below shows their order: 0x02
    // first, then 0x01.
    remembered.machineNumber = "00258";
    remembered.position = std::array<int, 2>{OnScreen().x(), OnScreen().y()};
    remembered.size = std::array<int, 2>{1500, 900};
    auto form = Window(prompter);
    // The constructor applies the remembered values, which is why they can be checked before the
    // window is shown.
    const WindowMemory memory(*form, remembered, path_);
    EXPECT_EQ(AddressingTexts(*form),
              (std::vector<std::string>{"unticked", "10", "55", "0", "7", "00258"}));
    EXPECT_TRUE(memory.placedWindow());
    EXPECT_EQ(form->geometry(), QRect(OnScreen(), QSize(1500, 900)));

    form->show();
    QApplication::processEvents();
    // Anything sent while the window opened must not count; the one message expected below is the
    // click's.
    log.sent.clear();
    form->controls().buzzerButton->click();
    ASSERT_EQ(log.sent.size(), 1U);
    EXPECT_EQ(log.sent[0].address, "10.55.0.7");
    // The machine number, low byte first, right after the code.
    ASSERT_GE(log.sent[0].bytes.size(), 3U);
    EXPECT_EQ(log.sent[0].bytes[1], 0x02);
    EXPECT_EQ(log.sent[0].bytes[2], 0x01);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());

    // A place on a screen that is no more is not used; the window goes where it always has.
    remembered.position = std::array<int, 2>{-50'000, -50'000};
    auto elsewhere = Window(prompter);
    const WindowMemory notPlaced(*elsewhere, remembered, path_);
    EXPECT_FALSE(notPlaced.placedWindow());
    // The size is still taken over when the position is refused; the two are judged apart.
    EXPECT_EQ(elsewhere->size(), QSize(1500, 900));
    EXPECT_EQ(AddressingTexts(*elsewhere)[5], "00258");
}

TEST_F(WindowMemoryTest, WhatTheWindowHoldsIsSavedWhenItClosesAndReadAtTheNextStart) {
    Write(kKeys);
    {
        auto form = Window(prompter);
        WindowMemory memory(*form, settings::WindowSettings{}, path_);
        form->show();
        QApplication::processEvents();
        const MainWindowControls& c = form->controls();
        c.broadcastBox->setChecked(true);
        c.destinationOctets[0]->setText(QStringLiteral("10"));
        c.destinationOctets[3]->setText(QStringLiteral("77"));
        c.machineNumberEdit->setText(QStringLiteral("00003"));
        form->setGeometry(QRect(OnScreen(), QSize(1400, 850)));
        // Stored in mixed case and asked for in lower case after the next start: the case of a key
        // does not matter.
        memory.setValue("Traffic-Log.Kind", "0xD1");
        EXPECT_EQ(Read(), kKeys) << "nothing is written before the window closes";
        // Closing is what writes the file, so the memory must still exist here. Declared after the
        // window, it is also destroyed before it.
        form->close();
    }
    const std::string text = Read();
    // The section that was already there, its comment line included, must survive byte for byte,
    // with the window's part after it.
    EXPECT_TRUE(text.starts_with(kKeys)) << text;

    const settings::Settings next = app::LoadStartSettings(prompter, path_);
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
    auto form = Window(prompter);
    const WindowMemory memory(*form, next.window, path_);
    // Only octets 0 and 3 were edited; 168 and 1 are the start values, saved along with the rest.
    EXPECT_EQ(AddressingTexts(*form),
              (std::vector<std::string>{"ticked", "10", "168", "1", "77", "00003"}));
    EXPECT_EQ(form->geometry(), QRect(OnScreen(), QSize(1400, 850)));
    EXPECT_EQ(memory.value("traffic-log.kind"), "0xD1");
    // A key that was never set gives nullopt, unlike one set to empty text, which the next test
    // reads back as "".
    EXPECT_EQ(memory.value("traffic-log.search"), std::nullopt);
}

TEST_F(WindowMemoryTest, TheTrafficLogsFiltersComeBackWhenItOpensAndAreKeptAsTheyChange) {
    Write(kKeys);
    settings::WindowSettings remembered;
    remembered.values["traffic-log.reader"] = "10.55.0.7";
    remembered.values["traffic-log.kind"] = "rptCardSwipe";
    remembered.values["traffic-log.search"] = "物理卡号";
    {
        auto form = Window(prompter);
        WindowMemory memory(*form, remembered, path_);
        form->show();
        // The filters wait in the memory until this call creates the log window, which is then
        // found as a child of the main window.
        form->openTrafficLog();
        QApplication::processEvents();
        auto* const trafficLog = form->findChild<TrafficLogWindow*>();
        ASSERT_NE(trafficLog, nullptr);
        EXPECT_EQ(Str(trafficLog->readerFilter()), "10.55.0.7");
        EXPECT_EQ(Str(trafficLog->kindFilter()), "rptCardSwipe");
        EXPECT_EQ(Str(trafficLog->searchText()), "物理卡号");

        trafficLog->setReaderFilter(QStringLiteral("10.55.0.8"));
        trafficLog->setSearchText(QString());
        // The memory follows each change at once, without waiting for the close.
        EXPECT_EQ(memory.value("traffic-log.reader"), "10.55.0.8");
        form->close();
    }
    const settings::Settings next = app::LoadStartSettings(prompter, path_);
    auto form = Window(prompter);
    const WindowMemory memory(*form, next.window, path_);
    EXPECT_EQ(memory.value("traffic-log.reader"), "10.55.0.8");
    EXPECT_EQ(memory.value("traffic-log.kind"), "rptCardSwipe");
    // A cleared search is saved as an empty value and does not fall back to the remembered one.
    EXPECT_EQ(memory.value("traffic-log.search"), "");
}

// A file the user may not write is never replaced: the start box says so once, on a line of
// its own after what the file holds amiss, and closing the window leaves one line on the log.
// With remember=false nothing would be saved anyway, and nothing is said.
TEST_F(WindowMemoryTest, AReadOnlyFileIsSaidOnceAtStartAndLeftAsItIsAtClose) {
    const std::string text = std::string(kKeys) + "adminpassword=135790\n";
    Write(text);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
    const settings::Settings settings = app::LoadStartSettings(prompter, path_);
    ASSERT_EQ(prompter.messages.size(), 1U);
    EXPECT_EQ(Str(prompter.messages.front()),
              "设置文件中有以下内容被忽略或另作解读：\nsettings file " + path_.string() +
                  ", line 4: adminpassword is read as AdminPassword\n"
                  "设置文件为只读，关闭窗口时不保存窗口的记忆：" +
                  path_.string());
    prompter.messages.clear();

    static QStringList lines;
    lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("t55.ui.warning=true"));
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& line) {
            lines << QString::fromLatin1(context.category) + ": " + line;
        });
    {
        auto form = Window(prompter);
        const WindowMemory memory(*form, settings.window, path_);
        form->show();
        QApplication::processEvents();
        form->controls().machineNumberEdit->setText(QStringLiteral("00042"));
        form->close();
    }
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(Read(), text);
    ASSERT_EQ(lines.size(), 1) << Str(lines.join('\n'));
    EXPECT_EQ(Str(lines[0]), "t55.ui: the window's memory was not saved: the settings file " +
                                 path_.string() + " is read-only (mode 0440)");
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());

    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    Write(std::string(kKeys) + "[window]\nremember=false\n");
    fs::permissions(path_, fs::perms::owner_read);
    app::LoadStartSettings(prompter, path_);
    EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
}

TEST_F(WindowMemoryTest, RememberFalseAndABrokenSectionStartAsAlwaysWithoutABox) {
    // These values are well formed, so only remember=false can keep them out of the window.
    const std::string off =
        std::string(kKeys) + "[window]\nremember=false\nreader-ip=10.55.0.7\nmachine-number=1\n";
    // Every value here is malformed in its own way: three octets, six digits for the machine
    // number, and words where a yes or no, a size and a place belong.
    const std::string broken = std::string(kKeys) +
                               "[window]\nreader-ip=10.55.0\nmachine-number=000001\n"
                               "broadcast=perhaps\nsize=big\nposition=here\n";
    for (const std::string& file : {off, broken}) {
        SCOPED_TRACE(file);
        Write(file);
        prompter.messages.clear();
        const settings::Settings settings = app::LoadStartSettings(prompter, path_);
        EXPECT_TRUE(prompter.messages.empty()) << Str(prompter.messages.front());
        auto form = Window(prompter);
        // Taken before the memory is attached, so it is the size of an untouched window.
        const QSize startSize = form->size();
        const WindowMemory memory(*form, settings.window, path_);
        EXPECT_EQ(AddressingTexts(*form), kStartTexts);
        EXPECT_FALSE(memory.placedWindow());
        EXPECT_EQ(form->size(), startSize);
        form->show();
        QApplication::processEvents();
        form->controls().machineNumberEdit->setText(QStringLiteral("00042"));
        form->close();
        if (file == off) {
            EXPECT_EQ(Read(), off) << "remember=false saves nothing";
        } else {
            // A broken section is passed over when read but does not stop saving: the edited
            // number is found at the next load.
            EXPECT_EQ(app::LoadStartSettings(prompter, path_).window.machineNumber, "00042");
        }
    }
}

// Writes what stderr receives meanwhile into a file of its own.
class CapturedStderr {
public:
    // The flush comes first so that text buffered earlier still goes to the real stderr. dup()
    // keeps that descriptor for Restore().
    CapturedStderr() {
        std::fflush(stderr);
        fd_ = ::mkstemp(path_);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(fd_, STDERR_FILENO);
    }
    ~CapturedStderr() {
        Restore();
        ::close(fd_);
        ::unlink(path_);
    }
    // Flushes while the descriptor still points at the file, then puts the real stderr back.
    // saved_ becomes -1, so the destructor's second call only flushes.
    void Restore() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    // Opens the file by name, so reading does not move the write position of fd_. Works during the
    // capture and after Restore(), until the destructor removes the file.
    std::string Text() const {
        std::fflush(stderr);
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // A writable array, since mkstemp() replaces the six X in place with the name it chose.
    char path_[32] = "/tmp/t55-stderr-XXXXXX";
    int fd_ = -1;
    int saved_ = -1;
};

// Reads stderr when the box opens: what it says must already be there while the box waits.
class StderrAtBoxPrompter final : public Prompter {
public:
    explicit StderrAtBoxPrompter(const CapturedStderr& captured) : captured_(captured) {}
    void showMessage(QWidget*, const QString& text) override {
        boxes.push_back(text);
        stderrAtBox.push_back(captured_.Text());
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void showError(QWidget*, const QString& text) override { boxes.push_back(text); }

    std::vector<QString> boxes;
    // Filled by showMessage() only, so an index here matches one in boxes as long as no error box
    // came before it.
    std::vector<std::string> stderrAtBox;

private:
    const CapturedStderr& captured_;
};

TEST_F(WindowMemoryTest, AFailedStartSaysWhyOnStderrBeforeTheBoxAndSavesNothing) {
    Write(kKeys);
    CapturedStderr captured;
    StderrAtBoxPrompter boxes(captured);
    // The start fails while the window is being built, so the capture has to begin before this
    // line.
    auto form = Window(boxes, /*adaptersFail=*/true);
    const WindowMemory memory(*form, settings::WindowSettings{}, path_);
    captured.Restore();
    ASSERT_TRUE(form->startupFailed());
    ASSERT_EQ(boxes.boxes, std::vector<QString>{kAdapterFailureMessage});
    const std::string line =
        Str(QCoreApplication::applicationName()) + ": " + Str(kAdapterFailureMessage) + "\n";
    // The text at the box equals the final text: the full line was out before the box, and nothing
    // followed it.
    EXPECT_EQ(boxes.stderrAtBox[0], line);
    EXPECT_EQ(captured.Text(), line);

    form->close();
    // The memory is attached and the window closes, yet a failed start leaves the file as it was.
    EXPECT_EQ(Read(), kKeys);
}

}  // namespace
}  // namespace t55::ui
