#include "app/run_controller.h"

#include <QMetaObject>
#include <utility>

#include "app/window_run_view.h"
#include "collect/result_list.h"
#include "collect/tonight_status.h"
#include "export/after_run.h"
#include "export/category_runs.h"
#include "export/tdx_steps.h"
#include "export/tdx_watch_list.h"
#include "export/watch_merge.h"
#include "platform/last_words.h"
#include "store/durable_store.h"
#include "store/store_path.h"

namespace {

// A run over the window's run view: every category of the list shown as it comes.
class WindowCategoryRuns : public CategoryRunsShell {
public:
    WindowCategoryRuns(RunController& controller, WindowRunView& view, ResultList& results, std::atomic<bool>& stop,
                       std::atomic<bool>& userStopped, const std::atomic<bool>& quitting, bool list)
        : m_controller(controller),
          m_view(view),
          m_results(results),
          m_stop(stop),
          m_userStopped(userStopped),
          m_quitting(quitting),
          m_list(list) {}

    bool goOn() override {
        // A ban raises the stop for its own run only; the user's stop ends the list. The stop is
        // lowered first, so that a stop the user gives meanwhile is seen below.
        m_stop.store(false);
        if (m_userStopped.load()) {
            m_stop.store(true);
            return false;
        }
        return true;
    }
    RunView& viewFor(int category, int index, int count) override {
        if (m_list) m_view.runListCategory(category, index, count);
        QMetaObject::invokeMethod(
            &m_controller,
            [c = &m_controller, category, index, count, list = m_list] {
                emit c->categoryStarted(category, list ? index : 1, list ? count : 1, list);
            },
            Qt::QueuedConnection);
        return m_view;
    }
    ResultList& resultsFor(int) override { return m_results; }
    bool stoppedByUser() override { return m_userStopped.load(); }
    AfterRunAnswers answersFor(RunView& view) override { return AfterRunAnswers{&view, {}}; }
    void ended(const CategoryRunReport& report) override {
        lastEnd = report.summary.end;
        if (report.userStopped) {
            // The program is ending: nobody is left to read it.
            if (m_quitting.load()) return;
            m_view.showMessage("已停止：已处理 " + std::to_string(report.summary.counts.visits) + " 只");
            return;
        }
        if (!report.after) return;
        // What each TDX step did, in one box; blocks held back because TDX runs are offered later.
        std::string tdx;
        const auto add = [&tdx](const std::string& message) { tdx += (tdx.empty() ? "" : "\n") + message; };
        if (report.after->tdx) add(report.after->tdx->message);
        if (report.after->blocks) {
            if (report.after->blocks->tdxRunning) {
                blocksWaitForTdx = true;
            } else {
                add(report.after->blocks->message);
            }
        }
        if (report.after->series) add(report.after->series->message);
        if (!tdx.empty()) m_view.showMessage(tdx);
    }

    RunEnd lastEnd = RunEnd::None;
    bool blocksWaitForTdx = false;

private:
    RunController& m_controller;
    WindowRunView& m_view;
    ResultList& m_results;
    std::atomic<bool>& m_stop;
    std::atomic<bool>& m_userStopped;
    const std::atomic<bool>& m_quitting;
    bool m_list;
};

}  // namespace

RunController::RunController(RunWindow& window, ResultList& results, RunControllerOptions options)
    : m_options(std::move(options)), m_results(results), m_view(std::make_unique<WindowRunView>(window)) {}

RunController::~RunController() {
    shutdown();
}

SettingsResult RunController::loadSettings() const {
    SettingsResult settings = LoadedSettings{};
    ReportExceptions(
        [this, &settings] {
            settings = LoadSettings(m_options.settingsPath, m_options.programDir);
            return 0;
        },
        [&settings](const std::string& message) {
            settings = Error{ErrorKind::Setting, message};
        },
        1);
    return settings;
}

RunController::Started RunController::start(std::vector<int> categories, bool refreshAll, AfterRun after) {
    // One run at a time: its state cannot serve two.
    if (m_running) return {};
    const SettingsResult settings = loadSettings();
    if (!settings.has_value()) return {false, QString::fromStdString(settings.error().message)};
    const std::vector<int> planned = categories.empty() ? std::vector<int>{m_view->categoryItem()} : categories;
    if (!confirmLongRun(settings->settings, planned)) return {};
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_stop.store(false);
    m_userStopped.store(false);
    m_running = true;
    ++m_runSerial;
    m_worker =
        std::thread([this, s = settings->settings, serial = m_runSerial, refreshAll, list = std::move(categories),
                     after]() mutable { runOnWorker(s, serial, refreshAll, std::move(list), after); });
    return {true, {}};
}

// Before a run longer than an hour at the configured pacing (what `status` reckons; a category
// never run counts the usual market's stocks), the user is told how long and asked once.
bool RunController::confirmLongRun(const Settings& settings, const std::vector<int>& categories) {
    const Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(StoreFile(settings.storePath));
    if (!store) return true;  // the run itself says why the store cannot be opened
    const StoreTime now = StoreNow(m_options.hooks);
    std::vector<std::string> watchMessages;  // the run says them
    const double hours = TonightHours(
        TonightCosts(**store, settings, now, categories, kUsualMarketStocks, WatchFirstOf(settings, watchMessages)));
    if (hours <= 1.0) return true;
    return !m_options.confirmLongRun || m_options.confirmLongRun(hours);
}

void RunController::runOnWorker(Settings settings, int serial, bool refreshAll, std::vector<int> categories,
                                AfterRun after) {
    // Opened on the worker, which alone writes to it; a store that cannot be opened stops the run.
    // Whatever the run throws ends the run, said in a message, never the program.
    const bool list = !categories.empty();
    ReportExceptions(
        [&] {
            const Expected<std::unique_ptr<DurableStore>> durable = DurableStore::open(StoreFile(settings.storePath));
            if (!durable) {
                m_view->showMessage(durable.error().message);
                return 0;
            }
            // The trader's watch list goes first, as in the CLI; what the run says of it comes in one message.
            std::vector<std::string> watchMessages;
            WatchFirst watch = WatchFirstOf(settings, watchMessages);
            std::string watchText;
            for (const std::string& message : watchMessages) watchText += (watchText.empty() ? "" : "\n") + message;
            if (!watchText.empty()) m_view->showMessage(watchText);
            CategoryRunsRequest request;
            request.categories = list ? categories : std::vector<int>{m_view->categoryItem()};
            request.settings = &settings;
            request.store = StoreUse{durable->get(), refreshAll, watch.stocks.empty() ? nullptr : &watch};
            request.hooks = m_options.hooks;
            request.stop = &m_stop;
            request.shell = ExportShell::Window;
            std::string tdxRefused;
            if (after.merge || after.blocks || after.series) {
                const Expected<void> folder = CheckTdxFolder(settings);
                request.mergeTdx = after.merge && folder.has_value();
                request.blocks = after.blocks && folder.has_value();
                request.series = after.series && folder.has_value();
                if (!folder) tdxRefused = "未写入通达信：" + folder.error().message;
            }
            // With 「完成后写入通达信」 the watch list's lines reach TDX as soon as a category has them.
            if (request.mergeTdx) {
                watch.done = [&](const CategoryEntry& entry, std::vector<ResultRow> rows) {
                    m_view->showMessage(MergeWatchLines(settings, entry, m_view->dataNumberItem(), std::move(rows),
                                                        StoreNow(m_options.hooks)));
                };
            }
            WindowCategoryRuns shell(*this, *m_view, m_results, m_stop, m_userStopped, m_quitting, list);
            RunCategoryList(request, shell);
            m_lastRunEnd.store(shell.lastEnd);
            m_blocksWaitForTdx.store(shell.blocksWaitForTdx);
            if (!tdxRefused.empty()) m_view->showMessage(tdxRefused);
            return 0;
        },
        [this](const std::string& message) { m_view->showMessage(message); }, 1);
    if (list) {
        // One summary of the whole list, as the console prints it category by category.
        std::string summary;
        for (const std::string& message : m_view->takeKeptMessages()) {
            summary += (summary.empty() ? "" : "\n") + message;
        }
        m_view->endList();
        if (!summary.empty() && !m_quitting.load()) m_view->showMessage(summary);
    }
    QMetaObject::invokeMethod(
        this, [this, serial] { onRunFinished(serial); }, Qt::QueuedConnection);
}

void RunController::stop() {
    if (!m_running) return;
    m_userStopped.store(true);
    m_stop.store(true);
}

RunController::Started RunController::writeTdxNow(bool blocks, bool series) {
    if (m_running || m_quitting.load()) return {};
    const SettingsResult settings = loadSettings();
    if (!settings.has_value()) return {false, QString::fromStdString(settings.error().message)};
    if (const Expected<void> folder = CheckTdxFolder(settings->settings); !folder) {
        return {false, QString::fromStdString("未写入通达信：" + folder.error().message)};
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_blocksWaitForTdx.store(false);
    m_running = true;
    m_stepsJob = true;
    ++m_runSerial;
    m_worker = std::thread([this, s = settings->settings, serial = m_runSerial, blocks, series] {
        tdxStepsOnWorker(s, serial, blocks, series);
    });
    return {true, {}};
}

void RunController::tdxStepsOnWorker(const Settings& settings, int serial, bool blocks, bool series) {
    ReportExceptions(
        [&] {
            const Expected<std::unique_ptr<DurableStore>> durable = DurableStore::open(StoreFile(settings.storePath));
            if (!durable) {
                m_view->showMessage(durable.error().message);
                return 0;
            }
            std::string text;
            const auto add = [&text](const std::string& message) { text += (text.empty() ? "" : "\n") + message; };
            if (blocks) {
                const TdxStepResult written =
                    WriteBlocksStep(**durable, settings, RunToday(m_options.hooks), StoreNow(m_options.hooks), false,
                                    m_options.hooks.tdxRunning);
                if (written.tdxRunning) {
                    m_blocksWaitForTdx.store(true);
                } else {
                    add(written.message);
                }
            }
            if (series) add(WriteSeriesStep(**durable, settings, false).message);
            if (!text.empty() && !m_quitting.load()) m_view->showMessage(text);
            return 0;
        },
        [this](const std::string& message) { m_view->showMessage(message); }, 1);
    QMetaObject::invokeMethod(
        this, [this, serial] { onRunFinished(serial); }, Qt::QueuedConnection);
}

void RunController::onRunFinished(int serial) {
    // A run stopped by the window was already joined; a later run is not this one.
    if (!m_running || serial != m_runSerial) {
        return;
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_running = false;
    if (std::exchange(m_stepsJob, false)) {
        emit tdxStepsFinished();
    } else {
        emit runFinished();
    }
    if (m_blocksWaitForTdx.exchange(false) && !m_quitting.load()) emit tdxRunning();
}

bool RunController::shutdown() {
    m_quitting.store(true);
    m_userStopped.store(true);
    m_stop.store(true);
    if (m_worker.joinable()) {
        m_worker.join();
    }
    const bool wasRunning = std::exchange(m_running, false);
    m_stepsJob = false;
    return wasRunning;
}
