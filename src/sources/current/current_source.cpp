#include "sources/current/current_source.h"

#include <algorithm>
#include <utility>

#include "sources/beijing_today.h"
#include "sources/current/periods.h"
#include "sources/current/report_fields.h"
#include "sources/current/reports.h"

namespace {

using Json = nlohmann::ordered_json;

}  // namespace

CurrentSource::CurrentSource(const Settings& settings, const std::atomic<bool>* stop, std::string today)
    : m_eastMoney(settings, stop), m_ths(settings, stop), m_today(std::move(today)) {}

CurrentSource::CurrentSource(const Settings& settings, const std::atomic<bool>* stop)
    : CurrentSource(settings, stop, TodayInBeijing()) {}

int CurrentSource::requestCount() const {
    return m_eastMoney.requestCount() + m_ths.requestCount();
}

bool CurrentSource::ensure(Load& state, const std::function<Load()>& load) {
    if (!state.done) {
        state = load();
        state.done = state.status != SourceStatus::Stopped;
    }
    return state.status == SourceStatus::Ok;
}

template <class T>
Sourced<T> CurrentSource::failure(const Load& state) const {
    Sourced<T> result;
    result.status = state.status == SourceStatus::Stopped ? SourceStatus::Stopped : SourceStatus::Fatal;
    result.message = state.message;
    return result;
}

namespace {

template <class T>
Sourced<T> Found(T value) {
    Sourced<T> result;
    result.status = SourceStatus::Ok;
    result.value = std::move(value);
    return result;
}

template <class T>
Sourced<T> Absent(std::string why) {
    Sourced<T> result;
    result.status = SourceStatus::NoData;
    result.message = std::move(why);
    return result;
}

// A stock that has not filed the chosen period (yet): its older period's value still holds.
template <class T>
Sourced<T> NotInPeriod(const std::string& period) {
    Sourced<T> result = Absent<T>("报告期 " + period + " 无数据");
    result.notInPeriod = true;
    return result;
}

// A report's rows as a load outcome: only Fatal and Stopped fail it.
bool Failed(const Rows& rows) {
    return rows.status == SourceStatus::Fatal || rows.status == SourceStatus::Stopped;
}

std::string CountText(size_t count) {
    return std::to_string(count);
}

}  // namespace

bool CurrentSource::checkRow(const ReportForm& form, const std::string& filter, const Json& row, BadRows& bad) {
    const std::string missing = MissingField(row, form.fields);
    if (missing.empty()) return true;
    const std::string code = RowCode(row);
    if (code.empty() || bad.count(code) != 0) return false;
    const std::string url = m_eastMoney.reportUrl(form, filter, 1, 0);
    bad.emplace(code, BadRow{std::string("东方财富数据报表 ") + form.name + " 的记录缺少字段 " + missing +
                                 "，页面结构无法识别：" + url,
                             url, row.dump()});
    return false;
}

template <class T>
Sourced<T> CurrentSource::Unread(const BadRow& bad) {
    Sourced<T> result;
    result.status = SourceStatus::Unrecognised;
    result.message = bad.message;
    result.url = bad.url;
    result.answer = bad.row;
    return result;
}

CurrentSource::Load CurrentSource::loadStockList() {
    Load load;
    Rows list = m_eastMoney.report(kStockListReport, {});
    if (Failed(list)) return {false, list.status, list.message};
    if (list.rows.empty()) {
        return {false, SourceStatus::Fatal,
                "东方财富数据报表 RPT_DMSK_TS_STOCKNEW 没有返回任何股票，无法得到股票列表。"};
    }
    // One row per stock and trading day: a stock counts once, with its newest day.
    std::map<std::string, StockListRow> byCode;
    int skipped = 0;  // records whose code is not six ASCII digits
    for (const Json& row : list.rows) {
        std::optional<StockListRow> read = StockListRowOf(row);
        if (!read) {
            ++skipped;
            continue;
        }
        auto [at, fresh] = byCode.try_emplace(read->stock.code, *read);
        if (!fresh && read->tradeDate > at->second.tradeDate) at->second = std::move(*read);
    }
    for (auto& [code, row] : byCode) {
        m_costList.universe.stocks.push_back(row.stock);
        m_costList.records.push_back(row.cost);
    }
    // The skipped records count towards the total, as in the quote list's own, so the run
    // ends complete and says how many it left out.
    m_costList.universe.skippedRecords = skipped;
    m_costList.universe.total = static_cast<double>(m_costList.universe.stocks.size()) + skipped;
    m_costList.universe.totalText = CountText(m_costList.universe.stocks.size() + static_cast<size_t>(skipped));
    load.status = SourceStatus::Ok;
    return load;
}

CurrentSource::Load CurrentSource::loadUniverse() {
    if (!ensure(m_stockListLoad, [this] { return loadStockList(); })) return m_stockListLoad;
    // Beijing is missing from the stock list: the quote list brings it (category 4 has no use for it).
    Rows beijing = m_eastMoney.quoteList(kBeijingGroup);
    if (Failed(beijing)) return {false, beijing.status, beijing.message};
    std::map<std::string, UniverseStock> all;
    for (const UniverseStock& stock : m_costList.universe.stocks) all.emplace(stock.code, stock);
    int skippedBeijing = 0;
    for (const Json& row : beijing.rows) {
        if (std::optional<UniverseStock> stock = QuoteListStockOf(row)) {
            all.try_emplace(stock->code, *stock);
        } else {
            ++skippedBeijing;
        }
    }
    for (auto& [code, stock] : all) m_universe.stocks.push_back(std::move(stock));
    m_universe.skippedRecords = m_costList.universe.skippedRecords + skippedBeijing;
    m_universe.total = static_cast<double>(m_universe.stocks.size()) + m_universe.skippedRecords;
    m_universe.totalText = CountText(m_universe.stocks.size() + static_cast<size_t>(m_universe.skippedRecords));
    return {false, SourceStatus::Ok, {}};
}

Sourced<Universe> CurrentSource::universe(UniverseKind) {
    // Kept for the run: asking the whole list again every pass is what trips the ban.
    if (!ensure(m_universeLoad, [this] { return loadUniverse(); })) return failure<Universe>(m_universeLoad);
    return Found(m_universe);
}

Sourced<CostList> CurrentSource::costList() {
    if (!ensure(m_stockListLoad, [this] { return loadStockList(); })) return failure<CostList>(m_stockListLoad);
    return Found(m_costList);
}

Sourced<StockValue> CurrentSource::ask(ValueKind kind, const UniverseStock& stock) {
    switch (kind) {
        case ValueKind::MainBusiness:
            return AsStockValue(mainBusiness(stock));
        case ValueKind::Concepts:
            return AsStockValue(concepts(stock));
        case ValueKind::Holders:
            return AsStockValue(holders(stock));
        case ValueKind::NextUnlock:
            return AsStockValue(nextUnlock(stock));
        case ValueKind::Holdings:
            return AsStockValue(holdings(stock));
        case ValueKind::HolderCount:
            return AsStockValue(holderCount(stock));
        case ValueKind::Cost:
            break;  // only ever in the one list that answers every stock
    }
    return NotAskedPerStock(kind);
}

Sourced<std::string> CurrentSource::mainBusiness(const UniverseStock& stock) {
    return m_ths.mainBusiness(stock.code);
}

Sourced<std::vector<std::string>> CurrentSource::concepts(const UniverseStock& stock) {
    return m_ths.concepts(stock.code);
}

long long CurrentSource::periodCount(const ReportForm& form, const std::string& filter, FirstPages& firsts,
                                     Load& failed) {
    // At the report's page size, not 1: the probe of the period chosen is its walk's first page.
    auto [at, fresh] = firsts.try_emplace(filter);
    if (fresh) at->second = m_eastMoney.report(form, filter, true);
    const Rows& rows = at->second;
    if (Failed(rows)) {
        failed = {false, rows.status, rows.message};
        return -1;
    }
    return rows.status == SourceStatus::NoData ? 0 : rows.count;
}

CurrentSource::Load CurrentSource::loadHolders() {
    Load load;
    FirstPages firsts;
    const PeriodChoice choice = ChooseReportPeriod(m_today, PeriodBasis::QuarterBefore, [&](const std::string& period) {
        return periodCount(kFreeHoldersReport, FreeHoldersFilter(period), firsts, load);
    });
    if (choice.failed) return load;
    const std::string& chosen = choice.period;
    if (chosen.empty()) {
        return {false, SourceStatus::Fatal,
                "东方财富数据报表 RPT_F10_EH_FREEHOLDERS 最近几个报告期都没有足够的数据，无法选定报告期。"};
    }
    const std::string filter = FreeHoldersFilter(chosen);
    Rows first = std::move(firsts[filter]);
    firsts.clear();
    // Sorted by SECUCODE and HOLDER_RANK: each stock's holders arrive together and in rank order.
    // Tens of thousands of rows: each becomes a holder as its page arrives.
    std::map<std::string, std::vector<Holder>> holders;
    const auto add = [&](const Json& row) {
        if (checkRow(kFreeHoldersReport, filter, row, m_badHolders)) holders[RowCode(row)].push_back(HolderOf(row));
    };
    for (const Json& row : first.rows) add(row);
    first.rows = {};
    const Rows rows = m_eastMoney.rest(kFreeHoldersReport, filter, std::move(first), add);
    if (Failed(rows)) return {false, rows.status, rows.message};
    m_holdersPeriod = chosen;
    m_holders = std::move(holders);
    load.status = SourceStatus::Ok;
    return load;
}

Sourced<std::vector<Holder>> CurrentSource::holders(const UniverseStock& stock) {
    if (!ensure(m_holdersLoad, [this] { return loadHolders(); })) return failure<std::vector<Holder>>(m_holdersLoad);
    if (const auto bad = m_badHolders.find(stock.code); bad != m_badHolders.end()) {
        return Unread<std::vector<Holder>>(bad->second);
    }
    const auto found = m_holders.find(stock.code);
    if (found == m_holders.end()) return NotInPeriod<std::vector<Holder>>(m_holdersPeriod);
    return Found(found->second);
}

CurrentSource::Load CurrentSource::loadUnlocks() {
    const std::string filter = LiftStageFilter(m_today);
    Rows rows = m_eastMoney.report(kLiftStageReport, filter);
    if (Failed(rows)) return {false, rows.status, rows.message};
    // Not one upcoming unlock in the whole market is no answer about any one stock.
    m_noUnlockRows = rows.status == SourceStatus::NoData;
    // Sorted by date: a stock's first row is its next unlock.
    for (const Json& row : rows.rows) {
        const std::string code = RowCode(row);
        if (m_unlocks.count(code) != 0 || m_badUnlocks.count(code) != 0) continue;
        if (checkRow(kLiftStageReport, filter, row, m_badUnlocks)) m_unlocks.emplace(code, UnlockOf(row));
    }
    return {false, SourceStatus::Ok, {}};
}

Sourced<std::optional<Unlock>> CurrentSource::nextUnlock(const UniverseStock& stock) {
    if (!ensure(m_unlocksLoad, [this] { return loadUnlocks(); })) {
        return failure<std::optional<Unlock>>(m_unlocksLoad);
    }
    if (const auto bad = m_badUnlocks.find(stock.code); bad != m_badUnlocks.end()) {
        return Unread<std::optional<Unlock>>(bad->second);
    }
    if (m_noUnlockRows) {
        Sourced<std::optional<Unlock>> none = Absent<std::optional<Unlock>>("无限售解禁数据");
        none.url = m_eastMoney.reportUrl(kLiftStageReport, LiftStageFilter(m_today), 1, 0);
        return none;
    }
    const auto found = m_unlocks.find(stock.code);
    return Found(found == m_unlocks.end() ? std::optional<Unlock>{} : std::optional<Unlock>{found->second});
}

CurrentSource::Load CurrentSource::loadHoldings() {
    Load load;
    FirstPages firsts;
    const PeriodChoice choice = ChooseReportPeriod(m_today, PeriodBasis::YearBefore, [&](const std::string& period) {
        return periodCount(kOrgHoldReport, OrgHoldFilter(period), firsts, load);
    });
    if (choice.failed) return load;
    const std::string& chosen = choice.period;
    if (chosen.empty()) {
        return {false, SourceStatus::Fatal,
                "东方财富数据报表 RPT_MAIN_ORGHOLD 最近几个报告期都没有足够的数据，无法选定报告期。"};
    }
    const std::string filter = OrgHoldFilter(chosen);
    Rows rows = m_eastMoney.rest(kOrgHoldReport, filter, std::move(firsts[filter]));
    if (Failed(rows)) return {false, rows.status, rows.message};
    m_holdingsPeriod = chosen;
    for (const Json& row : rows.rows) {
        const std::string code = RowCode(row);
        if (m_holdings.count(code) != 0 || m_badHoldings.count(code) != 0) continue;
        if (checkRow(kOrgHoldReport, filter, row, m_badHoldings)) m_holdings.emplace(code, HoldingsOf(row));
    }
    load.status = SourceStatus::Ok;
    return load;
}

Sourced<Holdings> CurrentSource::holdings(const UniverseStock& stock) {
    if (!ensure(m_holdingsLoad, [this] { return loadHoldings(); })) return failure<Holdings>(m_holdingsLoad);
    if (const auto bad = m_badHoldings.find(stock.code); bad != m_badHoldings.end()) {
        return Unread<Holdings>(bad->second);
    }
    const auto found = m_holdings.find(stock.code);
    if (found == m_holdings.end()) return NotInPeriod<Holdings>(m_holdingsPeriod);
    return Found(found->second);
}

CurrentSource::Load CurrentSource::loadHolderCounts() {
    Rows rows = m_eastMoney.report(kHolderNumReport, {});
    if (Failed(rows)) return {false, rows.status, rows.message};
    // Newest notice first: a stock's first row is its latest count.
    for (const Json& row : rows.rows) {
        const std::string code = RowCode(row);
        if (m_holderCounts.count(code) != 0 || m_badHolderCounts.count(code) != 0) continue;
        if (checkRow(kHolderNumReport, {}, row, m_badHolderCounts)) m_holderCounts.emplace(code, HolderCountOf(row));
    }
    return {false, SourceStatus::Ok, {}};
}

Sourced<HolderCount> CurrentSource::holderCount(const UniverseStock& stock) {
    if (!ensure(m_holderCountsLoad, [this] { return loadHolderCounts(); })) {
        return failure<HolderCount>(m_holderCountsLoad);
    }
    if (const auto bad = m_badHolderCounts.find(stock.code); bad != m_badHolderCounts.end()) {
        return Unread<HolderCount>(bad->second);
    }
    const auto found = m_holderCounts.find(stock.code);
    if (found == m_holderCounts.end()) {
        Sourced<HolderCount> none = Absent<HolderCount>("无股东户数数据");
        none.url = m_eastMoney.reportUrl(kHolderNumReport, {}, 1, 0);
        return none;
    }
    return Found(found->second);
}
