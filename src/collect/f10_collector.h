#pragma once

#include <array>
#include <string>
#include <vector>

#include "collect/collection_run.h"
#include "web/json_document.h"

// One row a category writes for a stock; the market and code cells come from the stock.
struct F10Row {
    std::string dataNumber;
    std::string text;    // GBK
    std::string number;  // GBK
};

// The two-pass walk of categories 5 to 8 over the data-API universe: one F10 shareholder
// research request per stock and pass, loaded into the one shared ShareholderDocument, and
// the category's rows for it. Pass 2 fetches the universe again and goes on counting, so a
// complete run ends with twice the number of stocks on both sides of the count label.
class F10Collector {
public:
    virtual ~F10Collector() = default;
    F10Collector(const F10Collector&) = delete;
    F10Collector& operator=(const F10Collector&) = delete;

    void collect(CollectionRun& run) const;

    // The rows of one stock in `pass` (1 or 2) from its loaded document; the first of them
    // will be row `nextRowIndex` (1-based) of the result list.
    virtual std::vector<F10Row> rowsOfStock(const JsonDocument& document, int pass, int nextRowIndex) const = 0;

protected:
    explicit F10Collector(std::string completionText);

private:
    // Walks one pass; false when the run ended during it (stopped).
    bool walkPass(CollectionRun& run, const std::vector<std::string>& names, int pass,
                  const std::string& universeTotal) const;

    std::string m_completionText;  // UTF-8, as the view shows it
};

// The address of the F10 shareholder research of `code` on the exchange `prefix`.
std::string ShareholderResearchUrl(const Settings& settings, const std::string& prefix, const std::string& code);

// The two rows per pass of categories 6 to 8. `texts` holds the first and the second variant,
// numbered `firstNumber` and `firstNumber` + 1; an odd row index takes the first variant,
// an even one the second.
std::vector<F10Row> RowPair(int nextRowIndex, int firstNumber, const std::array<std::string, 2>& texts);
