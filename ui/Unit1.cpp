// Unit1: the console's main window TForm1.
#include "ui/Unit1.h"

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

// Runs the main window: buttons send datagrams through the endpoint, and a received datagram is
// dispatched into effects that the window carries out on its own controls. Construction checks the
// services, installs the receive callback, connects the buttons and fills the adapter list; the
// port is opened later, at the first show. A startup that fails sets a flag that keeps the opening
// from being tried and closes the window from the event loop. Operator actions run inside Handle,
// whereas datagrams have a catch-all of their own.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

}  // namespace

// 96 characters, the sixteen digits six times over; FormShow puts them in Memo1 once the port is
// open.
QString Memo1StartText() {
    return QStringLiteral("1234567890123456").repeated(6);
}

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent),
      c_(BuildTForm1Controls(this)),
      endpoint_(std::move(services.endpoint)),
      adapterList_(std::move(services.adapterList)),
      prompter_(services.prompter) {
    // The members are tested because the two function and endpoint services have been moved out of
    // the parameter. It must come before the callback is set and FormCreate calls the adapter
    // list. After a throw here the destructor does not run, so it can use endpoint_ without a
    // test.
    if (!endpoint_ || !prompter_ || !adapterList_) {
        throw std::invalid_argument("TForm1 needs an endpoint, an adapter list and a prompter");
    }
    // The callback holds `this`, which is why the destructor has to take it back.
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

    FormCreate();
}

TForm1::~TForm1() {
    // The endpoint goes with the window; no datagram may reach a half-destroyed window.
    endpoint_->SetReceiveCallback(nullptr);
}

// The throw for an empty list only jumps to the catch below, so every failure in here ends in
// FailStartup and the constructor still completes. On success the last adapter is chosen: index 2
// of three.
void TForm1::FormCreate() {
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

// Qt sends this each time the window appears again; shown_ lets FormShow run for the first only.
// It is set before the call, so a FormShow that fails is not repeated at the next show.
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_ && !startupFailed_) {
        shown_ = true;
        Handle([this] { FormShow(); });
    }
}

const core::ReaderTable& TForm1::Readers() const {
    return c_.ListView1Rows->Table();
}

core::Addressing TForm1::AddressingLine() const {
    core::Addressing line;
    line.broadcast = c_.CheckBox1->isChecked();
    line.octets = {Utf8(c_.Edit3->text()), Utf8(c_.Edit4->text()), Utf8(c_.Edit5->text()),
                   Utf8(c_.Edit6->text())};
    line.machine = Utf8(c_.Edit2->text());
    return line;
}

// The qualified name is needed: a plain Passes would find this member and hide the namespace's
// function.
bool TForm1::Passes(const core::CheckResult& result) {
    return ui::Passes(*prompter_, this, result, *this);
}

void TForm1::FormShow() {
    c_.ListView1Rows->Clear();
    udpPort_ = protocol::kDefaultUdpPort;
    std::string message;
    // A port in use ends the startup with its own message, while other failures are thrown with
    // the endpoint's text to the Handle around this call. In both cases Memo1 does not get its
    // starting text.
    switch (endpoint_->OpenEndpoint(protocol::kDefaultUdpPort, &message)) {
        case net::OpenResult::Opened: break;
        case net::OpenResult::AddressInUse: FailStartup(kPortTakenMessage); return;
        case net::OpenResult::Failed: throw std::runtime_error(message);
    }
    c_.Memo1->setPlainText(Memo1StartText());
}

void TForm1::FailStartup(const QString& message) {
    // Set before the message is shown, so that a show event arriving while the operator reads it
    // already finds the startup given up.
    startupFailed_ = true;
    prompter_->ShowMessage(this, message);
    // Closing from inside creation or showing is left to the event loop, which then ends.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::ComboBox4Change() {
    endpoint_->BindToAdapter(c_.ComboBox4->currentText().toStdString());
}

void TForm1::Button6Click() {
    c_.ListView1Rows->Clear();
}

void TForm1::Button10Click() {
    if (Readers().Selected() == nullptr) {
        prompter_->ShowMessage(this, QStringLiteral("请先选择需要删除的行"));
        return;
    }
    // No pointer from Selected is kept across the question; DeleteSelected goes by the selection
    // as it stands once the operator has agreed.
    if (prompter_->Confirm(this, QStringLiteral("是否删除有记录?"), QStringLiteral("警告"))) {
        c_.ListView1Rows->DeleteSelected();
    }
}

// The searches go to every reader on the adapter's network, whatever the addressing line says.
void TForm1::Button7Click() {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_), protocol::EncodeSearchReaders());
}

void TForm1::Button12Click() {
    endpoint_->SendDatagram(std::string(core::kBroadcastAddress),
                            static_cast<std::uint16_t>(udpPort_),
                            protocol::EncodeRequestGatewayParams());
}

void TForm1::Button2Click() {
    close();
}

// Edit2 is read for each datagram, so an edit counts from the next one on. state_ lives on between
// datagrams, and ApplyEffects calls back into the setters below, ShowMessage and Send.
void TForm1::IdUDPServer1UDPRead(std::span<const std::uint8_t> datagram) {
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

// Keeps the newest text and leaves Memo2 to the event loop's next turn. Of three reports arriving
// before that, the first queues the flush, the others only replace the text, and Memo2 is filled
// once, with the third.
void TForm1::SetReportText(const std::string& text) {
    pendingReport_ = Text(text);
    if (!reportFlushQueued_) {
        reportFlushQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            reportFlushQueued_ = false;
            FlushReport();
        });
    }
}

// exchange empties pendingReport_ while handing its text over. When ShowMessage has flushed early,
// the flush still queued therefore finds nothing and leaves Memo2 alone.
void TForm1::FlushReport() {
    if (pendingReport_) {
        c_.Memo2->setPlainText(*std::exchange(pendingReport_, std::nullopt));
    }
}

void TForm1::SetCardText(const std::string& text) {
    c_.Edit1->setText(Text(text));
}

void TForm1::SetDataText(const std::string& text) {
    c_.Memo1->setPlainText(Text(text));
}

void TForm1::SetStatusText(const std::string& text) {
    c_.Label2->setText(Text(text));
}

void TForm1::SetClockTexts(const std::array<std::string, 6>& fields) {
    // In the order of the fields; the numbering skips Edit22, so an edit cannot be worked out from
    // the index.
    QLineEdit* const edits[] = {c_.Edit19, c_.Edit20, c_.Edit21, c_.Edit23, c_.Edit24, c_.Edit25};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        edits[i]->setText(Text(fields[i]));
    }
}

void TForm1::AddOrReplaceReader(const std::array<std::string, 12>& row) {
    c_.ListView1Rows->AddOrReplace(row);
}

void TForm1::ShowMessage(const std::string& text) {
    // A report still waiting is written first, so the operator does not read the message beside an
    // older report.
    FlushReport();
    prompter_->ShowMessage(this, Text(text));
}

void TForm1::Send(const std::string& address, std::uint16_t port,
                  std::span<const std::uint8_t> bytes) {
    endpoint_->SendDatagram(address, port, bytes);
}

}  // namespace t55::ui
