// The CFF subsetter on a 1,000-glyph subset of FreeSerif (OpenType/CFF, when unpacked): subsets per second,
// and the heap the subsetter holds at its peak over the size of the font it writes; the CFF fallback (Type 2
// charstrings drawn from the outlines) on the same glyphs.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "font_subsetters.h"
#include "suite_bench.h"
#include "support/document_fixtures.h"

// The heap in use and its peak, counted over the C library's own allocator.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}

namespace {

size_t in_use = 0, peak = 0;

void grew(void *p) {
  if (p == nullptr) return;
  in_use += malloc_usable_size(p);
  if (in_use > peak) peak = in_use;
}

}  // namespace

extern "C" {
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  grew(p);
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  grew(p);
  return p;
}
void *realloc(void *p, size_t n) {
  if (p != nullptr) in_use -= malloc_usable_size(p);
  void *q = __libc_realloc(p, n);
  if (q == nullptr && p != nullptr) in_use += malloc_usable_size(p);
  grew(q);
  return q;
}
void free(void *p) {
  if (p != nullptr) in_use -= malloc_usable_size(p);
  __libc_free(p);
}
}

namespace {

struct measure {
  unsigned long output = 0;
  size_t peak_above_start = 0;
};

template <canvas_int_status_t (*init)(canvas_cff_subset_t *, const char *, canvas_scaled_font_subset_t *)>
canvas_status_t subset_once(canvas_scaled_font_subset_t *subset, void *closure) {
  auto *m = static_cast<measure *>(closure);
  const size_t start = in_use;
  peak = in_use;
  canvas_cff_subset_t cff = {};
  if (init(&cff, "BenchSubset", subset) == CANVAS_STATUS_SUCCESS) m->output = cff.data_length;
  m->peak_above_start = peak - start;
  suite_bench::keep(cff.data);
  _canvas_cff_subset_fini(&cff);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

int main() {
  const std::string path = canvas_doc_test::font_path(
      "fonts-freefont-otf/usr/share/fonts/opentype/freefont/FreeSerif.otf");
  if (path.empty()) return 0;
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 12);
  canvas_scaled_font_subsets_t *subsets = _canvas_scaled_font_subsets_create_composite();
  // Every third glyph: a subset spread over the whole font, as a long multilingual text would be.
  for (unsigned long g = 1; g <= 3000; g += 3) {
    canvas_scaled_font_subsets_glyph_t mapped;
    _canvas_scaled_font_subsets_map_glyph(subsets, font, g, nullptr, -1, &mapped);
  }
  measure m;
  const double seconds = suite_bench::seconds_per_call(
      [&] { _canvas_scaled_font_subsets_foreach_unscaled(subsets, subset_once<_canvas_cff_subset_init>, &m); });
  suite_bench::report("canvas_cff_subset_freeserif_1000_glyphs", 1 / seconds, "subsets/s");
  if (m.output != 0)
    suite_bench::report("canvas_cff_subset_peak_heap_per_output_byte", double(m.peak_above_start) / double(m.output),
                        "x");
  measure fallback;
  const double fallback_seconds = suite_bench::seconds_per_call([&] {
    _canvas_scaled_font_subsets_foreach_unscaled(subsets, subset_once<_canvas_cff_fallback_init>, &fallback);
  });
  suite_bench::report("canvas_cff_fallback_freeserif_1000_glyphs", 1 / fallback_seconds, "subsets/s");
  _canvas_scaled_font_subsets_destroy(subsets);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
  return 0;
}
