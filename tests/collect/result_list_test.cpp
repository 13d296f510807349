#include "collect/result_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ResultList, RowsAreOneBasedWithAnEmptyFirstCell) {
    ResultList results;
    EXPECT_EQ(results.append("1", "600000", "2", "a", "0.000"), 1);
    EXPECT_EQ(results.append("0", "000001", "3", "b", "0.000"), 2);
    EXPECT_EQ(results.row(2), (ResultList::Row{"", "0", "000001", "3", "b", "0.000"}));
    EXPECT_EQ(results.cell(1, 3), "600000");
    for (const auto& [row, column] : {std::pair{0, 2}, std::pair{3, 2}, std::pair{1, 0}, std::pair{1, 7}}) {
        EXPECT_EQ(results.cell(row, column), "") << row << "," << column;
    }
    EXPECT_EQ(results.rows(2, 10).size(), 1u);
    EXPECT_TRUE(results.rows(3, 1).empty());
}

TEST(ResultList, ClearStartsANewGenerationThatOldReadersNotice) {
    ResultList results;
    results.append("1", "600000", "2", "a", "0.000");
    const auto generation = results.generation();
    std::vector<ResultList::Row> rows;
    EXPECT_TRUE(results.rowsOfGeneration(generation, 1, 5, rows));
    EXPECT_EQ(rows.size(), 1u);
    results.clear();
    results.append("1", "688001", "2", "new", "0.000");
    EXPECT_NE(results.generation(), generation);
    EXPECT_FALSE(results.rowsOfGeneration(generation, 1, 5, rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "600000");
}

// The worker appends while the window reads.
TEST(ResultList, AppendsAndReadsAcrossThreads) {
    ResultList results;
    constexpr int kPerThread = 2000;
    std::vector<int> indices[2];
    std::thread writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = std::thread([&, w] {
            for (int i = 0; i < kPerThread; ++i)
                indices[w].push_back(results.append(std::to_string(w), "c", "", "", ""));
        });
    }
    int seen = 0;
    while (seen < 2 * kPerThread) {
        const int count = results.rowCount();
        for (const auto& row : results.rows(seen + 1, count - seen)) EXPECT_TRUE(row[1] == "0" || row[1] == "1");
        seen = count;
    }
    for (auto& writer : writers) writer.join();
    std::set<int> all(indices[0].begin(), indices[0].end());
    all.insert(indices[1].begin(), indices[1].end());
    EXPECT_EQ(all.size(), 2u * kPerThread);
    EXPECT_EQ(*all.rbegin(), 2 * kPerThread);
}

}  // namespace
