#include "datacenter_reports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "current_market.h"
#include "datacenter_filter.h"
#include "market_format.h"
#include "market_generator.h"
#include "split_mix64.h"

namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<Json>;

constexpr int kNoData = 9201;
constexpr int kBadRequest = 9501;
constexpr int kBusy = 9701;
constexpr int kDefaultPageSize = 50;
constexpr int kLargestPageSize = 500;
constexpr int kLargestHoldersPageSize = 2000;
// Past this page the site answers busy, however many pages it announced.
constexpr int kLastServedPage = 100;

constexpr const char* kFreeHoldersDate = "RPT_F10_EH_FREEHOLDERSDATE";
constexpr const char* kFreeHolders = "RPT_F10_EH_FREEHOLDERS";
constexpr const char* kStockNew = "RPT_DMSK_TS_STOCKNEW";
constexpr const char* kLiftStage = "RPT_LIFT_STAGE";
constexpr const char* kOrgHold = "RPT_MAIN_ORGHOLD";
constexpr const char* kHolderNum = "RPT_HOLDERNUMLATEST";

// A number the way the site writes it: the shortest text of the double, rounded to `decimals`.
Json Number(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A legacy data-API value in today's form: numbers as numbers, empty values as "-", missing as null.
Json CostValue(const SampleField& field) {
    switch (field.form) {
        case SampleField::Form::Missing:
            return nullptr;
        case SampleField::Form::Number:
            return Json::parse(field.text);
        case SampleField::Form::Text: {
            if (field.text.empty()) return "-";
            const Json number = Json::parse(field.text, nullptr, false);
            return number.is_number() ? number : Json(field.text);
        }
    }
    return nullptr;
}

// What today's reports know of a stock beyond the legacy texts: its capital and price.
struct StockFacts {
    std::string secucode;
    double price = 0;        // yuan
    double floatShares = 0;  // circulating shares
    double totalShares = 0;  // all shares
};

StockFacts FactsOf(const SampleStock& s) {
    StockFacts f;
    f.secucode = s.code + (s.exchangePrefix == "sh" ? ".SH" : s.exchangePrefix == "sz" ? ".SZ" : ".BJ");
    std::string price = QuoteField(s.quoteRecord, 4);
    if (price == "-") price = QuoteField(s.quoteRecord, 13);
    const std::int64_t cents = std::max<std::int64_t>(1, Hundredths(price));
    f.price = static_cast<double>(cents) / 100.0;
    const double total = static_cast<double>(Grouped(QuoteField(s.quoteRecord, 18)));
    const double circulating = static_cast<double>(Grouped(QuoteField(s.quoteRecord, 19)));
    // The quote list's values are shares / 100 * price in cents.
    f.totalShares = std::round(total * 100.0 / static_cast<double>(cents));
    f.floatShares = std::max(1.0, std::round(circulating * 100.0 / static_cast<double>(cents)));
    return f;
}

std::string DayTime(const std::string& date) {
    return date + " 00:00:00";
}

// The legacy class label as the report's code; the site ties only "2" to a label.
Json ParticipateType(const SampleField& field) {
    if (field.form == SampleField::Form::Missing) return nullptr;
    static const std::pair<const char*, const char*> kCodes[] = {
        {"不控盘", "0"}, {"轻度控盘", "1"}, {"中度控盘", "2"}, {"高度控盘", "3"}, {"完全控盘", "3"}};
    for (const auto& [label, code] : kCodes)
        if (field.text == label) return code;
    return field.text.empty() ? Json(nullptr) : Json(field.text);
}

std::pair<const char*, const char*> OrgType(const std::string& kind) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"合计", "00"}, {"基金", "01"}, {"QFII", "02"}, {"社保", "03"}, {"券商", "04"}, {"保险", "05"}, {"信托", "06"}};
    for (const auto& [name, code] : kTypes)
        if (kind == name) return {code, name};
    return {"07", "其他机构"};
}

// Tables are built column by column from one list of names, so a row can never miss a column.
class TableBuilder {
public:
    explicit TableBuilder(std::vector<std::string> columns) : m_columns(std::move(columns)) {}
    void add(std::initializer_list<Json> cells) { m_rows.emplace_back(cells); }
    void add(Row row) { m_rows.push_back(std::move(row)); }
    std::vector<std::string>& columns() { return m_columns; }
    std::vector<Row>& rows() { return m_rows; }

private:
    std::vector<std::string> m_columns;
    std::vector<Row> m_rows;
};

// The report lacks Beijing, as the site's does; `columns=ALL` gives 31 columns.
TableBuilder StockNew(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECURITY_CODE",
                    "SECUCODE",
                    "SECURITY_NAME_ABBR",
                    "TRADE_DATE",
                    "CLOSE_PRICE",
                    "CHANGE_RATE",
                    "TURNOVERRATE",
                    "PE_DYNAMIC",
                    "TOTAL_MARKET_CAP",
                    "FREE_MARKET_CAP",
                    "PRIME_COST",
                    "PRIME_COST_20DAYS",
                    "PRIME_COST_60DAYS",
                    "PRIME_COST_CHANGE",
                    "ORG_PARTICIPATE",
                    "ORG_PARTICIPATE_CHANGE",
                    "PARTICIPATE_TYPE",
                    "TOTALSCORE",
                    "RANK",
                    "RANK_UP",
                    "FOCUS",
                    "FOCUS_UP",
                    "RATIO",
                    "RATIO_3DAYS",
                    "RATIO_50DAYS",
                    "NET_INFLOW",
                    "SUPERDEAL_INFLOW",
                    "BIGDEAL_INFLOW",
                    "MARKET_CODE",
                    "BOARD_CODE",
                    "BOARD_NAME"});
    std::int64_t ranked = 0;
    for (const SampleStock& s : stocks) ranked += s.exchangePrefix == "bj" ? 0 : 1;
    for (const SampleStock& s : stocks) {
        if (s.exchangePrefix == "bj") continue;
        const StockFacts f = FactsOf(s);
        // The same draws as the data-API list, so both profiles rank a stock alike.
        SplitMix64 rng(s.detailSeed ^ 0x64617461617069ULL);
        const std::int64_t rank = rng.between(1, std::max<std::int64_t>(1, ranked));
        const std::int64_t rankUp = rng.between(-800, 800);
        const double focus = static_cast<double>(rng.between(5000, 9900)) / 100.0;
        SplitMix64 more(s.detailSeed ^ 0x73746f636b6e6577ULL);
        const std::string change = QuoteField(s.quoteRecord, 6);
        auto percent = [&more](std::int64_t low, std::int64_t high) {
            return Number(static_cast<double>(more.between(low, high)) / 100.0, 2);
        };
        const double flows = static_cast<double>(more.between(-50000, 50000)) * 1000.0;
        t.add({s.code,
               f.secucode,
               s.name,
               DayTime(TodaysMarket::tradeDate()),
               Number(f.price, 2),
               change == "-" ? Json(nullptr) : Number(static_cast<double>(Hundredths(change)) / 100.0, 2),
               percent(10, 2500),
               percent(-5000, 90000),
               Number(f.totalShares * f.price, 0),
               Number(f.floatShares * f.price, 0),
               CostValue(s.cost.zlcb),
               CostValue(s.cost.zlcb20r),
               CostValue(s.cost.zlcb60r),
               percent(-500, 500),
               CostValue(s.cost.jgcyd),
               Number(static_cast<double>(more.between(-300, 300)) / 10000.0, 4),
               ParticipateType(s.cost.jgcydType),
               CostValue(s.cost.totalScore),
               rank,
               rankUp,
               focus,
               percent(-1000, 1000),
               percent(-1000, 1000),
               percent(-2000, 2000),
               percent(-5000, 5000),
               flows,
               flows * 0.4,
               flows * 0.3,
               s.exchangePrefix == "sh" ? "1" : "0",
               s.code.starts_with("68") || s.code.starts_with("30") ? "2" : "1",
               s.industry});
    }
    return t;
}

constexpr std::uint64_t kNewestHoldersSalt = 0x6e657765737468ULL;
constexpr double kNewestHoldersShare = 0.25;

// One circulating holder of one period, before it becomes a row.
struct PeriodHolder {
    std::string name;
    std::int64_t shares = 0;
    std::string change;  // "不变", "新进" or a signed count
};

Json ChangeNumber(const PeriodHolder& h) {
    if (h.change == "不变") return 0;
    if (h.change == "新进") return h.shares;
    return std::stoll(h.change);
}

const char* ChangeName(const PeriodHolder& h) {
    if (h.change == "不变" || h.change == "新进") return h.change == "新进" ? "新进" : "不变";
    return h.change.front() == '-' ? "减少" : "增加";
}

// The holders' periods of a stock, newest first: the newest (filed by some stocks only), the
// legacy figures as the newest complete one, and the quarter before, implied by their changes.
std::vector<std::pair<std::string, std::vector<PeriodHolder>>> HolderPeriods(const SampleStock& s) {
    std::vector<std::pair<std::string, std::vector<PeriodHolder>>> periods;
    if (s.holders.empty()) return periods;
    const std::string complete = TodaysMarket::periodOf(MarketGenerator::reportDates().front());
    std::vector<PeriodHolder> now;
    std::vector<PeriodHolder> before;
    for (const SampleHolder& h : s.holders) {
        std::string change = h.zj;
        change.erase(std::remove(change.begin(), change.end(), ','), change.end());
        if (change.starts_with("+")) change.erase(0, 1);
        PeriodHolder p{h.gdmc, Grouped(h.cgs), change};
        now.push_back(p);
        if (change == "新进") continue;
        const std::int64_t earlier = change == "不变" ? p.shares : p.shares - std::stoll(change);
        if (earlier > 0) before.push_back({h.gdmc, earlier, "不变"});
    }
    std::stable_sort(before.begin(), before.end(),
                     [](const PeriodHolder& a, const PeriodHolder& b) { return a.shares > b.shares; });
    SplitMix64 rng(s.detailSeed ^ kNewestHoldersSalt);
    if (rng.chance(kNewestHoldersShare)) {
        std::vector<PeriodHolder> next;
        for (const PeriodHolder& h : now) {
            const std::int64_t roll = rng.between(0, 2);
            const std::int64_t shares = roll == 0 ? h.shares : h.shares * rng.between(900, 1100) / 1000 / 100 * 100;
            const std::int64_t delta = shares - h.shares;
            next.push_back({h.name, shares, delta == 0 ? "不变" : std::to_string(delta)});
        }
        std::stable_sort(next.begin(), next.end(),
                         [](const PeriodHolder& a, const PeriodHolder& b) { return a.shares > b.shares; });
        periods.emplace_back(TodaysMarket::quarterAfter(complete, 1), std::move(next));
    }
    periods.emplace_back(complete, std::move(now));
    if (!before.empty()) periods.emplace_back(TodaysMarket::quarterAfter(complete, -1), std::move(before));
    return periods;
}

TableBuilder FreeHolders(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "END_DATE", "HOLDER_RANK", "HOLDER_NAME", "HOLD_NUM",
                    "FREE_HOLDNUM_RATIO", "HOLD_NUM_CHANGE", "XZCHANGE", "HOLDNUM_CHANGE_NAME", "IS_MAX_REPORTDATE"});
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        const auto periods = HolderPeriods(s);
        for (std::size_t p = 0; p < periods.size(); ++p) {
            const auto& [date, holders] = periods[p];
            for (std::size_t i = 0; i < holders.size(); ++i) {
                const PeriodHolder& h = holders[i];
                t.add({f.secucode, s.code, DayTime(date), static_cast<int>(i + 1), h.name, h.shares,
                       Number(static_cast<double>(h.shares) * 100.0 / f.floatShares, 2), h.change, ChangeNumber(h),
                       ChangeName(h), p == 0 ? "1" : "0"});
            }
        }
    }
    return t;
}

// Answered only for a filter on SECUCODE: its unfiltered behaviour is unknown.
TableBuilder FreeHoldersDate(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "END_DATE", "IS_DEFAULT"});
    for (const SampleStock& s : stocks) {
        const auto periods = HolderPeriods(s);
        for (std::size_t p = 0; p < periods.size(); ++p)
            t.add({FactsOf(s).secucode, s.code, DayTime(periods[p].first), p == 0 ? "1" : "0"});
    }
    return t;
}

TableBuilder LiftStage(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECURITY_CODE", "FREE_DATE", "CURRENT_FREE_SHARES", "ABLE_FREE_SHARES", "LIFT_MARKET_CAP",
                    "FREE_RATIO", "TOTAL_RATIO", "FREE_SHARES_TYPE"});
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x6c69667473746167ULL);
        auto add = [&](const std::string& date, const std::string& quantity, std::int64_t ratioBasis,
                       const std::string& type) {
            const double freeRatio = static_cast<double>(ratioBasis) / 10000.0;
            Json able = nullptr;
            Json actual = nullptr;
            Json cap = nullptr;
            if (!quantity.empty()) {
                // 万股 and 万元; now and then less is actually freed than may be
                const double count = static_cast<double>(Unabbreviated(quantity));
                const double freed =
                    rng.chance(0.2) ? std::round(count * static_cast<double>(rng.between(60, 99)) / 100) : count;
                able = Number(count / 10000.0, 4);
                actual = Number(freed / 10000.0, 4);
                cap = Number(freed * f.price / 10000.0, 4);
            }
            t.add({s.code, DayTime(date), actual, able, cap, Number(freeRatio, 6),
                   Number(freeRatio * f.floatShares / std::max(1.0, f.totalShares), 6), type});
        };
        if (!s.unlocks.empty() && rng.chance(0.4)) {
            // An unlock already past, as the report keeps them.
            const SampleUnlock& u = s.unlocks.front();
            add(FormatDate(TodaysMarket::tradeDay() - rng.between(30, 500)), u.jjsl, Hundredths(u.jjgzltgbbl) / 2,
                u.gplx);
        }
        for (const SampleUnlock& u : s.unlocks)
            add(TodaysMarket::dayOf(u.jjsj), u.jjsl, Hundredths(u.jjgzltgbbl), u.gplx);
    }
    return t;
}

// The newest complete period and the one half a year before it are complete; the quarters
// between list only funds' top-ten holdings, so few stocks appear (as Q1 and Q3 do on the site,
// when the complete period is a Q2 or Q4); the newest quarter has barely begun to fill. A run
// judges a period against the year before, so the same period is chosen on every trade date.
TableBuilder OrgHold(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "REPORT_DATE", "ORG_TYPE", "ORG_TYPE_NAME", "HOULD_NUM",
                    "TOTAL_SHARES", "HOLD_VALUE", "FREESHARES_RATIO", "TOTALSHARES_RATIO"});
    const std::string complete = TodaysMarket::periodOf(MarketGenerator::reportDates().front());
    struct Period {
        std::string date;
        double share;  // of the stocks that appear
        bool fundsOnly;
        bool legacy;  // the legacy figures themselves
    };
    const Period periods[] = {{TodaysMarket::quarterAfter(complete, 1), 0.0017, true, false},
                              {complete, 1.0, false, true},
                              {TodaysMarket::quarterAfter(complete, -1), 0.005, true, false},
                              {TodaysMarket::quarterAfter(complete, -2), 1.0, false, false},
                              {TodaysMarket::quarterAfter(complete, -3), 0.01, true, false}};
    for (const SampleStock& s : stocks) {
        if (s.holdings.empty()) continue;
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x6f7267686f6c64ULL);
        for (const Period& p : periods) {
            if (!rng.chance(p.share)) continue;
            const std::int64_t scale = p.legacy ? 100 : rng.between(70, 130);
            for (const SampleHolding& h : s.holdings) {
                const auto [type, name] = OrgType(h.jglx);
                if (p.fundsOnly && std::string(type) != "00" && std::string(type) != "01") continue;
                const std::int64_t shares = Unabbreviated(h.ccgs) * scale / 100;
                const std::int64_t count = std::max<std::int64_t>(1, Grouped(h.ccjs) * scale / 100);
                t.add({f.secucode, s.code, DayTime(p.date), type, name, count, shares,
                       Number(static_cast<double>(shares) * f.price, 2),
                       Number(static_cast<double>(Hundredths(h.zltgbbl) * scale / 100) / 100.0, 2),
                       Number(static_cast<double>(Hundredths(h.zltgbl) * scale / 100) / 100.0, 2)});
            }
        }
    }
    return t;
}

TableBuilder HolderNum(const std::vector<SampleStock>& stocks, std::uint64_t) {
    TableBuilder t({"SECURITY_CODE", "END_DATE", "HOLDER_NUM", "PRE_HOLDER_NUM", "HOLDER_NUM_CHANGE",
                    "HOLDER_NUM_RATIO", "AVG_HOLD_NUM", "AVG_MARKET_CAP", "TOTAL_A_SHARES", "HOLD_NOTICE_DATE",
                    "CLOSE_PRICE"});
    for (const SampleStock& s : stocks) {
        if (s.holderCounts.empty()) continue;
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x686f6c6465726eULL);
        const SampleHolderCount& c = s.holderCounts.front();
        const std::int64_t holders = Unabbreviated(c.gdrs);
        Json before = nullptr;
        Json change = nullptr;
        if (s.holderCounts.size() > 1) {
            const std::int64_t earlier = Unabbreviated(s.holderCounts[1].gdrs);
            before = earlier;
            change = holders - earlier;
        }
        const std::string end = TodaysMarket::periodOf(c.rq);
        const auto perHolder = static_cast<double>(Unabbreviated(c.rjltg));
        const auto capPerHolder = static_cast<double>(Unabbreviated(c.rjcgje));
        // The period's price, which the real rows carry as AVG_MARKET_CAP / AVG_HOLD_NUM.
        const Json price = perHolder > 0 ? Number(capPerHolder / perHolder, 2) : Json(nullptr);
        t.add({s.code, DayTime(end), holders, before, change,
               Number(static_cast<double>(Hundredths(c.gdrsJsqbh)) / 100.0, 2), Number(perHolder, 2),
               Number(capPerHolder, 2), static_cast<std::int64_t>(f.totalShares),
               DayTime(FormatDate(TodaysMarket::dayNumberOf(end) + rng.between(5, 30))), price});
    }
    return t;
}

int ParsePositive(const std::string& text, int fallback) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value > 0 ? value : fallback;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) items.push_back(std::move(item));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string Param(const DatacenterReports::Query& query, const char* key) {
    const auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
}

}  // namespace

bool DatacenterReports::filesNewestHolders(const SampleStock& stock) {
    SplitMix64 rng(stock.detailSeed ^ kNewestHoldersSalt);
    return !stock.holders.empty() && rng.chance(kNewestHoldersShare);
}

DatacenterReports::DatacenterReports(const std::vector<SampleStock>& stocks, std::uint64_t seed,
                                     std::set<std::string> dropped, std::string tradeDate)
    : m_stocks(stocks), m_seed(seed), m_dropped(std::move(dropped)), m_tradeDate(std::move(tradeDate)) {
    char version[40];
    std::snprintf(version, sizeof version, "%016llx%016llx", static_cast<unsigned long long>(Mix64(seed)),
                  static_cast<unsigned long long>(Mix64(seed + 1)));
    m_version = version;
}

const DatacenterReports::Table* DatacenterReports::table(const std::string& reportName) const {
    using Build = TableBuilder (*)(const std::vector<SampleStock>&, std::uint64_t);
    static const std::pair<const char*, Build> kReports[] = {
        {kStockNew, StockNew},       {kFreeHoldersDate, FreeHoldersDate},
        {kFreeHolders, FreeHolders}, {kLiftStage, LiftStage},
        {kOrgHold, OrgHold},         {kHolderNum, HolderNum}};
    std::lock_guard lock(m_mutex);
    if (const auto it = m_tables.find(reportName); it != m_tables.end()) return it->second.get();
    for (const auto& [name, build] : kReports) {
        if (reportName != name) continue;
        TableBuilder built = build(m_stocks, m_seed);
        std::vector<std::string>& columns = built.columns();
        std::vector<Row>& rows = built.rows();
        if (reportName == kStockNew && !m_tradeDate.empty()) {
            const auto at = std::find(columns.begin(), columns.end(), "TRADE_DATE") - columns.begin();
            for (Row& row : rows) row[static_cast<std::size_t>(at)] = DayTime(m_tradeDate);
        }
        for (std::size_t c = columns.size(); c-- > 0;) {
            if (!m_dropped.contains(reportName + "." + columns[c])) continue;
            columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(c));
            for (Row& row : rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(c));
        }
        auto t = std::make_unique<Table>(Table{std::move(columns), std::move(rows)});
        return m_tables.emplace(reportName, std::move(t)).first->second.get();
    }
    return nullptr;
}

std::string DatacenterReports::failure(int code, const std::string& message) const {
    Json body = Json::object();
    body["version"] = m_version;
    body["result"] = nullptr;
    body["success"] = false;
    body["message"] = message;
    body["code"] = code;
    return body.dump();
}

std::string DatacenterReports::busyAnswer() const {
    return failure(kBusy, "服务器繁忙");
}

std::string DatacenterReports::rateLimitAnswer() const {
    return failure(kBusy, "请求过于频繁");
}

std::string DatacenterReports::noDataAnswer() const {
    return failure(kNoData, "返回数据为空");
}

std::string DatacenterReports::answer(const Query& query) const {
    const std::string reportName = Param(query, "reportName");
    const Table* t = table(reportName);
    if (t == nullptr) return failure(kBadRequest, "报表配置不存在");
    auto columnIndex = [t](const std::string& name) {
        const auto it = std::find(t->columns.begin(), t->columns.end(), name);
        return it == t->columns.end() ? std::string::npos : static_cast<std::size_t>(it - t->columns.begin());
    };
    auto missing = [this](const std::string& name) { return failure(kBadRequest, name + "列不存在"); };

    // One unknown column fails the whole request.
    std::vector<std::size_t> selected;
    const std::string columns = Param(query, "columns");
    if (columns.empty() || columns == "ALL") {
        for (std::size_t i = 0; i < t->columns.size(); ++i) selected.push_back(i);
    } else {
        for (const std::string& name : SplitCommas(columns)) {
            const std::size_t at = columnIndex(name);
            if (at == std::string::npos) return missing(name);
            selected.push_back(at);
        }
    }

    DatacenterFilter filter;
    std::string error;
    if (!filter.parse(Param(query, "filter"), error)) return failure(kBadRequest, "参数预处理错误");
    std::vector<std::size_t> filterColumns;
    bool bySecucode = false;
    for (const DatacenterFilter::Condition& c : filter.conditions()) {
        const std::size_t at = columnIndex(c.field);
        if (at == std::string::npos) return missing(c.field);
        filterColumns.push_back(at);
        bySecucode = bySecucode || c.field == "SECUCODE";
    }
    if (reportName == kFreeHoldersDate && !bySecucode) return noDataAnswer();

    std::vector<std::pair<std::size_t, bool>> sortKeys;  // column, descending
    const std::vector<std::string> sortColumns = SplitCommas(Param(query, "sortColumns"));
    const std::vector<std::string> sortTypes = SplitCommas(Param(query, "sortTypes"));
    for (std::size_t i = 0; i < sortColumns.size(); ++i) {
        const std::size_t at = columnIndex(sortColumns[i]);
        if (at == std::string::npos) return missing(sortColumns[i]);
        sortKeys.emplace_back(at, i < sortTypes.size() && sortTypes[i] == "-1");
    }

    const int pageNumber = ParsePositive(Param(query, "pageNumber"), 1);
    if (pageNumber > kLastServedPage) return busyAnswer();

    std::vector<std::size_t> hits;
    for (std::size_t r = 0; r < t->rows.size(); ++r)
        if (filter.matches(t->rows[r], filterColumns)) hits.push_back(r);
    if (hits.empty()) return noDataAnswer();
    // Equal keys keep the table's order, so a paged walk sees every row once.
    std::stable_sort(hits.begin(), hits.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& [column, descending] : sortKeys) {
            const Json& x = t->rows[a][column];
            const Json& y = t->rows[b][column];
            if (x == y) continue;
            return descending ? y < x : x < y;
        }
        return false;
    });

    const int cap = reportName == kFreeHolders ? kLargestHoldersPageSize : kLargestPageSize;
    const int pageSize = std::min(ParsePositive(Param(query, "pageSize"), kDefaultPageSize), cap);
    const std::size_t size = static_cast<std::size_t>(pageSize);
    const std::size_t pages = (hits.size() + size - 1) / size;
    if (static_cast<std::size_t>(pageNumber) > pages) return noDataAnswer();

    Json data = Json::array();
    const std::size_t first = static_cast<std::size_t>(pageNumber - 1) * size;
    const std::size_t last = std::min(hits.size(), first + size);
    for (std::size_t i = first; i < last; ++i) {
        Json row = Json::object();
        for (std::size_t column : selected) row[t->columns[column]] = t->rows[hits[i]][column];
        data.push_back(std::move(row));
    }
    Json body = Json::object();
    body["version"] = m_version;
    body["result"] = Json{{"pages", pages}, {"data", std::move(data)}, {"count", hits.size()}};
    body["success"] = true;
    body["message"] = "ok";
    body["code"] = 0;
    return body.dump();
}
