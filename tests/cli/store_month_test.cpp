#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/settings.h"
#include "sample_market.h"
#include "sources/beijing_today.h"
#include "store/due_values.h"
#include "store/durable_store.h"
#include "store/refresh_spread.h"
#include "support/cli_run.h"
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
double EveningBound(int stocks) {
    return 1.15 * (stocks / 5.0 + stocks / 21.0);
}
constexpr int kConceptAge = 7;  // the default ages
constexpr int kCompanyAge = 30;

// The code of a THS page request; empty for any other request.
std::string ThsPageCode(const SampleRequest& request) {
    const std::string& target = request.target;
    if (target.find("/company.html") == std::string::npos && target.find("/concept.html") == std::string::npos)
        return {};
    const size_t end = target.rfind('/');
    const size_t start = target.rfind('/', end - 1);
    return target.substr(start + 1, end - start - 1);
}

// A month under NoDataRefreshDays: 1, the default, asks a "no data" answer again the next day,
// then after two, four… days; 7 starts the waits there. With a watch list its stocks are asked
// every evening, apart from the even share of the rest.
struct MonthCase {
    const char* name;
    int noDataDays;
    int stocks;
    int watched;  // the first stocks of the market, in ZXG.blk
};

class StoreMonthTest : public testing::TestWithParam<MonthCase> {
protected:
    void SetUp() override {
        m_folder = FreshTestFolder("haldrun-store-month");
        SampleMarketOptions options;
        options.stocks = GetParam().stocks;
        options.seed = 18;
        m_market = std::make_unique<SampleMarket>(options);
        ASSERT_TRUE(m_market->start());
        m_ini = (m_folder / "market.ini").string();
        std::ofstream ini(m_ini, std::ios::binary);
        ini << m_market->settingsIni() << "StorePath=" << (m_folder / "store.sqlite").string()
            << "\nNoDataRefreshDays=" << GetParam().noDataDays << "\n";
        if (GetParam().watched > 0) {
            std::ofstream blk = OpenBlock("ZXG.blk");
            for (int i = 0; i < GetParam().watched; ++i) {
                const SampleStock& stock = m_market->stocks()[static_cast<size_t>(i)];
                blk << (stock.code[0] == '6' ? "1" : "0") << stock.code << "\r\n";
                m_watched.insert(stock.code);
            }
            ini << "TdxFolder=" << (m_folder / "tdx").string() << "\n";
        }
    }
    void TearDown() override {
        m_market.reset();
        fs::remove_all(m_folder);
    }

    std::ofstream OpenBlock(const std::string& name) const {
        fs::create_directories(m_folder / "tdx" / "T0002" / "blocknew");
        return std::ofstream(m_folder / "tdx" / "T0002" / "blocknew" / name, std::ios::binary);
    }

    // One `run` at `now`; the THS pages (those of the watch list apart) and the other requests it asked.
    struct Asked {
        int status = -1;
        int thsPages = 0;
        int watchPages = 0;
        int others = 0;
    };
    Asked run(const std::string& categories, StoreTime now) {
        const std::vector<SampleRequest> before = m_market->requests();
        RunHooks hooks;
        hooks.now = [now] { return now; };
        const CliResult ran = RunCliWords({"run", "--category", categories, "--settings", m_ini, "--quiet"}, hooks);
        Asked asked;
        asked.status = ran.status;
        EXPECT_EQ(asked.status, kExitCompleted) << categories << ": " << ran.out << ran.err;
        const std::vector<SampleRequest> after = m_market->requests();
        for (size_t i = before.size(); i < after.size(); ++i) {
            const std::string code = ThsPageCode(after[i]);
            ++(code.empty() ? asked.others : m_watched.count(code) ? asked.watchPages : asked.thsPages);
        }
        return asked;
    }

    std::set<std::string> m_watched;
    fs::path m_folder;
    std::string m_ini;
    std::unique_ptr<SampleMarket> m_market;
};

// 22 weekday evenings of the THS categories and a category of EastMoney, as a user's evening
// task runs them: the first evening loads every page once per page kind; every later one asks at
// most its even share (and category 1, after 2 and 3 the same evening, asks none), and no value
// the store holds for the list is past its age when an evening ends, a "no data" answer past its
// wait, a watch-list stock older than the evening.
TEST_P(StoreMonthTest, EveningsCostTheSameAndValuesKeepTheirAges) {
    const MonthCase& month = GetParam();
    Settings settings;
    ASSERT_TRUE(ApplySetting(settings, "SourceProfile", "legacy"));
    ASSERT_TRUE(ApplySetting(settings, "ThsF10Host", m_market->host()));
    const struct {
        ValueKind kind;
        int ageDays;
    } kinds[] = {{ValueKind::MainBusiness, kCompanyAge}, {ValueKind::Concepts, kConceptAge}};
    const int rest = month.stocks - month.watched;

    // Monday 2026-01-05, 19:00 in Beijing.
    sys_days day = sys_days{year{2026} / January / 5};
    for (int evening = 0; evening < kEvenings; day += days(1)) {
        const weekday w{day};
        if (w == Saturday || w == Sunday) continue;
        const StoreTime now = day + hours(11);
        const Asked split = run("2-3", now);
        const Asked rest14 = run("1,4", now);
        EXPECT_GT(rest14.others, 0) << "category 4 asks its list every evening";
        if (evening == 0) {
            EXPECT_EQ(split.thsPages, 2 * rest) << "once per page kind";
        } else {
            EXPECT_LE(split.thsPages, EveningBound(rest)) << "evening " << evening + 1;
            EXPECT_GT(split.thsPages, 0) << "evening " << evening + 1;
        }
        EXPECT_EQ(split.watchPages, 2 * month.watched) << "evening " << evening + 1 << ": the watch list every evening";
        EXPECT_EQ(rest14.thsPages + rest14.watchPages, 0) << "evening " << evening + 1 << ": category 1 after 2 and 3";

        Expected<std::unique_ptr<DurableStore>> opened = DurableStore::open(m_folder / "store.sqlite");
        ASSERT_TRUE(opened) << opened.error().message;
        const std::unique_ptr<DurableStore>& store = *opened;
        const std::vector<std::string> codes = store->listedCodes(1);
        ASSERT_EQ(codes.size(), static_cast<size_t>(month.stocks));
        for (const auto& [kind, age] : kinds) {
            const RefreshAges ages{age, month.noDataDays, false};
            const std::vector<StoredState> states = store->heldStates(kind, codes, ValueSource(settings, kind));
            const std::vector<HeldStock> held = HeldStocks(states, KindEntry(kind).readerVersion, now);
            for (size_t i = 0; i < held.size(); ++i) {
                ASSERT_TRUE(held[i].held && held[i].held->usable) << held[i].code;
                const int days = static_cast<int>((BeijingDay(now) - BeijingDay(held[i].held->fetchedAt)).count());
                EXPECT_LT(days, m_watched.count(held[i].code) ? 1 : FreshDays(ages, *held[i].held))
                    << ValueKindName(kind) << " of " << held[i].code << " on evening " << evening + 1;
                EXPECT_LT(days, age);
            }
        }
        ++evening;
    }
}

INSTANTIATE_TEST_SUITE_P(NoDataRefreshDays, StoreMonthTest,
                         testing::Values(MonthCase{"OneDay", 1, kStocks, 0},
                                         MonthCase{"SevenDaysAndAWatchList", 7, kStocks, 100}),
                         [](const testing::TestParamInfo<MonthCase>& row) { return std::string(row.param.name); });

}  // namespace
