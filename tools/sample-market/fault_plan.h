#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What goes wrong with a per-stock request.
enum class FaultKind { None, Error, Reset, Silence, Truncate, Garbage };

std::string_view FaultName(FaultKind kind);  // "error", ..., "-" for none

// Chooses the faulted requests: a share `rate` of them, the kinds in equal parts. The choice
// depends only on the seed, the request target and how often that target was asked for, so a
// run meets the same faults however its requests interleave with others.
class FaultPlan {
public:
    FaultPlan() = default;
    FaultPlan(std::uint64_t seed, double rate, std::vector<FaultKind> kinds);

    // "error,reset,silence,truncate,garbage" or "all"; false on an unknown kind.
    static bool parseKinds(const std::string& text, std::vector<FaultKind>* kinds);

    FaultKind decide(std::string_view target, std::uint64_t occurrence) const;

private:
    std::uint64_t m_seed = 0;
    double m_rate = 0.0;
    std::vector<FaultKind> m_kinds;
};
