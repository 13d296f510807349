#include "collect/market_codes.h"

namespace {

enum class Exchange { Shanghai, Shenzhen, Beijing, Unknown };

Exchange ExchangeOfCode(const std::string& code) {
    if (code.empty()) return Exchange::Unknown;
    switch (code[0]) {
        case '6':
            return Exchange::Shanghai;
        case '9':
            return code.starts_with("920") || code.starts_with("921") ? Exchange::Beijing : Exchange::Shanghai;
        case '0':
        case '2':
        case '3':
            return Exchange::Shenzhen;
        case '4':
        case '8':
            return Exchange::Beijing;
        default:
            return Exchange::Unknown;
    }
}

}  // namespace

std::string MarketFlagOfCode(const std::string& code) {
    switch (ExchangeOfCode(code)) {
        case Exchange::Shanghai:
            return "1";
        case Exchange::Shenzhen:
            return "0";
        case Exchange::Beijing:
            return "2";
        case Exchange::Unknown:
            break;
    }
    return {};
}

std::string ExchangePrefixOfCode(const std::string& code, std::string& lastPrefix) {
    switch (ExchangeOfCode(code)) {
        case Exchange::Shanghai:
            lastPrefix = "sh";
            break;
        case Exchange::Shenzhen:
            lastPrefix = "sz";
            break;
        case Exchange::Beijing:
            lastPrefix = "bj";
            break;
        case Exchange::Unknown:
            break;
    }
    return lastPrefix;
}
