// The kernels with vector forms, per block or per pixel, in every set this processor runs (the set the
// library uses is the last), against memcpy of the same bytes. Links brisa's object code to reach them.
#include <cstring>
#include <string>
#include <vector>

#include "kernels.h"
#include "suite/cpu.h"
#include "suite_bench.h"
#include "support/kernel_support.h"

namespace {

// Times the DCT, quantize, colour conversion and down-sampling kernels of each set on buffers made
// in memory, and reports nanoseconds per block or per pixel. runnable_sets starts with the
// portable set and adds a vector set only after the processor check, since running instructions
// the processor lacks would end the program. main takes the sets in that order through inverse,
// forward and rows, and last times a block-sized memcpy as a baseline.
std::vector<const brisa_kernel_set *> runnable_sets() {
  std::vector<const brisa_kernel_set *> sets = {&brisa_portable_kernels};
#if SUITE_X86_SIMD
  if (suite::cpu::has(suite::cpu::feature::sse2)) sets.push_back(&brisa_sse2_kernels);
  if (suite::cpu::has(suite::cpu::feature::avx2)) sets.push_back(&brisa_avx2_kernels);
#endif
  return sets;
}

// At 64 coefficients of 2 bytes, 4096 blocks are 512 KiB, which the inverse kernels read and the
// memcpy baseline copies in one pass.
const int BLOCKS = 4096;

void inverse(const brisa_kernel_set *set) {
  static JSAMPLE table[bt::kRangeTableSize];
  // Apart from the range table here and dct_table on the component, the fields stay zero or null.
  // A kernel that starts to read another field needs it filled in here.
  jpeg_decompress cinfo{};
  cinfo.sample_range_limit = bt::fill_range_limit(table);
  int32_t mult[64];
  for (int i = 0; i < 64; i++) mult[i] = 8;
  jpeg_component_info comp{};
  comp.dct_table = mult;
  static JSAMPLE out[16][16 * 64];
  JSAMPROW rows[16];
  for (int i = 0; i < 16; i++) rows[i] = out[i];
  auto coefs = bt::typical_blocks(BLOCKS);
  const struct {
    const char *name;
    inverse_DCT_method_ptr fn;
  } ks[] = {
      {"islow", set->idct_islow}, {"ifast", set->idct_ifast}, {"16x16", set->idct_16x16}, {"16x8", set->idct_16x8}};
  for (auto &k : ks) {
    double s = suite_bench::seconds_per_call([&] {
      // The output column runs 0, 16, up to 47 * 16 = 752, so a result 16 samples wide ends at
      // 768, inside the 1024 samples of a row.
      for (int b = 0; b < BLOCKS; b++) k.fn(&cinfo, &comp, &coefs[b * 64], rows, (JDIMENSION)((b % 48) * 16));
      suite_bench::keep(out);
    });
    suite_bench::report((std::string("brisa kernel ") + set->name + " idct " + k.name).c_str(), s / BLOCKS * 1e9,
                        "ns/block");
  }
}

void forward(const brisa_kernel_set *set) {
  static JSAMPLE in[16][16 * 64 + 16];
  uint32_t r = 3;
  // The unsigned product wraps by definition, and the top 8 bits are taken because the low bits of
  // such a generator repeat after short periods. The fixed seed gives all sets the same samples.
  for (auto &row : in)
    for (auto &s : row) s = (JSAMPLE)((r = r * 1103515245u + 12345u) >> 24);
  JSAMPROW rows[16];
  for (int i = 0; i < 16; i++) rows[i] = in[i];
  int32_t ws[64];
  const struct {
    const char *name;
    forward_DCT_method_ptr fn;
  } ks[] = {{"islow", set->fdct_islow}, {"ifast", set->fdct_ifast}, {"16x16", set->fdct_16x16}};
  for (auto &k : ks) {
    double s = suite_bench::seconds_per_call([&] {
      for (int b = 0; b < BLOCKS; b++) {
        // The last column offset is 63 * 16 = 1008, so a 16-sample read ends at 1024 and leaves 16
        // spare samples in the row.
        k.fn(ws, rows, (JDIMENSION)((b % 64) * 16));
        suite_bench::keep(ws);
      }
    });
    suite_bench::report((std::string("brisa kernel ") + set->name + " fdct " + k.name).c_str(), s / BLOCKS * 1e9,
                        "ns/block");
  }
  brisa_divisors d;
  // The divisors run from 16 * 8 = 128 for the first coefficient to 79 * 8 = 632 for the last.
  for (int i = 0; i < 64; i++) brisa_set_divisor(&d, i, (uint32_t)(16 + i) << 3);
  JCOEF q[64];
  double s = suite_bench::seconds_per_call([&] {
    for (int b = 0; b < BLOCKS; b++) {
      // Changing one value per call keeps the input from being constant. After 64 calls nothing of
      // the last transform's output is left in ws.
      ws[b % 64] = b;
      set->quantize(ws, &d, q);
      suite_bench::keep(q);
    }
  });
  suite_bench::report((std::string("brisa kernel ") + set->name + " quantize").c_str(), s / BLOCKS * 1e9, "ns/block");
}

void rows(const brisa_kernel_set *set) {
  const JDIMENSION n = 2048;
  std::vector<JSAMPLE> a(3 * n), b(n), c(n), d(n);
  for (size_t i = 0; i < a.size(); i++) a[i] = (JSAMPLE)(i * 37);
  auto per_pixel = [&](const char *what, auto fn) {
    double s = suite_bench::seconds_per_call([&] {
      fn();
      suite_bench::keep(a);
      suite_bench::keep(b);
    });
    suite_bench::report((std::string("brisa kernel ") + set->name + " " + what).c_str(), s / n * 1e9, "ns/pixel");
  };
  // These runs share their buffers, and the first one overwrites the pattern in a, so changing
  // their order changes what the later ones read.
  per_pixel("YCbCr to RGB", [&] { set->ycc_rgb(b.data(), c.data(), d.data(), a.data(), n); });
  per_pixel("RGB to YCbCr", [&] { set->rgb_ycc(a.data(), b.data(), c.data(), d.data(), n); });
  per_pixel("h2v2 down-sampling (output)", [&] { set->h2v2_downsample(a.data(), a.data() + n, b.data(), n / 2); });
}

}  // namespace

int main() {
  for (const auto *set : runnable_sets()) {
    inverse(set);
    forward(set);
    rows(set);
  }
  std::vector<JCOEF> src(64 * BLOCKS), dst(64 * BLOCKS);
  double s = suite_bench::seconds_per_call([&] {
    // Copying block by block includes the cost of a call per block, as the kernel timings do. The
    // vectors were zero-filled beforehand, so their pages are already mapped.
    for (int b = 0; b < BLOCKS; b++) memcpy(&dst[b * 64], &src[b * 64], 128);
    suite_bench::keep(dst);
  });
  suite_bench::report("brisa kernel memcpy of a coefficient block", s / BLOCKS * 1e9, "ns/block");
  return 0;
}
