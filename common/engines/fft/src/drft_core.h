// The real FFT of any length, built into lossycodec and into voiceproc; each library exports it under its own
// names (drft_* and spx_drft_*), so the code here has no exported name of its own.
#pragma once

#include <cstdint>

namespace drft_core {

// The layout of both libraries' records: the transform length, the trigonometric cache (3n floats: n of work
// space, then cos and sin of 2 pi k / n) and the factor list (32 ints).
struct record {
  int32_t n;
  float *trigcache;
  int32_t *splitcache;
};

// Fills the record for length n; on allocation failure (or n < 1) it is left zeroed, and transforms do nothing.
void init(record *l, int n);
// Frees both caches; the fields keep their values.
void release(record *l);
// n real values to their unnormalised transform, packed r0, r1, i1, ..., (for even n) r(n/2).
void forward(record *l, float *data);
// The inverse of that layout without the 1/n factor.
void backward(record *l, float *data);

}  // namespace drft_core
