#pragma once

#include <string>

#include "collect/category_table.h"
#include "collect/collection_run.h"

// Who decides when an export would lose data: the window has someone to ask, the console has not.
enum class ExportShell { Window, Console };

// Whether a category's file may be written after a run, before any byte of it is.
struct ExportDecision {
    enum class Verdict {
        Write,   // nothing there is lost
        Ask,     // the file there has existingLines lines, more than the export brings
        Refuse,  // the run collected nothing: the console never exports it
        Quiet,   // the changes category found nothing new: no file is written, the one there stays
    };
    Verdict verdict = Verdict::Write;
    bool nothingCollected = false;  // the run collected nothing; the window then weighs the file against no lines
    bool siteChanged = false;       // the run stopped for a changed site: the console never exports it
    bool fileThere = false;         // a readable file is at the path
    int existingLines = 0;          // lines of the file there; 0 when there is none
};

// Writing `rows` lines to the category's file at `path` (UTF-8) after a run that ended `end`.
// The shells differ on purpose. The window asks before it replaces a fuller file, counting a
// run that collected nothing (RunEnd::NothingCollected) as bringing no lines. The console, with
// nobody to ask, refuses to export a run that collected nothing or could not read its stock list,
// and turns "ask" into a refusal of its own (exit status 3).
// The changes category (written from the store's history) never asks: fewer changes than last
// time is a quiet day, not a lost run.
ExportDecision DecideExport(ExportShell shell, const CategoryEntry& category, const std::string& path, int rows,
                            RunEnd end);
