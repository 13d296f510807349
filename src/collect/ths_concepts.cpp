#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

std::string FetchConceptText(CollectionRun& run, const std::string& code, bool* failed) {
    std::string concepts;
    const FetchResult result =
        run.transport.get(SourceBase(run.settings.thsF10Host) + "/" + EncodeUrlComponent(code) + "/concept.html");
    if (failed) *failed = result.failed;
    RegexObject& regex = run.shared.regex3;
    regex.Search("tag=\"(.*?)\">(.*?)</a></li>", result.body);
    const int count = regex.MatchCount();
    for (int match = 1; match <= count; ++match) {
        concepts += regex.SubMatchText(match, 1);
        concepts += ',';
    }
    return concepts;
}

void CollectThsConcepts(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {FetchConceptText, SelectorDataNumber, 1, kSinglePassPausePoints});
    if (!total) return;
    FinishRun(run, *total, "概念题材数据更新完毕！");
}
