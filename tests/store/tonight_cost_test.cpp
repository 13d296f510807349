#include "store/tonight_cost.h"

#include <gtest/gtest.h>

#include "sources/beijing_today.h"

namespace {

using namespace std::chrono;

// Tuesday 2026-01-06, 19:00 in Beijing.
const sys_seconds kNow = sys_days{year{2026} / January / 6} + hours(11);

std::vector<HeldStock> Stocks(int count, std::optional<HeldValue> held) {
    std::vector<HeldStock> stocks;
    for (int i = 0; i < count; ++i) stocks.push_back({std::to_string(600000 + i), held});
    return stocks;
}

TEST(TonightCost, PacingFollowsTheProfile) {
    Settings settings;
    settings.thsIntervalMilliseconds = 1500;
    settings.eastMoneyIntervalMilliseconds = 500;
    settings.pauseMilliseconds = 5000;
    const Pacing current = PacingFor(settings);
    EXPECT_DOUBLE_EQ(current.thsPageSeconds, 1.725);  // 1.5 s and half of the 0.45 s jitter
    EXPECT_DOUBLE_EQ(current.eastMoneyRequestSeconds, 0.575);
    EXPECT_DOUBLE_EQ(current.pauseSeconds, 5);

    settings.sourceProfile = "legacy";
    const Pacing legacy = PacingFor(settings);
    EXPECT_DOUBLE_EQ(legacy.thsPageSeconds, 0);
    EXPECT_DOUBLE_EQ(legacy.pauseSeconds, 5);
}

TEST(TonightCost, CountsAgesAndHoursOfTheNextRun) {
    const Pacing pacing{2, 1, 60};
    // 3,000 stocks kept 29 days, 1,000 never fetched, 500 unusable (another host's), 500 due.
    KindHoldings company{
        "主营业务（同花顺公司页）", ValueSite::Ths, Stocks(3000, HeldValue{kNow - days(29)}), {30, 1, false}};
    for (HeldStock stock : Stocks(1000, std::nullopt)) company.stocks.push_back({"7" + stock.code, stock.held});
    for (HeldStock stock : Stocks(500, HeldValue{kNow - days(40), false, false}))
        company.stocks.push_back({"8" + stock.code, stock.held});
    for (HeldStock stock : Stocks(500, HeldValue{kNow - days(30)}))
        company.stocks.push_back({"9" + stock.code, stock.held});

    const KindCost cost = TonightCost(company, pacing, kNow);
    EXPECT_EQ(cost.stocks, 5000);
    EXPECT_EQ(cost.due, 2000);
    EXPECT_EQ(cost.fresh, 3000);
    EXPECT_EQ(cost.oldestDays, 30);  // the unusable values do not count
    EXPECT_EQ(cost.requests, 2000);
    EXPECT_DOUBLE_EQ(cost.hours, (2000 * 2 + 5 * 60) / 3600.0);

    // One list answers every stock: its requests, once any stock is due.
    KindHoldings holders{"股东户数（东方财富）", ValueSite::EastMoney, Stocks(10, std::nullopt), {0, 1, false}, 3};
    EXPECT_EQ(TonightCost(holders, pacing, kNow).requests, 3);
    holders.ages.ageDays = 5;
    holders.stocks = Stocks(10, HeldValue{kNow});
    const KindCost none = TonightCost(holders, pacing, kNow);
    EXPECT_EQ(none.requests, 0);
    EXPECT_EQ(none.oldestDays, 0);
}

TEST(TonightCost, WatchListApartAndTheNoDataAnswersThatWait) {
    const Pacing pacing{2, 1, 60};
    // 100 concept pages fresh, 20 holding nothing: 10 asked first yesterday (again tonight), 10
    // in a row since five days ago (asked again in six days), and 50 watch-list stocks fetched
    // yesterday, due under the watch list's one day though a concept page keeps seven.
    KindHoldings concepts{
        "概念题材（同花顺概念页）", ValueSite::Ths, Stocks(100, HeldValue{kNow - days(1)}), {7, 1, false}};
    const sys_days today = BeijingDay(kNow);
    for (int i = 0; i < 10; ++i)
        concepts.stocks.push_back({"0" + std::to_string(i), HeldValue{kNow - days(1), true, true, today - days(1)}});
    for (int i = 0; i < 10; ++i)
        concepts.stocks.push_back({"3" + std::to_string(i), HeldValue{kNow - days(1), true, true, today - days(6)}});
    concepts.watch = Stocks(50, HeldValue{kNow - days(1)});
    concepts.watchAges = {1, 1, false};

    const KindCost cost = TonightCost(concepts, pacing, kNow);
    EXPECT_EQ(cost.stocks, 120);
    EXPECT_EQ(cost.watchStocks, 50);
    EXPECT_EQ(cost.watchDue, 50);
    EXPECT_EQ(cost.watchRequests, 50);
    EXPECT_DOUBLE_EQ(cost.watchHours, 50 * 2 / 3600.0);
    EXPECT_EQ(cost.noDataWaiting, 10);
    EXPECT_EQ(cost.noDataFirstAsk, today + days(5));  // fetched yesterday, waiting 1 + 5 days
    EXPECT_EQ(cost.noDataLastAsk, today + days(5));
    EXPECT_GE(cost.due, 10) << "the ten asked first yesterday come back tonight";

    const std::string text = FormatTonightCost({cost});
    EXPECT_NE(text.find("  无数据 10 个等待再问：2026-01-11\n"), std::string::npos) << text;
    EXPECT_NE(text.find("自选股 50 只  同花顺 50 页  约 2 分钟\n"), std::string::npos) << text;
    EXPECT_NE(text.find("下次运行：同花顺 " + std::to_string(cost.requests + 50) + " 页"), std::string::npos) << text;
}

TEST(TonightCost, FormatsOneLinePerKindAndATotal) {
    const std::vector<KindCost> kinds{{"主营业务（同花顺公司页）", ValueSite::Ths, 5400, 5142, 258, 29, 258, 0.12},
                                      {"概念（同花顺）", ValueSite::Ths, 5400, 0, 5400, std::nullopt, 5400, 2.6},
                                      {"股东户数（东方财富）", ValueSite::EastMoney, 5400, 0, 5400, 0, 3, 0.0}};
    EXPECT_EQ(FormatTonightCost(kinds),
              "主营业务（同花顺公司页）  新鲜 5142  下次需取 258  最旧 29 天  约 0.1 小时\n"
              "概念（同花顺）            新鲜 0  下次需取 5400  最旧 —  约 2.6 小时\n"
              "股东户数（东方财富）      新鲜 0  下次需取 5400  最旧 0 天  约 0.0 小时\n"
              "下次运行：同花顺 5658 页，东方财富 3 次请求，约 2.7 小时\n");
}

}  // namespace
