#include "web/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "web/gbk_codec.h"

namespace {

TEST(TextToNumber, ReadsTheLongestLeadingNumber) {
    const std::pair<const char*, double> cases[] = {
        {"123", 123}, {"  12.5元", 12.5}, {"-3.2e2x", -320}, {"1e", 1},       {"1e+", 1},     {".5", 0.5},
        {"5.", 5},    {"+7", 7},          {"1,234,567", 1},  {"12 34", 12},   {"1.2.3", 1.2}, {"abc", 0},
        {"", 0},      {"-", 0},           {"+-5", 0},        {"--5", 0},      {"e5", 0},      {"0x10", 0},
        {"1e999", 0}, {"\t\r\n 8", 8},    {"１２３", 123},   {"－４５", -45}, {"＋１", 1},    {"１e２", 100},
        {"　12", 12}, {"－４．５", -4},   {"Ａ1", 0},        {"2E-3", 0.002}, {"00012", 12},  {"1e-400", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(TextToNumber(Gbk(text)), expected) << text;
}

TEST(RoundHalfAway, HalvesGoAwayFromZeroAfterTheNudge) {
    struct Case {
        double value;
        int decimals;
        const char* fixed;
    };
    const Case cases[] = {
        {9.999, 2, "10.00"},
        {10.5, 2, "10.50"},
        {10, 2, "10.00"},
        {0.125, 2, "0.13"},
        {1.005, 2, "1.01"},
        {-1.005, 2, "-1.01"},
        {-0.001, 2, "0.00"},
        {1234567 / 10000.0, 2, "123.46"},
        {12300 / 10000.0, 2, "1.23"},
        {100000000 / 10000.0, 2, "10000.00"},
        {12355 / 10000.0, 2, "1.24"},
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.4567 * 100, 2, "45.67"},
        {0, 2, "0.00"},
        {2.675, 2, "2.68"},
        {1e20, 2, "100000000000000000000.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FixedText(c.value, c.decimals), c.fixed) << c.value;
        EXPECT_EQ(FixedText(RoundHalfAway(c.value, c.decimals), c.decimals), c.fixed) << c.value;
    }
    EXPECT_EQ(NumberToText(RoundHalfAway(0.4567 * 100, 2)), "45.67");
    EXPECT_EQ(NumberToText(RoundHalfAway(0.5 * 100, 2)), "50");
    EXPECT_EQ(NumberToText(RoundHalfAway(100000000 / 10000.0, 2)), "10000");
    EXPECT_EQ(NumberToText(RoundHalfAway(-0.004, 2)), "0");
}

TEST(NumberToText, ThirteenSignificantDigitsLikePrintfG) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {45.67, "45.67"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.3333333333333"},
        {1234567890123, "1234567890123"},
        {1e13, "1e+13"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {123.456, "123.456"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(NumberToText(value), expected) << value;
}

TEST(SignificantText, PlainDecimalWithinRange) {
    struct Case {
        double value;
        int digits;
        const char* expected;
    };
    const Case cases[] = {
        {0.000123, 13, "0.000123"}, {123456, 2, "120000"}, {9.9999999999999, 13, "10"},
        {-1.5e-7, 13, "-1.5e-7"},   {1e21, 15, "1e+21"},   {1e20, 15, "100000000000000000000"},
        {-0.5, 13, "-0.5"},         {123.456, 4, "123.5"}, {5e-324, 15, "4.94065645841247e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(SignificantText(c.value, c.digits), c.expected) << c.value;
    EXPECT_EQ(ShortestText(0.1), "0.1");
    EXPECT_EQ(ShortestText(80), "80");
    EXPECT_EQ(ShortestText(1.7976931348623157e308), "1.7976931348623157e+308");
}

// The significant digits and the decimal exponent of a number's text, in either notation.
std::pair<std::string, int> DigitsOf(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    int exponent = 0;
    if (size_t e = text.find('e'); e != std::string_view::npos) {
        exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
        text = text.substr(0, e);
    }
    const size_t point = text.find('.');
    exponent += static_cast<int>(point == std::string_view::npos ? text.size() : point) - 1;
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(0, 1);
        --exponent;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return {digits, exponent};
}

// The text is the value rounded to the digits, whichever way it was found.
TEST(SignificantText, EqualsTheValueRoundedToTheDigits) {
    std::mt19937_64 random(99);
    for (int round = 0; round < 30000; ++round) {
        double value = 0;
        if (round % 3 == 0) {
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value) || value == 0) continue;
        } else if (round % 3 == 1) {
            // Subnormal numbers, down to the few-digit ones near the smallest.
            const uint64_t bits = ((random() & 0x000FFFFFFFFFFFFFull) >> (random() % 52)) | 1;
            std::memcpy(&value, &bits, sizeof value);
        } else {
            value = static_cast<double>(1 + random() % 100000000) / std::pow(10.0, static_cast<double>(random() % 9));
        }
        for (int digits : {13, 15}) {
            char rounded[64];
            std::snprintf(rounded, sizeof rounded, "%.*e", digits - 1, value);
            ASSERT_EQ(DigitsOf(SignificantText(value, digits)), DigitsOf(rounded)) << rounded;
        }
    }
}

TEST(MultiReplace, AppliesPairsInOrder) {
    struct Case {
        const char* name;
        std::string result;
        const char* expected;
    };
    const Case cases[] = {
        {"thousands", MultiReplace("1,234,567", {{",", ""}}), "1234567"},
        {"count", MultiReplace("a,b,c", {{",", ";"}}, 1), "a;b,c"},
        {"count_zero", MultiReplace("a,b,c", {{",", ";"}}, 0), "a,b,c"},
        {"start_keeps_the_text_before", MultiReplace("a,b,c", {{",", ";"}}, -1, 3), "a,b;c"},
        {"start_beyond_end", MultiReplace("a,b", {{",", ";"}}, -1, 9), "a,b"},
        {"case_ignored", MultiReplace("Abc aBC", {{"abc", "x"}}), "x x"},
        {"case_sensitive", MultiReplace("Abc abc", {{"abc", "x"}}, -1, 1, true), "Abc x"},
        {"chained", MultiReplace("abc", {{"a", "b"}, {"b", "c"}}), "ccc"},
        {"empty_search", MultiReplace("abc", {{"", "x"}, {"b", "y"}}), "ayc"},
        {"five_pairs_at_most",
         MultiReplace("abcdef", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}}), "12345f"},
        {"replacement_not_rescanned", MultiReplace("aa", {{"a", "aa"}}), "aaaa"},
        {"chinese", MultiReplace(Gbk("平安银行银行"), {{Gbk("银行"), Gbk("证券")}}), "平安证券证券"},
        {"trail_byte_backslash", MultiReplace(Gbk("乗"), {{"\\", "/"}}), "乗"},
        {"trail_byte_letter", MultiReplace(Gbk("丄乤A"), {{"a", "b"}}), "丄乤b"},
        {"trail_byte_bracket", MultiReplace(Gbk("乚]"), {{"]", ""}}), "乚"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, Gbk(c.expected)) << c.name;
}

}  // namespace
