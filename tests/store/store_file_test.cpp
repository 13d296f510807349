#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "store/durable_store.h"
#include "store/run_lock.h"
#include "store/store_path.h"
#include "store/store_schema.h"

namespace fs = std::filesystem;

namespace {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("haldrun-store-file-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_folder);
        m_file = m_folder / "haldrun.sqlite";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string bytes() const {
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void write(const std::string& content) const { write(m_file, content); }
    static void write(const fs::path& file, const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
    }
    // A store with some values, closed, in rollback-journal form so the file alone holds it.
    void makeStore() const {
        {
            Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
            ASSERT_TRUE(opened) << opened.error().message;
            std::unique_ptr<DurableStore> store = std::move(*opened);
            for (int i = 0; i < 400; ++i) {
                store->recordStock(
                    2, 1,
                    StoredStock{std::to_string(100000 + i), SourceStatus::Ok, std::string(300, 'x'), {}, StoreTime{}});
            }
        }
        sqlite3* db = nullptr;
        sqlite3_open(m_file.string().c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Refused with a message naming the file, and nothing beside or in it changed.
    void expectRefused(const std::string& words) const {
        const std::string before = bytes();
        const Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
        ASSERT_FALSE(opened);
        const std::string& error = opened.error().message;
        EXPECT_NE(error.find(words), std::string::npos) << error;
        EXPECT_NE(error.find(m_file.string()), std::string::npos) << error;
        EXPECT_NE(error.find("文件未作改动"), std::string::npos) << error;
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(fs::exists(m_file.string() + "-wal"));
    }

    fs::path m_folder;
    fs::path m_file;
};

}  // namespace

TEST_F(StoreFileTest, NewerSchemaIsRefused) {
    makeStore();
    sqlite3* db = nullptr;
    sqlite3_open(m_file.string().c_str(), &db);
    const std::string set = "PRAGMA user_version=" + std::to_string(StoreSchemaVersion() + 1);
    sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    expectRefused("来自较新版本");
}

TEST_F(StoreFileTest, FileThatIsNotADatabaseIsRefused) {
    write("Haldrun settings, not a database\r\nPauseMilliseconds=0\r\n");
    expectRefused("不是 SQLite 数据库");
}

TEST_F(StoreFileTest, FolderInPlaceOfTheFileIsRefused) {
    fs::create_directories(m_file);
    const Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
    ASSERT_FALSE(opened);
    const std::string& error = opened.error().message;
    EXPECT_NE(error.find("不是一个文件"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(m_file));
}

TEST_F(StoreFileTest, TruncatedStoreIsRefusedAsDamaged) {
    makeStore();
    const std::string whole = bytes();
    ASSERT_GT(whole.size(), 8192u);
    write(whole.substr(0, whole.size() / 2));
    expectRefused("已损坏");
}

TEST_F(StoreFileTest, DamagedPagesAreRefused) {
    makeStore();
    std::string damaged = bytes();
    for (size_t i = 4096 + 100; i < damaged.size(); i += 997) damaged[i] = static_cast<char>(0xA5);
    write(damaged);
    expectRefused("已损坏");
}

TEST_F(StoreFileTest, EmptyFileBecomesAStoreAndAReopenMigratesNothing) {
    write("");
    ASSERT_TRUE(DurableStore::open(m_file));
    ASSERT_TRUE(DurableStore::open(m_file));
    sqlite3* db = nullptr;
    sqlite3_open(m_file.string().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), StoreSchemaVersion());
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Once no run is at work the file alone holds everything: a copy of it without its -wal (a
// backup, a move to another machine) reads every value and run back, while the store stays open.
TEST_F(StoreFileTest, FileAloneHoldsEveryRunOnceItEnds) {
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<DurableStore> store = std::move(*opened);
    std::vector<std::string> codes;
    for (int category : {6, 7, 8}) {
        const Expected<std::int64_t> begun = store->beginRun(category, "current", StoreTime{});
        ASSERT_TRUE(begun) << begun.error().message;
        const std::int64_t run = *begun;
        for (int i = 0; i < 300; ++i) {
            if (category == 6) codes.push_back(std::to_string(600000 + i));
            store->recordStock(category, 1,
                               StoredStock{codes[static_cast<size_t>(i)],
                                           SourceStatus::Ok,
                                           std::string(200, 'x'),
                                           {{"", "1", codes[static_cast<size_t>(i)], "7", "x", "1.000"}},
                                           StoreTime{}});
        }
        ASSERT_TRUE(store->finishRun(run, RunOutcome::Completed, {300, 0, 0, 0}, StoreTime{}));
    }
    const fs::path copy = m_folder / "copy" / "haldrun.sqlite";
    fs::create_directories(copy.parent_path());
    fs::copy_file(m_file, copy);

    Expected<std::unique_ptr<DurableStore>> openedCopied = DurableStore::open(copy);
    ASSERT_TRUE(openedCopied) << openedCopied.error().message;
    std::unique_ptr<DurableStore> copied = std::move(*openedCopied);
    for (int category : {6, 7, 8}) {
        EXPECT_EQ(copied->dueValues(ValueKind::MainBusiness, codes, DueRule{30, 1, "", 0}, StoreTime{}).fresh.size(),
                  codes.size())
            << category;
        EXPECT_EQ(copied->storedRows(category).size(), codes.size()) << category;
    }
    const std::vector<RunRecord> runs = copied->lastRuns(3);
    ASSERT_EQ(runs.size(), 3u);
    for (const RunRecord& run : runs) EXPECT_EQ(run.outcome, RunOutcome::Completed);
}

// A lock file that cannot be made (here a folder holds its name, which stops root as well as a
// read-only folder stops anyone else) is said as such, not as a run already at work.
TEST_F(StoreFileTest, RunLockThatCannotBeMadeIsSaidSo) {
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<DurableStore> store = std::move(*opened);
    fs::create_directories(RunLock::lockFile(m_file));
    const Expected<std::int64_t> refused = store->beginRun(2, "current", StoreTime{});
    ASSERT_FALSE(refused);
    const std::string& error = refused.error().message;
    EXPECT_NE(error.find("无法在 " + m_folder.string() + " 建立锁文件 haldrun.sqlite.lock"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("已有一次采集正在进行"), std::string::npos) << error;
    EXPECT_FALSE(RunLock::isHeld(m_file, 2));
    fs::remove(RunLock::lockFile(m_file));
    // Earlier versions kept a lock file per category, and a killed run could leave its journal.
    for (const char* earlier : {".run2.lock", ".run9.lock", ".run2.lock-journal"}) write(m_file.string() + earlier, "");
    const Expected<std::int64_t> begun = store->beginRun(2, "current", StoreTime{});
    EXPECT_TRUE(begun) << begun.error().message;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"haldrun.sqlite", "haldrun.sqlite-shm", "haldrun.sqlite-wal",
                                               "haldrun.sqlite.lock"}));
}

// A store of the first schema kept values without their source: they are dropped (fetched again
// by the next run), the runs stay.
TEST_F(StoreFileTest, FirstSchemaStoreDropsItsSourcelessValues) {
    sqlite3* db = nullptr;
    sqlite3_open(m_file.string().c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE stock (category INTEGER NOT NULL, pass INTEGER NOT NULL, code TEXT NOT NULL,"
                 " fetched_at INTEGER NOT NULL, status INTEGER NOT NULL, value BLOB NOT NULL, rows BLOB NOT NULL,"
                 " PRIMARY KEY (category, pass, code));"
                 "CREATE TABLE universe (category INTEGER NOT NULL, position INTEGER NOT NULL, code TEXT NOT NULL,"
                 " PRIMARY KEY (category, position)) WITHOUT ROWID;"
                 "CREATE TABLE run (id INTEGER PRIMARY KEY, category INTEGER NOT NULL, profile TEXT NOT NULL,"
                 " started_at INTEGER NOT NULL, ended_at INTEGER, outcome TEXT NOT NULL, fetched INTEGER NOT NULL"
                 " DEFAULT 0, from_store INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0,"
                 " skipped INTEGER NOT NULL DEFAULT 0);"
                 "CREATE TABLE failure (run_id INTEGER NOT NULL REFERENCES run(id) ON DELETE CASCADE,"
                 " code TEXT NOT NULL, cause TEXT NOT NULL);"
                 "INSERT INTO stock VALUES (2, 1, '600000', 1700000000, 0, x'c40178', x'90');"
                 "INSERT INTO run (category, profile, started_at, outcome) VALUES (2, 'current', 1700000000,"
                 " 'completed');"
                 "PRAGMA user_version=1;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_file);
    ASSERT_TRUE(opened) << opened.error().message;
    std::unique_ptr<DurableStore> store = std::move(*opened);
    const RefreshPlan plan = store->dueValues(ValueKind::MainBusiness, {"600000"}, DueRule{30, 1, "", 0},
                                              StoreTime{std::chrono::seconds(1'700'000'000)});
    EXPECT_TRUE(plan.fresh.empty());
    EXPECT_TRUE(store->storedRows(2).empty());
    EXPECT_EQ(store->lastRuns(5).size(), 1u);
}

TEST(StorePath, SettingElseUserDataFolder) {
    EXPECT_EQ(StoreFile("/data/h.sqlite"), fs::path("/data/h.sqlite"));
    EXPECT_EQ(StoreFileIn("/home/u/.local/share/haldrun"), fs::path("/home/u/.local/share/haldrun/haldrun.sqlite"));
#ifndef _WIN32
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
    EXPECT_EQ(StoreFile(""), fs::path("/xdg/data/haldrun/haldrun.sqlite"));
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(StoreFile(""), fs::path(std::getenv("HOME")) / ".local/share/haldrun/haldrun.sqlite");
    if (xdg) {
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
#endif
}
