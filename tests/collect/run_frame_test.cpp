#include "collect/run_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "collect/category_table.h"
#include "collect/category_walk.h"
#include "support/legacy_run.h"
#include "support/recording_run_view.h"

namespace {

using Calls = std::vector<std::string>;

// A run that never reaches the network: these tests drive the frame directly.
struct FrameRun {
    explicit FrameRun(int pauseMilliseconds = 0) { run.settings.pauseMilliseconds = pauseMilliseconds; }
    RecordingRunView view;
    ResultList results;
    HttpTransport transport;
    Settings settings;
    LegacyRun run{view, results, transport, settings, &view.stop};
};

TEST(AdvanceProgress, OneStockShowsBarLabelsAndScrollsToTheNewestRow) {
    FrameRun frame;
    frame.results.append("1", "600000", "空值", "", "0.000");
    frame.results.append("0", "000001", "空值", "", "0.000");
    frame.run.counts.visits = 2;
    AdvanceProgress(frame.run, 5400, "5400", FindCategory(2)->pausePoints);
    EXPECT_EQ(frame.view.calls(),
              (Calls{"setProgressPosition(0)", "progressPosition()=0", "setProgressPosition(1)", "progressPosition()=1",
                     "setCountLabel([2/5400])", "setPercentLabel(已完成：1%)", "ensureRowVisible(2)"}));
}

struct PercentCase {
    int processed;
    double denominator;
    int shown;  // the bar and the percent label after the stock
};

class ProgressPercent : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercent, RoundsHalfAwayAndAddsOneBelowTen) {
    FrameRun frame;
    frame.run.counts.visits = GetParam().processed;
    AdvanceProgress(frame.run, GetParam().denominator, "x", {});
    EXPECT_EQ(frame.view.position(), GetParam().shown);
    EXPECT_EQ(frame.view.percentLabel(), "已完成：" + std::to_string(GetParam().shown) + "%");
}

INSTANTIATE_TEST_SUITE_P(Table, ProgressPercent,
                         testing::Values(PercentCase{1, 5400, 1},      // computed 0
                                         PercentCase{9, 100, 10},      // computed 9
                                         PercentCase{10, 100, 10},     // computed 10 stays
                                         PercentCase{189, 200, 95},    // 94.5 rounds up
                                         PercentCase{2700, 5400, 50},  // half of a two-pass run
                                         PercentCase{5400, 5400, 100},
                                         PercentCase{7, 5, 100},    // more records than the total
                                         PercentCase{3, 0, 100}));  // a total of 0 cannot size the bar

struct PauseCase {
    const char* name;
    std::span<const int> points;
    int processed;
    bool pauses;
};

class PausePoints : public testing::TestWithParam<PauseCase> {};

// A pause shows as the pump that follows it, between the percent label and the scroll.
TEST_P(PausePoints, PauseOnlyAtTheCategorysPoints) {
    FrameRun frame;
    frame.run.counts.visits = GetParam().processed;
    AdvanceProgress(frame.run, 10000, "10000", GetParam().points);
    const Calls calls = frame.view.calls();
    const auto percent = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& call) { return call.starts_with("setPercentLabel("); });
    ASSERT_NE(percent, calls.end());
    EXPECT_EQ(std::next(percent) != calls.end() && *std::next(percent) == "pump()", GetParam().pauses);
    EXPECT_EQ(frame.view.pumpCount(), GetParam().pauses ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PausePoints,
                         testing::Values(PauseCase{"SingleAt1000", FindCategory(2)->pausePoints, 1000, true},
                                         PauseCase{"SingleAt5000", FindCategory(2)->pausePoints, 5000, true},
                                         PauseCase{"SingleNotAt999", FindCategory(2)->pausePoints, 999, false},
                                         PauseCase{"SingleNotAt6000", FindCategory(2)->pausePoints, 6000, false},
                                         PauseCase{"TwoPassAt6000", FindCategory(1)->pausePoints, 6000, true},
                                         PauseCase{"TwoPassAt8000", FindCategory(1)->pausePoints, 8000, true},
                                         PauseCase{"TwoPassNotAt9000", FindCategory(1)->pausePoints, 9000, false},
                                         PauseCase{"NoPointsNotAt1000", {}, 1000, false}),
                         [](const testing::TestParamInfo<PauseCase>& row) { return std::string(row.param.name); });

TEST(AdvanceProgress, PauseWaitsThePauseMilliseconds) {
    FrameRun frame(40);
    frame.run.counts.visits = 1000;
    const auto started = std::chrono::steady_clock::now();
    AdvanceProgress(frame.run, 5400, "5400", FindCategory(2)->pausePoints);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(40));
}

TEST(CollectionRun, PauseEndsAtOnceWhenAStopArrives) {
    FrameRun frame;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frame.view.stop = true;
    });
    EXPECT_FALSE(frame.run.pause(600'000));  // returns long before ten minutes
    stopper.join();
    EXPECT_FALSE(frame.run.pump());
    EXPECT_TRUE(frame.run.stopRequested());
}

TEST(BeginRun, FlagsDecideCounterAndRows) {
    FrameRun frame;
    frame.results.append("1", "600000", "2", "a", "0.000");
    frame.run.counts.visits = 7;
    frame.run.counts.failedVisits = 2;
    BeginRun(frame.run, false, false);
    EXPECT_EQ(frame.run.counts.visits, 7);
    EXPECT_EQ(frame.run.counts.failedVisits, 2);
    EXPECT_EQ(frame.results.rowCount(), 1);
    EXPECT_EQ(frame.view.calls(), (Calls{"setStartCaption(运 行)", "setRunningDisplay(1)"}));

    BeginRun(frame.run, true, true);
    EXPECT_EQ(frame.run.counts.visits, 0);
    EXPECT_EQ(frame.run.counts.failedVisits, 0);
    EXPECT_EQ(frame.results.rowCount(), 0);
}

TEST(FinishRun, EndTestPassedGivesIdleDisplayAndCompletionText) {
    FrameRun frame;
    frame.run.counts.visits = 3;
    EXPECT_TRUE(FinishRun(frame.run, 3, "主营业务数据更新完毕！"));
    EXPECT_EQ(frame.view.calls(), (Calls{"refreshList()", "pump()", "setStartCaption(开 始)", "setRunningDisplay(0)",
                                         "showMessage(主营业务数据更新完毕！)"}));
    EXPECT_EQ(frame.run.end, RunEnd::Completed);
}

TEST(FinishRun, FailedStocksAreNamedInTheCompletionText) {
    FrameRun frame;
    frame.run.counts.visits = 3;
    frame.run.counts.failedVisits = 2;
    EXPECT_TRUE(FinishRun(frame.run, 3, "概念题材数据更新完毕！"));
    EXPECT_EQ(frame.view.messages(), Calls{"概念题材数据更新完毕！（其中 2 只股票数据获取失败）"});
}

TEST(FinishRun, EveryStockFailedIsNoSuccess) {
    FrameRun frame;
    frame.run.counts.visits = 3;
    frame.run.counts.failedVisits = 3;
    EXPECT_FALSE(FinishRun(frame.run, 3, "概念题材数据更新完毕！"));
    EXPECT_EQ(frame.view.messages(), Calls{"数据采集失败：没有任何股票取得数据。"});
    EXPECT_EQ(frame.view.startCaption(), "开 始");
    EXPECT_FALSE(frame.view.runningDisplay());
    EXPECT_EQ(frame.run.end, RunEnd::NothingCollected);
}

TEST(FinishRun, SkippedRecordsCountTowardsTheTotalAndAreNamed) {
    FrameRun frame;
    frame.run.counts.visits = 3;
    frame.run.counts.skippedVisits = 2;
    frame.run.counts.invalidCodes = 1;
    EXPECT_TRUE(FinishRun(frame.run, 5, "限售解禁数据更新完毕！"));
    EXPECT_EQ(frame.view.messages(), Calls{"限售解禁数据更新完毕！（另有 1 条代码无效的记录被跳过）"});
}

TEST(FinishRun, EndTestFailedReturnsToIdleAndSaysHowFarItGot) {
    FrameRun frame;
    frame.results.append("1", "600000", "空值", "a", "0.000");
    frame.run.counts.visits = 4;
    EXPECT_FALSE(FinishRun(frame.run, 5, "主营业务数据更新完毕！"));
    EXPECT_EQ(frame.view.calls(), (Calls{"refreshList()", "setStartCaption(开 始)", "setRunningDisplay(0)",
                                         "showMessage(数据采集未完成：已处理 4 只，共 5 只。已采集的数据仍可导出。)"}));
    EXPECT_EQ(frame.run.end, RunEnd::Incomplete);
    EXPECT_EQ(frame.results.rowCount(), 1);
}

TEST(PassTest, ComparesWithThePassTotalAndReportsTheRunTotal) {
    FrameRun frame;
    frame.run.counts.visits = 3;
    EXPECT_TRUE(PassTest(frame.run, 3, 6));
    EXPECT_TRUE(frame.view.calls().empty());

    frame.run.counts.visits = 2;
    EXPECT_FALSE(PassTest(frame.run, 3, 6));
    EXPECT_EQ(frame.view.messages(), Calls{"数据采集未完成：已处理 2 只，共 6 只。已采集的数据仍可导出。"});
    EXPECT_EQ(frame.view.startCaption(), "开 始");
    EXPECT_FALSE(frame.view.runningDisplay());
}

TEST(RunEnds, UnreadableUniverseAndStopBothReturnToIdle) {
    FrameRun unreadable;
    ReportUniverseUnreadable(unreadable.run);
    EXPECT_EQ(unreadable.view.messages(), Calls{"无法获取股票列表，请检查网络或设置后重试！"});
    EXPECT_EQ(unreadable.view.startCaption(), "开 始");
    EXPECT_FALSE(unreadable.view.runningDisplay());
    EXPECT_EQ(unreadable.run.end, RunEnd::UniverseUnreadable);

    FrameRun stopped;
    EndStoppedRun(stopped.run);
    EXPECT_TRUE(stopped.view.messages().empty());
    EXPECT_EQ(stopped.view.startCaption(), "开 始");
    EXPECT_FALSE(stopped.view.runningDisplay());
    EXPECT_EQ(stopped.run.end, RunEnd::Stopped);
}

TEST(DispatchCategory, ItemOutsideOneToNineDoesNothing) {
    for (const int item : {0, 10, -1}) {
        FrameRun frame;
        frame.view.setCategoryItem(item);
        frame.results.append("1", "600000", "空值", "a", "0.000");
        DispatchCategory(frame.run);
        EXPECT_EQ(frame.view.calls(), Calls{"categoryItem()=" + std::to_string(item)});
        EXPECT_EQ(frame.results.rowCount(), 1);
    }
}

}  // namespace
