#include "sources/current/report_fields.h"
#include "sources/current/reports.h"
#include "sources/market_codes.h"

const char* const kBeijingGroup = "m:0+t:81+s:2048";

std::optional<UniverseStock> QuoteListStockOf(const nlohmann::ordered_json& row) {
    UniverseStock stock;
    stock.code = FieldText(row, "f12");
    // Six ASCII digits or no stock: a code goes into URLs and into every export line.
    if (!IsStockCode(stock.code)) return std::nullopt;
    stock.name = FieldGbk(row, "f14");
    // f13 is 0 on every row of the delayed mirror: the code's prefix tells the exchange.
    stock.marketFlag = MarketFlagOfCode(stock.code);
    return stock;
}
