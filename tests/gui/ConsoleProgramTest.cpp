// The t55console program itself: what it answers on a terminal without a display (--version,
// --help, an unknown argument, Qt's own options), and the icon its windows carry.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <string>
#include <vector>

#include "../cli/ChildProcess.h"
#include "core/Licence.h"
#include "ui/ProgramIcon.h"

namespace t55::ui {
namespace {

using t55::testing::ProgramRun;
using t55::testing::StartedProgram;

// Run as on a terminal without a display: none of the variables that name one is set.
ProgramRun RunConsole(const std::vector<std::string>& args) {
    std::vector<std::string> words{T55CONSOLE_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return StartedProgram(words,
                          {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}})
        .Finish();
}

TEST(ConsoleProgram, VersionAndHelpNeedNoDisplay) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"},
                                                 {"--demo", "--version"},
                                                 {"--bogus", "--version"}}) {
        const ProgramRun run = RunConsole(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, std::string("t55console ") + T55_VERSION + "\n" + t55::core::kLicenceLine + "\n");
        EXPECT_EQ(run.err, "");
    }
    const ProgramRun help = RunConsole({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("  --version   print the version and exit\n"), std::string::npos)
        << help.out;
}

TEST(ConsoleProgram, AnUnknownArgumentIsNamedWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        std::string unknown;
    };
    const std::vector<Case> cases{
        {{"--bogus"}, "--bogus"},
        {{"--demo", "extra"}, "extra"},
        {{"-demo"}, "-demo"},
        {{"--lang", "en", "--bogus"}, "--bogus"},
        {{"--lang=en", "-x"}, "-x"},
        {{"--demo", "--lang"}, "--lang"},
        // Qt's options are passed over with their values, and what follows still counts.
        {{"-style", "fusion", "--platformtheme", "x", "-reverse", "-qmljsdebugger=port:1", "-x"},
         "-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unknown);
        const ProgramRun run = RunConsole(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err,
                  "t55console: unknown argument \"" + c.unknown + "\" (see t55console --help)\n");
        EXPECT_EQ(run.out, "");
    }
    // Only Qt's options and ours: on to the display, which is missing.
    const ProgramRun run = RunConsole({"-style", "fusion", "-widgetcount", "--demo"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("t55console: no display found", 0), 0U) << run.err;
}

TEST(ConsoleProgram, TheIconIsTheProgramsOwnDrawing) {
    // Drawn from the SVG built into the program: without Qt's SVG plugins it would be empty.
    const QIcon icon = programIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64, 64).toImage();
    ASSERT_FALSE(image.isNull());
    // The drawing's blue body at its centre, its transparent corner.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() * 3 / 4 - 4).name(),
              QColor(0x2f, 0x6d, 0xb5).name());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace t55::ui
