#include "collect/category_table.h"

#include "collect/collectors.h"

namespace {

constexpr std::array<CategoryEntry, 8> kCategories{{
    {1, "同花顺 - 主营概念", "主营业务＋概念题材.txt", false, 2, 3, 2,
     kNeedQuoteList | kNeedMainBusiness | kNeedConcepts, "［主营业务＋主题投资］数据更新完毕！",
     CollectThsMainBusinessAndConcepts},
    {2, "同花顺 - 主营业务", "主营业务.txt", true, 0, 0, 1, kNeedQuoteList | kNeedMainBusiness,
     "主营业务数据更新完毕！", CollectThsMainBusiness},
    {3, "同花顺 - 概念题材", "概念题材.txt", true, 0, 0, 1, kNeedQuoteList | kNeedConcepts, "概念题材数据更新完毕！",
     CollectThsConcepts},
    {4, "东  财 - 主控成本", "主控成本.txt", true, 0, 0, 1, kNeedCostList, "主控成本数据更新完毕！",
     CollectMainForceCost},
    {5, "东  财 - 流通股东", "流通股东.txt", false, 201, 220, 2, kNeedDataApiList | kNeedHolders,
     "流通股东数据更新完毕！", CollectCirculatingShareholders},
    {6, "东  财 - 限售解禁", "限售解禁.txt", false, 221, 224, 2, kNeedDataApiList | kNeedNextUnlock,
     "限售解禁数据更新完毕！", CollectRestrictedUnlocks},
    {7, "东  财 - 机构持股", "机构持股.txt", false, 225, 228, 2, kNeedDataApiList | kNeedHoldings,
     "机构持股数据更新完毕！", CollectInstitutionalHoldings},
    {8, "东  财 - 股东户数", "股东户数.txt", false, 229, 232, 2, kNeedDataApiList | kNeedHolderCount,
     "股东人数数据更新完毕！", CollectShareholderCount},
}};

static_assert([] {
    for (size_t i = 0; i < kCategories.size(); ++i) {
        if (kCategories[i].number != static_cast<int>(i) + 1) return false;
    }
    return true;
}());

}  // namespace

std::span<const CategoryEntry> Categories() {
    return kCategories;
}

const CategoryEntry* FindCategory(int number) {
    if (number < 1 || number > static_cast<int>(kCategories.size())) return nullptr;
    return &kCategories[static_cast<size_t>(number - 1)];
}

bool UsesDataNumberSelector(int number) {
    const CategoryEntry* entry = FindCategory(number);
    return entry != nullptr && entry->selectorDataNumber;
}
