// The traffic log as a table.
#include "ui/TrafficLogModel.h"

#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "core/TimeText.h"
#include "protocol/CommandText.h"
#include "protocol/Dispatch.h"
#include "protocol/Peripherals.h"
#include "ui/InertText.h"

namespace t55::ui {

namespace {

using session::TrafficDirection;
using session::TrafficEntry;
using session::TrafficFate;

// The context here must equal the one in the QT_TRANSLATE_NOOP marks around the callers' literals.
// Those marks let the translation tools find the texts, since this function is handed a mere
// pointer.
QString Tr(const char* text) {
    return QCoreApplication::translate("TrafficLog", text);
}

// The length is passed explicitly, so a zero byte inside the text does not cut it short.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Pads to two digits and writes capitals: 10 gives "0A".
QString CodeText(std::uint8_t code) {
    return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

// Picks the wording by the effect's type at compile time. The assertion in the last branch stops
// the build when the variant gains a type without a branch here.
QString EffectText(const protocol::Effect& effect) {
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, protocol::ReportEffect>) {
                return Utf8(e.text);
            } else if constexpr (std::is_same_v<E, protocol::CardEffect>) {
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "卡号 ")) + Utf8(e.text);
            } else if constexpr (std::is_same_v<E, protocol::DataEffect>) {
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "数据 ")) + Utf8(e.text);
            } else if constexpr (std::is_same_v<E, protocol::StatusEffect>) {
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "状态 ")) + Utf8(e.text);
            } else if constexpr (std::is_same_v<E, protocol::ClockEffect>) {
                const auto& f = e.fields;
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "时钟 ")) +
                       Utf8(f[0] + "-" + f[1] + "-" + f[2] + " " + f[3] + ":" + f[4] + ":" + f[5]);
            } else if constexpr (std::is_same_v<E, protocol::ReaderEffect>) {
                QStringList columns;
                for (const std::string& column : e.columns) {
                    columns << Utf8(column);
                }
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "读卡器 ")) +
                       columns.join(QLatin1Char(' '));
            } else if constexpr (std::is_same_v<E, protocol::MessageEffect>) {
                return Tr(QT_TRANSLATE_NOOP("TrafficLog", "消息 ")) + Utf8(e.text);
            } else {
                // A reply is an entry of its own, right after this one.
                static_assert(std::is_same_v<E, protocol::SendEffect>);
                // TrafficContentText() skips empty texts, so a reply leaves no trace in the
                // content of the datagram it answers.
                return {};
            }
        },
        effect);
}

}  // namespace

QString TrafficTimeText(const TrafficEntry& entry) {
    // A search formats every entry kept, and asking the time zone for each costs most of it:
    // the offset is asked once a quarter of an hour of the entries' times, the time zones'
    // changes falling on such a boundary.
    constexpr std::int64_t kBucketMs = 15 * 60 * 1000;
    static thread_local std::int64_t cachedBucket = std::numeric_limits<std::int64_t>::min();
    static thread_local std::int64_t cachedOffsetMs = 0;
    const std::int64_t ms = entry.msSinceEpoch;
    const std::int64_t bucket = ms >= 0 ? ms / kBucketMs : (ms - kBucketMs + 1) / kBucketMs;
    if (bucket != cachedBucket) {
        cachedBucket = bucket;
        cachedOffsetMs =
            std::int64_t{QDateTime::fromMSecsSinceEpoch(bucket * kBucketMs).offsetFromUtc()} * 1000;
    }
    return QString::fromLatin1(
        core::OffsetTextOfMs(ms, static_cast<int>(cachedOffsetMs / 60'000)).c_str());
}

QString TrafficDirectionText(const TrafficEntry& entry) {
    if (entry.direction == TrafficDirection::Received) {
        return Tr(QT_TRANSLATE_NOOP("TrafficLog", "接收"));
    }
    return entry.reply ? Tr(QT_TRANSLATE_NOOP("TrafficLog", "发送(应答)"))
                       : Tr(QT_TRANSLATE_NOOP("TrafficLog", "发送"));
}

// A sent entry shows the address text it was sent to, a received one its peer's address; the port
// comes from peer in both cases.
QString TrafficPeerText(const TrafficEntry& entry) {
    const QString address = entry.direction == TrafficDirection::Received
                                ? Utf8(entry.peer.address.Text())
                                : Utf8(entry.sentTo);
    return address + QLatin1Char(':') + QString::number(entry.peer.port);
}

QString TrafficKindName(const TrafficEntry& entry) {
    if (entry.bytes.empty()) {
        return {};
    }
    const bool sent = entry.direction == TrafficDirection::Sent;
    const std::uint8_t code = entry.bytes[0];
    if (sent ? protocol::CommandRowOf(code) == nullptr : protocol::ReportRowOf(code) == nullptr) {
        return {};
    }
    const std::string_view name =
        sent ? protocol::CommandKindName(code) : protocol::ReportKindName(code);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The table's form of the name, with the first byte added: an unknown datagram starting with 0x0A
// reads "未知 (0A)". An empty one has no code to show and gets a word of its own.
QString TrafficKindText(const TrafficEntry& entry) {
    if (entry.bytes.empty()) {
        return Tr(QT_TRANSLATE_NOOP("TrafficLog", "空"));
    }
    QString name = TrafficKindName(entry);
    if (name.isEmpty()) {
        name = Tr(QT_TRANSLATE_NOOP("TrafficLog", "未知"));
    }
    return name + QStringLiteral(" (") + CodeText(entry.bytes[0]) + QLatin1Char(')');
}

// A sent entry is described from its bytes, a received one from the effects its handling left in
// the log.
QString TrafficContentText(const TrafficEntry& entry) {
    if (entry.direction == TrafficDirection::Sent) {
        return Utf8(protocol::DescribeCommand(entry.bytes, entry.sentTo));
    }
    QStringList parts;
    for (const protocol::Effect& effect : entry.effects) {
        QString text = EffectText(effect);
        // Skipping empty texts keeps the separator from appearing twice or at an end. An entry
        // whose sole effect is a reply ends up with empty content.
        if (!text.isEmpty()) {
            parts << std::move(text);
        }
    }
    return parts.join(Tr(QT_TRANSLATE_NOOP("TrafficLog", "；")));
}

QString TrafficMarkText(const TrafficEntry& entry) {
    const QString failure = Utf8(entry.failure);
    switch (entry.fate) {
        case TrafficFate::Handled:
        case TrafficFate::Sent: return {};
        case TrafficFate::Abandoned:
            return failure.isEmpty() ? Tr(QT_TRANSLATE_NOOP("TrafficLog", "处理中止"))
                                     : Tr(QT_TRANSLATE_NOOP("TrafficLog", "处理中止：")) + failure;
        case TrafficFate::DroppedOwnEcho:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "已丢弃：本机发出的数据报"));
        case TrafficFate::DroppedOversize:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "已丢弃：超长（%1 字节）"))
                .arg(static_cast<qulonglong>(entry.size));
        case TrafficFate::ReplyRefusedAddress:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "未应答：地址不是读卡器的地址"));
        case TrafficFate::ReplyDroppedFullQueue:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "未应答：发送队列已满"));
        case TrafficFate::ReplyDroppedUnresolved:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "未应答：对方未回应地址解析"));
        case TrafficFate::SendFailed:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "发送失败：")) + failure;
        case TrafficFate::ReplyWithheld:
            return Tr(QT_TRANSLATE_NOOP("TrafficLog", "未应答：记录失败"));
    }
    return {};
}

QString TrafficHexText(const TrafficEntry& entry) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    // Three characters a byte plus two for a possible ellipsis, enough to build the text without
    // growing it: {0x5A, 0x0F} needs 5, 8 are reserved.
    text.reserve(static_cast<qsizetype>(entry.bytes.size() * 3 + 2));
    for (const std::uint8_t byte : entry.bytes) {
        if (!text.isEmpty()) {
            text += QLatin1Char(' ');
        }
        text += QLatin1Char(kDigits[byte >> 4]);
        text += QLatin1Char(kDigits[byte & 0x0F]);
    }
    // Shows that the datagram was longer than the bytes listed.
    if (entry.bytes.size() < entry.size) {
        text += QStringLiteral(" …");
    }
    return text;
}

QStringList TrafficKindNames() {
    QStringList names;
    for (const protocol::ReportRow& row : protocol::kReportRows) {
        names << QString::fromLatin1(row.kind.data(), static_cast<qsizetype>(row.kind.size()));
    }
    names.sort();
    QStringList commands;
    for (const protocol::CommandRow& row : protocol::kCommandRows) {
        commands << QString::fromLatin1(row.kind.data(), static_cast<qsizetype>(row.kind.size()));
    }
    commands.sort();
    return names + commands;
}

// The conditions that are set must all hold; one left empty lets everything through.
bool TrafficFilter::matches(const TrafficEntry& entry) const {
    // The cheap tests first: most entries of a burst fail on the address or the kind.
    if (reader && entry.peer.address != *reader) {
        return false;
    }
    if (!kind.isEmpty() && TrafficKindName(entry) != kind) {
        return false;
    }
    if (search.isEmpty()) {
        return true;
    }
    // All seven texts are built before the first is compared, which makes this the costly step.
    // The search ignores case, so "5a" finds the byte 5A, but bytes in a row must be typed with
    // the spaces between them.
    for (const QString& text :
         {TrafficContentText(entry), TrafficPeerText(entry), TrafficKindText(entry),
          TrafficMarkText(entry), TrafficHexText(entry), TrafficDirectionText(entry),
          TrafficTimeText(entry)}) {
        if (text.contains(search, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// taken_ is the sequence number to look at next. Starting it at the oldest entry kept makes this
// first refresh() take in the log's existing contents.
TrafficLogModel::TrafficLogModel(session::TrafficLog& log, QObject* parent)
    : QAbstractTableModel(parent), log_(log), taken_(log.firstSequence()) {
    refresh();
}

int TrafficLogModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below a cell, so a valid parent gets 0; the same holds for columns.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrafficLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Throws std::out_of_range both for a row outside the table and for an entry the log has dropped
// since the last refresh(). entryKept() tests for both beforehand. The reference is to the log's
// own entry, not to a copy held here.
const TrafficEntry& TrafficLogModel::entryAt(int row) const {
    const TrafficEntry* const entry = log_.find(rows_.at(static_cast<std::size_t>(row)));
    if (entry == nullptr) {
        throw std::out_of_range("traffic log row no longer kept");
    }
    return *entry;
}

bool TrafficLogModel::entryKept(int row) const {
    return row >= 0 && row < rowCount() &&
           log_.find(rows_[static_cast<std::size_t>(row)]) != nullptr;
}

QVariant TrafficLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const TrafficEntry* const entry = log_.find(rows_[static_cast<std::size_t>(index.row())]);
    if (entry == nullptr) {
        return {};  // gone from the log since the last refresh
    }
    if (role == Qt::ForegroundRole) {
        return session::IsMarked(entry->fate) ? QVariant(QColor(Qt::red)) : QVariant();
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    // The texts of a datagram carry a reader's bytes: shown inert. The time, the direction and
    // the hex are the console's own.
    switch (index.column()) {
        case Time: return TrafficTimeText(*entry);
        case Direction: return TrafficDirectionText(*entry);
        case Peer: return inertText(TrafficPeerText(*entry));
        case Kind: return inertText(TrafficKindText(*entry));
        case Content: return inertText(TrafficContentText(*entry));
        case Mark: return inertText(TrafficMarkText(*entry));
        case Hex: return TrafficHexText(*entry);
        default: return {};
    }
}

QVariant TrafficLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Row headers and other roles get Qt's default treatment.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return TrafficColumnCaption(section);
}

// Shared by the table header and the CSV export, so both carry the same captions. An unknown
// column gives an empty text.
QString TrafficColumnCaption(int column) {
    switch (column) {
        case TrafficLogModel::Time: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "时间"));
        case TrafficLogModel::Direction: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "方向"));
        case TrafficLogModel::Peer: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "地址:端口"));
        case TrafficLogModel::Kind: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "类型"));
        case TrafficLogModel::Content: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "内容"));
        case TrafficLogModel::Mark: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "标记"));
        case TrafficLogModel::Hex: return Tr(QT_TRANSLATE_NOOP("TrafficLog", "十六进制"));
        default: return {};
    }
}

// Brings the rows in line with the log. rows_ holds sequence numbers in ascending order, not
// entries, so dropped ones are always at the front.
void TrafficLogModel::refresh() {
    // Rows of entries the log has let go of go first, all at once.
    std::size_t gone = 0;
    // With rows 3, 5, 8 and a log that now starts at 6, gone becomes 2 and rows 0 to 1 are
    // removed.
    while (gone < rows_.size() && rows_[gone] < log_.firstSequence()) {
        ++gone;
    }
    if (gone > 0) {
        // Qt wants the last row inclusive, hence the -1, and wants the announcement before rows_
        // changes, so that views can adjust their selections.
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    // A pause stops new rows but not the removal above. taken_ stays where it is and marks the
    // point to resume from.
    if (paused_) {
        return;
    }
    // The log may have dropped entries during a pause before they were looked at. Without this
    // step find() would return null for them and the loop would dereference it.
    taken_ = std::max(taken_, log_.firstSequence());
    std::deque<std::uint64_t> added;
    // taken_ also moves past entries the filter rejects, so later refreshes do not test them
    // again.
    for (; taken_ < log_.nextSequence(); ++taken_) {
        if (filter_.empty() || filter_.matches(*log_.find(taken_))) {
            added.push_back(taken_);
        }
    }
    // With nothing added, the range announced below would end before it starts, which Qt does not
    // allow.
    if (added.empty()) {
        return;
    }
    const int first = rowCount();
    // With 10 rows present and 3 added this announces rows 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    rows_.insert(rows_.end(), added.begin(), added.end());
    endInsertRows();
}

void TrafficLogModel::setPaused(bool paused) {
    paused_ = paused;
    if (!paused_) {
        // Catches up at once with what arrived during the pause, as far as the log still has it.
        refresh();
    }
}

// A new filter can change rows anywhere, so the table is rebuilt from the log under a model reset;
// views lose their selection and current cell by it.
void TrafficLogModel::setFilter(TrafficFilter filter) {
    filter_ = std::move(filter);
    beginResetModel();
    rows_.clear();
    // What is shown while paused stays as it was: the kept entries up to the pause.
    const std::uint64_t end =
        paused_ ? std::max(taken_, log_.firstSequence()) : log_.nextSequence();
    // Paused with taken_ at 120 and a log holding 100 to 149, this goes up to 119; not paused, it
    // goes up to 149.
    for (std::uint64_t sequence = log_.firstSequence(); sequence < end; ++sequence) {
        if (filter_.empty() || filter_.matches(*log_.find(sequence))) {
            rows_.push_back(sequence);
        }
    }
    // The next refresh() continues exactly where the loop stopped, so no entry is shown twice or
    // passed over.
    taken_ = end;
    endResetModel();
}

// Empties the log itself, not just this view of it. The filter and the pause stay in force.
void TrafficLogModel::clear() {
    beginResetModel();
    // Done between the reset calls, so views are told to discard their rows before the entries
    // behind them go.
    log_.clear();
    rows_.clear();
    // Set from the log after clearing, so the model follows whatever number the log gives its next
    // entry.
    taken_ = log_.nextSequence();
    endResetModel();
}

}  // namespace t55::ui
