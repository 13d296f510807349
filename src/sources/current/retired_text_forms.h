#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The text forms the retired EastMoney documents used, built from today's raw figures.
// Texts are UTF-8, as the documents were.

// A count in the abbreviated form: "3.65亿", "45.65万", or whole below ten thousand ("4491").
std::string AbbreviatedCount(double count);
// A count with thousands separators, keeping its sign: "-953,900".
std::string GroupedCount(double count);
// A percentage with two decimals: 12.3149 gives "12.31%".
std::string PercentText(double percent);
// The date part of a datacenter timestamp: "2026-09-30 00:00:00" gives "2026-09-30".
std::string DatePart(const std::string& timestamp);

// A field value as a number: JSON numbers, and strings that hold one; null, "-" and
// anything else give nothing.
std::optional<double> NumberOf(const nlohmann::ordered_json& value);
// A field value as text: strings unchanged, numbers in their JSON form, null as empty text.
std::string TextOf(const nlohmann::ordered_json& value);
