#pragma once

#include <initializer_list>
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

// At most `digits` significant digits in plain decimal notation, no trailing zeros, no point
// for whole numbers; exponent form (as ECMAScript writes it) below 1e-6 and from 1e21 on.
std::string SignificantText(double value, int digits);

// The shortest text that reads back as the same number, in the notation of SignificantText
// (the number form of ECMAScript's JSON.stringify).
std::string ShortestText(double value);

// Exactly `decimals` places after rounding half away from zero ("10.50").
std::string FixedText(double value, int decimals);

// Up to five replacements applied in order, each to the result of the one before.
// count < 0 replaces every occurrence (count applies to each pair); start is the 1-based byte
// from which replacing begins, the text before it is kept; caseSensitive false folds ASCII
// letters. Matches fall on GBK character boundaries only. A pair with an empty search text
// changes nothing.
struct Replacement {
    std::string_view search;
    std::string_view replacement;
};
std::string MultiReplace(std::string text, std::initializer_list<Replacement> pairs, int count = -1, int start = 1,
                         bool caseSensitive = false);
