#include "collect/category_table.h"
#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

void CollectThsMainBusiness(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {MainBusinessText, SelectorDataNumber, 1, kSinglePassPausePoints});
    if (!total) return;
    FinishRun(run, *total, FindCategory(2)->completionText);
}
