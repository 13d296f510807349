#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "collect/run_assembly.h"
#include "export/after_run.h"

// Several categories one after another (`run --category all`, the window's 「采集全部类别」),
// each followed by the after-run step.

struct CategoryRunsRequest {
    std::vector<int> categories;  // in the order they run
    const Settings* settings = nullptr;
    StoreUse store;
    RunHooks hooks;
    std::atomic<bool>* stop = nullptr;  // raised by the user or by a source that refuses us
    ExportShell shell = ExportShell::Console;
    std::optional<std::string> exportFolder;
    bool mergeTdx = false;
    // TDX's blocks and series from the store: once, in the after-run step of the list's last
    // category, since each writes the whole store's blocks or series whichever category ran.
    bool blocks = false;
    bool series = false;
};

// How one category of the list ended.
struct CategoryRunReport {
    int category = 0;
    int index = 0;  // 1-based place in the list
    int count = 0;  // categories in the list
    RunSummary summary;
    bool userStopped = false;              // the user stopped it: nothing followed, no category after it
    std::optional<AfterRunOutcome> after;  // the after-run step, unless refused, stopped or the store failed
};

// What the list asks of its shell, on the thread that runs the list.
class CategoryRunsShell {
public:
    virtual ~CategoryRunsShell() = default;

    // Before each category: false ends the list (the user stopped). The shell lowers a stop a
    // source raised for the run before.
    virtual bool goOn() = 0;
    // The view and the result list of the category's run; `index` of `count`, 1-based.
    virtual RunView& viewFor(int category, int index, int count) = 0;
    virtual ResultList& resultsFor(int category) = 0;
    // After a run that stopped: whether the user stopped it (a source's ban stops only its run).
    virtual bool stoppedByUser() = 0;
    // Answers for the after-run step of the category's run.
    virtual AfterRunAnswers answersFor(RunView& view) = 0;
    // The category's end, after its after-run step.
    virtual void ended(const CategoryRunReport& report) = 0;
};

// Runs the categories in order. The list ends early when the store cannot be written or the user
// stops; a refused start (another run of the category at work) goes on with the next.
std::vector<CategoryRunReport> RunCategoryList(const CategoryRunsRequest& request, CategoryRunsShell& shell);

// Every category, in the order `run --category all` takes them.
std::vector<int> AllCategories();
