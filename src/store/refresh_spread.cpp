#include "store/refresh_spread.h"

#include <algorithm>
#include <tuple>

#include "sources/beijing_today.h"

namespace {

using std::chrono::days;
using std::chrono::sys_days;

struct Candidate {
    sys_days dueDay;
    std::chrono::sys_seconds fetchedAt;
    const std::string* code;
    std::size_t index;
};

bool IsRunDay(sys_days day) {
    const std::chrono::weekday w{day};
    return w != std::chrono::Saturday && w != std::chrono::Sunday;
}

// The runs from `today` to `last` inclusive: today's and one every weekday evening after it.
long long RunsThrough(sys_days today, sys_days last) {
    if (last < today) return 0;
    const long long span = (last - today).count();
    long long runs = 1 + span / 7 * 5;
    for (sys_days day = today + days(span / 7 * 7 + 1); day <= last; day += days(1)) runs += IsRunDay(day);
    return runs;
}

// The first run on or after `day`.
sys_days RunOn(sys_days day) {
    while (!IsRunDay(day)) day += days(1);
    return day;
}

// The later runs (after `today`, through `last`) on which a "no data" answer that stays so is
// asked again while it comes back sooner than the kind's age; `asked` is the day of its last
// ask (today when it is asked tonight). Each found day goes into `askDays`.
void NoDataAsksAfter(const RefreshAges& ages, HeldValue value, sys_days asked, sys_days today, sys_days last,
                     std::vector<sys_days>& askDays) {
    const int age = std::max(ages.ageDays, 0);
    for (;;) {
        value.fetchedAt = asked;
        const int wait = FreshDays(ages, value);
        if (wait >= age) return;  // from its next ask on it is spread like data
        const sys_days next = RunOn(asked + days(std::max(wait, 1)));
        if (next > last) return;
        if (next > today) askDays.push_back(next);
        asked = next;
    }
}

}  // namespace

int FreshDays(const RefreshAges& ages, const HeldValue& value) {
    const int age = std::max(ages.ageDays, 0);
    if (!value.noData) return age;
    const int first = std::min(age, std::max(ages.noDataAgeDays, 0));
    if (first <= 0) return first;
    const sys_days fetched = BeijingDay(value.fetchedAt);
    const long long waited = value.noDataSince ? std::max<long long>(0, (fetched - *value.noDataSince).count()) : 0;
    return static_cast<int>(std::min<long long>(age, first + waited));
}

int EveningsPerAge(int ageDays) {
    // Five runs a week: a value of age N days outlives floor(N * 5 / 7) of them at the least.
    return std::max(1, std::max(ageDays, 0) * 5 / 7);
}

SpreadPlan PlanRefreshSpread(const std::vector<HeldStock>& stocks, const RefreshAges& ages,
                             std::chrono::sys_seconds now) {
    const sys_days today = BeijingDay(now);
    const int age = std::max(ages.ageDays, 0);
    std::vector<bool> fetch(stocks.size(), false);
    std::vector<Candidate> early;
    SpreadPlan plan;
    int fetchedToday = 0;
    long long soonBack = 0;  // "no data" answers, asked again well before the kind's age
    // The nights the "no data" answers that come back will be asked on, over the next cycle
    // of the kind's age; tonight's among them.
    const sys_days cycleEnd = today + days(std::max(age, 1) - 1);
    std::vector<sys_days> comeBackDays;
    long long comeBackTonight = 0;
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        const std::optional<HeldValue>& held = stocks[i].held;
        if (!held || !held->usable) {
            fetch[i] = true;
            ++plan.missing;
            continue;
        }
        const sys_days fetchedDay = BeijingDay(held->fetchedAt);
        const sys_days dueDay = fetchedDay + days(FreshDays(ages, *held));
        const bool comesBack = held->noData && FreshDays(ages, *held) < age;
        const bool dueNow = ages.refreshAll || dueDay <= today;
        if (comesBack) {
            ++soonBack;
            comeBackTonight += dueNow;
            NoDataAsksAfter(ages, *held, dueNow ? today : fetchedDay, today, cycleEnd, comeBackDays);
        }
        if (dueNow) {
            fetch[i] = true;
            ++plan.due;
        } else if (fetchedDay >= today) {
            ++fetchedToday;
        } else if (!comesBack) {
            // A "no data" answer that comes back soon is asked when due, never early.
            early.push_back({dueDay, held->fetchedAt, &stocks[i].code, i});
        }
    }
    std::sort(comeBackDays.begin(), comeBackDays.end());

    // The day's share: an even part of the values with data, the "no data" answers as often as
    // they come back over the cycle (every run they take is a run's room less for the others),
    // or more where values come due sooner than the evenings left before them can carry at
    // that rate beside what is asked anyway (after missed evenings, over a weekend on which
    // they fall due, or with the "no data" answers of the nights before).
    const auto sooner = [](const Candidate& a, const Candidate& b) {
        return std::tie(a.dueDay, a.fetchedAt, *a.code) < std::tie(b.dueDay, b.fetchedAt, *b.code);
    };
    std::sort(early.begin(), early.end(), sooner);
    const long long count = static_cast<long long>(stocks.size()) - soonBack;
    const long long evenings = EveningsPerAge(ages.ageDays);
    const long long cycleRuns = RunsThrough(today, cycleEnd);
    const long long cycleAsks = comeBackTonight + static_cast<long long>(comeBackDays.size());
    long long share = (count + evenings - 1) / evenings + (cycleAsks + cycleRuns - 1) / std::max(cycleRuns, 1LL);
    // The "no data" answers asked tonight recur and so belong to the level; what is missing or
    // due with data is a burst of its own, taken tonight and no reason to take more.
    std::size_t comingBack = 0;  // of comeBackDays, those through the candidate's due day
    for (std::size_t j = 0; j < early.size(); ++j) {
        while (comingBack < comeBackDays.size() && comeBackDays[comingBack] <= early[j].dueDay) ++comingBack;
        const long long runs = RunsThrough(today, early[j].dueDay);
        const long long needed = comeBackTonight + static_cast<long long>(j) + 1 + static_cast<long long>(comingBack);
        share = std::max(share, (needed + runs - 1) / runs);
    }
    const long long wanted = share - fetchedToday - plan.missing - plan.due;
    if (wanted > 0) {
        const auto take = static_cast<std::size_t>(std::min<long long>(wanted, static_cast<long long>(early.size())));
        for (std::size_t i = 0; i < take; ++i) fetch[early[i].index] = true;
        plan.early = static_cast<int>(take);
    }

    for (std::size_t i = 0; i < stocks.size(); ++i) (fetch[i] ? plan.toFetch : plan.fresh).push_back(stocks[i].code);
    return plan;
}
