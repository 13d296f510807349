#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// Reading one field of a report row tolerantly: null and "-" are no value.

// A number, from a JSON number or a string that holds one.
std::optional<double> FieldNumber(const nlohmann::ordered_json& row, const char* field);
// The text as the report has it (UTF-8); numbers in their JSON form; no value is empty.
std::string FieldText(const nlohmann::ordered_json& row, const char* field);
// The same, as GBK.
std::string FieldGbk(const nlohmann::ordered_json& row, const char* field);
// The date of a datacenter timestamp: "2026-09-30 00:00:00" gives "2026-09-30".
std::string FieldDate(const nlohmann::ordered_json& row, const char* field);
// The six-digit code: SECURITY_CODE, else the head of SECUCODE ("000001.SZ").
std::string RowCode(const nlohmann::ordered_json& row);

// The first of `fields` the row has no member for (a null member counts as there); empty when
// it has them all.
std::string MissingField(const nlohmann::ordered_json& row, const std::vector<std::string>& fields);

// The text forms the exported lines have always had, as GBK.
std::string QuantityText(double count);  // "3.65亿", "45.65万", "4491"
std::string PercentGbk(double percent);  // "12.31%"
