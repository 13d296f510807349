#include "collect/run_assembly.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "collect/run_frame.h"
#include "sources/make_source.h"

namespace {

// Today's date in Beijing (UTC+8, no daylight saving), "2026-12-22": the sites keep its calendar.
std::string TodayInBeijing() {
    using namespace std::chrono;
    const year_month_day date{floor<days>(system_clock::now() + hours(8))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

}  // namespace

RunOutcome RunSelectedCategory(RunView& view, ResultStore& store, SharedObjects& shared, const Settings& settings,
                               std::atomic<bool>* stop, const RunHooks& hooks) {
    SourceHooks sourceHooks;
    sourceHooks.notify = [&view](const std::string& message) { view.showMessage(message); };
    sourceHooks.category = [&view] { return view.categoryItem(); };
    sourceHooks.today = hooks.today ? hooks.today() : TodayInBeijing();
    const std::unique_ptr<StockSource> source = MakeStockSource(settings, stop, shared, std::move(sourceHooks));
    CollectionRun run(view, store, *source, settings, stop);
    DispatchCategory(run);
    return {run.end, run.processed, source->requestCount()};
}
