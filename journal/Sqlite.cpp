// The SQLite pieces: errors in words, and statements reset before each use.
#include "journal/Sqlite.h"

#include <cerrno>
#include <cstring>

namespace t55::journal::sql {

Error ErrorOf(sqlite3* db, int code, std::string_view doing) {
    const int primary = code & 0xFF;
    const int system = db != nullptr ? sqlite3_system_errno(db) : 0;
    ErrorKind kind = ErrorKind::Other;
    switch (primary) {
        case SQLITE_FULL: kind = ErrorKind::DiskFull; break;
        case SQLITE_READONLY: kind = ErrorKind::ReadOnly; break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: kind = ErrorKind::Damaged; break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: kind = ErrorKind::Locked; break;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            kind = system == ENOSPC || system == EFBIG                      ? ErrorKind::DiskFull
                   : system == EROFS || system == EACCES || system == EPERM ? ErrorKind::ReadOnly
                                                                            : ErrorKind::Io;
            break;
        default: break;
    }
    std::string text(doing);
    text += ": ";
    // The connection's message names the failure best, when it is this one's.
    text +=
        db != nullptr && sqlite3_errcode(db) == code ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    if (system != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                        primary == SQLITE_FULL || primary == SQLITE_READONLY)) {
        text += " (";
        text += std::strerror(system);
        text += ')';
    }
    return Error{kind, std::move(text)};
}

Database::~Database() {
    close();
}

Status Database::open(const std::string& path, int flags) {
    close();
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        Error error = ErrorOf(db_, code, "opening " + path);
        close();
        return error;
    }
    sqlite3_extended_result_codes(db_, 1);
    return std::nullopt;
}

void Database::close() {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

Status Database::exec(const char* sql, std::string_view doing) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) {
        return ErrorOf(db_, code, doing);
    }
    return std::nullopt;
}

Result<std::int64_t> Database::integer(const char* sql, std::string_view doing) {
    Statement statement;
    if (Status failed = statement.prepare(db_, sql)) {
        return *failed;
    }
    const int code = statement.step();
    if (code == SQLITE_ROW) {
        return statement.integer(0);
    }
    if (code == SQLITE_DONE) {
        return Error{ErrorKind::Other, std::string(doing) + ": no value"};
    }
    return ErrorOf(db_, code, doing);
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

Status Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    db_ = db;
    const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                        SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (code != SQLITE_OK) {
        return ErrorOf(db, code, "preparing a statement");
    }
    return std::nullopt;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

void Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int index, std::span<const std::uint8_t> blob) {
    // An empty datagram is an empty blob, not NULL: NULL means its bytes were withheld.
    sqlite3_bind_blob(stmt_, index, blob.empty() ? "" : static_cast<const void*>(blob.data()),
                      static_cast<int>(blob.size()), SQLITE_TRANSIENT);
}

void Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
}

void Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        bindNull(index);
    }
}

int Statement::step() {
    return sqlite3_step(stmt_);
}

Status Statement::run(std::string_view doing) {
    const int code = step();
    sqlite3_reset(stmt_);
    if (code != SQLITE_DONE && code != SQLITE_ROW) {
        return ErrorOf(db_, code, doing);
    }
    return std::nullopt;
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
    const auto* data = sqlite3_column_text(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

std::span<const std::uint8_t> Statement::blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    if (data == nullptr) {
        return {};
    }
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace t55::journal::sql
