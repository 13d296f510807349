#pragma once

#include <string>
#include <vector>

#include "collect/category_table.h"
#include "config/settings.h"
#include "record/result_row.h"
#include "store/store_time.h"

// The watch list's lines of a category, merged into TDX on their own before the walk over the
// rest of the market goes on; the end of the run merges the whole category as ever, so a failure
// here only waits for that. Both shells hand it the watch stocks' rows as the walk has them.
// Returns what to tell the user (UTF-8, one line): "类别 1 的自选股 200 只已先写入通达信（19:12）：…".
std::string MergeWatchLines(const Settings& settings, const CategoryEntry& entry, int dataNumberItem,
                            std::vector<ResultRow> rows, StoreTime now);
