// The journal's tables, versioned with PRAGMA user_version: a list of steps, each taking the
// database from the version before it to its own, run in order in one transaction each.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string_view>

#include "journal/Error.h"

namespace t55::journal {

struct Migration {
    int version;           // the user_version the step leaves
    std::string_view sql;  // the statements of the step
};

// The steps of this build, from an empty database on; the last one's version is kSchemaVersion.
std::span<const Migration> Migrations();
inline constexpr int kSchemaVersion = 2;

// Runs the steps past the database's user_version, each with its version set in the same
// transaction, so a failed step leaves the database at the version before it. A database newer
// than the last step is refused untouched.
Status Migrate(sqlite3* db, std::span<const Migration> steps);

}  // namespace t55::journal
