#include "store/run_journal.h"

#include <sqlite3.h>

#include <algorithm>

#include "store/run_lock.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_statement.h"

namespace {

constexpr int kRunsKept = 200;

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

}  // namespace

RunJournal::RunJournal(SqliteConnection& db, std::filesystem::path storeFile,
                       std::function<Error(const std::string& what)> writeError)
    : m_db(db), m_file(std::move(storeFile)), m_writeError(std::move(writeError)) {}

RunJournal::~RunJournal() = default;

Expected<std::unique_ptr<RunLock>> RunJournal::hold(int category) const {
    Expected<std::unique_ptr<RunLock>> lock = RunLock::acquire(m_file, category);
    if (!lock && lock.error().kind == ErrorKind::File) {
        return Error{ErrorKind::File, lock.error().message + "；采集没有开始。"};
    }
    return lock;
}

Expected<std::int64_t> RunJournal::start(int category, const std::string& profile, StoreTime now,
                                         std::unique_ptr<RunLock> lock) {
    SqliteStatement insert(m_db.handle(),
                           "INSERT INTO run (category, profile, started_at, outcome) VALUES (?, ?, ?, 'running')");
    insert.bindInteger(1, category);
    insert.bindText(2, profile);
    insert.bindInteger(3, now.time_since_epoch().count());
    if (!insert.run()) return m_writeError("采集记录");
    const std::int64_t id = sqlite3_last_insert_rowid(m_db.handle());
    // Old runs and their failures go; the status report shows only the last few.
    SqliteStatement prune(m_db.handle(), "DELETE FROM run WHERE id <= ?");
    prune.bindInteger(1, id - kRunsKept);
    prune.run();
    m_locks[id] = {category, std::move(lock)};
    RunLock::removeEarlierLockFiles(m_file);
    return id;
}

Expected<void> RunJournal::finish(std::int64_t runId, RunOutcome outcome, StoreTime now, bool write) {
    Expected<void> done;
    if (write) {
        SqliteStatement update(m_db.handle(), "UPDATE run SET ended_at = ?, outcome = ? WHERE id = ?");
        update.bindInteger(1, now.time_since_epoch().count());
        update.bindText(2, OutcomeName(outcome));
        update.bindInteger(3, runId);
        if (!update.run()) done = m_writeError("采集记录");
    }
    m_locks.erase(runId);
    return done;
}

std::vector<RunRecord> RunJournal::lastRuns(int count) {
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
        if (run.outcome != RunOutcome::Running || m_locks.count(run.id)) continue;
        // A newer run of the category may hold it now; only the newest unfinished run can be alive.
        const bool newest = std::none_of(runs.begin(), runs.end(), [&](const RunRecord& other) {
            return other.category == run.category && other.id > run.id;
        });
        if (!newest || !RunLock::isHeld(m_file, run.category)) run.outcome = RunOutcome::Interrupted;
    }
    return runs;
}

std::vector<FailureRecord> RunJournal::failures(std::int64_t runId) {
    SqliteStatement select(m_db.handle(), "SELECT code, cause FROM failure WHERE run_id = ? ORDER BY rowid");
    select.bindInteger(1, runId);
    std::vector<FailureRecord> list;
    while (select.next()) list.push_back({select.text(0), select.text(1)});
    return list;
}
