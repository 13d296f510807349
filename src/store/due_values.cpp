#include "store/due_values.h"

#include <optional>

#include "sources/beijing_today.h"
#include "store/refresh_spread.h"

namespace {

std::optional<HeldValue> Held(const StoredState& stock, int readerVersion, std::chrono::sys_days today) {
    if (!stock.stored) return std::nullopt;
    const bool usable =
        stock.sameSource && stock.readerVersion == readerVersion && BeijingDay(stock.fetchedAt) <= today;
    return HeldValue{stock.fetchedAt, stock.status == SourceStatus::NoData, usable, stock.noDataSince};
}

}  // namespace

std::vector<HeldStock> HeldStocks(const std::vector<StoredState>& stocks, int readerVersion, StoreTime now) {
    const std::chrono::sys_days today = BeijingDay(now);
    std::vector<HeldStock> held;
    held.reserve(stocks.size());
    for (const StoredState& stock : stocks) held.push_back({stock.code, Held(stock, readerVersion, today)});
    return held;
}

DueCodes DueStocks(const std::vector<StoredState>& stocks, int ageDays, int noDataDays, int readerVersion,
                   StoreTime now, bool refreshAll) {
    SpreadPlan plan =
        PlanRefreshSpread(HeldStocks(stocks, readerVersion, now), RefreshAges{ageDays, noDataDays, refreshAll}, now);
    DueCodes due;
    due.toFetch = std::move(plan.toFetch);
    due.fresh = std::move(plan.fresh);
    due.missing = plan.missing;
    due.due = plan.due;
    due.early = plan.early;
    return due;
}
