#pragma once

#include <filesystem>
#include <string>

#include "platform/expected.h"
#include "store/sqlite_connection.h"

// The schema version this program writes: the number of migration steps it knows.
int StoreSchemaVersion();

// Applies the missing migration steps (PRAGMA user_version counts those applied), each in its
// own transaction. A file from a newer version is refused before anything is written; the
// error (ErrorKind::Store) names the file.
Expected<void> MigrateStore(SqliteConnection& db, const std::filesystem::path& file);
