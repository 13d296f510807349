#include "store/durable_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "sources/beijing_today.h"
#include "store/due_values.h"
#include "store/sqlite_statement.h"
#include "store/store_fault.h"
#include "store/store_schema.h"

namespace {

constexpr int kRunsKept = 200;
constexpr int kBusyMilliseconds = 5000;  // another category's run in another process commits briefly

const char* OutcomeName(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::Completed:
            return "completed";
        case RunOutcome::Incomplete:
            return "incomplete";
        case RunOutcome::Stopped:
            return "stopped";
        case RunOutcome::Failed:
            return "failed";
        case RunOutcome::Interrupted:
            return "interrupted";
        case RunOutcome::Running:
            break;
    }
    return "running";
}

RunOutcome OutcomeFrom(const std::string& name) {
    for (RunOutcome outcome : {RunOutcome::Completed, RunOutcome::Incomplete, RunOutcome::Stopped, RunOutcome::Failed,
                               RunOutcome::Interrupted}) {
        if (name == OutcomeName(outcome)) return outcome;
    }
    return RunOutcome::Running;
}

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

Expected<std::unique_ptr<DurableStore>> DurableStore::open(const std::filesystem::path& file) {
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

    std::unique_ptr<DurableStore> store(new DurableStore());
    store->m_file = file;
    SqliteConnection& db = store->m_db;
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
    return store;
}

DurableStore::~DurableStore() {
    commit();
    if (m_writer.joinable()) {
        {
            const std::lock_guard lock(m_writerMutex);
            m_writerStop = true;
        }
        m_writerChanged.notify_all();
        m_writer.join();
    }
    m_insertValue.reset();
    m_insertRows.reset();
    m_insertFailure.reset();
    m_updateCounts.reset();
    m_lastHistory.reset();
    m_extendHistory.reset();
    m_insertHistory.reset();
    m_pruneHistory.reset();
}

SqliteStatement& DurableStore::statement(std::unique_ptr<SqliteStatement>& slot, const char* sql) {
    if (!slot) slot = std::make_unique<SqliteStatement>(m_db.handle(), sql);
    return *slot;
}

bool DurableStore::fail(const std::string& what) {
    const int extendedCode = m_db.errorCode();
    const StoreFault fault = StoreFaultOf(extendedCode, m_db.errorMessage(), m_file);
    m_lastError = fault.kind == StoreFault::Kind::Other
                      ? "写入数据存储 " + PathUtf8(m_file) + " 失败（" + what + "）：" + fault.detail
                      : StoreFaultMessage(StoreStep::Write, m_file, fault);
    // Another process's commit in the way is tried again at the next commit; anything else (a
    // full disk, a file-size limit, a read-only file) would only fail again: the run stops.
    const int code = extendedCode & 0xFF;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) {
        m_writeFailed.store(true);
        if (std::atomic<bool>* stop = m_stopOnWriteFailure.load()) stop->store(true);
    }
    return false;
}

void DurableStore::checkpoint() {
    // Without waiting: a run of another category in another process may be writing, and the
    // last run to end then copies everything into the file itself.
    sqlite3_busy_timeout(m_db.handle(), 0);
    sqlite3_wal_checkpoint_v2(m_db.handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(m_db.handle(), kBusyMilliseconds);
}

std::int64_t DurableStore::beginRun(int category, const std::string& profile, StoreTime now, std::string& error) {
    m_writeFailed.store(false);
    std::unique_ptr<RunLock> lock = RunLock::acquire(m_file, category, error);
    if (!lock && !error.empty()) {
        error += "；采集没有开始。";
        return 0;
    }
    if (!lock) {
        error = "类别 " + std::to_string(category) + " 已有一次采集正在进行（数据存储 " + PathUtf8(m_file) +
                "）；请等它结束后再开始。";
        return 0;
    }
    if (!commit()) {
        error = m_lastError;
        return 0;
    }
    SqliteStatement insert(m_db.handle(),
                           "INSERT INTO run (category, profile, started_at, outcome) VALUES (?, ?, ?, 'running')");
    insert.bindInteger(1, category);
    insert.bindText(2, profile);
    insert.bindInteger(3, now.time_since_epoch().count());
    if (!insert.run()) {
        fail("采集记录");
        error = m_lastError;
        return 0;
    }
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    // Old runs and their failures go; the status report shows only the last few.
    SqliteStatement prune(m_db.handle(), "DELETE FROM run WHERE id <= ?");
    prune.bindInteger(1, id - kRunsKept);
    prune.run();
    m_runLocks[id] = {category, std::move(lock)};
    RunLock::removeEarlierLockFiles(m_file);
    return id;
}

void DurableStore::updateRun(std::int64_t runId, const RunCounts& counts) {
    m_pending.counts[runId] = counts;
    commitIfDue();
}

void DurableStore::recordFailure(std::int64_t runId, const std::string& code, const std::string& causeUtf8) {
    m_pending.failures.push_back({runId, code, causeUtf8});
    commitIfDue();
}

bool DurableStore::finishRun(std::int64_t runId, RunOutcome outcome, const RunCounts& counts, StoreTime now) {
    m_pending.counts[runId] = counts;
    bool ok = commit().has_value();
    if (ok) {
        SqliteStatement update(m_db.handle(), "UPDATE run SET ended_at = ?, outcome = ? WHERE id = ?");
        update.bindInteger(1, now.time_since_epoch().count());
        update.bindText(2, OutcomeName(outcome));
        update.bindInteger(3, runId);
        ok = update.run() || fail("采集记录");
    }
    m_runLocks.erase(runId);
    if (ok) checkpoint();
    return ok;
}

void DurableStore::recordUniverse(int category, const std::vector<std::string>& codes,
                                  const std::vector<std::string>& markets, const std::vector<std::string>& names) {
    m_pending.universes[category] = {codes, markets, names};
    commitIfDue();
}

void DurableStore::recordValue(const std::string& code, SourceStatus status, const StockValue& value,
                               const ValueMark& mark, StoreTime fetchedAt) {
    m_pending.values.push_back({code, fetchedAt.time_since_epoch().count(), static_cast<int>(status), mark, value});
    commitIfDue();
}

void DurableStore::recordRows(int category, int pass, const std::string& code, ValueKind kind, const ValueMark& mark,
                              std::vector<ResultRow> rows) {
    m_pending.rows.push_back({category, pass, code, kind, mark, std::move(rows)});
    commitIfDue();
}

void DurableStore::recordStock(int category, int pass, StoredStock stock, const ValueMark& mark) {
    const ValueKind kind = KindOf(stock.value);
    m_pending.values.push_back({stock.code, stock.fetchedAt.time_since_epoch().count(), static_cast<int>(stock.status),
                                mark, std::move(stock.value)});
    m_pending.rows.push_back({category, pass, std::move(stock.code), kind, mark, std::move(stock.rows)});
    commitIfDue();
}

void DurableStore::recordNoDataEvening(ValueKind kind, const std::vector<std::string>& codes, std::int64_t day) {
    if (codes.empty()) return;
    m_pending.streaks.push_back({kind, codes, day});
    commitIfDue();
}

bool DurableStore::Batch::empty() const {
    return values.empty() && rows.empty() && failures.empty() && streaks.empty() && universes.empty() && counts.empty();
}

void DurableStore::Batch::putBefore(Batch& later) {
    values.insert(values.end(), std::make_move_iterator(later.values.begin()),
                  std::make_move_iterator(later.values.end()));
    rows.insert(rows.end(), std::make_move_iterator(later.rows.begin()), std::make_move_iterator(later.rows.end()));
    failures.insert(failures.end(), std::make_move_iterator(later.failures.begin()),
                    std::make_move_iterator(later.failures.end()));
    streaks.insert(streaks.end(), std::make_move_iterator(later.streaks.begin()),
                   std::make_move_iterator(later.streaks.end()));
    for (auto& [category, list] : later.universes) universes[category] = std::move(list);
    for (const auto& [runId, runCounts] : later.counts) counts[runId] = runCounts;
    later = std::move(*this);
    *this = Batch{};
}

void DurableStore::writeInBackground() {
    if (m_writer.joinable()) return;
    // Commits off the caller's thread cost it nothing, so they come more often: the run's end
    // then waits for a fifth of a second of work at most.
    m_commitInterval = std::min(m_commitInterval, std::chrono::milliseconds(200));
    m_writer = std::thread([this] { writerLoop(); });
}

void DurableStore::writerLoop() {
    std::unique_lock lock(m_writerMutex);
    while (true) {
        m_writerChanged.wait(lock, [this] { return m_writerStop || (m_writerHolds && !m_writerFailed); });
        if (!m_writerHolds || m_writerFailed) return;  // stopped with nothing to write
        lock.unlock();
        const bool ok = writeBatch(m_writerBatch);
        const std::string error = ok ? std::string{} : m_lastError;
        lock.lock();
        if (ok) {
            m_writerBatch = Batch{};
            m_writerHolds = false;
        } else {
            m_writerFailed = true;
            m_writerError = error;
        }
        m_writerChanged.notify_all();
    }
}

bool DurableStore::waitForWriter() {
    if (!m_writer.joinable()) return true;
    std::unique_lock lock(m_writerMutex);
    m_writerChanged.wait(lock, [this] { return !m_writerHolds || m_writerFailed; });
    if (!m_writerFailed) return true;
    m_writerBatch.putBefore(m_pending);
    m_writerHolds = false;
    m_writerFailed = false;
    m_lastError = m_writerError;
    return false;
}

bool DurableStore::commitIfDue() {
    // A fast run records hundreds of stocks a second: their values and rows wait in memory
    // only up to a bounded batch, whatever the clock says.
    const bool full = m_pending.values.size() + m_pending.rows.size() >= kFullBatch;
    if (!full && std::chrono::steady_clock::now() - m_lastCommit < m_commitInterval) return true;
    if (!m_writer.joinable()) return commit().has_value();
    if (!full) {
        std::unique_lock lock(m_writerMutex);
        // Still writing the last batch: this one grows until the next call.
        if (m_writerHolds && !m_writerFailed) return true;
    }
    if (!waitForWriter()) return false;
    m_lastCommit = std::chrono::steady_clock::now();
    if (m_pending.empty()) return true;
    {
        const std::lock_guard lock(m_writerMutex);
        m_writerBatch = std::move(m_pending);
        m_pending = Batch{};
        m_writerHolds = true;
    }
    m_writerChanged.notify_all();
    return true;
}

Expected<void> DurableStore::commit() {
    bool ok = waitForWriter();
    m_lastCommit = std::chrono::steady_clock::now();
    if (!m_pending.empty()) {
        if (writeBatch(m_pending)) {
            m_pending = Batch{};
        } else {
            ok = false;
        }
    }
    if (!ok) return Error{ErrorKind::Store, m_lastError};
    return {};
}

bool DurableStore::writeBatch(const Batch& batch) {
    if (batch.empty()) return true;
    if (!m_db.exec("BEGIN IMMEDIATE")) return fail("开始事务");
    if (!writePending(batch)) {
        const std::string message = m_lastError;
        m_db.exec("ROLLBACK");
        m_lastError = message;
        return false;
    }
    if (!m_db.exec("COMMIT")) {
        fail("提交");
        m_db.exec("ROLLBACK");
        return false;
    }
    return true;
}

bool DurableStore::writePending(const Batch& batch) {
    SqliteStatement& insertValue =
        statement(m_insertValue,
                  "INSERT OR REPLACE INTO stored_value (kind, code, fetched_at, status, source, reader, value) "
                  "VALUES (?,?,?,?,?,?,?)");
    for (const PendingValue& value : batch.values) {
        insertValue.bindInteger(1, static_cast<int>(KindOf(value.value)));
        insertValue.bindText(2, value.code);
        insertValue.bindInteger(3, value.fetchedAt);
        insertValue.bindInteger(4, value.status);
        insertValue.bindText(5, value.mark.source);
        insertValue.bindInteger(6, value.mark.readerVersion);
        const std::string encoded = EncodeStockValue(value.value);
        insertValue.bindBlob(7, encoded);
        if (!insertValue.run()) return fail("股票数据");
        if (!writeHistory(value, encoded)) return fail("历史数据");
        SqliteStatement& endStreak = statement(m_endStreak, "DELETE FROM no_data_streak WHERE kind = ? AND code = ?");
        endStreak.bindInteger(1, static_cast<int>(KindOf(value.value)));
        endStreak.bindText(2, value.code);
        if (!endStreak.run()) return fail("股票数据");
    }
    SqliteStatement& extendStreak =
        statement(m_extendStreak,
                  "INSERT INTO no_data_streak (kind, code, evenings, last_day) VALUES (?, ?, 1, ?) "
                  "ON CONFLICT (kind, code) DO UPDATE SET evenings = evenings + (excluded.last_day > last_day), "
                  "last_day = max(last_day, excluded.last_day)");
    for (const PendingStreak& streak : batch.streaks) {
        for (const std::string& code : streak.codes) {
            extendStreak.bindInteger(1, static_cast<int>(streak.kind));
            extendStreak.bindText(2, code);
            extendStreak.bindInteger(3, streak.day);
            if (!extendStreak.run()) return fail("股票数据");
        }
    }
    SqliteStatement& insertRows =
        statement(m_insertRows,
                  "INSERT OR REPLACE INTO stored_rows (category, pass, code, kind, source, reader, rows) "
                  "VALUES (?,?,?,?,?,?,?)");
    for (const PendingRows& rows : batch.rows) {
        insertRows.bindInteger(1, rows.category);
        insertRows.bindInteger(2, rows.pass);
        insertRows.bindText(3, rows.code);
        insertRows.bindInteger(4, static_cast<int>(rows.kind));
        insertRows.bindText(5, rows.mark.source);
        insertRows.bindInteger(6, rows.mark.readerVersion);
        insertRows.bindBlob(7, EncodeRows(rows.rows));
        if (!insertRows.run()) return fail("股票数据");
    }
    for (const auto& [category, list] : batch.universes) {
        const auto& [codes, markets, names] = list;
        SqliteStatement clear(m_db.handle(), "DELETE FROM universe WHERE category = ?");
        clear.bindInteger(1, category);
        if (!clear.run()) return fail("股票列表");
        SqliteStatement insert(m_db.handle(),
                               "INSERT INTO universe (category, position, code, market, name) VALUES (?, ?, ?, ?, ?)");
        for (size_t i = 0; i < codes.size(); ++i) {
            insert.bindInteger(1, category);
            insert.bindInteger(2, static_cast<std::int64_t>(i));
            insert.bindText(3, codes[i]);
            insert.bindText(4, i < markets.size() ? markets[i] : std::string());
            insert.bindBlob(5, i < names.size() ? names[i] : std::string());
            if (!insert.run()) return fail("股票列表");
        }
    }
    SqliteStatement& insertFailure =
        statement(m_insertFailure, "INSERT INTO failure (run_id, code, cause) VALUES (?, ?, ?)");
    for (const PendingFailure& failure : batch.failures) {
        insertFailure.bindInteger(1, failure.runId);
        insertFailure.bindText(2, failure.code);
        insertFailure.bindText(3, failure.cause);
        if (!insertFailure.run()) return fail("失败记录");
    }
    SqliteStatement& updateCounts =
        statement(m_updateCounts, "UPDATE run SET fetched = ?, from_store = ?, failed = ?, skipped = ? WHERE id = ?");
    for (const auto& [runId, counts] : batch.counts) {
        updateCounts.bindInteger(1, counts.fetched);
        updateCounts.bindInteger(2, counts.fromStore);
        updateCounts.bindInteger(3, counts.failed);
        updateCounts.bindInteger(4, counts.skipped);
        updateCounts.bindInteger(5, runId);
        if (!updateCounts.run()) return fail("采集记录");
    }
    return true;
}

bool DurableStore::writeHistory(const PendingValue& value, const std::string& encoded) {
    const int kind = static_cast<int>(KindOf(value.value));
    const std::int64_t day = BeijingDay(StoreTime(std::chrono::seconds(value.fetchedAt))).time_since_epoch().count();
    SqliteStatement& last = statement(m_lastHistory,
                                      "SELECT seq, status, source, reader, value FROM value_history "
                                      "WHERE kind = ? AND code = ? ORDER BY seq DESC LIMIT 1");
    last.bindInteger(1, kind);
    last.bindText(2, value.code);
    std::optional<std::int64_t> lastSeq;
    bool same = false;
    if (last.next()) {
        lastSeq = last.integer(0);
        same = last.integer(1) == value.status && last.text(2) == value.mark.source &&
               last.integer(3) == value.mark.readerVersion && last.blob(4) == encoded;
    }
    last.reset();
    if (same) {
        SqliteStatement& extend =
            statement(m_extendHistory,
                      "UPDATE value_history SET last_day = max(last_day, ?) WHERE kind = ? AND code = ? AND seq = ?");
        extend.bindInteger(1, day);
        extend.bindInteger(2, kind);
        extend.bindText(3, value.code);
        extend.bindInteger(4, *lastSeq);
        return extend.run();
    }
    const std::int64_t seq = lastSeq ? *lastSeq + 1 : 0;
    SqliteStatement& insert = statement(m_insertHistory,
                                        "INSERT INTO value_history (kind, code, seq, first_day, last_day, status, "
                                        "source, reader, value) VALUES (?,?,?,?,?,?,?,?,?)");
    insert.bindInteger(1, kind);
    insert.bindText(2, value.code);
    insert.bindInteger(3, seq);
    insert.bindInteger(4, day);
    insert.bindInteger(5, day);
    insert.bindInteger(6, value.status);
    insert.bindText(7, value.mark.source);
    insert.bindInteger(8, value.mark.readerVersion);
    insert.bindBlob(9, encoded);
    if (!insert.run()) return false;
    SqliteStatement& prune =
        statement(m_pruneHistory, "DELETE FROM value_history WHERE kind = ? AND code = ? AND seq <= ?");
    prune.bindInteger(1, kind);
    prune.bindText(2, value.code);
    prune.bindInteger(3, seq - kHistoryEntries);
    return prune.run();
}

std::vector<StoredState> DurableStore::heldStates(ValueKind kind, const std::vector<std::string>& codes,
                                                  const std::string& source) {
    commit();
    std::unordered_map<std::string, StoredState> stored;
    // A "no data" answer's history entry tells since when the stock has had none: the
    // entry is extended to the day of every answer that is the same.
    SqliteStatement select(m_db.handle(),
                           "SELECT v.code, v.fetched_at, v.status, v.source, v.reader, h.first_day FROM stored_value v "
                           "LEFT JOIN value_history h ON v.status = ?2 AND h.kind = v.kind AND h.code = v.code "
                           "AND h.status = v.status AND h.source = v.source AND h.seq = "
                           "(SELECT max(seq) FROM value_history WHERE kind = v.kind AND code = v.code) "
                           "WHERE v.kind = ?1");
    select.bindInteger(1, static_cast<int>(kind));
    select.bindInteger(2, static_cast<int>(SourceStatus::NoData));
    while (select.next()) {
        StoredState state;
        state.code = select.text(0);
        state.stored = true;
        state.fetchedAt = StoreTime(std::chrono::seconds(select.integer(1)));
        state.status = static_cast<SourceStatus>(select.integer(2));
        state.sameSource = select.text(3) == source;
        state.readerVersion = static_cast<int>(select.integer(4));
        if (!select.isNull(5)) state.noDataSince = std::chrono::sys_days(std::chrono::days(select.integer(5)));
        std::string code = state.code;
        stored.emplace(std::move(code), std::move(state));
    }
    std::vector<StoredState> states;
    states.reserve(codes.size());
    for (const std::string& code : codes) {
        const auto found = stored.find(code);
        if (found != stored.end()) {
            states.push_back(found->second);
            continue;
        }
        StoredState missing;
        missing.code = code;
        states.push_back(std::move(missing));
    }
    return states;
}

std::unordered_map<std::string, StoredData> DurableStore::heldData(ValueKind kind,
                                                                   const std::vector<std::string>& codes,
                                                                   const ValueMark& mark, std::int64_t today) {
    commit();
    std::unordered_map<std::string, StoredData> held;
    const std::string empty = EncodeStockValue(EmptyValueOf(kind));
    SqliteStatement read(m_db.handle(),
                         "SELECT v.value, s.evenings, s.last_day FROM stored_value v LEFT JOIN no_data_streak s "
                         "ON s.kind = v.kind AND s.code = v.code "
                         "WHERE v.kind = ? AND v.code = ? AND v.status = ? AND v.source = ? AND v.reader = ?");
    for (const std::string& code : codes) {
        read.bindInteger(1, static_cast<int>(kind));
        read.bindText(2, code);
        read.bindInteger(3, static_cast<int>(SourceStatus::Ok));
        read.bindText(4, mark.source);
        read.bindInteger(5, mark.readerVersion);
        if (read.next() && read.blob(0) != empty) {
            if (std::optional<StockValue> value = DecodeStockValue(read.blob(0)); value && KindOf(*value) == kind) {
                StoredData& entry = held[code];
                entry.value = std::move(*value);
                entry.noDataEvenings = static_cast<int>(read.integer(1));
                entry.noDataTonight = entry.noDataEvenings > 0 && read.integer(2) >= today;
            }
        }
        read.reset();
    }
    return held;
}

std::vector<std::string> DurableStore::listedCodes(int category, std::vector<std::string>* markets) {
    commit();
    SqliteStatement select(m_db.handle(), "SELECT code, market FROM universe WHERE category = ? ORDER BY position");
    select.bindInteger(1, category);
    std::vector<std::string> codes;
    while (select.next()) {
        codes.push_back(select.text(0));
        if (markets) markets->push_back(select.text(1));
    }
    return codes;
}

RefreshPlan DurableStore::dueValues(ValueKind kind, const std::vector<std::string>& codes, const DueRule& rule,
                                    StoreTime now) {
    RefreshPlan plan;
    // The marks of every stored value first; only the fresh ones are then read whole, so a
    // plan holds no more than the values it hands out.
    const std::vector<StoredState> states = heldStates(kind, codes, rule.source);
    const DueCodes due = DueStocks(states, rule.ageDays, rule.noDataDays, rule.readerVersion, now);
    if (due.fresh.empty()) {
        plan.toFetch = due.toFetch;
        return plan;
    }
    std::unordered_map<std::string, const StoredState*> fresh;
    for (const StoredState& state : states) fresh.emplace(state.code, &state);
    for (const std::string& code : due.toFetch) fresh.erase(code);
    SqliteStatement read(m_db.handle(), "SELECT value FROM stored_value WHERE kind = ? AND code = ?");
    // In list order; a fresh value that cannot be read is fetched again.
    for (const std::string& code : codes) {
        const auto found = fresh.find(code);
        if (found == fresh.end()) {
            plan.toFetch.push_back(code);
            continue;
        }
        read.bindInteger(1, static_cast<int>(kind));
        read.bindText(2, code);
        std::optional<StockValue> value;
        if (read.next()) value = DecodeStockValue(read.blob(0));
        read.reset();
        if (!value || KindOf(*value) != kind) {
            plan.toFetch.push_back(code);
            continue;
        }
        StoredStock stock;
        stock.code = code;
        stock.status = found->second->status;
        stock.value = std::move(*value);
        stock.fetchedAt = found->second->fetchedAt;
        plan.fresh.push_back(std::move(stock));
        fresh.erase(found);  // a code listed twice is answered once
    }
    return plan;
}

std::vector<ResultRow> DurableStore::storedRows(int category, const ValueMarks* current, int* leftOut) {
    commit();
    // Stocks without a recorded list position follow the listed ones, by code.
    SqliteStatement select(m_db.handle(),
                           "SELECT s.rows, s.kind, s.source, s.reader, s.code FROM stored_rows s LEFT JOIN universe u "
                           "ON u.category = s.category AND u.code = s.code "
                           "WHERE s.category = ?1 AND (u.code IS NOT NULL OR NOT EXISTS "
                           "(SELECT 1 FROM universe WHERE category = ?1)) "
                           "ORDER BY s.pass, u.position, s.code");
    select.bindInteger(1, category);
    std::vector<ResultRow> rows;
    std::unordered_map<std::string, bool> stale;
    while (select.next()) {
        if (current) {
            const std::int64_t kind = select.integer(1);
            const bool known = kind >= 0 && kind < kValueKinds;
            const ValueMark* mark = known ? &(*current)[static_cast<size_t>(kind)] : nullptr;
            if (!mark || select.text(2) != mark->source || select.integer(3) != mark->readerVersion) {
                stale[select.text(4)] = true;
                continue;
            }
        }
        if (std::optional<std::vector<ResultRow>> stockRows = DecodeRows(select.blob(0))) {
            rows.insert(rows.end(), stockRows->begin(), stockRows->end());
        }
    }
    if (leftOut) *leftOut = static_cast<int>(stale.size());
    return rows;
}

std::vector<ListedValue> DurableStore::listedValues(int category, ValueKind kind, const ValueMarks* current,
                                                    int* leftOut) {
    commit();
    SqliteStatement select(m_db.handle(),
                           "SELECT u.code, u.market, v.status, v.source, v.reader, v.value FROM universe u "
                           "JOIN stored_value v ON v.kind = ?2 AND v.code = u.code "
                           "WHERE u.category = ?1 ORDER BY u.position");
    select.bindInteger(1, category);
    select.bindInteger(2, static_cast<int>(kind));
    const ValueMark* mark = current ? &(*current)[static_cast<size_t>(kind)] : nullptr;
    std::vector<ListedValue> values;
    int stale = 0;
    while (select.next()) {
        if (mark && (select.text(3) != mark->source || select.integer(4) != mark->readerVersion)) {
            ++stale;
            continue;
        }
        std::optional<StockValue> value = DecodeStockValue(select.blob(5));
        if (!value || KindOf(*value) != kind) continue;
        values.push_back(
            {select.text(0), select.text(1), static_cast<SourceStatus>(select.integer(2)), std::move(*value)});
    }
    if (leftOut) *leftOut = stale;
    return values;
}

void DurableStore::visitHistories(const std::vector<ValueKind>& kinds,
                                  const std::function<void(StockValueHistory&)>& visit) {
    commit();
    // The name and market of each stock from the newest stock list that gives them.
    std::unordered_map<std::string, std::pair<std::string, std::string>> listed;
    SqliteStatement names(m_db.handle(),
                          "SELECT u.code, u.market, u.name FROM universe u LEFT JOIN (SELECT category, max(id) AS last "
                          "FROM run GROUP BY category) r ON r.category = u.category "
                          "ORDER BY coalesce(r.last, 0) DESC");
    while (names.next()) {
        auto& [market, name] = listed[names.text(0)];
        if (market.empty()) market = names.text(1);
        if (name.empty()) name = names.blob(2);
    }
    std::string kindList;
    for (ValueKind kind : kinds) kindList += (kindList.empty() ? "" : ",") + std::to_string(static_cast<int>(kind));
    SqliteStatement select(m_db.handle(), ("SELECT code, kind, first_day, last_day, status, source, reader, value "
                                           "FROM value_history WHERE kind IN (" +
                                           kindList + ") ORDER BY code, kind, seq")
                                              .c_str());
    StockValueHistory stock;
    const auto flush = [&] {
        if (stock.code.empty()) return;
        if (const auto found = listed.find(stock.code); found != listed.end()) {
            stock.market = found->second.first;
            stock.name = found->second.second;
        }
        visit(stock);
        stock = StockValueHistory{};
    };
    while (select.next()) {
        std::string code = select.text(0);
        if (code != stock.code) {
            flush();
            stock.code = std::move(code);
        }
        const std::int64_t kind = select.integer(1);
        std::optional<StockValue> value = DecodeStockValue(select.blob(7));
        if (kind < 0 || kind >= kValueKinds || !value || KindOf(*value) != static_cast<ValueKind>(kind)) continue;
        HistoryRecord record;
        record.firstDay = select.integer(2);
        record.lastDay = select.integer(3);
        record.status = static_cast<SourceStatus>(select.integer(4));
        record.mark = {select.text(5), static_cast<int>(select.integer(6))};
        record.value = std::move(*value);
        stock.kinds[static_cast<size_t>(kind)].push_back(std::move(record));
    }
    flush();
}

std::vector<int> DurableStore::blockNumbers(const std::vector<std::string>& names) {
    if (!commit()) return {};
    std::vector<int> numbers(names.size(), 0);
    if (names.empty()) return numbers;
    if (!m_db.exec("BEGIN IMMEDIATE")) {
        fail("开始事务");
        return {};
    }
    bool ok = true;
    {
        SqliteStatement find(m_db.handle(), "SELECT number FROM block_number WHERE name = ?1");
        SqliteStatement insert(m_db.handle(),
                               "INSERT INTO block_number (name, number) "
                               "SELECT ?1, coalesce(max(number), 0) + 1 FROM block_number RETURNING number");
        for (size_t i = 0; ok && i < names.size(); ++i) {
            find.bindBlob(1, names[i]);
            if (find.next()) {
                numbers[i] = static_cast<int>(find.integer(0));
            } else {
                insert.bindBlob(1, names[i]);
                ok = insert.next();
                if (ok) numbers[i] = static_cast<int>(insert.integer(0));
                insert.reset();
            }
            find.reset();
        }
    }
    if (!ok || !m_db.exec("COMMIT")) {
        fail("写入块编号");
        m_db.exec("ROLLBACK");
        return {};
    }
    return numbers;
}

bool DurableStore::holdsValues() {
    commit();
    return m_db.queryText("SELECT count(*) FROM (SELECT 1 FROM stored_value LIMIT 1)") == "1";
}

std::uintmax_t DurableStore::fileBytes() {
    commit();
    std::error_code ec;
    std::uintmax_t bytes = std::filesystem::file_size(m_file, ec);
    if (ec) bytes = 0;
    const std::uintmax_t wal = std::filesystem::file_size(m_file.string() + "-wal", ec);
    return ec ? bytes : bytes + wal;
}

std::vector<RunRecord> DurableStore::lastRuns(int count) {
    commit();
    SqliteStatement select(m_db.handle(),
                           "SELECT id, category, profile, started_at, ended_at, outcome, fetched, from_store, failed, "
                           "skipped FROM run ORDER BY id DESC LIMIT ?");
    select.bindInteger(1, count);
    std::vector<RunRecord> runs;
    while (select.next()) {
        RunRecord run;
        run.id = select.integer(0);
        run.category = static_cast<int>(select.integer(1));
        run.profile = select.text(2);
        run.startedAt = StoreTime(std::chrono::seconds(select.integer(3)));
        if (!select.isNull(4)) run.endedAt = StoreTime(std::chrono::seconds(select.integer(4)));
        run.outcome = OutcomeFrom(select.text(5));
        run.counts = {static_cast<int>(select.integer(6)), static_cast<int>(select.integer(7)),
                      static_cast<int>(select.integer(8)), static_cast<int>(select.integer(9))};
        runs.push_back(std::move(run));
    }
    for (RunRecord& run : runs) {
        if (run.outcome != RunOutcome::Running || m_runLocks.count(run.id)) continue;
        // A newer run of the category may hold it now; only the newest unfinished run can be alive.
        const bool newest = std::none_of(runs.begin(), runs.end(), [&](const RunRecord& other) {
            return other.category == run.category && other.id > run.id;
        });
        if (!newest || !RunLock::isHeld(m_file, run.category)) run.outcome = RunOutcome::Interrupted;
    }
    return runs;
}

std::vector<FailureRecord> DurableStore::failures(std::int64_t runId) {
    commit();
    SqliteStatement select(m_db.handle(), "SELECT code, cause FROM failure WHERE run_id = ? ORDER BY rowid");
    select.bindInteger(1, runId);
    std::vector<FailureRecord> list;
    while (select.next()) list.push_back({select.text(0), select.text(1)});
    return list;
}
