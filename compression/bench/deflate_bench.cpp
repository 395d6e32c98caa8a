// Speed of deflate on text per level with the compression ratio and output size, on filtered image rows as
// an image codec hands them over, and the cost of setting up and ending, and of resetting, a compressor for
// a small stream.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "release_notes.h"
#include "squeeze.h"
#include "suite_bench.h"

namespace {

using bytes = std::vector<uint8_t>;

// A photo-like RGBA picture (smooth gradients with a little noise), each row put through whichever of the
// Sub, Up and Paeth filters gives the smallest sum of absolute values, behind its filter byte, as image
// writers commonly choose.
bytes filtered_image(size_t width, size_t height) {
  constexpr size_t channels = 4;
  const size_t stride = width * channels;
  bytes pixels(stride * height);
  uint32_t noise = 1;
  for (size_t y = 0; y < height; y++)
    for (size_t x = 0; x < width; x++)
      for (size_t c = 0; c < channels; c++) {
        // The seed is fixed at 1 and the arithmetic wraps modulo 2^32, so each run compresses the
        // same picture.
        noise = noise * 1103515245u + 12345u;
        // The cast wraps the gradients modulo 256. Going by channel they are x + 3y, 2x + 2y, 3x +
        // y and 4x + 3y, plus 0 to 3 of noise.
        pixels[y * stride + x * channels + c] = static_cast<uint8_t>(x * (c + 1) + y * (3 - c % 3) +
                                                                     ((noise >> 29) & 3));
      }
  bytes out;
  bytes row(stride);
  for (size_t y = 0; y < height; y++) {
    const uint8_t *cur = &pixels[y * stride];
    const uint8_t *up = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
    uint8_t best_type = 0;
    // A real sum cannot be negative, so -1 marks that no filter has been tried yet.
    long best_sum = -1;
    bytes best_row;
    for (uint8_t type : {1, 2, 4}) {
      long sum = 0;
      for (size_t i = 0; i < stride; i++) {
        // Neighbours are the same channel one pixel left (a), above (b) and above left (c). Those
        // outside the picture count as 0, which covers the first pixel and the first row.
        const int a = i >= channels ? cur[i - channels] : 0;
        const int b = up != nullptr ? up[i] : 0;
        const int c = i >= channels && up != nullptr ? up[i - channels] : 0;
        int predictor = type == 1 ? a : b;
        if (type == 4) {
          // With a = 10, b = 20 and c = 12, p is 18 and the distances are 8, 2 and 6, so b
          // predicts. Ties go to a, then to b.
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        row[i] = static_cast<uint8_t>(cur[i] - predictor);
        // A residue byte counts by its size as a signed value: 250 stands for -6 and adds 6.
        sum += row[i] < 128 ? row[i] : 256 - row[i];
      }
      // The strict comparison keeps the lower filter type on a tie. The row is copied because the
      // next filter overwrites it.
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best_type = type;
        best_row = row;
      }
    }
    out.push_back(best_type);
    out.insert(out.end(), best_row.begin(), best_row.end());
  }
  return out;
}

// Packs the whole input in one call and returns the compressed length. The stream can end in that
// call only if `out` has room for all of it, so callers size it with compressBound.
uint32_t compress_once(const bytes &input, bytes &out, int level, int strategy = STRATEGY_DEFAULT) {
  z_stream_rec s{};
  deflateInit2_(&s, level, METHOD_DEFLATE, 15, 8, strategy, SQ_VERSION_TEXT, sizeof s);
  s.in_ptr = input.data();
  s.in_left = static_cast<uint32_t>(input.size());
  s.out_ptr = out.data();
  s.out_left = static_cast<uint32_t>(out.size());
  if (deflate(&s, FLUSH_FINISH) != STATUS_STREAM_END) std::fprintf(stderr, "deflate did not finish\n");
  uint32_t n = s.out_total;
  deflateEnd(&s);
  return n;
}

}  // namespace

int main() {
  const bytes text = suite_bench::licence_text(8 << 20);
  // One buffer, allocated outside the timing, serves all the levels.
  bytes out(compressBound(static_cast<uint32_t>(text.size())));
  for (int level = 0; level <= 9; level++) {
    char name[64];
    std::snprintf(name, sizeof name, "deflate_text_level%d", level);
    // The timed lambda sets this, and the ratio below divides by it, so the measurement has to
    // come first.
    uint32_t packed = 0;
    suite_bench::report_throughput(name, static_cast<double>(text.size()),
                                   [&] { packed = compress_once(text, out, level); });
    std::snprintf(name, sizeof name, "deflate_text_level%d_ratio", level);
    suite_bench::report(name, static_cast<double>(text.size()) / packed, "x");
  }

  const bytes notes = squeeze_bench::release_notes();
  if (notes.empty()) std::fprintf(stderr, "skipped: git's release notes are not in build/test-data\n");
  bytes notes_out(compressBound(static_cast<uint32_t>(notes.size())));
  // The emptiness test sits in the loop condition, so without the notes no level runs and the
  // image section follows.
  for (int level = 1; !notes.empty() && level <= 9; level++) {
    char name[64];
    std::snprintf(name, sizeof name, "deflate_release_notes_level%d", level);
    uint32_t packed = 0;
    suite_bench::report_throughput(name, static_cast<double>(notes.size()),
                                   [&] { packed = compress_once(notes, notes_out, level); });
    std::snprintf(name, sizeof name, "deflate_release_notes_level%d_size", level);
    suite_bench::report(name, packed, "bytes");
  }

  // Each row carries a filter byte: 768 * (1024 * 4 + 1) = 3,146,496 bytes of input.
  const bytes image = filtered_image(1024, 768);
  bytes image_out(compressBound(static_cast<uint32_t>(image.size())));
  // Both strategies get the same filtered bytes, so their results differ by strategy and level
  // alone.
  for (int strategy : {STRATEGY_DEFAULT, STRATEGY_FILTERED}) {
    for (int level : {1, 6}) {
      char name[64];
      std::snprintf(name, sizeof name, "deflate_image_%s_level%d",
                    strategy == STRATEGY_FILTERED ? "filtered_strategy" : "default_strategy", level);
      uint32_t packed = 0;
      suite_bench::report_throughput(name, static_cast<double>(image.size()),
                                     [&] { packed = compress_once(image, image_out, level, strategy); });
      std::snprintf(name, sizeof name, "deflate_image_%s_level%d_ratio",
                    strategy == STRATEGY_FILTERED ? "filtered_strategy" : "default_strategy", level);
      suite_bench::report(name, static_cast<double>(image.size()) / packed, "x");
    }
  }

  const bytes small = suite_bench::licence_text(200);
  bytes small_out(1024);
  // Each call starts from a zeroed record and pairs set-up with end, so no compressor state piles
  // up over the repetitions.
  const double init_end = suite_bench::seconds_per_call([&] {
    z_stream_rec s{};
    deflateInit_(&s, 6, SQ_VERSION_TEXT, sizeof s);
    deflateEnd(&s);
  });
  suite_bench::report("deflate_init_end", init_end * 1e9, "ns");

  // This stream is set up outside the timing and shared by the two measurements below. The first
  // resets it before it has compressed anything.
  z_stream_rec s{};
  deflateInit_(&s, 6, SQ_VERSION_TEXT, sizeof s);
  const double reset = suite_bench::seconds_per_call([&] { deflateReset(&s); });
  suite_bench::report("deflate_reset", reset * 1e9, "ns");
  const double small_stream = suite_bench::seconds_per_call([&] {
    // The previous call finished the stream, so it must be reset before it takes input again. The
    // pointers and counts were moved on by that call and are set afresh too.
    deflateReset(&s);
    s.in_ptr = small.data();
    s.in_left = static_cast<uint32_t>(small.size());
    s.out_ptr = small_out.data();
    s.out_left = static_cast<uint32_t>(small_out.size());
    deflate(&s, FLUSH_FINISH);
  });
  suite_bench::report("deflate_small_200B_after_reset", small_stream * 1e9, "ns");
  deflateEnd(&s);
  return 0;
}
