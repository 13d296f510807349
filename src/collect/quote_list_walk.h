#pragma once

#include <optional>
#include <span>
#include <string>

#include "collect/collection_run.h"

// One walk of the THS categories over the quote-list universe: one page per stock, one row.
struct QuoteListPass {
    // The per-stock step: the text cell of a stock as the source answers it.
    Sourced<std::string> (*fetchText)(CollectionRun& run, const UniverseStock& stock);
    // The data-number cell (GBK) when the DataNumberSelector is on `item`.
    std::string (*dataNumberCell)(int item);
    int totalFactor;  // the progress counts 1 or 2 visits per stock of the universe
    std::span<const int> pausePoints;
};

// Fetches the universe afresh and walks it. Returns the universe total as a number, or
// nullopt when the run has already ended (the universe was unreadable or empty, or a stop came).
std::optional<double> WalkQuoteListPass(CollectionRun& run, const QuoteListPass& pass);

// The data-number cell of categories 2 and 3: "空值" for item 1, else the item's index.
std::string SelectorDataNumber(int item);

// The per-stock steps of the THS categories: the main business text, and the concept names
// each followed by a comma.
Sourced<std::string> MainBusinessText(CollectionRun& run, const UniverseStock& stock);
Sourced<std::string> ConceptText(CollectionRun& run, const UniverseStock& stock);

// The THS pause points: 1000 to 5000 for one pass, 1000 to 8000 over both passes of category 1.
inline constexpr int kSinglePassPausePoints[] = {1000, 2000, 3000, 4000, 5000};
inline constexpr int kTwoPassPausePoints[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
