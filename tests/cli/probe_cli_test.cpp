// `haldrun-cli probe` against the sample market's current profile, through the CLI itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "current_market.h"
#include "sample_market.h"
#include "support/cli_run.h"

namespace {

namespace fs = std::filesystem;

struct ProbeCase {
    const char* name;
    std::vector<std::string> dropColumns;
    int status;
    std::map<std::string, std::string> outcomes;  // source → its outcome; every other source "ok"
    double newLayout = 0;                         // share of the stocks in a new layout
};

class ProbeCli : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeCli, ReportsEverySource) {
    const ProbeCase& c = GetParam();
    SampleMarketOptions options;
    options.profile = MarketProfile::Current;
    options.stocks = 200;
    options.seed = 1;  // 600000, the stock the probe reads, has its main business in this market
    options.dropColumns = c.dropColumns;
    options.newLayoutShare = c.newLayout;
    SampleMarket market(options);
    ASSERT_TRUE(market.start());
    // The probe reads one stock's THS pages.
    ASSERT_NE(market.findStock("600000"), nullptr);
    ASSERT_FALSE(market.findStock("600000")->mainBusiness.empty());

    const fs::path ini = fs::temp_directory_path() / ("haldrun-probe-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(ini) << market.settingsIni();
    // --quiet as a script passes it to every command: the probe takes it and prints its table.
    const CliResult probe =
        RunCliWords({"probe", "--settings", ini.string(), "--today", TodaysMarket::tradeDate(), "--quiet"});
    fs::remove(ini);

    const std::string table = probe.out;
    EXPECT_EQ(probe.status, c.status) << table << probe.err;
    // One line per source under the header.
    std::vector<std::string> lines;
    std::istringstream rows(table);
    for (std::string line; std::getline(rows, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 9u) << table;
    EXPECT_TRUE(lines[0].starts_with("source")) << lines[0];
    size_t line = 1;
    for (const char* source : {"push2 clist", "RPT_DMSK_TS_STOCKNEW", "RPT_F10_EH_FREEHOLDERS", "RPT_LIFT_STAGE",
                               "RPT_MAIN_ORGHOLD", "RPT_HOLDERNUMLATEST", "THS company 600000", "THS concept 600000"}) {
        const std::string& row = lines[line++];
        EXPECT_TRUE(row.starts_with(std::string(source) + " ")) << row;
        EXPECT_NE(row.find(" 200 "), std::string::npos) << row;
        const auto expected = c.outcomes.find(source);
        EXPECT_TRUE(row.ends_with("  " + (expected == c.outcomes.end() ? std::string("ok") : expected->second))) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleMarket, ProbeCli,
    testing::Values(ProbeCase{"EveryReportAsRead", {}, 0, {}},
                    ProbeCase{"AMissingColumnNamesReportAndField",
                              {"RPT_LIFT_STAGE.CURRENT_FREE_SHARES"},
                              1,
                              {{"RPT_LIFT_STAGE", "missing fields CURRENT_FREE_SHARES"}}},
                    ProbeCase{"MissingColumnsOfTwoReports",
                              {"RPT_MAIN_ORGHOLD.HOULD_NUM", "RPT_F10_EH_FREEHOLDERS.HOLD_NUM_CHANGE"},
                              1,
                              {{"RPT_MAIN_ORGHOLD", "missing fields HOULD_NUM"},
                               {"RPT_F10_EH_FREEHOLDERS", "missing fields HOLD_NUM_CHANGE"}}},
                    // Pages and rows as a changed site serves them fail as a run would judge them.
                    ProbeCase{"ANewLayout",
                              {},
                              1,
                              {{"RPT_F10_EH_FREEHOLDERS", "missing fields HOLD_NUM"},
                               {"RPT_LIFT_STAGE", "missing fields CURRENT_FREE_SHARES"},
                               {"RPT_MAIN_ORGHOLD", "missing fields TOTAL_SHARES"},
                               {"RPT_HOLDERNUMLATEST", "missing fields HOLDER_NUM"},
                               {"THS company 600000", "no data stated for a stock that has it (网站的页面可能已改版)"},
                               {"THS concept 600000", "page structure not recognised (网站的页面可能已改版)"}},
                              1.0}),
    [](const auto& row) { return std::string(row.param.name); });

// On any day the probe asks for the periods a run would read, which the market has: the
// legacy figures' period, a quarter before the newest quarter end (a Sunday probes Friday's market).
TEST(ProbeCliDates, EveryReportAsReadOnAnyDay) {
    for (const char* day : {"2027-01-03", "2027-01-04", "2027-04-01", "2027-07-15", "2027-12-31"}) {
        SampleMarketOptions options;
        options.profile = MarketProfile::Current;
        options.stocks = 200;
        options.date = day;
        options.seed = 1;  // 600000 has its main business
        SampleMarket market(options);
        ASSERT_TRUE(market.start());
        const fs::path ini = fs::temp_directory_path() / ("haldrun-probe-day-" + std::to_string(::getpid()) + ".ini");
        std::ofstream(ini) << market.settingsIni();
        const CliResult probe = RunCliWords({"probe", "--settings", ini.string(), "--today", day});
        EXPECT_EQ(probe.status, 0) << day << "\n" << probe.out << probe.err;
        fs::remove(ini);
        const std::string period = TodaysMarket::periodOf("2024-09-30");
        EXPECT_NE(probe.out.find("RPT_F10_EH_FREEHOLDERS " + period + " "), std::string::npos) << day << probe.out;
        EXPECT_NE(probe.out.find("RPT_MAIN_ORGHOLD " + period + " "), std::string::npos) << day << probe.out;
    }
}

TEST(ProbeCliUsage, ABadDayIsBadUsage) {
    EXPECT_EQ(RunCliWords({"probe", "--today", "2026-13-01"}).status, 2);
}

}  // namespace
