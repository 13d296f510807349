#pragma once

#include <cstdint>
#include <string>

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
