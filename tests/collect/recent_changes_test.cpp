#include "collect/recent_changes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/gbk_codec.h"

namespace {

constexpr const char* kToday = "2026-12-22";  // the last 7 days: 12-16 to 12-22

template <class T>
HistoryEntry<T> Seen(const std::string& first, T value, bool sourceChanged = false) {
    return {first, kToday, sourceChanged, std::move(value)};
}

std::vector<std::string> Names(std::initializer_list<const char*> utf8) {
    std::vector<std::string> names;
    for (const char* name : utf8) names.push_back(Gbk(name));
    return names;
}

std::vector<Holder> Holders(const std::string& period, std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<Holder> holders;
    for (const auto& [name, isNew] : list) {
        Holder holder;
        holder.name = Gbk(name);
        holder.change = isNew ? HolderChangeKind::New : HolderChangeKind::Unchanged;
        holder.periodEnd = period;
        holders.push_back(holder);
    }
    return holders;
}

HolderCount Count(const std::string& period, double holders, const std::string& price = "10.00") {
    HolderCount count;
    count.periodEnd = period;
    count.holderNumber = holders;
    count.price = price;
    return count;
}

std::optional<Unlock> NextUnlock(const std::string& date, double wan, std::optional<double> percent) {
    Unlock unlock;
    unlock.date = date;
    unlock.quantityWan = wan;
    unlock.ratioPercent = percent;
    return unlock;
}

StockHistory Stock() {
    StockHistory history;
    history.stock = {"600000", Gbk("浦发银行"), "1"};
    return history;
}

// Rows as "market|code|data number|text|number" in UTF-8.
std::vector<std::string> Lines(const std::vector<ResultList::Row>& rows) {
    std::vector<std::string> lines;
    for (const ResultList::Row& row : rows) {
        lines.push_back(row[1] + "|" + row[2] + "|" + row[3] + "|" + GbkToUtf8(row[4]) + "|" + row[5]);
    }
    return lines;
}

struct ChangeCase {
    const char* name;
    StockHistory history;
    std::vector<std::string> lines;
    bool compared;
};

std::vector<ChangeCase> Cases() {
    std::vector<ChangeCase> cases;
    const auto add = [&](const char* name, auto fill, std::vector<std::string> lines, bool compared) {
        StockHistory history = Stock();
        fill(history);
        cases.push_back({name, std::move(history), std::move(lines), compared});
    };
    add(
        "ConceptsAddedAndRemovedInPageOrder",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-11-01", Names({"银行", "券商", "保险", "破净股"})),
                          Seen("2026-12-18", Names({"数字货币", "银行", "保险", "跨境支付", "数字货币"}))};
        },
        {"1|600000|233|数字货币,跨境支付|2", "1|600000|234|券商,破净股|2"}, true);
    add(
        "ConceptsComparedWithTheListBeforeTheWindow",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-12-01", Names({"A", "B"})), Seen("2026-12-17", Names({"A", "B", "C"})),
                          Seen("2026-12-20", Names({"A", "C", "D"}))};
        },
        {"1|600000|233|C,D|2", "1|600000|234|B|1"}, true);
    add(
        "ConceptsChangedAndChangedBackSayNothing",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-12-01", Names({"A"})), Seen("2026-12-17", Names({"A", "B"})),
                          Seen("2026-12-20", Names({"A"}))};
        },
        {}, true);
    add(
        "AChangeBeforeTheWindowIsOld",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-11-01", Names({"A"})), Seen("2026-12-15", Names({"A", "B"}))};
        },
        {}, true);
    add(
        "TheFirstValueIsNotAChange",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-12-22", Names({"A", "B"}))};
            h.mainBusiness = {Seen("2026-12-22", Gbk("银行业务"))};
            h.holders = {Seen("2026-12-22", Holders("2026-09-30", {{"甲", true}}))};
            h.holderCount = {Seen("2026-12-22", Count("2026-09-30", 1000))};
        },
        {}, false);
    add(
        "AValueFromAnotherSourceIsNotCompared",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-11-01", Names({"A"})), Seen("2026-12-20", Names({"A", "B"}), true)};
            h.mainBusiness = {Seen("2026-11-01", Gbk("旧")), Seen("2026-12-20", Gbk("新"), true)};
            h.holders = {Seen("2026-11-01", Holders("2026-06-30", {{"乙", false}})),
                         Seen("2026-12-20", Holders("2026-09-30", {{"甲", true}}), true)};
            h.holderCount = {Seen("2026-11-01", Count("2026-06-30", 2000)),
                             Seen("2026-12-20", Count("2026-09-30", 1000), true)};
        },
        {}, false);
    add(
        "ComparedFromTheEntryThatChangedSource",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-10-01", Names({"X"})), Seen("2026-11-01", Names({"A"}), true),
                          Seen("2026-12-20", Names({"A", "B"}))};
        },
        {"1|600000|233|B|1"}, true);
    add(
        "MainBusinessChanged",
        [](StockHistory& h) {
            h.mainBusiness = {Seen("2026-06-01", Gbk("商业银行业务")), Seen("2026-12-19", Gbk("商业银行与保险业务"))};
        },
        {"1|600000|235|主营业务于 2026-12-19 变更|3"}, true);
    add(
        "NewHoldersOfTheNewestPeriod",
        [](StockHistory& h) {
            h.holders = {Seen("2026-10-01", Holders("2026-06-30", {{"乙", false}, {"丁", false}})),
                         Seen("2026-12-20", Holders("2026-09-30", {{"甲", true}, {"乙", false}, {"丙", true}}))};
        },
        {"1|600000|236|甲,丙|2"}, true);
    add(
        "AReadOfTheSamePeriodIsNotANewPeriod",
        [](StockHistory& h) {
            h.holders = {Seen("2026-10-01", Holders("2026-06-30", {{"乙", false}})),
                         Seen("2026-12-01", Holders("2026-09-30", {{"甲", true}})),
                         Seen("2026-12-20", Holders("2026-09-30", {{"甲", true}, {"丙", false}}))};
        },
        {}, true);
    add(
        "ANewcomerInAListOfTheSamePeriodReadAgain",
        [](StockHistory& h) {
            h.holders = {Seen("2026-10-01", Holders("2026-09-30", {{"乙", false}, {"丁", false}})),
                         Seen("2026-12-20", Holders("2026-09-30", {{"甲", true}, {"乙", false}}))};
        },
        {"1|600000|236|甲|1"}, true);
    add(
        "HolderCountFallingOverThreePeriods",
        [](StockHistory& h) {
            h.holderCount = {Seen("2026-02-01", Count("2025-12-31", 52000)),
                             Seen("2026-05-01", Count("2026-03-31", 50000)),
                             Seen("2026-08-01", Count("2026-06-30", 48000)),
                             Seen("2026-09-01", Count("2026-06-30", 48000, "11.00")),  // the same period re-read
                             Seen("2026-12-21", Count("2026-09-30", 46310))};
        },
        {"1|600000|237|较上期 -3.52%，连续 3 期减少|-3.52"}, true);
    add(
        "HolderCountRisingAfterFalls",
        [](StockHistory& h) {
            h.holderCount = {Seen("2026-05-01", Count("2026-03-31", 50000)),
                             Seen("2026-08-01", Count("2026-06-30", 48000)),
                             Seen("2026-12-16", Count("2026-09-30", 49000))};
        },
        {"1|600000|237|较上期 +2.08%，连续 1 期增加|2.08"}, true);
    add(
        "OneHolderCountPeriodReReadSaysNothing",
        [](StockHistory& h) {
            h.holderCount = {Seen("2026-12-01", Count("2026-09-30", 45000)),
                             Seen("2026-12-20", Count("2026-09-30", 45000, "9.00"))};
        },
        {}, true);
    add(
        "AnUnlockTenDaysAhead",
        [](StockHistory& h) { h.unlock = {Seen("2026-12-22", NextUnlock("2027-01-01", 36500, 19.2))}; },
        {"1|600000|238|2027-01-01 解禁 36500 万股，占流通 19.20%|10"}, false);
    add(
        "UnlocksOutOfReach",
        [](StockHistory& h) {
            h.unlock = {Seen("2026-10-01", NextUnlock("2027-01-22", 100, 1.0)),
                        Seen("2026-11-01", NextUnlock("2026-12-21", 100, std::nullopt))};
        },
        {}, false);
    add(
        "NothingNewWritesNoRow",
        [](StockHistory& h) {
            h.concepts = {Seen("2026-11-01", Names({"A"}))};
            h.mainBusiness = {Seen("2026-01-01", Gbk("甲")), Seen("2026-11-01", Gbk("乙"))};
            h.holderCount = {Seen("2026-05-01", Count("2026-03-31", 50000)),
                             Seen("2026-08-01", Count("2026-06-30", 48000))};
            h.unlock = {Seen("2026-11-01", std::optional<Unlock>{})};
        },
        {}, true);
    return cases;
}

class RecentChangesTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(RecentChangesTest, WritesTheChangesOfTheLastDays) {
    const ChangeCase& c = GetParam();
    const RecentChanges found = FindRecentChanges({c.history}, {kToday, 7});
    EXPECT_EQ(Lines(RecentChangeRows(found, 233)), c.lines);
    EXPECT_EQ(found.comparedStocks, c.compared ? 1 : 0);
    EXPECT_EQ(found.stocks.size(), c.lines.empty() ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecentChangesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

TEST(RecentChanges, TheWindowAndTheDataNumbersFollowTheSettings) {
    StockHistory history = Stock();
    history.concepts = {Seen("2026-11-01", Names({"A"})), Seen("2026-12-12", Names({"A", "B"}))};
    history.mainBusiness = {Seen("2026-01-01", Gbk("甲")), Seen("2026-12-12", Gbk("乙"))};
    // Day 12-12 is 10 days back: in a window of 11 days, not of 10.
    EXPECT_TRUE(FindRecentChanges({history}, {kToday, 10}).stocks.empty());
    EXPECT_EQ(Lines(RecentChangeRows(FindRecentChanges({history}, {kToday, 11}), 500)),
              (std::vector<std::string>{"1|600000|500|B|1", "1|600000|502|主营业务于 2026-12-12 变更|10"}));
}

TEST(RecentChanges, ALongListKeepsWholeNamesWithinTheLine) {
    StockHistory history = Stock();
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i) many.push_back(Gbk("概念") + std::to_string(i));
    history.concepts = {Seen("2026-11-01", std::vector<std::string>{}), Seen("2026-12-20", many)};
    const auto rows = RecentChangeRows(FindRecentChanges({history}, {kToday, 7}), 233);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][5], "40");  // every added name is counted
    const std::string& text = rows[0][4];
    EXPECT_LE(rows[0][1].size() + rows[0][2].size() + rows[0][3].size() + text.size() + rows[0][5].size() + 4, 254u);
    EXPECT_GT(text.size(), 200u);
    const std::string ellipsis = Gbk(",…");
    ASSERT_EQ(text.substr(text.size() - ellipsis.size()), ellipsis);
    // Every kept name is whole: the text before the ellipsis, its comma included, begins the full list.
    std::string full;
    for (const std::string& name : many) full += name + ",";
    const std::string kept = text.substr(0, text.size() - ellipsis.size() + 1);
    EXPECT_EQ(full.substr(0, kept.size()), kept);

    // One name longer than a line stays, for export to cut on a character boundary.
    const std::string longName(300, 'x');
    history.concepts = {Seen("2026-11-01", std::vector<std::string>{}), Seen("2026-12-20", std::vector{longName})};
    EXPECT_EQ(RecentChangeRows(FindRecentChanges({history}, {kToday, 7}), 233).at(0)[4], longName);
}

TEST(RecentChanges, TheTableListsTheNewestFirst) {
    StockHistory bank = Stock();
    bank.concepts = {Seen("2026-11-01", Names({"A"})), Seen("2026-12-17", Names({"A", "数字货币"}))};
    bank.unlock = {Seen("2026-11-01", NextUnlock("2027-01-01", 1.5, 0.25))};
    StockHistory other;
    other.stock = {"000001", Gbk("平安银行"), "0"};
    other.mainBusiness = {Seen("2026-01-01", Gbk("甲")), Seen("2026-12-20", Gbk("乙"))};
    const RecentChanges found = FindRecentChanges({bank, other}, {kToday, 7});
    EXPECT_EQ(found.comparedStocks, 2);
    EXPECT_EQ(RecentChangeTable(found),
              (std::vector<std::string>{
                  "日期        代码    名称      变化",
                  "2026-12-20  000001  平安银行  主营变更 主营业务于 2026-12-20 变更",
                  "2026-12-17  600000  浦发银行  新增概念 数字货币",
                  // the day the unlock came within 30 days
                  "2026-12-02  600000  浦发银行  解禁临近 2027-01-01 解禁 1.5 万股，占流通 0.25%",
              }));
    EXPECT_EQ(RecentChangeTable(found, "000001").size(), 2u);
    EXPECT_EQ(RecentChangeTable(found, "300750").size(), 1u);
}

}  // namespace
