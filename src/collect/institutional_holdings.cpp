#include "collect/institutional_holdings.h"

std::vector<CategoryRow> InstitutionalHoldingRows(const Holdings& holdings, int pass, int nextRowIndex,
                                                  int firstNumber) {
    if (pass == 2) return RowPair(nextRowIndex, firstNumber + 2, {holdings.circulatingRatio, holdings.totalRatio});
    return RowPair(nextRowIndex, firstNumber, {holdings.shares, holdings.institutions});
}
