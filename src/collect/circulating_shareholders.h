#pragma once

#include <string>
#include <vector>

#include "collect/f10_collector.h"

// Category 5: per holder of the first listed period (the first ten), its name and shares in
// 万股 (pass 1, data numbers 201 to 210), then its change and share of the circulating
// capital (pass 2, 211 to 220). The numbering restarts with every stock.
class CirculatingShareholders : public F10Collector {
public:
    CirculatingShareholders();
    std::vector<F10Row> rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const override;
};

// A share count as the site writes it ("1,234,567") in units of 10,000 shares, rounded to
// two decimals: 123.46.
double SharesInWan(const std::string& text);

// The pass-2 text of a holder from its change "zj" and change ratio "bdbl" (GBK): "不变",
// "新进", "增加 <万股>万股 <bdbl>", "减少 <万股>万股 <bdbl>", or empty. The direction is the
// sign of the number in the first three bytes of "zj" alone, so "-0.4" reads as no change.
std::string HolderChangeText(const std::string& change, const std::string& changeRatio);
