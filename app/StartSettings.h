// The settings the console starts with, and what the operator is told about the settings file.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "core/ControlText.h"
#include "settings/KeySettings.h"
#include "ui/Facilities.h"

namespace t55::app {

// Reads the settings file (`path`, else the one in the user's configuration folder). When it
// cannot be read, the operator is told which file and why, and the console goes on with the
// defaults. What it holds that is ignored or read otherwise than written is shown in one box,
// a line for each, and so, in its own line of the same box, is a file that the window's memory
// cannot be saved to because it is read-only (said only while the window remembers); all of it
// also goes to stderr. A file with nothing amiss shows no box.
inline settings::Settings LoadStartSettings(
    ui::Prompter& prompter, const std::optional<std::filesystem::path>& path = std::nullopt) {
    try {
        const std::filesystem::path file = path ? *path : settings::SettingsFilePath();
        settings::Settings loaded = settings::LoadSettings(file);
        QString text;
        if (!loaded.warnings.empty()) {
            text = QCoreApplication::translate("StartSettings",
                                               "设置文件中有以下内容被忽略或另作解读：");
            for (const settings::SettingsWarning& warning : loaded.warnings) {
                std::fprintf(stderr, "t55console: warning: %s\n",
                             core::EscapeControlCharacters(warning.Describe()).c_str());
                text += QLatin1Char('\n') + QString::fromLocal8Bit(warning.Describe());
            }
        }
        if (loaded.window.remember && settings::SettingsFileIsReadOnly(file)) {
            std::fprintf(stderr,
                         "t55console: warning: the settings file %s is read-only; what the "
                         "window remembers is not saved when it closes\n",
                         core::EscapeControlCharacters(file.string()).c_str());
            if (!text.isEmpty()) {
                text += QLatin1Char('\n');
            }
            text += QCoreApplication::translate("StartSettings",
                                                "设置文件为只读，关闭窗口时不保存窗口的记忆：") +
                    QString::fromLocal8Bit(file.string());
        }
        if (!text.isEmpty()) {
            prompter.showMessage(nullptr, text);
        }
        return loaded;
    } catch (const settings::SettingsError& error) {
        std::fprintf(stderr, "t55console: %s\n",
                     core::EscapeControlCharacters(error.what()).c_str());
        prompter.showMessage(nullptr, QCoreApplication::translate(
                                          "StartSettings", "设置文件无法使用，将使用默认值：") +
                                          QString::fromLocal8Bit(error.what()));
        return {};
    }
}

}  // namespace t55::app
