#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/expected.h"
#include "store/store_records.h"

class RunLock;
class SqliteConnection;

// The store's record of runs (the run table) and the locks that hold each running category for
// this process.
class RunJournal {
public:
    // `writeError` makes the store's error of a failed write from the connection's last failure.
    RunJournal(SqliteConnection& db, std::filesystem::path storeFile,
               std::function<Error(const std::string& what)> writeError);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Holds the category for a run about to start; the error says that another run of it is at
    // work, or names the lock file that cannot be made.
    Expected<std::unique_ptr<RunLock>> hold(int category) const;
    // Writes the run's row, keeping `lock` until finish; the run's id.
    Expected<std::int64_t> start(int category, const std::string& profile, StoreTime now,
                                 std::unique_ptr<RunLock> lock);
    // Writes the run's end, or with `write` false only releases its category.
    Expected<void> finish(std::int64_t runId, RunOutcome outcome, StoreTime now, bool write);

    // The last `count` runs, newest first; a run never finished whose category no process holds
    // reads as Interrupted.
    std::vector<RunRecord> lastRuns(int count);
    std::vector<FailureRecord> failures(std::int64_t runId);

private:
    SqliteConnection& m_db;
    std::filesystem::path m_file;
    std::function<Error(const std::string&)> m_writeError;
    std::map<std::int64_t, std::pair<int, std::unique_ptr<RunLock>>> m_locks;  // run id: category, lock
};
