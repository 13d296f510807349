#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "collect/result_store.h"
#include "sources/stock_source.h"

// What one source ask returned for one stock, by category: 1 and 2 the main business (pass 1
// of 1) or 3 the concept names (pass 2 of 1), 4 the cost record, 5 the holders, 6 the next
// unlock, 7 the holdings, 8 the shareholder count.
using StockValue = std::variant<std::string, std::vector<std::string>, CostRecord, std::vector<Holder>,
                                std::optional<Unlock>, Holdings, HolderCount>;

// A compact byte form (MessagePack with every text as bytes: texts are GBK and never pass
// through a UTF-8 reading). Decoding gives nullopt for bytes that are not such a form.
std::string EncodeStockValue(const StockValue& value);
std::optional<StockValue> DecodeStockValue(const std::string& bytes);

std::string EncodeRows(const std::vector<ResultStore::Row>& rows);
std::optional<std::vector<ResultStore::Row>> DecodeRows(const std::string& bytes);
