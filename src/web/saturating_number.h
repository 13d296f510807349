#pragma once

#include <cstdint>

// Arithmetic on numbers from the wire and from the settings, which may be anything: each
// result clamps to the range of its type instead of overflowing (undefined behaviour).

// The nearest whole number, halves away from zero; NaN gives 0, beyond the range its end.
long long SaturatingRound(double value);

// value · 2^doublings, at most INT_MAX (a doubling backoff); a negative value or count gives value.
int SaturatingDoubling(int value, int doublings);

// a + b and a · b, clamped to the range of int.
int SaturatingAdd(int a, int b);
int SaturatingMultiply(int a, int b);
