// What text and numbers from a hostile server become before a terminal shows them or a
// computation uses them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "web/printable_text.h"
#include "web/saturating_number.h"

namespace {

struct PrintableCase {
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
    *os << c.name;
}

class Printable : public testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, ControlsAreShownEscapedAndInvalidBytesReplaced) {
    EXPECT_EQ(PrintableText(GetParam().in), GetParam().out);
}

const std::string kFffd = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(Table, Printable,
                         testing::Values(PrintableCase{"ChineseAndAsciiUntouched", "同花顺 - 主营业务：100% C:\\x",
                                                       "同花顺 - 主营业务：100% C:\\x"},
                                         PrintableCase{"FourByteCharacterKept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                                         PrintableCase{"CsiClearScreen", "total\x1b[2J\x1b[H", "total\\x1b[2J\\x1b[H"},
                                         PrintableCase{"OscWindowTitle", "\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
                                         PrintableCase{"NulAndDel", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
                                         PrintableCase{"LineBreaksAndTab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
                                         PrintableCase{"C1CsiAsUtf8",
                                                       "\xC2\x9B"
                                                       "31m",
                                                       "\\u009b31m"},
                                         PrintableCase{"C1CsiAsRawByte",
                                                       "\x9B"
                                                       "31m",
                                                       kFffd + "31m"},
                                         PrintableCase{"BidiOverride",
                                                       "a\xE2\x80\xAE"
                                                       "b",
                                                       "a\\u202eb"},
                                         PrintableCase{"OverlongSlash", "\xC0\xAF", kFffd + kFffd},
                                         PrintableCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                                         PrintableCase{"PastU10FFFF", "\xF4\x90\x80\x80",
                                                       kFffd + kFffd + kFffd + kFffd},
                                         PrintableCase{"TruncatedAtTheEnd", "中\xE4\xB8", "中" + kFffd + kFffd},
                                         PrintableCase{"GbkBytes", "\xD6\xD0", kFffd + kFffd}),
                         [](const testing::TestParamInfo<PrintableCase>& row) { return std::string(row.param.name); });

TEST(Printable, AMessageBoxMayKeepItsLineBreaks) {
    EXPECT_EQ(PrintableText("一\n二\r\x1b", LineBreaks::Keep), "一\n二\\x0d\\x1b");
}

TEST(SaturatingRound, HugeAndMissingNumbersClampInsteadOfOverflowing) {
    constexpr long long kMost = std::numeric_limits<long long>::max();
    constexpr long long kLeast = std::numeric_limits<long long>::min();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        long long out;
    };
    for (const Case c :
         {Case{0.5, 1}, Case{-0.5, -1}, Case{2.4, 2}, Case{5400, 5400}, Case{1e300, kMost}, Case{-1e300, kLeast},
          Case{inf, kMost}, Case{-inf, kLeast}, Case{std::nan(""), 0}, Case{9223372036854775808.0, kMost},
          Case{-9223372036854775808.0, kLeast}, Case{9223372036854774784.0, 9223372036854774784LL}}) {
        EXPECT_EQ(SaturatingRound(c.in), c.out) << c.in;
    }
}

TEST(SaturatingInt, DoublingsSumsAndProductsStopAtTheEndOfTheRange) {
    constexpr int kMost = std::numeric_limits<int>::max();
    constexpr int kLeast = std::numeric_limits<int>::min();
    EXPECT_EQ(SaturatingDoubling(2000, 3), 16000);
    EXPECT_EQ(SaturatingDoubling(30000, 16), 1966080000);
    EXPECT_EQ(SaturatingDoubling(40000, 16), kMost);
    EXPECT_EQ(SaturatingDoubling(86400000, kMost), kMost);
    EXPECT_EQ(SaturatingDoubling(1, 30), 1 << 30);
    EXPECT_EQ(SaturatingDoubling(1, 31), kMost);
    EXPECT_EQ(SaturatingDoubling(0, 40), 0);
    EXPECT_EQ(SaturatingDoubling(7, -1), 7);
    EXPECT_EQ(SaturatingAdd(kMost, 1), kMost);
    EXPECT_EQ(SaturatingAdd(kLeast, -1), kLeast);
    EXPECT_EQ(SaturatingAdd(1500, 450), 1950);
    EXPECT_EQ(SaturatingMultiply(kMost, 3), kMost);
    EXPECT_EQ(SaturatingMultiply(kLeast, 2), kLeast);
    EXPECT_EQ(SaturatingMultiply(-3, kMost), kLeast);
    EXPECT_EQ(SaturatingMultiply(1500, 3), 4500);
}

}  // namespace
