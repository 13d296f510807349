#pragma once

#include <string>
#include <string_view>

// The number and text conventions shared by the collectors. Texts are GBK.

// Full-width digits and signs fold to ASCII, leading spaces are skipped, the longest
// leading decimal number (sign, digits, point, exponent) is read; none reads as 0.
double TextToNumber(std::string_view gbk);

// Rounds to `decimals` places, halves away from zero, after a nudge of 1e-12 on the
// scaled magnitude so that 0.125 stored as 0.12499999… still rounds up.
double RoundHalfAway(double value, int decimals);

// The "%.13g" form: at most 13 significant digits, no trailing zeros, no grouping.
std::string NumberToText(double value);

// Exactly `decimals` places after rounding half away from zero ("10.50").
std::string FixedText(double value, int decimals);

// Up to five replacements applied in order, each to the result of the one before.
// count < 0 replaces every occurrence; start is 1-based; caseSensitive false folds ASCII letters.
struct Replacement {
    std::string_view search;
    std::string_view replacement;
};
std::string MultiReplace(std::string text, std::initializer_list<Replacement> pairs, int count = -1, int start = 1,
                         bool caseSensitive = false);
