#include "sources/current/backoff.h"

#include <limits>

int DoubledWait(int firstMs, int n) {
    constexpr int kMax = std::numeric_limits<int>::max();
    long long wait = firstMs < 0 ? 0 : firstMs;
    for (int i = 0; i < n && wait < kMax; ++i) wait *= 2;
    return wait > kMax ? kMax : static_cast<int>(wait);
}
