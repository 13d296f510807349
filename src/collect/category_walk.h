#pragma once

#include "collect/category_table.h"
#include "collect/collection_run.h"

// The one walk of every category: its passes over the stock list, for each stock the value of
// the pass's kind and the rows made of it, handed to the run's recorder; the pauses, the
// progress, the pass and end tests. A complete two-pass run ends with twice the number of
// stocks on both sides of the count label.
void CollectCategory(CollectionRun& run, const CategoryEntry& entry);

// Runs the collector of the category the selector shows (1 to 8); nothing otherwise.
void DispatchCategory(CollectionRun& run);
