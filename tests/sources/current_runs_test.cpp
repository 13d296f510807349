#include "current_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "collect/result_store.h"
#include "collect/run_frame.h"
#include "config/settings.h"
#include "sample_market.h"
#include "sources/current_transport.h"
#include "sources/make_transport.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

using namespace current_runs;

// The same generated market in both shapes, so a current run can be held against a legacy one.
class BothProfiles : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_legacy = new SampleMarket(Options(MarketProfile::Legacy, kStocks));
        s_current = new SampleMarket(Options(MarketProfile::Current, kStocks));
        ASSERT_TRUE(s_legacy->start());
        ASSERT_TRUE(s_current->start());
    }
    static void TearDownTestSuite() {
        delete s_legacy;
        delete s_current;
    }

    // The rows of each stock, in order, by code.
    static std::map<std::string, std::vector<Row>> ByCode(const std::vector<Row>& rows) {
        std::map<std::string, std::vector<Row>> byCode;
        for (const Row& row : rows) byCode[row[2]].push_back(row);
        return byCode;
    }

    static constexpr int kStocks = 120;
    static SampleMarket* s_legacy;
    static SampleMarket* s_current;
};

SampleMarket* BothProfiles::s_legacy = nullptr;
SampleMarket* BothProfiles::s_current = nullptr;

// Where today's sites carry the same facts, a current run writes exactly the legacy rows.
TEST_F(BothProfiles, ThsAndCostCategoriesWriteTheLegacyRows) {
    for (const int category : {1, 2, 3, 4}) {
        SCOPED_TRACE("category " + std::to_string(category));
        const RunRecord legacy = RunCategory(*s_legacy, category);
        const RunRecord current = RunCategory(*s_current, category);
        ASSERT_EQ(current.end, RunEnd::Completed) << (current.messages.empty() ? "" : current.messages.back());
        EXPECT_EQ(current.messages, legacy.messages);
        const auto legacyRows = ByCode(legacy.rows);
        const auto currentRows = ByCode(current.rows);
        ASSERT_EQ(currentRows.size(), legacyRows.size());
        for (const auto& [code, rows] : currentRows) {
            const auto found = legacyRows.find(code);
            ASSERT_NE(found, legacyRows.end()) << code;
            ASSERT_EQ(rows.size(), found->second.size()) << code;
            for (size_t i = 0; i < rows.size(); ++i) {
                for (size_t cell = 0; cell < rows[i].size(); ++cell) {
                    EXPECT_EQ(GbkToUtf8(rows[i][cell]), GbkToUtf8(found->second[i][cell]))
                        << code << " cell " << cell + 1;
                }
            }
        }
    }
}

// Column 5 is the text, 6 the number; `same` lists the data numbers whose row must match the
// legacy row, `empty` those whose text today's reports cannot give.
struct F10Promise {
    int category;
    std::vector<std::string> same;
    std::vector<std::string> empty;
};

TEST_F(BothProfiles, F10CategoriesWriteWhatTheMappingPromises) {
    const std::vector<F10Promise> promises = {
        {5, {"201", "202", "203", "204", "205", "206", "207", "208", "209", "210"}, {}},
        {6, {"221", "222", "223", "224"}, {}},
        {8, {"229", "230"}, {"232"}},
    };
    for (const F10Promise& promise : promises) {
        SCOPED_TRACE("category " + std::to_string(promise.category));
        const RunRecord legacy = RunCategory(*s_legacy, promise.category);
        const RunRecord current = RunCategory(*s_current, promise.category);
        ASSERT_EQ(current.end, RunEnd::Completed) << (current.messages.empty() ? "" : current.messages.back());
        EXPECT_EQ(current.rows.size(), legacy.rows.size());
        const auto legacyRows = ByCode(legacy.rows);
        int compared = 0;
        for (const auto& [code, rows] : ByCode(current.rows)) {
            const auto found = legacyRows.find(code);
            ASSERT_NE(found, legacyRows.end()) << code;
            ASSERT_EQ(rows.size(), found->second.size()) << code;
            for (size_t i = 0; i < rows.size(); ++i) {
                const std::string& number = rows[i][3];
                EXPECT_EQ(number, found->second[i][3]) << code;
                EXPECT_EQ(rows[i][1], found->second[i][1]) << code;  // market flag
                if (std::find(promise.same.begin(), promise.same.end(), number) != promise.same.end()) {
                    EXPECT_EQ(GbkToUtf8(rows[i][4]), GbkToUtf8(found->second[i][4])) << code << " " << number;
                    EXPECT_EQ(rows[i][5], found->second[i][5]) << code << " " << number;
                    ++compared;
                }
                if (std::find(promise.empty.begin(), promise.empty.end(), number) != promise.empty.end()) {
                    EXPECT_EQ(rows[i][4], "") << code << " " << number;
                }
            }
        }
        EXPECT_GT(compared, 0);
    }
}

TEST_F(BothProfiles, InstitutionalHoldingsAreTheAllInstitutionsTotal) {
    const RunRecord current = RunCategory(*s_current, 7);
    ASSERT_EQ(current.end, RunEnd::Completed) << (current.messages.empty() ? "" : current.messages.back());
    ASSERT_EQ(current.rows.size(), 4u * kStocks);
    int withHoldings = 0;
    for (const auto& [code, rows] : ByCode(current.rows)) {
        const SampleStock* stock = s_current->findStock(code);
        ASSERT_NE(stock, nullptr);
        ASSERT_EQ(rows.size(), 4u);
        if (stock->holdings.empty()) {
            for (const Row& row : rows) EXPECT_EQ(row[4], "") << code;
            continue;
        }
        ++withHoldings;
        // Not the period some stocks have begun to file: the newest complete one.
        const SampleHolding& total = stock->holdings.back();
        EXPECT_EQ(GbkToUtf8(rows[0][4]), total.ccgs) << code;    // 225
        EXPECT_EQ(GbkToUtf8(rows[1][4]), total.ccjs) << code;    // 226
        EXPECT_EQ(rows[2][4], "") << code;                       // 227: no counterpart today
        EXPECT_EQ(GbkToUtf8(rows[3][4]), total.zltgbl) << code;  // 228
    }
    EXPECT_GT(withHoldings, 0);
}

TEST(CurrentRequestCounts, ThsCategoriesAskOnePagePerStockAndPass) {
    SampleMarket market(Options(MarketProfile::Current, 30));
    ASSERT_TRUE(market.start());
    EXPECT_EQ(RunCategory(market, 2).requests, 1 + 30);
    EXPECT_EQ(RunCategory(market, 1).requests, 1 + 2 * 30);  // the stock list is fetched once per run
}

TEST(CurrentFailures, AReportThatChangedShapeStopsTheRunNamingIt) {
    SampleMarket market(Options(MarketProfile::Current, 30));
    ASSERT_TRUE(market.start());
    // A host that is no datacenter: every answer is a 404 page, not an envelope.
    const RunRecord run = RunCategory(market, 5, "DatacenterHost=" + market.host() + "/nowhere\n");
    EXPECT_TRUE(run.rows.empty());
    ASSERT_FALSE(run.messages.empty());
    EXPECT_NE(run.messages.front().find("RPT_DMSK_TS_STOCKNEW"), std::string::npos) << run.messages.front();
}

}  // namespace
