#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collect/category_table.h"
#include "collect/result_list.h"
#include "platform/expected.h"

// What to merge into TDX's one user-data file.
struct TdxMergeRequest {
    std::filesystem::path tdxFolder;        // the TDX install folder (the TdxFolder setting)
    std::vector<ResultList::Row> rows;      // the category's rows; every one becomes a five-field line
    std::optional<std::string> dataNumber;  // categories 2 to 4: the selected number, in place of cell 4
    std::vector<std::string> dataNumbers;   // every number the category writes; those of the rows join them
    std::chrono::sys_seconds now;           // the day of the once-a-day backup
    // No rows clear the category's numbers instead of being refused: the changes category, whose
    // quiet day must not leave yesterday's changes in TDX.
    bool emptyClears = false;
    // Only the lines of the rows' own stocks (market and code) under the category's numbers are
    // replaced; the numbers' lines of every other stock stay as they are: the watch list's lines
    // merged before the walk over the rest of the market ends.
    bool onlyTheirStocks = false;
};

// A merge done.
struct TdxMerge {
    std::string path;       // UTF-8, the file merged into
    int written = 0;        // lines of the category written
    int replaced = 0;       // older lines of its data numbers dropped
    int kept = 0;           // other lines kept, in their order
    bool backedUp = false;  // the previous file was copied to extern_user.txt.bak
    std::string message;    // UTF-8, for the user
};

// A refused merge leaves the file untouched; the error's message names it. Errors: Setting (no
// TDX folder), NoRows, File (cannot be read, locked or written), Refused (read-only, not GBK text, a
// data number that is not a number, another merge holding the lock).
using TdxMergeResult = Expected<TdxMerge>;

// The merge of a category's rows under the data numbers of its entry's rule: a Selector category
// files them under the selector's item (item 1, "no number", under the category's own number:
// 2 and 3 match the numbers of category 1); the others under every number first..last they write.
TdxMergeRequest MergeRequestFor(const CategoryEntry& entry, int dataNumberItem, const Settings& settings,
                                std::vector<ResultList::Row> rows, std::chrono::sys_seconds now);

// <tdxFolder>/T0002/signals/extern_user.txt: TDX reads every user data number from this one file.
std::filesystem::path ExternUserFile(const std::filesystem::path& tdxFolder);

// Replaces every line of the category's data numbers (all stocks; with onlyTheirStocks those of
// the rows' stocks) by its new lines, appended after the other lines, which keep their order. GBK, CR LF. The previous
// file is copied to extern_user.txt.bak once a day; the file is replaced atomically, keeps its mode, and a symbolic
// link is written through to its target. A file that is read-only or not GBK text is left untouched.
// Merges are one at a time across processes: each holds extern_user.txt.lock beside the file
// (beside a link's target) from reading the file to replacing it. CR LF, LF and CR end a line.
TdxMergeResult MergeIntoExternUser(const TdxMergeRequest& request);
