// The line under the main window's controls: where the console listens, what it has received and
// sent, what it let go, the reader list's filter and count, and the way to the traffic log.
#pragma once

#include <QString>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/QtUdpEndpoint.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace t55::ui {

// Height of the line; the main window is this much taller than its controls need.
inline constexpr int kStatusLineHeight = 26;

// What the endpoint tells of itself; an endpoint that knows less leaves parts empty.
struct EndpointFacts {
    bool open = false;
    std::string address;  // of the binding: "0.0.0.0" for all interfaces
    std::uint16_t port = 0;
    std::optional<net::AdapterState> adapter;
    int receiveBufferBytes = 0;          // granted by the system; 0 when not known
    std::uint64_t droppedDatagrams = 0;  // received and dropped unread (too long, our own echo)
    std::uint64_t kernelDroppedDatagrams = 0;  // dropped by the system before they were read
};

// Everything the line shows, as counts since start.
struct StatusFigures {
    EndpointFacts endpoint;
    std::size_t readersListed = 0;
    std::size_t readersLeftOut = 0;  // by the reader list's bound
    std::uint64_t datagramsReceived = 0;
    std::uint64_t datagramsAbandoned = 0;
    std::uint64_t acksSent = 0;
    std::uint64_t otherRepliesSent = 0;
    std::uint64_t repliesNotSent = 0;  // refused for their address or dropped
    std::uint64_t sendsFailed = 0;     // the operator's commands
    std::size_t boxesWaiting = 0;
    std::uint64_t boxesNotShown = 0;
};

// The one-line summary of the figures (without the reader count, which sits by the filter).
QString statusText(const StatusFigures& figures);
// What each of the summary's counts means, for its tooltip.
QString statusToolTip();
// What the adapter's state says to the operator; empty for a binding to all interfaces.
QString adapterStateText(std::optional<net::AdapterState> state);

class StatusLine final : public QWidget {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    void showFigures(const StatusFigures& figures);
    void showReaderCount(const QString& text);
    // What the journal is doing, when there is anything to say; `alarm` shows it in red.
    void showJournal(const QString& text, bool alarm);
    // A message of the window that stays until the next one: cut at the line's end, whole in
    // its tooltip.
    void showMessage(const QString& text);
    // Demo mode: a marker the operator cannot miss, also without a window caption.
    void setDemo(bool demo);
    bool demo() const;

    QLineEdit* filterEdit() const { return filter_; }
    QLabel* countLabel() const { return count_; }
    QLabel* figuresLabel() const { return figures_; }
    QLabel* adapterLabel() const { return adapter_; }
    QLabel* demoLabel() const { return demo_; }
    QLabel* journalLabel() const { return journal_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* trafficLogButton() const { return log_; }
    QPushButton* exportButton() const { return export_; }

signals:
    void trafficLogRequested();
    void filterChanged(const QString& text);
    void exportRequested();

private:
    QLabel* demo_;
    QLineEdit* filter_;
    QLabel* count_;
    QPushButton* export_;
    QLabel* message_;
    QLabel* figures_;
    QLabel* adapter_;
    QLabel* journal_;
    QPushButton* log_;
};

}  // namespace t55::ui
