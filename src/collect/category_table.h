#pragma once

#include <array>
#include <span>

class CollectionRun;

// What a category asks of a StockSource.
enum SourceNeed : unsigned {
    kNeedQuoteList = 1u << 0,
    kNeedDataApiList = 1u << 1,
    kNeedMainBusiness = 1u << 2,
    kNeedConcepts = 1u << 3,
    kNeedCostList = 1u << 4,
    kNeedHolders = 1u << 5,
    kNeedNextUnlock = 1u << 6,
    kNeedHoldings = 1u << 7,
    kNeedHolderCount = 1u << 8,
};

// One category of the CategorySelector. Texts are UTF-8.
struct CategoryEntry {
    int number;                  // 1 to 8, the selector's item
    const char* caption;         // the selector's item text
    const char* exportFileName;  // the external-data file Export writes
    // The data numbers of its rows: the DataNumberSelector's ("空值" for item 1, else the item),
    // or the fixed range first..last.
    bool selectorDataNumber;
    int firstDataNumber;
    int lastDataNumber;
    int passes;  // walks over the stock list in one run
    unsigned needs;
    const char* completionText;
    void (*collect)(CollectionRun& run);
};

// The categories 1 to 8 in selector order.
std::span<const CategoryEntry> Categories();

// The entry of category `number`; nullptr outside 1 to 8.
const CategoryEntry* FindCategory(int number);

// Whether category `number` takes its data number from the DataNumberSelector.
bool UsesDataNumberSelector(int number);
