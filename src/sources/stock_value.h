#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sources/value_kind.h"

// The values a source answers, one type per value kind. Every text is GBK, the encoding of the
// result cells and of the files TDX reads; numbers are plain doubles.

// Category 4's sentence parts of one stock.
struct CostRecord {
    std::string totalScore;       // the industry score as the source wrote it
    double orgParticipation = 0;  // a fraction: 0.3662 = 36.62 %
    std::string controlClass;     // "中度控盘" and the like; the source's code when it has no label
    double cost1 = 0;             // main-force cost over 1, 20 and 60 days, yuan
    double cost20 = 0;
    double cost60 = 0;
};

enum class HolderChangeKind { None, Unchanged, New, Increase, Decrease };

// One of the ten largest circulating shareholders.
struct Holder {
    std::string name;
    double sharesWan = 0;  // shares held, in 万股, rounded to two places
    HolderChangeKind change = HolderChangeKind::None;
    double changeWan = 0;     // the change in 万股 as written after 增加/减少
    std::string changeRatio;  // the change against the holding before, as written ("12.31%", "--")
    std::string ratio;        // the share of the circulating capital, as written ("12.31%")

    std::string periodEnd{};  // the report period the list is of, "2026-09-30"; empty where unknown
};

// The next restricted-share unlock; absent when the company has none.
struct Unlock {
    std::string date;      // "2024-12-13"
    std::string quantity;  // "3.65亿"
    std::string ratio;     // share of the circulating capital, "19.20%"
    std::string shareType;

    // The same quantity and share as numbers, for comparing.
    std::optional<double> quantityWan{};   // in 万股
    std::optional<double> ratioPercent{};  // a percent: 19.2
};

// The all-institutions holding of the latest period.
struct Holdings {
    std::string shares;            // "2.64亿"
    std::string institutions;      // "416"
    std::string circulatingRatio;  // of the circulating capital, "25.27%"
    std::string totalRatio;        // of all shares, "32.14%"; empty where the source has none
};

struct HolderCount {
    std::string holders;          // "45.65万"
    std::string sharesPerHolder;  // circulating shares per holder
    std::string price;            // share price
    std::string concentration;    // "非常分散"; empty where the source has none

    std::string periodEnd{};               // the report period's end, "2026-09-30"; empty where unknown
    std::optional<double> holderNumber{};  // the holders as a number: 456543
};

// What one source ask returned for one stock; the alternative is the value's kind, in the
// order of ValueKind: the main business, the concept names, the cost record, the holders, the
// next unlock, the holdings, the shareholder count. Only memory sees the alternative's index:
// the store writes the kind's storage tag.
using StockValue = std::variant<std::string, std::vector<std::string>, CostRecord, std::vector<Holder>,
                                std::optional<Unlock>, Holdings, HolderCount>;

static_assert(std::variant_size_v<StockValue> == kValueKinds);

inline ValueKind KindOf(const StockValue& value) {
    return static_cast<ValueKind>(value.index());
}

// An empty value of `kind`.
StockValue EmptyValueOf(ValueKind kind);
