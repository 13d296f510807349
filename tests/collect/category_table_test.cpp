#include "collect/category_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collect/stock_rows.h"
#include "config/settings.h"

namespace {

// Whether the category writes `dataNumber` as a number of its own (PassNumber or Rows).
bool Writes(const CategoryEntry& entry, int dataNumber, const Settings& settings) {
    if (entry.dataNumbers == DataNumberRule::Selector) return false;
    const auto [first, last] = DataNumberRange(entry, settings);
    return dataNumber >= first && dataNumber <= last;
}

TEST(CategoryTable, AllRunsEveryCategoryOnceAndTheLastOnesAfterTheOthers) {
    const std::vector<int> order = CategoriesInRunOrder();
    ASSERT_EQ(order.size(), Categories().size());
    bool lastBegun = false;
    for (const int number : order) {
        ASSERT_NE(FindCategory(number), nullptr) << number;
        EXPECT_EQ(std::count(order.begin(), order.end(), number), 1) << number;
        const bool last = FindCategory(number)->runsLast;
        EXPECT_FALSE(lastBegun && !last) << "category " << number << " runs after one that must run last";
        lastBegun = lastBegun || last;
    }
    // What runs last is made of the others' stored values: nothing is left to run after it.
    for (const CategoryEntry& entry : Categories()) {
        EXPECT_EQ(entry.runsLast, entry.input == CategoryInput::History) << entry.number;
    }
}

// TDX files lines under their data number alone: two categories sharing one would overwrite each
// other's slots.
TEST(CategoryTable, OwnDataNumbersOfTwoCategoriesNeverMeet) {
    const Settings settings;
    for (const CategoryEntry& a : Categories()) {
        if (a.dataNumbers == DataNumberRule::Selector) continue;
        const auto [first, last] = DataNumberRange(a, settings);
        for (int number = first; number <= last; ++number) {
            for (const CategoryEntry& b : Categories()) {
                if (b.number == a.number) continue;
                EXPECT_FALSE(Writes(b, number, settings)) << a.number << " " << b.number;
            }
        }
    }
}

// The rows that carry their own numbers, of a value as full as a source gives (twelve holders),
// stay inside their category's range in both passes.
TEST(CategoryTable, RowsThatCarryTheirNumbersStayInTheirRange) {
    const Settings settings;
    for (const CategoryEntry& entry : Categories()) {
        if (entry.dataNumbers != DataNumberRule::Rows || entry.input != CategoryInput::PerStock) continue;
        const auto [first, last] = DataNumberRange(entry, settings);
        for (int pass = 1; pass <= entry.passes; ++pass) {
            const ValueKind kind = entry.pass[static_cast<size_t>(pass - 1)].kind;
            StockValue value = EmptyValueOf(kind);
            if (auto* holders = std::get_if<std::vector<Holder>>(&value)) holders->resize(12);
            for (const int rowIndex : {1, 2}) {
                const std::vector<CategoryRow> rows = RowsOfValue(value, pass, rowIndex, first);
                EXPECT_FALSE(rows.empty()) << entry.number;
                for (const CategoryRow& row : rows) {
                    const int number = std::stoi(row.dataNumber);
                    EXPECT_TRUE(number >= first && number <= last)
                        << entry.number << " pass " << pass << ": " << number;
                }
            }
        }
    }
}

// The settings reader refuses numbered settings over the categories' own numbers; it sits below
// the table and keeps its own copy of them, which must follow the table.
TEST(CategoryTable, NumberedSettingsRefuseEveryNumberTheCategoriesWrite) {
    const Settings defaults;
    for (const CategoryEntry& entry : Categories()) {
        if (entry.dataNumbers == DataNumberRule::Selector) continue;
        const auto [first, last] = DataNumberRange(entry, defaults);
        for (int number = first; number <= last; ++number) {
            Settings settings;
            if (entry.firstDataNumberSetting == nullptr) {
                EXPECT_FALSE(ApplySetting(settings, "ChangeFirstDataNumber", std::to_string(number))) << number;
            }
            if (!entry.runsLast) {
                EXPECT_FALSE(ApplySetting(settings, "SeriesFirstNumber", std::to_string(number))) << number;
            }
        }
    }
    for (int item = 2; item <= kDataNumberSelectorItems; ++item) {
        Settings settings;
        EXPECT_FALSE(ApplySetting(settings, "SeriesFirstNumber", std::to_string(item))) << item;
    }
}

}  // namespace
