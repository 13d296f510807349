#include "sources/market_codes.h"

#include <string_view>

#include "web/text_number.h"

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

// The first GBK character of a text: two bytes when the first is a lead byte.
std::string_view FirstGbkCharacter(std::string_view text) {
    if (text.empty()) return text;
    const auto lead = static_cast<unsigned char>(text[0]);
    return text.substr(0, lead >= 0x81 && lead <= 0xFE && text.size() >= 2 ? 2 : 1);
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

std::string MainForceMarketCell(const std::string& code) {
    std::string flag = MarketFlagOfCode(code);
    if (!flag.empty()) return flag;
    switch (static_cast<int>(TextToNumber(FirstGbkCharacter(code)))) {
        case 1:
        case 5:
        case 7:
            return {};
        case 6:
        case 9:
            return "1";
        case 4:
        case 8:
            return "2";
        default:
            return "0";
    }
}

bool IsStockCode(const std::string& code) {
    if (code.size() != 6) return false;
    for (const char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
