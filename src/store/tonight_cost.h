#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "store/refresh_spread.h"

enum class CostSite { Ths, EastMoney };

// One value kind of today's list with what the store holds for it.
struct KindHoldings {
    std::string caption;  // UTF-8, 「主营业务（同花顺公司页）」
    CostSite site = CostSite::Ths;
    std::vector<HeldStock> stocks;
    RefreshAges ages;
    int listRequests = 0;  // > 0: one list of this many requests answers every stock, asked when any is due
    int asksPerStock = 1;  // else the requests of each stock due
};

// What the next run costs for one value kind.
struct KindCost {
    std::string caption;
    CostSite site = CostSite::Ths;
    int stocks = 0;
    int fresh = 0;
    int due = 0;                    // stocks the run fetches
    std::optional<int> oldestDays;  // Beijing days since the oldest usable value was fetched; none stored
    int requests = 0;
    double hours = 0;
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

// One line per kind and a total, UTF-8:
// 「主营业务（同花顺公司页）  新鲜 5142  下次需取 258  最旧 29 天  约 0.1 小时」.
std::string FormatTonightCost(const std::vector<KindCost>& kinds);
