#include "sources/current/retired_text_forms.h"

#include <charconv>
#include <cmath>

#include "web/text_number.h"

std::string AbbreviatedCount(double count) {
    const double magnitude = std::fabs(count);
    // Rounded at the unit shown, so 99,995,000 reads "1.00亿" rather than "10000.00万".
    if (RoundHalfAway(magnitude / 1e8, 2) >= 1) return FixedText(count / 1e8, 2) + "亿";
    if (RoundHalfAway(magnitude / 1e4, 2) >= 1) return FixedText(count / 1e4, 2) + "万";
    return FixedText(count, 0);
}

std::string GroupedCount(double count) {
    const std::string digits = FixedText(std::fabs(count), 0);
    std::string text = count < 0 && digits != "0" ? "-" : "";
    const size_t lead = digits.size() % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (i + 3 - lead) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string PercentText(double percent) {
    return FixedText(percent, 2) + "%";
}

std::string DatePart(const std::string& timestamp) {
    return timestamp.substr(0, timestamp.find(' '));
}

std::optional<double> NumberOf(const nlohmann::ordered_json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    double number = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::string TextOf(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}
