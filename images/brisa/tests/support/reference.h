// Test-side reconstruction written from the definitions: the inverse DCT of a block by its defining
// formula in double precision, pixel replication, and the JFIF YCbCr-to-RGB equations with the codec's
// fixed-point tables.
#pragma once

#include <cstdint>
#include <vector>

#include "jpeg_support.h"

namespace bt {

// sample(y, x) = 128 + 1/8 sum_{v < min(H,8), u < min(W,8)} a(v) a(u) D[v][u] cos((2y+1)v pi/2H) cos((2x+1)u pi/2W),
// unrounded; D is coefficient times quantiser, natural order.
void reference_idct(const int16_t *coef, const uint16_t *quant, int W, int H, double *out);
uint8_t clamp_round(double v);

// Reconstructs the decoded image from a file's own coefficients: each component at the block size the
// decoder uses with fancy upsampling (powers of two absorbed by the transform), replicated for the rest,
// then converted with the JFIF tables. Output: RGB for 3 components, gray for 1 (or luma when gray_only).
Image reconstruct(const Coefficients &coefs, bool gray_only);

}  // namespace bt
