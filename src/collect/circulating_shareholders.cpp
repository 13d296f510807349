#include "collect/circulating_shareholders.h"

#include <algorithm>

#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

// Each pass numbers ten holders; an eleventh would take the first number of pass 2 (or in pass 2
// the first of category 6, the unlock date) and overwrite that TDX data slot.
constexpr size_t kMaxHolders = 10;

struct ChangeWords {
    std::string unchanged = Gbk("不变");
    std::string newHolder = Gbk("新进");
    std::string increase = Gbk("增加 ");
    std::string decrease = Gbk("减少 ");
    std::string unit = Gbk("万股 ");
};

const ChangeWords& Words() {
    static const ChangeWords words;
    return words;
}

}  // namespace

std::vector<CategoryRow> CirculatingShareholderRows(const std::vector<Holder>& holders, int pass, int firstNumber) {
    const size_t count = std::min(holders.size(), kMaxHolders);
    std::vector<CategoryRow> rows;
    rows.reserve(count);
    int holderNumber = firstNumber - 1 + (pass == 1 ? 0 : static_cast<int>(kMaxHolders));
    for (size_t i = 0; i < count; ++i) {
        const Holder& holder = holders[i];
        ++holderNumber;
        if (pass == 1) {
            rows.push_back({std::to_string(holderNumber), holder.name, NumberToText(holder.sharesWan)});
        } else {
            rows.push_back({std::to_string(holderNumber), HolderChangeText(holder), holder.ratio});
        }
    }
    return rows;
}

std::string HolderChangeText(const Holder& holder) {
    const ChangeWords& words = Words();
    const std::string amount = NumberToText(holder.changeWan) + words.unit + holder.changeRatio;
    switch (holder.change) {
        case HolderChangeKind::Unchanged:
            return words.unchanged;
        case HolderChangeKind::New:
            return words.newHolder;
        case HolderChangeKind::Increase:
            return words.increase + amount;
        case HolderChangeKind::Decrease:
            return words.decrease + amount;
        case HolderChangeKind::None:
            break;
    }
    return {};
}
