// The traffic log's reads. Each call prepares its statement anew: a filter's conditions change
// with every key the operator types, and a prepare costs nothing beside a scan of the table.
#include "journal/LogQueries.h"

#include <algorithm>

#include "journal/Schema.h"

namespace t55::journal {
namespace {

constexpr int kBusyMs = 2'000;

std::string DirectionSql(Direction direction) {
    return "'" + std::string(DirectionName(direction)) + "'";
}

std::string KindSql(const CodeCondition& kind) {
    std::string text = "(direction = " + DirectionSql(kind.direction) + " AND ";
    text += kind.code ? "code = " + std::to_string(*kind.code) : std::string("code IS NULL");
    if (kind.size) {
        text += " AND size = " + std::to_string(*kind.size);
    }
    return text + ")";
}

std::string AnyKindSql(const std::vector<CodeCondition>& kinds) {
    if (kinds.empty()) {
        return "0";
    }
    std::string text = "(";
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        text += (i == 0 ? "" : " OR ") + KindSql(kinds[i]);
    }
    return text + ")";
}

// The text as a LIKE pattern that finds it anywhere, its own % and _ taken as they are.
std::string Contains(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "%";
}

std::string WhereSql(const LogFilter& filter) {
    std::string text = "WHERE id > ?1 AND id <= ?2";
    if (filter.peer) {
        text += " AND peer_address = ?4";
    }
    if (filter.kinds) {
        text += " AND " + AnyKindSql(*filter.kinds);
    }
    if (filter.search) {
        const LogSearch& s = *filter.search;
        text +=
            " AND ((peer_address || ':' || peer_port) LIKE ?5 ESCAPE '\\'"
            " OR coalesce(failure, '') LIKE ?5 ESCAPE '\\'"
            " OR id IN (SELECT datagram_id FROM event WHERE card LIKE ?5 ESCAPE '\\'"
            " OR keys LIKE ?5 ESCAPE '\\')";
        if (s.hex) {
            text += " OR hex(bytes) LIKE ?6 ESCAPE '\\'";
        }
        if (!s.kinds.empty()) {
            text += " OR " + AnyKindSql(s.kinds);
        }
        for (const Direction direction : s.directions) {
            text += " OR direction = " + DirectionSql(direction);
        }
        if (s.replies) {
            text += " OR (direction = 'sent' AND reply = 1)";
        }
        for (const Fate fate : s.fates) {
            text += " OR fate = '" + std::string(FateName(fate)) + "'";
        }
        text += ")";
    }
    return text;
}

}  // namespace

Result<std::unique_ptr<LogReader>> LogReader::Open(const std::filesystem::path& path) {
    std::error_code unknown;
    if (!std::filesystem::exists(path, unknown)) {
        return Error{ErrorKind::Missing, "there is no journal at " + path.string()};
    }
    sql::Database db;
    if (Status failed = db.open(path.string(), SQLITE_OPEN_READONLY)) {
        return *failed;
    }
    sqlite3_busy_timeout(db.get(), kBusyMs);
    auto version = db.integer("PRAGMA user_version", "reading the journal " + path.string());
    if (!version) {
        return version.error();
    }
    // The versions differ in their indexes only: it reads them all.
    if (*version < 1 || *version > kSchemaVersion) {
        return Error{*version > kSchemaVersion ? ErrorKind::NewerVersion : ErrorKind::NotAJournal,
                     path.string() + " is journal version " + std::to_string(*version) +
                         "; this one reads version " + std::to_string(kSchemaVersion)};
    }
    return std::unique_ptr<LogReader>(new LogReader(std::move(db)));
}

Status LogReader::prepare(sql::Statement& s, const std::string& select, const LogFilter& filter,
                          const std::string& tail) {
    if (Status failed = s.prepare(db_.get(), select + WhereSql(filter) + tail)) {
        return failed;
    }
    s.reset();
    if (filter.peer) {
        s.bind(4, std::string_view(*filter.peer));
    }
    if (filter.search) {
        s.bind(5, std::string_view(Contains(filter.search->text)));
        if (filter.search->hex) {
            s.bind(6, std::string_view(Contains(*filter.search->hex)));
        }
    }
    return std::nullopt;
}

Result<std::int64_t> LogReader::newestId() {
    return db_.integer("SELECT coalesce(max(id), 0) FROM datagram", "reading the newest datagram");
}

Result<std::vector<std::int64_t>> LogReader::ids(const LogFilter& filter, std::int64_t afterId,
                                                 std::int64_t upToId) {
    sql::Statement s;
    if (Status failed = prepare(s, "SELECT id FROM datagram ", filter, " ORDER BY id")) {
        return *failed;
    }
    s.bind(1, std::max(afterId, filter.afterId));
    s.bind(2, upToId);
    std::vector<std::int64_t> out;
    int code = SQLITE_ROW;
    while ((code = s.step()) == SQLITE_ROW) {
        out.push_back(s.integer(0));
    }
    if (code != SQLITE_DONE) {
        return sql::ErrorOf(db_.get(), code, "looking for the datagrams of a filter");
    }
    return out;
}

Result<std::vector<StoredDatagram>> LogReader::rows(const LogFilter& filter, std::int64_t afterId,
                                                    std::int64_t upToId, std::size_t limit) {
    sql::Statement q;
    if (Status failed = prepare(q, kStoredDatagramColumns, filter, " ORDER BY id LIMIT ?3")) {
        return *failed;
    }
    q.bind(1, std::max(afterId, filter.afterId));
    q.bind(2, upToId);
    q.bind(3, static_cast<std::int64_t>(limit));
    std::vector<StoredDatagram> rows;
    int code = SQLITE_ROW;
    while ((code = q.step()) == SQLITE_ROW) {
        rows.push_back(ReadStoredDatagram(q));
    }
    if (code != SQLITE_DONE) {
        return sql::ErrorOf(db_.get(), code, "reading the datagrams of a filter");
    }
    return rows;
}

Result<std::int64_t> LogReader::count(std::int64_t afterId, std::int64_t upToId) {
    sql::Statement s;
    if (Status failed =
            s.prepare(db_.get(), "SELECT count(*) FROM datagram WHERE id > ?1 AND id <= ?2")) {
        return *failed;
    }
    s.reset();
    s.bind(1, afterId);
    s.bind(2, upToId);
    const int code = s.step();
    if (code != SQLITE_ROW) {
        return sql::ErrorOf(db_.get(), code, "counting the datagrams");
    }
    return s.integer(0);
}

}  // namespace t55::journal
