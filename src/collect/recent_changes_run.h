#pragma once

#include <string>

#include "collect/category_table.h"
#include "collect/collection_run.h"
#include "collect/recent_changes.h"

class DurableStore;
struct StockValueHistory;

// What the store's history says changed lately.
struct StoredChanges {
    RecentChanges changes;
    bool holdsValues = false;  // the store holds any value at all: without one nothing can be compared
};

// One stock's stored histories as the change finder reads them (only the kinds it compares).
StockHistory ReadStockHistory(StockValueHistory& stored);

// The changes of the `options.changeDays` days up to `options.today` of every stock with a
// history, in code order: read from the store alone, one stock at a time.
StoredChanges ChangesFromStore(DurableStore& store, const ChangeOptions& options);

// Category 9's run: the rows of the changes into the result list, with its data numbers from
// `run.settings`, and the completion message; not a single request. A store without any value
// is the one run that yields nothing ("collect first"); no changes is a completed run.
void WriteRecentChanges(CollectionRun& run, DurableStore& store, const CategoryEntry& entry, const std::string& today);
