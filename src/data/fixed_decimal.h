#pragma once
// How a number is written in a numeric cell of some decimals, for code that
// must know the cell's value without writing it (what a reader finds there).

namespace demovia {

// v times 10^decimals rounded to a whole number exactly as the writer rounds
// it (ties to even on the exact value); false beyond the range where that is
// exact (decimals outside 0..15, or a product of 4e15 or more).
bool scaledToDecimals(double v, int decimals, long long& whole);

} // namespace demovia
