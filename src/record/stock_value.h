#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sources/stock_source.h"
#include "sources/value_kind.h"

// What one source ask returned for one stock; the alternative is the value's kind, in the
// order of ValueKind: the main business, the concept names, the cost record, the holders, the
// next unlock, the holdings, the shareholder count.
using StockValue = std::variant<std::string, std::vector<std::string>, CostRecord, std::vector<Holder>,
                                std::optional<Unlock>, Holdings, HolderCount>;

static_assert(std::variant_size_v<StockValue> == kValueKinds);

inline ValueKind KindOf(const StockValue& value) {
    return static_cast<ValueKind>(value.index());
}

// An empty value of `kind`.
StockValue EmptyValueOf(ValueKind kind);
