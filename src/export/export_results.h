#pragma once

#include <string>

#include "collect/result_list.h"
#include "collect/run_view.h"
#include "platform/expected.h"

// The file a press of Export wrote.
struct ExportedFile {
    std::string path;     // UTF-8
    int lines = 0;        // lines in the file
    std::string message;  // UTF-8, as shown
};

// What a press of Export did; either way its message has been shown through the view already.
// Errors: NoRows (nothing collected), NoFolder (none chosen, or no category), File (the path
// named in the message could not be written; the old file is intact).
using ExportResult = Expected<ExportedFile>;

// The file name of a category's export (UTF-8): "主营业务.txt" for 2; empty outside 1 to 8.
std::string ExportFileName(int category);

// Writes every row of `results` into the category's external-data file in a folder the view
// chooses, reading the selectors afresh for every line. The file is written beside its final
// name and moved over it only when complete, so a failed export leaves the old file intact.
ExportResult ExportResults(RunView& view, const ResultList& results);
