// The console's main window: its controls and their handlers (the addressing line, the reader
// list with its search and list buttons, the reader commands), the view of the receive session
// that shows reports and sends replies, and the status line. It composes the adapter choice and
// the endpoint's binding (AdapterBinding), the network-parameter actions (NetworkActions) and
// their notice (NoticeCaption).
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ReaderTable.h"
#include "core/Validation.h"
#include "net/AdapterList.h"
#include "net/UdpEndpoint.h"
#include "protocol/Requests.h"
#include "session/ReceiveSession.h"
#include "settings/KeySettings.h"
#include "ui/AdapterBinding.h"
#include "ui/Facilities.h"
#include "ui/Lookups.h"
#include "ui/MainWindowLayout.h"
#include "ui/NetworkActions.h"
#include "ui/NoticeCaption.h"
#include "ui/StatusLine.h"

class QScrollArea;
class QTimer;

namespace t55::ui {

class TrafficLogWindow;

// Shown when the adapters cannot be listed at start; the program then ends.
inline const QString kAdapterFailureMessage = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "Messages",
    "本计算机网卡异常，读卡器专用UDP协议端口[39169]已被其他程序占用，无法与设备正常连接，请检查后重"
    "启软件！"));
// Shown when port 39169 is taken by another program at start; the program then ends.
inline const QString kPortTakenMessage = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "Messages",
    "读卡器专用UDP协议端口[39169]已被其他程序占用，无法打开，程序将自行退出，请检查后重新打开软件"
    "！"));
// The data memo's text once the window is shown: 48 bytes of sample block data.
QString blockDataStartText();

// What the window is built with. The window owns the endpoint for its whole life.
struct MainWindowServices {
    std::unique_ptr<net::UdpEndpoint> endpoint;
    std::function<std::vector<net::AdapterInfo>()> adapterList = net::GetAdapterList;
    Prompter* prompter = nullptr;  // must outlive the window
    // WriteGuard and the password field's start text, from the settings file.
    settings::KeySettings keys = settings::DefaultKeySettings();
    // How many readers the reader list holds (the settings file's max-readers).
    std::size_t maxReaders = core::kDefaultMaxReaders;
    // The host look-ups of the parameter dialogs.
    LookupServices lookups;
    // What the status line shows of the endpoint; when not given, a real endpoint is asked and
    // any other endpoint shows only the port.
    std::function<EndpointFacts()> endpointFacts;
    // Where the reader list is exported to: a file the operator picks, empty for none.
    std::function<QString(QWidget* parent)> chooseExportPath;
    // How long a network notice is drawn over the display-text row (see NoticeCaption).
    std::chrono::milliseconds noticeShownFor = NoticeCaption::kShownFor;
};

// The main window's size at start: its controls, and the status line under them.
inline constexpr int kMainWindowStartWidth = kMainWindowClientWidth;
inline constexpr int kMainWindowStartHeight = kMainWindowClientHeight + kStatusLineHeight;

// The position of a list's entry that its field shows, -1 when the field shows a text of no
// entry (typed by the operator, or nothing).
int listPosition(const QComboBox& list);

// The six clock edits' texts for a local date and time: two digits each, the year mod 100.
std::array<QString, 6> pcClockTexts(const QDateTime& now);

inline const QString kPortChangedMessage =
    QString::fromUtf8(QT_TRANSLATE_NOOP("Messages", "端口修改成功！"));
class ReaderListView;

class MainWindow final : public QWidget, private session::ReceiveView {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowControls& controls() const { return c_; }
    // What the window receives and where its commands go.
    session::ReceiveSession& session() { return session_; }
    net::UdpEndpoint& endpoint() { return session_.endpoint(); }
    // The port of the start-up binding and the destination port of every command.
    int udpPort() const { return session_.udpPort(); }
    // True once a start-up failure has been shown; the window then closes and the program ends.
    bool startupFailed() const { return startupFailed_; }
    // The readers in the reader list, with the operator's selection.
    const core::ReaderTable& readers() const;
    // The addressing line as it reads now: broadcast box, address octets, machine number.
    core::Addressing addressingLine() const;
    // For command handlers: true when the check passed; otherwise its message is shown and its
    // edit emptied or selected and focused, and the handler stops.
    bool passes(const core::CheckResult& result);

    StatusLine& statusLine() const { return *statusLine_; }
    ReaderListView& readerList() const { return *readerList_; }
    // What the status line shows now, and showing it (a timer does so a few times a second).
    StatusFigures statusFigures() const;
    void updateStatusLine();
    // Demo mode: the status line says so.
    void markAsDemo();
    // Keeps the window, frame and all, inside `room` (a screen's available area): a room smaller
    // than the start size gets a window of the room's size whose controls scroll, each at its
    // place in the content. Fitted again once the window system has put its frame around it.
    void fitInto(const QRect& room);
    // What scrolls: the controls at their places, never smaller than the start layout.
    QScrollArea& scrollArea() const { return *scroll_; }
    QWidget& content() const { return *content_; }
    // The journal from now on (see ReceiveSession::setJournal); a failing commit is on the
    // status line at once, in red, until a commit succeeds. `movedAside`: a damaged file found
    // at start went there, which the line says too.
    void useJournal(std::unique_ptr<journal::Journal> journal,
                    const std::optional<std::filesystem::path>& movedAside = std::nullopt);
    // The journal could not be opened at start: the console acknowledges without keeping, and
    // the line says so, in red, with `reason`.
    void runWithoutJournal(const std::string& reason);
    // What the status line says of the journal now; empty when there is nothing to say.
    QString journalText() const;

    // Handlers, public so that tests can drive them as the events would.
    void listAdapters();
    void openEndpointAtStart();
    void bindToChosenAdapter();
    void clearReaderList();
    void deleteSelectedReader();
    void searchReaders();
    void requestGatewayParams();
    void closeWindow();
    // Buzzer, relays, display texts and the stored power-on and standby texts.
    void soundBuzzer();
    void switchRelayOn();
    void switchRelayOff();
    void showTwoLineText();
    void showFourLineText();
    void showFourLineTextLegacy();
    void storeTwoLineTexts();
    void storeFourLineTexts();
    // Clock, administrator password and the console's own port.
    void takeComputerTime();
    void readReaderClock();
    void setReaderClock();
    void changeAdminPassword();
    void changeHostPort();
    // Network settings: one reader's through CrossGatewaySettingsDialog or OldModelSettingsDialog,
    // and the target host of a range of readers through CrossGatewayTargetHostDialog or
    // OldModelTargetHostDialog, always broadcast.
    void changeReaderSettings();
    void setCrossGatewayTargetHosts();
    void setOldModelTargetHosts();
    // The addressing line from the reader at table position `position`: its address into the
    // octet edits, its machine number, and no broadcast.
    void aimAt(std::size_t position);
    // The rows the reader list shows, to a CSV file the operator picks.
    void exportReaderList();

signals:
    // The operator asks for the traffic log.
    void trafficLogRequested();

public slots:
    // The traffic log's window, made at the first call and raised at every later one (Ctrl+L).
    void openTrafficLog();

signals:
    // The traffic log's window was made, at its first opening.
    void trafficLogOpened(t55::ui::TrafficLogWindow* log);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs a handler body inside the guard that sends uncaught failures to the error display.
    template <class Body>
    void handle(Body&& body) {
        showPending();
        session_.flushReport();
        guarded(*prompter_, this, std::forward<Body>(body));
    }
    void failStartup(const QString& message);
    void setUpScrollArea();
    void setUpReaderListAndStatusLine();
    void placeControls(QSize room);
    void fitToRoom();
    // Every command of the window goes out here, to `address` at UdpPort.
    void sendCommand(const core::Ipv4Address& address, std::span<const std::uint8_t> bytes);
    // Sends a built command to its address at UdpPort, or shows why it was refused.
    void sendRequest(const protocol::Request& request);
    void showText(protocol::TextLayout layout);
    void switchRelay(protocol::RelayAction action);
    // What the card panel is made with: this window's addressing line and port.
    CardPanelServices cardPanelServices();
    void addTrafficLogAction();

    // ReceiveView: what the receive session shows.
    std::string machineText() const override;
    void showReport(const std::string& text) override;
    void showCardNumber(const std::string& text) override;
    void showBlockData(const std::string& text) override;
    void showCardStatus(const std::string& text) override;
    void showClock(const std::array<std::string, 6>& fields) override;
    void addOrReplaceReader(const core::ReaderRow& row) override;
    void openMessage(const std::string& text, std::function<void()> closed) override;
    void batchHandled() override;
    // Puts what the receive path left for the screen on it: the latest card number, data,
    // status and clock, and every reader row in order.
    void showPending();

    Prompter* prompter_;
    settings::KeySettings keys_;
    QWidget* content_;  // the controls' parent, inside scroll_
    MainWindowControls c_;
    // The edits of the fields the window's own checks can refuse; the card panel has its own.
    FieldEdits fieldEdits_;
    session::ReceiveSession session_;
    AdapterBinding adapters_;
    NetworkActions networkActions_;
    // Every datagram's decoders read the machine number; it is converted when the field changes,
    // not once a datagram.
    std::string machineText_;
    std::function<EndpointFacts()> endpointFacts_;
    std::function<QString(QWidget*)> chooseExportPath_;
    QScrollArea* scroll_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    NoticeCaption* noticeCaption_ = nullptr;
    ReaderListView* readerList_ = nullptr;
    QTimer* statusTimer_ = nullptr;
    std::optional<std::filesystem::path> journalPath_;  // the traffic log window reads it
    QString journalNotice_;  // standing: no journal after all, or a damaged one moved aside
    bool journalNoticeAlarm_ = false;
    // Where each control of the window stands at the start size; a larger window gives its
    // extra room to the reader list, and what lies below the list moves down with its bottom.
    std::vector<std::pair<QWidget*, QRect>> startPlaces_;
    QRect room_;  // what fitInto was given; invalid when the window need not fit anything
    bool frameFitted_ = false;
    bool fitting_ = false;
    bool shown_ = false;
    bool startupFailed_ = false;
    QPointer<TrafficLogWindow> trafficLog_;
    // A burst sets these thousands of times between two repaints; only the latest of each (and
    // every row) reaches the widgets, once a batch of datagrams is handled.
    struct PendingShow {
        std::optional<std::string> card;
        std::optional<std::string> data;
        std::optional<std::string> status;
        std::optional<std::array<std::string, 6>> clock;
        std::vector<core::ReaderRow> readers;
    };
    PendingShow pending_;
};

}  // namespace t55::ui
