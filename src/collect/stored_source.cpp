#include "collect/stored_source.h"

#include <algorithm>
#include <utility>

#include "store/durable_store.h"
#include "store/refresh_days.h"

namespace {

constexpr const char* kFailedCause = "请求失败";

}  // namespace

StoredSource::StoredSource(StockSource& source, DurableStore& store, const ResultStore& results,
                           const Settings& settings, int category, std::int64_t runId, bool refreshAll,
                           std::function<StoreTime()> clock)
    : m_source(source),
      m_store(store),
      m_results(results),
      m_settings(settings),
      m_category(category),
      m_runId(runId),
      m_refreshAll(refreshAll),
      m_clock(std::move(clock)) {}

Sourced<Universe> StoredSource::universe(UniverseKind kind) {
    flush();
    ++m_pass;
    m_fresh.clear();
    Sourced<Universe> list = m_source.universe(kind);
    if (!list.ok()) return list;
    std::vector<std::string> codes;
    codes.reserve(list.value.stocks.size());
    for (const UniverseStock& stock : list.value.stocks) codes.push_back(stock.code);
    m_store.recordUniverse(m_category, codes);
    m_counts.skipped = list.value.skippedRecords;
    const int days = m_refreshAll ? 0 : RefreshDays(m_settings, m_category, m_pass);
    if (days > 0) {
        RefreshPlan plan = m_store.staleStocks(m_category, m_pass, codes, days, m_clock());
        for (StoredStock& fresh : plan.fresh) m_fresh.emplace(fresh.code, std::move(fresh));
    }
    return list;
}

template <class T, class Fetch>
Sourced<T> StoredSource::ask(const UniverseStock& stock, Fetch fetch) {
    flush();
    m_store.commitIfDue();
    Pending pending;
    pending.code = stock.code;
    pending.firstRow = m_results.rowCount();
    Sourced<T> answer;
    const auto fresh = m_fresh.find(stock.code);
    if (fresh != m_fresh.end() && std::holds_alternative<T>(fresh->second.value)) {
        answer.status = fresh->second.status;
        answer.value = std::get<T>(fresh->second.value);
        pending.fromStore = true;
        pending.fetchedAt = fresh->second.fetchedAt;
        pending.storedRows = std::move(fresh->second.rows);
        m_fresh.erase(fresh);
        ++m_counts.fromStore;
        if (m_fromStoreOut) ++*m_fromStoreOut;
    } else {
        answer = fetch();
        pending.fetchedAt = m_clock();
        if (answer.status == SourceStatus::Failed) {
            ++m_counts.failed;
            m_store.recordFailure(m_runId, stock.code, answer.message.empty() ? kFailedCause : answer.message);
        }
        if (answer.status != SourceStatus::Ok && answer.status != SourceStatus::NoData) return answer;
        ++m_counts.fetched;
    }
    pending.status = answer.status;
    pending.value = answer.value;
    m_pending = std::move(pending);
    m_store.updateRun(m_runId, m_counts);
    return answer;
}

void StoredSource::flush() {
    if (!m_pending) return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    const int count = m_results.rowCount() - pending.firstRow;
    std::vector<ResultStore::Row> rows =
        count > 0 ? m_results.rows(pending.firstRow + 1, count) : std::vector<ResultStore::Row>{};
    // A value taken from the store is written again only when its rows came out otherwise
    // (another data number or row parity), keeping the day it was fetched.
    if (pending.fromStore && rows == pending.storedRows) return;
    m_store.recordStock(
        m_category, m_pass,
        StoredStock{pending.code, pending.status, std::move(pending.value), std::move(rows), pending.fetchedAt});
}

void StoredSource::finish() {
    flush();
    if (m_category == 4 && !m_costCodes.empty()) {
        const int count = std::min(m_results.rowCount(), static_cast<int>(m_costCodes.size()));
        const std::vector<ResultStore::Row> rows = m_results.rows(1, count);
        const StoreTime now = m_clock();
        for (int i = 0; i < count; ++i) {
            const ResultStore::Row& row = rows[static_cast<size_t>(i)];
            const size_t index = static_cast<size_t>(i);
            const CostRecord record = index < m_costRecords.size() ? m_costRecords[index] : CostRecord{};
            m_store.recordStock(4, 1, StoredStock{m_costCodes[index], SourceStatus::Ok, record, {row}, now});
        }
        m_costCodes.clear();
        m_costRecords.clear();
    }
    m_store.commit();
}

Sourced<std::string> StoredSource::mainBusiness(const UniverseStock& stock) {
    return ask<std::string>(stock, [&] { return m_source.mainBusiness(stock); });
}

Sourced<std::vector<std::string>> StoredSource::concepts(const UniverseStock& stock) {
    return ask<std::vector<std::string>>(stock, [&] { return m_source.concepts(stock); });
}

Sourced<CostList> StoredSource::costList() {
    // One list answers every stock at once (two requests): always fetched, recorded for export.
    flush();
    ++m_pass;
    Sourced<CostList> list = m_source.costList();
    if (!list.ok()) return list;
    m_costCodes.clear();
    for (const UniverseStock& stock : list.value.universe.stocks) m_costCodes.push_back(stock.code);
    m_costRecords = list.value.records;
    m_store.recordUniverse(4, m_costCodes);
    m_counts.skipped = list.value.universe.skippedRecords;
    m_counts.fetched = static_cast<int>(m_costCodes.size());
    m_store.updateRun(m_runId, m_counts);
    return list;
}

Sourced<std::vector<Holder>> StoredSource::holders(const UniverseStock& stock) {
    return ask<std::vector<Holder>>(stock, [&] { return m_source.holders(stock); });
}

Sourced<std::optional<Unlock>> StoredSource::nextUnlock(const UniverseStock& stock) {
    return ask<std::optional<Unlock>>(stock, [&] { return m_source.nextUnlock(stock); });
}

Sourced<Holdings> StoredSource::holdings(const UniverseStock& stock) {
    return ask<Holdings>(stock, [&] { return m_source.holdings(stock); });
}

Sourced<HolderCount> StoredSource::holderCount(const UniverseStock& stock) {
    return ask<HolderCount>(stock, [&] { return m_source.holderCount(stock); });
}
