#include "sources/value_kind.h"

#include "sources/source_profile.h"

namespace {

// The storage tags are what stores already in use hold: never change or reuse one.
constexpr std::array<ValueKindEntry, kValueKinds> kKinds{{
    {
        .kind = ValueKind::MainBusiness,
        .name = "main business",
        .caption = "主营业务（同花顺公司页）",
        .page = "同花顺公司资料页面",
        .site = ValueSite::Ths,
        .readerVersion = 1,
        .currentHost = &Settings::thsF10Host,
        .legacyHost = &Settings::thsF10Host,
        .refreshDays = &Settings::mainBusinessRefreshDays,
        .storageTag = 0,
    },
    {
        .kind = ValueKind::Concepts,
        .name = "concepts",
        .caption = "概念题材（同花顺概念页）",
        .page = "同花顺概念题材页面",
        .site = ValueSite::Ths,
        .readerVersion = 1,
        .currentHost = &Settings::thsF10Host,
        .legacyHost = &Settings::thsF10Host,
        .refreshDays = &Settings::conceptRefreshDays,
        .storageTag = 1,
    },
    {
        .kind = ValueKind::Cost,
        .name = "cost",
        .caption = "主控成本（东方财富）",
        .page = "东方财富主力成本数据",
        .site = ValueSite::EastMoney,
        // One list answers every stock: asked every run.
        .readerVersion = 1,
        .currentHost = &Settings::datacenterHost,
        .legacyHost = &Settings::dataApiHost,
        .refreshDays = nullptr,
        .storageTag = 2,
    },
    {
        .kind = ValueKind::Holders,
        .name = "holders",
        .caption = "流通股东（东方财富）",
        .page = "东方财富十大流通股东数据",
        .site = ValueSite::EastMoney,
        // Reader 2 keeps the report period.
        .readerVersion = 2,
        .currentHost = &Settings::datacenterHost,
        .legacyHost = &Settings::f10Host,
        .refreshDays = &Settings::eastMoneyRefreshDays,
        .storageTag = 3,
    },
    {
        .kind = ValueKind::NextUnlock,
        .name = "next unlock",
        .caption = "限售解禁（东方财富）",
        .page = "东方财富限售解禁数据",
        .site = ValueSite::EastMoney,
        // Reader 2 keeps the quantity and share as numbers.
        .readerVersion = 2,
        .currentHost = &Settings::datacenterHost,
        .legacyHost = &Settings::f10Host,
        .refreshDays = &Settings::eastMoneyRefreshDays,
        .storageTag = 4,
    },
    {
        .kind = ValueKind::Holdings,
        .name = "holdings",
        .caption = "机构持股（东方财富）",
        .page = "东方财富机构持仓数据",
        .site = ValueSite::EastMoney,
        .readerVersion = 1,
        .currentHost = &Settings::datacenterHost,
        .legacyHost = &Settings::f10Host,
        .refreshDays = &Settings::eastMoneyRefreshDays,
        .storageTag = 5,
    },
    {
        .kind = ValueKind::HolderCount,
        .name = "holder count",
        .caption = "股东户数（东方财富）",
        .page = "东方财富股东户数数据",
        .site = ValueSite::EastMoney,
        // Reader 2 keeps the period and the count as a number.
        .readerVersion = 2,
        .currentHost = &Settings::datacenterHost,
        .legacyHost = &Settings::f10Host,
        .refreshDays = &Settings::eastMoneyRefreshDays,
        .storageTag = 6,
    },
}};

constexpr bool InEnumOrder() {
    for (size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].kind != static_cast<ValueKind>(i)) return false;
    }
    return true;
}
static_assert(InEnumOrder(), "one row per kind, in the order of ValueKind");

constexpr bool TagsUnique() {
    for (size_t i = 0; i < kKinds.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (kKinds[j].storageTag == kKinds[i].storageTag) return false;
        }
    }
    return true;
}
static_assert(TagsUnique(), "a storage tag names one kind");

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
