#include "store/refresh_spread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "sources/beijing_today.h"

namespace {

using namespace std::chrono;

// Monday 2026-01-05, 19:00 in Beijing.
const sys_seconds kFirstEvening = sys_days{year{2026} / January / 5} + hours(11);
constexpr int kConceptAge = 7;
constexpr int kCompanyAge = 30;
constexpr int kStocks = 5400;
constexpr int kEveningBound = 1540;  // 1.15 * (5400 / 5 + 5400 / 21)

sys_seconds BeijingTime(int year_, unsigned month, unsigned day, int hour, int minute = 0) {
    return sys_days{year{year_} / month / day} + hours(hour - 8) + minutes(minute);
}

std::vector<std::string> Codes(int count, int first = 0) {
    std::vector<std::string> codes;
    for (int i = first; i < first + count; ++i) codes.push_back(std::to_string(600000 + i));
    return codes;
}

bool Weekday(sys_days day) {
    const weekday w{day};
    return w != Saturday && w != Sunday;
}

// A store of one value kind, run by run; the stocks of `noData` answer "no data" every time.
class KindStore {
public:
    explicit KindStore(RefreshAges ages, std::set<std::string> noData = {})
        : m_ages(ages), m_noData(std::move(noData)) {}

    // Plans a run at `now`, checks that nothing answered from the store is past its age, and
    // stores the fetched stocks; `limit` cuts the run short.
    SpreadPlan run(const std::vector<std::string>& codes, sys_seconds now, std::size_t limit = SIZE_MAX) {
        std::vector<HeldStock> stocks;
        for (const std::string& code : codes) {
            const auto it = m_held.find(code);
            stocks.push_back({code, it == m_held.end() ? std::nullopt : std::optional<HeldValue>(it->second)});
        }
        const SpreadPlan plan = PlanRefreshSpread(stocks, m_ages, now);
        EXPECT_EQ(plan.toFetch.size() + plan.fresh.size(), codes.size());
        for (const std::string& code : plan.fresh) {
            const HeldValue& value = m_held.at(code);
            const int days = static_cast<int>((BeijingDay(now) - BeijingDay(value.fetchedAt)).count());
            EXPECT_LT(days, FreshDays(m_ages, value)) << code << " answered from the store at " << days << " days";
            EXPECT_LE(FreshDays(m_ages, value), m_ages.ageDays);
        }
        for (std::size_t i = 0; i < plan.toFetch.size() && i < limit; ++i) {
            const std::string& code = plan.toFetch[i];
            HeldValue value{now, m_noData.contains(code), true};
            // The first of a row of "no data" answers starts it; the next ones keep its day.
            if (const auto it = m_held.find(code); value.noData && it != m_held.end() && it->second.noData) {
                value.noDataSince = it->second.noDataSince;
            } else if (value.noData) {
                value.noDataSince = BeijingDay(now);
            }
            m_held[code] = value;
            m_asked[code].push_back(BeijingDay(now));
        }
        return plan;
    }

    RefreshAges m_ages;
    std::set<std::string> m_noData;
    std::map<std::string, HeldValue> m_held;
    std::map<std::string, std::vector<sys_days>> m_asked;  // the days each stock was asked
};

struct Evening {
    sys_days day;
    int concepts = 0;
    int companies = 0;
    int dueOrMissing = 0;  // over both kinds
    int early = 0;
};

// Runs both THS kinds at 19:00 on every weekday from the first evening on, `count` evenings,
// leaving out the days in `missed`; `codesOn` gives each evening's list.
std::vector<Evening> Month(int count, const std::set<sys_days>& missed,
                           const std::function<std::vector<std::string>(int)>& codesOn, sys_days first,
                           KindStore concepts = KindStore({kConceptAge, 1, false}),
                           KindStore companies = KindStore({kCompanyAge, 1, false})) {
    std::vector<Evening> evenings;
    for (sys_days day = first; static_cast<int>(evenings.size()) < count; day += days(1)) {
        if (!Weekday(day) || missed.contains(day)) continue;
        const sys_seconds now = day + hours(11);
        const std::vector<std::string> codes = codesOn(static_cast<int>(evenings.size()));
        const SpreadPlan c = concepts.run(codes, now);
        const SpreadPlan m = companies.run(codes, now);
        evenings.push_back({day, static_cast<int>(c.toFetch.size()), static_cast<int>(m.toFetch.size()),
                            c.missing + c.due + m.missing + m.due, c.early + m.early});
    }
    return evenings;
}

class RefreshSpreadMonth : public ::testing::TestWithParam<int> {};

TEST_P(RefreshSpreadMonth, StaysWithinTheBoundAfterTheFirstEvening) {
    // Where the weekends fall in the first cycle depends on the weekday of the first load.
    const std::vector<std::string> codes = Codes(kStocks);
    const sys_days first = BeijingDay(kFirstEvening) + days(GetParam());
    const std::vector<Evening> month = Month(
        22, {}, [&](int) { return codes; }, first);
    EXPECT_EQ(month[0].concepts, kStocks);
    EXPECT_EQ(month[0].companies, kStocks);
    for (std::size_t i = 1; i < month.size(); ++i)
        EXPECT_LE(month[i].concepts + month[i].companies, kEveningBound) << "evening " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(FirstLoadOn, RefreshSpreadMonth, ::testing::Values(0, 3, 4),
                         [](const ::testing::TestParamInfo<int>& row) {
                             return std::string(row.param == 0 ? "Monday" : row.param == 3 ? "Thursday" : "Friday");
                         });

// The sample market's share of pages that hold nothing: 284 concept and 168 company pages of
// 5,400. Asked again after one day, then two, four…, they keep every evening within the bound.
TEST_P(RefreshSpreadMonth, NoDataAnswersBackOffWithinTheBound) {
    const std::vector<std::string> codes = Codes(kStocks);
    std::set<std::string> emptyConcepts;
    std::set<std::string> emptyCompanies;
    for (int i = 0; i < kStocks; ++i) {
        if (i % 19 == 3) emptyConcepts.insert(codes[static_cast<size_t>(i)]);
        if (i % 32 == 5) emptyCompanies.insert(codes[static_cast<size_t>(i)]);
    }
    const sys_days first = BeijingDay(kFirstEvening) + days(GetParam());
    KindStore concepts({kConceptAge, 1, false}, emptyConcepts);
    KindStore companies({kCompanyAge, 1, false}, emptyCompanies);
    const std::vector<Evening> month = Month(
        22, {}, [&](int) { return codes; }, first, concepts, companies);
    for (std::size_t i = 1; i < month.size(); ++i)
        EXPECT_LE(month[i].concepts + month[i].companies, kEveningBound) << "evening " << i + 1;
}

TEST(RefreshSpread, NoDataWaitsDoubleUpToTheKindsAge) {
    // A company page that holds nothing, first asked on Monday 2026-01-05: again after 1, 2, 4,
    // 8 and 16 days (moved to the next weekday), then every 30 days like a page with data.
    const std::vector<std::string> codes = Codes(300);
    KindStore companies({kCompanyAge, 1, false}, {codes[7]});
    sys_days day = BeijingDay(kFirstEvening);
    for (int runs = 0; runs < 50; day += days(1)) {
        if (!Weekday(day)) continue;
        companies.run(codes, day + hours(11));
        ++runs;
    }
    const sys_days monday = BeijingDay(kFirstEvening);
    std::vector<int> asked;
    for (const sys_days on : companies.m_asked.at(codes[7])) asked.push_back(static_cast<int>((on - monday).count()));
    ASSERT_GE(asked.size(), 6u);
    EXPECT_EQ(std::vector<int>(asked.begin(), asked.begin() + 6), (std::vector<int>{0, 1, 3, 7, 15, 31}));
    for (std::size_t i = 6; i < asked.size(); ++i) EXPECT_LE(asked[i] - asked[i - 1], kCompanyAge);

    // Data starts the row afresh: the next "no data" is asked again after one day.
    HeldValue afresh{kFirstEvening, true, true, BeijingDay(kFirstEvening)};
    EXPECT_EQ(FreshDays({kCompanyAge, 1, false}, afresh), 1);
    afresh.fetchedAt += days(9);
    EXPECT_EQ(FreshDays({kCompanyAge, 1, false}, afresh), 10);
    EXPECT_EQ(FreshDays({7, 1, false}, afresh), 7);
    EXPECT_EQ(FreshDays({kCompanyAge, 0, false}, afresh), 0) << "0: asked every run";
    afresh.noData = false;
    EXPECT_EQ(FreshDays({kCompanyAge, 1, false}, afresh), kCompanyAge);
}

TEST(RefreshSpread, MissedDaysBurstOnlyByWhatIsDueAndSettleAgain) {
    // Two months with a missed Wednesday, a missed week, and stocks that come and go.
    const sys_days first = BeijingDay(kFirstEvening);
    std::set<sys_days> missed{first + days(9)};
    for (int d = 21; d < 26; ++d) missed.insert(first + days(d));
    const auto codesOn = [](int evening) {
        std::vector<std::string> codes = Codes(kStocks - evening / 5 * 3, evening / 5 * 3);  // 3 leave a week
        const std::vector<std::string> listed = Codes(evening / 5 * 4, 700000);              // 4 come a week
        codes.insert(codes.end(), listed.begin(), listed.end());
        return codes;
    };
    const std::vector<Evening> evenings = Month(45, missed, codesOn, first);
    // What the missed days let come due is fetched at once (the ages hold throughout); within a
    // week of each return the evenings are back within the bound.
    std::size_t lastReturn = 0;
    for (std::size_t i = 1; i < evenings.size(); ++i) {
        const days gap = evenings[i].day - evenings[i - 1].day;
        if (gap != days(1) && !(gap == days(3) && weekday{evenings[i].day} == Monday)) lastReturn = i;
        if (lastReturn == 0 || i >= lastReturn + 5) {
            EXPECT_LE(evenings[i].concepts + evenings[i].companies, kEveningBound) << "evening " << i + 1;
        }
    }
    EXPECT_GT(evenings[lastReturn].dueOrMissing, kStocks);
}

TEST(RefreshSpread, FirstLoadAndACutShortOne) {
    const std::vector<std::string> codes = Codes(kStocks);
    KindStore concepts({kConceptAge, 1, false});
    const SpreadPlan first = concepts.run(codes, kFirstEvening, 2000);
    EXPECT_EQ(first.toFetch, codes);
    EXPECT_EQ(first.missing, kStocks);

    // Later the same evening: the rest, but no share taken early on top.
    const SpreadPlan resumed = concepts.run(codes, kFirstEvening + hours(2), 1000);
    EXPECT_EQ(resumed.toFetch, std::vector<std::string>(codes.begin() + 2000, codes.end()));
    EXPECT_EQ(resumed.early, 0);

    // The next evening continues where it stopped.
    const SpreadPlan next = concepts.run(codes, kFirstEvening + days(1));
    EXPECT_EQ(next.toFetch, std::vector<std::string>(codes.begin() + 3000, codes.end()));
    EXPECT_EQ(next.missing, 2400);
    EXPECT_EQ(next.early, 0);

    // Complete now: a second run the same evening asks nothing, the next evening one share, oldest first.
    EXPECT_TRUE(concepts.run(codes, kFirstEvening + days(1) + hours(1)).toFetch.empty());
    const SpreadPlan spread = concepts.run(codes, kFirstEvening + days(2));
    EXPECT_EQ(spread.toFetch, std::vector<std::string>(codes.begin(), codes.begin() + 1080));
}

struct DueCase {
    const char* name;
    RefreshAges ages;
    bool noData;
    bool usable;
    sys_seconds fetchedAt;
    sys_seconds now;
    bool fetched;
};

class RefreshSpreadDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(RefreshSpreadDue, FetchesExactlyWhatIsDueOrMissing) {
    // One stock of a list long enough that a day's share never reaches it.
    const DueCase& c = GetParam();
    std::vector<HeldStock> stocks;
    for (const std::string& code : Codes(99, 1)) stocks.push_back({code, HeldValue{c.now, false, true}});
    stocks.push_back({"000001", HeldValue{c.fetchedAt, c.noData, c.usable}});
    const SpreadPlan plan = PlanRefreshSpread(stocks, c.ages, c.now);
    const bool fetched = std::find(plan.toFetch.begin(), plan.toFetch.end(), "000001") != plan.toFetch.end();
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(plan.early, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshSpreadDue,
    ::testing::Values(
        // Calendar days in Beijing, not hours since the fetch.
        DueCase{"SevenDaysLaterAtAnEarlierHour",
                {7, 1, false},
                false,
                true,
                BeijingTime(2026, 1, 5, 23, 50),
                BeijingTime(2026, 1, 12, 0, 10),
                true},
        DueCase{"SixDaysLater",
                {7, 1, false},
                false,
                true,
                BeijingTime(2026, 1, 5, 0, 10),
                BeijingTime(2026, 1, 11, 23, 50),
                false},
        // 17:00 UTC on the 4th is already the 5th in Beijing.
        DueCase{"BeijingMidnightNotUtc",
                {1, 1, false},
                false,
                true,
                BeijingTime(2026, 1, 5, 1),
                BeijingTime(2026, 1, 5, 23),
                false},
        DueCase{"AgeZeroEveryRun",
                {0, 1, false},
                false,
                true,
                BeijingTime(2026, 1, 5, 19),
                BeijingTime(2026, 1, 5, 19, 1),
                true},
        DueCase{"NoDataAfterItsOwnAge",
                {7, 1, false},
                true,
                true,
                BeijingTime(2026, 1, 5, 19),
                BeijingTime(2026, 1, 6, 19),
                true},
        DueCase{"NoDataWithinItsOwnAge",
                {7, 3, false},
                true,
                true,
                BeijingTime(2026, 1, 5, 19),
                BeijingTime(2026, 1, 7, 19),
                false},
        DueCase{"NoDataNeverOutlivesData",
                {2, 5, false},
                true,
                true,
                BeijingTime(2026, 1, 5, 19),
                BeijingTime(2026, 1, 7, 19),
                true},
        DueCase{"UnusableIsMissing",
                {30, 1, false},
                false,
                false,
                BeijingTime(2026, 1, 5, 19),
                BeijingTime(2026, 1, 5, 20),
                true},
        DueCase{
            "RefreshAll", {30, 1, true}, false, true, BeijingTime(2026, 1, 5, 19), BeijingTime(2026, 1, 5, 20), true}),
    [](const ::testing::TestParamInfo<DueCase>& row) { return std::string(row.param.name); });

TEST(RefreshSpread, LoweredAgeFetchesWhatIsDueAndNoMore) {
    // Company pages kept for 30 days spread over a month; the user lowers the age to 7.
    KindStore store({kCompanyAge, 1, false});
    const std::vector<std::string> codes = Codes(kStocks);
    sys_days day = BeijingDay(kFirstEvening);
    for (int runs = 0; runs < 25; day += days(1)) {
        if (!Weekday(day)) continue;
        store.run(codes, day + hours(11));
        ++runs;
    }
    while (!Weekday(day)) day += days(1);
    int due = 0;
    for (const auto& [code, value] : store.m_held) due += day - BeijingDay(value.fetchedAt) >= days(7);
    store.m_ages.ageDays = 7;
    const SpreadPlan plan = store.run(codes, day + hours(11));
    EXPECT_GT(due, 1080);
    EXPECT_EQ(static_cast<int>(plan.toFetch.size()), due);
    EXPECT_EQ(plan.early, 0);
}

}  // namespace
