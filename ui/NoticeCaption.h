// The display-text row's caption as the network-parameter actions use it: their notice is drawn
// over the row, whole, until the operator turns to the row or a while has passed; then it steps
// back to its own place behind the row's controls, keeping its text, which its tooltip shows whole.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <chrono>
#include <vector>

class QLabel;
class QTimer;
class QWidget;

namespace t55::ui {

class NoticeCaption final : public QObject {
    Q_OBJECT

public:
    // How long a notice is drawn over the row when the operator does not turn to it.
    static constexpr std::chrono::milliseconds kShownFor{15'000};

    // `caption` is the row's caption; the row is every control beside it in its parent, on its
    // line. Must not outlive the caption.
    explicit NoticeCaption(QLabel& caption, std::chrono::milliseconds shownFor = kShownFor,
                           QObject* parent = nullptr);

    // Puts `notice` in as the caption's text and draws it over the row.
    void show(const QString& notice);
    // Whether a notice is drawn over the row now.
    bool inFront() const { return inFront_; }
    // The controls the notice is drawn over.
    const std::vector<QWidget*>& row() const { return row_; }

signals:
    // The notice stepped behind the row's controls; `notice` is its whole text.
    void steppedBack(const QString& notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepBack();
    bool inRow(const QWidget* widget) const;

    QLabel& caption_;
    QRect place_;  // the caption's own, beside the text field
    std::vector<QWidget*> row_;
    QTimer* timer_;
    bool inFront_ = false;
};

}  // namespace t55::ui
