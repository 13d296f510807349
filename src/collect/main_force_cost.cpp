#include "collect/main_force_cost.h"

#include "web/gbk_codec.h"
#include "web/text_number.h"

namespace {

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

std::string CostSentence(const CostRecord& record) {
    const SentenceParts& parts = Parts();
    std::string sentence = parts.industry;
    sentence += record.totalScore;
    sentence += parts.participation;
    sentence += NumberToText(RoundHalfAway(record.orgParticipation * 100, 2));
    sentence += parts.type;
    sentence += record.controlClass;
    sentence += parts.cost1;
    sentence += FixedText(record.cost1, 2);
    sentence += parts.cost20;
    sentence += FixedText(record.cost20, 2);
    sentence += parts.cost60;
    sentence += FixedText(record.cost60, 2);
    sentence += parts.yuan;
    return sentence;
}
