#include "store/store_open.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "store/sqlite_connection.h"
#include "store/store_fault.h"
#include "store/store_schema.h"

namespace {

constexpr int kBusyMilliseconds = 5000;  // another category's run in another process commits briefly

enum class Header { Sqlite, Other, Unreadable };

// The first bytes of every SQLite database; a file without them is someone else's.
Header ReadHeader(const std::filesystem::path& file) {
    static constexpr std::string_view kHeader("SQLite format 3\0", 16);
    std::ifstream in(file, std::ios::binary);
    if (!in) return Header::Unreadable;
    std::array<char, 16> head{};
    in.read(head.data(), head.size());
    return in.gcount() == static_cast<std::streamsize>(head.size()) &&
                   std::string_view(head.data(), head.size()) == kHeader
               ? Header::Sqlite
               : Header::Other;
}

std::string Untouched() {
    return "文件未作改动；请移走或修复它，或用设置 StorePath 指定另一个文件。";
}

}  // namespace

Expected<void> OpenStoreFile(SqliteConnection& db, const std::filesystem::path& file) {
    const auto refuse = [](std::string message) { return Error{ErrorKind::Store, std::move(message)}; };
    if (file.empty()) return refuse("找不到存放数据存储的用户数据文件夹；请用设置 StorePath 指定文件。");
    std::error_code ec;
    if (std::filesystem::exists(file, ec) && !std::filesystem::is_regular_file(file, ec)) {
        return refuse("无法使用数据存储 " + PathUtf8(file) + "：它不是一个文件。" + Untouched());
    }
    const bool existed = std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > 0;
    const StoreStep step = existed ? StoreStep::Open : StoreStep::Create;
    if (existed) {
        const Header header = ReadHeader(file);
        if (header == Header::Unreadable) {
            return refuse("无法读取数据存储 " + PathUtf8(file) + "：系统不允许本程序读取它。" + Untouched());
        }
        if (header == Header::Other) {
            return refuse("无法使用数据存储 " + PathUtf8(file) + "：它不是 SQLite 数据库。" + Untouched());
        }
    }
    if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) {
            StoreFault fault;
            fault.detail = "无法建立文件夹 " + PathUtf8(file.parent_path());
            if (ec == std::errc::permission_denied || ec == std::errc::read_only_file_system) {
                fault.kind = StoreFault::Kind::ReadOnlyFolder;
                fault.where = file.parent_path();
                while (fault.where.has_parent_path() && fault.where != fault.where.parent_path() &&
                       !std::filesystem::exists(fault.where, ec)) {
                    fault.where = fault.where.parent_path();
                }
            }
            return refuse(StoreFaultMessage(step, file, fault));
        }
    }
    // Found before SQLite opens anything: it would open a read-only file for reading and make
    // the -wal and -shm read-only beside it.
    if (const std::optional<StoreFault> readOnly = ReadOnlyStoreFile(file)) {
        return refuse(StoreFaultMessage(step, file, *readOnly));
    }

    const auto fault = [&](StoreStep at) {
        return refuse(StoreFaultMessage(at, file, StoreFaultOf(db.errorCode(), db.errorMessage(), file)));
    };
    if (!db.open(file, true)) return fault(step);
    if (db.readOnly()) {  // the system's own verdict (a read-only medium, say); nothing is made beside it yet
        StoreFault readOnly;
        readOnly.kind = StoreFault::Kind::ReadOnlyFile;
        readOnly.where = file;
        return refuse(StoreFaultMessage(step, file, readOnly));
    }
    sqlite3_busy_timeout(db.handle(), kBusyMilliseconds);
    // The WAL is checkpointed as it grows and when a run ends, not at every close: a close (of
    // a status or an export) costs no sync then.
    sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Checked before anything is written: switching to WAL alone rewrites the header.
    if (existed) {
        const std::string check = db.queryText("PRAGMA quick_check(1)");
        if (check.empty()) return fault(step);
        if (check != "ok") {
            StoreFault corrupt;
            corrupt.kind = StoreFault::Kind::Corrupt;
            corrupt.detail = check;  // its lines, one message line
            std::replace(corrupt.detail.begin(), corrupt.detail.end(), '\n', ' ');
            return refuse(StoreFaultMessage(step, file, corrupt));
        }
    }
    // NORMAL is safe in WAL against a killed process; only a power loss can cost the last commit.
    const auto useWal = [&] {
        return db.queryText("PRAGMA journal_mode=WAL") == "wal" &&
               db.exec("PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
    };
    // A new file gets its schema in WAL already (no journal syncs); an existing one is first
    // checked by the migration, which leaves a newer version's file as it is.
    if (!existed && !useWal()) return fault(step);
    if (Expected<void> migrated = MigrateStore(db, file); !migrated) return migrated.error();
    if (existed && !useWal()) return fault(step);
    return {};
}

void EmptyWriteAheadLog(SqliteConnection& db) {
    // Without waiting: a run of another category in another process may be writing, and the
    // last run to end then copies everything into the file itself.
    sqlite3_busy_timeout(db.handle(), 0);
    sqlite3_wal_checkpoint_v2(db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db.handle(), kBusyMilliseconds);
}
