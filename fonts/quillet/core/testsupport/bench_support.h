// What quillet's benchmarks share: a GY_Memory that counts heap calls over the C library's allocator, and
// the best of five rounds of this thread's CPU time (the wall clock also counts other processes on a
// shared machine).
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdlib>

#include <string>
#include <vector>

#include "quillet.h"

namespace quillet_test {

struct CountingMemory {
  GY_Memory record{this, alloc, release, resize};
  long calls = 0;
  static void *alloc(GY_Memory *m, long size) {
    ++static_cast<CountingMemory *>(m->user)->calls;
    return std::malloc(static_cast<size_t>(size));
  }
  static void release(GY_Memory *m, void *block) {
    ++static_cast<CountingMemory *>(m->user)->calls;
    std::free(block);
  }
  static void *resize(GY_Memory *m, long, long size, void *block) {
    ++static_cast<CountingMemory *>(m->user)->calls;
    return std::realloc(block, static_cast<size_t>(size));
  }
};

inline double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

template <class F> double cpu_seconds_per_call(F &&fn) {
  auto now = thread_cpu_seconds;
  fn();
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    long calls = 0;
    double start = now(), elapsed;
    do {
      fn();
      ++calls;
      elapsed = now() - start;
    } while (elapsed < 0.2);
    if (elapsed / calls < best) best = elapsed / calls;
  }
  return best;
}

// CPU seconds to open a face of a font file and close it again.
inline double open_close_seconds(const std::string &path, long index) {
  GY_Library *library;
  if (GY_Init_Quillet(&library)) return 0;
  double seconds = cpu_seconds_per_call([&] {
    GY_Face *face;
    if (GY_New_Face(library, path.c_str(), index, &face) == 0) GY_Done_Face(face);
  });
  GY_Done_Quillet(library);
  return seconds;
}

// Glyphs per second loading (with the flags) and rendering every step-th glyph of a memory font at a pixel
// size, and heap calls per glyph on one more, warm pass; 0 when the font does not open.
struct GlyphRate {
  double glyphs_per_second = 0, calls_per_glyph = 0;
};
inline GlyphRate load_render_rate(const uint8_t *data, size_t size, int32_t step, int32_t flags, uint32_t pixels) {
  GlyphRate rate;
  CountingMemory memory;
  GY_Library *library;
  GY_Face *face;
  if (GY_New_Library(&memory.record, &library)) return rate;
  GY_Add_Default_Modules(library);
  if (GY_New_Memory_Face(library, data, long(size), 0, &face) == 0) {
    if (GY_Set_Pixel_Sizes(face, 0, pixels) == 0) {
      int32_t loaded = 0;
      auto pass = [&] {
        loaded = 0;
        for (int32_t g = 0; g < face->num_glyphs; g += step)
          if (GY_Load_Glyph(face, uint32_t(g), flags) == 0) ++loaded;
      };
      double seconds = cpu_seconds_per_call(pass);
      rate.glyphs_per_second = loaded / seconds;
      long before = memory.calls;
      pass();
      rate.calls_per_glyph = double(memory.calls - before) / (loaded ? loaded : 1);
    }
    GY_Done_Face(face);
  }
  GY_Done_Library(library);
  return rate;
}

// The time of a load + render pass over every glyph with flags over that with base_flags, the two passes
// timed in turn, round after round, so that both meet the same machine: the median of the rounds' ratios
// (steadier on a shared machine than the best rounds of two runs apart); 0 when the font does not open.
inline double paired_time_ratio(const uint8_t *data, size_t size, int32_t base_flags, int32_t flags, uint32_t pixels) {
  GY_Library *library;
  GY_Face *face;
  double ratio = 0;
  if (GY_Init_Quillet(&library)) return ratio;
  if (GY_New_Memory_Face(library, data, long(size), 0, &face) == 0) {
    if (GY_Set_Pixel_Sizes(face, 0, pixels) == 0) {
      auto seconds = [&](int32_t pass_flags) {
        long calls = 0;
        double start = thread_cpu_seconds(), elapsed;
        do {
          for (int32_t g = 0; g < face->num_glyphs; ++g) GY_Load_Glyph(face, uint32_t(g), pass_flags);
          ++calls;
          elapsed = thread_cpu_seconds() - start;
        } while (elapsed < 0.05);
        return elapsed / double(calls);
      };
      seconds(base_flags);
      seconds(flags);
      std::vector<double> ratios;
      for (int round = 0; round < 15; ++round) {
        double base = seconds(base_flags);
        ratios.push_back(seconds(flags) / base);
      }
      std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
      ratio = ratios[ratios.size() / 2];
    }
    GY_Done_Face(face);
  }
  GY_Done_Quillet(library);
  return ratio;
}

}  // namespace quillet_test
