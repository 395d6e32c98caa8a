// One 8-point pass of the inverse DCT, the Loeffler-Ligtenberg-Moschytz factorisation in single precision,
// written once over a lane type: a float for the portable transform, a vector of floats for the x86 ones.
// Both run these operations in this order (nothing is fused), so every kernel gives the same bits. Each
// pass scales by 2 sqrt 2; the two passes of a block by 8.
#pragma once

namespace idct {

template <typename V> inline void pass(const V x[8], V y[8]) {
  V z1 = (x[2] + x[6]) * 0.541196100f;
  const V t2 = z1 - x[6] * 1.847759065f, t3 = z1 + x[2] * 0.765366865f;
  const V t0 = x[0] + x[4], t1 = x[0] - x[4];
  const V e0 = t0 + t3, e3 = t0 - t3, e1 = t1 + t2, e2 = t1 - t2;
  z1 = x[7] + x[1];
  V z2 = x[5] + x[3], z3 = x[7] + x[3], z4 = x[5] + x[1];
  const V z5 = (z3 + z4) * 1.175875602f;
  const V a = x[7] * 0.298631336f, b = x[5] * 2.053119869f, c = x[3] * 3.072711027f, d = x[1] * 1.501321110f;
  z1 = z1 * -0.899976223f;
  z2 = z2 * -2.562915448f;
  z3 = z3 * -1.961570561f + z5;
  z4 = z4 * -0.390180644f + z5;
  const V o0 = a + z1 + z3, o1 = b + z2 + z4, o2 = c + z2 + z3, o3 = d + z1 + z4;
  y[0] = e0 + o3;
  y[7] = e0 - o3;
  y[1] = e1 + o2;
  y[6] = e1 - o2;
  y[2] = e2 + o1;
  y[5] = e2 - o1;
  y[3] = e3 + o0;
  y[4] = e3 - o0;
}

// The sample of a block's output v (8 times the transform): limited to -256..255, then rounded to nearest
// with halves up, as floor(v / 8 + 0.5) on values kept positive.
constexpr float kScale = 0.125f, kLow = -256.0f, kHigh = 255.0f, kBias = 256.5f;

}  // namespace idct
