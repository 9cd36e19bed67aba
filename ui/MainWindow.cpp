// the console's main window MainWindow.
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "protocol/Discovery.h"
#include "protocol/Dispatch.h"
#include "ui/CheckFeedback.h"
#include "ui/ReaderTableModel.h"

namespace t55::ui {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

int ListPosition(const QComboBox& list) {
    return list.findText(list.currentText(), Qt::MatchExactly);
}

std::array<QString, 6> PcClockTexts(const QDateTime& now) {
    const QDate date = now.date();
    const QTime time = now.time();
    const auto two = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return {two(date.year() % 100), two(date.month()),  two(date.day()),
            two(time.hour()),       two(time.minute()), two(time.second())};
}

QString Memo1StartText() {
    return QString::fromUtf8(protocol::startText::kBlockData.data(),
                             static_cast<qsizetype>(protocol::startText::kBlockData.size()));
}

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent),
      c_(BuildMainWindowControls(this)),
      endpoint_(std::move(services.endpoint)),
      adapterList_(std::move(services.adapterList)),
      prompter_(services.prompter),
      keys_(std::move(services.keys)),
      lookups_(std::move(services.lookups)) {
    if (!endpoint_ || !prompter_ || !adapterList_) {
        throw std::invalid_argument("MainWindow needs an endpoint, an adapter list and a prompter");
    }
    endpoint_->SetReceiveCallback(
        [this](std::span<const std::uint8_t> datagram) { IdUDPServer1UDPRead(datagram); });

    connect(c_.ComboBox4, &QComboBox::activated, this,
            [this] { Handle([this] { ComboBox4Change(); }); });
    connect(c_.Button6, &QPushButton::clicked, this,
            [this] { Handle([this] { Button6Click(); }); });
    connect(c_.Button10, &QPushButton::clicked, this,
            [this] { Handle([this] { Button10Click(); }); });
    connect(c_.Button7, &QPushButton::clicked, this,
            [this] { Handle([this] { Button7Click(); }); });
    connect(c_.Button12, &QPushButton::clicked, this,
            [this] { Handle([this] { Button12Click(); }); });
    connect(c_.Button2, &QPushButton::clicked, this,
            [this] { Handle([this] { Button2Click(); }); });
    const std::pair<QPushButton*, void (MainWindow::*)()> commands[] = {
        {c_.Button8, &MainWindow::Button8Click},   {c_.Button1, &MainWindow::Button1Click},
        {c_.Button3, &MainWindow::Button3Click},   {c_.Button4, &MainWindow::Button4Click},
        {c_.Button11, &MainWindow::Button11Click}, {c_.Button14, &MainWindow::Button14Click},
        {c_.Button18, &MainWindow::Button18Click}, {c_.Button23, &MainWindow::Button23Click},
        {c_.Button20, &MainWindow::Button20Click}, {c_.Button21, &MainWindow::Button21Click},
        {c_.Button22, &MainWindow::Button22Click}, {c_.Button24, &MainWindow::Button24Click},
        {c_.Button13, &MainWindow::Button13Click},
    };
    for (const auto& [button, handler] : commands) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { Handle([this, handler] { (this->*handler)(); }); });
    }
    c_.Edit13->setText(Text(keys_.adminPassword));
    ConnectCardPanel();
    ConnectNetParams();

    FormCreate();
}

MainWindow::~MainWindow() {
    // The endpoint goes with the window; no datagram may reach a half-destroyed window.
    endpoint_->SetReceiveCallback(nullptr);
}

void MainWindow::FormCreate() {
    try {
        const std::vector<net::TAdapterInfo> adapters = adapterList_();
        if (adapters.empty()) {
            throw std::runtime_error("no network adapter");
        }
        c_.ComboBox4->clear();
        for (const net::TAdapterInfo& adapter : adapters) {
            c_.ComboBox4->addItem(Text(adapter.IpAddress));
        }
        // Selecting from here does not rebind: only the operator's pick does (activated).
        c_.ComboBox4->setCurrentIndex(c_.ComboBox4->count() - 1);
    } catch (...) {
        FailStartup(kAdapterFailureMessage);
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_ && !startupFailed_) {
        shown_ = true;
        Handle([this] { FormShow(); });
    }
}

const core::ReaderTable& MainWindow::Readers() const {
    return c_.ListView1Rows->Table();
}

core::Addressing MainWindow::AddressingLine() const {
    core::Addressing line;
    line.broadcast = c_.CheckBox1->isChecked();
    line.octets = {Utf8(c_.Edit3->text()), Utf8(c_.Edit4->text()), Utf8(c_.Edit5->text()),
                   Utf8(c_.Edit6->text())};
    line.machine = Utf8(c_.Edit2->text());
    return line;
}

bool MainWindow::Passes(const core::CheckResult& result) {
    return ui::Passes(*prompter_, this, result, *this);
}

void MainWindow::FormShow() {
    c_.ListView1Rows->Clear();
    udpPort_ = protocol::kDefaultUdpPort;
    std::string message;
    switch (endpoint_->OpenEndpoint(protocol::kDefaultUdpPort, &message)) {
        case net::OpenResult::Opened: break;
        case net::OpenResult::AddressInUse: FailStartup(kPortTakenMessage); return;
        case net::OpenResult::Failed: throw std::runtime_error(message);
    }
    c_.Memo1->setPlainText(Memo1StartText());
}

void MainWindow::FailStartup(const QString& message) {
    startupFailed_ = true;
    prompter_->ShowMessage(this, message);
    // Closing from inside creation or showing is left to the event loop, which then ends.
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::ComboBox4Change() {
    endpoint_->BindToAdapter(c_.ComboBox4->currentText().toStdString());
}

void MainWindow::Button6Click() {
    c_.ListView1Rows->Clear();
}

void MainWindow::Button10Click() {
    if (Readers().Selected() == nullptr) {
        prompter_->ShowMessage(this, QStringLiteral("请先选择需要删除的行"));
        return;
    }
    if (prompter_->Confirm(this, QStringLiteral("是否删除有记录?"), QStringLiteral("警告"))) {
        c_.ListView1Rows->DeleteSelected();
    }
}

// The searches go to every reader on the adapter's network, whatever the addressing line says.
void MainWindow::Button7Click() {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_), protocol::EncodeSearchReaders());
}

void MainWindow::Button12Click() {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_),
                            protocol::EncodeRequestGatewayParams());
}

void MainWindow::Button2Click() {
    close();
}

void MainWindow::SendRequest(const protocol::Request& request) {
    if (!Passes(request.refused)) {
        return;
    }
    endpoint_->SendDatagram(request.outgoing.address, static_cast<std::uint16_t>(udpPort_),
                            request.outgoing.bytes);
}

void MainWindow::Button8Click() {
    SendRequest(protocol::BeepRequest(AddressingLine(), ListPosition(*c_.ComboBox1)));
}

void MainWindow::SwitchRelay(protocol::RelayAction action) {
    SendRequest(protocol::RelayRequest(AddressingLine(), action, ListPosition(*c_.ComboBox3),
                                       Utf8(c_.Edit7->text())));
}

void MainWindow::Button1Click() {
    SwitchRelay(protocol::RelayAction::Open);
}

void MainWindow::Button3Click() {
    SwitchRelay(protocol::RelayAction::Close);
}

void MainWindow::ShowText(protocol::TextLayout layout) {
    SendRequest(protocol::ShowTextRequest(AddressingLine(), layout, c_.CheckBox2->isChecked(),
                                          ListPosition(*c_.ComboBox2), Utf8(c_.Edit8->text())));
}

void MainWindow::Button4Click() {
    ShowText(protocol::TextLayout::TwoLine);
}

void MainWindow::Button11Click() {
    ShowText(protocol::TextLayout::FourLine);
}

void MainWindow::Button14Click() {
    ShowText(protocol::TextLayout::FourLineLegacy);
}

void MainWindow::Button18Click() {
    SendRequest(protocol::StandbyTextsRequest(AddressingLine(), protocol::DisplayKind::TwoLine,
                                              Utf8(c_.Edit10->text()), Utf8(c_.Edit11->text()),
                                              keys_.writeGuard));
}

void MainWindow::Button23Click() {
    SendRequest(protocol::StandbyTextsRequest(AddressingLine(), protocol::DisplayKind::FourLine,
                                              Utf8(c_.Edit10->text()), Utf8(c_.Edit9->text()),
                                              keys_.writeGuard));
}

void MainWindow::Button20Click() {
    const std::array<QString, 6> texts = PcClockTexts(QDateTime::currentDateTime());
    QLineEdit* const edits[] = {c_.Edit19, c_.Edit20, c_.Edit21, c_.Edit23, c_.Edit24, c_.Edit25};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        edits[i]->setText(texts[i]);
    }
}

void MainWindow::Button21Click() {
    SendRequest(protocol::ReadClockRequest(AddressingLine()));
}

void MainWindow::Button22Click() {
    core::ClockTexts clock;
    clock.year = Utf8(c_.Edit19->text());
    clock.month = Utf8(c_.Edit20->text());
    clock.day = Utf8(c_.Edit21->text());
    clock.hour = Utf8(c_.Edit23->text());
    clock.minute = Utf8(c_.Edit24->text());
    clock.second = Utf8(c_.Edit25->text());
    SendRequest(protocol::SetClockRequest(AddressingLine(), clock, keys_.writeGuard));
}

void MainWindow::Button24Click() {
    SendRequest(protocol::AdminPasswordRequest(AddressingLine(), Utf8(c_.Edit13->text()),
                                               keys_.writeGuard));
}

// The old endpoint is closed before the new one opens, so the port it held may be asked for
// again. When the new one cannot open, the console listens nowhere and UdpPort keeps the old
// value until a later change or adapter choice opens it again.
void MainWindow::Button13Click() {
    const std::string text = Utf8(c_.Edit12->text());
    if (!Passes(core::CheckHostPort(text))) {
        return;
    }
    const std::uint16_t port = core::HostPortValue(text);
    std::string message;
    switch (endpoint_->OpenEndpoint(port, &message)) {
        case net::OpenResult::Opened:
            udpPort_ = port;
            prompter_->ShowMessage(this, kPortChangedMessage);
            return;
        case net::OpenResult::AddressInUse:
            Passes(core::CheckFailure{core::PortTakenMessage(text), core::Field::HostPort,
                                      core::FieldAction::SelectAll});
            return;
        case net::OpenResult::Failed:
            Passes(core::CheckFailure{std::string(core::kWrongPortMessage), core::Field::HostPort,
                                      core::FieldAction::SelectAll});
            return;
    }
}

void MainWindow::IdUDPServer1UDPRead(std::span<const std::uint8_t> datagram) {
    try {
        protocol::DecodeInputs inputs;
        inputs.machineText = c_.Edit2->text().toStdString();
        inputs.udpPort = static_cast<std::uint16_t>(udpPort_);
        const protocol::Dispatched dispatched =
            protocol::DispatchDatagram(datagram, state_, inputs);
        ApplyEffects(dispatched.effects, *this);
    } catch (...) {
        // A failure while a datagram is handled abandons it silently.
    }
}

void MainWindow::SetReportText(const std::string& text) {
    pendingReport_ = Text(text);
    if (!reportFlushQueued_) {
        reportFlushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            reportFlushQueued_ = false;
            FlushReport();
        });
    }
}

void MainWindow::FlushReport() {
    if (pendingReport_) {
        c_.Memo2->setPlainText(*std::exchange(pendingReport_, std::nullopt));
    }
}

void MainWindow::SetCardText(const std::string& text) {
    c_.Edit1->setText(Text(text));
}

void MainWindow::SetDataText(const std::string& text) {
    c_.Memo1->setPlainText(Text(text));
}

void MainWindow::SetStatusText(const std::string& text) {
    c_.Label2->setText(Text(text));
}

void MainWindow::SetClockTexts(const std::array<std::string, 6>& fields) {
    QLineEdit* const edits[] = {c_.Edit19, c_.Edit20, c_.Edit21, c_.Edit23, c_.Edit24, c_.Edit25};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        edits[i]->setText(Text(fields[i]));
    }
}

void MainWindow::AddOrReplaceReader(const std::array<std::string, 12>& row) {
    c_.ListView1Rows->AddOrReplace(row);
}

void MainWindow::ShowMessage(const std::string& text) {
    FlushReport();
    prompter_->ShowMessage(this, Text(text));
}

void MainWindow::Send(const std::string& address, std::uint16_t port,
                  std::span<const std::uint8_t> bytes) {
    endpoint_->SendDatagram(address, port, bytes);
}

}  // namespace t55::ui
