#pragma once

#include <optional>
#include <string>
#include <vector>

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

// What the changes say over a store without any value (UTF-8): nothing to compare yet.
std::string NothingToCompareText();

// What `changes` says in place of its table (UTF-8): that the store holds nothing to compare, or
// that nothing changed in the last `days` days (of the stock `code`, when given); empty when
// `lineCount` lines of changes are there to show.
std::string NoChangesText(const StoredChanges& found, int days, const std::string& code, size_t lineCount);

// One stored entry of a stock's history of one kind, as the changes list shows it.
struct KindHistoryLine {
    std::string firstSeen;  // Beijing calendar days
    std::string lastSeen;
    std::string text;                   // UTF-8
    std::string periodEnd;              // the holder count's report period; empty where unknown
    std::optional<double> holderCount;  // the holder count as a number
    bool sourceChanged = false;
};

// Every stored entry, oldest first, of the kind a change of `kind` is about, for the stock `code`.
std::vector<KindHistoryLine> StockKindHistory(DurableStore& store, const std::string& code, ChangeKind kind);

// Category 9's run: the rows of the changes into the result list, with its data numbers from
// `run.settings`, and the completion message; not a single request. A store without any value
// is the one run that yields nothing ("collect first"); no changes is a completed run.
void WriteRecentChanges(CollectionRun& run, DurableStore& store, const CategoryEntry& entry, const std::string& today);
