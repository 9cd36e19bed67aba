// Key filters of the hexadecimal fields.
#include "ui/KeyFilters.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include "ui/Facilities.h"

namespace t55::ui {
namespace {

constexpr char32_t kBackspace = 8;
constexpr char32_t kCtrlC = 3;
constexpr char32_t kCtrlV = 22;

bool IsHexDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

class HexKeyFilter final : public QObject {
public:
    HexKeyFilter(QWidget* edit, HexKeys kind, Prompter* prompter)
        : QObject(edit), edit_(edit), kind_(kind), prompter_(prompter) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != edit_) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto typed = typedCharacter(*static_cast<QKeyEvent*>(event));
            return typed && Drops(*typed);
        }
        if (event->type() == QEvent::InputMethod) {
            // Text composed by an input method arrives whole; one refused character drops it.
            const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
            for (const char32_t c : commit.toUcs4()) {
                if (Drops(c)) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    // True when the character is dropped; the reporting kind shows its code first.
    bool Drops(char32_t c) const {
        if (hexKeyAccepted(kind_, c)) {
            return false;
        }
        if (kind_ == HexKeys::EditReporting && prompter_ != nullptr) {
            guarded(*prompter_, edit_->window(),
                    [&] { prompter_->showMessage(edit_->window(), QString::number(c)); });
        }
        return true;
    }

    QWidget* edit_;
    HexKeys kind_;
    Prompter* prompter_;
};

}  // namespace

std::optional<char32_t> typedCharacter(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
        case Qt::Key_Backspace: return kBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter: return U'\r';
        case Qt::Key_Escape: return 27;
        // Keys that move or delete without typing.
        case Qt::Key_Delete:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return std::nullopt;
        default: break;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A &&
        key <= Qt::Key_Z) {
        return static_cast<char32_t>(key - Qt::Key_A + 1);
    }
    const QList<uint> text = event.text().toUcs4();
    if (text.isEmpty() || text.front() < 0x20 || text.front() == 0x7F) {
        return std::nullopt;
    }
    return static_cast<char32_t>(text.front());
}

bool hexKeyAccepted(HexKeys kind, char32_t character) {
    if (IsHexDigit(character)) {
        return true;
    }
    if (kind == HexKeys::Memo) {
        return false;
    }
    return character == kBackspace || character == kCtrlC || character == kCtrlV;
}

void installHexKeyFilter(QWidget* edit, HexKeys kind, Prompter* prompter) {
    edit->installEventFilter(new HexKeyFilter(edit, kind, prompter));
}

}  // namespace t55::ui
