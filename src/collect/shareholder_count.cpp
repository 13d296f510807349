#include "collect/shareholder_count.h"

std::vector<CategoryRow> ShareholderCountRows(const HolderCount& count, int pass, int nextRowIndex) {
    if (pass == 2) return RowPair(nextRowIndex, 231, {count.price, count.concentration});
    return RowPair(nextRowIndex, 229, {count.holders, count.sharesPerHolder});
}
