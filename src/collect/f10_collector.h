#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "collect/collection_run.h"

// One row a category writes for a stock; the market and code cells come from the stock.
struct F10Row {
    std::string dataNumber;
    std::string text;    // GBK
    std::string number;  // GBK
};

// The two-pass walk of categories 5 to 8 over the data-API universe: one ask of the source per
// stock and pass, and the category's rows for it. Pass 2 fetches the universe again and goes on
// counting, so a complete run ends with twice the number of stocks on both sides of the count label.
class F10Collector {
public:
    virtual ~F10Collector() = default;
    F10Collector(const F10Collector&) = delete;
    F10Collector& operator=(const F10Collector&) = delete;

    void collect(CollectionRun& run) const;

    // Asks `source` for `stock` in `pass` (1 or 2); the rows, the first of which will be row
    // `nextRowIndex` (1-based) of the result list, even when the ask failed.
    virtual Sourced<std::vector<F10Row>> rowsOfStock(StockSource& source, const UniverseStock& stock, int pass,
                                                     int nextRowIndex) const = 0;

protected:
    explicit F10Collector(int category);

private:
    // Walks one pass; false when the run ended during it (stopped).
    bool walkPass(CollectionRun& run, const Universe& universe, int pass) const;

    int m_category;
};

// The rows of an answer through `rows`, with the answer's status.
template <class T, class RowsOf>
Sourced<std::vector<F10Row>> RowsOfAnswer(Sourced<T> answer, RowsOf rows) {
    Sourced<std::vector<F10Row>> result;
    result.status = answer.status;
    result.message = std::move(answer.message);
    result.value = rows(answer.value);
    return result;
}

// The two rows per pass of categories 6 to 8. `texts` holds the first and the second variant,
// numbered `firstNumber` and `firstNumber` + 1; an odd row index takes the first variant,
// an even one the second.
std::vector<F10Row> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts);
