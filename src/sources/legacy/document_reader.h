#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sources/legacy/json_document.h"
#include "sources/stock_source.h"

// The typed values of the original EastMoney documents (GBK text loaded into a JsonDocument).

// Category 4's record at `recordPath` ("['12']") of the data-API list.
CostRecord ReadCostRecord(const JsonDocument& document, const std::string& recordPath);

// The F10 shareholder research: the first ten holders of the first listed period.
std::vector<Holder> ReadHolders(const JsonDocument& document);
// The first unlock entry; absent when it has none of its four fields.
std::optional<Unlock> ReadUnlock(const JsonDocument& document);
Holdings ReadHoldings(const JsonDocument& document);
HolderCount ReadHolderCount(const JsonDocument& document);

// A share count as the site writes it ("1,234,567") in units of 10,000 shares, rounded to
// two decimals: 123.46.
double SharesInWan(const std::string& text);

// The kind of a holder's change "zj" (GBK): "不变", "新进", or the sign of the number in its
// first three bytes alone, so "-0.4" reads as no change.
HolderChangeKind HolderChangeOf(const std::string& change);
