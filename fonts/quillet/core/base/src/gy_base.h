// The engine core's internal interface: the library and face internals, memory through the library's
// GY_Memory, the services drivers look up, and small helpers shared by the core and the drivers.
#pragma once

#include <cstdint>
#include <cstring>

#include "quillet.h"
#include "quillet_driver.h"

#define GY_HIDDEN __attribute__((visibility("hidden")))

// At most this many modules in one library.
constexpr int GY_MAX_MODULES = 32;

struct GY_Library_ {
  GY_Memory *memory;
  int owns_memory;  // GY_Init_Quillet's library frees its memory record with itself
  int32_t version_major, version_minor, version_patch;
  int32_t num_modules;
  GY_Module *modules[GY_MAX_MODULES];
  GY_Module *auto_hinter;  // the registered hinter module, or null
};

// Face transform flags.
constexpr uint32_t GY_FACE_TRANSFORM_MATRIX = 0x1;
constexpr uint32_t GY_FACE_TRANSFORM_DELTA = 0x2;

struct GY_Face_Internal_ {
  GY_Matrix transform_matrix;
  GY_Vector transform_delta;
  uint32_t transform_flags;
  int32_t ignore_unpatented_hinter;
  int32_t owns_stream;  // the face closes and frees its stream
  const void *services[4];  // cached driver services: glyph-dict, ps-name, tt-cmaps, kerning
  int32_t services_looked_up;
};

extern "C" {

// Memory (every failure is 64).
GY_HIDDEN void *gy_mem_alloc(GY_Memory *memory, long size, GY_Error *error);
GY_HIDDEN void *gy_mem_qalloc(GY_Memory *memory, long size, GY_Error *error);
GY_HIDDEN void *gy_mem_realloc(GY_Memory *memory, long item_size, long cur_count, long new_count, void *block,
                               GY_Error *error);
GY_HIDDEN void *gy_mem_qrealloc(GY_Memory *memory, long item_size, long cur_count, long new_count, void *block,
                                GY_Error *error);
GY_HIDDEN void gy_mem_free(GY_Memory *memory, const void *block);
GY_HIDDEN char *gy_mem_strdup(GY_Memory *memory, const char *text, GY_Error *error);
GY_HIDDEN void *gy_mem_dup(GY_Memory *memory, const void *block, long size, GY_Error *error);
GY_HIDDEN int gy_mem_strcpyn(char *dst, const char *src, unsigned long size);

// The C heap as a GY_Memory.
GY_HIDDEN GY_Memory *gy_new_heap_memory(void);
GY_HIDDEN void gy_done_heap_memory(GY_Memory *memory);

// Services.
GY_HIDDEN const void *gy_service_list_lookup(const GY_ServiceDesc *list, const char *service_id);
GY_HIDDEN const void *gy_module_get_service(GY_Module *module, const char *service_id);
GY_HIDDEN const void *gy_face_get_service(GY_Face *face, const char *service_id);

// The legacy sizing operations of driver classes.
GY_HIDDEN GY_Error gy_stub_set_char_sizes(GY_Size *size, GY_Pos width, GY_Pos height, uint32_t horz_resolution,
                                          uint32_t vert_resolution);
GY_HIDDEN GY_Error gy_stub_set_pixel_sizes(GY_Size *size, uint32_t width, uint32_t height);

// Slot bitmaps.
GY_HIDDEN GY_Error gy_glyphslot_alloc_bitmap(GY_GlyphSlot *slot, unsigned long size);
GY_HIDDEN void gy_glyphslot_set_bitmap(GY_GlyphSlot *slot, uint8_t *buffer);
GY_HIDDEN void gy_glyphslot_free_bitmap(GY_GlyphSlot *slot);

// Geometry.
GY_HIDDEN int gy_corner_orientation(GY_Pos in_x, GY_Pos in_y, GY_Pos out_x, GY_Pos out_y);
GY_HIDDEN int gy_corner_is_flat(GY_Pos in_x, GY_Pos in_y, GY_Pos out_x, GY_Pos out_y);
GY_HIDDEN uint32_t gy_highpow2(uint32_t value);
GY_HIDDEN void gy_synthesize_vertical_metrics(GY_Glyph_Metrics *metrics, GY_Pos advance);

// Opens stream over the gzip member in source, inflating on demand up to limit bytes; closing it closes the
// source too when owns_source.
GY_HIDDEN GY_Error gy_gzip_open_font(GY_Stream *stream, GY_Stream *source, bool owns_source, GY_Memory *memory,
                                     unsigned long limit);

// Whether a read of this stream came back short for want of memory (only inflating streams need memory to
// read): the caller's failure is then no verdict on the data.
GY_HIDDEN bool gy_stream_out_of_memory(const GY_Stream *stream);

}  // extern "C"

// A gzip-wrapped font is read up to this many inflated bytes.
constexpr unsigned long GY_GZIP_FONT_LIMIT = 256ul << 20;

// Typed allocation helpers over gy_mem_*.
template <class T> inline T *gy_new_array(GY_Memory *memory, long count, GY_Error *error) {
  if (count < 0 || (count > 0 && static_cast<unsigned long>(count) > 0x7FFFFFFFul / sizeof(T))) {
    *error = GY_Err_Array_Too_Large;
    return nullptr;
  }
  return static_cast<T *>(gy_mem_alloc(memory, count * static_cast<long>(sizeof(T)), error));
}
template <class T> inline T *gy_renew_array(GY_Memory *memory, T *block, long cur, long count, GY_Error *error) {
  return static_cast<T *>(gy_mem_realloc(memory, sizeof(T), cur, count, block, error));
}

// Big-endian loads from bytes already known to be in range.
inline uint16_t gy_peek_u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline int16_t gy_peek_s16(const uint8_t *p) { return static_cast<int16_t>(gy_peek_u16(p)); }
inline uint32_t gy_peek_u24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
inline uint32_t gy_peek_u32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline int32_t gy_peek_s32(const uint8_t *p) { return static_cast<int32_t>(gy_peek_u32(p)); }

// The products behind GY_MulFix, GY_MulDiv and GY_DivFix, inline for the loops that run them per point:
// 128-bit intermediates, so that no argument can overflow, and 64-bit ones where they suffice (the same
// results, without a 128-bit division).
inline unsigned long long gy_magnitude(long v) { return v < 0 ? 0ull - static_cast<unsigned long long>(v) : v; }

// Rounded a * b / c on magnitudes, at most the largest long; c is non-zero.
inline long gy_muldiv_magnitudes(unsigned long long a, unsigned long long b, unsigned long long c, bool negative) {
  long r;
  if (a <= 0x7FFFFFFFull && b <= 0x7FFFFFFFull && c <= 0x7FFFFFFFull) {
    r = static_cast<long>((a * b + c / 2) / c);
  } else {
    unsigned __int128 q = (static_cast<unsigned __int128>(a) * b + c / 2) / c;
    if (q > 0x7FFFFFFFFFFFFFFFull) q = 0x7FFFFFFFFFFFFFFFull;
    r = static_cast<long>(q);
  }
  return negative ? -r : r;
}

inline long gy_mul_fix(long a, long b) {
  if (b == 0x10000) return a;
  bool negative = (a < 0) != (b < 0);
  unsigned long long x = gy_magnitude(a), y = gy_magnitude(b);
  long r;
  if (x <= 0x7FFFFFFFull && y <= 0x7FFFFFFFull) {
    r = static_cast<long>((x * y + 0x8000) >> 16);
  } else {
    unsigned __int128 p = static_cast<unsigned __int128>(x) * y + 0x8000;
    r = static_cast<long>(static_cast<unsigned long long>(p >> 16));
  }
  return negative ? -r : r;
}

inline long gy_mul_div(long a, long b, long c) {
  bool negative = ((a < 0) != (b < 0)) != (c < 0);
  if (c == 0) return negative ? -0x7FFFFFFFL : 0x7FFFFFFFL;
  return gy_muldiv_magnitudes(gy_magnitude(a), gy_magnitude(b), gy_magnitude(c), negative);
}

inline long gy_div_fix(long a, long b) {
  bool negative = (a < 0) != (b < 0);
  if (b == 0) return a < 0 ? -0x7FFFFFFFL : 0x7FFFFFFFL;
  return gy_muldiv_magnitudes(gy_magnitude(a), 0x10000, gy_magnitude(b), negative);
}

// 26.6 rounding.
inline GY_Pos gy_pix_floor(GY_Pos x) { return static_cast<GY_Pos>(static_cast<uint32_t>(x) & ~63u); }
inline GY_Pos gy_pix_round(GY_Pos x) { return gy_pix_floor(static_cast<GY_Pos>(static_cast<uint32_t>(x) + 32u)); }
inline GY_Pos gy_pix_ceil(GY_Pos x) { return gy_pix_floor(static_cast<GY_Pos>(static_cast<uint32_t>(x) + 63u)); }

// Face of a slot's driver class.
inline const GY_Driver_Class *gy_driver_class(GY_Face *face) { return face->driver->clazz; }
