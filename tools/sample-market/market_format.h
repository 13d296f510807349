#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number texts of the sample market, from integers only, so a seed gives the same bytes everywhere.

// value / 10^decimals with exactly that many decimals: FormatFixed(-1234, 2) is "-12.34".
std::string FormatFixed(std::int64_t value, int decimals);
// A whole number with "," every three digits: "-12,300".
std::string GroupDigits(std::int64_t value);
// Hundredths of a percent as "12.34%".
std::string FormatPercent(std::int64_t basisPoints);
// A count the way EastMoney F10 abbreviates it: "1.23亿", "4567.89万", "8765".
std::string FormatAbbreviated(std::int64_t value);
// A day number (days since 1970-01-01) as "2024-09-30".
std::string FormatDate(std::int64_t days);
// The day number of a date.
std::int64_t DayNumber(int year, int month, int day);
// Field n (from 1) of a comma-separated quote record; empty past the last field.
std::string QuoteField(const std::string& record, int n);

// The texts read back.
// A decimal text as hundredths ("12.34" -> 1234); the digits past two decimals are dropped.
std::int64_t Hundredths(std::string_view text);
// "1,234,567" -> 1234567.
std::int64_t Grouped(const std::string& text);
// An F10 abbreviation back to a count: "1.23亿" -> 123000000, "4567.89万" -> 45678900.
std::int64_t Unabbreviated(const std::string& text);
