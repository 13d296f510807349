#include "fault_plan.h"

#include "split_mix64.h"

namespace {

constexpr FaultKind kAllKinds[] = {FaultKind::Error, FaultKind::Reset, FaultKind::Silence, FaultKind::Truncate,
                                   FaultKind::Garbage};

}  // namespace

std::string_view FaultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Error:
            return "error";
        case FaultKind::Reset:
            return "reset";
        case FaultKind::Silence:
            return "silence";
        case FaultKind::Truncate:
            return "truncate";
        case FaultKind::Garbage:
            return "garbage";
        case FaultKind::None:
            break;
    }
    return "-";
}

FaultPlan::FaultPlan(std::uint64_t seed, double rate, std::vector<FaultKind> kinds)
    : m_seed(seed), m_rate(rate), m_kinds(std::move(kinds)) {}

bool FaultPlan::parseKinds(const std::string& text, std::vector<FaultKind>* kinds) {
    kinds->clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        if (item == "all") {
            for (FaultKind k : kAllKinds) kinds->push_back(k);
            continue;
        }
        bool known = false;
        for (FaultKind k : kAllKinds) {
            if (FaultName(k) == item) {
                kinds->push_back(k);
                known = true;
            }
        }
        if (!known) return false;
    }
    return true;
}

FaultKind FaultPlan::decide(std::string_view target, std::uint64_t occurrence) const {
    if (m_rate <= 0.0 || m_kinds.empty()) return FaultKind::None;
    SplitMix64 rng(MixSeeds(m_seed ^ 0x6661756c74ULL, HashText(target), occurrence));
    if (!rng.chance(m_rate)) return FaultKind::None;
    return m_kinds[static_cast<std::size_t>(rng.below(m_kinds.size()))];
}
