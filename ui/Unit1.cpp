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
#include <QTableWidget>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "protocol/Dispatch.h"

namespace t55::ui {

namespace {

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The reader table's key: the factory serial column.
constexpr int kSerialColumn = 10;

}  // namespace

QString Memo1StartText() {
    return QStringLiteral("1234567890123456").repeated(6);
}

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent),
      c_(BuildTForm1Controls(this)),
      endpoint_(std::move(services.endpoint)),
      adapterList_(std::move(services.adapterList)),
      prompter_(services.prompter) {
    if (!endpoint_ || !prompter_ || !adapterList_) {
        throw std::invalid_argument("TForm1 needs an endpoint, an adapter list and a prompter");
    }
    endpoint_->SetReceiveCallback(
        [this](std::span<const std::uint8_t> datagram) { IdUDPServer1UDPRead(datagram); });

    connect(c_.ComboBox4, &QComboBox::activated, this,
            [this] { Handle([this] { ComboBox4Change(); }); });
    connect(c_.Button2, &QPushButton::clicked, this,
            [this] { Handle([this] { Button2Click(); }); });

    FormCreate();
}

TForm1::~TForm1() {
    // The endpoint goes with the window; no datagram may reach a half-destroyed window.
    endpoint_->SetReceiveCallback(nullptr);
}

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

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_ && !startupFailed_) {
        shown_ = true;
        Handle([this] { FormShow(); });
    }
}

void TForm1::FormShow() {
    c_.ListView1->setRowCount(0);
    udpPort_ = protocol::kDefaultUdpPort;
    std::string message;
    switch (endpoint_->OpenEndpoint(protocol::kDefaultUdpPort, &message)) {
        case net::OpenResult::Opened: break;
        case net::OpenResult::AddressInUse: FailStartup(kPortTakenMessage); return;
        case net::OpenResult::Failed: throw std::runtime_error(message);
    }
    c_.Memo1->setPlainText(Memo1StartText());
}

void TForm1::FailStartup(const QString& message) {
    startupFailed_ = true;
    prompter_->ShowMessage(this, message);
    // Closing from inside creation or showing is left to the event loop, which then ends.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::ComboBox4Change() {
    endpoint_->BindToAdapter(c_.ComboBox4->currentText().toStdString());
}

void TForm1::Button2Click() {
    close();
}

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
    QLineEdit* const edits[] = {c_.Edit19, c_.Edit20, c_.Edit21, c_.Edit23, c_.Edit24, c_.Edit25};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        edits[i]->setText(Text(fields[i]));
    }
}

void TForm1::AddOrReplaceReader(const std::array<std::string, 12>& row) {
    QTableWidget* const list = c_.ListView1;
    const QString serial = Text(row[kSerialColumn]);
    for (int r = 0; r < list->rowCount(); ++r) {
        const QTableWidgetItem* item = list->item(r, kSerialColumn);
        if (item != nullptr && item->text() == serial) {
            list->removeRow(r);
            break;
        }
    }
    const int at = list->rowCount();
    list->insertRow(at);
    for (std::size_t column = 0; column < row.size(); ++column) {
        list->setItem(at, static_cast<int>(column), new QTableWidgetItem(Text(row[column])));
    }
}

void TForm1::ShowMessage(const std::string& text) {
    FlushReport();
    prompter_->ShowMessage(this, Text(text));
}

void TForm1::Send(const std::string& address, std::uint16_t port,
                  std::span<const std::uint8_t> bytes) {
    endpoint_->SendDatagram(address, port, bytes);
}

}  // namespace t55::ui
