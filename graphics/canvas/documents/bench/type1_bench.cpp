// The Type 1 font programs: a subset of a URW Type 1 font's printable ASCII glyphs through the subsetter
// (binary and hexadecimal eexec), and 1,000 glyphs of DejaVu Sans drawn into the Type 1 fallback and into
// Type 2 charstrings; subsets per second of CPU time, and the heap's peak during one subset against the
// output's size.
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "font_subsetters.h"
#include "suite_bench.h"
#include "support/document_fixtures.h"
#include "type1_fallback.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void __libc_free(void *);

namespace {

// Bytes the heap holds for callers, and the most it held since the last reset; counted only while a peak
// is measured, so that the timings do not include the counting.
std::atomic<bool> counting{false};
std::atomic<int64_t> heap_live{0}, heap_peak{0};

void note_grown(void *block) {
  if (block == nullptr || !counting) return;
  int64_t live = heap_live += static_cast<int64_t>(malloc_usable_size(block));
  int64_t peak = heap_peak.load();
  while (live > peak && !heap_peak.compare_exchange_weak(peak, live)) {
  }
}
void note_freed(void *block) {
  if (block != nullptr && counting) heap_live -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

extern "C" void *malloc(size_t size) {
  void *block = __libc_malloc(size);
  note_grown(block);
  return block;
}
extern "C" void *calloc(size_t n, size_t size) {
  void *block = __libc_calloc(n, size);
  note_grown(block);
  return block;
}
extern "C" void *realloc(void *old, size_t size) {
  note_freed(old);
  void *block = __libc_realloc(old, size);
  note_grown(block != nullptr || size == 0 ? block : old);
  return block;
}
extern "C" void free(void *block) {
  note_freed(block);
  __libc_free(block);
}

namespace {

// Seconds of this thread's CPU time per call, the best of five rounds: on a shared machine the wall clock
// also counts the other processes.
template <class F> double cpu_seconds_per_call(F &&fn) {
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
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
    if (elapsed / double(calls) < best) best = elapsed / double(calls);
  }
  return best;
}

struct subset_of {
  std::vector<uint32_t> glyphs;
  canvas_scaled_font_subset_t record = {};
  subset_of(canvas_scaled_font_t *font, std::vector<uint32_t> g) : glyphs(std::move(g)) {
    record.scaled_font = font;
    record.glyphs = glyphs.data();
    record.num_glyphs = static_cast<unsigned int>(glyphs.size());
  }
};

// Runs one subset call with the heap's peak measured from its start; the ratio of that peak to the output.
// The heap's growth over its level at the call's start, at its highest, per output byte (the output itself
// included). Blocks that the call frees but did not make (glyphs a cache lets go) lower the level.
template <class F> double peak_ratio(F &&call) {
  heap_live = 0;
  heap_peak = 0;
  counting = true;
  size_t output = call();
  counting = false;
  return output != 0 ? double(heap_peak.load()) / double(output) : 0;
}

}  // namespace

int main() {
  const std::string urw = canvas_doc_test::font_path(
      "fonts-urw-base35/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
  if (!urw.empty()) {
    canvas_font_face_t *face = canvas_doc_test::face_for_file(urw);
    canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
    std::vector<uint32_t> glyphs = {0};
    for (uint32_t c = 0x21; c < 0x7f; ++c) glyphs.push_back(font->backend->ucs4_to_index(font, c));
    subset_of subset(font, glyphs);
    for (bool hex : {false, true}) {
      auto once = [&] {
        canvas_type1_subset_t out = {};
        if (_canvas_type1_subset_init(&out, "CanvasFont-0-0", &subset.record, hex) != CANVAS_STATUS_SUCCESS) {
          std::fprintf(stderr, "the Type 1 subset failed\n");
          std::exit(1);
        }
        size_t size = out.header_length + out.data_length + out.trailer_length;
        _canvas_type1_subset_fini(&out);
        return size;
      };
      double seconds = cpu_seconds_per_call(once);
      suite_bench::report(hex ? "canvas_type1_subset_urw_94_glyphs_hex" : "canvas_type1_subset_urw_94_glyphs",
                          1 / seconds, "subsets/s");
      suite_bench::report(hex ? "canvas_type1_subset_urw_peak_heap_per_output_byte_hex"
                              : "canvas_type1_subset_urw_peak_heap_per_output_byte",
                          peak_ratio(once), "ratio");
    }
    canvas_scaled_font_destroy(font);
    canvas_font_face_destroy(face);
  }

  const std::string dejavu = canvas_doc_test::font_path(quillet_test::kDejaVuSans);
  if (dejavu.empty()) return 0;
  canvas_font_face_t *face = canvas_doc_test::face_for_file(dejavu);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 10);
  std::vector<uint32_t> glyphs(1000);
  for (uint32_t i = 0; i < 1000; ++i) glyphs[i] = i;
  subset_of subset(font, glyphs);
  auto type1 = [&] {
    canvas_type1_subset_t out = {};
    if (_canvas_type1_fallback_init_binary(&out, "CanvasFont-0-0", &subset.record) != CANVAS_STATUS_SUCCESS) {
      std::fprintf(stderr, "the Type 1 fallback failed\n");
      std::exit(1);
    }
    size_t size = out.header_length + out.data_length + out.trailer_length;
    _canvas_type1_fallback_fini(&out);
    return size;
  };
  suite_bench::report("canvas_type1_fallback_1000_glyphs", 1 / cpu_seconds_per_call(type1), "subsets/s");
  suite_bench::report("canvas_type1_fallback_peak_heap_per_output_byte", peak_ratio(type1), "ratio");
  auto type2 = [&] {
    canvas_type2_charstrings_t out = {};
    if (_canvas_type2_charstrings_init(&out, &subset.record) != CANVAS_STATUS_SUCCESS) {
      std::fprintf(stderr, "the Type 2 charstrings failed\n");
      std::exit(1);
    }
    size_t size = 0;
    for (int i = 0; i < _canvas_array_num_elements(&out.charstrings); ++i)
      size += static_cast<size_t>(_canvas_array_num_elements(
          static_cast<canvas_array_t *>(_canvas_array_index(&out.charstrings, static_cast<unsigned>(i)))));
    _canvas_type2_charstrings_fini(&out);
    return size;
  };
  suite_bench::report("canvas_type2_charstrings_1000_glyphs", 1 / cpu_seconds_per_call(type2), "subsets/s");
  suite_bench::report("canvas_type2_charstrings_peak_heap_per_output_byte", peak_ratio(type2), "ratio");
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
  return 0;
}
