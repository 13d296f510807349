#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/expected.h"
#include "store/due_values.h"
#include "store/store_records.h"

class RunJournal;
class SqliteConnection;

// The values, rows, runs and failures of every category, kept in one SQLite file (WAL) across
// runs. Writes are buffered and committed in one transaction at least once a second (checked
// at every write and at commitIfDue), so a killed process loses at most the last second of
// work. When a run ends the file alone holds everything (its WAL is emptied into it), unless
// another process is at work in it. Use from one thread; another process may use the same
// file for another category.
class DurableStore {
public:
    // Opens the file, creating it and its folder when missing; the error names the file and the
    // real cause (OpenStoreFile says which).
    static Expected<std::unique_ptr<DurableStore>> open(const std::filesystem::path& file);
    ~DurableStore();  // commits what is pending and releases the run locks
    DurableStore(const DurableStore&) = delete;
    DurableStore& operator=(const DurableStore&) = delete;

    const std::filesystem::path& file() const { return m_file; }

    // Starts a run of the category and holds the category until finishRun (or the end of the
    // process): the run's id (never 0). The error says that another run of the category is at
    // work, or that its lock file cannot be made.
    Expected<std::int64_t> beginRun(int category, const std::string& profile, StoreTime now);
    // The counts so far, written with the next commit, so a killed run still shows them.
    void updateRun(std::int64_t runId, const RunCounts& counts);
    void recordFailure(std::int64_t runId, const std::string& code, const std::string& causeUtf8);
    // Commits everything pending and releases the category.
    Expected<void> finishRun(std::int64_t runId, RunOutcome outcome, const RunCounts& counts, StoreTime now);

    // The stock list of the category's run in order, with the market cell of each stock (none:
    // empty): export from the store follows it.
    void recordUniverse(int category, const std::vector<std::string>& codes,
                        const std::vector<std::string>& markets = {}, const std::vector<std::string>& names = {});
    // Replaces the stored value of the stock's kind (whichever category fetched it) and adds it
    // to the kind's history: the same value from the same source extends the last entry to the
    // day of `fetchedAt`, another one starts an entry (the oldest beyond kHistoryEntries goes).
    void recordValue(const std::string& code, SourceStatus status, const StockValue& value, const ValueMark& mark,
                     StoreTime fetchedAt);
    // Replaces the rows the category's pass made of the stock, with the mark of the value they show.
    void recordRows(int category, int pass, const std::string& code, ValueKind kind, const ValueMark& mark,
                    std::vector<ResultRow> rows);
    // One more evening (the Beijing day `day`, counted once) on which each of `codes` answered
    // "no data" over its stored value of `kind`; a value recorded later ends the streak.
    void recordNoDataEvening(ValueKind kind, const std::vector<std::string>& codes, std::int64_t day);
    // Both: the value of the stock's kind, from the source `mark` names, and the rows of the
    // category's pass.
    void recordStock(int category, int pass, StoredStock stock, const ValueMark& mark = {});

    // Commits when the last commit is a second old (or older) or kFullBatch writes wait (then
    // after the writer's batch in flight, if any); the error of a due commit that failed (the
    // pending writes are kept for the next try). In the background, a failure shows at the next
    // call.
    Expected<void> commitIfDue();
    // Everything pending, now; the error names the store file.
    Expected<void> commit();
    // From now on a due commit is handed to a writer thread and the caller goes on at once (a
    // killed process still loses at most the last second and the commit then in flight); every
    // read, commit() and finishRun wait for it first. For runs, whose pages must not wait on disk.
    void writeInBackground();
    // For tests and benchmarks: how old the last commit may grow before a write commits.
    void setCommitInterval(std::chrono::milliseconds interval);
    // Whether a write since beginRun failed for a cause other than another process's commit (a
    // full disk, a file-size limit); if so, the store's last error, which names the store file
    // (a failure of the writer thread's batch is known by its words once a commit waited for it).
    // `stop` (may be null) is raised when that happens, so the run stops at its next stock.
    std::optional<Error> writeFailure() const;
    void stopOnWriteFailure(std::atomic<bool>* stop);

    // The stocks of `codes` whose value of `kind` is to be fetched (DueStocks decides; an
    // unreadable value is fetched too), and the stored values of the others.
    RefreshPlan dueValues(ValueKind kind, const std::vector<std::string>& codes, const DueRule& rule, StoreTime now);
    // What the store holds of `kind` for each of `codes`, in their order, as DueStocks sees it
    // (sameSource: fetched from `source`).
    std::vector<StoredState> heldStates(ValueKind kind, const std::vector<std::string>& codes,
                                        const std::string& source);
    // The codes of the category's last recorded stock list, in its order (with `markets`, the
    // market cell of each beside it).
    std::vector<std::string> listedCodes(int category, std::vector<std::string>* markets = nullptr);
    // The newest stored rows of the category as a run writes them: pass after pass, each in the
    // order of the last recorded stock list (stocks no longer listed are left out). With
    // `current`, rows made of a value from another source or an older reader are left out too,
    // and the stocks they belong to counted in `leftOut`.
    std::vector<ResultRow> storedRows(int category, const ValueMarks* current = nullptr, int* leftOut = nullptr);
    // The stored values of `kind` of the stocks of the category's last stock list, in its order,
    // with their market cells. With `current`, a value from another source or an older reader is
    // left out and its stock counted in `leftOut`.
    std::vector<ListedValue> listedValues(int category, ValueKind kind, const ValueMarks* current = nullptr,
                                          int* leftOut = nullptr);
    // The stored values of `kind` of `codes` that hold data from the source and reader `mark`
    // names, with their "no data" streaks counted up to `today` (a Beijing day).
    std::unordered_map<std::string, StoredData> heldData(ValueKind kind, const std::vector<std::string>& codes,
                                                         const ValueMark& mark, std::int64_t today);
    // Every stock with a history of one of `kinds`, in code order, one at a time (only those
    // kinds filled).
    void visitHistories(const std::vector<ValueKind>& kinds, const std::function<void(StockValueHistory&)>& visit);
    // The stable number of each of `names` (GBK concept names), in their order: a name seen before
    // keeps its number, a new one gets the next unused one; numbers begin at 1. The error names
    // the store file when it cannot be written.
    Expected<std::vector<int>> blockNumbers(const std::vector<std::string>& names);
    // Whether any value of any kind is stored.
    bool holdsValues();
    // The bytes of the store file and its write-ahead log.
    std::uintmax_t fileBytes();

    // The last `count` runs, newest first; a run never finished whose category no process holds
    // reads as Interrupted.
    std::vector<RunRecord> lastRuns(int count);
    std::vector<FailureRecord> failures(std::int64_t runId);

private:
    class BatchWriter;  // the writes not yet committed, and the thread that may commit them

    DurableStore() = default;

    std::filesystem::path m_file;
    std::unique_ptr<SqliteConnection> m_db;
    std::unique_ptr<BatchWriter> m_writer;
    std::unique_ptr<RunJournal> m_runs;
};
