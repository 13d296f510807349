#include "collect/collectors.h"
#include "collect/quote_list_walk.h"
#include "collect/run_frame.h"

std::string FetchMainBusinessText(CollectionRun& run, const std::string& code, bool* failed) {
    const FetchResult result =
        run.transport.get(SourceBase(run.settings.thsF10Host) + "/" + EncodeUrlComponent(code) + "/company.html");
    if (failed) *failed = result.failed;
    // THS pages arrive as GBK, which is what the cells hold: no conversion.
    RegexObject& regex = run.shared.regex2;
    regex.Search("\\<span>(.*?)\\</span>", result.body);
    return regex.SubMatchText(6, 1);
}

void CollectThsMainBusiness(CollectionRun& run) {
    BeginRun(run, true, true);
    const auto total = WalkQuoteListPass(run, {FetchMainBusinessText, SelectorDataNumber, 1, kSinglePassPausePoints});
    if (!total) return;
    FinishRun(run, *total, "主营业务数据更新完毕！");
}
