// Key filters of the hexadecimal fields: which typed characters an edit takes.
//
// A filter looks at typed characters only, as a key press delivers them; keys that type nothing
// (arrows, Delete, Home, Tab) pass, and what a context-menu paste brings in is judged when the
// text is converted. Ctrl with a letter types that letter's control character (Ctrl+C is 3).
#pragma once

#include <QObject>
#include <optional>

class QKeyEvent;
class QWidget;

namespace t55::ui {

class Prompter;

enum class HexKeys {
    // 0-9, a-f, A-F, Backspace, Ctrl+C and Ctrl+V; anything else is dropped.
    Edit,
    // As Edit, but a dropped character is first reported in a box by its code in decimal.
    EditReporting,
    // 0-9, a-f, A-F only: Backspace, Enter, Ctrl+C and Ctrl+V are dropped too.
    Memo,
};

// The character a key press types, or nullopt for a key that types none.
std::optional<char32_t> typedCharacter(const QKeyEvent& event);

// Whether a filter lets a typed character through.
bool hexKeyAccepted(HexKeys kind, char32_t character);

// Installs the filter on `edit` (a QLineEdit or QPlainTextEdit); it lives as long as the edit.
// `prompter` (EditReporting only) must outlive it.
void installHexKeyFilter(QWidget* edit, HexKeys kind, Prompter* prompter = nullptr);

}  // namespace t55::ui
