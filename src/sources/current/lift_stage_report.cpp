#include "sources/current/report_fields.h"
#include "sources/current/reports.h"

const ReportForm kLiftStageReport = {
    "RPT_LIFT_STAGE",
    {"SECURITY_CODE", "FREE_DATE", "CURRENT_FREE_SHARES", "FREE_RATIO", "FREE_SHARES_TYPE"},
    "FREE_DATE,SECURITY_CODE",
    "1,1",
    500,
    true,
};

std::string LiftStageFilter(const std::string& today) {
    return "(FREE_DATE>='" + today + "')";
}

Unlock UnlockOf(const nlohmann::ordered_json& row) {
    Unlock unlock;
    unlock.date = FieldDate(row, "FREE_DATE");
    const auto tenThousands = FieldNumber(row, "CURRENT_FREE_SHARES");  // 万股, the shares actually freed
    unlock.quantity = tenThousands ? QuantityText(*tenThousands * 1e4) : std::string{};
    unlock.quantityWan = tenThousands;
    const auto ratio = FieldNumber(row, "FREE_RATIO");  // a fraction of the circulating shares
    unlock.ratio = ratio ? PercentGbk(*ratio * 100) : std::string{};
    if (ratio) unlock.ratioPercent = *ratio * 100;
    unlock.shareType = FieldGbk(row, "FREE_SHARES_TYPE");
    return unlock;
}
