#include "collect/category_row.h"

std::vector<CategoryRow> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts) {
    std::vector<CategoryRow> rows;
    rows.reserve(2);
    for (int rowIndex = nextRowIndex; rowIndex < nextRowIndex + 2; ++rowIndex) {
        const int variant = rowIndex % 2 == 1 ? 0 : 1;
        rows.push_back({std::to_string(firstNumber + variant), texts[variant], "0.000"});
    }
    return rows;
}
