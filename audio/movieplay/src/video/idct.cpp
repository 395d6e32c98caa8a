// The inverse DCT: separable rows then columns in single precision, which stays well inside the accuracy
// the 8 x 8 IDCT of MPEG decoding is held to, and the constant block of a DC-only one.
#include <algorithm>
#include <cmath>

#include "mpeg_video.h"

namespace {

// cos(k pi / 16) for k = 0..8.
constexpr float kCos[9] = {1.0f,        0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f,
                           0.55557023f, 0.38268343f, 0.19509032f, 0.0f};

constexpr float cos16(int k) {
  k &= 31;
  if (k > 16) k = 32 - k;
  return k > 8 ? -kCos[16 - k] : kCos[k];
}

struct Basis {
  float c[8][8];  // c[u][x] = C(u) / 2 * cos((2x + 1) u pi / 16)
  constexpr Basis() : c{} {
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x) c[u][x] = (u == 0 ? 0.70710678f : 1.0f) * 0.5f * cos16((2 * x + 1) * u);
  }
};

constexpr Basis kBasis;

}  // namespace

// Rows, then columns, each as sums of basis rows scaled by a coefficient: the inner loops run along
// eight samples and vectorise, and rows without coefficients cost nothing.
void video_idct(int16_t block[64]) noexcept {
  float tmp[8][8] = {};
  for (int y = 0; y < 8; ++y) {
    const int16_t *row = block + 8 * y;
    for (int u = 0; u < 8; ++u) {
      if (row[u] == 0) continue;
      const float k = float(row[u]);
      for (int x = 0; x < 8; ++x) tmp[y][x] += k * kBasis.c[u][x];
    }
  }
  float out[8][8] = {};
  for (int v = 0; v < 8; ++v)
    for (int y = 0; y < 8; ++y) {
      const float k = kBasis.c[v][y];
      for (int x = 0; x < 8; ++x) out[y][x] += k * tmp[v][x];
    }
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Limited first, so that the rounding by truncation works on positive values only.
      const float v = std::clamp(out[y][x], -256.0f, 255.0f) + 256.5f;
      block[8 * y + x] = int16_t(int(v) - 256);
    }
}

void video_idct_dc(int16_t block[64]) noexcept {
  const int16_t v = int16_t(std::clamp((block[0] + 4) >> 3, -256, 255));
  std::fill(block, block + 64, v);
}
