#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "collect/result_list.h"
#include "export/after_run.h"

class DurableStore;

// The options of the two commands that write categories out, run and export: the categories, the
// data number, the export folder, the TDX steps and the log, with what they need before the work.
struct CategoryOptions {
    std::string categories;
    std::vector<int> categoryList;  // set by parseList()
    int dataNumber = 1;
    std::optional<std::string> exportDir;
    std::string exportFolder;  // set by prepare(): exportDir made absolute
    bool tdx = false;
    bool blocks = false;
    bool series = false;
    bool remove = false;  // export only
    bool log = false;

    // --category (required for a run) to --log.
    void addTo(CLI::App& command, bool categoryRequired);
    // The list of --category, or the usage error that names it.
    Expected<void> parseList();
    // Opens the log (--log), checks the export folder and the TDX folder.
    Expected<void> prepare(const Settings& settings, CommandContext& context);
};

// The CATEGORIES of --category: "all", or numbers and ranges joined by commas ("1,4-8"), in the
// order given, each once. Empty for anything else.
std::vector<int> ParseCategories(const std::string& text);

// What the after-run step did, as the console says it on `out`; the exit status of the category.
int AfterRunStatus(const AfterRunOutcome& outcome, RunEnd end, std::ostream& out);

// --blocks and --series from the store into TDX, each its own step with its own message: one that
// fails makes the status 1 and leaves the other steps and the run's own status alone.
int TdxSteps(const CategoryOptions& options, const Settings& settings, DurableStore& store, const RunHooks& hooks,
             std::ostream& out);
