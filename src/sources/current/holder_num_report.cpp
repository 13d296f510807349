#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "web/text_number.h"

const ReportForm kHolderNumReport = {
    "RPT_HOLDERNUMLATEST",
    {"SECURITY_CODE", "END_DATE", "HOLDER_NUM", "AVG_HOLD_NUM", "CLOSE_PRICE", "HOLD_NOTICE_DATE"},
    "HOLD_NOTICE_DATE,SECURITY_CODE",
    "-1,-1",
    500,
    true,
};

HolderCount HolderCountOf(const nlohmann::ordered_json& row) {
    HolderCount count;
    const auto holders = FieldNumber(row, "HOLDER_NUM");
    count.holders = holders ? QuantityText(*holders) : std::string{};
    count.holderNumber = holders;
    count.periodEnd = FieldDate(row, "END_DATE");
    const auto perHolder = FieldNumber(row, "AVG_HOLD_NUM");  // shares per holder
    count.sharesPerHolder = perHolder ? QuantityText(*perHolder) : std::string{};
    // The price at the period's end (AVG_MARKET_CAP / AVG_HOLD_NUM), not today's quote.
    const auto price = FieldNumber(row, "CLOSE_PRICE");
    count.price = price ? FixedText(*price, 2) : std::string{};
    // The report has no concentration text.
    return count;
}
