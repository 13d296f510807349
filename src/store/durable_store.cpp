#include "store/durable_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "sources/beijing_today.h"
#include "store/run_journal.h"
#include "store/run_lock.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_statement.h"
#include "store/store_fault.h"
#include "store/store_open.h"
#include "store/store_reads.h"

namespace {

struct PendingValue {
    std::string code;
    std::int64_t fetchedAt;
    int status;
    ValueMark mark;
    StockValue value;  // encoded by whoever writes the batch
};
struct PendingRows {
    int category;
    int pass;
    std::string code;
    ValueKind kind;
    ValueMark mark;
    std::vector<ResultRow> rows;
};
struct PendingStreak {
    ValueKind kind;
    std::vector<std::string> codes;
    std::int64_t day;
};
struct PendingFailure {
    std::int64_t runId;
    std::string code;
    std::string cause;
};

// Writes not yet committed.
struct Batch {
    std::vector<PendingValue> values;
    std::vector<PendingRows> rows;
    std::vector<PendingFailure> failures;
    std::vector<PendingStreak> streaks;
    struct StockList {
        std::vector<std::string> codes;
        std::vector<std::string> markets;
        std::vector<std::string> names;
    };
    std::map<int, StockList> universes;
    std::map<std::int64_t, RunCounts> counts;
    bool empty() const;
    void putBefore(Batch& later);  // `later` gets this batch's writes first, then its own
};

bool Batch::empty() const {
    return values.empty() && rows.empty() && failures.empty() && streaks.empty() && universes.empty() && counts.empty();
}

void Batch::putBefore(Batch& later) {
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

}  // namespace

// The writes not yet committed, committed in one transaction each time one is due: on the
// caller's thread, or after writeInBackground on a thread of its own, which alone touches the
// connection while it holds a batch.
class DurableStore::BatchWriter {
public:
    BatchWriter(SqliteConnection& db, std::filesystem::path file) : m_db(db), m_file(std::move(file)) {}
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    Batch& pending() { return m_pending; }
    Expected<void> commitIfDue();
    Expected<void> commit();
    void writeInBackground();
    void setCommitInterval(std::chrono::milliseconds interval) { m_commitInterval = interval; }

    // The store's error of the connection's last failure, at `what`; a cause that would only
    // fail again (not another process's commit) marks the writes failed and raises the stop.
    // Safe on the writer thread.
    Error writeError(const std::string& what);
    // Keeps `error` as the store's last error (on the owner's thread).
    Error noted(Error error) {
        m_lastError = error.message;
        return error;
    }
    void clearWriteFailure() { m_writeFailed.store(false); }
    std::optional<Error> writeFailure() const {
        if (!m_writeFailed.load()) return std::nullopt;
        return Error{ErrorKind::Store, m_lastError};
    }
    void stopOnWriteFailure(std::atomic<bool>* stop) { m_stopOnWriteFailure.store(stop); }

private:
    Expected<void> writeBatch(const Batch& batch);  // one transaction
    Expected<void> writePending(const Batch& batch);
    bool writeHistory(const PendingValue& value, const std::string& encoded);
    SqliteStatement& statement(std::unique_ptr<SqliteStatement>& slot, const char* sql);
    // Waits until the writer holds no batch; the error when its last batch failed (the batch is
    // back in m_pending and the cause in m_lastError).
    Expected<void> waitForWriter();
    void writerLoop();

    SqliteConnection& m_db;
    std::filesystem::path m_file;
    std::string m_lastError;
    std::atomic<bool> m_writeFailed{false};
    std::atomic<std::atomic<bool>*> m_stopOnWriteFailure{nullptr};
    std::chrono::milliseconds m_commitInterval{1000};
    static constexpr size_t kFullBatch = 512;  // pending values and rows that commit at once
    std::chrono::steady_clock::time_point m_lastCommit = std::chrono::steady_clock::now();
    Batch m_pending;

    std::thread m_writer;
    std::mutex m_writerMutex;
    std::condition_variable m_writerChanged;
    Batch m_writerBatch;
    bool m_writerHolds = false;   // m_writerBatch is being written
    bool m_writerFailed = false;  // m_writerBatch could not be written; m_writerError says why
    bool m_writerStop = false;
    std::string m_writerError;

    std::unique_ptr<SqliteStatement> m_insertValue;
    std::unique_ptr<SqliteStatement> m_insertRows;
    std::unique_ptr<SqliteStatement> m_insertFailure;
    std::unique_ptr<SqliteStatement> m_updateCounts;
    std::unique_ptr<SqliteStatement> m_lastHistory;
    std::unique_ptr<SqliteStatement> m_extendHistory;
    std::unique_ptr<SqliteStatement> m_insertHistory;
    std::unique_ptr<SqliteStatement> m_pruneHistory;
    std::unique_ptr<SqliteStatement> m_endStreak;
    std::unique_ptr<SqliteStatement> m_extendStreak;
};

DurableStore::BatchWriter::~BatchWriter() {
    if (!m_writer.joinable()) return;
    {
        const std::lock_guard lock(m_writerMutex);
        m_writerStop = true;
    }
    m_writerChanged.notify_all();
    m_writer.join();
}

SqliteStatement& DurableStore::BatchWriter::statement(std::unique_ptr<SqliteStatement>& slot, const char* sql) {
    if (!slot) slot = std::make_unique<SqliteStatement>(m_db.handle(), sql);
    return *slot;
}

Error DurableStore::BatchWriter::writeError(const std::string& what) {
    const int extendedCode = m_db.errorCode();
    const StoreFault fault = StoreFaultOf(extendedCode, m_db.errorMessage(), m_file);
    Error error{ErrorKind::Store, fault.kind == StoreFault::Kind::Other
                                      ? "写入数据存储 " + PathUtf8(m_file) + " 失败（" + what + "）：" + fault.detail
                                      : StoreFaultMessage(StoreStep::Write, m_file, fault)};
    // Another process's commit in the way is tried again at the next commit; anything else (a
    // full disk, a file-size limit, a read-only file) would only fail again: the run stops.
    const int code = extendedCode & 0xFF;
    if (code != SQLITE_BUSY && code != SQLITE_LOCKED) {
        m_writeFailed.store(true);
        if (std::atomic<bool>* stop = m_stopOnWriteFailure.load()) stop->store(true);
    }
    return error;
}

void DurableStore::BatchWriter::writeInBackground() {
    if (m_writer.joinable()) return;
    // Commits off the caller's thread cost it nothing, so they come more often: the run's end
    // then waits for a fifth of a second of work at most.
    m_commitInterval = std::min(m_commitInterval, std::chrono::milliseconds(200));
    m_writer = std::thread([this] { writerLoop(); });
}

void DurableStore::BatchWriter::writerLoop() {
    std::unique_lock lock(m_writerMutex);
    while (true) {
        m_writerChanged.wait(lock, [this] { return m_writerStop || (m_writerHolds && !m_writerFailed); });
        if (!m_writerHolds || m_writerFailed) return;  // stopped with nothing to write
        lock.unlock();
        const Expected<void> written = writeBatch(m_writerBatch);
        lock.lock();
        if (written) {
            m_writerBatch = Batch{};
            m_writerHolds = false;
        } else {
            m_writerFailed = true;
            m_writerError = written.error().message;
        }
        m_writerChanged.notify_all();
    }
}

Expected<void> DurableStore::BatchWriter::waitForWriter() {
    if (!m_writer.joinable()) return {};
    std::unique_lock lock(m_writerMutex);
    m_writerChanged.wait(lock, [this] { return !m_writerHolds || m_writerFailed; });
    if (!m_writerFailed) return {};
    m_writerBatch.putBefore(m_pending);
    m_writerHolds = false;
    m_writerFailed = false;
    m_lastError = m_writerError;
    return Error{ErrorKind::Store, m_lastError};
}

Expected<void> DurableStore::BatchWriter::commitIfDue() {
    // A fast run records hundreds of stocks a second: their values and rows wait in memory
    // only up to a bounded batch, whatever the clock says.
    const bool full = m_pending.values.size() + m_pending.rows.size() >= kFullBatch;
    if (!full && std::chrono::steady_clock::now() - m_lastCommit < m_commitInterval) return {};
    if (!m_writer.joinable()) return commit();
    if (!full) {
        std::unique_lock lock(m_writerMutex);
        // Still writing the last batch: this one grows until the next call.
        if (m_writerHolds && !m_writerFailed) return {};
    }
    if (Expected<void> waited = waitForWriter(); !waited) return waited;
    m_lastCommit = std::chrono::steady_clock::now();
    if (m_pending.empty()) return {};
    {
        const std::lock_guard lock(m_writerMutex);
        m_writerBatch = std::move(m_pending);
        m_pending = Batch{};
        m_writerHolds = true;
    }
    m_writerChanged.notify_all();
    return {};
}

Expected<void> DurableStore::BatchWriter::commit() {
    bool ok = waitForWriter().has_value();
    m_lastCommit = std::chrono::steady_clock::now();
    if (!m_pending.empty()) {
        if (Expected<void> written = writeBatch(m_pending)) {
            m_pending = Batch{};
        } else {
            m_lastError = written.error().message;
            ok = false;
        }
    }
    if (!ok) return Error{ErrorKind::Store, m_lastError};
    return {};
}

Expected<void> DurableStore::BatchWriter::writeBatch(const Batch& batch) {
    if (batch.empty()) return {};
    if (!m_db.exec("BEGIN IMMEDIATE")) return writeError("开始事务");
    if (Expected<void> written = writePending(batch); !written) {
        m_db.exec("ROLLBACK");
        return written;
    }
    if (!m_db.exec("COMMIT")) {
        const Error error = writeError("提交");
        m_db.exec("ROLLBACK");
        return error;
    }
    return {};
}

Expected<void> DurableStore::BatchWriter::writePending(const Batch& batch) {
    SqliteStatement& insertValue =
        statement(m_insertValue,
                  "INSERT OR REPLACE INTO stored_value (kind, code, fetched_at, status, source, reader, value) "
                  "VALUES (?,?,?,?,?,?,?)");
    for (const PendingValue& value : batch.values) {
        insertValue.bindInteger(1, StorageTag(KindOf(value.value)));
        insertValue.bindText(2, value.code);
        insertValue.bindInteger(3, value.fetchedAt);
        insertValue.bindInteger(4, value.status);
        insertValue.bindText(5, value.mark.source);
        insertValue.bindInteger(6, value.mark.readerVersion);
        const std::string encoded = EncodeStockValue(value.value);
        insertValue.bindBlob(7, encoded);
        if (!insertValue.run()) return writeError("股票数据");
        if (!writeHistory(value, encoded)) return writeError("历史数据");
        SqliteStatement& endStreak = statement(m_endStreak, "DELETE FROM no_data_streak WHERE kind = ? AND code = ?");
        endStreak.bindInteger(1, StorageTag(KindOf(value.value)));
        endStreak.bindText(2, value.code);
        if (!endStreak.run()) return writeError("股票数据");
    }
    SqliteStatement& extendStreak =
        statement(m_extendStreak,
                  "INSERT INTO no_data_streak (kind, code, evenings, last_day) VALUES (?, ?, 1, ?) "
                  "ON CONFLICT (kind, code) DO UPDATE SET evenings = evenings + (excluded.last_day > last_day), "
                  "last_day = max(last_day, excluded.last_day)");
    for (const PendingStreak& streak : batch.streaks) {
        for (const std::string& code : streak.codes) {
            extendStreak.bindInteger(1, StorageTag(streak.kind));
            extendStreak.bindText(2, code);
            extendStreak.bindInteger(3, streak.day);
            if (!extendStreak.run()) return writeError("股票数据");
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
        insertRows.bindInteger(4, StorageTag(rows.kind));
        insertRows.bindText(5, rows.mark.source);
        insertRows.bindInteger(6, rows.mark.readerVersion);
        insertRows.bindBlob(7, EncodeRows(rows.rows));
        if (!insertRows.run()) return writeError("股票数据");
    }
    for (const auto& [category, list] : batch.universes) {
        const auto& [codes, markets, names] = list;
        SqliteStatement clear(m_db.handle(), "DELETE FROM universe WHERE category = ?");
        clear.bindInteger(1, category);
        if (!clear.run()) return writeError("股票列表");
        SqliteStatement insert(m_db.handle(),
                               "INSERT INTO universe (category, position, code, market, name) VALUES (?, ?, ?, ?, ?)");
        for (size_t i = 0; i < codes.size(); ++i) {
            insert.bindInteger(1, category);
            insert.bindInteger(2, static_cast<std::int64_t>(i));
            insert.bindText(3, codes[i]);
            insert.bindText(4, i < markets.size() ? markets[i] : std::string());
            insert.bindBlob(5, i < names.size() ? names[i] : std::string());
            if (!insert.run()) return writeError("股票列表");
        }
    }
    SqliteStatement& insertFailure =
        statement(m_insertFailure, "INSERT INTO failure (run_id, code, cause) VALUES (?, ?, ?)");
    for (const PendingFailure& failure : batch.failures) {
        insertFailure.bindInteger(1, failure.runId);
        insertFailure.bindText(2, failure.code);
        insertFailure.bindText(3, failure.cause);
        if (!insertFailure.run()) return writeError("失败记录");
    }
    SqliteStatement& updateCounts =
        statement(m_updateCounts, "UPDATE run SET fetched = ?, from_store = ?, failed = ?, skipped = ? WHERE id = ?");
    for (const auto& [runId, counts] : batch.counts) {
        updateCounts.bindInteger(1, counts.fetched);
        updateCounts.bindInteger(2, counts.fromStore);
        updateCounts.bindInteger(3, counts.failed);
        updateCounts.bindInteger(4, counts.skipped);
        updateCounts.bindInteger(5, runId);
        if (!updateCounts.run()) return writeError("采集记录");
    }
    return {};
}

bool DurableStore::BatchWriter::writeHistory(const PendingValue& value, const std::string& encoded) {
    const int tag = StorageTag(KindOf(value.value));
    const std::int64_t day = BeijingDay(StoreTime(std::chrono::seconds(value.fetchedAt))).time_since_epoch().count();
    SqliteStatement& last = statement(m_lastHistory,
                                      "SELECT seq, status, source, reader, value FROM value_history "
                                      "WHERE kind = ? AND code = ? ORDER BY seq DESC LIMIT 1");
    last.bindInteger(1, tag);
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
        extend.bindInteger(2, tag);
        extend.bindText(3, value.code);
        extend.bindInteger(4, *lastSeq);
        return extend.run();
    }
    const std::int64_t seq = lastSeq ? *lastSeq + 1 : 0;
    SqliteStatement& insert = statement(m_insertHistory,
                                        "INSERT INTO value_history (kind, code, seq, first_day, last_day, status, "
                                        "source, reader, value) VALUES (?,?,?,?,?,?,?,?,?)");
    insert.bindInteger(1, tag);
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
    prune.bindInteger(1, tag);
    prune.bindText(2, value.code);
    prune.bindInteger(3, seq - kHistoryEntries);
    return prune.run();
}

Expected<std::unique_ptr<DurableStore>> DurableStore::open(const std::filesystem::path& file) {
    auto db = std::make_unique<SqliteConnection>();
    if (Expected<void> opened = OpenStoreFile(*db, file); !opened) return opened.error();
    std::unique_ptr<DurableStore> store(new DurableStore());
    store->m_file = file;
    store->m_db = std::move(db);
    store->m_writer = std::make_unique<BatchWriter>(*store->m_db, file);
    BatchWriter& writer = *store->m_writer;
    store->m_runs = std::make_unique<RunJournal>(
        *store->m_db, file, [&writer](const std::string& what) { return writer.noted(writer.writeError(what)); });
    return store;
}

DurableStore::~DurableStore() {
    if (!m_writer) return;
    m_writer->commit();
    m_writer.reset();  // its thread ends and its statements go before the connection
    m_runs.reset();
}

Expected<std::int64_t> DurableStore::beginRun(int category, const std::string& profile, StoreTime now) {
    m_writer->clearWriteFailure();
    Expected<std::unique_ptr<RunLock>> lock = m_runs->hold(category);
    if (!lock) return lock.error();
    if (Expected<void> committed = commit(); !committed) return committed.error();
    return m_runs->start(category, profile, now, std::move(*lock));
}

Expected<void> DurableStore::finishRun(std::int64_t runId, RunOutcome outcome, const RunCounts& counts, StoreTime now) {
    m_writer->pending().counts[runId] = counts;
    const Expected<void> committed = commit();
    const Expected<void> finished = m_runs->finish(runId, outcome, now, committed.has_value());
    if (!committed) return committed;
    if (finished) EmptyWriteAheadLog(*m_db);
    return finished;
}

void DurableStore::updateRun(std::int64_t runId, const RunCounts& counts) {
    m_writer->pending().counts[runId] = counts;
    m_writer->commitIfDue();
}

void DurableStore::recordFailure(std::int64_t runId, const std::string& code, const std::string& causeUtf8) {
    m_writer->pending().failures.push_back({runId, code, causeUtf8});
    m_writer->commitIfDue();
}

void DurableStore::recordUniverse(int category, const std::vector<std::string>& codes,
                                  const std::vector<std::string>& markets, const std::vector<std::string>& names) {
    m_writer->pending().universes[category] = {codes, markets, names};
    m_writer->commitIfDue();
}

void DurableStore::recordValue(const std::string& code, SourceStatus status, const StockValue& value,
                               const ValueMark& mark, StoreTime fetchedAt) {
    m_writer->pending().values.push_back(
        {code, fetchedAt.time_since_epoch().count(), static_cast<int>(status), mark, value});
    m_writer->commitIfDue();
}

void DurableStore::recordRows(int category, int pass, const std::string& code, ValueKind kind, const ValueMark& mark,
                              std::vector<ResultRow> rows) {
    m_writer->pending().rows.push_back({category, pass, code, kind, mark, std::move(rows)});
    m_writer->commitIfDue();
}

void DurableStore::recordStock(int category, int pass, StoredStock stock, const ValueMark& mark) {
    const ValueKind kind = KindOf(stock.value);
    m_writer->pending().values.push_back({stock.code, stock.fetchedAt.time_since_epoch().count(),
                                          static_cast<int>(stock.status), mark, std::move(stock.value)});
    m_writer->pending().rows.push_back({category, pass, std::move(stock.code), kind, mark, std::move(stock.rows)});
    m_writer->commitIfDue();
}

void DurableStore::recordNoDataEvening(ValueKind kind, const std::vector<std::string>& codes, std::int64_t day) {
    if (codes.empty()) return;
    m_writer->pending().streaks.push_back({kind, codes, day});
    m_writer->commitIfDue();
}

Expected<void> DurableStore::commitIfDue() {
    return m_writer->commitIfDue();
}

Expected<void> DurableStore::commit() {
    return m_writer->commit();
}

void DurableStore::writeInBackground() {
    m_writer->writeInBackground();
}

void DurableStore::setCommitInterval(std::chrono::milliseconds interval) {
    m_writer->setCommitInterval(interval);
}

std::optional<Error> DurableStore::writeFailure() const {
    return m_writer->writeFailure();
}

void DurableStore::stopOnWriteFailure(std::atomic<bool>* stop) {
    m_writer->stopOnWriteFailure(stop);
}

RefreshPlan DurableStore::dueValues(ValueKind kind, const std::vector<std::string>& codes, const DueRule& rule,
                                    StoreTime now) {
    commit();
    return DueValues(*m_db, kind, codes, rule, now);
}

std::vector<StoredState> DurableStore::heldStates(ValueKind kind, const std::vector<std::string>& codes,
                                                  const std::string& source) {
    commit();
    return HeldStates(*m_db, kind, codes, source);
}

std::vector<std::string> DurableStore::listedCodes(int category, std::vector<std::string>* markets) {
    commit();
    return ListedCodes(*m_db, category, markets);
}

std::vector<ResultRow> DurableStore::storedRows(int category, const ValueMarks* current, int* leftOut) {
    commit();
    return StoredRows(*m_db, category, current, leftOut);
}

std::vector<ListedValue> DurableStore::listedValues(int category, ValueKind kind, const ValueMarks* current,
                                                    int* leftOut) {
    commit();
    return ListedValues(*m_db, category, kind, current, leftOut);
}

std::unordered_map<std::string, StoredData> DurableStore::heldData(ValueKind kind,
                                                                   const std::vector<std::string>& codes,
                                                                   const ValueMark& mark, std::int64_t today) {
    commit();
    return HeldData(*m_db, kind, codes, mark, today);
}

void DurableStore::visitHistories(const std::vector<ValueKind>& kinds,
                                  const std::function<void(StockValueHistory&)>& visit) {
    commit();
    VisitHistories(*m_db, kinds, visit);
}

bool DurableStore::holdsValues() {
    commit();
    return HoldsValues(*m_db);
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
    return m_runs->lastRuns(count);
}

std::vector<FailureRecord> DurableStore::failures(std::int64_t runId) {
    commit();
    return m_runs->failures(runId);
}

Expected<std::vector<int>> DurableStore::blockNumbers(const std::vector<std::string>& names) {
    const Expected<void> committed = commit();
    std::vector<int> numbers(names.size(), 0);
    if (names.empty()) return numbers;  // no names need no numbers, whatever the commit says
    if (!committed) return committed.error();
    if (!m_db->exec("BEGIN IMMEDIATE")) return m_writer->noted(m_writer->writeError("开始事务"));
    bool ok = true;
    {
        SqliteStatement find(m_db->handle(), "SELECT number FROM block_number WHERE name = ?1");
        SqliteStatement insert(m_db->handle(),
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
    if (!ok || !m_db->exec("COMMIT")) {
        const Error error = m_writer->noted(m_writer->writeError("写入块编号"));
        m_db->exec("ROLLBACK");
        return error;
    }
    return numbers;
}
