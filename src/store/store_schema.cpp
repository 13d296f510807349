#include "store/store_schema.h"

#include <array>
#include <string_view>

#include "store/store_fault.h"

namespace {

// Append only: a released step never changes, so every older file reaches the same schema.
constexpr std::array<std::string_view, 5> kMigrations = {
    // 1: the newest value and rows per category, pass and stock (a rowid table: its rows run to
    // kilobytes); the universe order of the last run; the runs and their failed stocks.
    R"sql(
CREATE TABLE stock (
    category INTEGER NOT NULL,
    pass INTEGER NOT NULL,
    code TEXT NOT NULL,
    fetched_at INTEGER NOT NULL,
    status INTEGER NOT NULL,
    value BLOB NOT NULL,
    rows BLOB NOT NULL,
    PRIMARY KEY (category, pass, code)
);
CREATE TABLE universe (
    category INTEGER NOT NULL,
    position INTEGER NOT NULL,
    code TEXT NOT NULL,
    PRIMARY KEY (category, position)
) WITHOUT ROWID;
CREATE INDEX universe_code ON universe(category, code);
CREATE TABLE run (
    id INTEGER PRIMARY KEY,
    category INTEGER NOT NULL,
    profile TEXT NOT NULL,
    started_at INTEGER NOT NULL,
    ended_at INTEGER,
    outcome TEXT NOT NULL,
    fetched INTEGER NOT NULL DEFAULT 0,
    from_store INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0,
    skipped INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE failure (
    run_id INTEGER NOT NULL REFERENCES run(id) ON DELETE CASCADE,
    code TEXT NOT NULL,
    cause TEXT NOT NULL
);
CREATE INDEX failure_run ON failure(run_id);
)sql",
    // 2: values by stock and kind, with the source and reader version that made them, apart from
    // the rows each category's pass made of them. Version 1 kept no source, so its values and
    // rows cannot be trusted for any source: they are dropped and fetched again. The stock list
    // keeps each stock's market cell, so rows that follow from their values alone are made again
    // from them instead of being kept beside them.
    R"sql(
DROP TABLE stock;
ALTER TABLE universe ADD COLUMN market TEXT NOT NULL DEFAULT '';
CREATE TABLE stored_value (
    kind INTEGER NOT NULL,
    code TEXT NOT NULL,
    fetched_at INTEGER NOT NULL,
    status INTEGER NOT NULL,
    source TEXT NOT NULL,
    reader INTEGER NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (kind, code)
);
CREATE TABLE stored_rows (
    category INTEGER NOT NULL,
    pass INTEGER NOT NULL,
    code TEXT NOT NULL,
    kind INTEGER NOT NULL,
    source TEXT NOT NULL,
    reader INTEGER NOT NULL,
    rows BLOB NOT NULL,
    PRIMARY KEY (category, pass, code)
);
)sql",
    // 3: each distinct value a stock's kind had, with the Beijing days (days since 1970-01-01)
    // it was first and last seen, so what changed can be told; the stock list keeps the names.
    // The values of version 2 become the first entries, seen on the day they were fetched.
    R"sql(
ALTER TABLE universe ADD COLUMN name TEXT NOT NULL DEFAULT '';
CREATE TABLE value_history (
    kind INTEGER NOT NULL,
    code TEXT NOT NULL,
    seq INTEGER NOT NULL,
    first_day INTEGER NOT NULL,
    last_day INTEGER NOT NULL,
    status INTEGER NOT NULL,
    source TEXT NOT NULL,
    reader INTEGER NOT NULL,
    value BLOB NOT NULL,
    PRIMARY KEY (kind, code, seq)
);
INSERT INTO value_history (kind, code, seq, first_day, last_day, status, source, reader, value)
    SELECT kind, code, 0, (fetched_at + 28800) / 86400, (fetched_at + 28800) / 86400, status, source, reader, value
    FROM stored_value;
)sql",
    // 4: the number of each concept's TDX block, given once, so the same concept keeps its block
    // file from day to day; a concept's name is its GBK bytes.
    R"sql(
CREATE TABLE block_number (
    name BLOB PRIMARY KEY,
    number INTEGER NOT NULL UNIQUE
);
)sql",
    // 5: per stock and kind, the evenings in a row (and the Beijing day of the last) on which the
    // source answered "no data" over a stored value with data: the value gives way only after a
    // few, so a site that changes overnight never blanks what was collected.
    R"sql(
CREATE TABLE no_data_streak (
    kind INTEGER NOT NULL,
    code TEXT NOT NULL,
    evenings INTEGER NOT NULL,
    last_day INTEGER NOT NULL,
    PRIMARY KEY (kind, code)
) WITHOUT ROWID;
)sql",
};

}  // namespace

int StoreSchemaVersion() {
    return static_cast<int>(kMigrations.size());
}

Expected<void> MigrateStore(SqliteConnection& db, const std::filesystem::path& file) {
    const int version = std::stoi("0" + db.queryText("PRAGMA user_version"));
    if (version > StoreSchemaVersion()) {
        return Error{ErrorKind::Store, "数据存储 " + PathUtf8(file) + " 来自较新版本的 Haldrun（结构版本 " +
                                           std::to_string(version) + "，本程序只认识到版本 " +
                                           std::to_string(StoreSchemaVersion()) +
                                           "）。文件未作改动；请使用新版本的程序。"};
    }
    for (int step = version; step < StoreSchemaVersion(); ++step) {
        const std::string sql = "BEGIN IMMEDIATE;" + std::string(kMigrations[static_cast<size_t>(step)]) +
                                "PRAGMA user_version=" + std::to_string(step + 1) + "; COMMIT;";
        if (!db.exec(sql)) {
            // A new file that cannot take its first tables is not being upgraded: it is being made.
            const StoreFault fault = StoreFaultOf(db.errorCode(), db.errorMessage(), file);
            const Error error{ErrorKind::Store, StoreFaultMessage(version == 0 ? StoreStep::Create : StoreStep::Upgrade,
                                                                  file, fault, step + 1)};
            db.exec("ROLLBACK");
            return error;
        }
    }
    return {};
}
