// The inverse DCT: the separable fast factorisation in single precision (rows, then columns), which stays
// well inside the accuracy MPEG decoding is held to, and the constant block of a DC-only one. The vector
// forms in x86/ run the same operations, so every build gives the same samples; the kernel is chosen once,
// when the library is loaded.
#include <algorithm>

#include "idct_pass.h"
#include "mpeg_video.h"
#include "suite/cpu.h"

namespace {

// Rows of the block into ws; a row without AC coefficients gives its DC in every place, as the pass would.
void rows_pass(const int16_t block[64], float ws[64]) {
  for (int y = 0; y < 8; ++y) {
    const int16_t *row = block + 8 * y;
    if ((row[1] | row[2] | row[3] | row[4] | row[5] | row[6] | row[7]) == 0) {
      std::fill(ws + 8 * y, ws + 8 * y + 8, float(row[0]));
      continue;
    }
    float x[8];
    for (int u = 0; u < 8; ++u) x[u] = float(row[u]);
    idct::pass(x, ws + 8 * y);
  }
}

// The columns of ws, each output handed to `store` with its raster index.
template <typename Store> void columns_pass(const float ws[64], Store store) {
  for (int x = 0; x < 8; ++x) {
    float in[8], out[8];
    for (int y = 0; y < 8; ++y) in[y] = ws[8 * y + x];
    idct::pass(in, out);
    for (int y = 0; y < 8; ++y) store(8 * y + x, out[y]);
  }
}

void idct_portable(int16_t block[64]) noexcept {
  float ws[64];
  rows_pass(block, ws);
  columns_pass(ws, [block](int i, float v) {
    block[i] = int16_t(int(std::clamp(v * idct::kScale, idct::kLow, idct::kHigh) + idct::kBias) - 256);
  });
}

using IdctKernel = void (*)(int16_t *) noexcept;

IdctKernel choose_idct() {
#if SUITE_X86_SIMD
  // This runs among the load-time initialisers, possibly before the processor's features are known.
  __builtin_cpu_init();
  if (suite::cpu::has(suite::cpu::feature::avx2)) return video_idct_avx2;
  if (suite::cpu::has(suite::cpu::feature::sse2)) return video_idct_sse2;
#endif
  return idct_portable;
}

const IdctKernel kIdct = choose_idct();

}  // namespace

void video_idct(int16_t block[64]) noexcept { kIdct(block); }

void video_idct_portable(int16_t block[64]) noexcept { idct_portable(block); }

void video_idct_exact(int16_t block[64]) noexcept {
  float ws[64];
  rows_pass(block, ws);
  columns_pass(ws, [block](int i, float v) {
    const float s = v * idct::kScale;
    const float r = s < 0 ? s - 0.5f : s + 0.5f;
    block[i] = int16_t(std::clamp(int(r), -32768, 32767));
  });
}

void video_idct_dc(int16_t block[64]) noexcept {
  const int16_t v = int16_t(std::clamp((block[0] + 4) >> 3, -256, 255));
  std::fill(block, block + 64, v);
}
