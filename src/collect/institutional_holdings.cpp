#include "collect/institutional_holdings.h"

std::vector<CategoryRow> InstitutionalHoldingRows(const Holdings& holdings, int pass, int nextRowIndex) {
    if (pass == 2) return RowPair(nextRowIndex, 227, {holdings.circulatingRatio, holdings.totalRatio});
    return RowPair(nextRowIndex, 225, {holdings.shares, holdings.institutions});
}
