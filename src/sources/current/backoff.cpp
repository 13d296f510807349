#include "sources/current/backoff.h"

#include <algorithm>

#include "web/saturating_number.h"

int DoubledWait(int firstMs, int n) {
    return SaturatingDoubling(std::max(firstMs, 0), n);
}
