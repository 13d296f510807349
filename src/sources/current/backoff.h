#pragma once

// The wait before retry `n` (0-based): `firstMs` doubled n times, saturating at the int range
// instead of overflowing, never negative.
int DoubledWait(int firstMs, int n);
