#include "datacenter_reports.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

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
constexpr int kLargestPageSize = 5000;
// The site gives nothing past this page, however many pages it announced.
constexpr int kLastServedPage = 100;

constexpr const char* kFreeHoldersDate = "RPT_F10_EH_FREEHOLDERSDATE";
constexpr const char* kFreeHolders = "RPT_F10_EH_FREEHOLDERS";
constexpr const char* kStockNew = "RPT_DMSK_TS_STOCKNEW";
constexpr const char* kLiftStage = "RPT_LIFT_STAGE";
constexpr const char* kOrgHold = "RPT_MAIN_ORGHOLD";
constexpr const char* kHolderNum = "RPT_HOLDERNUMLATEST";

std::string DateTime(const std::string& date) {
    return date + " 00:00:00";
}

// Field n (from 1) of a quote record.
std::string QuoteField(const std::string& record, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = record.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const std::size_t end = record.find(',', start);
    return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A decimal text as hundredths ("12.34" -> 1234); the digits past two decimals are dropped.
std::int64_t Hundredths(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals < 0) {
                whole = whole * 10 + (c - '0');
            } else if (decimals < 2) {
                fraction = fraction * 10 + (c - '0');
                ++decimals;
            }
        } else if (c != ',') {
            break;
        }
    }
    for (int d = std::max(decimals, 0); d < 2; ++d) fraction *= 10;
    const std::int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

// "1,234,567" -> 1234567.
std::int64_t Grouped(const std::string& text) {
    return Hundredths(text) / 100;
}

// An F10 abbreviation back to a count: "1.23亿" -> 123000000, "4567.89万" -> 45678900.
std::int64_t Unabbreviated(const std::string& text) {
    const std::int64_t hundredths = Hundredths(text);
    if (text.ends_with("亿")) return hundredths * 1000000;
    if (text.ends_with("万")) return hundredths * 100;
    return hundredths / 100;
}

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
    double price = 0;         // yuan
    double floatShares = 0;   // circulating shares
    double totalShares = 0;   // all shares
    double floatToTotal = 1;  // circulating shares per share of the whole capital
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
    f.floatShares = std::round(circulating * 100.0 / static_cast<double>(cents));
    if (total > 0) f.floatToTotal = circulating / total;
    return f;
}

std::string OrgType(const std::string& kind) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"合计", "00"}, {"基金", "01"}, {"QFII", "02"}, {"社保", "03"}, {"券商", "04"}, {"保险", "05"}, {"信托", "06"}};
    for (const auto& [name, code] : kTypes)
        if (kind == name) return code;
    return "07";
}

// Tables are built column by column from one list of names, so a row can never miss a column.
class TableBuilder {
public:
    explicit TableBuilder(std::vector<std::string> columns) : m_columns(std::move(columns)) {}
    void add(std::initializer_list<Json> cells) { m_rows.emplace_back(cells); }
    std::vector<std::string>& columns() { return m_columns; }
    std::vector<Row>& rows() { return m_rows; }

private:
    std::vector<std::string> m_columns;
    std::vector<Row> m_rows;
};

TableBuilder StockNew(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECURITY_CODE", "SECUCODE", "SECURITY_NAME_ABBR", "TRADE_DATE", "CLOSE_PRICE", "CHANGE_RATE",
                    "PRIME_COST", "PRIME_COST_20DAYS", "PRIME_COST_60DAYS", "ORG_PARTICIPATE", "PARTICIPATE_TYPE_CN",
                    "TOTALSCORE", "RANK", "RANK_UP", "FOCUS"});
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        // The same draws as the data-API list, so both profiles rank a stock alike.
        SplitMix64 rng(s.detailSeed ^ 0x64617461617069ULL);
        const std::int64_t rank = rng.between(1, 5000);
        const std::int64_t rankUp = rng.between(-800, 800);
        const double focus = static_cast<double>(rng.between(5000, 9900)) / 100.0;
        const std::string change = QuoteField(s.quoteRecord, 6);
        t.add({s.code, f.secucode, s.name, DateTime(DatacenterReports::tradeDate()), Number(f.price, 2),
               change == "-" ? Json("-") : Number(static_cast<double>(Hundredths(change)) / 100.0, 2),
               CostValue(s.cost.zlcb), CostValue(s.cost.zlcb20r), CostValue(s.cost.zlcb60r), CostValue(s.cost.jgcyd),
               CostValue(s.cost.jgcydType), CostValue(s.cost.totalScore), rank, rankUp, focus});
    }
    return t;
}

TableBuilder FreeHoldersDate(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "END_DATE", "IS_DEFAULT", "IS_REPORTDATE"});
    const std::string latest = DateTime(MarketGenerator::reportDates().front());
    for (const SampleStock& s : stocks)
        if (!s.holders.empty()) t.add({FactsOf(s).secucode, s.code, latest, "1", "1"});
    return t;
}

TableBuilder FreeHolders(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "SECURITY_NAME_ABBR", "END_DATE", "UPDATE_DATE", "HOLDER_RANK",
                    "HOLDER_NAME", "HOLDER_TYPE", "SHARES_TYPE", "HOLD_NUM", "HOLD_RATIO", "FREE_HOLDNUM_RATIO",
                    "HOLD_CHANGE"});
    const std::string latest = DateTime(MarketGenerator::reportDates().front());
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x667265656864ULL);
        const std::string updated = FormatDate(DayNumber(2024, 10, 10) + rng.between(0, 20)) + " 00:00:00";
        for (std::size_t i = 0; i < s.holders.size(); ++i) {
            const SampleHolder& h = s.holders[i];
            const double freeRatio = static_cast<double>(Hundredths(h.zltgbcgbl)) / 100.0;
            std::string change = h.zj;
            change.erase(std::remove(change.begin(), change.end(), ','), change.end());
            t.add({f.secucode, s.code, s.name, latest, updated, static_cast<int>(i + 1), h.gdmc, h.gdxz, h.gflx,
                   Grouped(h.cgs), Number(freeRatio * f.floatToTotal, 6), Number(freeRatio, 2), change});
        }
    }
    return t;
}

TableBuilder LiftStage(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "SECURITY_NAME_ABBR", "FREE_DATE", "CURRENT_FREE_SHARES",
                    "ABLE_FREE_SHARES", "LIFT_MARKET_CAP", "FREE_RATIO", "TOTAL_RATIO", "FREE_SHARES_TYPE"});
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        for (const SampleUnlock& u : s.unlocks) {
            const double freeRatio = static_cast<double>(Hundredths(u.jjgzltgbbl)) / 10000.0;
            Json shares = "-";
            Json cap = "-";
            if (!u.jjsl.empty()) {
                // 万股 and 万元
                const double count = static_cast<double>(Unabbreviated(u.jjsl));
                shares = Number(count / 10000.0, 4);
                cap = Number(count * f.price / 10000.0, 4);
            }
            t.add({f.secucode, s.code, s.name, DateTime(u.jjsj), shares, shares, cap, Number(freeRatio, 12),
                   Number(freeRatio * f.floatToTotal, 12), u.gplx});
        }
    }
    return t;
}

TableBuilder OrgHold(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECUCODE", "SECURITY_CODE", "SECURITY_NAME_ABBR", "REPORT_DATE", "ORG_TYPE", "TOTAL_ORG_NUM",
                    "HOULD_NUM", "TOTAL_FREE_SHARES", "TOTAL_SHARES_RATIO", "IS_COMPLETE"});
    // A few stocks have already filed the next period, which is still being filled: a client
    // that takes the newest period instead of the newest complete one sees only those.
    const std::string next = DateTime("2024-12-31");
    for (const SampleStock& s : stocks) {
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x6f7267686f6c64ULL);
        if (!s.holdings.empty() && rng.chance(0.05)) {
            const SampleHolding& sum = s.holdings.back();
            const std::int64_t shares = Unabbreviated(sum.ccgs) * rng.between(80, 120) / 100;
            t.add({f.secucode, s.code, s.name, next, "00", rng.between(1, 50), shares, shares,
                   Number(static_cast<double>(shares) * 100.0 / std::max(1.0, f.totalShares), 6), "0"});
        }
        for (const SampleHolding& h : s.holdings) {
            const std::int64_t shares = Unabbreviated(h.ccgs);
            t.add({f.secucode, s.code, s.name, DateTime(h.rq), OrgType(h.jglx), Grouped(h.ccjs), shares, shares,
                   Number(static_cast<double>(Hundredths(h.zltgbl)) / 100.0, 2), "1"});
        }
    }
    return t;
}

TableBuilder HolderNum(const std::vector<SampleStock>& stocks) {
    TableBuilder t({"SECURITY_CODE", "SECUCODE", "SECURITY_NAME_ABBR", "END_DATE", "HOLDER_NUM", "PRE_HOLDER_NUM",
                    "HOLDER_NUM_CHANGE", "HOLDER_NUM_RATIO", "AVG_HOLD_NUM", "AVG_MARKET_CAP", "TOTAL_A_SHARES",
                    "HOLD_NOTICE_DATE"});
    for (const SampleStock& s : stocks) {
        if (s.holderCounts.empty()) continue;
        const StockFacts f = FactsOf(s);
        SplitMix64 rng(s.detailSeed ^ 0x686f6c6465726eULL);
        const SampleHolderCount& c = s.holderCounts.front();
        const std::int64_t holders = Unabbreviated(c.gdrs);
        Json before = "-";
        Json change = "-";
        if (s.holderCounts.size() > 1) {
            const std::int64_t earlier = Unabbreviated(s.holderCounts[1].gdrs);
            before = earlier;
            change = holders - earlier;
        }
        const std::int64_t endDay =
            DayNumber(std::stoi(c.rq.substr(0, 4)), std::stoi(c.rq.substr(5, 2)), std::stoi(c.rq.substr(8, 2)));
        t.add({s.code, f.secucode, s.name, DateTime(c.rq), holders, before, change,
               Number(static_cast<double>(Hundredths(c.gdrsJsqbh)) / 100.0, 2),
               Number(static_cast<double>(Unabbreviated(c.rjltg)), 2),
               Number(static_cast<double>(Unabbreviated(c.rjcgje)), 2), static_cast<std::int64_t>(f.totalShares),
               FormatDate(endDay + rng.between(5, 30)) + " 00:00:00"});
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

DatacenterReports::DatacenterReports(const std::vector<SampleStock>& stocks, std::uint64_t seed) : m_stocks(stocks) {
    char version[40];
    std::snprintf(version, sizeof version, "%016llx%016llx", static_cast<unsigned long long>(Mix64(seed)),
                  static_cast<unsigned long long>(Mix64(seed + 1)));
    m_version = version;
}

const std::string& DatacenterReports::tradeDate() {
    static const std::string date = MarketGenerator::reportDates().front();
    return date;
}

const DatacenterReports::Table* DatacenterReports::table(const std::string& reportName) const {
    using Build = TableBuilder (*)(const std::vector<SampleStock>&);
    static const std::pair<const char*, Build> kReports[] = {
        {kStockNew, StockNew},       {kFreeHoldersDate, FreeHoldersDate},
        {kFreeHolders, FreeHolders}, {kLiftStage, LiftStage},
        {kOrgHold, OrgHold},         {kHolderNum, HolderNum}};
    std::lock_guard lock(m_mutex);
    if (const auto it = m_tables.find(reportName); it != m_tables.end()) return it->second.get();
    for (const auto& [name, build] : kReports) {
        if (reportName != name) continue;
        TableBuilder built = build(m_stocks);
        auto t = std::make_unique<Table>(Table{std::move(built.columns()), std::move(built.rows())});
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
    return failure(kBusy, "系统繁忙，请稍后再试");
}

std::string DatacenterReports::answer(const Query& query) const {
    const std::string reportName = Param(query, "reportName");
    const Table* t = table(reportName);
    if (t == nullptr) return failure(kBadRequest, "报表不存在：" + reportName);
    auto columnIndex = [t](const std::string& name) {
        const auto it = std::find(t->columns.begin(), t->columns.end(), name);
        return it == t->columns.end() ? std::string::npos : static_cast<std::size_t>(it - t->columns.begin());
    };

    std::vector<std::size_t> selected;
    const std::string columns = Param(query, "columns");
    if (columns.empty() || columns == "ALL") {
        for (std::size_t i = 0; i < t->columns.size(); ++i) selected.push_back(i);
    } else {
        for (const std::string& name : SplitCommas(columns)) {
            const std::size_t at = columnIndex(name);
            if (at == std::string::npos) return failure(kBadRequest, "字段不存在：" + name);
            selected.push_back(at);
        }
    }

    DatacenterFilter filter;
    std::string error;
    if (!filter.parse(Param(query, "filter"), error)) return failure(kBadRequest, "筛选条件错误：" + error);
    std::vector<std::size_t> filterColumns;
    for (const DatacenterFilter::Condition& c : filter.conditions()) {
        const std::size_t at = columnIndex(c.field);
        if (at == std::string::npos) return failure(kBadRequest, "筛选字段不存在：" + c.field);
        filterColumns.push_back(at);
    }

    std::vector<std::pair<std::size_t, bool>> sortKeys;  // column, descending
    const std::vector<std::string> sortColumns = SplitCommas(Param(query, "sortColumns"));
    const std::vector<std::string> sortTypes = SplitCommas(Param(query, "sortTypes"));
    for (std::size_t i = 0; i < sortColumns.size(); ++i) {
        const std::size_t at = columnIndex(sortColumns[i]);
        if (at == std::string::npos) return failure(kBadRequest, "排序字段不存在：" + sortColumns[i]);
        sortKeys.emplace_back(at, i < sortTypes.size() && sortTypes[i] == "-1");
    }

    std::vector<std::size_t> hits;
    for (std::size_t r = 0; r < t->rows.size(); ++r)
        if (filter.matches(t->rows[r], filterColumns)) hits.push_back(r);
    if (hits.empty()) return failure(kNoData, "返回数据为空");
    std::stable_sort(hits.begin(), hits.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& [column, descending] : sortKeys) {
            const Json& x = t->rows[a][column];
            const Json& y = t->rows[b][column];
            if (x == y) continue;
            return descending ? y < x : x < y;
        }
        return false;
    });

    const int pageSize = std::min(ParsePositive(Param(query, "pageSize"), kDefaultPageSize), kLargestPageSize);
    const int pageNumber = ParsePositive(Param(query, "pageNumber"), 1);
    const std::size_t size = static_cast<std::size_t>(pageSize);
    const std::size_t pages = (hits.size() + size - 1) / size;
    if (static_cast<std::size_t>(pageNumber) > pages) return failure(kNoData, "返回数据为空");

    Json data = Json::array();
    if (pageNumber <= kLastServedPage) {
        const std::size_t first = static_cast<std::size_t>(pageNumber - 1) * size;
        const std::size_t last = std::min(hits.size(), first + size);
        for (std::size_t i = first; i < last; ++i) {
            Json row = Json::object();
            for (std::size_t column : selected) row[t->columns[column]] = t->rows[hits[i]][column];
            data.push_back(std::move(row));
        }
    }
    Json body = Json::object();
    body["version"] = m_version;
    body["result"] = Json{{"pages", pages}, {"data", std::move(data)}, {"count", hits.size()}};
    body["success"] = true;
    body["message"] = "ok";
    body["code"] = 0;
    return body.dump();
}
