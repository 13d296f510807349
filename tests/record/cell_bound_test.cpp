#include "record/cell_bound.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A cut cell of a 2 MB page must not keep the page's memory: 5,400 of them took 1.87 GB.
TEST(BoundCell, ACutCellKeepsOnlyItsOwnBytes) {
    int cut = 0;
    const std::string cell = BoundCell(std::string(2 * 1024 * 1024, 'a'), cut);
    EXPECT_EQ(cell.size(), kMaxCellBytes);
    EXPECT_LE(cell.capacity(), 2 * kMaxCellBytes);
    EXPECT_EQ(cut, 1);
}

}  // namespace
