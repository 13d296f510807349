#pragma once

#include <filesystem>

#include "platform/expected.h"

class SqliteConnection;

// Opens `db` on the store file, creating it and its folder when missing, and brings its schema
// up to date. The error (ErrorKind::Store) names the file and the real cause: not a SQLite
// database, damaged, from a newer version (each left exactly as it is), read-only (the file, its
// -wal or -shm, or the folder where one of them must be made; found before SQLite touches them),
// a full disk or a file-size limit while it is made or upgraded.
Expected<void> OpenStoreFile(SqliteConnection& db, const std::filesystem::path& file);

// Copies the WAL into the file and empties it, so the file alone holds everything; without
// waiting when another process is at work in it.
void EmptyWriteAheadLog(SqliteConnection& db);
