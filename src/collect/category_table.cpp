#include "collect/category_table.h"

#include "web/gbk_codec.h"

namespace {

// The number cell's header where a category's numbers are no more than that.
constexpr const char* kNumberHeader = "数值";

// The THS pause points: 1000 to 5000 for one pass, 1000 to 8000 over both passes of category 1.
constexpr int kSinglePassPausePoints[] = {1000, 2000, 3000, 4000, 5000};
constexpr int kTwoPassPausePoints[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};

constexpr PassEntry kMainBusiness{ValueKind::MainBusiness, UniverseKind::QuoteList};
constexpr PassEntry kConcepts{ValueKind::Concepts, UniverseKind::QuoteList};

constexpr PassEntry EastMoney(ValueKind kind) {
    return {kind, UniverseKind::DataApiList};
}

constexpr CategoryEntry F10(int number, const char* caption, const char* file, int first, int last, ValueKind kind,
                            const char* completion, const char* textHeader, const char* numberHeader = kNumberHeader) {
    return {number,     caption,
            file,       DataNumberRule::Rows,
            first,      last,
            2,          {EastMoney(kind), EastMoney(kind)},
            {},         CategoryInput::PerStock,
            true,       completion,
            textHeader, numberHeader};
}

// Category 9 reads the histories of the other kinds, not one kind per pass.
constexpr PassEntry kFromHistory{ValueKind::Concepts, UniverseKind::QuoteList};

constexpr std::array<CategoryEntry, 9> kCategories{{
    {1,
     "同花顺 - 主营概念",
     "主营业务＋概念题材.txt",
     DataNumberRule::PassNumber,
     2,
     3,
     2,
     {kMainBusiness, kConcepts},
     kTwoPassPausePoints,
     CategoryInput::PerStock,
     false,
     "［主营业务＋主题投资］数据更新完毕！",
     "主营业务／概念题材",
     kNumberHeader},
    {2,
     "同花顺 - 主营业务",
     "主营业务.txt",
     DataNumberRule::Selector,
     0,
     0,
     1,
     {kMainBusiness, kMainBusiness},
     kSinglePassPausePoints,
     CategoryInput::PerStock,
     false,
     "主营业务数据更新完毕！",
     "主营业务",
     kNumberHeader},
    {3,
     "同花顺 - 概念题材",
     "概念题材.txt",
     DataNumberRule::Selector,
     0,
     0,
     1,
     {kConcepts, kConcepts},
     kSinglePassPausePoints,
     CategoryInput::PerStock,
     false,
     "概念题材数据更新完毕！",
     "概念题材",
     kNumberHeader},
    // One list answers every stock, so its values are never taken from the store.
    {4,
     "东  财 - 主控成本",
     "主控成本.txt",
     DataNumberRule::Selector,
     0,
     0,
     1,
     {PassEntry{ValueKind::Cost, UniverseKind::DataApiList}, PassEntry{ValueKind::Cost, UniverseKind::DataApiList}},
     {},
     CategoryInput::OneList,
     false,
     "主控成本数据更新完毕！",
     "主控成本",
     kNumberHeader},
    // Ten holders in each pass of category 5; two rows in each pass of the others.
    F10(5, "东  财 - 流通股东", "流通股东.txt", 201, 220, ValueKind::Holders, "流通股东数据更新完毕！",
        "股东名称／持股变动", "持股／占比"),
    F10(6, "东  财 - 限售解禁", "限售解禁.txt", 221, 224, ValueKind::NextUnlock, "限售解禁数据更新完毕！",
        "解禁日期、数量、占比、类型"),
    F10(7, "东  财 - 机构持股", "机构持股.txt", 225, 228, ValueKind::Holdings, "机构持股数据更新完毕！", "机构持股"),
    F10(8, "东  财 - 股东户数", "股东户数.txt", 229, 232, ValueKind::HolderCount, "股东人数数据更新完毕！", "股东户数"),
    // What changed lately, written from the store alone; the data numbers follow the setting.
    {9,
     "变动 - 近期变化",
     "近期变化.txt",
     DataNumberRule::Rows,
     233,
     238,
     1,
     {kFromHistory, kFromHistory},
     {},
     CategoryInput::History,
     false,
     "近期变化数据更新完毕！",
     "近期变化",
     kNumberHeader,
     &Settings::changeFirstDataNumber,
     true},
}};

static_assert([] {
    for (size_t i = 0; i < kCategories.size(); ++i) {
        const CategoryEntry& entry = kCategories[i];
        if (entry.number != static_cast<int>(i) + 1 || entry.passes < 1 || entry.passes > 2) return false;
        if (entry.input != CategoryInput::PerStock && entry.passes != 1) return false;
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

std::pair<int, int> DataNumberRange(const CategoryEntry& entry, const Settings& settings) {
    if (entry.firstDataNumberSetting == nullptr) return {entry.firstDataNumber, entry.lastDataNumber};
    const int first = settings.*entry.firstDataNumberSetting;
    return {first, first + entry.lastDataNumber - entry.firstDataNumber};
}

bool UsesDataNumberSelector(int number) {
    const CategoryEntry* entry = FindCategory(number);
    return entry != nullptr && entry->dataNumbers == DataNumberRule::Selector;
}

std::string SelectorDataNumber(int item) {
    return item == 1 ? Gbk("空值") : std::to_string(item);
}

std::optional<std::string> PassDataNumber(const CategoryEntry& entry, int pass, int selectorItem) {
    switch (entry.dataNumbers) {
        case DataNumberRule::Selector:
            return SelectorDataNumber(selectorItem);
        case DataNumberRule::PassNumber:
            // One file carries both kinds, told apart by the data number, whatever the selector holds.
            return std::to_string(pass == 1 ? entry.firstDataNumber : entry.lastDataNumber);
        case DataNumberRule::Rows:
            break;
    }
    return std::nullopt;
}

std::vector<int> CategoriesInRunOrder() {
    std::vector<int> order;
    for (const bool last : {false, true}) {
        for (const CategoryEntry& category : kCategories) {
            if (category.runsLast == last) order.push_back(category.number);
        }
    }
    return order;
}
