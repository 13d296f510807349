#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "config/settings.h"
#include "sample_market.h"
#include "sources/beijing_today.h"
#include "store/durable_store.h"
#include "support/test_environment.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// The full market; a third of it under the sanitizers, which run the month five times slower
// (the bound below scales with it).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kStocks = 1800;
#else
constexpr int kStocks = 5400;
#endif
constexpr int kEvenings = 22;
// 1.15 × (stocks / 5 + stocks / 21): a concept page about every fifth evening, a company page
// about every 21st, with some room.
constexpr double kEveningBound = 1.15 * (kStocks / 5.0 + kStocks / 21.0);
constexpr int kConceptAge = 7;  // the default ages
constexpr int kCompanyAge = 30;

bool IsThsPage(const SampleRequest& request) {
    return request.target.find("/company.html") != std::string::npos ||
           request.target.find("/concept.html") != std::string::npos;
}

// A month under NoDataRefreshDays: 1, the default, asks every "no data" answer again each
// evening, on top of the even share; 7 keeps them as long as a concept page.
struct MonthCase {
    const char* name;
    int noDataDays;
};

class StoreMonthTest : public testing::TestWithParam<MonthCase> {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-store-month");
        SampleMarketOptions options;
        options.stocks = kStocks;
        options.seed = 18;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        m_ini = (m_folder / "market.ini").string();
        std::ofstream(m_ini, std::ios::binary)
            << m_market->settingsIni() << "StorePath=" << (m_folder / "store.sqlite").string()
            << "\nNoDataRefreshDays=" << GetParam().noDataDays << "\n";
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    // One `run` at `now`; the THS pages and the other requests it asked.
    struct Asked {
        int status = -1;
        int thsPages = 0;
        int others = 0;
    };
    Asked run(const std::string& categories, StoreTime now) {
        const std::vector<SampleRequest> before = m_market->requests();
        std::vector<std::string> args{"haldrun-cli", "run", "--category", categories, "--settings", m_ini, "--quiet"};
        std::vector<const char*> argv;
        for (const std::string& word : args) argv.push_back(word.c_str());
        std::ostringstream out;
        std::ostringstream err;
        RunHooks hooks;
        hooks.now = [now] { return now; };
        Asked asked;
        asked.status = RunCli(static_cast<int>(argv.size()), argv.data(), out, err, false, hooks);
        EXPECT_EQ(asked.status, kExitCompleted) << categories << ": " << out.str() << err.str();
        const std::vector<SampleRequest> after = m_market->requests();
        for (size_t i = before.size(); i < after.size(); ++i) ++(IsThsPage(after[i]) ? asked.thsPages : asked.others);
        return asked;
    }

    fs::path m_folder;
    std::string m_ini;
    std::unique_ptr<SampleMarket> m_market;
};

// 22 weekday evenings of the THS categories and a category of EastMoney, as a user's evening
// task runs them: the first evening loads every page once per page kind; every later one asks at
// most its even share (and category 1, after 2 and 3 the same evening, asks none), and no value
// the store holds for the list is past its age when an evening ends.
TEST_P(StoreMonthTest, EveningsCostTheSameAndValuesKeepTheirAges) {
    Settings settings;
    ASSERT_TRUE(ApplySetting(settings, "SourceProfile", "legacy"));
    ASSERT_TRUE(ApplySetting(settings, "ThsF10Host", m_market->host()));
    const struct {
        ValueKind kind;
        int ageDays;
    } kinds[] = {{ValueKind::MainBusiness, kCompanyAge}, {ValueKind::Concepts, kConceptAge}};

    // The pages without data the first evening found, asked again every evening under a one-day age.
    int everyEvening = 0;

    // Monday 2026-01-05, 19:00 in Beijing.
    sys_days day = sys_days{year{2026} / January / 5};
    for (int evening = 0; evening < kEvenings; day += days(1)) {
        const weekday w{day};
        if (w == Saturday || w == Sunday) continue;
        const StoreTime now = day + hours(11);
        const Asked split = run("2-3", now);
        const Asked rest = run("1,4", now);
        EXPECT_GT(rest.others, 0) << "category 4 asks its list every evening";
        if (evening == 0) {
            EXPECT_EQ(split.thsPages, 2 * kStocks) << "once per page kind";
        } else {
            EXPECT_LE(split.thsPages, kEveningBound + everyEvening) << "evening " << evening + 1;
            EXPECT_GT(split.thsPages, 0) << "evening " << evening + 1;
        }
        EXPECT_EQ(rest.thsPages, 0) << "evening " << evening + 1 << ": category 1 after 2 and 3";

        Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_folder / "store.sqlite");
        ASSERT_TRUE(opened) << opened.error().message;
        const std::unique_ptr<DurableStore>& store = *opened;
        const std::vector<std::string> codes = store->listedCodes(1);
        ASSERT_EQ(codes.size(), static_cast<size_t>(kStocks));
        for (const auto& [kind, age] : kinds) {
            int oldest = 0;
            int noData = 0;
            for (const StoredState& state : store->heldStates(kind, codes, ValueSource(settings, kind))) {
                ASSERT_TRUE(state.stored && state.sameSource) << state.code;
                if (state.status == SourceStatus::NoData) ++noData;
                oldest = std::max(oldest, static_cast<int>((BeijingDay(now) - BeijingDay(state.fetchedAt)).count()));
            }
            EXPECT_LT(oldest, age) << ValueKindName(kind) << " on evening " << evening + 1;
            if (evening == 0 && GetParam().noDataDays == 1) everyEvening += noData;
        }
        ++evening;
    }
}

INSTANTIATE_TEST_SUITE_P(NoDataRefreshDays, StoreMonthTest,
                         testing::Values(MonthCase{"OneDay", 1}, MonthCase{"SevenDays", 7}),
                         [](const testing::TestParamInfo<MonthCase>& row) { return std::string(row.param.name); });

}  // namespace
