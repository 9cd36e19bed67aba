// The window's language: Chinese, as the console has always been, or one of the catalogues
// embedded in the program (English). What is sent to readers never depends on it.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLocale;

namespace t55::ui {

// A language is named by its code, as its catalogue is (i18n/t55console_en.ts gives "en").
// Chinese, the language every text is written in, needs no catalogue.
inline constexpr std::string_view kChinese = "zh";

// The codes of the catalogues built into the program, sorted ("en").
std::vector<std::string> catalogueLanguages();

// The language for a `--lang` value (empty when the option was not given) and the system
// locale: the option's language when it is Chinese or has a catalogue; without the option, the
// locale's language when it has a catalogue, else Chinese. Nullopt for an option's language
// that has none.
std::optional<std::string> chooseLanguage(std::string_view option, const QLocale& system);

// Installs the catalogue of `code` on the application, replacing one installed before; for
// Chinese only takes the earlier one away. False when there is no such catalogue. Call it before
// the windows are built: their texts are taken once, when they are made.
bool useLanguage(std::string_view code);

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
