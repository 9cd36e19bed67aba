// The settings the console starts with, and what the operator is told about the settings file.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "settings/KeySettings.h"
#include "ui/Facilities.h"

namespace t55::app {

// Reads the settings file (`path`, else the one in the user's configuration folder). When it
// cannot be read, the operator is told which file and why, and the console goes on with the
// defaults. What it holds that is ignored or read otherwise than written is shown in one box,
// a line for each; both also go to stderr.
inline settings::Settings LoadStartSettings(
    ui::Prompter& prompter, const std::optional<std::filesystem::path>& path = std::nullopt) {
    try {
        settings::Settings loaded = path ? settings::LoadSettings(*path) : settings::LoadSettings();
        if (!loaded.warnings.empty()) {
            QString text = QCoreApplication::translate("StartSettings",
                                                       "设置文件中有以下内容被忽略或另作解读：");
            for (const settings::SettingsWarning& warning : loaded.warnings) {
                std::fprintf(stderr, "t55console: warning: %s\n", warning.Describe().c_str());
                text += QLatin1Char('\n') + QString::fromLocal8Bit(warning.Describe());
            }
            prompter.showMessage(nullptr, text);
        }
        return loaded;
    } catch (const settings::SettingsError& error) {
        std::fprintf(stderr, "t55console: %s\n", error.what());
        prompter.showMessage(nullptr, QCoreApplication::translate(
                                          "StartSettings", "设置文件无法使用，将使用默认值：") +
                                          QString::fromLocal8Bit(error.what()));
        return {};
    }
}

}  // namespace t55::app
