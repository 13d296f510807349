#include "export/category_runs.h"

std::vector<int> AllCategories() {
    return CategoriesInRunOrder();
}

std::vector<CategoryRunReport> RunCategoryList(const CategoryRunsRequest& request, CategoryRunsShell& shell) {
    std::vector<CategoryRunReport> reports;
    const int count = static_cast<int>(request.categories.size());
    for (int i = 0; i < count; ++i) {
        if (!shell.goOn()) break;
        CategoryRunReport report;
        report.category = request.categories[static_cast<size_t>(i)];
        report.index = i + 1;
        report.count = count;
        RunView& view = shell.viewFor(report.category, report.index, count);
        ResultList& results = shell.resultsFor(report.category);
        report.summary =
            RunSelectedCategory(view, results, *request.settings, request.stop, request.hooks, request.store);
        if (report.summary.storeFailed || report.summary.refused) {
            shell.ended(report);
            reports.push_back(report);
            // The next category would fail the same way: the list ends with the store's one message.
            if (report.summary.storeFailed) break;
            continue;
        }
        if (report.summary.end == RunEnd::Stopped && shell.stoppedByUser()) {
            report.userStopped = true;
            shell.ended(report);
            reports.push_back(report);
            break;
        }
        AfterRunRequest after;
        after.category = FindCategory(report.category);
        after.dataNumberItem = view.dataNumberItem();
        after.end = report.summary.end;
        after.results = &results;
        after.settings = request.settings;
        after.now = StoreNow(request.hooks);
        after.shell = request.shell;
        after.exportFolder = request.exportFolder;
        after.mergeTdx = request.mergeTdx;
        if (report.index == count) {
            after.blocks = request.blocks;
            after.series = request.series;
            after.store = request.store.store;
            after.today = RunToday(request.hooks);
            after.tdxRunning = request.hooks.tdxRunning;
        }
        report.after = RunAfterRun(after, shell.answersFor(view));
        shell.ended(report);
        reports.push_back(report);
    }
    return reports;
}
