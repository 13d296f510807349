#include "sources/value_kind.h"

#include "sources/source_profile.h"

namespace {

constexpr std::array<ValueKindEntry, kValueKinds> kKinds{{
    {ValueKind::MainBusiness, "main business", "主营业务（同花顺公司页）", "同花顺公司资料页面", ValueSite::Ths, true,
     1, &Settings::thsF10Host, &Settings::thsF10Host, &Settings::mainBusinessRefreshDays, 0},
    {ValueKind::Concepts, "concepts", "概念题材（同花顺概念页）", "同花顺概念题材页面", ValueSite::Ths, true, 1,
     &Settings::thsF10Host, &Settings::thsF10Host, &Settings::conceptRefreshDays, 1},
    // One list answers every stock: asked every run.
    {ValueKind::Cost, "cost", "主控成本（东方财富）", "东方财富主力成本数据", ValueSite::EastMoney, false, 1,
     &Settings::datacenterHost, &Settings::dataApiHost, nullptr, 2},
    // Reader 2 keeps the report period.
    {ValueKind::Holders, "holders", "流通股东（东方财富）", "东方财富十大流通股东数据", ValueSite::EastMoney, false, 2,
     &Settings::datacenterHost, &Settings::f10Host, &Settings::eastMoneyRefreshDays, 3},
    // Reader 2 keeps the quantity and share as numbers.
    {ValueKind::NextUnlock, "next unlock", "限售解禁（东方财富）", "东方财富限售解禁数据", ValueSite::EastMoney, false,
     2, &Settings::datacenterHost, &Settings::f10Host, &Settings::eastMoneyRefreshDays, 4},
    {ValueKind::Holdings, "holdings", "机构持股（东方财富）", "东方财富机构持仓数据", ValueSite::EastMoney, false, 1,
     &Settings::datacenterHost, &Settings::f10Host, &Settings::eastMoneyRefreshDays, 5},
    // Reader 2 keeps the period and the count as a number.
    {ValueKind::HolderCount, "holder count", "股东户数（东方财富）", "东方财富股东户数数据", ValueSite::EastMoney,
     false, 2, &Settings::datacenterHost, &Settings::f10Host, &Settings::eastMoneyRefreshDays, 6},
}};

static_assert([] {
    for (size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].kind != static_cast<ValueKind>(i)) return false;  // in enum order
        for (size_t j = 0; j < i; ++j) {
            if (kKinds[j].storageTag == kKinds[i].storageTag) return false;  // tags unique
        }
        if (kKinds[i].currentHost == nullptr || kKinds[i].legacyHost == nullptr) return false;
    }
    return true;
}());

}  // namespace

std::span<const ValueKindEntry> ValueKinds() {
    return kKinds;
}

const ValueKindEntry& KindEntry(ValueKind kind) {
    return kKinds[static_cast<size_t>(kind)];
}

std::optional<ValueKind> KindOfStorageTag(std::int64_t tag) {
    for (const ValueKindEntry& entry : kKinds) {
        if (entry.storageTag == tag) return entry.kind;
    }
    return std::nullopt;
}

std::string ValueSource(const Settings& settings, ValueKind kind) {
    const ValueKindEntry& entry = KindEntry(kind);
    return settings.sourceProfile + " " + settings.*(LegacyProfile(settings) ? entry.legacyHost : entry.currentHost);
}

int RefreshDays(const Settings& settings, ValueKind kind) {
    const ValueKindEntry& entry = KindEntry(kind);
    return entry.refreshDays == nullptr ? 0 : settings.*entry.refreshDays;
}

ValueMark CurrentValueMark(const Settings& settings, ValueKind kind) {
    return {ValueSource(settings, kind), KindEntry(kind).readerVersion};
}

ValueMarks CurrentValueMarks(const Settings& settings) {
    ValueMarks marks;
    for (const ValueKindEntry& entry : kKinds) {
        marks[static_cast<size_t>(entry.kind)] = CurrentValueMark(settings, entry.kind);
    }
    return marks;
}
