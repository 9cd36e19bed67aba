// The status line of the main window.
#include "ui/StatusLine.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace t55::ui {

namespace {

// Lays out one row of labels, a filter field and two buttons, and turns a snapshot of counters
// into the text they show. statusText and adapterStateText depend on their argument alone;
// showFigures calls both and touches a label only when its text has changed, so frequent calls
// cost little. The filter field and the buttons do no work themselves: their signals are passed on
// as the line's own for others to act on.
struct StatusTexts {
    Q_DECLARE_TR_FUNCTIONS(StatusTexts)
};

QString Count(std::uint64_t value) {
    return QString::number(value);
}

// Whole mebibytes are shown as MiB, all else as KiB rounded down: 2097152 gives "2 MiB", 1572864
// gives "1536 KiB" and 1000 gives "0 KiB".
QString BufferText(int bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    }
    return QStringLiteral("%1 KiB").arg(bytes / 1024);
}

void SetPixelSize(QWidget* widget, int pixels) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

}  // namespace

// An empty result, for no state and for Untied, is what makes showFigures hide the label.
QString adapterStateText(std::optional<net::AdapterState> state) {
    if (!state) {
        return {};
    }
    switch (*state) {
        case net::AdapterState::Untied: return {};
        case net::AdapterState::Present: return StatusTexts::tr("网卡正常");
        case net::AdapterState::Gone: return StatusTexts::tr("网卡已断开，收发中断");
    }
    return {};
}

QString statusText(const StatusFigures& f) {
    QStringList parts;
    if (f.endpoint.open) {
        parts << StatusTexts::tr("本机 %1:%2")
                     .arg(QString::fromStdString(f.endpoint.address))
                     .arg(f.endpoint.port);
    } else {
        parts << StatusTexts::tr("端口未打开");
    }
    parts << StatusTexts::tr("收到 %1").arg(Count(f.datagramsReceived));
    parts << StatusTexts::tr("应答 %1").arg(Count(f.acksSent));
    parts << StatusTexts::tr("回复 %1").arg(Count(f.otherRepliesSent));
    parts << StatusTexts::tr("回复未发 %1").arg(Count(f.repliesNotSent));
    parts << StatusTexts::tr("发送失败 %1").arg(Count(f.sendsFailed));
    const std::uint64_t dropped =
        f.endpoint.droppedDatagrams + f.datagramsAbandoned + f.endpoint.kernelDroppedDatagrams;
    if (f.endpoint.kernelDroppedDatagrams == 0) {
        parts << StatusTexts::tr("丢弃 %1").arg(Count(dropped));
    } else {
        // The system's share apart: a full receive queue asks for another remedy than bad
        // datagrams do.
        parts << StatusTexts::tr("丢弃 %1（系统 %2）")
                     .arg(Count(dropped), Count(f.endpoint.kernelDroppedDatagrams));
    }
    parts << StatusTexts::tr("提示框 %1/%2").arg(f.boxesWaiting).arg(Count(f.boxesNotShown));
    if (f.endpoint.receiveBufferBytes > 0) {
        parts << StatusTexts::tr("接收缓冲 %1").arg(BufferText(f.endpoint.receiveBufferBytes));
    }
    return parts.join(QStringLiteral("  "));
}

QString statusToolTip() {
    return StatusTexts::tr(
        "收到：读卡器发来的数据报；应答：已发出的刷卡等报告的确认；回复：其它回复；"
        "回复未发：因地址或发送队列未发出的回复；发送失败：操作员命令未能发出；"
        "丢弃：未处理的数据报（过长、本机回声、处理失败），以及接收队列满时系统在读取前丢弃的"
        "（括号中的“系统”）；提示框：等待显示/未显示");
}

StatusLine::StatusLine(QWidget* parent)
    : QWidget(parent),
      demo_(new QLabel(StatusTexts::tr("演示模式"), this)),
      filter_(new QLineEdit(this)),
      count_(new QLabel(this)),
      export_(new QPushButton(StatusTexts::tr("导出CSV"), this)),
      message_(new QLabel(this)),
      figures_(new QLabel(this)),
      adapter_(new QLabel(this)),
      journal_(new QLabel(this)),
      log_(new QPushButton(StatusTexts::tr("通信记录 (Ctrl+L)"), this)) {
    SetPixelSize(this, 12);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 1, 11, 3);
    layout->setSpacing(8);

    QPalette marker = demo_->palette();
    marker.setColor(QPalette::Window, Qt::yellow);
    marker.setColor(QPalette::WindowText, Qt::red);
    demo_->setPalette(marker);
    demo_->setAutoFillBackground(true);
    QFont bold = demo_->font();
    bold.setBold(true);
    demo_->setFont(bold);
    demo_->setContentsMargins(4, 0, 4, 0);
    demo_->hide();

    filter_->setPlaceholderText(StatusTexts::tr("筛选读卡器（任一列）"));
    filter_->setClearButtonEnabled(true);
    filter_->setFixedWidth(170);
    export_->setToolTip(StatusTexts::tr("把列表中显示的行导出为CSV文件"));

    adapter_->hide();
    journal_->setTextFormat(Qt::PlainText);
    journal_->hide();

    message_->setTextFormat(Qt::PlainText);
    message_->setMinimumWidth(1);
    message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message_->hide();

    figures_->setTextFormat(Qt::PlainText);
    // Long counts are cut at the right rather than pushing the log button out of the window.
    figures_->setMinimumWidth(1);
    figures_->setToolTip(statusToolTip());

    layout->addWidget(demo_);
    layout->addWidget(filter_);
    layout->addWidget(count_);
    layout->addWidget(export_);
    layout->addSpacing(8);
    layout->addWidget(message_, 1);
    layout->addWidget(figures_, 1);
    layout->addWidget(adapter_);
    layout->addWidget(journal_);
    layout->addWidget(log_);

    connect(filter_, &QLineEdit::textChanged, this, &StatusLine::filterChanged);
    connect(log_, &QPushButton::clicked, this, &StatusLine::trafficLogRequested);
    connect(export_, &QPushButton::clicked, this, &StatusLine::exportRequested);
}

void StatusLine::showMessage(const QString& text) {
    message_->setText(text);
    message_->setToolTip(text);
    message_->setVisible(!text.isEmpty());
}

void StatusLine::showFigures(const StatusFigures& figures) {
    const QString text = statusText(figures);
    if (figures_->text() != text) {
        figures_->setText(text);
    }
    const QString adapter = adapterStateText(figures.endpoint.adapter);
    // Colour and weight change only with the state, and Gone has a text of its own, so comparing
    // texts is enough to know when to restyle.
    if (adapter_->text() != adapter) {
        adapter_->setText(adapter);
        adapter_->setVisible(!adapter.isEmpty());
        // A vanished adapter is why nothing arrives: it stands out.
        const bool gone = figures.endpoint.adapter == net::AdapterState::Gone;
        // Starts from the line's own palette and font, not the label's, so red and bold disappear
        // when the adapter returns.
        QPalette palette = this->palette();
        if (gone) {
            palette.setColor(QPalette::WindowText, Qt::red);
        }
        adapter_->setPalette(palette);
        QFont font = this->font();
        font.setBold(gone);
        adapter_->setFont(font);
    }
}

void StatusLine::showJournal(const QString& text, bool alarm) {
    const bool wasAlarm = journal_->property("alarm").toBool();
    if (journal_->text() == text && wasAlarm == alarm) {
        return;
    }
    journal_->setText(text);
    journal_->setToolTip(text);
    journal_->setVisible(!text.isEmpty());
    journal_->setProperty("alarm", alarm);
    QPalette palette = this->palette();
    if (alarm) {
        palette.setColor(QPalette::WindowText, Qt::red);
    }
    journal_->setPalette(palette);
    QFont font = this->font();
    font.setBold(alarm);
    journal_->setFont(font);
}

void StatusLine::showReaderCount(const QString& text) {
    if (count_->text() != text) {
        count_->setText(text);
    }
}

void StatusLine::setDemo(bool demo) {
    demo_->setVisible(demo);
}

bool StatusLine::demo() const {
    // isHidden tells what setDemo asked for even before the window is shown, when isVisible would
    // still be false.
    return !demo_->isHidden();
}

}  // namespace t55::ui
