/* netimage's internal constants and helpers shared by its source files. */
#ifndef NI_INTERNAL_H
#define NI_INTERNAL_H

#include <string.h>

#include "netimagecompat.h"

#define NI_VERSION_TEXT "1.2.40"
#define NI_ZLIB_VERSION SQ_VERSION_TEXT
#define NI_ZBUFFER_SIZE 8192
#define NI_USER_LIMIT 1000000u
#define NI_MAX_UINT31 0x7fffffffu

#define NI_KIND_STRUCT 1
#define NI_KIND_INFO 2
#define NI_CODEC_READ 1
#define NI_CODEC_WRITE 2

/* mode */
#define MODE_HAVE_IHDR 0x0001u
#define MODE_HAVE_PLTE 0x0002u
#define MODE_HAVE_IDAT 0x0004u
#define MODE_AFTER_IDAT 0x0008u
#define MODE_HAVE_IEND 0x0010u
#define MODE_HAVE_CHUNK_HEADER 0x0100u
#define MODE_WROTE_tIME 0x0200u
#define MODE_WROTE_INFO_BEFORE_PLTE 0x0400u
#define MODE_BACKGROUND_IS_GRAY 0x0800u
#define MODE_HAVE_PNG_SIGNATURE 0x1000u
#define MODE_HAVE_CHUNK_AFTER_IDAT 0x2000u

/* flags */
#define FL_CUSTOM_STRATEGY 0x000001u
#define FL_CUSTOM_LEVEL 0x000002u
#define FL_CUSTOM_MEMORY_LEVEL 0x000004u
#define FL_CUSTOM_WINDOW_BITS 0x000008u
#define FL_CUSTOM_METHOD 0x000010u
#define FL_ZLIB_FINISHED 0x000020u
#define FL_ROW_INIT 0x000040u
#define FL_FILLER_AFTER 0x000080u
#define FL_CRC_ANCILLARY_USE 0x000100u
#define FL_CRC_ANCILLARY_NOWARN 0x000200u
#define FL_CRC_CRITICAL_USE 0x000400u
#define FL_CRC_CRITICAL_IGNORE 0x000800u
#define FL_KEEP_UNKNOWN_CHUNKS 0x008000u
#define FL_KEEP_UNSAFE_CHUNKS 0x010000u
#define FL_LIBRARY_MISMATCH 0x020000u
#define FL_STRIP_ERROR_NUMBERS 0x040000u
#define FL_STRIP_ERROR_TEXT 0x080000u
#define FL_MALLOC_NULL_OK 0x100000u
#define FL_STRIP_ALPHA 0x400000u
#define FL_CRC_ANCILLARY_MASK (FL_CRC_ANCILLARY_USE | FL_CRC_ANCILLARY_NOWARN)
#define FL_CRC_CRITICAL_MASK (FL_CRC_CRITICAL_USE | FL_CRC_CRITICAL_IGNORE)

/* transformations */
#define TR_BGR 0x0001u
#define TR_INTERLACE 0x0002u
#define TR_PACK 0x0004u
#define TR_SHIFT 0x0008u
#define TR_SWAP_BYTES 0x0010u
#define TR_INVERT_MONO 0x0020u
#define TR_DITHER 0x0040u
#define TR_BACKGROUND 0x0080u
#define TR_BACKGROUND_EXPAND 0x0100u
#define TR_STRIP_16 0x0400u
#define TR_EXPAND 0x1000u
#define TR_GAMMA 0x2000u
#define TR_GRAY_TO_RGB 0x4000u
#define TR_FILLER 0x8000u
#define TR_PACKSWAP 0x10000u
#define TR_SWAP_ALPHA 0x20000u
#define TR_STRIP_ALPHA 0x40000u
#define TR_INVERT_ALPHA 0x80000u
#define TR_USER_TRANSFORM 0x100000u
#define TR_RGB_TO_GRAY_ERR 0x200000u
#define TR_RGB_TO_GRAY_WARN 0x400000u
#define TR_RGB_TO_GRAY 0x600000u
#define TR_ADD_ALPHA 0x1000000u
#define TR_EXPAND_TRNS 0x2000000u

/* progressive process modes */
#define PUSH_READ_SIG 0
#define PUSH_READ_CHUNK 1
#define PUSH_READ_IDAT 2
#define PUSH_SKIP 3
#define PUSH_READ_tEXt 4
#define PUSH_READ_zTXt 5
#define PUSH_READ_DONE 6

#define KEEP_LIST_ENTRY 5
#define OWN_KEEP_LIST 0x400u

/* Bytes of `width` pixels of `pixel_bits` bits each. */
static inline png_size_t ni_rowbytes(unsigned pixel_bits, png_uint_32 width) {
  return pixel_bits >= 8 ? (png_size_t)width * (pixel_bits >> 3) : ((png_size_t)width * pixel_bits + 7) >> 3;
}

static inline int ni_name_is(const png_byte *name, const png_byte *known) { return memcmp(name, known, 4) == 0; }

/* Clamps a double to a range before it becomes an integer, so out-of-range values never reach a cast. */
static inline double ni_clamp(double v, double lo, double hi) {
  if (!(v >= lo)) return lo; /* NaN goes low too */
  return v > hi ? hi : v;
}

/* Paeth's predictor with its tie order left, above, upper left, written to compile without branches. */
static inline int ni_paeth(int a, int b, int c) {
  int p = b - c, q = a - c;
  int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = (p + q) < 0 ? -(p + q) : p + q;
  if (pb < pa) {
    pa = pb;
    a = b;
  }
  return pc < pa ? c : a;
}

/* Whether the current Adam7 pass has pixels in the current row of the image (a pass with no pixels in a
   narrow image has no rows either). */
static inline int ni_pass_has_row(png_structp png_ptr) {
  png_uint_32 r = png_ptr->row_number, w = png_ptr->width;
  switch (png_ptr->pass) {
    case 0: return (r & 7) == 0;
    case 1: return (r & 7) == 0 && w >= 5;
    case 2: return (r & 7) == 4;
    case 3: return (r & 3) == 0 && w >= 3;
    case 4: return (r & 3) == 2;
    case 5: return (r & 1) == 0 && w >= 2;
    default: return (r & 1) == 1;
  }
}

/* Bytes a pixel takes in a row with alpha and 8- or 16-bit samples; 0 for any other row. */
static inline size_t ni_alpha_pixel_bytes(png_row_infop ri) {
  size_t sample = ri->bit_depth / 8;
  if (sample != 1 && sample != 2) return 0;
  if (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA) return 4 * sample;
  if (ri->color_type == PNG_COLOR_TYPE_GRAY_ALPHA) return 2 * sample;
  return 0;
}

void ni_free_gamma_tables(png_structp png_ptr);
void ni_release_chunk_data(png_structp png_ptr);
/* Makes room for `needed` bytes in a block holding `used`, growing it by half again at least (never past
   the chunk limit), so that text inflated piece by piece costs time linear in its length. 0, with the
   block unchanged, when the memory cannot be had. */
int ni_grow_block(png_structp png_ptr, png_charp *block, png_size_t used, png_size_t *capacity, png_size_t needed);
/* Refuses a transformation request on a reader whose rows are already set up. */
void ni_check_request(png_structp png_ptr);
void ni_check_version(png_structp png_ptr, png_const_charp user_png_ver, int null_is_mismatch);
/* The default limits of a reading or writing record, and which of the two it is. */
void ni_set_limits(png_structp png_ptr, int codec_kind);
/* The caller's hooks, the version check and the compression buffer of a new record. Errors jump to the
   record's buffer, which the caller has armed. */
void ni_start_codec(png_structp png_ptr, png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                    png_error_fn warn_fn, png_voidp mem_ptr, png_malloc_fn malloc_fn, png_free_fn free_fn);
/* The old init calls: the caller's record (or a new one where it is too small) cleared but for its jump
   buffer, with the default limits and a compression buffer; NULL when there is no record. */
png_structp ni_reinit_codec(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                            int codec_kind, png_const_charp deprecated_message);
/* The size gate of the old init calls: warns of the versions, then fails on a record smaller than ours. */
void ni_check_init_sizes(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                         png_size_t png_info_size, png_const_charp struct_message, png_const_charp info_message);
/* Clears the record but for its jump buffer, error hooks and free hook, which the caller still needs. */
void ni_clear_struct(png_structp png_ptr);
/* Stores a tEXt chunk's `size` bytes (a NUL follows them): the keyword up to its NUL, the text after it (none
   when there is no NUL). Nonzero when the text could not be stored. */
int ni_set_plain_text(png_structp png_ptr, png_infop info_ptr, png_charp data, png_size_t size);
int ni_read_unknown_data(png_structp png_ptr, png_uint_32 length);
void ni_offer_unknown(png_structp png_ptr, png_infop info_ptr);
void ni_format_message(char *out, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));

#endif
