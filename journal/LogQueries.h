// What the traffic log's window asks a journal: the ids of the datagrams a filter lets through,
// a page of those datagrams, and how many there are. A filter is a WHERE clause the caller builds
// from plain conditions; the values it compares with are bound, never pasted into the text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/Error.h"
#include "journal/Queries.h"
#include "journal/Records.h"
#include "journal/Sqlite.h"

namespace t55::journal {

// One kind of datagram: its direction and code byte, and for a code whose name goes by its
// length (the display texts), that length.
struct CodeCondition {
    Direction direction = Direction::Received;
    std::optional<std::uint8_t> code;  // nullopt: an empty datagram
    std::optional<std::size_t> size;
};

// A text search, already turned into what each column can hold of it.
struct LogSearch {
    // Looked for in "address:port", the failure's text, and an acknowledged report's card and keys
    // (as its event keeps them: the card as the content column shows it).
    std::string text;
    std::optional<std::string> hex;     // looked for in the bytes' hexadecimal, no spaces
    std::vector<CodeCondition> kinds;   // the kinds whose shown name holds the text
    std::vector<Direction> directions;  // "received"/"sent" as shown
    bool replies = false;               // the text is in the name shown for a reply only
    std::vector<Fate> fates;            // the fates whose shown mark holds the text
};

// Every condition set must hold.
struct LogFilter {
    std::optional<std::string> peer;                  // peer_address, dotted
    std::optional<std::vector<CodeCondition>> kinds;  // any of these; an empty list: none
    std::optional<LogSearch> search;
    std::int64_t afterId = 0;  // nothing at or before it: what the operator cleared away
};

// A read-only connection of its own for one thread, like JournalReader.
class LogReader {
public:
    static Result<std::unique_ptr<LogReader>> Open(const std::filesystem::path& path);

    // The newest datagram's id now (0 for none): the bound of what the calls after it read, so
    // that ids and counts asked in separate statements agree.
    Result<std::int64_t> newestId();
    // The ids through the filter in (afterId, upToId], ascending.
    Result<std::vector<std::int64_t>> ids(const LogFilter& filter, std::int64_t afterId,
                                          std::int64_t upToId);
    // The datagrams through the filter in (afterId, upToId], ascending, at most `limit`.
    Result<std::vector<StoredDatagram>> rows(const LogFilter& filter, std::int64_t afterId,
                                             std::int64_t upToId, std::size_t limit);
    // Every datagram in (afterId, upToId], whatever the filter.
    Result<std::int64_t> count(std::int64_t afterId, std::int64_t upToId);

private:
    explicit LogReader(sql::Database db) : db_(std::move(db)) {}
    Status prepare(sql::Statement& statement, const std::string& select, const LogFilter& filter,
                   const std::string& tail);

    sql::Database db_;
};

}  // namespace t55::journal
