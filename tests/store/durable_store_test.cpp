#include "store/durable_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "sources/beijing_today.h"
#include "store/due_values.h"
#include "store/run_lock.h"
#include "store/sqlite_connection.h"
#include "store/status_report.h"

namespace fs = std::filesystem;

namespace {

const StoreTime kDay0{std::chrono::seconds(1'750'000'000)};
const StoreTime kChildTime{std::chrono::seconds(1'700'000'000)};  // when store_kill_child records

StoreTime DaysLater(double days) {
    return kDay0 + std::chrono::seconds(static_cast<std::int64_t>(days * 86400));
}

class DurableStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("haldrun-store-" + std::to_string(std::random_device{}()));
        fs::create_directories(m_folder);
        m_file = m_folder / "sub" / "haldrun.sqlite";  // the folder is made on open
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::unique_ptr<DurableStore> open() {
        Expected<std::unique_ptr<DurableStore>> store = DurableStore::open(m_file);
        EXPECT_TRUE(store) << store.error().message;
        return store ? std::move(*store) : nullptr;
    }

    fs::path m_folder;
    fs::path m_file;
};

// GBK bytes that are not UTF-8, the euro byte 0x80 and a NUL must come back byte for byte.
const std::string kGbk = std::string("\xD6\xF7\xD3\xAA\x80|\xFE\xA0", 8) + std::string(1, '\0') + "x";

// The values of `kind` the store holds fresh for `days` days (a day for "no data"), from no named source.
RefreshPlan Due(DurableStore& store, ValueKind kind, const std::vector<std::string>& codes, int days, StoreTime now) {
    return store.dueValues(kind, codes, DueRule{days, 1, "", 0}, now);
}

StoredStock Stock(const std::string& code, StockValue value, StoreTime at) {
    return StoredStock{code, SourceStatus::Ok, std::move(value), {{"", "0", code, "2", kGbk + code, "0.000"}}, at};
}

}  // namespace

TEST_F(DurableStoreTest, EveryValueKindSurvivesReopenByteForByte) {
    const std::vector<StockValue> values = {
        kGbk,
        std::vector<std::string>{kGbk, "", kGbk},
        CostRecord{"86.8", 0.3662, kGbk, 8.09, 8.38, 8.29},
        std::vector<Holder>{{kGbk, 12845.49, HolderChangeKind::Decrease, 3.5, "12.31%", "--", "2026-09-30"},
                            {"", 0, HolderChangeKind::None, 0, "", ""}},
        std::optional<Unlock>{},
        std::optional<Unlock>{Unlock{"2024-12-13", kGbk, "19.20%", kGbk, 36500.5, 19.2}},
        std::optional<Unlock>{Unlock{"2024-12-13", kGbk, "19.20%", kGbk, std::nullopt, 0.0}},
        Holdings{kGbk, "416", "25.27%", ""},
        HolderCount{kGbk, "1.2", "8.09", "", "2026-09-30", 456543},
        HolderCount{kGbk, "1.2", "8.09", ""},
    };
    {
        auto store = open();
        for (size_t i = 0; i < values.size(); ++i) {
            store->recordStock(5, 2, Stock("00000" + std::to_string(i), values[i], kDay0));
        }
    }
    auto store = open();
    std::vector<std::string> codes;
    for (size_t i = 0; i < values.size(); ++i) codes.push_back("00000" + std::to_string(i));
    std::vector<StoredStock> fresh;
    for (size_t i = 0; i < values.size(); ++i) {
        RefreshPlan plan = Due(*store, KindOf(values[i]), {codes[i]}, 1, kDay0);
        ASSERT_TRUE(plan.toFetch.empty()) << "value " << i;
        ASSERT_EQ(plan.fresh.size(), 1u) << "value " << i;
        EXPECT_EQ(plan.fresh[0].code, codes[i]);
        EXPECT_EQ(plan.fresh[0].value.index(), values[i].index());
        EXPECT_EQ(EncodeStockValue(plan.fresh[0].value), EncodeStockValue(values[i])) << "value " << i;
        EXPECT_EQ(plan.fresh[0].fetchedAt, kDay0);
        fresh.push_back(std::move(plan.fresh[0]));
    }
    EXPECT_EQ(store->storedRows(5).size(), values.size());
    const auto* cost = std::get_if<CostRecord>(&fresh[2].value);
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->orgParticipation, 0.3662);
    EXPECT_EQ(cost->controlClass, kGbk);
    // The fields kept for comparing: a number that is absent stays absent, not 0.
    EXPECT_EQ(std::get<std::vector<Holder>>(fresh[3].value)[0].periodEnd, "2026-09-30");
    const auto& unlock = std::get<std::optional<Unlock>>(fresh[5].value);
    EXPECT_EQ(unlock->quantityWan, 36500.5);
    EXPECT_EQ(unlock->ratioPercent, 19.2);
    const auto& unknown = std::get<std::optional<Unlock>>(fresh[6].value);
    EXPECT_FALSE(unknown->quantityWan);
    EXPECT_EQ(unknown->ratioPercent, 0.0);
    EXPECT_EQ(std::get<HolderCount>(fresh[8].value).holderNumber, 456543);
    EXPECT_FALSE(std::get<HolderCount>(fresh[9].value).holderNumber);
}

// Values stored before the report period and the numbers were kept still read, without them.
TEST(StockValueEncoding, EarlierFormsReadWithoutTheLaterFields) {
    using nlohmann::json;
    const auto bin = [](const std::string& text) {
        return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
    };
    const auto read = [](const json& form) {
        const std::vector<std::uint8_t> bytes = json::to_msgpack(form);
        return DecodeStockValue(std::string(bytes.begin(), bytes.end()));
    };
    const auto holders =
        read(json::array({3, json::array({json::array({bin("h"), 1.5, 2, 0.0, bin("--"), bin("1%")})})}));
    ASSERT_TRUE(holders);
    EXPECT_EQ(std::get<std::vector<Holder>>(*holders)[0].change, HolderChangeKind::New);
    EXPECT_EQ(std::get<std::vector<Holder>>(*holders)[0].periodEnd, "");
    const auto unlock =
        read(json::array({4, json::array({bin("2024-12-13"), bin("3.65亿"), bin("19.20%"), bin("x")})}));
    ASSERT_TRUE(unlock);
    EXPECT_FALSE(std::get<std::optional<Unlock>>(*unlock)->quantityWan);
    const auto count = read(json::array({6, json::array({bin("45.65万"), bin("1"), bin("2"), bin("")})}));
    ASSERT_TRUE(count);
    EXPECT_EQ(std::get<HolderCount>(*count).holders, "45.65万");
    EXPECT_FALSE(std::get<HolderCount>(*count).holderNumber);
}

// The Beijing days of the history (kDay0 is 2025-06-15 in Beijing).
std::int64_t Day(double days) {
    return BeijingDay(DaysLater(days)).time_since_epoch().count();
}

TEST_F(DurableStoreTest, HistoryKeepsEachDistinctValueWithItsDays) {
    const ValueMark here{"current a", 1};
    const ValueMark other{"current b", 1};
    auto store = open();
    const auto record = [&](const std::vector<std::string>& names, double days, const ValueMark& mark,
                            SourceStatus status = SourceStatus::Ok) {
        store->recordValue("600000", status, names, mark, DaysLater(days));
    };
    record({"a"}, 0, here);
    record({"a"}, 1, here);  // the same: the entry now ends a day later
    record({"a", "b"}, 2, here);
    record({"a", "b"}, 3, other);  // the same names from another source start an entry
    record({}, 4, other, SourceStatus::NoData);
    store->recordValue("600001", SourceStatus::Ok, std::string("x"), here, DaysLater(4));
    store->recordUniverse(3, {"600000"}, {"1"}, {"\xC6\xD6"});

    std::vector<StockValueHistory> seen;
    store->visitHistories({ValueKind::Concepts}, [&](StockValueHistory& stock) { seen.push_back(stock); });
    ASSERT_EQ(seen.size(), 1u);  // 600001 has no concepts
    EXPECT_EQ(seen[0].name, "\xC6\xD6");
    EXPECT_EQ(seen[0].market, "1");
    const std::vector<HistoryRecord>& history = seen[0].kinds[static_cast<size_t>(ValueKind::Concepts)];
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].firstDay, Day(0));
    EXPECT_EQ(history[0].lastDay, Day(1));
    EXPECT_EQ(std::get<std::vector<std::string>>(history[1].value).size(), 2u);
    EXPECT_EQ(history[1].firstDay, Day(2));
    EXPECT_EQ(history[2].mark.source, "current b");
    EXPECT_EQ(history[3].status, SourceStatus::NoData);
    EXPECT_TRUE(store->holdsValues());
}

// A stored value with data and the "no data" evenings over it: counted once a day, ended by any
// value recorded; values without data, of another source or reader, are not held.
TEST_F(DurableStoreTest, HeldDataCountsNoDataEveningsOncePerDay) {
    const ValueMark here{"current a", 1};
    auto store = open();
    store->recordValue("600000", SourceStatus::Ok, std::vector<std::string>{"A"}, here, DaysLater(0));
    store->recordValue("600001", SourceStatus::Ok, std::vector<std::string>{}, here, DaysLater(0));
    store->recordValue("600002", SourceStatus::NoData, std::vector<std::string>{}, here, DaysLater(0));
    store->recordValue("600003", SourceStatus::Ok, std::vector<std::string>{"B"}, {"current b", 1}, DaysLater(0));
    const std::vector<std::string> codes = {"600000", "600001", "600002", "600003", "600004"};
    const auto held = [&](double day) { return store->heldData(ValueKind::Concepts, codes, here, Day(day)); };
    ASSERT_EQ(held(1).size(), 1u);
    EXPECT_EQ(std::get<std::vector<std::string>>(held(1).at("600000").value), std::vector<std::string>{"A"});
    EXPECT_EQ(held(1).at("600000").noDataEvenings, 0);

    store->recordNoDataEvening(ValueKind::Concepts, {"600000"}, Day(1));
    store->recordNoDataEvening(ValueKind::Concepts, {"600000"}, Day(1));  // a second run the same evening
    EXPECT_EQ(held(1).at("600000").noDataEvenings, 1);
    EXPECT_TRUE(held(1).at("600000").noDataTonight);
    EXPECT_FALSE(held(2).at("600000").noDataTonight);
    store->recordNoDataEvening(ValueKind::Concepts, {"600000"}, Day(2));
    EXPECT_EQ(held(2).at("600000").noDataEvenings, 2);
    EXPECT_TRUE(store->heldData(ValueKind::MainBusiness, codes, here, Day(2)).empty());

    store->recordValue("600000", SourceStatus::Ok, std::vector<std::string>{"A", "C"}, here, DaysLater(3));
    EXPECT_EQ(held(3).at("600000").noDataEvenings, 0);
    store.reset();
    EXPECT_EQ(open()->heldData(ValueKind::Concepts, codes, here, Day(3)).at("600000").noDataEvenings, 0);
}

TEST_F(DurableStoreTest, HistoryKeepsTheNewestEntriesOnly) {
    auto store = open();
    for (int day = 0; day < 40; ++day) {
        store->recordValue("600000", SourceStatus::Ok, std::string("text ") + std::to_string(day), {}, DaysLater(day));
    }
    std::vector<HistoryRecord> history;
    store->visitHistories({ValueKind::MainBusiness}, [&](StockValueHistory& stock) {
        history = stock.kinds[static_cast<size_t>(ValueKind::MainBusiness)];
    });
    ASSERT_EQ(history.size(), static_cast<size_t>(kHistoryEntries));
    EXPECT_EQ(std::get<std::string>(history.front().value), "text 16");
    EXPECT_EQ(std::get<std::string>(history.back().value), "text 39");
}

// A store of the version before the history: its current values become the first entries.
TEST_F(DurableStoreTest, EarlierStoreGetsItsValuesAsFirstEntries) {
    {
        auto store = open();
        EXPECT_FALSE(store->holdsValues());
        store->recordValue("600000", SourceStatus::Ok, std::string("main"), {"legacy x", 1}, DaysLater(0.5));
        store->recordValue("600000", SourceStatus::Ok, std::string("newer main"), {"legacy x", 1}, DaysLater(2.5));
        store->recordUniverse(2, {"600000"}, {"1"});
    }
    {
        SqliteConnection db;
        ASSERT_TRUE(db.open(m_file, false));
        ASSERT_TRUE(
            db.exec("DROP TABLE value_history; DROP TABLE block_number; DROP TABLE no_data_streak; "
                    "ALTER TABLE universe DROP COLUMN name; "
                    "PRAGMA user_version=2;"))
            << db.errorMessage();
    }
    auto store = open();
    ASSERT_TRUE(store);
    std::vector<StockValueHistory> seen;
    store->visitHistories({ValueKind::MainBusiness}, [&](StockValueHistory& stock) { seen.push_back(stock); });
    ASSERT_EQ(seen.size(), 1u);
    const std::vector<HistoryRecord>& history = seen[0].kinds[static_cast<size_t>(ValueKind::MainBusiness)];
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(std::get<std::string>(history[0].value), "newer main");
    EXPECT_EQ(history[0].firstDay, Day(2.5));
    EXPECT_EQ(history[0].lastDay, Day(2.5));
    EXPECT_EQ(history[0].mark.source, "legacy x");
    EXPECT_EQ(seen[0].market, "1");
    // Recorded again the same, it extends the migrated entry.
    store->recordValue("600000", SourceStatus::Ok, std::string("newer main"), {"legacy x", 1}, DaysLater(3.5));
    seen.clear();
    store->visitHistories({ValueKind::MainBusiness}, [&](StockValueHistory& stock) { seen.push_back(stock); });
    EXPECT_EQ(seen[0].kinds[static_cast<size_t>(ValueKind::MainBusiness)][0].lastDay, Day(3.5));
}

// 1'750'000'000 is 2025-06-15 23:06:40 in Beijing; days are Beijing calendar days.
TEST(DueStocks, ByCalendarDaySourceAndReader) {
    const StoreTime fetched{std::chrono::seconds(1'750'000'000)};
    const auto at = [&](int days, int hours) { return fetched + std::chrono::hours(24 * days + hours); };
    struct Case {
        const char* name;
        StoredState stored;
        int ageDays;
        StoreTime now;
        bool fresh;
    };
    const StoredState data{"600000", true, fetched, SourceStatus::Ok, true, 2};
    StoredState noData = data;
    noData.status = SourceStatus::NoData;
    StoredState otherSource = data;
    otherSource.sameSource = false;
    StoredState olderReader = data;
    olderReader.readerVersion = 1;
    const Case cases[] = {
        {"the same evening", data, 7, at(0, 0), true},
        {"an hour later: the next Beijing day, within 7", data, 7, at(0, 1), true},
        {"day D+6 in the evening", data, 7, at(6, 0), true},
        {"day D+7 just after midnight: stale", data, 7, at(6, 1), false},
        {"the eighth evening: stale", data, 7, at(7, 0), false},
        {"1 day: stale from the next day on", data, 1, at(0, 1), false},
        {"0 days: always", data, 0, at(0, 0), false},
        {"no data: one day", noData, 30, at(0, 1), false},
        {"no data: the same day", noData, 30, at(0, 0), true},
        {"another source", otherSource, 30, at(0, 0), false},
        {"an older reader", olderReader, 30, at(0, 0), false},
        {"nothing stored", StoredState{"600000"}, 30, at(0, 0), false},
        {"fetched on a later day: a wrong clock", data, 30, at(-1, 0), false},
    };
    for (const Case& c : cases) {
        const DueCodes due = DueStocks({c.stored, StoredState{"000001"}}, c.ageDays, 1, 2, c.now);
        const std::vector<std::string> fresh =
            c.fresh ? std::vector<std::string>{"600000"} : std::vector<std::string>{};
        const std::vector<std::string> toFetch =
            c.fresh ? std::vector<std::string>{"000001"} : std::vector<std::string>{"600000", "000001"};
        EXPECT_EQ(due.fresh, fresh) << c.name;
        EXPECT_EQ(due.toFetch, toFetch) << c.name;
    }
}

TEST_F(DurableStoreTest, ValuesAreKeptByKindForTheirSource) {
    auto store = open();
    const ValueMark here{"current basic.10jqka.com.cn", KindEntry(ValueKind::MainBusiness).readerVersion};
    store->recordStock(2, 1, Stock("600000", std::string("x"), kDay0), here);
    const auto due = [&](ValueKind kind, const std::string& source, int reader) {
        return store->dueValues(kind, {"600000"}, DueRule{30, 1, source, reader}, kDay0);
    };
    // Category 1's first pass reads the same kind category 2 stored.
    EXPECT_EQ(due(ValueKind::MainBusiness, here.source, here.readerVersion).fresh.size(), 1u);
    EXPECT_EQ(due(ValueKind::Concepts, here.source, here.readerVersion).toFetch.size(), 1u);
    EXPECT_EQ(due(ValueKind::MainBusiness, "current 127.0.0.1:9", here.readerVersion).toFetch.size(), 1u);
    EXPECT_EQ(due(ValueKind::MainBusiness, here.source, here.readerVersion + 1).toFetch.size(), 1u);
    // Export from the store leaves rows of another source out and counts their stocks.
    ValueMarks marks;
    marks[static_cast<size_t>(ValueKind::MainBusiness)] = here;
    int leftOut = -1;
    EXPECT_EQ(store->storedRows(2, &marks, &leftOut).size(), 1u);
    EXPECT_EQ(leftOut, 0);
    marks[static_cast<size_t>(ValueKind::MainBusiness)].source = "legacy basic.10jqka.com.cn";
    EXPECT_TRUE(store->storedRows(2, &marks, &leftOut).empty());
    EXPECT_EQ(leftOut, 1);
    // A newer record replaces the older one and restarts its age.
    // (Stocks fetched that day fill its share of the spread.)
    store->recordStock(2, 1, Stock("600000", std::string("y"), DaysLater(29)), here);
    std::vector<std::string> codes{"600000"};
    for (int i = 1; i <= 30; ++i) {
        codes.push_back(std::to_string(600000 + i));
        store->recordStock(2, 1, Stock(codes.back(), std::string("z"), DaysLater(40)), here);
    }
    const RefreshPlan plan = store->dueValues(ValueKind::MainBusiness, codes,
                                              DueRule{30, 1, here.source, here.readerVersion}, DaysLater(40));
    EXPECT_TRUE(plan.toFetch.empty());
    ASSERT_EQ(plan.fresh.size(), codes.size());
    EXPECT_EQ(std::get<std::string>(plan.fresh[0].value), "y");
}

TEST_F(DurableStoreTest, StoredRowsFollowPassesAndTheLastStockList) {
    auto store = open();
    auto rowOf = [](const std::string& code, const std::string& number) {
        return ResultRow{"", "0", code, number, "t", "0.000"};
    };
    // Recorded out of order, as fresh stocks from the store and fetched ones interleave.
    store->recordStock(
        1, 2, StoredStock{"000002", SourceStatus::Ok, std::vector<std::string>{}, {rowOf("000002", "3")}, kDay0});
    store->recordStock(1, 1, StoredStock{"000002", SourceStatus::Ok, std::string(), {rowOf("000002", "2")}, kDay0});
    store->recordStock(1, 1, StoredStock{"000001", SourceStatus::NoData, std::string(), {rowOf("000001", "2")}, kDay0});
    store->recordStock(1, 2,
                       StoredStock{"000001",
                                   SourceStatus::Ok,
                                   std::vector<std::string>{},
                                   {rowOf("000001", "3"), rowOf("000001", "3b")},
                                   kDay0});
    store->recordStock(1, 1, StoredStock{"000009", SourceStatus::Ok, std::string(), {rowOf("000009", "2")}, kDay0});
    store->recordStock(
        3, 1, StoredStock{"000001", SourceStatus::Ok, std::vector<std::string>{}, {rowOf("000001", "c3")}, kDay0});
    store->recordUniverse(1, {"000002", "000001"});  // 000009 has left the list

    const std::vector<ResultRow> expected = {rowOf("000002", "2"), rowOf("000001", "2"), rowOf("000002", "3"),
                                             rowOf("000001", "3"), rowOf("000001", "3b")};
    EXPECT_EQ(store->storedRows(1), expected);
    // Without a recorded list, by code.
    EXPECT_EQ(store->storedRows(3), std::vector<ResultRow>{rowOf("000001", "c3")});
    EXPECT_TRUE(store->storedRows(4).empty());
    EXPECT_EQ(Due(*store, ValueKind::MainBusiness, {"000001"}, 30, kDay0).fresh.at(0).status, SourceStatus::NoData);
}

TEST_F(DurableStoreTest, RunsFailuresAndStatus) {
    auto store = open();
    const Expected<std::int64_t> begunFirst = store->beginRun(3, "current", kDay0);
    ASSERT_TRUE(begunFirst) << begunFirst.error().message;
    const std::int64_t first = *begunFirst;
    store->recordFailure(first, "000001", "请求超时");
    ASSERT_TRUE(store->finishRun(first, RunOutcome::Completed, {5398, 0, 1, 1}, kDay0 + std::chrono::minutes(135)));

    const Expected<std::int64_t> begunSecond = store->beginRun(2, "legacy", DaysLater(1));
    ASSERT_TRUE(begunSecond) << begunSecond.error().message;
    const std::int64_t second = *begunSecond;
    store->recordFailure(second, "600000", "页面被封禁");
    store->recordFailure(second, "000002", "没有主营业务");
    ASSERT_TRUE(
        store->finishRun(second, RunOutcome::Incomplete, {100, 5000, 2, 0}, DaysLater(1) + std::chrono::seconds(20)));

    const std::vector<RunRecord> runs = store->lastRuns(10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].id, second);
    EXPECT_EQ(runs[0].profile, "legacy");
    EXPECT_EQ(runs[0].outcome, RunOutcome::Incomplete);
    EXPECT_EQ(runs[0].counts.fromStore, 5000);
    EXPECT_EQ(runs[1].outcome, RunOutcome::Completed);
    EXPECT_EQ(runs[1].counts.skipped, 1);
    const std::vector<FailureRecord> failures = store->failures(second);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].code, "600000");
    EXPECT_EQ(failures[1].cause, "没有主营业务");

    EXPECT_EQ(FormatStatus(runs, failures, std::chrono::hours(8)),
              "类别  开始              用时       结果    新取  取自存储  失败\n"
              "2     2025-06-16 23:06  不到1分    未完成  100   5000      2\n"
              "3     2025-06-15 23:06  2小时15分  完成    5398  0         1\n"
              "\n"
              "最近一次采集（类别 2，2025-06-16 23:06）失败的股票（2 只）：\n"
              "  600000  页面被封禁\n"
              "  000002  没有主营业务\n");
    EXPECT_EQ(FormatStatus({}, {}, std::chrono::seconds(0)), "数据存储中还没有采集记录。\n");
    EXPECT_NE(StoreStatus(*store, 10).find("  000002  没有主营业务\n"), std::string::npos);
}

TEST_F(DurableStoreTest, SecondRunOfACategoryIsRefusedUntilTheFirstEnds) {
    auto store = open();
    auto other = open();  // another process opens the same file
    const Expected<std::int64_t> begun = store->beginRun(2, "current", kDay0);
    ASSERT_TRUE(begun) << begun.error().message;
    const std::int64_t run = *begun;
    const Expected<std::int64_t> refused = other->beginRun(2, "current", kDay0);
    ASSERT_FALSE(refused);
    const std::string& error = refused.error().message;
    EXPECT_NE(error.find("类别 2 已有一次采集正在进行"), std::string::npos) << error;
    EXPECT_NE(error.find(m_file.string()), std::string::npos) << error;
    EXPECT_EQ(other->lastRuns(1).at(0).outcome, RunOutcome::Running);

    const Expected<std::int64_t> otherCategory = other->beginRun(3, "current", kDay0);
    EXPECT_TRUE(otherCategory) << otherCategory.error().message;
    ASSERT_TRUE(store->finishRun(run, RunOutcome::Stopped, {}, kDay0));
    const Expected<std::int64_t> again = other->beginRun(2, "current", kDay0);
    EXPECT_TRUE(again) << again.error().message;
}

std::string ChildCommand(const fs::path& file, int committed, int uncommitted) {
    return std::string("\"") + HALDRUN_BIN_DIR + "/store_kill_child\" \"" + file.string() + "\" " +
           std::to_string(committed) + " " + std::to_string(uncommitted);
}

// The child is started through the shell by its build path, which Wine's cmd cannot run.
#ifdef _WIN32
#define SKIP_WITHOUT_POSIX_SHELL() GTEST_SKIP() << "the child process is started through a POSIX shell"
#else
#define SKIP_WITHOUT_POSIX_SHELL() (void)0
#endif

TEST_F(DurableStoreTest, RunOfACategoryHeldByThisProcessIsRefusedToAnother) {
    SKIP_WITHOUT_POSIX_SHELL();
    auto store = open();
    const Expected<std::int64_t> begun = store->beginRun(2, "current", kDay0);
    ASSERT_TRUE(begun) << begun.error().message;
    const std::int64_t run = *begun;
    EXPECT_NE(std::system(ChildCommand(m_file, 3, 0).c_str()), 0);
    EXPECT_EQ(Due(*store, ValueKind::MainBusiness, {"000000"}, 30, kChildTime).fresh.size(), 0u);
    ASSERT_TRUE(store->finishRun(run, RunOutcome::Completed, {}, kDay0));
    EXPECT_EQ(std::system(ChildCommand(m_file, 3, 0).c_str()), 0);
    EXPECT_EQ(Due(*store, ValueKind::MainBusiness, {"000000"}, 30, kChildTime).fresh.size(), 1u);
}

TEST_F(DurableStoreTest, KilledRunKeepsWhatWasCommittedAndFreesItsCategory) {
    SKIP_WITHOUT_POSIX_SHELL();
    ASSERT_EQ(std::system(ChildCommand(m_file, 40, 5).c_str()), 0);

    auto store = open();
    std::vector<std::string> codes;
    for (int i = 0; i < 45; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "%06d", i);
        codes.push_back(code);
    }
    const RefreshPlan plan = Due(*store, ValueKind::MainBusiness, codes, 30, kChildTime);
    ASSERT_EQ(plan.fresh.size(), 40u);
    EXPECT_EQ(plan.fresh.back().code, "000039");
    EXPECT_EQ(std::get<std::string>(plan.fresh.back().value), "text 000039");
    EXPECT_EQ(plan.toFetch.size(), 5u);

    const std::vector<RunRecord> runs = store->lastRuns(5);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::Interrupted);
    EXPECT_EQ(runs[0].counts.fetched, 40);
    EXPECT_FALSE(runs[0].endedAt);
    const Expected<std::int64_t> begun = store->beginRun(2, "current", kDay0);
    EXPECT_TRUE(begun) << begun.error().message;
}

TEST_F(DurableStoreTest, WritesWaitForTheCommitIntervalButNeverBeyondTheStore) {
    auto store = open();
    store->setCommitInterval(std::chrono::hours(1));
    store->recordStock(2, 1, Stock("600000", std::string("x"), kDay0));
    {
        auto reader = open();  // another connection sees only what was committed
        EXPECT_EQ(Due(*reader, ValueKind::MainBusiness, {"600000"}, 30, kDay0).fresh.size(), 0u);
    }
    ASSERT_TRUE(store->commit());
    auto reader = open();
    EXPECT_EQ(Due(*reader, ValueKind::MainBusiness, {"600000"}, 30, kDay0).fresh.size(), 1u);
}

// A fast run must not hold a whole market's writes in memory until the interval is up.
TEST_F(DurableStoreTest, AFullBatchCommitsBeforeItsInterval) {
    auto store = open();
    store->setCommitInterval(std::chrono::hours(1));
    std::vector<std::string> codes;
    for (int i = 0; i < 300; ++i) {
        codes.push_back(std::to_string(600000 + i));
        store->recordStock(2, 1, Stock(codes.back(), std::string("x"), kDay0));
    }
    auto reader = open();
    const size_t committed = Due(*reader, ValueKind::MainBusiness, codes, 30, kDay0).fresh.size();
    EXPECT_GE(committed, 100u);
    EXPECT_LT(committed, 300u);  // the writes after the last full batch still wait
}

// A writer thread takes the due commits; reads and commit() wait for it, so nothing is lost or
// read half-written, and the writes keep their order (the later value of a stock wins).
TEST_F(DurableStoreTest, WritesInTheBackgroundArriveInOrder) {
    auto store = open();
    store->writeInBackground();
    const Expected<std::int64_t> begun = store->beginRun(2, "legacy", kDay0);
    ASSERT_TRUE(begun) << begun.error().message;
    const std::int64_t run = *begun;
    store->setCommitInterval(std::chrono::milliseconds(0));  // every write is due
    std::vector<std::string> codes;
    for (int i = 0; i < 500; ++i) {
        const std::string code = std::to_string(600000 + i % 250);
        if (i < 250) codes.push_back(code);
        store->recordStock(2, 1, Stock(code, std::string("v") + std::to_string(i), kDay0));
        store->updateRun(run, RunCounts{i + 1, 0, 0, 0});
    }
    store->recordFailure(run, "600001", "原因");
    ASSERT_TRUE(store->finishRun(run, RunOutcome::Completed, RunCounts{500, 0, 1, 0}, kDay0));
    auto reader = open();
    const RefreshPlan plan = Due(*reader, ValueKind::MainBusiness, codes, 30, kDay0);
    ASSERT_EQ(plan.fresh.size(), 250u);
    for (size_t i = 0; i < plan.fresh.size(); ++i) {
        EXPECT_EQ(std::get<std::string>(plan.fresh[i].value), "v" + std::to_string(250 + i));
    }
    const std::vector<RunRecord> runs = reader->lastRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].outcome, RunOutcome::Completed);
    EXPECT_EQ(runs[0].counts.fetched, 500);
    EXPECT_EQ(reader->failures(run).size(), 1u);
}

// Lists past fifteen items and texts past 255 bytes take MessagePack's longer forms.
TEST(StockValueEncoding, LongListsAndTextsComeBack) {
    std::vector<std::string> names(40, "x");
    names[3] = std::string(300, '\xB0');
    names[7] = std::string(70000, 'n');
    const std::optional<StockValue> value = DecodeStockValue(EncodeStockValue(names));
    ASSERT_TRUE(value);
    EXPECT_EQ(std::get<std::vector<std::string>>(*value), names);

    std::vector<ResultRow> rows(17, ResultRow{"", "1", "600000", "201", std::string(5000, 't'), "-0.5"});
    const std::optional<std::vector<ResultRow>> back = DecodeRows(EncodeRows(rows));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rows);

    const std::vector<Holder> holders(12, Holder{"h", -1e300, HolderChangeKind::Decrease, 0.1, "--", "1.00%"});
    const std::optional<StockValue> decoded = DecodeStockValue(EncodeStockValue(holders));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(EncodeStockValue(*decoded), EncodeStockValue(holders));
    EXPECT_EQ(std::get<std::vector<Holder>>(*decoded)[11].sharesWan, -1e300);
}

// Each concept keeps its block number for good: across calls, reopenings and gone names.
TEST_F(DurableStoreTest, BlockNumbersAreGivenOnceAndKept) {
    {
        auto store = open();
        EXPECT_EQ(*store->blockNumbers({"a", "b", "c"}), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(*store->blockNumbers({"c", "a"}), (std::vector<int>{3, 1}));
        EXPECT_TRUE(store->blockNumbers({})->empty());
    }
    auto store = open();
    EXPECT_EQ(*store->blockNumbers({"d", "b", "\xB8\xC5"}), (std::vector<int>{4, 2, 5}));
    EXPECT_EQ(*store->blockNumbers({"a", "\xB8\xC5"}), (std::vector<int>{1, 5}));
}
