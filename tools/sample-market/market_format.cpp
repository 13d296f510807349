#include "market_format.h"

#include <algorithm>
#include <cstdio>

std::string FormatFixed(std::int64_t value, int decimals) {
    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / static_cast<std::uint64_t>(scale));
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % static_cast<std::uint64_t>(scale));
        text += '.';
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

std::string GroupDigits(std::int64_t value) {
    const bool negative = value < 0;
    std::string digits = FormatFixed(negative ? -value : value, 0);
    std::string text;
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i - lead) % 3 == 0) text += ',';
        text += digits[i];
    }
    return negative ? "-" + text : text;
}

std::string FormatPercent(std::int64_t basisPoints) {
    return FormatFixed(basisPoints, 2) + "%";
}

std::string FormatAbbreviated(std::int64_t value) {
    const std::int64_t magnitude = value < 0 ? -value : value;
    // Rounded to hundredths of the unit, half away from zero.
    auto scaled = [value](std::int64_t unit) {
        const std::int64_t step = unit / 100;
        const std::int64_t half = step / 2;
        return value < 0 ? -((-value + half) / step) : (value + half) / step;
    };
    if (magnitude >= 100000000) return FormatFixed(scaled(100000000), 2) + "亿";
    if (magnitude >= 10000) return FormatFixed(scaled(10000), 2) + "万";
    return FormatFixed(value, 0);
}

std::int64_t DayNumber(int year, int month, int day) {
    // Days from civil, after Howard Hinnant's public-domain date algorithms.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string FormatDate(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day));
    return text;
}

std::string QuoteField(const std::string& record, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = record.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const std::size_t end = record.find(',', start);
    return record.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A decimal text as hundredths ("12.34" -> 1234); the digits past two decimals are dropped.
std::int64_t Hundredths(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            if (decimals < 0) {
                whole = whole * 10 + (c - '0');
            } else if (decimals < 2) {
                fraction = fraction * 10 + (c - '0');
                ++decimals;
            }
        } else if (c != ',') {
            break;
        }
    }
    for (int d = std::max(decimals, 0); d < 2; ++d) fraction *= 10;
    const std::int64_t value = whole * 100 + fraction;
    return negative ? -value : value;
}

// "1,234,567" -> 1234567.
std::int64_t Grouped(const std::string& text) {
    return Hundredths(text) / 100;
}

// An F10 abbreviation back to a count: "1.23亿" -> 123000000, "4567.89万" -> 45678900.
std::int64_t Unabbreviated(const std::string& text) {
    const std::int64_t hundredths = Hundredths(text);
    if (text.ends_with("亿")) return hundredths * 1000000;
    if (text.ends_with("万")) return hundredths * 100;
    return hundredths / 100;
}
