#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "web/text_number.h"

const ReportForm kHolderNumReport = {
    "RPT_HOLDERNUMLATEST",
    {"SECURITY_CODE", "END_DATE", "HOLDER_NUM", "AVG_HOLD_NUM", "AVG_MARKET_CAP", "HOLD_NOTICE_DATE"},
    "HOLD_NOTICE_DATE,SECURITY_CODE",
    "-1,-1",
    500,
};

HolderCount HolderCountOf(const nlohmann::ordered_json& row) {
    HolderCount count;
    const auto holders = FieldNumber(row, "HOLDER_NUM");
    count.holders = holders ? QuantityText(*holders) : std::string{};
    count.holderNumber = holders;
    count.periodEnd = FieldDate(row, "END_DATE");
    const auto perHolder = FieldNumber(row, "AVG_HOLD_NUM");  // shares per holder
    count.sharesPerHolder = perHolder ? QuantityText(*perHolder) : std::string{};
    // No price column: a holder's average stake in yuan over its shares (derived, unverified).
    const auto capPerHolder = FieldNumber(row, "AVG_MARKET_CAP");
    count.price =
        perHolder && capPerHolder && *perHolder > 0 ? FixedText(*capPerHolder / *perHolder, 2) : std::string{};
    // The report has no concentration text.
    return count;
}
