// The console's main window: start-up, the reader list, the reader commands, what the receive
// session shows, and the way to the traffic log.
#include "ui/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

#include "net/QtUdpEndpoint.h"
#include "protocol/CardCommands.h"
#include "protocol/Discovery.h"
#include "protocol/ReceiveBuffer.h"
#include "ui/CheckFeedback.h"
#include "ui/InertText.h"
#include "ui/Language.h"
#include "ui/MainWindowControlTable.h"
#include "ui/ReaderListView.h"
#include "ui/ReaderTableModel.h"
#include "ui/TrafficLogWindow.h"

namespace t55::ui {

namespace {

// This file's captions; the catalogue files them under this name.
struct MainTexts {
    Q_DECLARE_TR_FUNCTIONS(MainTexts)
};

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

MainWindowServices& Checked(MainWindowServices& services) {
    if (!services.endpoint || services.prompter == nullptr || !services.adapterList) {
        throw std::invalid_argument("MainWindow needs an endpoint, an adapter list and a prompter");
    }
    return services;
}

// A real endpoint's own account of itself.
EndpointFacts RealEndpointFacts(const net::QtUdpEndpoint& endpoint) {
    EndpointFacts facts;
    facts.open = endpoint.IsOpen();
    facts.address = endpoint.BoundAddress();
    facts.port = endpoint.BoundPort();
    facts.adapter = endpoint.BoundAdapterState();
    facts.receiveBufferBytes = endpoint.ReceiveBufferBytes();
    facts.droppedDatagrams = endpoint.DroppedDatagrams();
    facts.kernelDroppedDatagrams = endpoint.KernelDroppedDatagrams();
    return facts;
}

// "010.000.000.007" as the four octet edits take it: without the leading zeros, which the
// endpoint would not read as decimal.
std::optional<std::array<QString, 4>> OctetTexts(const std::string& listed) {
    const QStringList parts = QString::fromStdString(listed).trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    std::array<QString, 4> octets;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        bool number = false;
        const uint value = parts[static_cast<qsizetype>(i)].toUInt(&number);
        if (!number || value > 255) {
            return std::nullopt;
        }
        octets[i] = QString::number(value);
    }
    return octets;
}

}  // namespace

int listPosition(const QComboBox& list) {
    return list.findText(list.currentText(), Qt::MatchExactly);
}

std::array<QString, 6> pcClockTexts(const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return {two(date.year() % 100), two(date.month()),  two(date.day()),
            two(time.hour()),       two(time.minute()), two(time.second())};
}

QString blockDataStartText() {
    return QString::fromUtf8(protocol::startText::kBlockData.data(),
                             static_cast<qsizetype>(protocol::startText::kBlockData.size()));
}

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent),
      prompter_(Checked(services).prompter),
      keys_(std::move(services.keys)),
      content_(new QWidget(this)),
      c_(buildMainWindowControls(content_, cardPanelServices())),
      fieldEdits_({
          {core::Field::MachineNumber, {c_.machineNumberEdit}},
          {core::Field::DestinationAddress, boxesOf(c_.destinationOctets)},
          {core::Field::RelayTime, {c_.relayTimeEdit}},
          {core::Field::AdminPassword, {c_.adminPasswordEdit}},
          {core::Field::HostPort, {c_.hostPortEdit}},
      }),
      session_(std::move(services.endpoint), *this),
      adapters_(*c_.adapterCombo, std::move(services.adapterList), session_),
      networkActions_(*this, *prompter_, std::move(services.lookups), keys_.writeGuard,
                      [this](std::span<const std::uint8_t> bytes) {
                          sendCommand(core::kBroadcast, bytes);
                      }),
      machineText_(Utf8(c_.machineNumberEdit->text())) {
    connect(c_.machineNumberEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { machineText_ = Utf8(text); });
    // Every handler runs in the guard, on the latest report: a handler or its box must never
    // see a report memo that is behind what was received.
    const auto flushReport = [this] {
        showPending();
        session_.flushReport();
    };
    connectHandlers(this, c_, mainWindowControlTable(), *prompter_, flushReport);
    connectHandlers(c_.cardPanel, c_.card, cardPanelControlTable(), *prompter_, flushReport);
    connect(c_.cardPanel, &CardPanel::reportCleared, this,
            [this] { session_.dropPendingReport(); });
    // A clone's next write waits for the reader's result; it goes out from the event loop, once
    // the result's own handling (its line, its box) is done. Every other datagram, a burst of
    // swipes among them, passes with one look at its code.
    connect(
        &session_, &session::ReceiveSession::datagramHandled, this,
        [this](std::span<const std::uint8_t> datagram) {
            if (datagram.empty() || !c_.cardPanel->awaitsCardResult(datagram.front())) {
                return;
            }
            const protocol::ReceiveBuffer buffer(datagram);
            const std::uint8_t code = buffer.Byte(0);
            const std::uint8_t status = buffer.Byte(protocol::cardResult::kStatus);
            QMetaObject::invokeMethod(
                this,
                [this, code, status] {
                    handle([this, code, status] { c_.cardPanel->takeCardResult(code, status); });
                },
                Qt::QueuedConnection);
        });
    c_.adminPasswordEdit->setText(Text(keys_.adminPassword));
    c_.readerRows->setMaxRows(services.maxReaders);
    addTrafficLogAction();
    endpointFacts_ = std::move(services.endpointFacts);
    chooseExportPath_ = std::move(services.chooseExportPath);
    if (!chooseExportPath_) {
        chooseExportPath_ = [](QWidget* owner) {
            return QFileDialog::getSaveFileName(owner, MainTexts::tr("导出读卡器列表"),
                                                MainTexts::tr("读卡器列表.csv"),
                                                MainTexts::tr("CSV 文件 (*.csv)"));
        };
    }
    setUpScrollArea();
    setUpReaderListAndStatusLine();
    noticeCaption_ = new NoticeCaption(*c_.displayTextLabel, services.noticeShownFor, this);
    connect(&networkActions_, &NetworkActions::noticeSent, noticeCaption_, &NoticeCaption::show);
    connect(noticeCaption_, &NoticeCaption::steppedBack, statusLine_, &StatusLine::showMessage);

    listAdapters();
}

void MainWindow::setUpScrollArea() {
    // The window wears what its content was given: title, font and background.
    setWindowTitle(content_->windowTitle());
    setFont(content_->font());
    setPalette(content_->palette());
    setAutoFillBackground(true);
    for (QWidget* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        startPlaces_.emplace_back(child, child->geometry());
    }
    // The content is never smaller than its layout; a smaller window scrolls it.
    content_->setMinimumSize(kMainWindowClientWidth, kMainWindowClientHeight);
    content_->installEventFilter(this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(content_);
}

void MainWindow::setUpReaderListAndStatusLine() {
    readerList_ = new ReaderListView(*c_.readerView, *c_.readerRows, this);
    connect(readerList_, &ReaderListView::aimRequested, this,
            [this](std::size_t position) { handle([this, position] { aimAt(position); }); });
    connect(readerList_, &ReaderListView::settingsRequested, this,
            [this] { handle([this] { changeReaderSettings(); }); });
    connect(readerList_, &ReaderListView::exportRequested, this,
            [this] { handle([this] { exportReaderList(); }); });

    statusLine_ = new StatusLine(this);
    statusLine_->setGeometry(0, kMainWindowClientHeight, kMainWindowStartWidth, kStatusLineHeight);
    connect(statusLine_, &StatusLine::trafficLogRequested, this, &MainWindow::trafficLogRequested);
    connect(this, &MainWindow::trafficLogRequested, this, &MainWindow::openTrafficLog);
    connect(statusLine_, &StatusLine::exportRequested, this,
            [this] { handle([this] { exportReaderList(); }); });
    connect(statusLine_, &StatusLine::filterChanged, this, [this](const QString& text) {
        readerList_->setFilterText(text);
        updateStatusLine();
    });
    setMinimumSize(kMainWindowStartWidth, kMainWindowStartHeight);
    resize(kMainWindowStartWidth, kMainWindowStartHeight);
    scroll_->setGeometry(0, 0, kMainWindowStartWidth, kMainWindowClientHeight);

    // Counts change with every datagram; a few refreshes a second are all a person can read, and
    // cost the receive path nothing.
    statusTimer_ = new QTimer(this);
    statusTimer_->setInterval(250);
    connect(statusTimer_, &QTimer::timeout, this, &MainWindow::updateStatusLine);
    statusTimer_->start();
    // A vanished adapter is told at once, not at the next refresh.
    if (auto* real = dynamic_cast<net::QtUdpEndpoint*>(&session_.endpoint())) {
        connect(real, &net::QtUdpEndpoint::adapterStateChanged, this,
                &MainWindow::updateStatusLine);
    }
    updateStatusLine();
}

StatusFigures MainWindow::statusFigures() const {
    StatusFigures f;
    if (endpointFacts_) {
        f.endpoint = endpointFacts_();
    } else if (const auto* real = dynamic_cast<const net::QtUdpEndpoint*>(&session_.endpoint())) {
        f.endpoint = RealEndpointFacts(*real);
    } else {
        f.endpoint.open = true;
        f.endpoint.address = "0.0.0.0";
        f.endpoint.port = session_.udpPort();
    }
    const core::ReaderTable& table = readers();
    f.readersListed = table.Size();
    f.readersLeftOut = table.Dropped();
    const session::ReceiveCounts& received = session_.receiveCounts();
    f.datagramsReceived = received.datagrams;
    f.datagramsAbandoned = received.abandoned;
    f.acksSent = received.acksSent;
    f.otherRepliesSent = received.otherRepliesSent;
    const net::SendCounts& sent = session_.sendCounts();
    f.repliesNotSent = sent.RepliesDropped();
    f.sendsFailed = sent.commandsFailed;
    f.boxesWaiting = session_.waitingBoxes();
    f.boxesNotShown = session_.droppedBoxes();
    return f;
}

void MainWindow::updateStatusLine() {
    const StatusFigures figures = statusFigures();
    statusLine_->showFigures(figures);
    QString count = readerList_->countText();
    if (figures.readersLeftOut > 0) {
        count += MainTexts::tr("（另有 %1 台未列出）").arg(figures.readersLeftOut);
    }
    statusLine_->showReaderCount(count);
    const session::SessionJournal* const kept = session_.journal();
    statusLine_->showJournal(journalText(),
                             (kept != nullptr && kept->failing()) || journalNoticeAlarm_);
}

void MainWindow::markAsDemo() {
    statusLine_->setDemo(true);
}

void MainWindow::useJournal(std::unique_ptr<journal::Journal> journal,
                            const std::optional<std::filesystem::path>& movedAside) {
    if (journal != nullptr) {
        journalPath_ = journal->options().path;
    }
    session_.setJournal(std::move(journal));
    if (session::SessionJournal* const kept = session_.journal()) {
        kept->setListener([this](const session::JournalNews&) { updateStatusLine(); });
    }
    if (movedAside) {
        journalNotice_ = MainTexts::tr("记录文件已损坏，已移至 %1，已新建记录")
                             .arg(QString::fromStdString(movedAside->string()));
        journalNoticeAlarm_ = false;
    }
    updateStatusLine();
}

void MainWindow::runWithoutJournal(const std::string& reason) {
    journalNotice_ = MainTexts::tr("未记录，照常应答：%1").arg(QString::fromStdString(reason));
    journalNoticeAlarm_ = true;
    updateStatusLine();
}

QString MainWindow::journalText() const {
    const session::SessionJournal* const kept = session_.journal();
    if (kept != nullptr && kept->failing()) {
        return MainTexts::tr("记录失败，暂停应答：%1").arg(QString::fromStdString(kept->failure()));
    }
    return journalNotice_;
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible() && !frameFitted_) {
        fitToRoom();
    }
    scroll_->setGeometry(0, 0, width(), std::max(0, height() - kStatusLineHeight));
    statusLine_->setGeometry(0, height() - kStatusLineHeight, width(), kStatusLineHeight);
}

// Inside the content, a size beyond the layout goes to the reader list, and what lies below the
// list moves down with its bottom.
void MainWindow::placeControls(QSize room) {
    const int extraWidth = std::max(0, room.width() - kMainWindowClientWidth);
    const int extraHeight = std::max(0, room.height() - kMainWindowClientHeight);
    const QRect list = c_.readerView->geometry();
    for (const auto& [widget, place] : startPlaces_) {
        if (widget == c_.readerView) {
            widget->setGeometry(place.adjusted(0, 0, extraWidth, extraHeight));
        } else if (place.top() > list.top()) {
            widget->setGeometry(place.translated(0, extraHeight));
        } else {
            widget->setGeometry(place);
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        placeControls(static_cast<QResizeEvent*>(event)->size());
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::fitInto(const QRect& room) {
    room_ = room;
    fitToRoom();
}

// The frame is the window system's; before the window is shown it is not known, and the first
// fitting leaves it out. Once it is known the window is fitted again, frame and all.
void MainWindow::fitToRoom() {
    if (!room_.isValid() || fitting_) {
        return;
    }
    fitting_ = true;
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QSize inside = room_.size().shrunkBy(frame);
    const QSize start(kMainWindowStartWidth, kMainWindowStartHeight);
    setMinimumSize(start.boundedTo(inside));
    if (width() > inside.width() || height() > inside.height()) {
        resize(size().boundedTo(inside));
    }
    const QRect outer(pos(), size().grownBy(frame));
    if (!room_.contains(outer)) {
        // Into the room, its top-left corner first: the title bar and the status line stay in
        // reach.
        move(std::clamp(outer.left(), room_.left(),
                        std::max(room_.left(), room_.right() + 1 - outer.width())),
             std::clamp(outer.top(), room_.top(),
                        std::max(room_.top(), room_.bottom() + 1 - outer.height())));
    }
    frameFitted_ = !frame.isNull();
    fitting_ = false;
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window system tells the frame once it has put one around the window.
    if (isVisible() && !frameFitted_) {
        fitToRoom();
    }
}

MainWindow::~MainWindow() = default;

CardPanelServices MainWindow::cardPanelServices() {
    CardPanelServices services;
    services.addressingLine = [this] { return addressingLine(); };
    services.addressingEdit = [this](core::FieldBox box) { return fieldEdits_.editOf(box); };
    services.send = [this](const protocol::Outgoing& command) {
        sendCommand(command.address, command.bytes);
    };
    services.prompter = prompter_;
    services.keys = keys_;
    return services;
}

void MainWindow::listAdapters() {
    if (!adapters_.listAdapters()) {
        failStartup(kAdapterFailureMessage);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Fitted again once shown, with the frame if the window system tells it by then; a frame told
    // later comes with a move.
    if (room_.isValid() && !frameFitted_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!frameFitted_) {
                    fitToRoom();
                }
            },
            Qt::QueuedConnection);
    }
    if (!shown_ && !startupFailed_) {
        shown_ = true;
        handle([this] { openEndpointAtStart(); });
    }
}

const core::ReaderTable& MainWindow::readers() const {
    return c_.readerRows->table();
}

core::Addressing MainWindow::addressingLine() const {
    core::Addressing line;
    line.broadcast = c_.broadcastBox->isChecked();
    for (std::size_t i = 0; i < line.octets.size(); ++i) {
        line.octets[i] = Utf8(c_.destinationOctets[i]->text());
    }
    line.machine = Utf8(c_.machineNumberEdit->text());
    return line;
}

bool MainWindow::passes(const core::CheckResult& result) {
    return ui::passes(*prompter_, this, result, fieldEdits_);
}

void MainWindow::openEndpointAtStart() {
    c_.readerRows->clear();
    if (!adapters_.openAtStart()) {
        failStartup(kPortTakenMessage);
        return;
    }
    c_.cardPanel->showBlockData(blockDataStartText());
}

void MainWindow::failStartup(const QString& message) {
    startupFailed_ = true;
    // Also on stderr, before the box waits: a console started from a terminal, a script or a
    // desktop without a window manager still says why it ended.
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 message.toLocal8Bit().constData());
    prompter_->showMessage(this, message);
    // Closing from inside creation or showing is left to the event loop, which then ends.
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::bindToChosenAdapter() {
    adapters_.bindToChosen();
}

void MainWindow::clearReaderList() {
    c_.readerRows->clear();
}

void MainWindow::deleteSelectedReader() {
    if (readers().Selected() == nullptr) {
        prompter_->showMessage(this, MainTexts::tr("请先选择需要删除的行"));
        return;
    }
    if (prompter_->confirm(this, MainTexts::tr("是否删除有记录?"), MainTexts::tr("警告"))) {
        c_.readerRows->deleteSelected();
    }
}

// The searches go to every reader on the adapter's network, whatever the addressing line says.
void MainWindow::searchReaders() {
    sendCommand(core::kBroadcast, protocol::EncodeSearchReaders());
}

void MainWindow::requestGatewayParams() {
    sendCommand(core::kBroadcast, protocol::EncodeRequestGatewayParams());
}

void MainWindow::closeWindow() {
    close();
}

// The network-parameter actions: always broadcast, whatever the addressing line says.
void MainWindow::changeReaderSettings() {
    networkActions_.changeReaderSettings(readers());
}

void MainWindow::setCrossGatewayTargetHosts() {
    networkActions_.setCrossGatewayTargetHosts();
}

void MainWindow::setOldModelTargetHosts() {
    networkActions_.setOldModelTargetHosts();
}

// The way to the traffic log: a shortcut, and a slot others can connect to. Nothing of it shows
// in the window itself.
void MainWindow::addTrafficLogAction() {
    auto* const action = new QAction(tr("通信记录"), this);
    action->setObjectName(QStringLiteral("trafficLogAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, &MainWindow::openTrafficLog);
    addAction(action);
}

void MainWindow::openTrafficLog() {
    if (trafficLog_ == nullptr) {
        // A window of its own, owned by this one so that it closes with it.
        trafficLog_ = new TrafficLogWindow(session_.traffic(), journalPath_, this);
        emit trafficLogOpened(trafficLog_);
    }
    trafficLog_->show();
    trafficLog_->raise();
    trafficLog_->activateWindow();
}

// A refused send throws on to the general error display; the endpoint has logged it.
void MainWindow::sendCommand(const core::Ipv4Address& address,
                             std::span<const std::uint8_t> bytes) {
    session_.send(address, bytes);
}

void MainWindow::sendRequest(const protocol::Request& request) {
    if (!passes(request.refused)) {
        return;
    }
    sendCommand(request.outgoing.address, request.outgoing.bytes);
}

void MainWindow::soundBuzzer() {
    sendRequest(protocol::BeepRequest(addressingLine(), listPosition(*c_.buzzerSoundCombo)));
}

void MainWindow::switchRelay(protocol::RelayAction action) {
    sendRequest(protocol::RelayRequest(addressingLine(), action, listPosition(*c_.relayCombo),
                                       Utf8(c_.relayTimeEdit->text())));
}

void MainWindow::switchRelayOn() {
    switchRelay(protocol::RelayAction::Open);
}

void MainWindow::switchRelayOff() {
    switchRelay(protocol::RelayAction::Close);
}

void MainWindow::showText(protocol::TextLayout layout) {
    sendRequest(protocol::ShowTextRequest(addressingLine(), layout, c_.displaySoundBox->isChecked(),
                                          listPosition(*c_.displaySoundCombo),
                                          Utf8(c_.displayTextEdit->text())));
}

void MainWindow::showTwoLineText() {
    showText(protocol::TextLayout::TwoLine);
}

void MainWindow::showFourLineText() {
    showText(protocol::TextLayout::FourLine);
}

void MainWindow::showFourLineTextLegacy() {
    showText(protocol::TextLayout::FourLineLegacy);
}

void MainWindow::storeTwoLineTexts() {
    sendRequest(protocol::StandbyTextsRequest(
        addressingLine(), protocol::DisplayKind::TwoLine, Utf8(c_.powerOnEdit->text()),
        Utf8(c_.twoLineStandbyEdit->text()), keys_.writeGuard));
}

void MainWindow::storeFourLineTexts() {
    sendRequest(protocol::StandbyTextsRequest(
        addressingLine(), protocol::DisplayKind::FourLine, Utf8(c_.powerOnEdit->text()),
        Utf8(c_.fourLineStandbyEdit->text()), keys_.writeGuard));
}

void MainWindow::takeComputerTime() {
    const std::array<QString, 6> texts = pcClockTexts(QDateTime::currentDateTime());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        c_.clockEdits[i]->setText(texts[i]);
    }
}

void MainWindow::readReaderClock() {
    sendRequest(protocol::ReadClockRequest(addressingLine()));
}

void MainWindow::setReaderClock() {
    core::ClockTexts clock;
    clock.year = Utf8(c_.clockEdits[0]->text());
    clock.month = Utf8(c_.clockEdits[1]->text());
    clock.day = Utf8(c_.clockEdits[2]->text());
    clock.hour = Utf8(c_.clockEdits[3]->text());
    clock.minute = Utf8(c_.clockEdits[4]->text());
    clock.second = Utf8(c_.clockEdits[5]->text());
    sendRequest(protocol::SetClockRequest(addressingLine(), clock, keys_.writeGuard));
}

void MainWindow::changeAdminPassword() {
    sendRequest(protocol::AdminPasswordRequest(addressingLine(), Utf8(c_.adminPasswordEdit->text()),
                                               keys_.writeGuard));
}

// The old endpoint is closed before the new one opens, so the port it held may be asked for
// again. When the new one cannot open, the console listens nowhere and UdpPort keeps the old
// value until a later change or adapter choice opens it again.
void MainWindow::changeHostPort() {
    const std::string text = Utf8(c_.hostPortEdit->text());
    if (!passes(core::CheckHostPort(text))) {
        return;
    }
    const std::uint16_t port = core::HostPortValue(text);
    std::string message;
    switch (session_.openAt(port, &message)) {
        case net::OpenResult::Opened: prompter_->showMessage(this, kPortChangedMessage); return;
        case net::OpenResult::AddressInUse:
            passes(core::CheckFailure{core::PortTakenMessage(text), core::Field::HostPort,
                                      core::FieldAction::SelectAll});
            return;
        case net::OpenResult::Failed:
            passes(core::CheckFailure{std::string(core::kWrongPortMessage), core::Field::HostPort,
                                      core::FieldAction::SelectAll});
            return;
    }
}

std::string MainWindow::machineText() const {
    return machineText_;
}

// Every text of a received datagram enters the window through these methods, and every one is
// made inert here: a reader's bytes in it (keys, a forged report) never act in a widget. The
// console's own parts of the texts hold no control character, so only the reader's change.
void MainWindow::showReport(const std::string& text) {
    c_.cardPanel->showReport(shownText(inertText(text)));
}

void MainWindow::showCardNumber(const std::string& text) {
    pending_.card = text;
}

void MainWindow::showBlockData(const std::string& text) {
    pending_.data = text;
}

void MainWindow::showCardStatus(const std::string& text) {
    pending_.status = text;
}

void MainWindow::showClock(const std::array<std::string, 6>& fields) {
    pending_.clock = fields;
}

void MainWindow::batchHandled() {
    showPending();
    // The counts go on screen with what was shown, in the same repaint; the timer's next
    // refresh is then a full period away.
    updateStatusLine();
    statusTimer_->start();
}

void MainWindow::showPending() {
    // Taken out first: a widget's own signal may bring the receive path back here.
    PendingShow shown = std::exchange(pending_, {});
    if (shown.card) {
        c_.cardPanel->showCardNumber(Text(inertText(std::move(*shown.card))));
    }
    if (shown.data) {
        c_.cardPanel->showBlockData(Text(inertText(std::move(*shown.data))));
    }
    if (shown.status) {
        c_.cardPanel->showStatus(shownText(inertText(std::move(*shown.status))));
    }
    if (shown.clock) {
        for (std::size_t i = 0; i < shown.clock->size(); ++i) {
            c_.clockEdits[i]->setText(Text(inertText(std::move((*shown.clock)[i]))));
        }
    }
    if (shown.readers.size() == 1) {
        c_.readerRows->addOrReplace(std::move(shown.readers.front()));
    } else if (!shown.readers.empty()) {
        c_.readerRows->addOrReplaceAll(std::move(shown.readers));
    }
}

void MainWindow::aimAt(std::size_t position) {
    const core::ReaderRow& row = readers().Row(position);
    if (const auto octets = OctetTexts(row[core::column::kReaderIp])) {
        for (std::size_t i = 0; i < octets->size(); ++i) {
            c_.destinationOctets[i]->setText((*octets)[i]);
        }
    }
    c_.machineNumberEdit->setText(Text(row[core::column::kMachineNo]).trimmed());
    c_.broadcastBox->setChecked(false);
}

void MainWindow::exportReaderList() {
    const QString path = chooseExportPath_(this);
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (!readerList_->exportCsv(path, &error)) {
        prompter_->showMessage(this, MainTexts::tr("导出失败：%1").arg(error));
    }
}

void MainWindow::addOrReplaceReader(const core::ReaderRow& row) {
    core::ReaderRow& kept = pending_.readers.emplace_back(row);
    for (std::string& column : kept) {
        column = inertText(std::move(column));
    }
}

void MainWindow::openMessage(const std::string& text, std::function<void()> closed) {
    // The window behind the box shows what came before it.
    showPending();
    prompter_->openMessage(this, Text(inertText(text)), std::move(closed));
}

}  // namespace t55::ui
