#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "market_format.h"
#include "sample_market.h"
#include "sources/market_codes.h"
#include "store/sqlite_connection.h"
#include "support/cli_run.h"
#include "support/test_environment.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

namespace fs = std::filesystem;

// The lines of an export file, CR LF taken off, in UTF-8.
std::vector<std::string> ExportedLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(GbkToUtf8(line));
    }
    return lines;
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
    return text;
}

std::string Number(double value) {
    return NumberToText(RoundHalfAway(value, 2) + 0.0);
}

std::int64_t DaysOf(const std::string& date) {
    int y = 0;
    int m = 0;
    int d = 0;
    std::sscanf(date.c_str(), "%d-%d-%d", &y, &m, &d);
    return DayNumber(y, m, d);
}

// The lines category 9 must write on `today` for the market's own changes since the first
// evening (the window of seven days reaches back to it), in code order and data-number order.
// `readsUnlock` says whether the profile's reader gives that unlock as the stock's next one.
std::vector<std::string> ExpectedLines(const std::vector<StockChange>& changes, const std::string& today,
                                       const std::function<bool(const std::string&, const UnlockAhead&)>& readsUnlock) {
    std::vector<std::string> lines;
    for (const StockChange& c : changes) {
        const std::string head = MarketFlagOfCode(c.code) + "|" + c.code + "|";
        const auto line = [&](int number, const std::string& text, const std::string& value) {
            lines.push_back(head + std::to_string(number) + "|" + text + "|" + value);
        };
        if (!c.conceptsAdded.empty()) line(233, Join(c.conceptsAdded), std::to_string(c.conceptsAdded.size()));
        if (!c.conceptsRemoved.empty()) line(234, Join(c.conceptsRemoved), std::to_string(c.conceptsRemoved.size()));
        if (!c.mainBusinessChangedOn.empty()) {
            line(235, "主营业务于 " + c.mainBusinessChangedOn + " 变更",
                 std::to_string(DaysOf(today) - DaysOf(c.mainBusinessChangedOn)));
        }
        if (!c.newHolders.empty()) line(236, Join(c.newHolders), std::to_string(c.newHolders.size()));
        std::vector<double> counts;
        if (c.holdersBefore > 0) counts.push_back(static_cast<double>(c.holdersBefore));
        for (const HolderCountPeriod& period : c.holderCountPeriods)
            counts.push_back(static_cast<double>(period.holders));
        if (counts.size() >= 2) {
            const double now = counts.back();
            const double before = counts[counts.size() - 2];
            const double percent = RoundHalfAway((now - before) / before * 100, 2) + 0.0;
            // The market's own change figure, cut rather than rounded.
            EXPECT_NEAR(percent, c.holderCountPeriods.back().changeBasis / 100.0, 0.011) << c.code;
            int run = 1;
            for (size_t i = counts.size() - 2;
                 i > 0 && (counts[i] < counts[i - 1]) == (now < before) && counts[i] != counts[i - 1]; --i) {
                ++run;
            }
            if (percent != 0) {
                line(237,
                     "较上期 " + std::string(percent > 0 ? "+" : "") + FixedText(percent, 2) + "%，连续 " +
                         std::to_string(run) + (now < before ? " 期减少" : " 期增加"),
                     Number(percent));
            }
        }
        if (c.nextUnlock && !c.nextUnlock->shares.empty() && readsUnlock(c.code, *c.nextUnlock)) {
            const UnlockAhead& u = *c.nextUnlock;
            line(238,
                 u.date + " 解禁 " + Number(static_cast<double>(Unabbreviated(u.shares)) / 10000) + " 万股，占流通 " +
                     u.ratio,
                 std::to_string(u.daysAhead));
        }
    }
    return lines;
}

// Evenings on an in-process sample market that changes from day to day, each run at 18:30 in
// Beijing on the market's date, over a store of its own.
class RecentChangeRunsTest : public testing::Test {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-recent-changes");
        fs::create_directories(m_folder / "out");
        fs::create_directories(m_folder / "tdx" / "T0002" / "signals");
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    void startMarket(int stocks) {
        SampleMarketOptions options;
        options.profile = m_profile;
        options.stocks = stocks;
        options.seed = 22;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        // Every value is fetched every evening, so each evening sees the market's day.
        std::ofstream(m_folder / "market.ini", std::ios::binary)
            << m_market->settingsIni() << "StorePath=" << (m_folder / "store.sqlite").string()
            << "\nTdxFolder=" << (m_folder / "tdx").string() << "\nMainBusinessRefreshDays=0\nConceptRefreshDays=0\n";
    }

    CliResult cli(std::vector<std::string> args) const {
        args.insert(args.end(), {"--settings", (m_folder / "market.ini").string()});
        return RunCliWords(std::move(args), EveningOf(m_market->dateOfDay(m_market->day())));
    }

    // Collects every kind category 9 compares, on the market's day `day`.
    void collectEvening(int day) {
        m_market->setDay(day);
        const CliResult run = cli({"run", "--category", "1,5,6,8", "--quiet"});
        ASSERT_EQ(run.status, kExitCompleted) << run.out << run.err;
    }

    fs::path out() const { return m_folder / "out"; }

    // The original F10 form names the first unlock of the document's list, past or not; today's
    // report the first from today on.
    std::function<bool(const std::string&, const UnlockAhead&)> readsUnlock() const {
        if (m_profile == MarketProfile::Current) return [](const std::string&, const UnlockAhead&) { return true; };
        return [this](const std::string& code, const UnlockAhead& unlock) {
            const SampleStock* stock = m_market->findStock(code);
            return stock && !stock->unlocks.empty() && stock->unlocks.front().jjsj == unlock.date;
        };
    }

    MarketProfile m_profile = MarketProfile::Legacy;
    fs::path m_folder;
    std::unique_ptr<SampleMarket> m_market;
};

class RecentChangeEveningsTest : public RecentChangeRunsTest, public testing::WithParamInterface<MarketProfile> {
protected:
    void SetUp() override {
        RecentChangeRunsTest::SetUp();
        m_profile = GetParam();
    }
};

TEST_P(RecentChangeEveningsTest, EachEveningWritesTheMarketsChangesWithoutARequest) {
    startMarket(30);
    ASSERT_EQ(m_market->showcase().size(), 3u);
    for (int day = 0; day <= 3; ++day) {
        collectEvening(day);
        const std::string today = m_market->dateOfDay(day);
        const size_t asked = m_market->requests().size();
        const CliResult changes = cli({"run", "--category", "9", "--export", out().string(), "--tdx"});
        ASSERT_EQ(changes.status, kExitCompleted) << changes.out << changes.err;
        EXPECT_EQ(m_market->requests().size(), asked) << "day " << day;

        const std::vector<std::string> expected = ExpectedLines(m_market->changes(0, day), today, readsUnlock());
        if (expected.empty()) {
            EXPECT_NE(changes.out.find("近期没有变化"), std::string::npos) << changes.out;
            continue;
        }
        EXPECT_EQ(ExportedLines(out() / "近期变化.txt"), expected) << "day " << day;
        // The same lines go into TDX under their data numbers.
        std::vector<std::string> merged = ExportedLines(m_folder / "tdx" / "T0002" / "signals" / "extern_user.txt");
        EXPECT_EQ(merged, expected) << "day " << day;
    }

    // By the third day the showcase stocks show every kind, and a stock with nothing new no line.
    const std::vector<std::string> lines = ExportedLines(out() / "近期变化.txt");
    for (const std::string& code : m_market->showcase()) {
        for (const char* number : {"|233|", "|234|", "|235|", "|236|", "|237|", "|238|"}) {
            EXPECT_TRUE(std::any_of(
                lines.begin(), lines.end(),
                [&](const std::string& line) { return line.find("|" + code + number) != std::string::npos; }))
                << code << number;
        }
    }
    const std::vector<StockChange> all = m_market->changes(0, 3);
    const auto quiet = std::find_if(m_market->stocks().begin(), m_market->stocks().end(), [&](const SampleStock& s) {
        return std::none_of(all.begin(), all.end(), [&](const StockChange& c) { return c.code == s.code; });
    });
    ASSERT_NE(quiet, m_market->stocks().end());
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("|" + quiet->code + "|") != std::string::npos;
    }));

    // `changes` tells a person the same facts, newest first, without a request.
    const size_t asked = m_market->requests().size();
    const CliResult table = cli({"changes"});
    ASSERT_EQ(table.status, kExitCompleted) << table.out << table.err;
    EXPECT_EQ(m_market->requests().size(), asked);
    std::vector<std::string> rows;
    std::istringstream text(table.out);
    for (std::string row; std::getline(text, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), lines.size() + 1) << table.out;  // a header first
    const char* labels[] = {"新增概念", "移除概念", "主营变更", "新进股东", "股东户数", "解禁临近"};
    for (const std::string& line : lines) {
        const std::string code = line.substr(2, 6);
        const size_t number = line.find('|', 9);
        const int kind = std::stoi(line.substr(9, number - 9)) - 233;
        const std::string what = line.substr(number + 1, line.rfind('|') - number - 1);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return row.find(code) != std::string::npos &&
                   row.find(std::string(labels[kind]) + " " + what) != std::string::npos;
        })) << line;
    }
    for (size_t i = 2; i < rows.size(); ++i) EXPECT_GE(rows[i - 1].substr(0, 10), rows[i].substr(0, 10));
    const std::string one = m_market->showcase().front();
    const CliResult filtered = cli({"changes", "--code", one, "--days", "1"});
    EXPECT_EQ(filtered.status, kExitCompleted);
    std::istringstream filteredText(filtered.out);
    int filteredRows = 0;
    for (std::string row; std::getline(filteredText, row); ++filteredRows) {
        if (filteredRows > 0) {
            EXPECT_NE(row.find(one), std::string::npos) << row;
        }
    }
    // One day: only the third day's own changes and the unlock.
    EXPECT_GE(filteredRows, 3);
    EXPECT_LT(filteredRows, 7);
}

// Forty evenings leave at most the bounded number of distinct values per stock and kind.
TEST_F(RecentChangeRunsTest, HistoryStaysWithinItsBound) {
    startMarket(4);
    for (int day = 0; day < 40; ++day) collectEvening(day);
    SqliteConnection db;
    ASSERT_TRUE(db.open(m_folder / "store.sqlite", false));
    const int most = std::stoi("0" + db.queryText("SELECT max(n) FROM (SELECT count(*) AS n FROM value_history "
                                                  "GROUP BY kind, code)"));
    EXPECT_GT(most, 1);
    EXPECT_LE(most, 24);
    // The data numbers and the window follow the settings.
    const CliResult changes = cli({"run", "--category", "9", "--set", "ChangeFirstDataNumber=300", "--set",
                                   "ChangeDays=366", "--export", out().string()});
    EXPECT_EQ(changes.status, kExitCompleted) << changes.out;
    const std::vector<std::string> lines = ExportedLines(out() / "近期变化.txt");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        const int number = std::stoi(line.substr(9, 3));
        EXPECT_TRUE(number >= 300 && number <= 305) << line;
    }
}

TEST_F(RecentChangeRunsTest, NothingToCompareIsCompletedAndAnEmptyStoreSaysCollectFirst) {
    startMarket(4);
    const CliResult empty = cli({"run", "--category", "9", "--quiet"});
    EXPECT_EQ(empty.status, kExitIncomplete);
    EXPECT_NE(empty.out.find("请先采集"), std::string::npos) << empty.out;
    ASSERT_EQ(cli({"run", "--category", "2", "--quiet"}).status, kExitCompleted);
    const size_t asked = m_market->requests().size();
    const CliResult first = cli({"run", "--category", "9", "--export", out().string(), "--tdx"});
    EXPECT_EQ(first.status, kExitCompleted) << first.out;
    EXPECT_NE(first.out.find("近期没有变化"), std::string::npos) << first.out;
    EXPECT_FALSE(fs::exists(out() / "近期变化.txt"));
    EXPECT_EQ(m_market->requests().size(), asked);
}

INSTANTIATE_TEST_SUITE_P(Profiles, RecentChangeEveningsTest,
                         testing::Values(MarketProfile::Legacy, MarketProfile::Current),
                         [](const testing::TestParamInfo<MarketProfile>& row) {
                             return row.param == MarketProfile::Legacy ? "Legacy" : "Current";
                         });

}  // namespace
