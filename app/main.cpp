// t55console: the operator's console for Ethernet T55x7 card readers.
#include <QApplication>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/CommandLine.h"
#include "app/DemoServices.h"
#include "app/StartSettings.h"
#include "core/ControlText.h"
#include "core/Licence.h"
#include "net/AdapterList.h"
#include "net/QtUdpEndpoint.h"
#include "session/SessionJournal.h"
#include "ui/Facilities.h"
#include "ui/Language.h"
#include "ui/Logging.h"
#include "ui/MainWindow.h"
#include "ui/ProgramIcon.h"
#include "ui/WindowMemory.h"

namespace {

#if defined(__linux__)
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}
#endif

constexpr const char* kUsage =
    "usage: t55console [--demo] [--lang en|zh]\n"
    "\n"
    "  --demo      run against 12 virtual readers inside the program: no network, no readers\n"
    "              and no privileges needed; the title bar says it is a demo\n"
    "  --lang L    the window's language: en (English) or zh (Chinese); without it, the\n"
    "              system locale's language if the console has its texts, else Chinese\n"
    "  -h, --help  show this text and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are taken as well. Without --demo the console\n"
    "opens UDP port 39169 on all interfaces and talks to the readers on the network.\n";

// Installs the window's language from `--lang` (empty when not given) and the system locale,
// before any window or box is made. False for a value the console does not know.
bool SetUpLanguage(std::string_view option) {
    const std::optional<std::string> language = t55::ui::chooseLanguage(option, QLocale::system());
    if (!language) {
        std::string known(t55::ui::kChinese);
        for (const std::string& code : t55::ui::catalogueLanguages()) {
            known += ", " + code;
        }
        // The option is a string_view and need not end in a null, so its length goes along as the
        // precision, which printf wants as an int.
        std::fprintf(stderr, "t55console: unknown language \"%.*s\" for --lang (%s)\n",
                     static_cast<int>(option.size()), option.data(), known.c_str());
        return false;
    }
    // Texts that fail to load are only worth a warning: the function still returns true and the
    // start goes on in Chinese.
    if (!t55::ui::useLanguage(*language)) {
        std::fprintf(stderr,
                     "t55console: warning: the texts of \"%s\" could not be loaded; the window "
                     "stays Chinese\n",
                     language->c_str());
    }
    return true;
}

// Qt ends the process with abort() when no display can be opened; say so plainly instead.
void ExitOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages of every severity are printed while this handler is installed; only a fatal one
    // ends the process.
    std::fprintf(stderr, "t55console: %s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fputs(
            "t55console: cannot start the window; it needs a graphical desktop "
            "(X11 or Wayland).\n",
            stderr);
        // Leaves at once with status 1, before Qt gets to abort(), and runs no destructors or
        // atexit handlers while QApplication is half built.
        std::_Exit(1);
    }
}

// Silent when the full size was granted, and also when the endpoint gives zero or less, which says
// nothing about a shortage.
void ReportReceiveBuffer(const t55::net::QtUdpEndpoint& endpoint) {
    const int granted = endpoint.ReceiveBufferBytes();
    if (granted <= 0 || granted >= t55::net::kWantedReceiveBuffer) {
        return;
    }
    // The estimate counts 832 bytes of buffer for each datagram and rounds down: 212992 bytes
    // granted gives 256 datagrams.
    std::fprintf(stderr,
                 "t55console: UDP receive buffer is %d bytes (asked for %d); a burst of reports "
                 "beyond about %d datagrams may be lost. Raise the cap with: sysctl -w "
                 "net.core.rmem_max=%d\n",
                 granted, t55::net::kWantedReceiveBuffer, granted / 832,
                 t55::net::kWantedReceiveBuffer);
}

// Replies to a burst of reports, and those that wait for a neighbour, take room in the send
// buffer; with less than asked for, more of them are dropped under load.
void ReportSendBuffer(const t55::net::QtUdpEndpoint& endpoint) {
    const int granted = endpoint.SendBufferBytes();
    if (granted <= 0 || granted >= t55::net::kWantedSendBuffer) {
        return;
    }
    std::fprintf(stderr,
                 "t55console: UDP send buffer is %d bytes (asked for %d); acknowledgements of a "
                 "burst of reports may be dropped. Raise the cap with: sysctl -w "
                 "net.core.wmem_max=%d\n",
                 granted, t55::net::kWantedSendBuffer, t55::net::kWantedSendBuffer);
}

// The journal of a console on the network. One that cannot be opened (another program keeps
// it, its folder cannot be written, a newer version wrote it) is said in a box at start and on
// the status line, and the console runs without one, acknowledging as it always did: refusing to
// start, or to acknowledge until someone mends the file, would leave every reader resending
// into a console that keeps nothing either way, while the window still shows each report.
void SetUpJournal(t55::ui::MainWindow& window, t55::ui::Prompter& prompter,
                  const t55::settings::JournalSettings& settings) {
    t55::session::JournalOpening opening = t55::session::OpenJournal(settings);
    if (opening.off && !opening.error) {
        return;  // enabled=false
    }
    if (opening.error) {
        const std::string& reason = opening.error->text;
        // The journal's text names the file.
        std::fprintf(stderr, "t55console: cannot keep the journal: %s; running without one\n",
                     t55::core::EscapeControlCharacters(reason).c_str());
        prompter.showMessage(
            nullptr, QCoreApplication::translate(
                         "StartJournal", "无法使用记录文件：%1\n本次运行不记录，照常应答读卡器。")
                         .arg(QString::fromStdString(reason)));
        window.runWithoutJournal(reason);
        return;
    }
    if (opening.movedAside) {
        std::fprintf(stderr,
                     "t55console: the journal %s was damaged: moved to %s, and a new one begun\n",
                     t55::core::EscapeControlCharacters(opening.path.string()).c_str(),
                     t55::core::EscapeControlCharacters(opening.movedAside->string()).c_str());
    }
    window.useJournal(std::move(opening.journal), opening.movedAside);
}

}  // namespace

int main(int argc, char** argv) {
    // Before the display is looked for, so that these are answered on a console without one.
    const t55::app::CommandLine line = t55::app::ParseCommandLine(argc, argv);
    switch (line.action) {
        case t55::app::CommandLine::Action::Help: std::fputs(kUsage, stdout); return 0;
        case t55::app::CommandLine::Action::Version:
            std::printf("t55console %s\n%s\n", T55_VERSION, t55::core::kLicenceLine);
            return 0;
        case t55::app::CommandLine::Action::Unknown:
            std::fprintf(stderr, "t55console: unknown argument \"%s\" (see t55console --help)\n",
                         line.unknown.c_str());
            return 2;
        case t55::app::CommandLine::Action::Run: break;
    }
#if defined(__linux__)
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY") &&
        // Qt's -platform option names the display itself.
        !t55::app::HasArgument(argc, argv, {"-platform", "--platform"})) {
        std::fputs(
            "t55console: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
            "Start it from a graphical desktop session, or over ssh with X forwarding "
            "(ssh -X).\n",
            stderr);
        return 1;
    }
#endif
    qInstallMessageHandler(ExitOnFatal);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("t55console"));
    QApplication::setApplicationVersion(QStringLiteral(T55_VERSION));
    QApplication::setWindowIcon(t55::ui::programIcon());
    const bool demo = line.demo;

    if (!SetUpLanguage(line.language)) {
        return 2;
    }

    t55::ui::MessageBoxPrompter prompter;
    const t55::net::QtUdpEndpoint* realEndpoint = nullptr;
    t55::ui::MainWindowServices services;
    // Without a settings folder the start box says so, and nothing is remembered.
    std::optional<std::filesystem::path> settingsPath;
    try {
        settingsPath = t55::settings::SettingsFilePath();
    } catch (const t55::settings::SettingsError&) {
    }
    t55::settings::Settings settings = t55::app::LoadStartSettings(prompter, settingsPath);
    for (const t55::settings::SettingsWarning& problem : settings.windowProblems) {
        qCWarning(t55::ui::lcUi) << "the window's memory:" << problem.Describe().c_str();
    }
    if (demo) {
        services = t55::app::DemoServices(prompter, settings.keys).services;
    } else {
        auto endpoint = std::make_unique<t55::net::QtUdpEndpoint>();
        realEndpoint = endpoint.get();
        services.endpoint = std::move(endpoint);
        services.prompter = &prompter;
        services.keys = settings.keys;
    }
    services.maxReaders = settings.maxReaders;

    t55::ui::MainWindow window(std::move(services));
    if (demo) {
        t55::app::markAsDemo(window);
    }
    if (window.startupFailed()) {
        return 1;
    }
    // Before the event loop runs, so that no datagram is answered before the journal is there.
    if (!demo) {
        SetUpJournal(window, prompter, settings.journal);
    }
    // Other windows keep their choices in it too (value, setValue).
    t55::ui::WindowMemory memory(window, settings.window, settingsPath);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!memory.placedWindow() && screen != nullptr) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    // A screen smaller than the window gets a window of its size that scrolls.
    if (const QScreen* on = window.screen(); on != nullptr) {
        window.fitInto(on->availableGeometry());
    }
    window.show();
    if (window.startupFailed()) {
        QApplication::processEvents();
        return 1;
    }
    if (realEndpoint != nullptr) {
        ReportReceiveBuffer(*realEndpoint);
        ReportSendBuffer(*realEndpoint);
    }
    const int result = QApplication::exec();
    return window.startupFailed() ? 1 : result;
}
