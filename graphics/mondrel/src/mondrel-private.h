// The image record and the internal interfaces that the fetchers, stores and compositing code share.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

#include "mondrel.h"

// Lays out one union that holds any kind of image, plus the function types through which its
// pixels are read and written. Each image struct begins with image_common_t, directly or through
// source_image_t and gradient_t, so code can read the type tag first and then pick the matching
// member. Scanline access goes through function pointers kept in the record, in 32-bit and 64-bit
// forms, and each accessor table row pairs a format with its raw functions. The memory policies
// near the end do the reads and writes of single values, and bits_row turns a row number into an
// address.
union mondrel_image;
using image_t = mondrel_image_t;

enum image_type_t : int32_t { BITS = 0, LINEAR = 1, CONICAL = 2, RADIAL = 3, SOLID = 4 };

enum source_image_class_t : int32_t {
  SOURCE_IMAGE_CLASS_UNKNOWN = 0,
  SOURCE_IMAGE_CLASS_HORIZONTAL = 1,
  SOURCE_IMAGE_CLASS_VERTICAL = 2
};

// Scanline fetch: width pixels of row y from column x into buffer; pixel i may be skipped when
// mask[i] & mask_bits is 0.
using fetch_scanline_32_t = void (*)(image_t *image, int x, int y, int width, uint32_t *buffer, const uint32_t *mask,
                                     uint32_t mask_bits);
using fetch_scanline_64_t = void (*)(image_t *image, int x, int y, int width, uint64_t *buffer, const uint64_t *mask,
                                     uint32_t mask_bits);
using fetch_pixel_32_t = uint32_t (*)(image_t *image, int x, int y);
using fetch_pixel_64_t = uint64_t (*)(image_t *image, int x, int y);
using store_scanline_32_t = void (*)(image_t *image, int x, int y, int width, const uint32_t *values);
using store_scanline_64_t = void (*)(image_t *image, int x, int y, int width, const uint64_t *values);
using classify_func_t = source_image_class_t (*)(image_t *image, int x, int y, int width, int height);
using property_changed_func_t = void (*)(image_t *image);

struct image_common_t {
  // Must stay the first field: the union's own type member overlays it, so the tag can be read
  // before anyone knows which member is in use.
  image_type_t type;
  int32_t ref_count;
  mondrel_region32_t clip_region;
  mondrel_bool_t have_clip_region;
  mondrel_bool_t client_clip;
  mondrel_bool_t clip_sources;
  mondrel_bool_t dirty;
  mondrel_bool_t need_workaround;
  mondrel_transform *transform;
  int32_t repeat;
  int32_t filter;
  mondrel_fixed_t *filter_params;
  int32_t n_filter_params;
  image_t *alpha_map;
  int32_t alpha_origin_x;
  int32_t alpha_origin_y;
  mondrel_bool_t component_alpha;
  classify_func_t classify;
  property_changed_func_t property_changed;
  fetch_scanline_32_t get_scanline_32;
  fetch_scanline_64_t get_scanline_64;
  mondrel_image_destroy_func_t destroy_func;
  void *destroy_data;
  const mondrel_fixed_t *filter_params_given;  // the caller's array last handed to set_filter
};

// Adds the class to the common part; solid fills and gradients embed this struct first, so the
// source member of the union is valid for them as well as for the plain record.
struct source_image_t {
  image_common_t common;
  source_image_class_t source_class;
};

struct solid_fill_t {
  source_image_t source;
  uint32_t color;
};

struct gradient_t {
  source_image_t source;
  int32_t n_stops;
  mondrel_gradient_stop_t *stops;
};

// The kinds of gradient differ only after the embedded gradient_t, so code that needs just the
// stops can go through the union's gradient member for each of them.
struct linear_gradient_t {
  gradient_t gradient;
  mondrel_point_fixed_t p1, p2;
};

struct circle_t {
  mondrel_fixed_t x, y, radius;
};

struct radial_gradient_t {
  gradient_t gradient;
  circle_t c1, c2;
  double cdx, cdy, dr, A;
};

struct conical_gradient_t {
  gradient_t gradient;
  mondrel_point_fixed_t center;
  mondrel_fixed_t angle;
};

struct bits_image_t {
  image_common_t common;
  mondrel_format_code_t format;
  const mondrel_indexed_t *indexed;
  int32_t width, height;
  uint32_t *bits;
  uint32_t *free_me;
  // Signed, and scaled by the word size through pointer arithmetic in bits_row: with a stride of
  // 4, row 3 starts 12 words, or 48 bytes, after bits. A negative stride walks towards lower
  // addresses.
  int32_t rowstride;  // in 32-bit words
  fetch_pixel_32_t fetch_pixel_raw_32;
  fetch_pixel_64_t fetch_pixel_raw_64;
  fetch_pixel_32_t fetch_pixel_32;
  fetch_scanline_32_t fetch_scanline_raw_32;
  fetch_scanline_64_t fetch_scanline_raw_64;
  store_scanline_32_t store_scanline_raw_32;
  store_scanline_64_t store_scanline_raw_64;
  store_scanline_32_t store_scanline_32;
  store_scanline_64_t store_scanline_64;
  mondrel_read_memory_func_t read_func;
  mondrel_write_memory_func_t write_func;
};

// The members share their starting address and the leading image_common_t. Fields beyond the
// common part are meaningful only for the member that matches type.
union mondrel_image {
  image_type_t type;
  image_common_t common;
  bits_image_t bits;
  source_image_t source;
  gradient_t gradient;
  linear_gradient_t linear;
  conical_gradient_t conical;
  radial_gradient_t radial;
  solid_fill_t solid;
};

// One row of the accessor tables.
struct accessor_info_t {
  mondrel_format_code_t format;
  fetch_scanline_32_t fetch_scanline_raw_32;
  fetch_scanline_64_t fetch_scanline_raw_64;
  fetch_pixel_32_t fetch_pixel_raw_32;
  fetch_pixel_64_t fetch_pixel_raw_64;
  store_scanline_32_t store_scanline_raw_32;
  store_scanline_64_t store_scanline_raw_64;
};

// Gradient walker: turns a 48.16 position into a premultiplied a8r8g8b8 colour.
struct mondrel_gradient_walker_t {
  uint32_t left_ag, left_rb, right_ag, right_rb;
  int32_t left_x, right_x;
  int32_t stepper;
  const mondrel_gradient_stop_t *stops;
  int32_t num_stops;
  uint32_t spread;
  bool need_reset;
};

// Wrapping 32-bit arithmetic: the fixed-point walks step as two's complement, never as undefined overflow.
inline int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
// Going through unsigned makes the overflow defined: INT32_MIN minus 1 gives INT32_MAX instead of
// undefined behaviour.
inline int32_t wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
// Keeps the low 32 bits of the product, so 65536 times 65536 gives 0.
inline int32_t wrap_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// Shifts as unsigned because left-shifting a negative int is not portable. 1 becomes 65536 and -1
// becomes -65536; only the low 16 bits of i survive, so 32768 turns into INT32_MIN.
inline int32_t fixed_from_int(int32_t i) { return (int32_t)((uint32_t)i << 16); }

extern "C" {
MONDREL_EXPORT mondrel_image_t *_mondrel_image_allocate(void);
MONDREL_EXPORT void _mondrel_image_validate(mondrel_image_t *image);
MONDREL_EXPORT mondrel_bool_t _mondrel_image_is_opaque(mondrel_image_t *image);
MONDREL_EXPORT mondrel_bool_t _mondrel_image_is_solid(mondrel_image_t *image);
MONDREL_EXPORT uint32_t _mondrel_image_get_solid(mondrel_image_t *image, mondrel_format_code_t format);
MONDREL_EXPORT int32_t _mondrel_image_classify(mondrel_image_t *image, int x, int y, int width, int height);
MONDREL_EXPORT void _mondrel_image_get_scanline_32(mondrel_image_t *image, int x, int y, int width, uint32_t *buffer,
                                                   const uint32_t *mask, uint32_t mask_bits);
MONDREL_EXPORT void _mondrel_image_get_scanline_64(mondrel_image_t *image, int x, int y, int width, uint64_t *buffer,
                                                   const uint64_t *mask, uint32_t mask_bits);
MONDREL_EXPORT void _mondrel_image_get_scanline_generic_64(mondrel_image_t *image, int x, int y, int width,
                                                           uint64_t *buffer, const uint64_t *mask, uint32_t mask_bits);
MONDREL_EXPORT void _mondrel_image_store_scanline_32(mondrel_image_t *image, int x, int y, int width,
                                                     const uint32_t *buffer);
MONDREL_EXPORT void _mondrel_image_store_scanline_64(mondrel_image_t *image, int x, int y, int width,
                                                     const uint64_t *buffer);
MONDREL_EXPORT void _mondrel_image_reset_clip_region(mondrel_image_t *image);
MONDREL_EXPORT void _mondrel_bits_image_setup_raw_accessors(mondrel_image_t *image);
MONDREL_EXPORT void _mondrel_bits_image_setup_raw_accessors_accessors(mondrel_image_t *image);
MONDREL_EXPORT mondrel_bool_t _mondrel_init_gradient(mondrel_image_t *image, const mondrel_gradient_stop_t *stops,
                                                     int n_stops);
MONDREL_EXPORT void _mondrel_gradient_walker_init(mondrel_gradient_walker_t *walker, mondrel_image_t *gradient,
                                                  uint32_t repeat);
MONDREL_EXPORT void _mondrel_gradient_walker_reset(mondrel_gradient_walker_t *walker, int64_t pos);
MONDREL_EXPORT uint32_t _mondrel_gradient_walker_pixel(mondrel_gradient_walker_t *walker, int64_t x);
}

// How pixel memory is read and written: directly, or through the image's callbacks.
struct direct_memory {
  // Values narrower than 32 bits come back zero-extended. The image argument is ignored and exists
  // only so that both memory policies can be called the same way.
  static uint32_t read(const bits_image_t *, const void *p, int size) {
    if (size == 1) return *static_cast<const uint8_t *>(p);
    if (size == 2) {
      // Copying the bytes puts no alignment or aliasing demand on p, which a cast to a wider
      // pointer type would.
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    // Any size other than 1 or 2 is handled as 4 bytes, so p must have four readable bytes here.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // Stores the low size bytes' worth of v and drops the higher bits; like read, it treats every
  // size other than 1 and 2 as 4.
  static void write(const bits_image_t *, void *p, uint32_t v, int size) {
    if (size == 1) {
      *static_cast<uint8_t *>(p) = static_cast<uint8_t>(v);
    } else if (size == 2) {
      uint16_t s = static_cast<uint16_t>(v);
      std::memcpy(p, &s, 2);
    } else {
      std::memcpy(p, &v, 4);
    }
  }
  // A compile-time constant, so a template taking a memory policy can choose its path without a
  // test per pixel.
  static constexpr bool kCallbacks = false;
};

// A caller that installed only one of the two callbacks gets direct access for the other.
struct callback_memory {
  // Tests the callback on each access, so a change of read_func takes effect at the next read. The
  // callback gets the same pointer and size that the direct path would use.
  static uint32_t read(const bits_image_t *b, const void *p, int size) {
    return b->read_func ? b->read_func(p, size) : direct_memory::read(b, p, size);
  }
  // The callback takes the value before the size, in the same order as the direct version, and
  // receives v unmasked even when size is 1 or 2.
  static void write(const bits_image_t *b, void *p, uint32_t v, int size) {
    if (b->write_func) b->write_func(p, v, size);
    else direct_memory::write(b, p, v, size);
  }
  static constexpr bool kCallbacks = true;
};

// Whether a format code has a row in the accessor tables.
bool _mondrel_format_has_accessors(mondrel_format_code_t format);
// Bits image hook of the fetching code, installed at creation.
void _mondrel_bits_image_property_changed(image_t *image);
// Row y of a bits image. The offset is formed in 64 bits: caller memory may be larger than a 32-bit
// product of row and stride can address.
inline uint32_t *bits_row(const bits_image_t *bits, int y) { return bits->bits + ptrdiff_t{y} * bits->rowstride; }
