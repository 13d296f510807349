#include "collect/shareholder_count.h"

std::vector<CategoryRow> ShareholderCountRows(const HolderCount& count, int pass, int nextRowIndex, int firstNumber) {
    if (pass == 2) return RowPair(nextRowIndex, firstNumber + 2, {count.price, count.concentration});
    return RowPair(nextRowIndex, firstNumber, {count.holders, count.sharesPerHolder});
}
