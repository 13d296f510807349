#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "collect/result_store.h"
#include "collect/run_frame.h"
#include "config/settings.h"
#include "current_runs.h"
#include "sample_market.h"
#include "sources/current_transport.h"
#include "sources/make_transport.h"
#include "support/recording_run_view.h"
#include "web/gbk_codec.h"

namespace {

using namespace current_runs;

// A whole-market report serves every stock: the cost of a run does not grow with the market.
// Category 5 (the largest report, 26 pages of 2,000 holders) is counted by the benchmark: the
// sample market sorts its 54,000 rows afresh for every page, which is slow under sanitizers.
TEST(CurrentRequestCounts, StayWithinTheBudgetOverTheWholeMarket) {
    SampleMarket market(Options(MarketProfile::Current, 5400));
    ASSERT_TRUE(market.start());
    for (const int category : {4, 6, 7, 8}) {
        SCOPED_TRACE("category " + std::to_string(category));
        const RunRecord run = RunCategory(market, category);
        EXPECT_EQ(run.end, RunEnd::Completed) << (run.messages.empty() ? "" : run.messages.back());
        EXPECT_LE(run.requests, 60);
        // The stock list alone is 11 pages of 500; category 4 needs nothing else.
        if (category == 4) {
            EXPECT_EQ(run.requests, 11);
        }
    }
}

}  // namespace
