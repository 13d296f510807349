#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "sources/stock_source.h"
#include "sources/value_kind.h"

// The DataNumberSelector's items: "空值", then 2 to this.
inline constexpr int kDataNumberSelectorItems = 50;

// Where the data-number cell of a category's rows comes from.
enum class DataNumberRule {
    Selector,    // the DataNumberSelector: "空值" for item 1, else the item
    PassNumber,  // firstDataNumber in pass 1, lastDataNumber in pass 2, whatever the selector holds
    Rows,        // the rows carry their own, firstDataNumber to lastDataNumber
};

// What a category's values come from.
enum class CategoryInput {
    PerStock,  // one ask per stock and pass
    OneList,   // one list request answers every stock; nothing is asked per stock
    History,   // the store's history of the other categories' values alone: nothing is asked at all
};

// One walk over the stock list.
struct PassEntry {
    ValueKind kind;     // the value each stock is asked for
    UniverseKind list;  // the stock list walked
};

// One category of the CategorySelector: every fact the run, the store, export, the CLI and the
// window need of it. Texts are UTF-8.
struct CategoryEntry {
    int number;                  // 1 to 9, the selector's item
    const char* caption;         // the selector's item text
    const char* exportFileName;  // the external-data file Export writes
    DataNumberRule dataNumbers;
    int firstDataNumber;  // with PassNumber and Rows: the data numbers first..last
    int lastDataNumber;
    int passes;  // walks over the stock list in one run, 1 or 2
    std::array<PassEntry, 2> pass;
    std::span<const int> pausePoints;  // visit counts at which the run pauses (PauseMilliseconds)
    CategoryInput input;
    bool yieldsPerRow;  // the view is pumped before every row and between the passes
    const char* completionText;
    // The result list's headers over the rows' text and number cells.
    const char* textHeader;
    const char* numberHeader;
    // Where the data numbers come from a setting: the first of them (the others follow).
    int Settings::*firstDataNumberSetting = nullptr;
    // Made of what the other categories stored: a run of every category takes it after them all.
    bool runsLast = false;
};

// The categories 1 to 9 in selector order.
std::span<const CategoryEntry> Categories();

// The entry of category `number`; nullptr outside 1 to 9.
const CategoryEntry* FindCategory(int number);

// The first and last data number of a category with PassNumber or Rows under `settings`.
std::pair<int, int> DataNumberRange(const CategoryEntry& entry, const Settings& settings);

// Whether category `number` takes its data number from the DataNumberSelector.
bool UsesDataNumberSelector(int number);

// The data-number cell of the DataNumberSelector's item `item` (1-based): "空值" (GBK) for item 1.
std::string SelectorDataNumber(int item);

// The data number of every row of `pass` (1 or 2) under the category's rule, the selector on
// `selectorItem`; nullopt with Rows, whose rows carry their own.
std::optional<std::string> PassDataNumber(const CategoryEntry& entry, int pass, int selectorItem);

// Every category in the order a run of them all takes: selector order, those that run last after
// the others.
std::vector<int> CategoriesInRunOrder();

// Whether the rows of a category follow from its stored values alone (with the data number of
// its rule), so the store keeps the values and makes the rows again for export; the alternating
// rows of the Rows categories depend on their place in the result list and are kept as written.
inline bool RowsFollowFromValues(const CategoryEntry& entry) {
    return entry.dataNumbers != DataNumberRule::Rows;
}
