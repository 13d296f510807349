#include "collect/category_table.h"
#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

namespace {

// One file carries both kinds, told apart by the data number, so it never depends on the selector.
std::string MainBusinessNumber(int) {
    return std::to_string(FindCategory(1)->firstDataNumber);
}
std::string ConceptNumber(int) {
    return std::to_string(FindCategory(1)->lastDataNumber);
}

}  // namespace

void CollectThsMainBusinessAndConcepts(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {MainBusinessText, MainBusinessNumber, 2, kTwoPassPausePoints});
    if (!total) return;
    run.view.refreshList();
    if (!PassTest(run, *total, 2 * *total)) return;
    if (run.stopRequested()) return EndStoppedRun(run);

    BeginRun(run, false, false);
    const auto secondTotal = WalkQuoteListPass(run, {ConceptText, ConceptNumber, 2, kTwoPassPausePoints});
    if (!secondTotal) return;
    FinishRun(run, 2 * *secondTotal, FindCategory(1)->completionText);
}
