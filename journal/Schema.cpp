// Version 1: every datagram, and an event for each acknowledged report. Version 2: without the
// indexes no query used, which every commit paid for.
#include "journal/Schema.h"

#include <string>

#include "journal/Sqlite.h"

namespace t55::journal {
namespace {

// Times are milliseconds since the epoch (UTC) with the offset of local time at that moment.
// `bytes` is NULL when withheld: a sent datagram that carries a secret keeps only its size.
// An event's `duplicate` marks a resend of a report already kept; `delivered` is set when the
// broker acknowledged it. Times and the reader key are repeated in `event` for its indexes.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE datagram (
    id INTEGER PRIMARY KEY,
    time_ms INTEGER NOT NULL,
    utc_offset_min INTEGER NOT NULL,
    direction TEXT NOT NULL CHECK (direction IN ('received', 'sent')),
    reply INTEGER NOT NULL DEFAULT 0,
    peer_address TEXT NOT NULL,
    peer_port INTEGER NOT NULL,
    code INTEGER,
    kind TEXT NOT NULL,
    fate TEXT NOT NULL,
    size INTEGER NOT NULL,
    bytes BLOB,
    failure TEXT
);
CREATE INDEX datagram_time ON datagram (time_ms);
CREATE TABLE event (
    id INTEGER PRIMARY KEY,
    datagram_id INTEGER NOT NULL REFERENCES datagram (id),
    time_ms INTEGER NOT NULL,
    reader TEXT NOT NULL,
    machine INTEGER NOT NULL,
    sequence INTEGER NOT NULL,
    kind TEXT NOT NULL,
    card TEXT,
    keys TEXT,
    duplicate INTEGER NOT NULL DEFAULT 0,
    delivered INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX event_datagram ON event (datagram_id);
CREATE INDEX event_time ON event (time_ms);
CREATE INDEX event_resend ON event (reader, machine, sequence, time_ms);
CREATE INDEX event_card ON event (card) WHERE card IS NOT NULL;
CREATE INDEX event_keys ON event (keys) WHERE keys IS NOT NULL;
CREATE INDEX event_kind ON event (kind, id);
CREATE INDEX event_outbox ON event (id) WHERE delivered = 0 AND duplicate = 0;
CREATE INDEX event_duplicate ON event (id) WHERE duplicate = 1;
)sql";

// Resends are found by the journal's memory of the recent reports (the index on reader, machine,
// sequence and time cost every commit a page for each reader); the keys are searched only as
// part of a text (LIKE '%...%'), which no index serves.
constexpr std::string_view kVersion2 = R"sql(
DROP INDEX event_resend;
DROP INDEX event_keys;
)sql";

constexpr Migration kSteps[] = {
    {1, kVersion1},
    {2, kVersion2},
};
static_assert(kSteps[std::size(kSteps) - 1].version == kSchemaVersion);

}  // namespace

std::span<const Migration> Migrations() {
    return kSteps;
}

Status Migrate(sqlite3* db, std::span<const Migration> steps) {
    sqlite3_stmt* read = nullptr;
    int code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &read, nullptr);
    if (code != SQLITE_OK) {
        return sql::ErrorOf(db, code, "reading the journal's version");
    }
    code = sqlite3_step(read);
    const int current = code == SQLITE_ROW ? sqlite3_column_int(read, 0) : -1;
    sqlite3_finalize(read);
    if (current < 0) {
        return sql::ErrorOf(db, code, "reading the journal's version");
    }
    const int latest = steps.empty() ? 0 : steps.back().version;
    if (current > latest) {
        return Error{ErrorKind::NewerVersion,
                     "the journal was written by a newer version of the console (its version " +
                         std::to_string(current) + ", this one reads up to " +
                         std::to_string(latest) + "); it is left as it is"};
    }
    for (const Migration& step : steps) {
        if (step.version <= current) {
            continue;
        }
        const std::string doing = "bringing the journal to version " + std::to_string(step.version);
        std::string sql = "BEGIN IMMEDIATE;\n";
        sql += step.sql;
        sql += "\nPRAGMA user_version = " + std::to_string(step.version) + ";\nCOMMIT;";
        code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            Error error = sql::ErrorOf(db, code, doing);
            if (sqlite3_get_autocommit(db) == 0) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace t55::journal
