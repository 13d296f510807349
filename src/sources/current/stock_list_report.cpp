#include <map>

#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "sources/market_codes.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

const ReportForm kStockListReport = {
    "RPT_DMSK_TS_STOCKNEW",
    {"SECURITY_CODE", "SECURITY_NAME_ABBR", "TOTALSCORE", "ORG_PARTICIPATE", "PARTICIPATE_TYPE", "PRIME_COST",
     "PRIME_COST_20DAYS", "PRIME_COST_60DAYS"},
    "SECURITY_CODE",
    "1",
    500,
    false,
};

std::string ControlClassOf(const std::string& code) {
    // The site's four labels; only "2" is tied to its code by a sample row, the rest by order.
    static const std::map<std::string, std::string> kLabels = {
        {"0", Gbk("不控盘")}, {"1", Gbk("轻度控盘")}, {"2", Gbk("中度控盘")}, {"3", Gbk("完全控盘")}};
    const auto label = kLabels.find(code);
    return label != kLabels.end() ? label->second : Utf8ToGbk(code);
}

std::string ScoreText(double score) {
    // The report sends eight decimals (77.94636268); a person reads two.
    const double rounded = RoundHalfAway(score, 2);
    if (rounded == 0) return "0";
    std::string text = FixedText(rounded, 2);
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    return text;
}

std::optional<StockListRow> StockListRowOf(const nlohmann::ordered_json& row) {
    StockListRow out;
    out.stock.code = RowCode(row);
    // Six ASCII digits or no stock: a code goes into URLs and into every export line.
    if (!IsStockCode(out.stock.code)) return std::nullopt;
    out.stock.name = FieldGbk(row, "SECURITY_NAME_ABBR");
    out.stock.marketFlag = MarketFlagOfCode(out.stock.code);
    if (out.stock.marketFlag.empty()) {
        const std::string secucode = FieldText(row, "SECUCODE");
        if (secucode.ends_with(".SH")) out.stock.marketFlag.assign(1, '1');
        if (secucode.ends_with(".SZ")) out.stock.marketFlag.assign(1, '0');
    }
    out.tradeDate = FieldDate(row, "TRADE_DATE");
    const auto score = FieldNumber(row, "TOTALSCORE");
    out.cost.totalScore = score ? ScoreText(*score) : FieldGbk(row, "TOTALSCORE");
    out.cost.orgParticipation = FieldNumber(row, "ORG_PARTICIPATE").value_or(0);  // a fraction
    const std::string type = FieldText(row, "PARTICIPATE_TYPE");
    out.cost.controlClass = type.empty() ? std::string{} : ControlClassOf(type);
    out.cost.cost1 = FieldNumber(row, "PRIME_COST").value_or(0);  // yuan
    out.cost.cost20 = FieldNumber(row, "PRIME_COST_20DAYS").value_or(0);
    out.cost.cost60 = FieldNumber(row, "PRIME_COST_60DAYS").value_or(0);
    return out;
}
