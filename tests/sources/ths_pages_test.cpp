#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "collect/result_store.h"
#include "collect/run_frame.h"
#include "config/settings.h"
#include "sample_market.h"
#include "sources/make_transport.h"
#include "sources/ths_page_reader.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

struct MainBusinessCase {
    const char* name;
    const char* page;
    const char* expected;
};

class MainBusinessPages : public testing::TestWithParam<MainBusinessCase> {};

TEST_P(MainBusinessPages, GiveTheValueAfterItsCaption) {
    EXPECT_EQ(ReadMainBusiness(GetParam().page), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Today, MainBusinessPages,
    testing::Values(
        MainBusinessCase{"Span", "<td><strong class=\"hltip\">主营业务：</strong><span>白酒的生产和销售</span></td>",
                         "白酒的生产和销售"},
        MainBusinessCase{"SpanWithAttributes",
                         "<td><strong>主营业务：</strong><span class=\"tip f14\" title=\"x\">锂电池</span></td>",
                         "锂电池"},
        MainBusinessCase{"InALink", "<td><strong>主营业务：</strong><a href=\"#\">光伏组件</a></td>", "光伏组件"},
        // The operate page puts the caption in a span and the value in a paragraph.
        MainBusinessCase{"OperatePage", "<li><span>主营业务：</span><p>\n   银行业务，\n  证券 <b>投资</b>\n</p></li>",
                         "银行业务， 证券 投资"},
        // Entities and a bar stay as the page has them: the legacy page escaped nothing.
        MainBusinessCase{"KeepsEntities", "<strong>主营业务：</strong><span>A&amp;B|C</span>", "A&amp;B|C"},
        // Control bytes would break the line (a zero byte cut the page short): they read as space.
        MainBusinessCase{"ControlBytes", "<strong>主营业务：</strong><a>吸收\x01存款\x7f业务</a>", "吸收 存款 业务"},
        MainBusinessCase{"NoCaption", "<td><strong>公司名称：</strong><span>某某股份</span></td>", ""},
        // A caption whose cell ends empty does not take the next field's value.
        MainBusinessCase{"EmptyCell",
                         "<td><strong>主营业务：</strong></td><td><strong>办公地址：</strong><span>上海</span></td>",
                         ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ConceptPages, NamesOfEveryConceptTableInPageOrder) {
    const std::string page =
        "<table class=\"gnContent\"><thead><tr><th>序号</th><th>概念名称</th></tr></thead><tbody>"
        "<tr><td>1</td><td class=\"gnName\" clid=\"300800\">\n  锂电池\n</td><td>展开</td></tr>"
        "<tr class=\"extend_content\"><td colspan=\"4\"><p>公司涉及锂电池。</p></td></tr>"
        "<tr><td>2</td><td class=\"gnName\" clid=\"300900\"><a href=\"#\">储能</a></td></tr>"
        "<tr class=\"extend_content\"><td colspan=\"4\">说明</td></tr></tbody></table>"
        "<h2>其他概念</h2><table class=\"gnContent\"><tr><td>1</td><td clid=\"1\">锂电池</td></tr></table>";
    EXPECT_EQ(ReadConceptNames(page), (std::vector<std::string>{"锂电池", "储能", "锂电池"}));
    EXPECT_TRUE(ReadConceptNames("<p class=\"no_data\">暂无概念题材数据</p>").empty());
}

TEST(LegacyPages, CarryTheirTextsWhereTheCollectorsLook) {
    // The concept collector takes the tag attribute of each list item.
    const std::string concepts = LegacyConceptPage({"锂电池", "储能"});
    EXPECT_NE(concepts.find("<li><a tag=\"锂电池\">锂电池</a></li>"), std::string::npos);
    EXPECT_EQ(LegacyConceptPage({}).find("tag="), std::string::npos);
}

struct ThsRun {
    std::vector<ResultStore::Row> rows;
    std::vector<std::string> messages;
    RunEnd end = RunEnd::None;
    size_t requests = 0;
    std::chrono::milliseconds elapsed{0};
};

ThsRun RunThs(SampleMarket& market, int category, const std::string& extraSettings) {
    const SettingsResult settings = ParseSettings(market.settingsIni() + extraSettings);
    EXPECT_TRUE(settings.ok) << settings.error;
    RecordingRunView view;
    view.setRecordCalls(false);
    view.setCategoryItem(category);
    ResultStore store;
    SharedObjects shared;
    const size_t before = market.requests().size();
    const auto started = std::chrono::steady_clock::now();
    const std::unique_ptr<Transport> transport =
        MakeTransport(settings.settings, &view.stop,
                      {[&view](const std::string& message) { view.showMessage(message); },
                       [&view] { return view.categoryItem(); },
                       {},
                       0});
    CollectionRun run(view, store, *transport, shared, settings.settings, &view.stop);
    DispatchCategory(run);
    ThsRun result;
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    result.rows = store.rows(1, store.rowCount());
    result.messages = view.messages();
    result.end = run.end;
    result.requests = market.requests().size() - before;
    return result;
}

SampleMarketOptions BanningMarket(BanPage page, int banLength) {
    SampleMarketOptions options;
    options.profile = MarketProfile::Current;
    options.stocks = 12;
    options.seed = 3;
    options.banAfter = 5;
    options.banLength = banLength;
    options.banGapMs = 60000;  // every request of the run comes "too soon"
    options.banPage = page;
    return options;
}

class ThsBans : public testing::TestWithParam<BanPage> {};

// A ban pauses, with a pause that doubles, and the same stock is asked for again: the run
// still writes every row as an unbanned one does.
TEST_P(ThsBans, PauseAndRetryTheSameStock) {
    SampleMarketOptions calm = BanningMarket(GetParam(), 2);
    calm.banAfter = 0;
    SampleMarket reference(calm);
    SampleMarket market(BanningMarket(GetParam(), 2));
    ASSERT_TRUE(reference.start());
    ASSERT_TRUE(market.start());
    const ThsRun expected = RunThs(reference, 2, {});
    const ThsRun run = RunThs(market, 2, "ThsBanPauseMilliseconds=20\nThsBanLimit=3\n");
    ASSERT_EQ(run.end, RunEnd::Completed) << (run.messages.empty() ? "" : run.messages.front());
    EXPECT_EQ(run.rows, expected.rows);
    EXPECT_EQ(run.messages, expected.messages);
    // Every ban costs one refused request; the first two bans in a row wait 20 + 40 ms.
    EXPECT_GT(run.requests, expected.requests);
    EXPECT_GE(run.elapsed, std::chrono::milliseconds(60));
}

TEST_P(ThsBans, InARowStopTheRunKeepingItsRows) {
    SampleMarket market(BanningMarket(GetParam(), 100));
    ASSERT_TRUE(market.start());
    const ThsRun run = RunThs(market, 3, "ThsBanPauseMilliseconds=1\nThsBanLimit=3\n");
    EXPECT_EQ(run.end, RunEnd::Stopped);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_NE(run.messages[0].find("同花顺连续 3 次拒绝访问"), std::string::npos) << run.messages[0];
    // The five stocks before the ban keep their rows; the stock that met the bans is written
    // empty by the collector, and nothing is asked after the third refusal.
    ASSERT_EQ(run.rows.size(), 6u);
    EXPECT_EQ(run.rows.back()[4], "");
    const size_t thsRequests = run.requests - 1;  // the stock list is one report page
    EXPECT_EQ(thsRequests, 5u + 3u);
}

INSTANTIATE_TEST_SUITE_P(Pages, ThsBans, testing::Values(BanPage::Forbidden, BanPage::Captcha),
                         [](const auto& row) { return row.param == BanPage::Forbidden ? "Forbidden" : "Captcha"; });

}  // namespace
