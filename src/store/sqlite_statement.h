#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement; parameters and columns are 1-based and 0-based as in SQLite.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return m_statement != nullptr; }

    void bindInteger(int index, std::int64_t value);
    void bindText(int index, std::string_view utf8);
    // GBK texts and encoded values go in as bytes, never as text SQLite could reinterpret.
    void bindBlob(int index, std::string_view bytes);
    void bindNull(int index);

    // true while a row is available; errors end the walk (see done()).
    bool next();
    // Steps to the end and resets for the next use; false when the statement failed.
    bool run();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::string blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
};
