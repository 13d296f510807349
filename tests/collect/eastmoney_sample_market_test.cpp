#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collect/category_table.h"
#include "collect/category_walk.h"
#include "collect/circulating_shareholders.h"
#include "collect/collection_run.h"
#include "collect/result_list.h"
#include "collect/run_frame.h"
#include "config/transport.h"
#include "record/stock_recorder.h"
#include "sample_market.h"
#include "sources/legacy/document_reader.h"
#include "support/holder_change_text.h"
#include "support/legacy_run.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

constexpr int kStocks = 30;

struct Result {
    std::vector<std::string> lines;  // "market|code|data number|text|number", UTF-8
    std::vector<std::string> messages;
    std::string countLabel;
    std::string startCaption;
};

class EastMoneyOnSampleMarket : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SampleMarketOptions options;
        options.stocks = kStocks;
        s_market = new SampleMarket(options);
        ASSERT_TRUE(s_market->start());
    }
    static void TearDownTestSuite() {
        delete s_market;
        s_market = nullptr;
    }

    static Result RunCategory(int category) {
        const SettingsResult settings = ParseSettings(s_market->settingsIni());
        EXPECT_TRUE(settings) << settings.error().message;
        RecordingRunView view;
        view.setRecordCalls(false);
        view.setCategoryItem(category);
        ResultList results;
        HttpTransport transport;
        LegacyRun run(view, results, transport, settings->settings);
        DispatchCategory(run);
        Result result{{}, view.messages(), view.countLabel(), view.startCaption()};
        for (const ResultList::Row& row : results.rows(1, results.rowCount())) {
            result.lines.push_back(GbkToUtf8(row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] + "|" + row[5]));
        }
        return result;
    }

    static const std::vector<SampleStock>& Stocks() { return s_market->stocks(); }

    static SampleMarket* s_market;
};

SampleMarket* EastMoneyOnSampleMarket::s_market = nullptr;

// The market cell by the exchange the sample market files the stock under.
std::string Head(const SampleStock& stock) {
    const std::string market = stock.exchangePrefix == "sh" ? "1" : stock.exchangePrefix == "sz" ? "0" : "2";
    return market + "|" + stock.code + "|";
}

TEST_F(EastMoneyOnSampleMarket, MainForceCostWritesOneRowPerRecordInListOrder) {
    const Result result = RunCategory(4);
    ASSERT_EQ(result.lines.size(), static_cast<size_t>(kStocks));
    for (size_t i = 0; i < result.lines.size(); ++i) {
        EXPECT_TRUE(result.lines[i].starts_with(Head(Stocks()[i]) + "空值|行业内:")) << result.lines[i];
        EXPECT_TRUE(result.lines[i].ends_with("元|0.000")) << result.lines[i];
    }
    EXPECT_EQ(result.messages, std::vector<std::string>{"主控成本数据更新完毕！"});
    EXPECT_EQ(result.countLabel, "[30/30]");
    EXPECT_EQ(result.startCaption, "开 始");
}

TEST_F(EastMoneyOnSampleMarket, CirculatingShareholdersWritesEveryHolderInBothPasses) {
    std::vector<std::string> expected;
    for (const int pass : {1, 2}) {
        for (const SampleStock& stock : Stocks()) {
            int number = pass == 1 ? 200 : 210;
            for (size_t i = 0; i < stock.holders.size() && i < 10; ++i) {
                const SampleHolder& holder = stock.holders[i];
                const std::string tail =
                    pass == 1 ? holder.gdmc + "|" + GbkToUtf8(NumberToText(SharesInWan(Gbk(holder.cgs))))
                              : GbkToUtf8(HolderChangeText(Gbk(holder.zj), Gbk(holder.bdbl))) + "|" + holder.zltgbcgbl;
                expected.push_back(Head(stock) + std::to_string(++number) + "|" + tail);
            }
        }
    }
    const Result result = RunCategory(5);
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.messages, std::vector<std::string>{"流通股东数据更新完毕！"});
    EXPECT_EQ(result.countLabel, "[60/60]");
}

std::string First(const std::vector<SampleUnlock>& unlocks, std::string SampleUnlock::*field) {
    return unlocks.empty() ? std::string() : unlocks.front().*field;
}

TEST_F(EastMoneyOnSampleMarket, PairCategoriesWriteFourRowsPerStockInPassOrder) {
    struct Category {
        int number;
        int firstNumber;
        const char* completion;
        std::vector<std::string> (*texts)(const SampleStock&);  // pass 1 first, second; pass 2 first, second
    };
    const Category categories[] = {
        {6, 221, "限售解禁数据更新完毕！",
         [](const SampleStock& s) {
             const std::string quantity = First(s.unlocks, &SampleUnlock::jjsl);
             return std::vector<std::string>{
                 quantity.empty() ? "该公司暂无限售解禁" : First(s.unlocks, &SampleUnlock::jjsj), quantity,
                 First(s.unlocks, &SampleUnlock::jjgzltgbbl), First(s.unlocks, &SampleUnlock::gplx)};
         }},
        {7, 225, "机构持股数据更新完毕！",
         [](const SampleStock& s) {
             if (s.holdings.empty()) return std::vector<std::string>(4);
             const SampleHolding& h = s.holdings.front();
             return std::vector<std::string>{h.ccgs, h.ccjs, h.zltgbbl, h.zltgbl};
         }},
        {8, 229, "股东人数数据更新完毕！",
         [](const SampleStock& s) {
             if (s.holderCounts.empty()) return std::vector<std::string>(4);
             const SampleHolderCount& c = s.holderCounts.front();
             return std::vector<std::string>{c.gdrs, c.rjltg, c.gj, c.cmjzd};
         }},
    };
    for (const Category& category : categories) {
        std::vector<std::string> expected;
        for (const int pass : {1, 2}) {
            for (const SampleStock& stock : Stocks()) {
                const std::vector<std::string> texts = category.texts(stock);
                for (int row = 0; row < 2; ++row) {
                    const int variant = 2 * (pass - 1) + row;
                    expected.push_back(Head(stock) + std::to_string(category.firstNumber + variant) + "|" +
                                       texts[variant] + "|0.000");
                }
            }
        }
        const Result result = RunCategory(category.number);
        EXPECT_EQ(result.lines.size(), 4u * kStocks);
        EXPECT_EQ(result.lines, expected) << "category " << category.number;
        EXPECT_EQ(result.messages, std::vector<std::string>{category.completion});
        EXPECT_EQ(result.countLabel, "[60/60]");
        EXPECT_EQ(result.startCaption, "开 始");
    }
}

// Each stock of each pass reaches the recorder once, after its rows, with exactly those rows.
class CountingRecorder : public StockRecorder {
public:
    void record(const StockRecord& stock, const RunCounts& counts) override {
        rowsSeen += stock.rows.size();
        calls.push_back({stock.code, stock.pass, KindOf(stock.value), stock.rows.size(), counts.visits});
        lastRows = stock.rows;
    }
    struct Call {
        std::string code;
        int pass;
        ValueKind kind;
        size_t rows;
        int visits;
    };
    std::vector<Call> calls;
    std::vector<ResultRow> lastRows;
    size_t rowsSeen = 0;
};

TEST_F(EastMoneyOnSampleMarket, EveryStockOfEveryPassIsRecordedOnceWithItsRows) {
    for (const int category : {1, 4, 6}) {
        const SettingsResult settings = ParseSettings(s_market->settingsIni());
        ASSERT_TRUE(settings) << settings.error().message;
        RecordingRunView view;
        view.setRecordCalls(false);
        view.setCategoryItem(category);
        ResultList results;
        HttpTransport transport;
        CountingRecorder recorder;
        LegacyRun run(view, results, transport, settings->settings);
        run.recorder = &recorder;
        DispatchCategory(run);
        ASSERT_EQ(run.end, RunEnd::Completed) << category;
        const CategoryEntry& entry = *FindCategory(category);
        ASSERT_EQ(recorder.calls.size(), static_cast<size_t>(entry.passes * kStocks)) << category;
        EXPECT_EQ(recorder.rowsSeen, static_cast<size_t>(results.rowCount())) << category;
        for (size_t i = 0; i < recorder.calls.size(); ++i) {
            const int pass = static_cast<int>(i) / kStocks + 1;
            EXPECT_EQ(recorder.calls[i].pass, pass) << category;
            EXPECT_EQ(recorder.calls[i].kind, entry.pass[static_cast<size_t>(pass - 1)].kind) << category;
            EXPECT_EQ(recorder.calls[i].visits, static_cast<int>(i) + 1) << category;
        }
        const std::vector<ResultRow> tail =
            results.rows(results.rowCount() - static_cast<int>(recorder.lastRows.size()) + 1,
                         static_cast<int>(recorder.lastRows.size()));
        EXPECT_EQ(recorder.lastRows, tail) << category;
        // Each stock once over both passes.
        EXPECT_EQ(run.counts.fetched + run.counts.failed, kStocks) << category;
    }
}

}  // namespace
