/*
 * Computes decoded pixels from coefficients in double precision. reconstruct sends each
 * component's blocks through reference_idct, rounds once with clamp_round, repeats samples up to
 * the image size and then converts the colours. A component subsampled by two is enlarged inside
 * the transform, by evaluating the cosines at 16 points instead of 8; only what is left over is
 * replicated.
 */
#include "reference.h"

#include <cmath>

namespace bt {

void reference_idct(const int16_t *coef, const uint16_t *quant, int W, int H, double *out) {
  // Separable evaluation of the same double sum: rows of cosines first, then columns.
  int ku = W < 8 ? W : 8, kv = H < 8 ? H : 8;
  // Sized for outputs of at most 16 by 16, so W and H must not exceed 16. Below 8, the higher
  // frequencies are dropped.
  double cu[16][8], cv[16][8];
  for (int x = 0; x < W; x++)
    for (int u = 0; u < ku; u++) cu[x][u] = (u ? std::sqrt(2.0) : 1.0) * std::cos((2 * x + 1) * u * M_PI / (2.0 * W));
  for (int y = 0; y < H; y++)
    for (int v = 0; v < kv; v++) cv[y][v] = (v ? std::sqrt(2.0) : 1.0) * std::cos((2 * y + 1) * v * M_PI / (2.0 * H));
  double rows[8][16];
  for (int v = 0; v < kv; v++)
    for (int x = 0; x < W; x++) {
      double s = 0;
      for (int u = 0; u < ku; u++) s += (double)coef[v * 8 + u] * quant[v * 8 + u] * cu[x][u];
      rows[v][x] = s;
    }
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double s = 0;
      for (int v = 0; v < kv; v++) s += cv[y][v] * rows[v][x];
      out[y * W + x] = 128.0 + s / 8.0;
    }
}

uint8_t clamp_round(double v) {
  // Halves round up: 2.5 gives 3 and -0.5 gives 0. Clamping comes before the cast, as an
  // out-of-range double has no defined uint8_t value.
  double r = std::floor(v + 0.5);
  return (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
}

static int scaled_size(int max_factor, int factor) {
  // The loop can double only once, so the answer is 8 or 16. With a maximum of 2, factor 1 gives
  // 16 and factor 2 gives 8.
  int s = 1;
  while (8 * s <= 8 && max_factor % (factor * s * 2) == 0) s *= 2;
  return 8 * s;
}

Image reconstruct(const Coefficients &c, bool gray_only) {
  int n = gray_only ? 1 : (int)c.components.size();
  std::vector<std::vector<uint8_t>> planes(n);
  uint32_t W = c.width, H = c.height;
  for (int ci = 0; ci < n; ci++) {
    const auto &comp = c.components[ci];
    int bw = scaled_size(c.max_h, comp.h), bh = scaled_size(c.max_v, comp.v);
    if (bw > 2 * bh) bw = 2 * bh;
    if (bh > 2 * bw) bh = 2 * bw;
    uint32_t pw = comp.width_in_blocks * bw, ph = comp.height_in_blocks * bh;
    std::vector<uint8_t> plane((size_t)pw * ph);
    std::vector<double> block(bw * bh);
    for (uint32_t by = 0; by < comp.height_in_blocks; by++)
      for (uint32_t bx = 0; bx < comp.width_in_blocks; bx++) {
        reference_idct(comp.block(by, bx), comp.quant, bw, bh, block.data());
        for (int y = 0; y < bh; y++)
          for (int x = 0; x < bw; x++) plane[(size_t)(by * bh + y) * pw + bx * bw + x] = clamp_round(block[y * bw + x]);
      }
    // Replicate to full size what the transform did not enlarge.
    int hin = comp.h * bw / 8, vin = comp.v * bh / 8;
    // For a maximum of 4 and a factor of 1, the transform gives 16 samples, hin is 2 and each
    // sample is still repeated twice.
    int hx = c.max_h / hin, vx = c.max_v / vin;
    std::vector<uint8_t> full((size_t)W * H);
    for (uint32_t y = 0; y < H; y++)
      for (uint32_t x = 0; x < W; x++) full[(size_t)y * W + x] = plane[(size_t)(y / vx) * pw + x / hx];
    planes[ci] = std::move(full);
  }
  Image img;
  img.width = W;
  img.height = H;
  if (n == 1) {
    img.components = 1;
    img.pixels = planes[0];
    return img;
  }
  img.components = 3;
  img.pixels.resize((size_t)W * H * 3);
  auto clamp = [](int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (size_t i = 0; i < (size_t)W * H; i++) {
    // Reads planes 0 to 2, so a file with more than one component needs at least three.
    int y = planes[0][i], cb = planes[1][i] - 128, cr = planes[2][i] - 128;
    if (c.color_space == JCS_RGB) {
      img.pixels[i * 3] = planes[0][i];
      img.pixels[i * 3 + 1] = planes[1][i];
      img.pixels[i * 3 + 2] = planes[2][i];
      continue;
    }
    // Fixed point with 16 fraction bits, where 32768 adds the rounding half. For y = 128 and cr =
    // 127 the term is 178, and 306 clamps to 255.
    int r = y + ((91881 * cr + 32768) >> 16);
    // Both products are summed before the single shift, so green is rounded once.
    int g = y + ((-22554 * cb + 32768 - 46802 * cr) >> 16);
    int b = y + ((116130 * cb + 32768) >> 16);
    img.pixels[i * 3] = clamp(r);
    img.pixels[i * 3 + 1] = clamp(g);
    img.pixels[i * 3 + 2] = clamp(b);
  }
  return img;
}

}  // namespace bt
