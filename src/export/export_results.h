#pragma once

#include <string>

#include "collect/result_list.h"
#include "collect/run_view.h"

// What a press of Export did. The message has been shown through the view already.
struct ExportResult {
    enum class Outcome { Written, NoRows, NoFolder, WriteFailed };
    Outcome outcome = Outcome::NoRows;
    std::string path;     // UTF-8, the file written or attempted; empty before a folder was chosen
    int lines = 0;        // lines in the file written
    std::string message;  // UTF-8, as shown

    bool written() const { return outcome == Outcome::Written; }
};

// The file name of a category's export (UTF-8): "主营业务.txt" for 2; empty outside 1 to 8.
std::string ExportFileName(int category);

// Writes every row of `results` into the category's external-data file in a folder the view
// chooses, reading the selectors afresh for every line. The file is written beside its final
// name and moved over it only when complete, so a failed export leaves the old file intact.
ExportResult ExportResults(RunView& view, const ResultList& results);
