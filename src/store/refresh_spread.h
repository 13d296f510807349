#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What the store holds for one stock of a value kind.
struct HeldValue {
    std::chrono::sys_seconds fetchedAt{};  // UTC
    bool noData = false;                   // the source answered that the stock has none
    bool usable = true;                    // same source and current reader version; else as if missing
    // With noData: the Beijing day of the first of the "no data" answers in a row that ends with
    // this one (none: this one is the first).
    std::optional<std::chrono::sys_days> noDataSince{};
};

// One stock of today's list with what the store holds for it (nothing: never fetched).
struct HeldStock {
    std::string code;
    std::optional<HeldValue> held;
};

// How long a kind's values stay fresh, in Beijing calendar days (0: fetched every run).
struct RefreshAges {
    int ageDays = 0;
    // A "no data" answer is asked again after this many days, then after twice that, four
    // times… (never later than ageDays): a page that said "nothing" for a while will most
    // likely say so again. An answer with data starts the row afresh.
    int noDataAgeDays = 1;
    bool refreshAll = false;  // the user asked for every stock again
};

struct SpreadPlan {
    std::vector<std::string> toFetch;  // in list order
    std::vector<std::string> fresh;    // in list order
    int missing = 0;                   // nothing usable stored
    int due = 0;                       // stored and at its age (or refreshAll)
    int early = 0;                     // not yet due, fetched now to keep the evenings even
};

// Which stocks of a kind a run at `now` fetches. A value fetched on Beijing day D with age N is
// due from day D+N on; missing and due values are always fetched. Beyond them a run takes the
// not-yet-due values soonest due first until the day's share of the list is met (values fetched
// earlier the same day, by any category, count towards it), so after the first load each
// evening costs about the same. "No data" answers kept for less than the kind's age are asked
// when due, never early, and the share makes room for the evenings they will come back on.
SpreadPlan PlanRefreshSpread(const std::vector<HeldStock>& stocks, const RefreshAges& ages,
                             std::chrono::sys_seconds now);

// How many days `value` stays fresh under `ages`: the kind's age; for a "no data" answer
// noDataAgeDays plus the days since the first of its row (so each wait doubles the one before),
// at most the kind's age (0 with a noDataAgeDays of 0: asked every run).
int FreshDays(const RefreshAges& ages, const HeldValue& value);

// How many runs a value of `ageDays` lasts when runs come on weekday evenings only: the day's
// share of a kind is 1 / this of its stocks.
int EveningsPerAge(int ageDays);
