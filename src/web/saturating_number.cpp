#include "web/saturating_number.h"

#include <cmath>
#include <limits>

namespace {

int clampToInt(long long value) {
    constexpr long long kLeast = std::numeric_limits<int>::min();
    constexpr long long kMost = std::numeric_limits<int>::max();
    return static_cast<int>(value < kLeast ? kLeast : value > kMost ? kMost : value);
}

}  // namespace

long long SaturatingRound(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exact as a double; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<long long>::max();
    if (value <= -kLimit) return std::numeric_limits<long long>::min();
    const double rounded = std::round(value);
    if (rounded >= kLimit) return std::numeric_limits<long long>::max();
    return static_cast<long long>(rounded);
}

int SaturatingDoubling(int value, int doublings) {
    if (value <= 0 || doublings <= 0) return value;
    long long result = value;
    for (int i = 0; i < doublings; ++i) {
        result *= 2;
        if (result >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    }
    return static_cast<int>(result);
}

int SaturatingAdd(int a, int b) {
    return clampToInt(static_cast<long long>(a) + b);
}

int SaturatingMultiply(int a, int b) {
    return clampToInt(static_cast<long long>(a) * b);
}
