#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

// One open SQLite database, closed with the object.
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Opens (and, with create, makes) the file; false with errorMessage() set.
    bool open(const std::filesystem::path& file, bool create);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs statements without results; false with errorMessage() set.
    bool exec(std::string_view sql);
    // The first column of the first row of a query, as text; empty when none.
    std::string queryText(std::string_view sql);
    std::string errorMessage() const;
    // SQLite's extended result code of the last failure (of the open, when it failed).
    int errorCode() const;
    // Whether SQLite opened the main file for reading only (the system refused writing).
    bool readOnly() const;

    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
    std::string m_openError;
    int m_openCode = 0;
};

// The UTF-8 form of a path, as SQLite and the messages take it.
std::string PathUtf8(const std::filesystem::path& path);
