#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "collect/collection_run.h"
#include "collect/run_assembly.h"
#include "config/settings.h"

class ResultList;
class RunWindow;
class WindowRunView;

struct RunControllerOptions {
    std::optional<std::string> settingsPath;  // --settings FILE; else the usual lookup
    std::string programDir;                   // where the usual lookup starts
    RunHooks hooks;                           // today's date and the store's clock; unset: the real ones
    // Asked before a run longer than an hour at the configured pacing; false: the run does not go.
    std::function<bool(double hours)> confirmLongRun;
};

// The window's runs: a list of categories, or TDX's blocks and series alone, one at a time on
// one worker thread, over the settings read afresh at every start and a store the worker opens.
// Called on the GUI thread and signals there; the run's rows and labels reach the window through
// the WindowRunView it holds, by queued calls.
class RunController : public QObject {
    Q_OBJECT

public:
    // What follows every completed run, as the menu's checked entries say.
    struct AfterRun {
        bool merge = false;
        bool blocks = false;
        bool series = false;
    };
    // Whether a start went; if not, what to tell the user (empty: nothing to say).
    struct Started {
        bool started = false;
        QString message;
    };

    RunController(RunWindow& window, ResultList& results, RunControllerOptions options);
    ~RunController() override;

    WindowRunView& view() { return *m_view; }
    SettingsResult loadSettings() const;
    // The worker is at work: a run, or the blocks and series alone.
    bool running() const { return m_running; }
    // How the last run ended: Export weighs a run that yielded nothing against any earlier export.
    RunEnd lastRunEnd() const { return m_lastRunEnd.load(); }

    // A run of `categories` in turn (empty: the one the selector shows, read by the run as a
    // press of Start would), unless the worker is at work.
    Started start(std::vector<int> categories, bool refreshAll, AfterRun after);
    // The run stops at the next stock (its request aborted); no category follows.
    void stop();
    // The blocks and the series from the store alone, on the worker as a run would be, so that
    // the window never waits for the store or the disk.
    Started writeTdxNow(bool blocks, bool series);
    // The program ends: the run stops (its request aborted), its last words are dropped and the
    // worker is joined, its store closed. True when a run or write was at work.
    bool shutdown();

signals:
    // A category of a run begins: `index` of `count`; `list`: one of a list, which the selector
    // follows.
    void categoryStarted(int category, int index, int count, bool list);
    // A run has ended (completed, incomplete or stopped) and its worker is joined.
    void runFinished();
    // The blocks and series written without a run have ended and their worker is joined.
    void tdxStepsFinished();
    // TDX ran, so the blocks were not written (after runFinished or tdxStepsFinished).
    void tdxRunning();

private:
    void runOnWorker(Settings settings, int serial, bool refreshAll, std::vector<int> categories, AfterRun after);
    void tdxStepsOnWorker(const Settings& settings, int serial, bool blocks, bool series);
    bool confirmLongRun(const Settings& settings, const std::vector<int>& categories);
    void onRunFinished(int serial);

    RunControllerOptions m_options;
    ResultList& m_results;
    std::unique_ptr<WindowRunView> m_view;
    std::atomic<bool> m_stop{false};
    // The user stopped the run: no category of a list follows (a source's ban stops only its own).
    std::atomic<bool> m_userStopped{false};
    std::atomic<bool> m_quitting{false};  // the program is ending: the run's last words are dropped
    std::atomic<RunEnd> m_lastRunEnd{RunEnd::None};
    // The worker's blocks step found TDX running: the window offers to write them later.
    std::atomic<bool> m_blocksWaitForTdx{false};
    std::thread m_worker;
    bool m_running = false;
    bool m_stepsJob = false;  // the worker writes the blocks and series alone (GUI thread)
    int m_runSerial = 0;
};
