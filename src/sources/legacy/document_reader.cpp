#include "sources/legacy/document_reader.h"

#include <algorithm>
#include <string_view>

#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

constexpr const char* kHolders = "sdltgd[0].sdltgd";
// Pass 1 numbers its holders 201 to 210 and pass 2 211 to 220; an eleventh holder would take
// 211 (or 221 in pass 2, the unlock date of category 6) and overwrite that TDX data slot.
constexpr int kMaxHolders = 10;

// A count as the F10 document writes it ("3.65亿", "45.65万", "1,234,567"); none for an empty text.
std::optional<double> QuantityNumber(const std::string& text) {
    static const std::string hundredMillion = Gbk("亿");
    static const std::string tenThousand = Gbk("万");
    const std::string digits = MultiReplace(text, {{",", ""}});
    if (digits.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    double scale = 1;
    if (digits.find(hundredMillion) != std::string::npos) scale = 1e8;
    if (digits.find(tenThousand) != std::string::npos) scale = 1e4;
    return TextToNumber(digits) * scale;
}

std::optional<double> PercentNumber(const std::string& text) {
    if (text.find_first_of("0123456789") == std::string::npos) return std::nullopt;
    return TextToNumber(text);
}

// A report date without the time a timestamp may carry: "2026-09-30 00:00:00" gives "2026-09-30".
std::string DateOf(const std::string& text) {
    return text.substr(0, text.find(' '));
}

}  // namespace

CostRecord ReadCostRecord(const JsonDocument& document, const std::string& recordPath) {
    const auto text = [&](const char* field) { return document.GetText(recordPath + "." + field); };
    CostRecord record;
    record.totalScore = text("TotalScore");
    record.orgParticipation = TextToNumber(text("JGCYD"));
    record.controlClass = text("JGCYDType");
    record.cost1 = TextToNumber(text("ZLCB"));
    record.cost20 = TextToNumber(text("ZLCB20R"));
    record.cost60 = TextToNumber(text("ZLCB60R"));
    return record;
}

std::vector<Holder> ReadHolders(const JsonDocument& document) {
    const int count = std::min(document.ElementCount(kHolders), kMaxHolders);
    std::vector<Holder> holders;
    holders.reserve(static_cast<size_t>(std::max(count, 0)));
    const std::string period = DateOf(document.GetText("sdltgd[0].rq"));
    for (int i = 0; i < count; ++i) {
        const std::string path = std::string(kHolders) + "[" + std::to_string(i) + "]";
        Holder holder;
        holder.name = document.GetText(path + ".gdmc");
        holder.sharesWan = SharesInWan(document.GetText(path + ".cgs"));
        const std::string change = document.GetText(path + ".zj");
        holder.change = HolderChangeOf(change);
        holder.changeWan = SharesInWan(change);
        holder.changeRatio = document.GetText(path + ".bdbl");
        holder.ratio = document.GetText(path + ".zltgbcgbl");
        holder.periodEnd = period;
        holders.push_back(std::move(holder));
    }
    return holders;
}

std::optional<Unlock> ReadUnlock(const JsonDocument& document) {
    Unlock unlock;
    unlock.date = document.GetText("xsjj[0].jjsj");
    unlock.quantity = document.GetText("xsjj[0].jjsl");
    unlock.ratio = document.GetText("xsjj[0].jjgzltgbbl");
    unlock.shareType = document.GetText("xsjj[0].gplx");
    if (unlock.date.empty() && unlock.quantity.empty() && unlock.ratio.empty() && unlock.shareType.empty()) {
        return std::nullopt;
    }
    const std::optional<double> shares = QuantityNumber(unlock.quantity);
    if (shares) unlock.quantityWan = *shares / 1e4;
    unlock.ratioPercent = PercentNumber(unlock.ratio);
    return unlock;
}

Holdings ReadHoldings(const JsonDocument& document) {
    return {document.GetText("zlcc[0].ccgs"), document.GetText("zlcc[0].ccjs"), document.GetText("zlcc[0].zltgbbl"),
            document.GetText("zlcc[0].zltgbl")};
}

HolderCount ReadHolderCount(const JsonDocument& document) {
    HolderCount count;
    count.holders = document.GetText("gdrs[0].gdrs");
    count.sharesPerHolder = document.GetText("gdrs[0].rjltg");
    count.price = document.GetText("gdrs[0].gj");
    count.concentration = document.GetText("gdrs[0].cmjzd");
    count.periodEnd = DateOf(document.GetText("gdrs[0].rq"));
    count.holderNumber = QuantityNumber(count.holders);
    return count;
}

double SharesInWan(const std::string& text) {
    // Adding 0.0 turns a rounded -0 into 0, so a tiny negative count never writes "-0".
    return RoundHalfAway(TextToNumber(MultiReplace(text, {{",", ""}})) / 10000, 2) + 0.0;
}

HolderChangeKind HolderChangeOf(const std::string& change) {
    static const std::string unchanged = Gbk("不变");
    static const std::string newHolder = Gbk("新进");
    HolderChangeKind kind = HolderChangeKind::None;
    if (change == unchanged) kind = HolderChangeKind::Unchanged;
    if (change == newHolder) kind = HolderChangeKind::New;
    const double direction = TextToNumber(std::string_view(change).substr(0, 3));
    if (direction > 0) kind = HolderChangeKind::Increase;
    if (direction < 0) kind = HolderChangeKind::Decrease;
    return kind;
}
