#include "collect/tonight_status.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "collect/category_table.h"
#include "sources/beijing_today.h"
#include "sources/source_profile.h"
#include "sources/value_kind.h"
#include "store/due_values.h"
#include "store/durable_store.h"
#include "store/status_report.h"
#include "store/tonight_cost.h"

namespace {

using namespace std::chrono;

constexpr int kReportRowsPerPage = 500;  // the rows of a datacenter report page (an estimate)

bool Weekday(sys_days day) {
    const weekday w{day};
    return w != Saturday && w != Sunday;
}

}  // namespace

StoreTime NextRunTime(StoreTime now, const std::vector<RunRecord>& runsNewestFirst) {
    const sys_days today = BeijingDay(now);
    const bool ranToday = !runsNewestFirst.empty() && BeijingDay(runsNewestFirst.front().startedAt) >= today;
    if (Weekday(today) && !ranToday) return now;
    sys_days day = today + days(1);
    while (!Weekday(day)) day += days(1);
    return day + hours(11);  // 19:00 in Beijing
}

std::vector<KindCost> TonightCosts(DurableStore& store, const Settings& settings, StoreTime next,
                                   const std::vector<int>& categoryNumbers, int unlistedStocks,
                                   const WatchFirst& watch) {
    const Pacing pacing = PacingFor(settings);
    std::vector<KindCost> costs;
    for (const ValueKindEntry& entry : ValueKinds()) {
        const ValueKind kind = entry.kind;
        KindHoldings holdings;
        holdings.caption = entry.caption;
        holdings.site = entry.site;
        // The categories that read the kind: their lists, first seen first, and their rule.
        std::vector<std::string> codes;
        Universe listed;  // the same stocks with their market cells, to find the watch list's
        std::unordered_set<std::string> seen;
        int passes = 0;
        bool reads = false;
        for (const CategoryEntry& category : Categories()) {
            if (!categoryNumbers.empty() &&
                std::find(categoryNumbers.begin(), categoryNumbers.end(), category.number) == categoryNumbers.end())
                continue;
            // The changes are written from the history: they ask no source for any value.
            if (category.input == CategoryInput::History) continue;
            int ownPasses = 0;
            for (int p = 0; p < category.passes; ++p) {
                const PassEntry& pass = category.pass[static_cast<size_t>(p)];
                if (pass.kind != kind) continue;
                ++ownPasses;
                holdings.ages.ageDays = RefreshDays(settings, kind);
                if (category.input == CategoryInput::OneList) holdings.listRequests = -1;
            }
            if (ownPasses == 0) continue;
            reads = true;
            passes = std::max(passes, ownPasses);
            std::vector<std::string> markets;
            const std::vector<std::string> listedCodes = store.listedCodes(category.number, &markets);
            for (size_t i = 0; i < listedCodes.size(); ++i) {
                if (!seen.insert(listedCodes[i]).second) continue;
                codes.push_back(listedCodes[i]);
                listed.stocks.push_back({listedCodes[i], {}, markets[i]});
            }
        }
        if (!reads) continue;
        // A category never run yet: its list is guessed at the usual market's size, nothing held.
        const bool guessed = codes.empty();
        if (guessed) {
            if (unlistedStocks <= 0) continue;
            for (int i = 0; i < unlistedStocks; ++i) codes.push_back(std::to_string(i));
        }
        holdings.ages.noDataAgeDays = settings.noDataRefreshDays;
        // Fetched every run, a kind read by two passes is asked twice. Under `current` the
        // EastMoney reports answer the whole list page by page (an estimate of their pages).
        holdings.asksPerStock = holdings.ages.ageDays > 0 ? 1 : passes;
        const int pages = (static_cast<int>(codes.size()) + kReportRowsPerPage - 1) / kReportRowsPerPage;
        if (holdings.listRequests < 0) {
            holdings.listRequests = LegacyProfile(settings) ? 2 : pages;
        } else if (holdings.site == ValueSite::EastMoney && !LegacyProfile(settings)) {
            holdings.listRequests = pages * passes;
        }
        const ValueMark mark = CurrentValueMark(settings, kind);
        if (guessed) {
            for (std::string& code : codes) holdings.stocks.push_back(HeldStock{std::move(code), std::nullopt});
        } else if (entry.site == ValueSite::Ths && !watch.stocks.empty()) {
            std::vector<HeldStock> held =
                HeldStocks(store.heldStates(kind, codes, mark.source), mark.readerVersion, next);
            // As a run decides: the watch list under its own age, the rest's share without it.
            std::unordered_set<std::string> watched;
            for (const UniverseStock& stock : MatchWatchList(listed, watch.stocks).stocks) watched.insert(stock.code);
            const int watchDays = std::min(holdings.ages.ageDays, std::max(watch.refreshDays, 0));
            holdings.watchAges = {watchDays, std::min(watchDays, settings.noDataRefreshDays), false};
            for (HeldStock& stock : held)
                (watched.count(stock.code) ? holdings.watch : holdings.stocks).push_back(stock);
        } else {
            holdings.stocks = HeldStocks(store.heldStates(kind, codes, mark.source), mark.readerVersion, next);
        }
        costs.push_back(TonightCost(holdings, pacing, next));
    }
    return costs;
}

double TonightHours(const std::vector<KindCost>& costs) {
    double hours = 0;
    for (const KindCost& cost : costs) hours += cost.hours;
    return hours;
}

std::string StatusReport(DurableStore& store, const Settings& settings, int runCount, StoreTime now,
                         const WatchFirst& watch) {
    const StoreTime next = NextRunTime(now, store.lastRuns(1));
    return StoreStatus(store, runCount) + TonightStatus(store, settings, next, watch);
}

std::string TonightStatus(DurableStore& store, const Settings& settings, StoreTime next, const WatchFirst& watch) {
    const std::vector<KindCost> costs = TonightCosts(store, settings, next, {}, 0, watch);
    if (costs.empty()) return {};
    return "\n下次运行（" + DayText(BeijingDay(next)) + "）各类数据：\n" + FormatTonightCost(costs);
}
