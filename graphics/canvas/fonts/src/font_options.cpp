// Font options: four wishes that travel with text. A failed allocation hands out one static, all-default
// record that every call recognises by its address. Setters keep any int a C caller passes, as an int;
// values outside an enumeration read back, and act, as its default.
#include <cstdlib>

#include "font.h"

// Stores, reads and compares font options as four plain ints, where 0 means default. Creation and
// copying allocate a record or, on failure, return the static one; the calls that write, merge or
// free recognise that address and do nothing. Setters store the int as given, and the internal
// readers check its range at the moment of use, so the public getters and the font code see the
// same value. Merging, comparing and hashing work on the stored ints instead, without a range
// check.
const canvas_font_options_t _canvas_font_options_nil = {0, 0, 0, 0};

namespace {

// The static record is const and shared, so this test must come before any write or free through a
// caller's pointer.
bool unusable(const canvas_font_options_t *options) {
  return options == nullptr || options == &_canvas_font_options_nil;
}

// The memory comes back unfilled; callers first compare the result with the static record, then
// write all four fields.
canvas_font_options_t *allocate() {
  auto *options = static_cast<canvas_font_options_t *>(std::malloc(sizeof(canvas_font_options_t)));
  if (options == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return const_cast<canvas_font_options_t *>(&_canvas_font_options_nil);
  }
  return options;
}

}  // namespace

void _canvas_font_options_init_default(canvas_font_options_t *options) { *options = {0, 0, 0, 0}; }

// The defaults go in first because the setters touch one field each; the subpixel order is left at
// its default.
void _canvas_font_options_init_vector(canvas_font_options_t *options) {
  _canvas_font_options_init_default(options);
  canvas_font_options_set_hint_style(options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(options, CANVAS_HINT_METRICS_OFF);
  canvas_font_options_set_antialias(options, CANVAS_ANTIALIAS_GRAY);
}

void _canvas_font_options_init_copy(canvas_font_options_t *options, const canvas_font_options_t *other) {
  *options = *other;
}

// The value is compared as an int and cast only when in range, so no stray number becomes an
// enumerator. This relies on the default being the lowest value and SUBPIXEL the highest; the
// three readers below work alike with their own bounds.
canvas_antialias_t _canvas_font_options_antialias(const canvas_font_options_t *options) {
  int v = options->antialias;
  return v >= CANVAS_ANTIALIAS_DEFAULT && v <= CANVAS_ANTIALIAS_SUBPIXEL ? static_cast<canvas_antialias_t>(v)
                                                                         : CANVAS_ANTIALIAS_DEFAULT;
}

canvas_subpixel_order_t _canvas_font_options_subpixel_order(const canvas_font_options_t *options) {
  int v = options->subpixel_order;
  return v >= CANVAS_SUBPIXEL_ORDER_DEFAULT && v <= CANVAS_SUBPIXEL_ORDER_VBGR ? static_cast<canvas_subpixel_order_t>(v)
                                                                               : CANVAS_SUBPIXEL_ORDER_DEFAULT;
}

canvas_hint_style_t _canvas_font_options_hint_style(const canvas_font_options_t *options) {
  int v = options->hint_style;
  return v >= CANVAS_HINT_STYLE_DEFAULT && v <= CANVAS_HINT_STYLE_FULL ? static_cast<canvas_hint_style_t>(v)
                                                                       : CANVAS_HINT_STYLE_DEFAULT;
}

canvas_hint_metrics_t _canvas_font_options_hint_metrics(const canvas_font_options_t *options) {
  int v = options->hint_metrics;
  return v >= CANVAS_HINT_METRICS_DEFAULT && v <= CANVAS_HINT_METRICS_ON ? static_cast<canvas_hint_metrics_t>(v)
                                                                         : CANVAS_HINT_METRICS_DEFAULT;
}

extern "C" canvas_font_options_t *canvas_font_options_create(void) {
  canvas_font_options_t *options = allocate();
  if (options != &_canvas_font_options_nil) _canvas_font_options_init_default(options);
  return options;
}

extern "C" canvas_font_options_t *canvas_font_options_copy(const canvas_font_options_t *original) {
  // A null original ends here too, so the status of the copy reads NO_MEMORY, not NULL_POINTER.
  if (unusable(original)) return const_cast<canvas_font_options_t *>(&_canvas_font_options_nil);
  canvas_font_options_t *options = allocate();
  if (options != &_canvas_font_options_nil) _canvas_font_options_init_copy(options, original);
  return options;
}

extern "C" void canvas_font_options_destroy(canvas_font_options_t *options) {
  // Null and the static record are ignored, so the result of a failed create or copy can be passed
  // here.
  if (!unusable(options)) std::free(options);
}

extern "C" canvas_status_t canvas_font_options_status(canvas_font_options_t *options) {
  if (options == nullptr) return CANVAS_STATUS_NULL_POINTER;
  if (options == &_canvas_font_options_nil) return CANVAS_STATUS_NO_MEMORY;
  return CANVAS_STATUS_SUCCESS;
}

// Fields set in other win and its zeros leave options alone: {1, 0, 2, 0} merged with {0, 3, 1, 0}
// becomes {1, 3, 1, 0}. A merge therefore cannot put a field back to default. If either side is
// unusable, nothing changes.
extern "C" void canvas_font_options_merge(canvas_font_options_t *options, const canvas_font_options_t *other) {
  if (unusable(options) || unusable(other)) return;
  if (other->antialias != 0) options->antialias = other->antialias;
  if (other->subpixel_order != 0) options->subpixel_order = other->subpixel_order;
  if (other->hint_style != 0) options->hint_style = other->hint_style;
  if (other->hint_metrics != 0) options->hint_metrics = other->hint_metrics;
}

extern "C" canvas_bool_t canvas_font_options_equal(const canvas_font_options_t *options,
                                                   const canvas_font_options_t *other) {
  // This comes before the pointer comparison, so null or the static record equals nothing, not
  // even itself.
  if (unusable(options) || unusable(other)) return false;
  if (options == other) return true;
  // Stored ints are compared, so an out-of-range value differs from 0 although both read back as
  // the default.
  return options->antialias == other->antialias && options->subpixel_order == other->subpixel_order &&
         options->hint_style == other->hint_style && options->hint_metrics == other->hint_metrics;
}

extern "C" unsigned long canvas_font_options_hash(const canvas_font_options_t *options) {
  // Null hashes like the static record, whose four zeros give 0.
  if (options == nullptr) options = &_canvas_font_options_nil;
  // Each field is shifted to its own place: values 1, 2, 3 and 1 give 0x1 | 0x20 | 0x300 | 0x10000
  // = 0x10321. Values too large for their place overlap the next one, so an antialias of 16 hashes
  // like a subpixel order of 1; equal options still hash equally.
  uint32_t hash = static_cast<uint32_t>(options->antialias) | static_cast<uint32_t>(options->subpixel_order) << 4 |
                  static_cast<uint32_t>(options->hint_style) << 8 | static_cast<uint32_t>(options->hint_metrics) << 16;
  return hash;
}

extern "C" void canvas_font_options_set_antialias(canvas_font_options_t *options, canvas_antialias_t antialias) {
  // The int goes in unchecked, so an unknown value survives copying and merging and is turned into
  // the default only when read.
  if (!unusable(options)) options->antialias = _canvas_enum_value(antialias);
}

extern "C" canvas_antialias_t canvas_font_options_get_antialias(const canvas_font_options_t *options) {
  // The usability test comes first because the reader follows the pointer without checking it for
  // null.
  return unusable(options) ? CANVAS_ANTIALIAS_DEFAULT : _canvas_font_options_antialias(options);
}

extern "C" void canvas_font_options_set_subpixel_order(canvas_font_options_t *options,
                                                       canvas_subpixel_order_t subpixel_order) {
  if (!unusable(options)) options->subpixel_order = _canvas_enum_value(subpixel_order);
}

extern "C" canvas_subpixel_order_t canvas_font_options_get_subpixel_order(const canvas_font_options_t *options) {
  return unusable(options) ? CANVAS_SUBPIXEL_ORDER_DEFAULT : _canvas_font_options_subpixel_order(options);
}

extern "C" void canvas_font_options_set_hint_style(canvas_font_options_t *options, canvas_hint_style_t hint_style) {
  if (!unusable(options)) options->hint_style = _canvas_enum_value(hint_style);
}

extern "C" canvas_hint_style_t canvas_font_options_get_hint_style(const canvas_font_options_t *options) {
  return unusable(options) ? CANVAS_HINT_STYLE_DEFAULT : _canvas_font_options_hint_style(options);
}

extern "C" void canvas_font_options_set_hint_metrics(canvas_font_options_t *options,
                                                     canvas_hint_metrics_t hint_metrics) {
  if (!unusable(options)) options->hint_metrics = _canvas_enum_value(hint_metrics);
}

extern "C" canvas_hint_metrics_t canvas_font_options_get_hint_metrics(const canvas_font_options_t *options) {
  return unusable(options) ? CANVAS_HINT_METRICS_DEFAULT : _canvas_font_options_hint_metrics(options);
}
