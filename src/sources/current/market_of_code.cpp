#include "sources/current/market_of_code.h"

std::string MarketCellOfCode(const std::string& code) {
    if (code.size() != 6) return {};
    if (code.starts_with("920") || code.starts_with("921") || code[0] == '4' || code[0] == '8') return "2";
    // 900xxx are Shanghai B shares.
    if (code[0] == '6' || code[0] == '9') return "1";
    if (code[0] == '0' || code[0] == '2' || code[0] == '3') return "0";
    return {};
}
