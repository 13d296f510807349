#include "store/refresh_spread.h"

#include <algorithm>
#include <tuple>

#include "sources/beijing_today.h"

namespace {

int EffectiveAge(const RefreshAges& ages, const HeldValue& value) {
    const int age = std::max(ages.ageDays, 0);
    return value.noData ? std::min(age, std::max(ages.noDataAgeDays, 0)) : age;
}

struct Candidate {
    std::chrono::sys_days dueDay;
    std::chrono::sys_seconds fetchedAt;
    const std::string* code;
    std::size_t index;
};

// The runs from `today` to `last` inclusive: today's and one every weekday evening after it.
long long RunsThrough(std::chrono::sys_days today, std::chrono::sys_days last) {
    const long long span = (last - today).count();
    long long runs = 1 + span / 7 * 5;
    for (std::chrono::sys_days day = today + std::chrono::days(span / 7 * 7 + 1); day <= last;
         day += std::chrono::days(1)) {
        const std::chrono::weekday w{day};
        if (w != std::chrono::Saturday && w != std::chrono::Sunday) ++runs;
    }
    return runs;
}

}  // namespace

int EveningsPerAge(int ageDays) {
    // Five runs a week: a value of age N days outlives floor(N * 5 / 7) of them at the least.
    return std::max(1, std::max(ageDays, 0) * 5 / 7);
}

SpreadPlan PlanRefreshSpread(const std::vector<HeldStock>& stocks, const RefreshAges& ages,
                             std::chrono::sys_seconds now) {
    const std::chrono::sys_days today = BeijingDay(now);
    std::vector<bool> fetch(stocks.size(), false);
    std::vector<Candidate> early;
    SpreadPlan plan;
    int fetchedToday = 0;
    long long soonBack = 0;  // "no data" answers, asked again well before the kind's age
    const int noDataAge = std::min(std::max(ages.ageDays, 0), std::max(ages.noDataAgeDays, 0));
    for (std::size_t i = 0; i < stocks.size(); ++i) {
        const std::optional<HeldValue>& held = stocks[i].held;
        const bool comesBack = held && held->usable && held->noData && noDataAge < ages.ageDays;
        soonBack += comesBack;
        if (!held || !held->usable) {
            fetch[i] = true;
            ++plan.missing;
            continue;
        }
        const std::chrono::sys_days fetchedDay = BeijingDay(held->fetchedAt);
        const std::chrono::sys_days dueDay = fetchedDay + std::chrono::days(EffectiveAge(ages, *held));
        if (ages.refreshAll || dueDay <= today) {
            fetch[i] = true;
            ++plan.due;
        } else if (fetchedDay >= today) {
            ++fetchedToday;
        } else if (!comesBack) {
            // A "no data" answer that comes back soon is asked when due, never early.
            early.push_back({dueDay, held->fetchedAt, &stocks[i].code, i});
        }
    }

    // The day's share: an even part of the values with data, the "no data" answers as often as
    // they come back (every run they take is a run's room less for the others), or more where
    // values come due sooner than the evenings left before them can carry at that rate (after
    // missed evenings, or over a weekend on which they fall due).
    const auto sooner = [](const Candidate& a, const Candidate& b) {
        return std::tie(a.dueDay, a.fetchedAt, *a.code) < std::tie(b.dueDay, b.fetchedAt, *b.code);
    };
    std::sort(early.begin(), early.end(), sooner);
    const long long count = static_cast<long long>(stocks.size()) - soonBack;
    const long long evenings = EveningsPerAge(ages.ageDays);
    const long long noDataEvenings = EveningsPerAge(noDataAge);
    const long long recurring = (soonBack + noDataEvenings - 1) / noDataEvenings;
    long long share = (count + evenings - 1) / evenings + recurring;
    for (std::size_t j = 0; j < early.size(); ++j) {
        const long long runs = RunsThrough(today, early[j].dueDay);
        share = std::max(share, recurring + (static_cast<long long>(j) + 1 + runs - 1) / runs);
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
