#include "sources/value_kind.h"

#include <array>

#include "sources/source_profile.h"

namespace {

constexpr std::array<int, kValueKinds> kReaderVersions = {
    1,  // MainBusiness
    1,  // Concepts
    1,  // Cost
    2,  // Holders: 2 keeps the report period
    2,  // NextUnlock: 2 keeps the quantity and share as numbers
    1,  // Holdings
    2,  // HolderCount: 2 keeps the period and the count as a number
};

constexpr std::array<const char*, kValueKinds> kNames = {
    "main business", "concepts", "cost", "holders", "next unlock", "holdings", "holder count",
};

constexpr std::array<const char*, kValueKinds> kPages = {
    "同花顺公司资料页面",   "同花顺概念题材页面",   "东方财富主力成本数据", "东方财富十大流通股东数据",
    "东方财富限售解禁数据", "东方财富机构持仓数据", "东方财富股东户数数据",
};

}  // namespace

const char* ValueKindName(ValueKind kind) {
    return kNames[static_cast<size_t>(kind)];
}

const char* ValueKindPage(ValueKind kind) {
    return kPages[static_cast<size_t>(kind)];
}

bool FromThsPages(ValueKind kind) {
    return kind == ValueKind::MainBusiness || kind == ValueKind::Concepts;
}

int ReaderVersion(ValueKind kind) {
    return kReaderVersions[static_cast<size_t>(kind)];
}

std::string ValueSource(const Settings& settings, ValueKind kind) {
    const bool legacy = LegacyProfile(settings);
    std::string host;
    switch (kind) {
        case ValueKind::MainBusiness:
        case ValueKind::Concepts:
            host = settings.thsF10Host;
            break;
        case ValueKind::Cost:
            host = legacy ? settings.dataApiHost : settings.datacenterHost;
            break;
        case ValueKind::Holders:
        case ValueKind::NextUnlock:
        case ValueKind::Holdings:
        case ValueKind::HolderCount:
            host = legacy ? settings.f10Host : settings.datacenterHost;
            break;
    }
    return settings.sourceProfile + " " + host;
}

ValueMarks CurrentValueMarks(const Settings& settings) {
    ValueMarks marks;
    for (int i = 0; i < kValueKinds; ++i) {
        const auto kind = static_cast<ValueKind>(i);
        marks[static_cast<size_t>(i)] = {ValueSource(settings, kind), ReaderVersion(kind)};
    }
    return marks;
}
