#pragma once

#include "collect/category_table.h"
#include "collect/result_list.h"
#include "sources/value_kind.h"

class DurableStore;

// The newest stored rows of a category into `rows`, as its run wrote them: made again from the
// stored values where they follow from them (the data number of the selector's `dataNumberItem`
// where the category follows the selector), else as kept. Values from another source or an
// older reader than `marks` names are left out; returns how many stocks were (at most, over
// the passes).
int AppendStoredRows(DurableStore& store, const CategoryEntry& category, int dataNumberItem, const ValueMarks& marks,
                     ResultList& rows);
