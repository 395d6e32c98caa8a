// A real FFT of any length in O(n log n), for the lengths whose factors make the general real FFT slow (odd
// lengths, which it transforms directly, and large prime factors, which its mixed-radix stages handle in
// time proportional to the factor). It writes the same packed layout.
#pragma once

namespace voiceproc {

struct Bluestein;

// Whether a length transforms faster this way than by the general real FFT.
bool bluestein_pays(int n);
// The transform's tables and work space for length n >= 2; null when memory runs out (always above
// 2^29 points).
Bluestein *bluestein_create(int n);
void bluestein_destroy(Bluestein *plan);
// n real values to their unnormalised transform, packed r0, r1, i1, ..., (for even n) r(n/2), in place.
void bluestein_forward(Bluestein *plan, float *data);
// The inverse of that layout, without the 1/n factor, in place.
void bluestein_backward(Bluestein *plan, float *data);

}  // namespace voiceproc
