// The main window's memory between runs, over the settings file's [window] section.
#include "ui/WindowMemory.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <exception>
#include <utility>

#include "settings/KeySettings.h"
#include "ui/Logging.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {

namespace {

// Puts remembered fields, size and place back into the main window on construction and writes them
// to the settings file when that window receives a close event. The traffic log's filters take
// another path: they are copied into remembered_.values at each filtersChanged, so saving does not
// need the log window, while current() reads everything else from the controls. With remember off,
// nothing is restored or written.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

// How much of the window's top-left corner must lie on a screen for the operator to reach its
// title bar and drag it; a place remembered on a screen that is gone is not used.
constexpr int kReachable = 40;

// The traffic log's filters, kept under its own names.
constexpr std::string_view kLogReader = "traffic-log.reader";
constexpr std::string_view kLogKind = "traffic-log.kind";
constexpr std::string_view kLogSearch = "traffic-log.search";

}  // namespace

WindowMemory::WindowMemory(MainWindow& window, settings::WindowSettings remembered,
                           std::optional<std::filesystem::path> file)
    : window_(window), remembered_(std::move(remembered)), file_(std::move(file)) {
    if (remembered_.remember) {
        restore();
    }
    window_.installEventFilter(this);
    connect(&window_, &MainWindow::trafficLogOpened, this, &WindowMemory::followTrafficLog);
}

void WindowMemory::followTrafficLog(TrafficLogWindow* log) {
    if (remembered_.remember) {
        // Set before the log follows them, so putting them back writes nothing.
        if (const auto reader = value(kLogReader)) {
            log->setReaderFilter(Text(*reader));
        }
        if (const auto kind = value(kLogKind)) {
            log->setKindFilter(Text(*kind));
        }
        if (const auto search = value(kLogSearch)) {
            log->setSearchText(Text(*search));
        }
    }
    // Either object's end cuts the connection, the log as sender and `this` as context, so neither
    // captured pointer outlives its object here. All three filters are stored whichever one
    // changed, in memory only; the file waits for the close.
    connect(log, &TrafficLogWindow::filtersChanged, this, [this, log] {
        setValue(kLogReader, Utf8(log->readerFilter()));
        setValue(kLogKind, Utf8(log->kindFilter()));
        setValue(kLogSearch, Utf8(log->searchText()));
    });
}

void WindowMemory::restore() {
    if (remembered_.remembersAddressing()) {
        restoreAddressing();
    }
    restoreGeometry();
}

void WindowMemory::restoreAddressing() {
    const MainWindowControls& c = window_.controls();
    if (remembered_.broadcast) {
        c.broadcastBox->setChecked(*remembered_.broadcast);
    }
    if (remembered_.readerIp) {
        for (std::size_t i = 0; i < c.destinationOctets.size(); ++i) {
            c.destinationOctets[i]->setText(Text((*remembered_.readerIp)[i]));
        }
    }
    if (remembered_.machineNumber) {
        c.machineNumberEdit->setText(Text(*remembered_.machineNumber));
    }
}

void WindowMemory::restoreGeometry() {
    QSize size = window_.size();
    if (remembered_.size) {
        size = QSize((*remembered_.size)[0], (*remembered_.size)[1]);
        window_.resize(size);
        size = window_.size();  // as far as the window's own bounds allow
    }
    // Without a remembered place the size set above still holds.
    if (!remembered_.position) {
        return;
    }
    const QPoint place((*remembered_.position)[0], (*remembered_.position)[1]);
    // The whole 40 by 40 square must lie in one screen's available area. With an area of 1920 by
    // 1080 starting at (0, 0), a place of (1880, 500) is used, as the square ends at x = 1919;
    // (1881, 500) is not.
    const QRect corner(place, QSize(kReachable, kReachable));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().contains(corner)) {
            // setGeometry places the window without its frame, just as geometry() reports it to
            // current(). With move(), which counts the frame, the window would shift by the
            // frame's size from run to run.
            window_.setGeometry(QRect(place, size));
            placed_ = true;
            return;
        }
    }
}

settings::WindowSettings WindowMemory::current() const {
    const MainWindowControls& c = window_.controls();
    settings::WindowSettings now;
    now.remember = remembered_.remember;
    // The addressing line as it is; whether it is written is the file's remember-addressing.
    now.rememberAddressing = remembered_.rememberAddressing;
    now.broadcast = c.broadcastBox->isChecked();
    std::array<std::string, 4> octets;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        octets[i] = Utf8(c.destinationOctets[i]->text());
    }
    now.readerIp = octets;
    now.machineNumber = Utf8(c.machineNumberEdit->text());
    // A maximised window keeps the place and size it goes back to.
    const bool spread = window_.isMaximized() || window_.isFullScreen();
    const QRect frame = spread && window_.normalGeometry().isValid() ? window_.normalGeometry()
                                                                     : window_.geometry();
    now.position = std::array<int, 2>{frame.x(), frame.y()};
    now.size = std::array<int, 2>{frame.width(), frame.height()};
    now.values = remembered_.values;
    return now;
}

void WindowMemory::save() const {
    // Nothing is written with the memory off, without a file, or after a failed startup, so a run
    // that did not get going leaves the earlier memory as it was.
    if (!remembered_.remember || !file_ || window_.startupFailed()) {
        return;
    }
    // Caught here because save runs inside an event filter, and Qt does not support exceptions
    // passing through its event handling. The window closes all the same.
    try {
        settings::SaveWindowSettings(*file_, current());
    } catch (const std::exception& error) {
        qCWarning(lcUi) << "the window's memory was not saved:" << error.what();
    }
}

// nullopt means the name was not stored. An empty string is a value of its own, a filter left
// empty, and followTrafficLog does apply it.
std::optional<std::string> WindowMemory::value(std::string_view name) const {
    const auto found = remembered_.values.find(settings::ValueName(name));
    if (found == remembered_.values.end()) {
        return std::nullopt;
    }
    return found->second;
}

void WindowMemory::setValue(std::string_view name, std::string value) {
    remembered_.values[settings::ValueName(name)] = std::move(value);
}

// An event filter runs before the window handles the event, so the controls and geometry are saved
// as the operator left them. The base class returns false, which lets the close go on to the
// window.
bool WindowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Close) {
        save();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace t55::ui
