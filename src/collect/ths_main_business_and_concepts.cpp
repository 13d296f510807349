#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

namespace {

// One file carries both kinds, told apart by the data number, so it never depends on the selector.
std::string MainBusinessNumber(int) {
    return "2";
}
std::string ConceptNumber(int) {
    return "3";
}

}  // namespace

void CollectThsMainBusinessAndConcepts(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {FetchMainBusinessText, MainBusinessNumber, 2, kTwoPassPausePoints});
    if (!total) return;
    run.view.refreshList();
    if (!PassTest(run, *total, 2 * *total)) return;
    if (run.stopRequested()) return EndStoppedRun(run);

    BeginRun(run, false, false);
    const auto secondTotal = WalkQuoteListPass(run, {FetchConceptText, ConceptNumber, 2, kTwoPassPausePoints});
    if (!secondTotal) return;
    FinishRun(run, 2 * *secondTotal, "［主营业务＋主题投资］数据更新完毕！");
}
