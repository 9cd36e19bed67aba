// The few pieces of the SQLite C interface the journal uses, each owning what it opens.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "journal/Error.h"

namespace t55::journal::sql {

// The error of a failed call on `db`, in words: SQLite's text, and the system's when it has one.
Error ErrorOf(sqlite3* db, int code, std::string_view doing);

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

    // Opens with the flags given (SQLITE_OPEN_READWRITE, _READONLY, ...), never creating a file.
    Status open(const std::string& path, int flags);
    void close();
    sqlite3* get() const { return db_; }
    // Runs statements that return no rows.
    Status exec(const char* sql, std::string_view doing);
    // The one integer a pragma or query returns.
    Result<std::int64_t> integer(const char* sql, std::string_view doing);

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, kept and reused: bind, step, and the reset comes with the next bind.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept
        : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept;

    Status prepare(sqlite3* db, std::string_view sql);
    bool prepared() const { return stmt_ != nullptr; }

    // Resets the statement and clears its bindings, ready for new ones.
    void reset();
    void bind(int index, std::int64_t value);
    void bind(int index, std::string_view text);
    void bind(int index, std::span<const std::uint8_t> blob);
    void bindNull(int index);
    void bind(int index, const std::optional<std::string>& text);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // A whole statement that returns no rows.
    Status run(std::string_view doing);

    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::span<const std::uint8_t> blob(int column) const;

    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace t55::journal::sql
