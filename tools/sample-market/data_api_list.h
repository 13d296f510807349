#pragma once

#include <string>
#include <vector>

#include "quote_list.h"
#include "sample_stock.h"

// The EastMoney data-API list QGQP_LB: a JSON array of one record per stock, in code order,
// the same stocks as the quote list.
class DataApiList {
public:
    DataApiList(const std::vector<SampleStock>& stocks, const QuoteList& quoteList)
        : m_stocks(stocks), m_quoteList(quoteList) {}

    // Page p of size ps, with the quote list's rule for a size of at least its total; UTF-8.
    std::string answer(const std::string& page, const std::string& pageSize) const;

    // One stock's record as the list writes it.
    static std::string record(const SampleStock& stock);

private:
    const std::vector<SampleStock>& m_stocks;
    const QuoteList& m_quoteList;
};
