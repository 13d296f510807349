#include <cmath>

#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

const ReportForm kFreeHoldersReport = {
    "RPT_F10_EH_FREEHOLDERS",
    {"SECUCODE", "END_DATE", "HOLDER_RANK", "HOLDER_NAME", "HOLD_NUM", "FREE_HOLDNUM_RATIO", "HOLD_NUM_CHANGE"},
    // A sort by UPDATE_DATE drifts between pages while companies are filing.
    "SECUCODE,HOLDER_RANK",
    "1,1",
    2000,
    true,
};

std::string FreeHoldersFilter(const std::string& period) {
    return "(END_DATE='" + period + "')";
}

namespace {

// HOLD_NUM_CHANGE is "不变", "新进" or a signed count; XZCHANGE with HOLDNUM_CHANGE_NAME when it is absent.
void ReadChange(const nlohmann::ordered_json& row, Holder& holder, double shares) {
    const std::string change = FieldText(row, "HOLD_NUM_CHANGE");
    std::optional<double> delta = FieldNumber(row, "HOLD_NUM_CHANGE");
    const std::string name = change.empty() ? FieldText(row, "HOLDNUM_CHANGE_NAME") : change;
    if (!delta && change.empty()) delta = FieldNumber(row, "XZCHANGE");
    if (name == "不变") {
        holder.change = HolderChangeKind::Unchanged;
    } else if (name == "新进") {
        holder.change = HolderChangeKind::New;
    } else if (delta && *delta != 0) {
        holder.change = *delta > 0 ? HolderChangeKind::Increase : HolderChangeKind::Decrease;
    } else if (delta) {
        holder.change = HolderChangeKind::Unchanged;
    }
    if (holder.change == HolderChangeKind::Unchanged || holder.change == HolderChangeKind::New) {
        holder.changeRatio = "--";
        return;
    }
    if (holder.change == HolderChangeKind::None) return;
    holder.changeWan = RoundHalfAway(*delta / 1e4, 2);
    // The report has no ratio: the change against the holding before, derived.
    const double before = shares - *delta;
    holder.changeRatio = before > 0 ? PercentGbk(*delta / before * 100) : "--";
}

}  // namespace

Holder HolderOf(const nlohmann::ordered_json& row) {
    Holder holder;
    holder.name = FieldGbk(row, "HOLDER_NAME");
    holder.periodEnd = FieldDate(row, "END_DATE");
    const double shares = FieldNumber(row, "HOLD_NUM").value_or(0);
    holder.sharesWan = RoundHalfAway(shares / 1e4, 2);
    ReadChange(row, holder, shares);
    // A percent already (49.57); its base, circulating or all shares, is disputed.
    const auto ratio = FieldNumber(row, "FREE_HOLDNUM_RATIO");
    holder.ratio = ratio ? PercentGbk(*ratio) : std::string{};
    return holder;
}
