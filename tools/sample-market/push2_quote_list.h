#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sample_stock.h"

// EastMoney's push2 quote list ("/api/qt/clist/get") over the current market: the board groups
// of `fs`, paged at a cap below the asked page size, as the delayed mirror answers.
class Push2QuoteList {
public:
    using Query = std::unordered_map<std::string, std::string>;

    // `trueMarkets`: f13 says 1 for Shanghai instead of 0 on every row.
    Push2QuoteList(const std::vector<SampleStock>& stocks, int pageCap, bool trueMarkets);

    // The body for one request; `request` numbers the requests, so prices drift between pages.
    std::string answer(const Query& query, std::uint64_t request) const;

private:
    const std::vector<SampleStock>& m_stocks;
    int m_pageCap;
    bool m_trueMarkets;
};
