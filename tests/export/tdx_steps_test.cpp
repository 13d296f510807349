/*
 * Covers the steps that turn recorded readings into blocks and series for TDX. Each test records
 * values into a fresh DurableStore under chosen days, then calls BlocksFromStore(),
 * SeriesFromStore() or WriteBlocksStep() on it. The days matter as much as the values: the newest
 * reading decides a stock's concepts and the count of a period, and the days a cost was seen
 * become the dates of its points. Chinese text goes into the store as GBK, converted from the
 * UTF-8 of the source.
 */
#include "export/tdx_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "store/durable_store.h"
#include "web/gbk_codec.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDay0 = 20'400;  // 2025-11-08 in days since 1970

// 10:00 UTC is 18:00 in China, so a day number stands for the same date in both zones.
StoreTime Evening(std::int64_t day) {
    return StoreTime{std::chrono::sys_days{std::chrono::days{day}} + std::chrono::hours(10)};
}

HolderCount Count(const std::string& periodEnd, double holders, const std::string& perHolder = {}) {
    HolderCount count;
    count.periodEnd = periodEnd;
    count.holderNumber = holders;
    count.sharesPerHolder = perHolder;
    return count;
}

// Market digit and code in one string, in the block's own order, so a comparison checks the
// sorting too.
std::vector<std::string> Codes(const HaldrunBlock& block) {
    std::vector<std::string> codes;
    for (const BlockStock& stock : block.stocks) codes.push_back(std::string(1, stock.market) + stock.code);
    return codes;
}

class TdxStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("haldrun-tdx-steps-" + std::to_string(std::random_device{}()));
        auto opened = DurableStore::open(m_folder / "store.sqlite");
        ASSERT_TRUE(opened) << opened.error().message;
        m_store = std::move(*opened);
    }
    void TearDown() override {
        // The store goes first: Windows does not delete a file that is still open.
        m_store.reset();
        fs::remove_all(m_folder);
    }
    // Adds one reading for the given day beside the earlier ones. The names are taken by value
    // because they are turned into GBK in place.
    void concepts(const std::string& code, std::vector<std::string> namesUtf8, std::int64_t day = kDay0,
                  SourceStatus status = SourceStatus::Ok) {
        for (std::string& name : namesUtf8) name = Gbk(name);
        m_store->recordValue(code, status, StockValue{std::move(namesUtf8)}, m_mark, Evening(day));
    }
    // A failure is reported here and comes back as an empty list. The fixed date is later than
    // every reading the tests record before a call.
    std::vector<HaldrunBlock> blocks(const Settings& settings = {}) {
        Expected<std::vector<HaldrunBlock>> found = BlocksFromStore(*m_store, settings, "2025-11-20");
        EXPECT_TRUE(found) << found.error().message;
        return found ? std::move(*found) : std::vector<HaldrunBlock>{};
    }
    // The result points into the caller's vector, which has to outlive it; it is null when no
    // block has the name.
    const HaldrunBlock* find(const std::vector<HaldrunBlock>& found, const std::string& nameUtf8) {
        for (const HaldrunBlock& block : found) {
            if (block.name == Gbk(nameUtf8)) return &block;
        }
        return nullptr;
    }

    fs::path m_folder;
    std::unique_ptr<DurableStore> m_store;
    ValueMark m_mark{"current:test", 1};
};

}  // namespace

TEST_F(TdxStepsTest, ConceptBlocksKeepTheirNumbersAndFollowTheSetting) {
    concepts("600000", {"人形机器人", "固态电池"});
    concepts("000001", {"人形机器人"});
    concepts("300750", {"人形机器人", "固态电池", "固态电池"});
    concepts("920001", {"低空经济"});
    concepts("002594", {"低空经济"});
    concepts("002594", {}, kDay0 + 1, SourceStatus::NoData);  // the newest answer names nothing

    const std::vector<HaldrunBlock> first = blocks();
    // The change blocks stand at the front even without stocks: no holder count is recorded here,
    // yet HLDRX3 is there. The three concepts follow them.
    ASSERT_EQ(first.size(), kChangeBlocks + 3u);
    EXPECT_EQ(first[0].fileName, "HLDRX1");
    EXPECT_EQ(first[2].fileName, "HLDRX3");
    const HaldrunBlock* robots = find(first, "概·人形机器人");
    ASSERT_NE(robots, nullptr);
    // Sorted by market, then by code. 300750 names 固态电池 twice but is in that block once.
    EXPECT_EQ(Codes(*robots), (std::vector<std::string>{"0000001", "0300750", "1600000"}));
    EXPECT_EQ(Codes(*find(first, "概·固态电池")), (std::vector<std::string>{"0300750", "1600000"}));
    // 002594 is missing: its newest reading has no data, and that outweighs the concept it named a
    // day earlier.
    EXPECT_EQ(Codes(*find(first, "概·低空经济")), (std::vector<std::string>{"2920001"}));

    // A new concept takes the next number; the others keep theirs, whatever came and went.
    concepts("000001", {"人形机器人", "算力"}, kDay0 + 2);
    concepts("920001", {"算力"}, kDay0 + 2);
    const std::vector<HaldrunBlock> second = blocks();
    ASSERT_NE(find(second, "概·算力"), nullptr);
    EXPECT_EQ(find(second, "概·人形机器人")->fileName, robots->fileName);
    EXPECT_EQ(find(second, "概·固态电池")->fileName, find(first, "概·固态电池")->fileName);
    EXPECT_EQ(find(second, "概·低空经济"), nullptr);
    // The first three concepts took 1 to 3. 低空经济 has no stock left and so no block, but its number
    // is not given out again, and 算力 gets 4.
    EXPECT_EQ(find(second, "概·算力")->fileName, "HLDR0004");

    Settings min;
    min.blockConcepts = "min";
    // 人形机器人 has three stocks; 固态电池 is left with 300750 and 600000, and 算力 has 000001 and 920001,
    // so only the first reaches 3.
    min.blockMinStocks = 3;
    const std::vector<HaldrunBlock> few = blocks(min);
    ASSERT_EQ(few.size(), kChangeBlocks + 1u);
    EXPECT_EQ(few.back().fileName, robots->fileName);
    Settings none;
    none.blockConcepts = "none";
    EXPECT_EQ(blocks(none).size(), static_cast<size_t>(kChangeBlocks));
}

// Three falls need four periods, counted back from the newest: 500, 400, 300, 200 qualifies, and a
// fourth fall in front of it, from 900, does no harm.
TEST_F(TdxStepsTest, HolderCountDownThreePeriodsInARow) {
    struct Case {
        const char* code;
        std::vector<double> counts;  // one period a day
        bool falling;
    };
    const Case cases[] = {
        {"600001", {500, 400, 300, 200}, true},  {"600002", {900, 500, 400, 300, 200}, true},
        {"600003", {400, 300, 200}, false},       // two falls only
        {"600004", {500, 400, 300, 350}, false},  // rose last
        {"600005", {500, 400, 400, 300}, false},  // unchanged once
    };
    const char* periods[] = {"2025-03-31", "2025-06-30", "2025-09-30", "2025-10-31", "2025-11-10"};
    for (const Case& c : cases) {
        for (size_t i = 0; i < c.counts.size(); ++i) {
            // One reading a day, starting ten days before kDay0, so the order of recording agrees
            // with the order of the periods.
            const std::int64_t day = kDay0 - 10 + static_cast<std::int64_t>(i);
            m_store->recordValue(c.code, SourceStatus::Ok, StockValue{Count(periods[i], c.counts[i])}, m_mark,
                                 Evening(day));
        }
    }
    // The same period read again with another count is one period, its latest reading.
    // Read as four periods it would be three falls.
    m_store->recordValue("600006", SourceStatus::Ok, StockValue{Count(periods[0], 500)}, m_mark, Evening(kDay0 - 9));
    m_store->recordValue("600006", SourceStatus::Ok, StockValue{Count(periods[1], 400)}, m_mark, Evening(kDay0 - 8));
    // Takes the place of the 400: the periods now read 500, 390, 300, which is two falls, and
    // 600006 stays out of the expected list.
    m_store->recordValue("600006", SourceStatus::Ok, StockValue{Count(periods[1], 390)}, m_mark, Evening(kDay0 - 7));
    m_store->recordValue("600006", SourceStatus::Ok, StockValue{Count(periods[2], 300)}, m_mark, Evening(kDay0 - 6));
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.falling) expected.push_back("1" + std::string(c.code));
    }
    // Index 2 is the block HLDRX3, the one for falling holder counts.
    EXPECT_EQ(Codes(blocks()[2]), expected);
}

TEST_F(TdxStepsTest, SeriesByPeriodEndAndByTheDaysACostWasSeen) {
    // Holder counts are dated by periodEnd, not by the day of recording: this point comes out as
    // 20250630 although it is recorded in November.
    m_store->recordValue("600000", SourceStatus::Ok, StockValue{Count("2025-06-30", 45000, Gbk("1.25万"))}, m_mark,
                         Evening(kDay0));
    m_store->recordValue("600000", SourceStatus::Ok, StockValue{Count("2025-09-30", 44000, "9800")}, m_mark,
                         Evening(kDay0 + 1));
    CostRecord cost;
    cost.cost1 = 10.5;
    m_store->recordValue("000001", SourceStatus::Ok, StockValue{cost}, m_mark, Evening(kDay0));
    // The same cost read again three days later: a cost has no period of its own, so the days it
    // was seen, 20251108 and 20251111, date its points.
    m_store->recordValue("000001", SourceStatus::Ok, StockValue{cost}, m_mark, Evening(kDay0 + 3));
    Settings settings;
    // Three numbers in a row start here: 300 for the holder count, 301 for the shares per holder
    // and 302 for the cost.
    settings.seriesFirstNumber = 300;
    const std::vector<SeriesNumber> series = SeriesFromStore(*m_store, settings);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[0].number, 300);
    EXPECT_EQ(series[2].number, 302);
    ASSERT_EQ(series[0].stocks.size(), 1u);
    ASSERT_EQ(series[0].stocks[0].points.size(), 2u);
    EXPECT_EQ(series[0].stocks[0].points[0].date, 20250630);
    EXPECT_EQ(series[0].stocks[0].points[1].value, 44000.0f);
    ASSERT_EQ(series[1].stocks.size(), 1u);
    // 1.25万 is 1.25 * 10000 = 12500; the plain 9800 is taken as it is.
    EXPECT_EQ(series[1].stocks[0].points[0].value, 12500.0f);
    EXPECT_EQ(series[1].stocks[0].points[1].value, 9800.0f);
    ASSERT_EQ(series[2].stocks.size(), 1u);
    EXPECT_EQ(series[2].stocks[0].market, '0');
    ASSERT_EQ(series[2].stocks[0].points.size(), 2u);  // first and last seen
    EXPECT_EQ(series[2].stocks[0].points[0].date, 20251108);
    EXPECT_EQ(series[2].stocks[0].points[1].date, 20251111);
    EXPECT_EQ(series[2].stocks[0].points[1].value, 10.5f);
}

TEST_F(TdxStepsTest, TheBlocksStepSaysWhenTdxRuns) {
    concepts("600000", {"人形机器人"});
    Settings settings;
    fs::create_directories(m_folder / "tdx" / "T0002");
    settings.tdxFolder = (m_folder / "tdx").string();
    const std::chrono::sys_seconds now = Evening(kDay0);
    // The check for a running TDX is passed in, so the outcome does not depend on the machine's
    // processes. The refusal is tried first, while no block file exists; after a successful write,
    // looking for blocknew.cfg would prove nothing.
    const TdxStepResult running = WriteBlocksStep(*m_store, settings, "2025-11-08", now, false, [] { return true; });
    EXPECT_FALSE(running.ok);
    EXPECT_TRUE(running.tdxRunning);
    EXPECT_FALSE(fs::exists(BlockFolder(m_folder / "tdx") / "blocknew.cfg"));
    const TdxStepResult written = WriteBlocksStep(*m_store, settings, "2025-11-08", now, false, [] { return false; });
    EXPECT_TRUE(written.ok) << written.message;
    EXPECT_FALSE(written.tdxRunning);
    EXPECT_TRUE(fs::exists(BlockFolder(m_folder / "tdx") / "HLDR0001.blk"));
}
