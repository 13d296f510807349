#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "web/text_number.h"

const ReportForm kOrgHoldReport = {
    "RPT_MAIN_ORGHOLD",
    {"SECUCODE", "REPORT_DATE", "ORG_TYPE", "HOULD_NUM", "TOTAL_SHARES", "FREESHARES_RATIO", "TOTALSHARES_RATIO"},
    "SECUCODE",
    "1",
    500,
    true,
};

std::string OrgHoldFilter(const std::string& period) {
    // "00" is all institutions together.
    return "(ORG_TYPE=\"00\")(REPORT_DATE='" + period + "')";
}

Holdings HoldingsOf(const nlohmann::ordered_json& row) {
    Holdings holdings;
    const auto shares = FieldNumber(row, "TOTAL_SHARES");  // shares held
    holdings.shares = shares ? QuantityText(*shares) : std::string{};
    const auto institutions = FieldNumber(row, "HOULD_NUM");  // sic: the number of institutions
    holdings.institutions = institutions ? NumberToText(*institutions) : std::string{};
    const auto circulating = FieldNumber(row, "FREESHARES_RATIO");  // percent of the circulating shares
    holdings.circulatingRatio = circulating ? PercentGbk(*circulating) : std::string{};
    const auto total = FieldNumber(row, "TOTALSHARES_RATIO");  // percent of all shares
    holdings.totalRatio = total ? PercentGbk(*total) : std::string{};
    return holdings;
}
