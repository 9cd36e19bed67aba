// How the journal fails, as a value: a kind the caller can act on and a text for the operator.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace t55::journal {

enum class ErrorKind {
    DiskFull,      // no room left on the disk (or past the file size the system allows)
    ReadOnly,      // the file or its folder cannot be written
    Io,            // the system failed a read or a write
    Locked,        // another connection held the database past the wait
    InUse,         // another program writes this journal
    Gone,          // the file was removed or replaced while open
    Damaged,       // SQLite found the file damaged
    NewerVersion,  // written by a newer version of the console; left as it is
    NotAJournal,   // a database, but not a journal; left as it is
    Missing,       // a reader found no journal at the path
    // At max-size, and what it holds is not yet delivered by the outbox: nothing more is kept
    // (and so nothing acknowledged) until the outbox delivers some.
    FullOfUndelivered,
    Other,
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string text;
};

// A value or the error that stood in its way.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}      // NOLINT: a value converts
    Result(Error error) : error_(std::move(error)) {}  // NOLINT: so does an error

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Meaningful only without a value.
    const Error& error() const { return error_; }

private:
    std::optional<T> value_;
    Error error_;
};

// Success without a value, or the error.
using Status = std::optional<Error>;

}  // namespace t55::journal
