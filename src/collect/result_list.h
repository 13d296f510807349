#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "record/result_row.h"

// The rows of the result list, 1-based, six GBK text cells each (cell 1 always empty;
// 2 market flag; 3 code; 4 data number; 5 text; 6 number). Safe across threads.
class ResultList {
public:
    using Row = ResultRow;

    // Appends a row with cell 1 empty and cells 2 to 6 set; returns its 1-based index.
    int append(std::string market, std::string code, std::string dataNumber, std::string text, std::string number);
    void clear();
    int rowCount() const;
    // Cell `column` (1 to 6) of row `row` (1-based); empty when out of range.
    std::string cell(int row, int column) const;
    Row row(int row) const;
    // Rows [first, first + count) as copies, 1-based first; fewer when the list is shorter.
    std::vector<Row> rows(int first, int count) const;
    // Changes at every clear, so a viewer can tell a new run from appended rows.
    std::uint64_t generation() const;
    // rows(first, count) into `out`, unless a clear has changed the generation since it
    // was read (a new run has begun); then false and `out` is left alone.
    bool rowsOfGeneration(std::uint64_t generation, int first, int count, std::vector<Row>& out) const;

private:
    std::vector<Row> copyRows(int first, int count) const;  // the caller holds m_mutex

    mutable std::mutex m_mutex;
    // A deque: a vector of a whole market's rows doubles by copying, briefly holding both.
    std::deque<Row> m_rows;
    std::uint64_t m_generation = 0;
};
