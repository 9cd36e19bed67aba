// What a journal is asked: the events after an id, a filtered query, the datagrams after an id,
// the outbox and the figures. The writer and every reader share these; each keeps its own
// statements on its own connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "journal/Error.h"
#include "journal/Sqlite.h"

namespace t55::journal {

// An acknowledged report as kept, with its datagram's time, sender and bytes.
struct Event {
    std::int64_t id = 0;
    std::int64_t datagramId = 0;
    std::int64_t msSinceEpoch = 0;
    int utcOffsetMinutes = 0;
    std::string reader;
    std::uint16_t machine = 0;
    std::uint16_t sequence = 0;
    std::string kind;
    std::optional<std::string> card;
    std::optional<std::string> keys;
    bool duplicate = false;
    bool delivered = false;
    std::string peerAddress;
    std::uint16_t peerPort = 0;
    std::vector<std::uint8_t> bytes;
};

// A datagram as kept.
struct StoredDatagram {
    std::int64_t id = 0;
    std::int64_t msSinceEpoch = 0;
    int utcOffsetMinutes = 0;
    std::string direction;  // DirectionName
    bool reply = false;
    std::string peerAddress;
    std::uint16_t peerPort = 0;
    std::optional<std::uint8_t> code;
    std::string kind;
    std::string fate;  // FateName
    std::size_t size = 0;
    std::optional<std::vector<std::uint8_t>> bytes;  // nullopt: withheld, it carried a secret
    std::string failure;
};

// The columns a StoredDatagram is read from, in the order ReadStoredDatagram takes them: a query
// of stored datagrams begins with this text and goes on with its WHERE. A blob is read to 64 KiB
// at most, so that a tampered file cannot make one row take unbounded memory.
inline constexpr const char* kStoredDatagramColumns =
    "SELECT id, time_ms, utc_offset_min, direction, reply, peer_address, peer_port, code, kind, "
    "fate, size, CASE WHEN length(bytes) > 65536 THEN substr(bytes, 1, 65536) ELSE bytes END, "
    "failure FROM datagram ";

// The stored datagram of the row a statement that begins with kStoredDatagramColumns stands on.
StoredDatagram ReadStoredDatagram(sql::Statement& row);

// Every condition set must hold; the events come in the order they were kept.
struct EventFilter {
    std::optional<std::string> reader;
    std::optional<std::string> card;
    std::optional<std::string> kind;
    std::optional<std::int64_t> sinceMs;  // at or after
    std::optional<std::int64_t> untilMs;  // before
    bool duplicatesOnly = false;
    std::int64_t afterId = 0;  // for the next page: the last id of the page before
    std::size_t limit = 1000;
};

struct Stats {
    std::int64_t datagrams = 0;
    std::int64_t events = 0;
    std::int64_t duplicates = 0;
    std::int64_t undelivered = 0;  // events, duplicates not counted: they are never delivered
    std::uint64_t fileBytes = 0;   // the database and its write-ahead log
    std::optional<std::int64_t> oldestMs;
    std::optional<std::int64_t> newestMs;
};

class Queries {
public:
    Queries(sqlite3* db, std::filesystem::path path) : db_(db), path_(std::move(path)) {}

    Result<std::vector<Event>> eventsAfter(std::int64_t id, std::size_t limit);
    Result<std::vector<Event>> query(const EventFilter& filter);
    Result<std::vector<StoredDatagram>> datagramsAfter(std::int64_t id, std::size_t limit);
    Result<std::vector<Event>> undelivered(std::size_t limit);
    Result<Stats> stats();

private:
    Result<std::vector<Event>> readEvents(sql::Statement& statement, std::string_view doing);
    Result<sql::Statement*> statement(sql::Statement& slot, const char* text);

    sqlite3* db_;
    std::filesystem::path path_;
    sql::Statement after_;
    sql::Statement datagrams_;
    sql::Statement outbox_;
    sql::Statement counts_;
    std::map<unsigned, sql::Statement> filtered_;  // one statement for each set of conditions
};

}  // namespace t55::journal
