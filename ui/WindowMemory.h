// What the main window remembers between runs: the window's place and size, the addressing line
// when the settings file's remember-addressing=true asks for it, and the choices other windows
// keep there by "owner.key"; put back at start and kept in the settings file's [window] section
// when the window closes.
#pragma once

#include <QObject>
#include <QRect>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/WindowSettings.h"

class QEvent;

namespace t55::ui {

class MainWindow;
class TrafficLogWindow;

class WindowMemory final : public QObject {
    Q_OBJECT

public:
    // Puts `remembered` into the window now (before it is shown), and writes what the window
    // then holds to the settings file at `file` each time it closes. Without a file (the
    // settings folder is unknown) nothing is written. Must not outlive the window.
    WindowMemory(MainWindow& window, settings::WindowSettings remembered,
                 std::optional<std::filesystem::path> file);

    // Whether the window was put at a remembered place; if not, it goes where it always has.
    bool placedWindow() const { return placed_; }
    // What the window holds now; the addressing line in it is written only with
    // remember-addressing=true (see SaveWindowSettings).
    settings::WindowSettings current() const;
    // Writes it, unless remembering is off or the window's start-up failed. A file that cannot
    // be written is logged in one line, never shown: nothing the operator could do about it at
    // closing. A read-only file is never replaced; the start box has said so already.
    void save() const;

    // The key/value part, for other windows: `name` is "owner.key", in any case. A value is
    // written only when the file can give it back as it is (see SaveWindowSettings).
    std::optional<std::string> value(std::string_view name) const;
    void setValue(std::string_view name, std::string value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();
    void restoreAddressing();
    // The log's filters are put back when it opens, and kept as the operator changes them.
    void followTrafficLog(TrafficLogWindow* log);
    void restoreGeometry();

    MainWindow& window_;
    settings::WindowSettings remembered_;
    std::optional<std::filesystem::path> file_;
    bool placed_ = false;
};

}  // namespace t55::ui
