#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sources/value_kind.h"
#include "store/refresh_spread.h"

// One value kind of today's list with what the store holds for it.
struct KindHoldings {
    std::string caption;  // UTF-8, 「主营业务（同花顺公司页）」
    ValueSite site = ValueSite::Ths;
    std::vector<HeldStock> stocks;
    RefreshAges ages;
    int listRequests = 0;  // > 0: one list of this many requests answers every stock, asked when any is due
    int asksPerStock = 1;  // else the requests of each stock due
    // The watch list's stocks, apart from `stocks`: asked first, under their own ages.
    std::vector<HeldStock> watch{};
    RefreshAges watchAges{};
};

// What the next run costs for one value kind.
struct KindCost {
    std::string caption;
    ValueSite site = ValueSite::Ths;
    int stocks = 0;
    int fresh = 0;
    int due = 0;                    // stocks the run fetches
    std::optional<int> oldestDays;  // Beijing days since the oldest usable value was fetched; none stored
    int requests = 0;
    double hours = 0;
    // The watch list's part, not in the counts above: its stocks, those due, their requests and hours.
    int watchStocks = 0;
    int watchDue = 0;
    int watchRequests = 0;
    double watchHours = 0;
    // "No data" answers kept, not due: how many, and the first and last day they are asked again.
    int noDataWaiting = 0;
    std::optional<std::chrono::sys_days> noDataFirstAsk{};
    std::optional<std::chrono::sys_days> noDataLastAsk{};
};

// Seconds a request costs at the configured pacing.
struct Pacing {
    double thsPageSeconds = 0;
    double eastMoneyRequestSeconds = 0;
    double pauseSeconds = 0;  // after every 1000th stock of a THS walk that asked something
};

// The interval plus its average jitter for today's endpoints; the legacy forms are paced by
// PauseMilliseconds alone.
Pacing PacingFor(const Settings& settings);

// The plan of a run at `now` for `kind`, in counts and hours.
KindCost TonightCost(const KindHoldings& kind, const Pacing& pacing, std::chrono::sys_seconds now);

// One line per kind (the rest of the market beside the watch list), under it the "no data"
// answers that wait, then the watch list's part and a total, UTF-8:
// 「主营业务（同花顺公司页）  新鲜 5142  下次需取 258  最旧 29 天  约 0.1 小时」
// 「  无数据 168 个等待再问：2026-02-05 至 2026-02-20」
// 「自选股 200 只  同花顺 400 页  约 12 分钟」.
std::string FormatTonightCost(const std::vector<KindCost>& kinds);
