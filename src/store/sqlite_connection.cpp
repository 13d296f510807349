#include "store/sqlite_connection.h"

#include <sqlite3.h>

SqliteConnection::~SqliteConnection() {
    close();
}

bool SqliteConnection::open(const std::filesystem::path& file, bool create) {
    close();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(PathUtf8(file).c_str(), &m_db, flags, nullptr);
    if (rc == SQLITE_OK) return true;
    m_openError = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    m_openCode = m_db ? sqlite3_extended_errcode(m_db) : rc;
    close();
    return false;
}

void SqliteConnection::close() {
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteConnection::exec(std::string_view sql) {
    if (!m_db) return false;
    return sqlite3_exec(m_db, std::string(sql).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::string SqliteConnection::queryText(std::string_view sql) {
    if (!m_db) return {};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) return {};
    std::string text;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        if (const unsigned char* value = sqlite3_column_text(statement, 0)) {
            text.assign(reinterpret_cast<const char*>(value), static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        }
    }
    sqlite3_finalize(statement);
    return text;
}

std::string SqliteConnection::errorMessage() const {
    return m_db ? sqlite3_errmsg(m_db) : m_openError;
}

int SqliteConnection::errorCode() const {
    return m_db ? sqlite3_extended_errcode(m_db) : m_openCode;
}

bool SqliteConnection::readOnly() const {
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}
