// The window's language: Chinese, as the console has always been, or English from the catalogue
// embedded in the program. What is sent to readers never depends on it.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QLocale;

namespace t55::ui {

enum class Language { Chinese, English };

// The language for a `--lang` value ("en" or "zh"; empty when the option was not given) and the
// system locale: an English locale gives English, every other one Chinese. Nullopt for a value
// the console does not know.
std::optional<Language> chooseLanguage(std::string_view option, const QLocale& system);

// Installs the catalogue of `language` on the application, replacing one installed before;
// Chinese needs none, as every text is written in it. False when the catalogue cannot be loaded.
// Call it before the windows are built: their texts are taken once, when they are made.
bool useLanguage(Language language);

// A text that core/ or protocol/ composed (a check's message, a report line, a result message,
// a look-up failure) as the window shows it: whole messages, and the labels between the values
// of composed lines, are looked up in the message catalogue, the longest first. Without a
// catalogue the text comes back unchanged.
QString shownText(const QString& text);
QString shownText(const std::string& utf8);

// A reader-list heading (core::ReaderTable's column caption) in the window's language.
QString columnHeading(std::string_view caption);

// An entry of the sound and relay lists (protocol/Peripherals.h) in the window's language.
QString listEntry(std::string_view entry);

}  // namespace t55::ui
