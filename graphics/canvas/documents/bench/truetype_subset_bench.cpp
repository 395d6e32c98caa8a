// The TrueType subsetter on a 1,000-glyph subset of DejaVu Sans (when unpacked): .notdef and every sixth
// glyph of the font, so that the subset spans its scripts; and on 20 glyphs of a CJK collection. Subsets per
// second, and the peak heap of one subset (the result included) over the size of the font it makes.
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas-font-subsetters.h"
#include "suite_bench.h"
#include "support/document_fixtures.h"

namespace {

// Peak heap: while `counting`, the program's malloc family adds up the bytes of the blocks it hands out.
bool counting;
ptrdiff_t heap_live, heap_peak;

void count_alloc(void *p) {
  if (!counting || p == nullptr) return;
  heap_live += static_cast<ptrdiff_t>(malloc_usable_size(p));
  if (heap_live > heap_peak) heap_peak = heap_live;
}
void count_free(void *p) {
  if (counting && p != nullptr) heap_live -= static_cast<ptrdiff_t>(malloc_usable_size(p));
}

}  // namespace

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  count_alloc(p);
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  count_alloc(p);
  return p;
}
void *realloc(void *old, size_t n) {
  size_t old_size = counting && old != nullptr ? malloc_usable_size(old) : 0;
  void *p = __libc_realloc(old, n);
  if (p == nullptr && n != 0) return nullptr;
  if (counting) heap_live -= static_cast<ptrdiff_t>(old_size);
  count_alloc(p);
  return p;
}
void *memalign(size_t alignment, size_t n) {
  void *p = __libc_memalign(alignment, n);
  count_alloc(p);
  return p;
}
void *aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void **out, size_t alignment, size_t n) {
  void *p = memalign(alignment, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void *p) {
  count_free(p);
  __libc_free(p);
}
}

namespace {

// Subsets per second and peak heap over output for `count` glyphs, .notdef and every `step`-th glyph after it.
void bench(const char *name, const char *relative, unsigned int count, uint32_t step) {
  const std::string path = canvas_doc_test::font_path(relative);
  if (path.empty()) return;
  canvas_font_face_t *face = canvas_doc_test::face_for_file(path);
  canvas_scaled_font_t *font = canvas_doc_test::scaled_font(face, 12);
  std::vector<uint32_t> glyphs = {0};
  for (uint32_t g = step; glyphs.size() < count; g += step) glyphs.push_back(g);
  canvas_scaled_font_subset_t subset = {};
  subset.scaled_font = font;
  subset.glyphs = glyphs.data();
  subset.num_glyphs = static_cast<unsigned int>(glyphs.size());
  subset.is_composite = true;

  unsigned long length = 0;
  const double seconds = suite_bench::seconds_per_call([&] {
    canvas_truetype_subset_t result = {};
    if (_canvas_truetype_subset_init(&result, &subset) == CANVAS_STATUS_SUCCESS) length = result.data_length;
    _canvas_truetype_subset_fini(&result);
  });
  suite_bench::report(name, 1 / seconds, "subsets/s");

  canvas_truetype_subset_t result = {};
  heap_live = heap_peak = 0;
  counting = true;
  canvas_int_status_t status = _canvas_truetype_subset_init(&result, &subset);
  counting = false;
  if (status == CANVAS_STATUS_SUCCESS && length != 0)
    suite_bench::report((std::string(name) + " peak heap / output").c_str(),
                        static_cast<double>(heap_peak) / static_cast<double>(length), "x");
  _canvas_truetype_subset_fini(&result);
  canvas_scaled_font_destroy(font);
  canvas_font_face_destroy(face);
}

}  // namespace

int main() {
  bench("canvas_truetype_subset_dejavu_1000_glyphs", quillet_test::kDejaVuSans, 1000, 6);
  // A small subset of a large font: the working memory follows the subset, not the font's 27,000 glyphs.
  bench("canvas_truetype_subset_uming_20_glyphs", quillet_test::kUMing, 20, 1301);
  return 0;
}
