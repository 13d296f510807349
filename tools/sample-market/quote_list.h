#pragma once

#include <string>
#include <vector>

#include "sample_stock.h"

// The EastMoney quote list of the market: records in code order, each a double-quoted text of
// 26 comma-separated fields, and a total that may be misstated on purpose.
class QuoteList {
public:
    QuoteList(const std::vector<SampleStock>& stocks, int totalOffset);

    // What the list says its total is: the stock count plus the offset, never below 0.
    int statedTotal() const { return m_statedTotal; }

    // The stocks a page holds. A page size of at least the stated total asks for everything, so
    // one request returns the whole market whatever the total says; an empty or unreadable size
    // is the site's default of 20.
    std::pair<std::size_t, std::size_t> pageRange(const std::string& page, const std::string& pageSize,
                                                  std::size_t defaultSize) const;

    // The body for the given page, written through a js template ("(x)" the records, "(tot)"
    // the total) when the request brings one; UTF-8.
    std::string answer(const std::string& page, const std::string& pageSize, const std::string& jsTemplate) const;

private:
    const std::vector<SampleStock>& m_stocks;
    int m_statedTotal;
};
