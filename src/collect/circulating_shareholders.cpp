#include "collect/circulating_shareholders.h"

#include <algorithm>

#include "collect/collectors.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

constexpr const char* kHolders = "sdltgd[0].sdltgd";
// Pass 1 numbers its holders 201 to 210 and pass 2 211 to 220; an eleventh holder would take
// 211 (or 221 in pass 2, the unlock date of category 6) and overwrite that TDX data slot.
constexpr int kMaxHolders = 10;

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

CirculatingShareholders::CirculatingShareholders() : F10Collector("流通股东数据更新完毕！") {}

std::vector<F10Row> CirculatingShareholders::rowsOfStock(const JsonDocument& document, int pass, int) const {
    const int holders = std::min(document.ElementCount(kHolders), kMaxHolders);
    std::vector<F10Row> rows;
    rows.reserve(static_cast<size_t>(holders));
    int holderNumber = pass == 1 ? 200 : 210;
    for (int i = 0; i < holders; ++i) {
        const std::string holder = std::string(kHolders) + "[" + std::to_string(i) + "]";
        ++holderNumber;
        if (pass == 1) {
            rows.push_back({std::to_string(holderNumber), document.GetText(holder + ".gdmc"),
                            NumberToText(SharesInWan(document.GetText(holder + ".cgs")))});
        } else {
            rows.push_back({std::to_string(holderNumber),
                            HolderChangeText(document.GetText(holder + ".zj"), document.GetText(holder + ".bdbl")),
                            document.GetText(holder + ".zltgbcgbl")});
        }
    }
    return rows;
}

double SharesInWan(const std::string& text) {
    // Adding 0.0 turns a rounded -0 into 0, so a tiny negative count never writes "-0".
    return RoundHalfAway(TextToNumber(MultiReplace(text, {{",", ""}})) / 10000, 2) + 0.0;
}

std::string HolderChangeText(const std::string& change, const std::string& changeRatio) {
    const ChangeWords& words = Words();
    std::string text;
    if (change == words.unchanged) text = words.unchanged;
    if (change == words.newHolder) text = words.newHolder;
    const double direction = TextToNumber(std::string_view(change).substr(0, 3));
    if (direction > 0) text = words.increase + NumberToText(SharesInWan(change)) + words.unit + changeRatio;
    if (direction < 0) text = words.decrease + NumberToText(SharesInWan(change)) + words.unit + changeRatio;
    return text;
}

void CollectCirculatingShareholders(CollectionRun& run) {
    CirculatingShareholders().collect(run);
}
