#include "store/tonight_cost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "sources/beijing_today.h"
#include "sources/source_profile.h"

namespace {

// A paced request waits its interval plus a jitter of up to 30 % of it, evenly drawn.
double PacedSeconds(int intervalMs) {
    const int interval = std::max(intervalMs, 0);
    return (interval + interval / 10 * 3 / 2.0) / 1000.0;
}

std::string Hours(double hours) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", hours);
    return text;
}

// Terminal columns of a UTF-8 text: the Chinese characters take two.
std::size_t Columns(const std::string& text) {
    std::size_t columns = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ++columns;
        } else if (byte >= 0xE0) {
            columns += 2;
        } else if (byte >= 0xC0) {
            ++columns;
        }
    }
    return columns;
}

}  // namespace

Pacing PacingFor(const Settings& settings) {
    Pacing pacing;
    pacing.pauseSeconds = std::max(settings.pauseMilliseconds, 0) / 1000.0;
    if (!LegacyProfile(settings)) {
        pacing.thsPageSeconds = PacedSeconds(settings.thsIntervalMilliseconds);
        pacing.eastMoneyRequestSeconds = PacedSeconds(settings.eastMoneyIntervalMilliseconds);
    }
    return pacing;
}

KindCost TonightCost(const KindHoldings& kind, const Pacing& pacing, std::chrono::sys_seconds now) {
    const SpreadPlan plan = PlanRefreshSpread(kind.stocks, kind.ages, now);
    const SpreadPlan watchPlan = PlanRefreshSpread(kind.watch, kind.watchAges, now);
    KindCost cost;
    cost.caption = kind.caption;
    cost.site = kind.site;
    cost.stocks = static_cast<int>(kind.stocks.size());
    cost.fresh = static_cast<int>(plan.fresh.size());
    cost.due = static_cast<int>(plan.toFetch.size());
    const std::chrono::sys_days today = BeijingDay(now);
    for (const HeldStock& stock : kind.stocks) {
        if (!stock.held || !stock.held->usable) continue;
        const int days = static_cast<int>((today - BeijingDay(stock.held->fetchedAt)).count());
        cost.oldestDays = std::max(cost.oldestDays.value_or(days), days);
    }
    std::unordered_set<std::string_view> due(plan.toFetch.begin(), plan.toFetch.end());
    for (const HeldStock& stock : kind.stocks) {
        if (!stock.held || !stock.held->usable || !stock.held->noData || due.count(stock.code)) continue;
        const std::chrono::sys_days ask =
            BeijingDay(stock.held->fetchedAt) + std::chrono::days(FreshDays(kind.ages, *stock.held));
        ++cost.noDataWaiting;
        cost.noDataFirstAsk = std::min(cost.noDataFirstAsk.value_or(ask), ask);
        cost.noDataLastAsk = std::max(cost.noDataLastAsk.value_or(ask), ask);
    }
    if (kind.listRequests > 0) {
        cost.requests = cost.due > 0 ? kind.listRequests : 0;
    } else {
        cost.requests = cost.due * std::max(kind.asksPerStock, 1);
    }
    cost.watchStocks = static_cast<int>(kind.watch.size());
    cost.watchDue = static_cast<int>(watchPlan.toFetch.size());
    cost.watchRequests = cost.watchDue * std::max(kind.asksPerStock, 1);
    const auto hours = [&](int requests, int stocks) {
        if (kind.site != ValueSite::Ths) return requests * pacing.eastMoneyRequestSeconds / 3600;
        const int pauses = std::min(requests, stocks / 1000);
        return (requests * pacing.thsPageSeconds + pauses * pacing.pauseSeconds) / 3600;
    };
    cost.hours = hours(cost.requests, cost.stocks);
    cost.watchHours = hours(cost.watchRequests, 0);
    return cost;
}

std::string FormatTonightCost(const std::vector<KindCost>& kinds) {
    std::size_t width = 0;
    for (const KindCost& kind : kinds) width = std::max(width, Columns(kind.caption));
    std::string text;
    int thsPages = 0;
    int eastMoneyRequests = 0;
    double hours = 0;
    int watchStocks = 0;
    int watchPages = 0;
    double watchHours = 0;
    for (const KindCost& kind : kinds) {
        text += kind.caption + std::string(width - Columns(kind.caption) + 2, ' ');
        text += "新鲜 " + std::to_string(kind.fresh) + "  下次需取 " + std::to_string(kind.due);
        text += "  最旧 " + (kind.oldestDays ? std::to_string(*kind.oldestDays) + " 天" : std::string("—"));
        text += "  约 " + Hours(kind.hours) + " 小时\n";
        if (kind.noDataWaiting > 0) {
            text += "  无数据 " + std::to_string(kind.noDataWaiting) + " 个等待再问：" + DayText(*kind.noDataFirstAsk);
            if (*kind.noDataLastAsk != *kind.noDataFirstAsk) text += " 至 " + DayText(*kind.noDataLastAsk);
            text += "\n";
        }
        (kind.site == ValueSite::Ths ? thsPages : eastMoneyRequests) += kind.requests + kind.watchRequests;
        hours += kind.hours + kind.watchHours;
        watchStocks = std::max(watchStocks, kind.watchStocks);
        watchPages += kind.site == ValueSite::Ths ? kind.watchRequests : 0;
        watchHours += kind.watchHours;
    }
    if (watchStocks > 0) {
        text += "自选股 " + std::to_string(watchStocks) + " 只  同花顺 " + std::to_string(watchPages) + " 页  约 " +
                std::to_string(static_cast<long long>(std::ceil(watchHours * 60))) + " 分钟\n";
    }
    text += "下次运行：同花顺 " + std::to_string(thsPages) + " 页，东方财富 " + std::to_string(eastMoneyRequests) +
            " 次请求，约 " + Hours(hours) + " 小时\n";
    return text;
}
