#include "collect/run_assembly.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "collect/category_table.h"
#include "collect/category_walk.h"
#include "collect/recent_changes_run.h"
#include "collect/run_frame.h"
#include "collect/stored_source.h"
#include "platform/utf8_path.h"
#include "sources/beijing_today.h"
#include "sources/make_source.h"
#include "store/durable_store.h"
#include "store/store_recorder.h"

namespace {

RunOutcome StoredOutcome(RunEnd end) {
    switch (end) {
        case RunEnd::Completed:
            return RunOutcome::Completed;
        case RunEnd::Incomplete:
            return RunOutcome::Incomplete;
        case RunEnd::Stopped:
            return RunOutcome::Stopped;
        case RunEnd::None:
        case RunEnd::UniverseUnreadable:
        case RunEnd::NothingCollected:
        case RunEnd::SiteChanged:
            break;
    }
    return RunOutcome::Failed;
}

}  // namespace

std::string KeepChangedAnswer(const std::filesystem::path& storeFile, int category, const std::string& url,
                              const std::string& answer) {
    std::filesystem::path file = storeFile;
    file += ".changed-site-" + std::to_string(category) + ".txt";
    // The address first, then the answer byte for byte, as it came.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << url << "\n\n";
    out.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    out.close();
    return out ? DisplayPath(file) : std::string{};
}

StoreTime StoreNow(const RunHooks& hooks) {
    if (hooks.now) return hooks.now();
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string RunToday(const RunHooks& hooks) {
    return hooks.today ? hooks.today() : TodayInBeijing();
}

RunSummary RunSelectedCategory(RunView& view, ResultList& results, const Settings& settings, std::atomic<bool>* stop,
                               const RunHooks& hooks, const StoreUse& durable) {
    SourceHooks sourceHooks;
    sourceHooks.notify = [&view](const std::string& message) { view.showMessage(message); };
    sourceHooks.category = [&view] { return view.categoryItem(); };
    const std::string today = RunToday(hooks);
    sourceHooks.today = today;
    const std::unique_ptr<StockSource> source = MakeStockSource(settings, stop, std::move(sourceHooks));
    RunSummary summary;
    const CategoryEntry* category = FindCategory(view.categoryItem());
    if (!durable.store || category == nullptr) {
        CollectionRun run(view, results, *source, settings, stop);
        DispatchCategory(run);
        summary.end = run.end;
        summary.counts = run.counts;
        summary.requests = source->requestCount();
        return summary;
    }

    DurableStore& durableStore = *durable.store;
    // The pages of a run must not wait for the disk.
    durableStore.writeInBackground();
    durableStore.stopOnWriteFailure(stop);
    const Expected<std::int64_t> begun =
        durableStore.beginRun(category->number, settings.sourceProfile, StoreNow(hooks));
    if (!begun) {
        summary.refused = true;
        summary.storeFailed = durableStore.writeFailure().has_value();
        durableStore.stopOnWriteFailure(nullptr);
        view.showMessage(begun.error().message);
        return summary;
    }
    summary.runId = *begun;
    const auto clock = [&hooks] { return StoreNow(hooks); };
    StoredSource stored(*source, durableStore, *category, settings, durable.refreshAll, clock, durable.watch);
    StoreRecorder recorder(durableStore, category->number, summary.runId, CurrentValueMarks(settings),
                           !RowsFollowFromValues(*category), clock);
    CollectionRun run(view, results, stored, settings, stop);
    run.recorder = &recorder;
    run.storedSource = &stored;
    run.keepAnswer = [&durableStore, number = category->number](const std::string& url, const std::string& answer) {
        return KeepChangedAnswer(durableStore.file(), number, url, answer);
    };
    run.watch = durable.watch;
    if (category->input == CategoryInput::History) {
        WriteRecentChanges(run, durableStore, *category, today);
    } else {
        CollectCategory(run, *category);
    }
    summary.end = run.end;
    summary.requests = source->requestCount();
    summary.counts = run.counts;
    // A failed write stopped the run: its cause is the one message.
    const bool failedBefore = durableStore.writeFailure().has_value();
    const Expected<void> finished =
        durableStore.finishRun(summary.runId, StoredOutcome(run.end), summary.counts, StoreNow(hooks));
    if (!finished) {
        view.showMessage(finished.error().message);
    } else if (failedBefore) {
        view.showMessage(durableStore.writeFailure()->message);
    }
    summary.storeFailed = durableStore.writeFailure().has_value();
    durableStore.stopOnWriteFailure(nullptr);
    return summary;
}
