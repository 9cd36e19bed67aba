// The read statements, prepared on first use and kept.
#include "journal/Queries.h"

#include <system_error>

namespace t55::journal {
namespace {

// A datagram's bytes are read up to the longest datagram there is: a damaged or tampered file
// with longer blobs would otherwise have a page of rows take any amount of memory. (substr
// alone would make an empty blob NULL, the mark of withheld bytes.)
constexpr const char* kEventColumns =
    "SELECT e.id, e.datagram_id, e.time_ms, d.utc_offset_min, e.reader, e.machine, e.sequence, "
    "e.kind, e.card, e.keys, e.duplicate, e.delivered, d.peer_address, d.peer_port, "
    "CASE WHEN length(d.bytes) > 65536 THEN substr(d.bytes, 1, 65536) ELSE d.bytes END "
    "FROM event e JOIN datagram d ON d.id = e.datagram_id ";

// The conditions of a filter, each a bit of the key its statement is kept under.
enum Condition : unsigned {
    kReader = 1,
    kCard = 2,
    kKind = 4,
    kSince = 8,
    kUntil = 16,
    kDuplicates = 32,
};

std::uint64_t FileSize(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

Result<sql::Statement*> Queries::statement(sql::Statement& slot, const char* text) {
    if (!slot.prepared()) {
        if (Status failed = slot.prepare(db_, text)) {
            return *failed;
        }
    }
    slot.reset();
    return &slot;
}

Result<std::vector<Event>> Queries::readEvents(sql::Statement& s, std::string_view doing) {
    std::vector<Event> events;
    int code = SQLITE_ROW;
    while ((code = s.step()) == SQLITE_ROW) {
        Event& e = events.emplace_back();
        e.id = s.integer(0);
        e.datagramId = s.integer(1);
        e.msSinceEpoch = s.integer(2);
        e.utcOffsetMinutes = static_cast<int>(s.integer(3));
        e.reader = s.text(4);
        e.machine = static_cast<std::uint16_t>(s.integer(5));
        e.sequence = static_cast<std::uint16_t>(s.integer(6));
        e.kind = s.text(7);
        e.card = s.optionalText(8);
        e.keys = s.optionalText(9);
        e.duplicate = s.integer(10) != 0;
        e.delivered = s.integer(11) != 0;
        e.peerAddress = s.text(12);
        e.peerPort = static_cast<std::uint16_t>(s.integer(13));
        const auto bytes = s.blob(14);
        e.bytes.assign(bytes.begin(), bytes.end());
    }
    if (code != SQLITE_DONE) {
        Error error = sql::ErrorOf(db_, code, doing);
        s.reset();
        return error;
    }
    s.reset();
    return events;
}

Result<std::vector<Event>> Queries::eventsAfter(std::int64_t id, std::size_t limit) {
    auto s = statement(
        after_, (std::string(kEventColumns) + "WHERE e.id > ?1 ORDER BY e.id LIMIT ?2").c_str());
    if (!s) {
        return s.error();
    }
    (*s)->bind(1, id);
    (*s)->bind(2, static_cast<std::int64_t>(limit));
    return readEvents(**s, "reading the events after one");
}

Result<std::vector<Event>> Queries::query(const EventFilter& filter) {
    const unsigned key = (filter.reader ? kReader : 0u) | (filter.card ? kCard : 0u) |
                         (filter.kind ? kKind : 0u) | (filter.sinceMs ? kSince : 0u) |
                         (filter.untilMs ? kUntil : 0u) |
                         (filter.duplicatesOnly ? kDuplicates : 0u);
    sql::Statement& slot = filtered_[key];
    if (!slot.prepared()) {
        std::string text = kEventColumns;
        text += "WHERE e.id > ?6";
        if ((key & kReader) != 0) {
            text += " AND e.reader = ?1";
        }
        if ((key & kCard) != 0) {
            text += " AND e.card = ?2";
        }
        if ((key & kKind) != 0) {
            text += " AND e.kind = ?3";
        }
        if ((key & kSince) != 0) {
            text += " AND e.time_ms >= ?4";
        }
        if ((key & kUntil) != 0) {
            text += " AND e.time_ms < ?5";
        }
        if ((key & kDuplicates) != 0) {
            text += " AND e.duplicate = 1";
        }
        text += " ORDER BY e.id LIMIT ?7";
        if (Status failed = slot.prepare(db_, text)) {
            filtered_.erase(key);
            return *failed;
        }
    }
    slot.reset();
    // A statement without a condition has no parameter of it: binding one there does nothing.
    if (filter.reader) {
        slot.bind(1, std::string_view(*filter.reader));
    }
    if (filter.card) {
        slot.bind(2, std::string_view(*filter.card));
    }
    if (filter.kind) {
        slot.bind(3, std::string_view(*filter.kind));
    }
    if (filter.sinceMs) {
        slot.bind(4, *filter.sinceMs);
    }
    if (filter.untilMs) {
        slot.bind(5, *filter.untilMs);
    }
    slot.bind(6, filter.afterId);
    slot.bind(7, static_cast<std::int64_t>(filter.limit));
    return readEvents(slot, "querying the events");
}

StoredDatagram ReadStoredDatagram(sql::Statement& q) {
    StoredDatagram d;
    d.id = q.integer(0);
    d.msSinceEpoch = q.integer(1);
    d.utcOffsetMinutes = static_cast<int>(q.integer(2));
    d.direction = q.text(3);
    d.reply = q.integer(4) != 0;
    d.peerAddress = q.text(5);
    d.peerPort = static_cast<std::uint16_t>(q.integer(6));
    if (!q.isNull(7)) {
        d.code = static_cast<std::uint8_t>(q.integer(7));
    }
    d.kind = q.text(8);
    d.fate = q.text(9);
    d.size = static_cast<std::size_t>(q.integer(10));
    if (!q.isNull(11)) {
        const auto bytes = q.blob(11);
        d.bytes.emplace(bytes.begin(), bytes.end());
    }
    d.failure = q.optionalText(12).value_or("");
    return d;
}

Result<std::vector<StoredDatagram>> Queries::datagramsAfter(std::int64_t id, std::size_t limit) {
    static const std::string text =
        std::string(kStoredDatagramColumns) + "WHERE id > ?1 ORDER BY id LIMIT ?2";
    auto s = statement(datagrams_, text.c_str());
    if (!s) {
        return s.error();
    }
    sql::Statement& q = **s;
    q.bind(1, id);
    q.bind(2, static_cast<std::int64_t>(limit));
    std::vector<StoredDatagram> rows;
    int code = SQLITE_ROW;
    while ((code = q.step()) == SQLITE_ROW) {
        rows.push_back(ReadStoredDatagram(q));
    }
    Status failed;
    if (code != SQLITE_DONE) {
        failed = sql::ErrorOf(db_, code, "reading the datagrams after one");
    }
    q.reset();
    if (failed) {
        return *failed;
    }
    return rows;
}

Result<std::vector<Event>> Queries::undelivered(std::size_t limit) {
    auto s = statement(outbox_, (std::string(kEventColumns) +
                                 "WHERE e.delivered = 0 AND e.duplicate = 0 ORDER BY e.id LIMIT ?1")
                                    .c_str());
    if (!s) {
        return s.error();
    }
    (*s)->bind(1, static_cast<std::int64_t>(limit));
    return readEvents(**s, "reading the events not yet delivered");
}

Result<Stats> Queries::stats() {
    auto s = statement(counts_,
                       "SELECT (SELECT count(*) FROM datagram), (SELECT count(*) FROM event), "
                       "(SELECT count(*) FROM event WHERE duplicate = 1), "
                       "(SELECT count(*) FROM event WHERE delivered = 0 AND duplicate = 0), "
                       "(SELECT min(time_ms) FROM datagram), (SELECT max(time_ms) FROM datagram)");
    if (!s) {
        return s.error();
    }
    sql::Statement& q = **s;
    const int code = q.step();
    if (code != SQLITE_ROW) {
        Error error = sql::ErrorOf(db_, code, "counting the journal's rows");
        q.reset();
        return error;
    }
    Stats stats;
    stats.datagrams = q.integer(0);
    stats.events = q.integer(1);
    stats.duplicates = q.integer(2);
    stats.undelivered = q.integer(3);
    if (!q.isNull(4)) {
        stats.oldestMs = q.integer(4);
        stats.newestMs = q.integer(5);
    }
    q.reset();
    stats.fileBytes = FileSize(path_) + FileSize(path_.string() + "-wal");
    return stats;
}

}  // namespace t55::journal
