#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "record/result_row.h"
#include "sources/stock_value.h"

// A compact byte form (MessagePack with every text as bytes: texts are GBK and never pass
// through a UTF-8 reading), led by the kind's storage tag. Decoding gives nullopt for bytes that
// are not such a form, and for a tag no kind has.
std::string EncodeStockValue(const StockValue& value);
std::optional<StockValue> DecodeStockValue(const std::string& bytes);

std::string EncodeRows(const std::vector<ResultRow>& rows);
std::optional<std::vector<ResultRow>> DecodeRows(const std::string& bytes);
