// The traffic log over the journal, and the worker that reads it.
#include "ui/JournalLogModel.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cctype>

#include "core/Ipv4Address.h"
#include "protocol/Codes.h"
#include "protocol/Dispatch.h"
#include "protocol/Peripherals.h"
#include "ui/InertText.h"
#include "ui/TrafficLogExport.h"

namespace t55::ui {

namespace {

using session::TrafficDirection;
using session::TrafficFate;

constexpr std::size_t kExportRows = 4096;

struct FateNamed {
    journal::Fate fate;
    TrafficFate traffic;
};
constexpr FateNamed kFates[] = {
    {journal::Fate::Handled, TrafficFate::Handled},
    {journal::Fate::Abandoned, TrafficFate::Abandoned},
    {journal::Fate::DroppedOwnEcho, TrafficFate::DroppedOwnEcho},
    {journal::Fate::DroppedOversize, TrafficFate::DroppedOversize},
    {journal::Fate::Sent, TrafficFate::Sent},
    {journal::Fate::ReplyRefusedAddress, TrafficFate::ReplyRefusedAddress},
    {journal::Fate::ReplyDroppedFullQueue, TrafficFate::ReplyDroppedFullQueue},
    {journal::Fate::ReplyDroppedUnresolved, TrafficFate::ReplyDroppedUnresolved},
    {journal::Fate::SendFailed, TrafficFate::SendFailed},
};

TrafficFate TrafficFateOf(const std::string& name) {
    for (const FateNamed& f : kFates) {
        if (journal::FateName(f.fate) == name) {
            return f.traffic;
        }
    }
    return TrafficFate::Handled;
}

// Every kind a datagram can be, with the name and the text the table shows for it.
struct KindShown {
    journal::CodeCondition condition;
    QString name;
    QString text;
};

const std::vector<KindShown>& KindsShown() {
    static const std::vector<KindShown> kinds = [] {
        std::vector<KindShown> out;
        const auto add = [&out](TrafficDirection direction, std::vector<std::uint8_t> bytes,
                                std::optional<std::size_t> size) {
            session::TrafficEntry entry;
            entry.direction = direction;
            entry.size = bytes.size();
            entry.bytes = std::move(bytes);
            journal::CodeCondition condition;
            condition.direction = direction == TrafficDirection::Received
                                      ? journal::Direction::Received
                                      : journal::Direction::Sent;
            if (!entry.bytes.empty()) {
                condition.code = entry.bytes[0];
            }
            condition.size = size;
            out.push_back({condition, TrafficKindName(entry), TrafficKindText(entry)});
        };
        for (const TrafficDirection direction :
             {TrafficDirection::Received, TrafficDirection::Sent}) {
            add(direction, {}, std::nullopt);
            for (unsigned code = 0; code < 256; ++code) {
                // One kind a code: the display texts of both lengths are show-text.
                add(direction, {static_cast<std::uint8_t>(code)}, std::nullopt);
            }
        }
        return out;
    }();
    return kinds;
}

bool IsHexSearch(const QString& text) {
    bool digit = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F) {
            return false;
        }
        digit = true;
    }
    return digit;
}

protocol::TimeOfDay TimeOfDayAt(std::int64_t ms, int utcOffsetMinutes) {
    const std::int64_t dayMs = 86'400'000;
    std::int64_t local = (ms + std::int64_t{utcOffsetMinutes} * 60'000) % dayMs;
    if (local < 0) {
        local += dayMs;
    }
    return {static_cast<int>(local / 3'600'000), static_cast<int>(local / 60'000 % 60),
            static_cast<int>(local / 1000 % 60)};
}

}  // namespace

QString WithheldText() {
    return QCoreApplication::translate("TrafficLog", "（含密码，内容未记录）");
}

JournalEntry JournalEntryOf(const journal::StoredDatagram& d) {
    JournalEntry out;
    session::TrafficEntry& e = out.entry;
    e.sequence = static_cast<std::uint64_t>(d.id);
    e.msSinceEpoch = d.msSinceEpoch;
    const bool received = d.direction == journal::DirectionName(journal::Direction::Received);
    e.direction = received ? TrafficDirection::Received : TrafficDirection::Sent;
    e.reply = d.reply;
    e.peer.address = core::Ipv4Address::Parse(d.peerAddress, core::LeadingZeros::Decimal)
                         .value_or(core::Ipv4Address{});
    e.peer.port = d.peerPort;
    e.sentTo = d.peerAddress;
    e.fate = TrafficFateOf(d.fate);
    e.size = d.size;
    e.failure = d.failure;
    if (d.bytes) {
        e.bytes = *d.bytes;
    } else {
        out.withheld = true;
        if (d.code) {
            e.bytes = {*d.code};
        }
    }
    if (received && (e.fate == TrafficFate::Handled || e.fate == TrafficFate::Abandoned)) {
        protocol::ConsoleState state;
        protocol::DecodeInputs inputs;
        inputs.receivedAt = TimeOfDayAt(d.msSinceEpoch, d.utcOffsetMinutes);
        e.effects = protocol::DispatchDatagram(e.bytes, state, inputs).effects;
    }
    return out;
}

QString JournalCellText(const JournalEntry& row, int column) {
    const session::TrafficEntry& entry = row.entry;
    switch (column) {
        case TrafficLogModel::Time: return TrafficTimeText(entry);
        case TrafficLogModel::Direction: return TrafficDirectionText(entry);
        case TrafficLogModel::Peer: return inertText(TrafficPeerText(entry));
        case TrafficLogModel::Kind: return inertText(TrafficKindText(entry));
        case TrafficLogModel::Content:
            return row.withheld ? WithheldText() : inertText(TrafficContentText(entry));
        case TrafficLogModel::Mark: return inertText(TrafficMarkText(entry));
        case TrafficLogModel::Hex: return TrafficHexText(entry);
        default: return {};
    }
}

journal::LogFilter JournalFilterOf(const TrafficFilter& filter, std::int64_t afterId) {
    journal::LogFilter out;
    out.afterId = afterId;
    if (filter.reader) {
        out.peer = filter.reader->Text();
    }
    if (!filter.kind.isEmpty()) {
        out.kinds.emplace();
        for (const KindShown& kind : KindsShown()) {
            if (kind.name == filter.kind) {
                out.kinds->push_back(kind.condition);
            }
        }
    }
    if (!filter.search.isEmpty()) {
        journal::LogSearch& s = out.search.emplace();
        s.text = filter.search.toStdString();
        if (IsHexSearch(filter.search)) {
            s.hex = QString(filter.search).remove(QLatin1Char(' ')).toStdString();
        }
        for (const KindShown& kind : KindsShown()) {
            if (kind.text.contains(filter.search, Qt::CaseInsensitive)) {
                s.kinds.push_back(kind.condition);
            }
        }
        session::TrafficEntry probe;
        for (const TrafficDirection direction :
             {TrafficDirection::Received, TrafficDirection::Sent}) {
            probe.direction = direction;
            probe.reply = false;
            if (TrafficDirectionText(probe).contains(filter.search, Qt::CaseInsensitive)) {
                s.directions.push_back(direction == TrafficDirection::Received
                                           ? journal::Direction::Received
                                           : journal::Direction::Sent);
            }
        }
        probe.direction = TrafficDirection::Sent;
        probe.reply = true;
        s.replies = TrafficDirectionText(probe).contains(filter.search, Qt::CaseInsensitive);
        for (const FateNamed& f : kFates) {
            probe.fate = f.traffic;
            const QString mark = TrafficMarkText(probe);
            if (!mark.isEmpty() && mark.contains(filter.search, Qt::CaseInsensitive)) {
                s.fates.push_back(f.fate);
            }
        }
    }
    return out;
}

// Lives on the model's thread of queries; its reader is opened there on first use.
class JournalLogWorker final : public QObject {
public:
    explicit JournalLogWorker(std::filesystem::path path) : path_(std::move(path)) {}

    journal::LogReader* reader(QString& failure) {
        if (!reader_) {
            auto opened = journal::LogReader::Open(path_);
            if (!opened) {
                failure = QString::fromStdString(opened.error().text);
                return nullptr;
            }
            reader_ = std::move(*opened);
        }
        return reader_.get();
    }

    // A read that failed lets go of the connection: the next one opens it anew.
    template <typename T>
    bool keep(const journal::Result<T>& result, QString& failure) {
        if (!result) {
            failure = QString::fromStdString(result.error().text);
            reader_.reset();
            return false;
        }
        return true;
    }

    bool exportTo(const QString& path, bool csv, const journal::LogFilter& filter,
                  QString& failure) {
        journal::LogReader* const r = reader(failure);
        if (r == nullptr) {
            return false;
        }
        const auto newest = r->newestId();
        if (!keep(newest, failure)) {
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            failure = file.errorString();
            return false;
        }
        QByteArray chunk = csv ? TrafficCsvHead() : QByteArray();
        std::int64_t after = 0;
        const QString withheld = WithheldText();
        while (!stopping) {
            auto rows = r->rows(filter, after, *newest, kExportRows);
            if (!keep(rows, failure)) {
                return false;
            }
            if (rows->empty()) {
                break;
            }
            for (const journal::StoredDatagram& datagram : *rows) {
                const JournalEntry row = JournalEntryOf(datagram);
                const QString* const content = row.withheld ? &withheld : nullptr;
                if (csv) {
                    chunk += TrafficCsvLine(row.entry, content);
                } else {
                    const std::string line = TrafficJsonLine(row.entry, content);
                    chunk.append(line.data(), static_cast<qsizetype>(line.size()));
                    chunk.append('\n');
                }
            }
            after = rows->back().id;
            if (file.write(chunk) != chunk.size()) {
                failure = file.errorString();
                return false;
            }
            chunk.clear();
        }
        if ((!chunk.isEmpty() && file.write(chunk) != chunk.size()) || !file.flush()) {
            failure = file.errorString();
            return false;
        }
        return true;
    }

    std::atomic<bool> stopping{false};

private:
    std::filesystem::path path_;
    std::unique_ptr<journal::LogReader> reader_;
};

JournalLogModel::JournalLogModel(std::filesystem::path path, QObject* parent)
    : QAbstractTableModel(parent), worker_(new JournalLogWorker(std::move(path))) {
    worker_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("journal log"));
    thread_.start();
    ask(true);
}

JournalLogModel::~JournalLogModel() {
    worker_->stopping = true;
    thread_.quit();
    thread_.wait();
    delete worker_;
}

int JournalLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

int JournalLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TrafficLogModel::ColumnCount;
}

QVariant JournalLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return TrafficColumnCaption(section);
}

const JournalEntry* JournalLogModel::entryAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return nullptr;
    }
    const int page = row / kPageRows;
    const auto found = pages_.find(page);
    if (found == pages_.end()) {
        askPage(page);
        return nullptr;
    }
    const std::vector<JournalEntry>& entries = found->second.entries;
    const auto id = static_cast<std::uint64_t>(ids_[static_cast<std::size_t>(row)]);
    const auto at = std::lower_bound(
        entries.begin(), entries.end(), id,
        [](const JournalEntry& e, std::uint64_t wanted) { return e.entry.sequence < wanted; });
    // Missing: the journal let go of it (past keep-days or max-size) since the ids were read.
    return at != entries.end() && at->entry.sequence == id ? &*at : nullptr;
}

QVariant JournalLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::ForegroundRole)) {
        return {};
    }
    const JournalEntry* const row = entryAt(index.row());
    if (row == nullptr) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        return session::IsMarked(row->entry.fate) ? QVariant(QColor(Qt::red)) : QVariant();
    }
    return JournalCellText(*row, index.column());
}

void JournalLogModel::refresh() {
    if (!paused_ && !asking_) {
        ask(false);
    }
}

void JournalLogModel::setPaused(bool paused) {
    paused_ = paused;
    refresh();
}

void JournalLogModel::setFilter(TrafficFilter filter) {
    filter_ = std::move(filter);
    ask(true);
}

void JournalLogModel::clear() {
    floor_ = newest_;
    ask(true);
}

void JournalLogModel::ask(bool reset) {
    if (reset) {
        ++generation_;
    }
    asking_ = true;
    const unsigned generation = generation_;
    const journal::LogFilter filter = JournalFilterOf(filter_, floor_);
    const std::int64_t after = reset ? floor_ : newest_;
    JournalLogWorker* const worker = worker_;
    QMetaObject::invokeMethod(worker_, [this, worker, generation, filter, after, reset] {
        QString failure;
        std::vector<std::int64_t> ids;
        std::int64_t newest = after;
        std::int64_t counted = 0;
        if (journal::LogReader* const r = worker->reader(failure)) {
            auto top = r->newestId();
            if (worker->keep(top, failure)) {
                newest = std::max(*top, after);
                auto found = r->ids(filter, after, newest);
                auto count = r->count(after, newest);
                if (worker->keep(found, failure) && worker->keep(count, failure)) {
                    ids = std::move(*found);
                    counted = *count;
                }
            }
        }
        QMetaObject::invokeMethod(this, [this, generation, reset, ids = std::move(ids), newest,
                                         counted, failure]() mutable {
            takeIds(generation, reset, std::move(ids), newest, counted, failure);
        });
    });
}

void JournalLogModel::takeIds(unsigned generation, bool reset, std::vector<std::int64_t> ids,
                              std::int64_t newest, std::int64_t counted, QString failure) {
    if (generation != generation_) {
        return;  // a filter came since: its answer is on its way
    }
    asking_ = false;
    failure_ = std::move(failure);
    if (failure_.isEmpty()) {
        newest_ = std::max(newest_, newest);
    }
    if (reset) {
        beginResetModel();
        ids_ = std::move(ids);
        pages_.clear();
        asked_.clear();
        total_ = counted;
        endResetModel();
    } else {
        total_ += counted;
        if (!ids.empty()) {
            // The last page, when it was short, is asked for anew with its new rows.
            if (ids_.size() % kPageRows != 0) {
                const int last = static_cast<int>(ids_.size() / kPageRows);
                pages_.erase(last);
                asked_.erase(last);
            }
            const int first = rowCount();
            beginInsertRows({}, first, first + static_cast<int>(ids.size()) - 1);
            ids_.insert(ids_.end(), ids.begin(), ids.end());
            endInsertRows();
        }
    }
    emit settled();
}

void JournalLogModel::askPage(int page) const {
    const auto asked = asked_.find(page);
    if (asked != asked_.end() && asked->second == generation_) {
        return;
    }
    asked_[page] = generation_;
    const std::size_t first = static_cast<std::size_t>(page) * kPageRows;
    const std::size_t end = std::min(first + kPageRows, ids_.size());
    const unsigned generation = generation_;
    const journal::LogFilter filter = JournalFilterOf(filter_, floor_);
    const std::int64_t after = ids_[first] - 1;
    const std::int64_t upTo = ids_[end - 1];
    const int rows = static_cast<int>(end - first);
    auto* const self = const_cast<JournalLogModel*>(this);
    JournalLogWorker* const worker = worker_;
    QMetaObject::invokeMethod(worker_, [self, worker, generation, page, filter, after, upTo, rows] {
        QString failure;
        std::vector<JournalEntry> entries;
        if (journal::LogReader* const r = worker->reader(failure)) {
            auto found = r->rows(filter, after, upTo, static_cast<std::size_t>(rows));
            if (worker->keep(found, failure)) {
                entries.reserve(found->size());
                for (const journal::StoredDatagram& datagram : *found) {
                    entries.push_back(JournalEntryOf(datagram));
                }
            }
        }
        QMetaObject::invokeMethod(
            self, [self, generation, page, rows, entries = std::move(entries)]() mutable {
                self->takePage(generation, page, Page{std::move(entries), rows});
            });
    });
}

void JournalLogModel::takePage(unsigned generation, int page, Page taken) {
    if (generation != generation_) {
        return;
    }
    const int first = page * kPageRows;
    const int rows = std::min(kPageRows, rowCount() - first);
    if (rows <= 0 || taken.rows != rows) {
        // Asked for before rows were added to it: asked anew when looked at.
        asked_.erase(page);
        return;
    }
    pages_[page] = std::move(taken);
    // The pages farthest from the one looked at go first.
    while (pages_.size() > kMostPages) {
        const auto far = std::max_element(pages_.begin(), pages_.end(), [page](auto& a, auto& b) {
            return std::abs(a.first - page) < std::abs(b.first - page);
        });
        asked_.erase(far->first);
        pages_.erase(far);
    }
    emit dataChanged(index(first, 0), index(first + rows - 1, TrafficLogModel::ColumnCount - 1));
}

void JournalLogModel::exportTo(const QString& path, bool csv, bool filtered) {
    const journal::LogFilter filter =
        filtered ? JournalFilterOf(filter_, floor_) : journal::LogFilter{};
    JournalLogWorker* const worker = worker_;
    QMetaObject::invokeMethod(worker_, [this, worker, path, csv, filter] {
        QString failure;
        const bool ok = worker->exportTo(path, csv, filter, failure);
        QMetaObject::invokeMethod(this, [this, ok, failure] { emit exported(ok, failure); });
    });
}

}  // namespace t55::ui
