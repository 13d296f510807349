#include "collect/stored_source.h"

#include <algorithm>
#include <utility>

#include "record/cell_bound.h"
#include "sources/beijing_today.h"
#include "store/durable_store.h"

StoredSource::StoredSource(StockSource& source, DurableStore& store, const CategoryEntry& category,
                           const Settings& settings, bool refreshAll, std::function<StoreTime()> clock,
                           const WatchFirst* watch)
    : m_source(source),
      m_store(store),
      m_category(category),
      m_settings(settings),
      m_refreshAll(refreshAll),
      m_clock(std::move(clock)),
      m_watch(watch != nullptr && !watch->stocks.empty() && AsksWatchListFirst(category) ? watch : nullptr) {}

namespace {

// The stock list as the store keeps it: codes, market cells and names.
void RecordList(DurableStore& store, int category, const Universe& list, std::vector<std::string>& codes) {
    std::vector<std::string> markets;
    std::vector<std::string> names;
    codes.reserve(list.stocks.size());
    markets.reserve(list.stocks.size());
    names.reserve(list.stocks.size());
    for (const UniverseStock& stock : list.stocks) {
        codes.push_back(stock.code);
        markets.push_back(stock.marketFlag);
        names.push_back(stock.name);
    }
    store.recordUniverse(category, codes, markets, names);
}

}  // namespace

void StoredSource::beginPass(const Universe& list) {
    std::vector<std::string> codes;
    RecordList(m_store, m_category.number, list, codes);
    if (m_pass < 1 || m_pass > m_category.passes) return;
    if (m_watch != nullptr) {
        m_watchList.clear();
        m_watchCodes.clear();
        for (const UniverseStock& stock : MatchWatchList(list, m_watch->stocks).stocks) {
            if (m_watchCodes.insert(stock.code).second) m_watchList.push_back(stock.code);
        }
        // The rest keeps the even share it has without a watch list.
        std::erase_if(codes, [this](const std::string& code) { return m_watchCodes.count(code) > 0; });
    }
    const PassEntry& pass = m_category.pass[static_cast<size_t>(m_pass - 1)];
    const ValueMark mark = CurrentValueMark(m_settings, pass.kind);
    m_held = m_store.heldData(pass.kind, codes, mark, today());
    const int days = m_refreshAll ? 0 : RefreshDays(m_settings, pass.kind);
    if (days <= 0) return;
    // "No data" is asked again sooner, never later than data.
    const DueRule rule{days, std::min(days, m_settings.noDataRefreshDays), mark.source, mark.readerVersion};
    RefreshPlan plan = m_store.dueValues(pass.kind, codes, rule, m_clock());
    for (StoredStock& fresh : plan.fresh) {
        std::string code = fresh.code;
        m_fresh.emplace(std::move(code), std::move(fresh));
    }
}

std::int64_t StoredSource::today() const {
    return BeijingDay(m_clock()).time_since_epoch().count();
}

const StoredData* StoredSource::held(const std::string& code) const {
    const auto found = m_held.find(code);
    return found == m_held.end() ? nullptr : &found->second;
}

Sourced<Universe> StoredSource::universe(UniverseKind kind) {
    ++m_pass;
    m_fresh.clear();
    m_held.clear();
    Sourced<Universe> list = m_source.universe(kind);
    if (!list.ok()) return list;
    beginPass(list.value);
    return list;
}

Sourced<CostList> StoredSource::costList() {
    // One list answers every stock at once: nothing of it is taken from the store.
    ++m_pass;
    m_fresh.clear();
    m_held.clear();
    m_lastFromStore = false;
    Sourced<CostList> list = m_source.costList();
    if (!list.ok()) return list;
    std::vector<std::string> codes;
    RecordList(m_store, m_category.number, list.value.universe, codes);
    return list;
}

std::unordered_map<std::string, StoredStock>& StoredSource::watchFresh(ValueKind kind) {
    WatchKind& watched = m_watchKinds[static_cast<size_t>(kind)];
    if (watched.decided) return watched.fresh;
    watched.decided = true;
    const int days = std::min(RefreshDays(m_settings, kind), std::max(m_watch->refreshDays, 0));
    if (m_refreshAll || days <= 0 || m_watchList.empty()) return watched.fresh;
    const ValueMark mark = CurrentValueMark(m_settings, kind);
    const DueRule rule{days, std::min(days, m_settings.noDataRefreshDays), mark.source, mark.readerVersion};
    for (StoredStock& fresh : m_store.dueValues(kind, m_watchList, rule, m_clock()).fresh) {
        std::string code = fresh.code;
        watched.fresh.emplace(std::move(code), std::move(fresh));
    }
    return watched.fresh;
}

Sourced<StockValue> StoredSource::askWatched(ValueKind kind, const UniverseStock& stock) {
    const std::string& code = stock.code;
    WatchKind& watched = m_watchKinds[static_cast<size_t>(kind)];
    Sourced<StockValue> answer;
    if (const auto asked = watched.answers.find(code); asked != watched.answers.end()) {
        answer.status = asked->second.status;
        answer.message = asked->second.message;
        answer.value = asked->second.value;
        m_lastFromStore = true;
        return answer;
    }
    std::unordered_map<std::string, StoredStock>& fresh = watchFresh(kind);
    const auto stored = fresh.find(code);
    if (stored != fresh.end() && KindOf(stored->second.value) == kind) {
        answer.status = stored->second.status;
        answer.value = std::move(stored->second.value);
        fresh.erase(stored);
        m_lastFromStore = true;
    } else {
        answer = m_source.ask(kind, stock);
        m_lastFromStore = false;
    }
    if (answer.status == SourceStatus::Ok || answer.status == SourceStatus::NoData ||
        answer.status == SourceStatus::Failed) {
        Sourced<StockValue> kept{answer.status, answer.value, answer.message};
        int cut = 0;  // counted where the walk bounds its own copy
        BoundValue(kept.value, cut);
        watched.answers.emplace(code, std::move(kept));
    }
    return answer;
}

Sourced<StockValue> StoredSource::ask(ValueKind kind, const UniverseStock& stock) {
    m_store.commitIfDue();
    if (m_watch != nullptr && m_watchCodes.count(stock.code) > 0) return askWatched(kind, stock);
    const auto fresh = m_fresh.find(stock.code);
    if (fresh != m_fresh.end() && KindOf(fresh->second.value) == kind) {
        Sourced<StockValue> answer;
        answer.status = fresh->second.status;
        answer.value = std::move(fresh->second.value);
        m_fresh.erase(fresh);
        m_lastFromStore = true;
        return answer;
    }
    m_lastFromStore = false;
    return m_source.ask(kind, stock);
}
