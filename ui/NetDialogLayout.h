// What the network-parameter dialogs share in their layout: the fixed dialog window in the
// console's font, rows of four octet boxes joined by "." and of six MAC boxes joined by "-",
// captioned rows, the button that fills in this computer's IP and the OK and exit buttons; and
// the boxes' texts to and from the records the dialogs edit.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <span>
#include <string>

class QDialog;
class QLineEdit;
class QPushButton;
class QWidget;

namespace t55::ui {

// Caption, fixed client size, the font "宋体" at 14 pixels (with CJK fall-backs).
void setUpParameterDialog(QDialog* dialog, const QString& caption, int width, int height);
// Four boxes of three characters named prefix + first ... prefix + first + 3, from x on.
std::array<QLineEdit*, 4> makeOctetBoxes(QWidget* parent, const char* prefix, int first, int x,
                                         int y);
// Six boxes of `length` characters named prefix + first ..., from x on.
std::array<QLineEdit*, 6> makeMacBoxes(QWidget* parent, const char* prefix, int first, int x, int y,
                                       int length);
// Shown greyed, not editable.
void makeReadOnly(QLineEdit* edit);

// Rows of a caption and its boxes, 26 pixels high: the captions in a column from `left`,
// `captionWidth` wide, the boxes right after it.
class CaptionedRows {
public:
    CaptionedRows(QWidget* parent, int left, int captionWidth);
    int boxesX() const { return left_ + captionWidth_; }
    QLineEdit* edit(const QString& caption, int y, const char* name, int maxLength,
                    int width) const;
    std::array<QLineEdit*, 4> octets(const QString& caption, int y, const char* prefix,
                                     int first) const;

private:
    void caption(const QString& text, int y) const;

    QWidget* parent_;
    int left_;
    int captionWidth_;
};

// "<<提取本地电脑IP", 150 by 30: fills in this computer's IP.
QPushButton* makeLocalIpButton(QWidget* parent, const char* name, int x, int y);

// "更改并下传至读卡器" at (okX, y), 180 by 34, and the exit button with `cancelCaption` 200
// pixels to its right, 120 by 34.
struct ConfirmButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};
ConfirmButtons makeConfirmButtons(QDialog* dialog, const char* okName, const char* cancelName,
                                  const QString& cancelCaption, int okX, int y);

// The record's texts into the boxes, and the boxes' texts as a record holds them.
void showTexts(std::span<QLineEdit* const> boxes, std::span<const std::string> texts);
inline void showText(QLineEdit* box, const std::string& text) {
    showTexts(std::span<QLineEdit* const>(&box, 1), std::span<const std::string>(&text, 1));
}
std::string typedText(const QLineEdit* box);
template <std::size_t N>
std::array<std::string, N> typedTexts(const std::array<QLineEdit*, N>& boxes) {
    std::array<std::string, N> texts;
    for (std::size_t i = 0; i < N; ++i) {
        texts[i] = typedText(boxes[i]);
    }
    return texts;
}

}  // namespace t55::ui
