#include "collect/main_force_cost.h"

#include <cmath>
#include <string_view>

#include "collect/collectors.h"
#include "collect/data_api_universe.h"
#include "collect/market_codes.h"
#include "collect/run_frame.h"
#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

// The first GBK character of a text: two bytes when the first is a lead byte.
std::string_view FirstGbkCharacter(std::string_view text) {
    if (text.empty()) return text;
    const auto lead = static_cast<unsigned char>(text[0]);
    return text.substr(0, lead >= 0x81 && lead <= 0xFE && text.size() >= 2 ? 2 : 1);
}

struct SentenceParts {
    std::string industry = Gbk("行业内:");
    std::string participation = Gbk("分, 机构参与度为:");
    std::string type = Gbk("%, 属于[");
    std::string cost1 = Gbk("], 最近1日主力成本:");
    std::string cost20 = Gbk("元, 最近20日成本");
    std::string cost60 = Gbk("元, 最近60日成本");
    std::string yuan = Gbk("元");
};

const SentenceParts& Parts() {
    static const SentenceParts parts;
    return parts;
}

}  // namespace

std::string CostSentence(const JsonDocument& document, const std::string& recordPath) {
    const SentenceParts& parts = Parts();
    const auto number = [&](const char* field) { return TextToNumber(document.GetText(recordPath + "." + field)); };
    std::string sentence = parts.industry;
    sentence += document.GetText(recordPath + ".TotalScore");
    sentence += parts.participation;
    sentence += NumberToText(RoundHalfAway(number("JGCYD") * 100, 2));
    sentence += parts.type;
    sentence += document.GetText(recordPath + ".JGCYDType");
    sentence += parts.cost1;
    sentence += FixedText(number("ZLCB"), 2);
    sentence += parts.cost20;
    sentence += FixedText(number("ZLCB20R"), 2);
    sentence += parts.cost60;
    sentence += FixedText(number("ZLCB60R"), 2);
    sentence += parts.yuan;
    return sentence;
}

std::string MainForceMarketCell(const std::string& code) {
    std::string flag = MarketFlagOfCode(code);
    if (!flag.empty()) return flag;
    switch (static_cast<int>(TextToNumber(FirstGbkCharacter(code)))) {
        case 1:
        case 5:
        case 7:
            return {};
        case 6:
        case 9:
            return "1";
        case 4:
        case 8:
            return "2";
        default:
            return "0";
    }
}

void CollectMainForceCost(CollectionRun& run) {
    BeginRun(run, true, true);
    const std::string totalText = FetchUniverseTotal(run);
    if (totalText.empty()) return ReportUniverseUnreadable(run);
    const auto names = FetchDataApiUniverse(run, totalText);
    if (!names) return ReportUniverseUnreadable(run);
    const double total = TextToNumber(totalText);
    const JsonDocument& document = run.shared.dataApiDocument;
    const std::string emptyNumber = Gbk("空值");
    run.store.clear();
    for (const std::string& name : *names) {
        if (!run.pump()) return EndStoppedRun(run);
        ++run.processed;
        const std::string record = DataApiRecordPath(name);
        std::string code = document.GetText(record + ".Code");
        std::string market = MainForceMarketCell(code);
        const int item = run.view.dataNumberItem();
        run.store.append(std::move(market), std::move(code), item == 1 ? emptyNumber : std::to_string(item),
                         CostSentence(document, record), "0.000");
        AdvanceProgress(run, total, totalText, {});
    }
    FinishRun(run, total, "主控成本数据更新完毕！");
}
