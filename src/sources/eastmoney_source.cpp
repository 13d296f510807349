#include "sources/eastmoney_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "sources/legacy_text.h"
#include "web/text_number.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kHolders = "sdltgd";
constexpr const char* kUnlocks = "xsjj";
constexpr const char* kHoldings = "zlcc";
constexpr const char* kHolderCounts = "gdrs";

// The six-digit code of a row: SECURITY_CODE where the report has it, else SECUCODE's head.
std::string CodeOf(const Json& row) {
    if (const auto code = row.find("SECURITY_CODE"); code != row.end() && code->is_string()) return *code;
    const std::string secucode = row.contains("SECUCODE") ? TextOf(row["SECUCODE"]) : std::string{};
    return secucode.substr(0, secucode.find('.'));
}

// What the quote list's field 1 was: 1 Shanghai, 2 Shenzhen; Beijing stocks were listed with Shenzhen's.
std::string MarketDigitOf(const std::string& secucode) {
    const size_t dot = secucode.rfind('.');
    const std::string suffix = dot == std::string::npos ? std::string{} : secucode.substr(dot + 1);
    if (suffix == "SH") return "1";
    if (suffix == "SZ" || suffix == "BJ") return "2";
    return {};
}

// The records are split at commas and quotes; a name must hold neither.
std::string RecordField(std::string text) {
    for (char& c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// Copies a field into a legacy record, leaving it out where today's value is null or "-":
// the collectors read an absent member as empty text or 0.
void CopyField(Json& target, const char* name, const Json& value) {
    if (value.is_number() || (value.is_string() && value != "-" && value != "")) target[name] = value;
}

std::string OptionalText(const std::optional<double>& number, std::string (*form)(double)) {
    return number ? form(*number) : std::string{};
}

ReportLoad LoadOf(const ReportResult& result) {
    ReportLoad load;
    load.status = result.status == ReportResult::Status::Complete  ? SourceAnswer::Status::Ok
                  : result.status == ReportResult::Status::Stopped ? SourceAnswer::Status::Stopped
                                                                   : SourceAnswer::Status::Failed;
    load.message = result.message;
    return load;
}

SourceAnswer Failure(SourceAnswer::Status status, std::string message) {
    SourceAnswer answer;
    answer.status = status;
    answer.message = std::move(message);
    return answer;
}

}  // namespace

EastMoneySource::EastMoneySource(const Settings& settings, const std::atomic<bool>* stop, std::string today,
                                 int timeoutSeconds)
    : m_client(settings, stop, timeoutSeconds), m_today(std::move(today)) {}

bool EastMoneySource::ensureUniverse(SourceAnswer& failure) {
    if (!m_universeLoad.done) {
        ReportQuery query;
        query.reportName = "RPT_DMSK_TS_STOCKNEW";
        query.columns = {"SECURITY_CODE",     "SECUCODE",         "SECURITY_NAME_ABBR",  "TRADE_DATE",
                         "TOTALSCORE",        "ORG_PARTICIPATE",  "PARTICIPATE_TYPE_CN", "PRIME_COST",
                         "PRIME_COST_20DAYS", "PRIME_COST_60DAYS"};
        query.sortColumns = "SECURITY_CODE";
        query.sortTypes = "1";
        ReportResult result = m_client.fetch(query);
        if (result.status == ReportResult::Status::Complete && result.rows.empty()) {
            result.status = ReportResult::Status::Failed;
            result.message = "东方财富数据报表 RPT_DMSK_TS_STOCKNEW 没有返回任何股票，无法得到股票列表。";
        }
        m_universeLoad = LoadOf(result);
        m_universeLoad.done = result.status != ReportResult::Status::Stopped;
        std::set<std::string> seen;
        for (const Json& row : result.rows) {
            // The market's own today: its newest trading day.
            if (m_today.empty()) m_today = DatePart(TextOf(row["TRADE_DATE"]));
            Stock stock;
            stock.code = CodeOf(row);
            // Rows move between pages while the report updates; a stock counts once.
            if (stock.code.empty() || !seen.insert(stock.code).second) continue;
            stock.marketDigit = MarketDigitOf(TextOf(row["SECUCODE"]));
            stock.name = RecordField(TextOf(row["SECURITY_NAME_ABBR"]));
            stock.record = Json::object();
            stock.record["Code"] = stock.code;
            CopyField(stock.record, "TotalScore", row["TOTALSCORE"]);
            CopyField(stock.record, "JGCYD", row["ORG_PARTICIPATE"]);
            CopyField(stock.record, "JGCYDType", row["PARTICIPATE_TYPE_CN"]);
            CopyField(stock.record, "ZLCB", row["PRIME_COST"]);
            CopyField(stock.record, "ZLCB20R", row["PRIME_COST_20DAYS"]);
            CopyField(stock.record, "ZLCB60R", row["PRIME_COST_60DAYS"]);
            m_stocks.push_back(std::move(stock));
        }
    }
    if (m_universeLoad.status == SourceAnswer::Status::Ok) return true;
    failure = Failure(m_universeLoad.status, m_universeLoad.message);
    return false;
}

SourceAnswer EastMoneySource::quoteListTotal() {
    SourceAnswer answer;
    if (!ensureUniverse(answer)) return answer;
    answer.status = SourceAnswer::Status::Ok;
    answer.body = "var FypozwIg={rank:[],total:" + std::to_string(m_stocks.size()) + "}";
    return answer;
}

SourceAnswer EastMoneySource::quoteListRecords(int pageSize) {
    SourceAnswer answer;
    if (!ensureUniverse(answer)) return answer;
    answer.status = SourceAnswer::Status::Ok;
    const size_t count = std::min(m_stocks.size(), static_cast<size_t>(std::max(pageSize, 0)));
    std::string& body = answer.body;
    body = "var quote_123={rank:[";
    for (size_t i = 0; i < count; ++i) {
        const Stock& stock = m_stocks[i];
        if (i > 0) body += ',';
        body += '"' + stock.marketDigit + ',' + stock.code + ',' + stock.name;
        // Fields 4 to 26 carried prices the collectors never read.
        for (int field = 4; field <= 26; ++field) body += ",-";
        body += '"';
    }
    body += "],pages:1}";
    return answer;
}

SourceAnswer EastMoneySource::dataApiList(int pageSize) {
    SourceAnswer answer;
    if (!ensureUniverse(answer)) return answer;
    answer.status = SourceAnswer::Status::Ok;
    const size_t count = std::min(m_stocks.size(), static_cast<size_t>(std::max(pageSize, 0)));
    Json list = Json::array();
    for (size_t i = 0; i < count; ++i) list.push_back(m_stocks[i].record);
    answer.body = list.dump();
    return answer;
}

SourceAnswer EastMoneySource::shareholderResearch(const std::string& code, int category) {
    static const std::map<int, std::vector<std::string>> kSectionsOf = {
        {5, {kHolders}}, {6, {kUnlocks}}, {7, {kHoldings}}, {8, {kHolderCounts}}};
    const auto wanted = kSectionsOf.find(category);
    const std::vector<std::string> sections =
        wanted != kSectionsOf.end() ? wanted->second
                                    : std::vector<std::string>{kHolders, kUnlocks, kHoldings, kHolderCounts};
    SourceAnswer answer;
    for (const std::string& section : sections) {
        if (!ensureSection(section, answer)) return answer;
    }
    Json document = Json::object();
    for (const char* section : {kHolders, kUnlocks, kHoldings, kHolderCounts}) {
        // A stock a report does not list has an empty section, as the retired documents had.
        document[section] = Json::array();
        if (const auto loaded = m_sections.find(section); loaded != m_sections.end()) {
            if (const auto entry = loaded->second.find(code); entry != loaded->second.end()) {
                document[section] = entry->second;
            }
        }
    }
    answer.status = SourceAnswer::Status::Ok;
    answer.body = document.dump();
    return answer;
}

bool EastMoneySource::ensureSection(const std::string& section, SourceAnswer& failure) {
    Load& load = m_sectionLoads[section];
    if (!load.done) {
        load = loadSection(section);
        load.done = load.status != SourceAnswer::Status::Stopped;
    }
    if (load.status == SourceAnswer::Status::Ok) return true;
    failure = Failure(load.status, load.message);
    return false;
}

EastMoneySource::Load EastMoneySource::loadSection(const std::string& section) {
    if (section == kHolders) return loadHolders();
    if (section == kUnlocks) return loadUnlocks();
    if (section == kHoldings) return loadHoldings();
    return loadHolderCounts();
}

EastMoneySource::Load EastMoneySource::loadHolders() {
    ReportQuery dates;
    dates.reportName = "RPT_F10_EH_FREEHOLDERSDATE";
    dates.columns = {"END_DATE"};
    dates.sortColumns = "END_DATE";
    dates.sortTypes = "-1";
    dates.pageSize = 1;
    dates.firstPageOnly = true;
    const ReportResult periods = m_client.fetch(dates);
    if (periods.status != ReportResult::Status::Complete || periods.rows.empty()) return LoadOf(periods);
    const std::string period = DatePart(TextOf(periods.rows.front()["END_DATE"]));

    ReportQuery query;
    query.reportName = "RPT_F10_EH_FREEHOLDERS";
    query.columns = {"SECUCODE", "END_DATE",           "HOLDER_RANK", "HOLDER_NAME",
                     "HOLD_NUM", "FREE_HOLDNUM_RATIO", "HOLD_CHANGE"};
    query.filter = "(END_DATE='" + period + "')";
    query.sortColumns = "UPDATE_DATE,SECURITY_CODE,HOLDER_RANK";
    query.sortTypes = "-1,1,1";
    query.pageSize = 2000;
    ReportResult result = m_client.fetch(query);
    if (result.status != ReportResult::Status::Complete) return LoadOf(result);
    std::stable_sort(result.rows.begin(), result.rows.end(), [](const Json& a, const Json& b) {
        return NumberOf(a["HOLDER_RANK"]).value_or(0) < NumberOf(b["HOLDER_RANK"]).value_or(0);
    });
    std::map<std::string, Json> lists;
    for (const Json& row : result.rows) {
        const std::optional<double> shares = NumberOf(row["HOLD_NUM"]);
        Json holder = Json::object();
        holder["gdmc"] = TextOf(row["HOLDER_NAME"]);
        holder["cgs"] = OptionalText(shares, GroupedCount);
        holder["zltgbcgbl"] = OptionalText(NumberOf(row["FREE_HOLDNUM_RATIO"]), PercentText);
        // Today's change is "不变", "新进" or a bare signed count; the ratio is against the holding before.
        const std::string change = TextOf(row["HOLD_CHANGE"]);
        const std::optional<double> delta = NumberOf(Json(change));
        if (delta) {
            holder["zj"] = GroupedCount(*delta);
            const double before = shares.value_or(0) - *delta;
            holder["bdbl"] = shares && before > 0 ? PercentText(*delta / before * 100) : "--";
        } else {
            holder["zj"] = change;
            holder["bdbl"] = change.empty() ? "" : "--";
        }
        lists[CodeOf(row)].push_back(std::move(holder));
    }
    Sections& sections = m_sections[kHolders];
    for (auto& [code, list] : lists) {
        sections[code] = Json::array({Json{{"rq", period}, {"sdltgd", std::move(list)}}});
    }
    return LoadOf(result);
}

EastMoneySource::Load EastMoneySource::loadUnlocks() {
    ReportQuery query;
    query.reportName = "RPT_LIFT_STAGE";
    query.columns = {"SECURITY_CODE", "FREE_DATE", "CURRENT_FREE_SHARES", "FREE_RATIO", "FREE_SHARES_TYPE"};
    query.filter = "(FREE_DATE>='" + (m_today.empty() ? BeijingToday() : m_today) + "')";
    query.sortColumns = "FREE_DATE,SECURITY_CODE";
    query.sortTypes = "1,1";
    const ReportResult result = m_client.fetch(query);
    if (result.status != ReportResult::Status::Complete) return LoadOf(result);
    Sections& sections = m_sections[kUnlocks];
    for (const Json& row : result.rows) {
        const std::string code = CodeOf(row);
        // Sorted by date: the first row of a stock is its next unlock.
        if (sections.contains(code)) continue;
        const std::optional<double> tenThousands = NumberOf(row["CURRENT_FREE_SHARES"]);
        const std::optional<double> ratio = NumberOf(row["FREE_RATIO"]);
        Json unlock = Json::object();
        unlock["jjsj"] = DatePart(TextOf(row["FREE_DATE"]));
        unlock["jjsl"] = tenThousands ? AbbreviatedCount(*tenThousands * 1e4) : std::string{};
        unlock["jjgzltgbbl"] = ratio ? PercentText(*ratio * 100) : std::string{};
        unlock["gplx"] = TextOf(row["FREE_SHARES_TYPE"]);
        sections[code] = Json::array({std::move(unlock)});
    }
    return LoadOf(result);
}

std::optional<std::string> EastMoneySource::latestCompleteHoldingPeriod(Load& load) {
    // Institutions report for weeks after a quarter ends: a period still being filled would show
    // most stocks without holdings, so step back from the newest period to a complete one.
    std::optional<std::string> newest;
    std::string before;
    for (int probe = 0; probe < kHoldingPeriodProbes; ++probe) {
        ReportQuery query;
        query.reportName = "RPT_MAIN_ORGHOLD";
        query.columns = {"REPORT_DATE", "IS_COMPLETE"};
        query.filter = "(ORG_TYPE=\"00\")" + (before.empty() ? std::string{} : "(REPORT_DATE<'" + before + "')");
        query.sortColumns = "REPORT_DATE";
        query.sortTypes = "-1";
        query.pageSize = 1;
        query.firstPageOnly = true;
        const ReportResult result = m_client.fetch(query);
        if (result.status != ReportResult::Status::Complete) {
            load = LoadOf(result);
            return std::nullopt;
        }
        if (result.rows.empty()) break;
        const std::string period = DatePart(TextOf(result.rows.front()["REPORT_DATE"]));
        if (!newest) newest = period;
        if (TextOf(result.rows.front()["IS_COMPLETE"]) != "0") return period;
        before = period;
    }
    // No complete period among the newest few: the newest is the best there is.
    load.status = SourceAnswer::Status::Ok;
    return newest;
}

EastMoneySource::Load EastMoneySource::loadHoldings() {
    Load load;
    const std::optional<std::string> period = latestCompleteHoldingPeriod(load);
    if (!period) return load;
    ReportQuery query;
    query.reportName = "RPT_MAIN_ORGHOLD";
    query.columns = {"SECUCODE", "REPORT_DATE", "TOTAL_ORG_NUM", "TOTAL_FREE_SHARES", "TOTAL_SHARES_RATIO"};
    query.filter = "(ORG_TYPE=\"00\")(REPORT_DATE='" + *period + "')";
    query.sortColumns = "SECUCODE";
    query.sortTypes = "1";
    const ReportResult result = m_client.fetch(query);
    if (result.status != ReportResult::Status::Complete) return LoadOf(result);
    Sections& sections = m_sections[kHoldings];
    for (const Json& row : result.rows) {
        const std::string code = CodeOf(row);
        if (sections.contains(code)) continue;
        Json holding = Json::object();
        holding["rq"] = DatePart(TextOf(row["REPORT_DATE"]));
        holding["jglx"] = "合计";
        holding["ccjs"] = TextOf(row["TOTAL_ORG_NUM"]);
        holding["ccgs"] = OptionalText(NumberOf(row["TOTAL_FREE_SHARES"]), AbbreviatedCount);
        // Today's report gives the holding against the total capital only.
        holding["zltgbbl"] = "";
        holding["zltgbl"] = OptionalText(NumberOf(row["TOTAL_SHARES_RATIO"]), PercentText);
        sections[code] = Json::array({std::move(holding)});
    }
    return LoadOf(result);
}

EastMoneySource::Load EastMoneySource::loadHolderCounts() {
    ReportQuery query;
    query.reportName = "RPT_HOLDERNUMLATEST";
    query.columns = {"SECURITY_CODE", "END_DATE", "HOLDER_NUM", "AVG_HOLD_NUM", "AVG_MARKET_CAP"};
    query.sortColumns = "HOLD_NOTICE_DATE,SECURITY_CODE";
    query.sortTypes = "-1,-1";
    const ReportResult result = m_client.fetch(query);
    if (result.status != ReportResult::Status::Complete) return LoadOf(result);
    Sections& sections = m_sections[kHolderCounts];
    for (const Json& row : result.rows) {
        const std::string code = CodeOf(row);
        // Newest notice first: a stock's first row is its latest count.
        if (sections.contains(code)) continue;
        const std::optional<double> perHolder = NumberOf(row["AVG_HOLD_NUM"]);
        const std::optional<double> capPerHolder = NumberOf(row["AVG_MARKET_CAP"]);
        Json count = Json::object();
        count["rq"] = DatePart(TextOf(row["END_DATE"]));
        count["gdrs"] = OptionalText(NumberOf(row["HOLDER_NUM"]), AbbreviatedCount);
        count["rjltg"] = OptionalText(perHolder, AbbreviatedCount);
        // The price is what a holder's average stake is worth per share.
        count["gj"] =
            perHolder && capPerHolder && *perHolder > 0 ? FixedText(*capPerHolder / *perHolder, 2) : std::string{};
        count["cmjzd"] = "";
        sections[code] = Json::array({std::move(count)});
    }
    return LoadOf(result);
}

std::string BeijingToday() {
    using namespace std::chrono;
    const auto beijing = floor<days>(system_clock::now() + hours(8));
    const year_month_day date{beijing};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}
