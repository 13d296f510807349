#pragma once

#include <array>
#include <string>
#include <vector>

// One row a category writes for a stock; the market and code cells come from the stock.
struct CategoryRow {
    std::string dataNumber;  // empty where the category's DataNumberRule sets it
    std::string text;        // GBK
    std::string number;      // GBK
};

// The two rows per pass of categories 6 to 8. `texts` holds the first and the second variant,
// numbered `firstNumber` and `firstNumber` + 1; an odd row index takes the first variant,
// an even one the second.
std::vector<CategoryRow> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts);
