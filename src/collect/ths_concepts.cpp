#include "collect/category_table.h"
#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

void CollectThsConcepts(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {ConceptText, SelectorDataNumber, 1, kSinglePassPausePoints});
    if (!total) return;
    FinishRun(run, *total, FindCategory(3)->completionText);
}
