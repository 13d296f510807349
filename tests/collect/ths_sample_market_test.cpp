// The THS categories over a whole (small) generated market, served on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "config/settings.h"
#include "sample_market.h"
#include "sources/market_codes.h"
#include "support/category_collectors.h"
#include "support/legacy_run.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

using Rows = std::vector<ResultList::Row>;

struct MarketRun {
    RecordingRunView view;
    ResultList results;
    RunEnd end = RunEnd::None;
};

void Collect(SampleMarket& market, void (*collector)(CollectionRun&), MarketRun& result) {
    const SettingsResult settings = ParseSettings(market.settingsIni());
    ASSERT_TRUE(settings) << settings.error().message;
    result.view.setRecordCalls(false);
    HttpTransport transport;
    LegacyRun run(result.view, result.results, transport, settings->settings, &result.view.stop);
    collector(run);
    result.end = run.end;
}

std::string MarketFlag(const SampleStock& stock) {
    // Beijing codes take their flag from the code; the list's digit "2" is Shenzhen.
    if (MarketFlagOfCode(stock.code) == "2") return "2";
    return stock.marketDigit == "2" ? "0" : stock.marketDigit;
}

std::string ConceptText(const SampleStock& stock) {
    std::string text;
    for (const std::string& name : stock.concepts) text += Gbk(name) + ",";
    return text;
}

Rows StoreRows(const ResultList& results) {
    return results.rows(1, results.rowCount());
}

// Seed 16 gives 30 stocks among which are pages with five plain spans and pages without concepts.
SampleMarketOptions SmallMarket(int stocks = 30) {
    SampleMarketOptions options;
    options.stocks = stocks;
    options.seed = 16;
    return options;
}

TEST(ThsOverSampleMarket, MainBusinessAndConceptsCellForCell) {
    SampleMarket market(SmallMarket());
    ASSERT_TRUE(market.start());
    const std::vector<SampleStock>& stocks = market.stocks();
    bool sawFiveSpans = false;
    bool sawNoConcepts = false;
    Rows mainBusiness;
    Rows concepts;
    for (const SampleStock& stock : stocks) {
        sawFiveSpans |= stock.mainBusiness.empty();
        sawNoConcepts |= stock.concepts.empty();
        mainBusiness.push_back({"", MarketFlag(stock), stock.code, Gbk("空值"), Gbk(stock.mainBusiness), "0.000"});
        concepts.push_back({"", MarketFlag(stock), stock.code, "4", ConceptText(stock), "0.000"});
    }
    EXPECT_TRUE(sawFiveSpans && sawNoConcepts) << "the market should hold both kinds of thin page";

    MarketRun category2;
    Collect(market, CollectThsMainBusiness, category2);
    EXPECT_EQ(StoreRows(category2.results), mainBusiness);
    EXPECT_EQ(category2.view.messages(), std::vector<std::string>{"主营业务数据更新完毕！"});

    MarketRun category3;
    category3.view.setDataNumberItem(4);
    Collect(market, CollectThsConcepts, category3);
    EXPECT_EQ(StoreRows(category3.results), concepts);
    EXPECT_EQ(category3.view.messages(), std::vector<std::string>{"概念题材数据更新完毕！"});

    MarketRun category1;
    Collect(market, CollectThsMainBusinessAndConcepts, category1);
    Rows both;
    for (ResultList::Row row : mainBusiness) {
        row[3] = "2";
        both.push_back(row);
    }
    for (ResultList::Row row : concepts) {
        row[3] = "3";
        both.push_back(row);
    }
    EXPECT_EQ(StoreRows(category1.results), both);
    EXPECT_EQ(category1.view.countLabel(), "[60/60]");
    EXPECT_EQ(category1.view.messages(), std::vector<std::string>{"［主营业务＋主题投资］数据更新完毕！"});
}

TEST(ThsOverSampleMarket, FailingRequestsKeepTheirRowsAndAreCounted) {
    SampleMarketOptions options = SmallMarket(40);
    options.failRate = 0.3;
    options.failKinds = "error,reset,truncate";
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    MarketRun run;
    Collect(market, CollectThsMainBusiness, run);
    EXPECT_EQ(run.results.rowCount(), 40);
    ASSERT_EQ(run.view.messages().size(), 1u);
    const std::string message = run.view.messages()[0];
    EXPECT_TRUE(message.starts_with("主营业务数据更新完毕！（其中 ")) << message;
    EXPECT_TRUE(message.ends_with(" 只股票数据获取失败）")) << message;
    EXPECT_EQ(run.end, RunEnd::Completed);
}

TEST(ThsOverSampleMarket, TotalAboveTheListEndsCategoryOneAfterThePassTest) {
    SampleMarketOptions options = SmallMarket(10);
    options.totalOffset = 1;
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    MarketRun run;
    Collect(market, CollectThsMainBusinessAndConcepts, run);
    EXPECT_EQ(run.results.rowCount(), 10);
    EXPECT_EQ(run.view.countLabel(), "[10/22]");
    EXPECT_EQ(run.view.messages(),
              std::vector<std::string>{"数据采集未完成：已处理 10 只，共 22 只。已采集的数据仍可导出。"});
    EXPECT_EQ(run.view.startCaption(), "开 始");
}

TEST(ThsOverSampleMarket, StoppedMarketMeansAnUnreadableUniverse) {
    SampleMarket market(SmallMarket(5));
    ASSERT_TRUE(market.start());
    const std::string ini = market.settingsIni();
    market.stop();
    const SettingsResult settings = ParseSettings(ini);
    ASSERT_TRUE(settings);
    RecordingRunView view;
    ResultList results;
    HttpTransport transport;
    LegacyRun run(view, results, transport, settings->settings);
    CollectThsConcepts(run);
    EXPECT_EQ(results.rowCount(), 0);
    EXPECT_EQ(view.messages(), std::vector<std::string>{"无法获取股票列表，请检查网络或设置后重试！"});
    EXPECT_EQ(run.end, RunEnd::UniverseUnreadable);
}

}  // namespace
