// t55console: the operator's console for Ethernet T55x7 card readers.
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "net/LGetAdapterInfo.h"
#include "net/QtUdpEndpoint.h"
#include "settings/KeySettings.h"
#include "ui/Facilities.h"
#include "ui/Unit1.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process with abort() when no display can be opened; say so plainly instead.
void ExitOnFatal(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "t55console: %s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) {
        std::fputs(
            "t55console: cannot start the window; it needs a graphical desktop "
            "(X11 or Wayland).\n",
            stderr);
        std::_Exit(1);
    }
}

void ReportReceiveBuffer(const t55::net::QtUdpEndpoint& endpoint) {
    const int granted = endpoint.ReceiveBufferBytes();
    if (granted <= 0 || granted >= t55::net::kWantedReceiveBuffer) {
        return;
    }
    std::fprintf(stderr,
                 "t55console: UDP receive buffer is %d bytes (asked for %d); a burst of reports "
                 "beyond about %d datagrams may be lost. Raise the cap with: sysctl -w "
                 "net.core.rmem_max=%d\n",
                 granted, t55::net::kWantedReceiveBuffer, granted / 832,
                 t55::net::kWantedReceiveBuffer);
}

// The values that act as keys come from the private settings file. When it cannot be read, the
// operator is told which file and why, and the console goes on with the defaults.
t55::settings::KeySettings LoadKeys(t55::ui::Prompter& prompter) {
    try {
        return t55::settings::LoadKeySettings();
    } catch (const t55::settings::SettingsError& error) {
        std::fprintf(stderr, "t55console: %s\n", error.what());
        prompter.ShowMessage(nullptr, QStringLiteral("设置文件无法使用，将使用默认值：") +
                                          QString::fromLocal8Bit(error.what()));
        return t55::settings::DefaultKeySettings();
    }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__linux__)
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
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

    t55::ui::MessageBoxPrompter prompter;
    auto endpoint = std::make_unique<t55::net::QtUdpEndpoint>();
    const t55::net::QtUdpEndpoint& realEndpoint = *endpoint;
    t55::ui::TForm1Services services;
    services.endpoint = std::move(endpoint);
    services.prompter = &prompter;
    services.keys = LoadKeys(prompter);

    t55::ui::TForm1 form(std::move(services));
    if (form.StartupFailed()) {
        return 1;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - form.rect().center());
    }
    form.show();
    if (form.StartupFailed()) {
        QApplication::processEvents();
        return 1;
    }
    ReportReceiveBuffer(realEndpoint);
    const int result = QApplication::exec();
    return form.StartupFailed() ? 1 : result;
}
