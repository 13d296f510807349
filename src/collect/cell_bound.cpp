#include "collect/cell_bound.h"

std::string BoundCell(std::string gbk, int& cut) {
    if (gbk.size() <= kMaxCellBytes) return gbk;
    size_t end = 0;
    while (end < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[end]);
        const size_t width = lead >= 0x81 && lead <= 0xFE && end + 1 < gbk.size() ? 2 : 1;
        if (end + width > kMaxCellBytes) break;
        end += width;
    }
    ++cut;
    // A copy, not a resize: a resized string keeps the whole page's capacity in the store.
    return gbk.substr(0, end);
}
