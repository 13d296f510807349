#include "sources/current/retired_text_forms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

struct CountCase {
    const char* name;
    double count;
    const char* abbreviated;
    const char* grouped;
};

class CountForms : public testing::TestWithParam<CountCase> {};

TEST_P(CountForms, MatchTheRetiredDocuments) {
    EXPECT_EQ(AbbreviatedCount(GetParam().count), GetParam().abbreviated);
    EXPECT_EQ(GroupedCount(GetParam().count), GetParam().grouped);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountForms,
                         testing::Values(CountCase{"Zero", 0, "0", "0"},
                                         CountCase{"BelowTenThousand", 4490.8, "4491", "4,491"},
                                         CountCase{"TenThousands", 456543, "45.65万", "456,543"},
                                         CountCase{"HundredMillions", 365000000, "3.65亿", "365,000,000"},
                                         // 9999.996 rounds to 10000.00: shown in the larger unit.
                                         CountCase{"RoundsUpIntoWan", 9999.996, "1.00万", "10,000"},
                                         CountCase{"RoundsUpIntoYi", 99999999, "1.00亿", "99,999,999"},
                                         CountCase{"Negative", -953900, "-95.39万", "-953,900"},
                                         CountCase{"NegativeRoundsToZero", -0.4, "0", "0"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RetiredTextForms, PercentAndDateForms) {
    EXPECT_EQ(PercentText(12.3149), "12.31%");
    EXPECT_EQ(PercentText(50.394280226319), "50.39%");
    EXPECT_EQ(PercentText(0.005), "0.01%");  // halves away from zero
    EXPECT_EQ(PercentText(-6.086287634445), "-6.09%");
    EXPECT_EQ(DatePart("2026-09-30 00:00:00"), "2026-09-30");
    EXPECT_EQ(DatePart("2026-09-30"), "2026-09-30");
}

TEST(RetiredTextForms, FieldValuesReadAsNumbersOnlyWhenTheyAreOne) {
    EXPECT_EQ(NumberOf(Json(141961723)), 141961723.0);
    EXPECT_EQ(NumberOf(Json("-953900")), -953900.0);
    EXPECT_EQ(NumberOf(Json("0.47")), 0.47);
    EXPECT_EQ(NumberOf(Json("-")), std::nullopt);  // the datacenter's placeholder
    EXPECT_EQ(NumberOf(Json("不变")), std::nullopt);
    EXPECT_EQ(NumberOf(Json("12abc")), std::nullopt);
    EXPECT_EQ(NumberOf(Json()), std::nullopt);
    EXPECT_EQ(TextOf(Json("定向增发机构配售股份")), "定向增发机构配售股份");
    EXPECT_EQ(TextOf(Json(82)), "82");
    EXPECT_EQ(TextOf(Json()), "");
}

}  // namespace
