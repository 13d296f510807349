#include "store/due_values.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;  // China keeps no summer time

bool Fresh(const StoredState& stock, int ageDays, int noDataDays, int readerVersion, std::int64_t today) {
    if (!stock.stored || !stock.sameSource || stock.readerVersion != readerVersion) return false;
    const int days = stock.status == SourceStatus::NoData ? noDataDays : ageDays;
    if (days <= 0) return false;
    const std::int64_t fetchedDay = BeijingDay(stock.fetchedAt);
    return fetchedDay <= today && today < fetchedDay + days;
}

}  // namespace

std::int64_t BeijingDay(StoreTime at) {
    const std::int64_t seconds = at.time_since_epoch().count() + kBeijingOffsetSeconds;
    // Floor division: a time before 1970 still falls on its own day.
    return seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
}

DueCodes DueStocks(const std::vector<StoredState>& stocks, int ageDays, int noDataDays, int readerVersion,
                   StoreTime now) {
    DueCodes due;
    const std::int64_t today = BeijingDay(now);
    for (const StoredState& stock : stocks) {
        (Fresh(stock, ageDays, noDataDays, readerVersion, today) ? due.fresh : due.toFetch).push_back(stock.code);
    }
    return due;
}
