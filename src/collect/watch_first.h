#pragma once

#include <functional>
#include <string>
#include <vector>

#include "collect/category_table.h"
#include "record/result_row.h"
#include "sources/stock_source.h"

// One stock of the trader's watch list: the TDX market digit and the code.
struct WatchStock {
    std::string market;  // "0" Shenzhen, "1" Shanghai, "2" Beijing, as the stock list's market cell
    std::string code;
    bool operator==(const WatchStock&) const = default;
};

// The trader's own stocks, fetched before the rest of the market in every category that asks a
// THS page per stock, and never older than `refreshDays` there; the rest keeps its own spread.
struct WatchFirst {
    std::vector<WatchStock> stocks;  // in the watch list's order, each once
    int refreshDays = 1;
    // Called when the watch-list stocks of a category are done (every pass of it), before the
    // walk over the rest begins, with the rows they make, as the walk will write them.
    std::function<void(const CategoryEntry& category, std::vector<ResultRow> rows)> done;
    // Stocks the stock list lacks are named once over every run this serves.
    bool missingNamed = false;
};

// Whether `category` asks a page per stock of THS, so its watch-list stocks go first; the
// EastMoney reports answer the whole market at once.
bool AsksWatchListFirst(const CategoryEntry& category);

// The stocks of `watch` that `list` has, in the watch list's order (by market and code: TDX's
// 1000001 is an index, not the Shenzhen stock 000001), and those it lacks.
struct WatchMatch {
    std::vector<UniverseStock> stocks;
    std::vector<WatchStock> missing;
};
WatchMatch MatchWatchList(const Universe& list, const std::vector<WatchStock>& watch);

// The message that names the watch-list stocks a stock list lacks (UTF-8).
std::string MissingWatchStocksMessage(const std::vector<WatchStock>& missing);
