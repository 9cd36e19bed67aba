// The network-parameter dialogs' shared layout.
#include "ui/NetDialogLayout.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include "ui/Controls.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct NetDialogTexts {
    Q_DECLARE_TR_FUNCTIONS(NetDialogTexts)
};

constexpr int kRowHeight = 26;

}  // namespace

// Callers place their controls by fixed pixel coordinates, so the window size is fixed and the
// font is set in pixels, which keeps captions in step with those coordinates whatever the screen's
// DPI.
void setUpParameterDialog(QDialog* dialog, const QString& caption, int width, int height) {
    dialog->setWindowTitle(caption);
    QFont font = dialog->font();
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPixelSize(14);
    dialog->setFont(font);
    dialog->setFixedSize(width, height);
    // Changing a window flag hides a window that is already visible, so this must run before the
    // dialog is shown.
    dialog->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

std::array<QLineEdit*, 4> makeOctetBoxes(QWidget* parent, const char* prefix, int first, int x,
                                         int y) {
    std::array<QLineEdit*, 4> boxes{};
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = QByteArray(prefix) + QByteArray::number(first + i);
        // Each step of 50 is a 40 pixel box plus a 10 pixel dot: from x = 206 the boxes start at
        // 206, 256, 306 and 356, and the row ends at 396.
        boxes[static_cast<std::size_t>(i)] =
            makeEdit(parent, name.constData(), QString(), 3, x + i * 50, y, 40, 26);
        if (i < 3) {
            makeSeparator(parent, QStringLiteral("."), x + i * 50 + 40, y, 10, 26);
        }
    }
    return boxes;
}

std::array<QLineEdit*, 6> makeMacBoxes(QWidget* parent, const char* prefix, int first, int x, int y,
                                       int length) {
    std::array<QLineEdit*, 6> boxes{};
    // Up to two characters give a row of 5 * 40 + 30 = 230 pixels, longer boxes one of 5 * 48 + 38
    // = 278.
    const int width = length <= 2 ? 30 : 38;
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = QByteArray(prefix) + QByteArray::number(first + i);
        boxes[static_cast<std::size_t>(i)] = makeEdit(parent, name.constData(), QString(), length,
                                                      x + i * (width + 10), y, width, 26);
        if (i < 5) {
            makeSeparator(parent, QStringLiteral("-"), x + i * (width + 10) + width, y, 10, 26);
        }
    }
    return boxes;
}

// Read-only rather than disabled, so the text can still be selected and copied; the palette alone
// makes it look greyed.
void makeReadOnly(QLineEdit* edit) {
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, palette.color(QPalette::Disabled, QPalette::Text));
    edit->setPalette(palette);
}

CaptionedRows::CaptionedRows(QWidget* parent, int left, int captionWidth)
    : parent_(parent), left_(left), captionWidth_(captionWidth) {}

void CaptionedRows::caption(const QString& text, int y) const {
    makeLabel(parent_, "", text, left_, y, captionWidth_, kRowHeight);
}

QLineEdit* CaptionedRows::edit(const QString& caption, int y, const char* name, int maxLength,
                               int width) const {
    this->caption(caption, y);
    return makeEdit(parent_, name, QString(), maxLength, boxesX(), y, width, kRowHeight);
}

std::array<QLineEdit*, 4> CaptionedRows::octets(const QString& caption, int y, const char* prefix,
                                                int first) const {
    this->caption(caption, y);
    return makeOctetBoxes(parent_, prefix, first, boxesX(), y);
}

QPushButton* makeLocalIpButton(QWidget* parent, const char* name, int x, int y) {
    return makeButton(parent, name, NetDialogTexts::tr("<<提取本地电脑IP"), x, y, 150, 30);
}

ConfirmButtons makeConfirmButtons(QDialog* dialog, const char* okName, const char* cancelName,
                                  const QString& cancelCaption, int okX, int y) {
    ConfirmButtons buttons;
    buttons.ok =
        makeButton(dialog, okName, NetDialogTexts::tr("更改并下传至读卡器"), okX, y, 180, 34);
    buttons.cancel = makeButton(dialog, cancelName, cancelCaption, okX + 200, y, 120, 34);
    return buttons;
}

void showTexts(std::span<QLineEdit* const> boxes, std::span<const std::string> texts) {
    for (std::size_t i = 0; i < boxes.size() && i < texts.size(); ++i) {
        boxes[i]->setText(QString::fromStdString(texts[i]));
    }
}

std::string typedText(const QLineEdit* box) {
    return box->text().toStdString();
}

}  // namespace t55::ui
