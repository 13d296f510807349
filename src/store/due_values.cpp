#include "store/due_values.h"

#include <optional>

#include "sources/beijing_today.h"
#include "store/refresh_spread.h"

namespace {

// What the spread sees of a stored value: one from another source, an older reader or a later
// day than today is no better than none.
std::optional<HeldValue> Held(const StoredState& stock, int readerVersion, std::chrono::sys_days today) {
    if (!stock.stored) return std::nullopt;
    const bool usable =
        stock.sameSource && stock.readerVersion == readerVersion && BeijingDay(stock.fetchedAt) <= today;
    return HeldValue{stock.fetchedAt, stock.status == SourceStatus::NoData, usable};
}

}  // namespace

DueCodes DueStocks(const std::vector<StoredState>& stocks, int ageDays, int noDataDays, int readerVersion,
                   StoreTime now, bool refreshAll) {
    const std::chrono::sys_days today = BeijingDay(now);
    std::vector<HeldStock> held;
    held.reserve(stocks.size());
    for (const StoredState& stock : stocks) held.push_back({stock.code, Held(stock, readerVersion, today)});
    SpreadPlan plan = PlanRefreshSpread(held, RefreshAges{ageDays, noDataDays, refreshAll}, now);
    DueCodes due;
    due.toFetch = std::move(plan.toFetch);
    due.fresh = std::move(plan.fresh);
    due.missing = plan.missing;
    due.due = plan.due;
    due.early = plan.early;
    return due;
}
