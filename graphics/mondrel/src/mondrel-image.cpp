// The image record common to every kind: creation of bits images, properties, reference counting,
// validation, the queries of the compositing code, channel-width conversion and checked allocation.
#include <cstdio>
#include <cstdlib>

#include "mondrel-private.h"

namespace {

constexpr unsigned kIntLimit = 0x7fffffff;
// Two decimal digits each for minor and micro, so that versions compare as integers: 1.2.3 would
// be 10203.
constexpr int kVersion = MONDREL_VERSION_MAJOR * 10000 + MONDREL_VERSION_MINOR * 100 + MONDREL_VERSION_MICRO;
constexpr char kBadFormatMessage[] = "Bad format passed to mondrel_image_create_bits();";

bool is_bits(const image_t *image) { return image && image->type == BITS; }

// Replicates the top n bits of an 8-bit channel to 16 bits.
uint64_t widen_channel(uint32_t byte, unsigned n) {
  // The input has only 8 bits, so wider channels count as 8. n must not be 0, since the loop below
  // doubles n to reach 16 and would not end; mondrel_expand tests for that first.
  if (n > 8) n = 8;
  uint32_t v = (byte >> (8 - n)) << (16 - n);
  // Each pass doubles the number of filled bits. For n = 5 and byte 0xff, v goes from 0xf800 to
  // 0xffc0 to 0xffff, so full intensity stays full.
  for (unsigned s = n; s < 16; s *= 2) v |= v >> s;
  return v & 0xffff;
}

// Leaves null data and blocks of size zero alone; only a block with a non-zero size is freed.
void release_region_storage(mondrel_region32_t *region) {
  if (region->data && region->data->size) std::free(region->data);
}

}  // namespace

extern "C" {

int mondrel_version(void) { return kVersion; }
const char *mondrel_version_string(void) { return MONDREL_VERSION_STRING; }

// Errs on the side of overflow: 0x7fffffff times 1 is reported although it fits. A zero b returns
// false before the division.
mondrel_bool_t mondrel_multiply_overflows_int(unsigned a, unsigned b) { return b && a >= kIntLimit / b; }
// b must not exceed kIntLimit, as the subtraction is unsigned.
mondrel_bool_t mondrel_addition_overflows_int(unsigned a, unsigned b) { return a > kIntLimit - b; }

void *mondrel_malloc_ab(unsigned a, unsigned b) {
  if (b && a >= kIntLimit / b) return nullptr;
  return std::malloc(size_t{a} * b);
}

void *mondrel_malloc_abc(unsigned a, unsigned b, unsigned c) {
  if (b && a >= kIntLimit / b) return nullptr;
  // The first check keeps a * b below kIntLimit, so this product cannot wrap before it is
  // compared.
  if (c && a * b >= kIntLimit / c) return nullptr;
  return std::malloc(size_t{a} * b * c);
}

// The source is in a8r8g8b8 layout whatever the format; the format tells how many top bits of each
// channel carry information. A format without alpha expands to opaque, and a missing colour
// channel to 0.
void mondrel_expand(uint64_t *dst, const uint32_t *src, mondrel_format_code_t format, int width) {
  const unsigned a = MONDREL_FORMAT_A(format), r = MONDREL_FORMAT_R(format);
  const unsigned g = MONDREL_FORMAT_G(format), b = MONDREL_FORMAT_B(format);
  // Last to first, so that dst may share memory with src.
  for (int i = width - 1; i >= 0; --i) {
    uint32_t p = src[i];
    uint64_t av = a ? widen_channel(p >> 24, a) : 0xffff;
    uint64_t rv = r ? widen_channel((p >> 16) & 0xff, r) : 0;
    uint64_t gv = g ? widen_channel((p >> 8) & 0xff, g) : 0;
    uint64_t bv = b ? widen_channel(p & 0xff, b) : 0;
    dst[i] = av << 48 | rv << 32 | gv << 16 | bv;
  }
}

// Keeps the high byte of each 16-bit channel, so 0x80ff becomes 0x80 without rounding.
void mondrel_contract(uint32_t *dst, const uint64_t *src, int width) {
  for (int i = 0; i < width; ++i) {
    uint64_t p = src[i];
    dst[i] = static_cast<uint32_t>(((p >> 56) & 0xff) << 24 | ((p >> 40) & 0xff) << 16 | ((p >> 24) & 0xff) << 8 |
                                   ((p >> 8) & 0xff));
  }
}

// calloc leaves the pointers null and the flags off, so the setters and mondrel_image_unref can
// test them. The image starts with one reference, and dirty makes the first validation install the
// fetchers.
mondrel_image_t *_mondrel_image_allocate(void) {
  auto *image = static_cast<mondrel_image_t *>(std::calloc(1, sizeof(mondrel_image_t)));
  if (!image) return nullptr;
  image_common_t &c = image->common;
  c.ref_count = 1;
  mondrel_region32_init(&c.clip_region);
  c.dirty = true;
  c.repeat = MONDREL_REPEAT_NONE;
  c.filter = MONDREL_FILTER_NEAREST;
  return image;
}

mondrel_image_t *mondrel_image_create_bits(mondrel_format_code_t format, int width, int height, uint32_t *bits,
                                           int rowstride_bytes) {
  // Row strides are stored in 32-bit units, so a caller's stride must be a multiple of 4 bytes.
  if (bits && (rowstride_bytes % 4) != 0) return nullptr;
  if (MONDREL_FORMAT_BPP(format) < MONDREL_FORMAT_DEPTH(format)) {
    std::fprintf(stderr, "%s\n", kBadFormatMessage);
    return nullptr;
  }
  // Codes without pixel accessors could never be read or written.
  if (!_mondrel_format_has_accessors(format)) return nullptr;
  if (width < 0 || height < 0) return nullptr;
  uint32_t *free_me = nullptr;
  // With an empty width or height nothing is allocated, and bits stays null in a valid image.
  if (!bits && width && height) {
    unsigned bpp = MONDREL_FORMAT_BPP(format);
    if (mondrel_multiply_overflows_int(static_cast<unsigned>(width), bpp) ||
        mondrel_addition_overflows_int(static_cast<unsigned>(width) * bpp, 31))
      return nullptr;
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits make 120 bits, (120 + 31) >> 5 =
    // 4 words, 16 bytes. The checks above keep the sum in range.
    unsigned stride = ((static_cast<unsigned>(width) * bpp + 31) >> 5) * 4;
    // The chroma planes of a planar format lie after the luma rows; room for twice the rows holds them.
    unsigned rows = static_cast<unsigned>(height);
    if (MONDREL_FORMAT_TYPE(format) == MONDREL_TYPE_YV12) {
      if (mondrel_multiply_overflows_int(rows, 2)) return nullptr;
      rows *= 2;
    }
    if (mondrel_multiply_overflows_int(rows, stride)) return nullptr;
    free_me = static_cast<uint32_t *>(std::calloc(rows, stride));
    if (!free_me) return nullptr;
    bits = free_me;
    rowstride_bytes = static_cast<int>(stride);
  }
  mondrel_image_t *image = _mondrel_image_allocate();
  if (!image) {
    std::free(free_me);
    return nullptr;
  }
  bits_image_t &b = image->bits;
  b.common.type = BITS;
  b.format = format;
  b.width = width;
  b.height = height;
  b.bits = bits;
  // Null when the caller supplied the pixels, which then remain the caller's to free.
  b.free_me = free_me;
  b.read_func = nullptr;
  b.write_func = nullptr;
  b.indexed = nullptr;
  b.rowstride = rowstride_bytes / 4;
  b.common.property_changed = _mondrel_bits_image_property_changed;
  b.common.have_clip_region = false;
  return image;
}

mondrel_image_t *mondrel_image_ref(mondrel_image_t *image) {
  image->common.ref_count++;
  return image;
}

// Returns true when this call released the last reference and freed the image.
mondrel_bool_t mondrel_image_unref(mondrel_image_t *image) {
  image_common_t &c = image->common;
  if (--c.ref_count != 0) return false;
  // The callback runs before anything is released, so it can still use the image.
  if (c.destroy_func) c.destroy_func(image, c.destroy_data);
  release_region_storage(&c.clip_region);
  std::free(c.transform);
  std::free(c.filter_params);
  // The image holds a reference to its alpha map, so the map goes away here only if nobody else
  // holds one.
  if (c.alpha_map) mondrel_image_unref(c.alpha_map);
  if (image->type == LINEAR || image->type == CONICAL || image->type == RADIAL) std::free(image->gradient.stops);
  if (image->type == BITS) std::free(image->bits.free_me);
  std::free(image);
  return true;
}

void mondrel_image_set_destroy_function(mondrel_image_t *image, mondrel_image_destroy_func_t func, void *data) {
  image->common.destroy_func = func;
  image->common.destroy_data = data;
}

// Switches clipping off but keeps the region's storage, which mondrel_image_unref releases.
void _mondrel_image_reset_clip_region(mondrel_image_t *image) { image->common.have_clip_region = false; }

mondrel_bool_t mondrel_image_set_clip_region32(mondrel_image_t *image, mondrel_region32_t *region) {
  image_common_t &c = image->common;
  mondrel_bool_t result = true;
  if (region) {
    // If the copy fails, have_clip_region keeps its former value and the failure is returned.
    result = mondrel_region32_copy(&c.clip_region, region);
    if (result) c.have_clip_region = true;
  } else {
    _mondrel_image_reset_clip_region(image);
  }
  c.dirty = true;
  return result;
}

mondrel_bool_t mondrel_image_set_clip_region(mondrel_image_t *image, mondrel_region16_t *region) {
  image_common_t &c = image->common;
  mondrel_bool_t result = true;
  if (region) {
    result = mondrel_region32_copy_from_region16(&c.clip_region, region);
    if (result) c.have_clip_region = true;
  } else {
    _mondrel_image_reset_clip_region(image);
  }
  c.dirty = true;
  return result;
}

void mondrel_image_set_has_client_clip(mondrel_image_t *image, mondrel_bool_t client_clip) {
  image->common.client_clip = client_clip;
}

mondrel_bool_t mondrel_image_set_transform(mondrel_image_t *image, const mondrel_transform *transform) {
  image_common_t &c = image->common;
  // Covers null given to an image without a transform, as well as the image's own matrix; nothing
  // has changed, so the image is not marked dirty.
  if (transform == c.transform) return true;
  static const mondrel_transform identity = {
      {{mondrel_fixed_1, 0, 0}, {0, mondrel_fixed_1, 0}, {0, 0, mondrel_fixed_1}}};
  // An identity matrix is stored as null, so the fetchers' null test sends it down the
  // untransformed path.
  if (!transform || std::memcmp(transform, &identity, sizeof identity) == 0) {
    std::free(c.transform);
    c.transform = nullptr;
    c.dirty = true;
    return true;
  }
  if (!c.transform) {
    c.transform = static_cast<mondrel_transform *>(std::malloc(sizeof(mondrel_transform)));
    // The image had no transform before, so a failure leaves it untransformed.
    if (!c.transform) {
      c.dirty = true;
      return false;
    }
  }
  *c.transform = *transform;
  c.dirty = true;
  return true;
}

void mondrel_image_set_repeat(mondrel_image_t *image, mondrel_repeat_t repeat) {
  image->common.repeat = repeat;
  image->common.dirty = true;
}

mondrel_bool_t mondrel_image_set_filter(mondrel_image_t *image, mondrel_filter_t filter, const mondrel_fixed_t *params,
                                        int n_params) {
  image_common_t &c = image->common;
  // Compares the address of the parameters last given, not their values.
  if (params == c.filter_params_given && filter == c.filter) return true;
  mondrel_fixed_t *copy = nullptr;
  // The copy is made before any field changes, so a failed allocation leaves the old filter
  // intact.
  if (params) {
    copy = static_cast<mondrel_fixed_t *>(mondrel_malloc_ab(static_cast<unsigned>(n_params), 4));
    if (!copy) return false;
    std::memcpy(copy, params, sizeof(mondrel_fixed_t) * static_cast<size_t>(n_params));
  }
  c.filter = filter;
  std::free(c.filter_params);
  c.filter_params = copy;
  c.filter_params_given = params;
  c.n_filter_params = n_params;
  c.dirty = true;
  return true;
}

void mondrel_image_set_source_clipping(mondrel_image_t *image, mondrel_bool_t source_clipping) {
  image->common.clip_sources = source_clipping;
  image->common.dirty = true;
}

void mondrel_image_set_alpha_map(mondrel_image_t *image, mondrel_image_t *alpha_map, int16_t x, int16_t y) {
  image_common_t &c = image->common;
  if (alpha_map) {
    if (alpha_map->type != BITS) return;
    // Refuses a map whose own chain leads back to this image. Such a cycle would keep
    // _mondrel_image_validate looping and hold the reference counts above zero.
    for (mondrel_image_t *m = alpha_map; m; m = m->common.alpha_map)
      if (m == image) return;
  }
  // Passing the current map again just moves its origin and leaves the reference counts alone.
  if (c.alpha_map != alpha_map) {
    if (c.alpha_map) mondrel_image_unref(c.alpha_map);
    c.alpha_map = alpha_map ? mondrel_image_ref(alpha_map) : nullptr;
  }
  c.alpha_origin_x = x;
  c.alpha_origin_y = y;
  c.dirty = true;
}

void mondrel_image_set_component_alpha(mondrel_image_t *image, mondrel_bool_t component_alpha) {
  image->common.component_alpha = component_alpha;
  image->common.dirty = true;
}

void mondrel_image_set_accessors(mondrel_image_t *image, mondrel_read_memory_func_t read_func,
                                 mondrel_write_memory_func_t write_func) {
  if (!is_bits(image)) return;
  image->bits.read_func = read_func;
  image->bits.write_func = write_func;
  image->common.dirty = true;
}

void mondrel_image_set_indexed(mondrel_image_t *image, const mondrel_indexed_t *indexed) {
  if (!is_bits(image)) return;
  // The pointer is stored without a copy, so the table must outlive its use by the image.
  image->bits.indexed = indexed;
  image->common.dirty = true;
}

uint32_t *mondrel_image_get_data(mondrel_image_t *image) { return is_bits(image) ? image->bits.bits : nullptr; }
int mondrel_image_get_width(mondrel_image_t *image) { return is_bits(image) ? image->bits.width : 0; }
int mondrel_image_get_height(mondrel_image_t *image) { return is_bits(image) ? image->bits.height : 0; }
int mondrel_image_get_stride(mondrel_image_t *image) { return is_bits(image) ? wrap_mul(image->bits.rowstride, 4) : 0; }
int mondrel_image_get_depth(mondrel_image_t *image) {
  return is_bits(image) ? static_cast<int>(MONDREL_FORMAT_DEPTH(image->bits.format)) : 0;
}

// Runs the change hook on the image and along its chain of alpha maps where a setter marked them
// dirty. Fetching before this would use null or outdated scanline functions.
void _mondrel_image_validate(mondrel_image_t *image) {
  for (mondrel_image_t *m = image; m; m = m->common.alpha_map) {
    if (m->common.dirty) {
      m->common.property_changed(m);
      m->common.dirty = false;
    }
  }
}

// Answers true only when opacity is certain. Without a repeat mode a bits image or gradient is
// transparent outside its extent, so it is turned down however opaque its contents are.
mondrel_bool_t _mondrel_image_is_opaque(mondrel_image_t *image) {
  const image_common_t &c = image->common;
  if (c.alpha_map) return false;
  bool repeats = c.repeat != MONDREL_REPEAT_NONE;
  switch (image->type) {
    case BITS:
      if (!repeats || MONDREL_FORMAT_A(image->bits.format) != 0) return false;
      break;
    case LINEAR:
    case RADIAL:
      if (!repeats) return false;
      // Blending between opaque stops stays opaque, so checking the stops is enough.
      for (int i = 0; i < image->gradient.n_stops; ++i)
        if (image->gradient.stops[i].color.alpha != 0xffff) return false;
      break;
    case SOLID:
      if ((image->solid.color >> 24) != 0xff) return false;
      break;
    case CONICAL: return false;
  }
  return c.filter != MONDREL_FILTER_CONVOLUTION;
}

mondrel_bool_t _mondrel_image_is_solid(mondrel_image_t *image) {
  if (image->type == SOLID) return true;
  // A repeated single pixel shows the same colour everywhere, so it counts as solid too.
  return image->type == BITS && image->bits.width == 1 && image->bits.height == 1 &&
         image->common.repeat != MONDREL_REPEAT_NONE;
}

uint32_t _mondrel_image_get_solid(mondrel_image_t *image, mondrel_format_code_t format) {
  // The fetch below goes through a function pointer that validation installs.
  _mondrel_image_validate(image);
  uint32_t pixel = 0;
  _mondrel_image_get_scanline_32(image, 0, 0, 1, &pixel, nullptr, 0);
  // For formats not of ARGB type, red and blue change places: 0xff112233 becomes 0xff332211.
  if (MONDREL_FORMAT_TYPE(format) != MONDREL_TYPE_ARGB)
    pixel = (pixel & 0xff00ff00) | ((pixel >> 16) & 0xff) | ((pixel & 0xff) << 16);
  return pixel;
}

int32_t _mondrel_image_classify(mondrel_image_t *image, int x, int y, int width, int height) {
  if (image->common.classify) return image->common.classify(image, x, y, width, height);
  // Images without a classify hook, such as radial and conical gradients, are fetched row by row.
  return SOURCE_IMAGE_CLASS_UNKNOWN;
}

void _mondrel_image_get_scanline_32(mondrel_image_t *image, int x, int y, int width, uint32_t *buffer,
                                    const uint32_t *mask, uint32_t mask_bits) {
  image->common.get_scanline_32(image, x, y, width, buffer, mask, mask_bits);
}

void _mondrel_image_get_scanline_64(mondrel_image_t *image, int x, int y, int width, uint64_t *buffer,
                                    const uint64_t *mask, uint32_t mask_bits) {
  image->common.get_scanline_64(image, x, y, width, buffer, mask, mask_bits);
}

void _mondrel_image_get_scanline_generic_64(mondrel_image_t *image, int x, int y, int width, uint64_t *buffer,
                                            const uint64_t *mask, uint32_t mask_bits) {
  if (width <= 0) return;
  // The 32-bit fetch fills the first half of the 64-bit buffer; the narrowed mask rides in the second half,
  // so no allocation is needed and the fetch cannot fail.
  uint32_t *narrow_pixels = reinterpret_cast<uint32_t *>(buffer);
  uint32_t *narrow_mask = nullptr;
  // For width 4 the buffer has 32 bytes: narrow pixels take bytes 0 to 15 and the mask 16 to 31.
  if (mask) {
    narrow_mask = narrow_pixels + width;
    mondrel_contract(narrow_mask, mask, width);
  }
  image->common.get_scanline_32(image, x, y, width, narrow_pixels, narrow_mask, mask_bits);
  // Widening in place works because mondrel_expand goes from last to first; it overwrites the
  // narrow mask, which is no longer needed.
  mondrel_expand(buffer, narrow_pixels, MONDREL_a8r8g8b8, width);
}

// Valid for bits images alone, as the store function lives in the bits part of the record.
void _mondrel_image_store_scanline_32(mondrel_image_t *image, int x, int y, int width, const uint32_t *buffer) {
  image->bits.store_scanline_32(image, x, y, width, buffer);
}

void _mondrel_image_store_scanline_64(mondrel_image_t *image, int x, int y, int width, const uint64_t *buffer) {
  image->bits.store_scanline_64(image, x, y, width, buffer);
}

}  // extern "C"

// These structures are shared with callers, so their layout must not shift. A gradient stop is a
// 4-byte position followed by an 8-byte colour, 12 bytes without padding.
static_assert(sizeof(mondrel_color_t) == 8 && sizeof(mondrel_gradient_stop_t) == 12);
static_assert(offsetof(mondrel_gradient_stop_t, color) == 4);
static_assert(sizeof(mondrel_point_fixed_t) == 8 && sizeof(mondrel_rectangle16_t) == 8);
// The second table starts after the 4 leading bytes and 256 entries of 4 bytes: 4 + 1024 = 1028.
static_assert(sizeof(mondrel_indexed_t) == 4 + 4 * 256 + 32768 && offsetof(mondrel_indexed_t, colors) == 4 &&
              offsetof(mondrel_indexed_t, rgb15_to_index) == 1028);
