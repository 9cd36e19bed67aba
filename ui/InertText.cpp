#include "ui/InertText.h"

#include <QByteArray>
#include <algorithm>
#include <string_view>

#include "core/ControlText.h"

namespace t55::ui {

std::string inertText(std::string utf8) {
    // Most texts of a flood (the reader rows' addresses, numbers and times) are printable ASCII:
    // told at a glance, without reading them as UTF-8.
    const bool printableAscii = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\t';
    });
    if (printableAscii || core::HasNoControlCharacters(utf8)) {
        return utf8;
    }
    return core::ReplaceControlCharacters(utf8);
}

QString inertText(const QString& text) {
    // A quick look first: most texts have nothing below U+00A0 that is not printable ASCII, and
    // nothing in the two ranges of bidirectional controls.
    bool suspect = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x2000 && u <= 0x206F)) {
            suspect = true;
            break;
        }
    }
    if (!suspect) {
        return text;
    }
    const QByteArray utf8 = text.toUtf8();
    const std::string_view view(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (core::HasNoControlCharacters(view)) {
        return text;
    }
    return QString::fromStdString(core::ReplaceControlCharacters(view));
}

}  // namespace t55::ui
