/* The info record: creation and release, ownership of what it points to, its setters with their checks,
 * and its getters. */
#include <bit>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "ni_internal.h"

// Stores image metadata in one info record and hands it back on request. Two bit masks steer the
// code: valid tells which chunks hold a value, and owned_data tells which heap blocks
// png_free_data may release. Setters that allocate copy their input and then set the ownership
// bit, while getters return values or pointers into the live record. The palette, transparency and
// histogram blocks are also pointed to by the codec struct, so releasing one clears that second
// pointer too. png_set_IHDR has to run before the setters that read colour type or bit depth, and
// png_set_PLTE before png_set_hIST.
enum { PALETTE_STORE = 256, PNG_UINT_31_MAX = 0x7fffffff, WIDTH_PIXEL_LIMIT = 536870782 };
// Gamma is also kept as an integer scaled by 100000, and 21474.83 * 100000 = 2147483000 still fits
// a signed 32-bit value.
static const double GAMMA_LIMIT = 21474.83;
static const png_fixed_point GAMMA_LIMIT_FIXED = 2147483000;

// The block comes from the codec struct's own malloc_fn and mem_ptr, which pairs it with the
// free_fn used in png_destroy_info_struct.
png_infop png_create_info_struct(png_structp png_ptr) {
  if (!png_ptr) return NULL;
  return (png_infop)png_create_struct_2(NI_KIND_INFO, png_ptr->malloc_fn, png_ptr->mem_ptr);
}

// Empties the record but leaves its block allocated, so it can be filled again. Passing -1 makes
// png_free_data drop whole lists instead of single entries.
void png_info_destroy(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr || !info_ptr) return;
  png_free_data(png_ptr, info_ptr, PNG_FREE_ALL, -1);
  // The keep list belongs to the codec struct, not to the info record. Pointer, count and
  // ownership flag are reset together so that a second call finds nothing left to release.
  if (png_ptr->keep_list_count) {
    png_free(png_ptr, png_ptr->keep_list);
    png_ptr->keep_list = NULL;
    png_ptr->keep_list_count = 0;
    png_ptr->owned_data &= ~OWN_KEEP_LIST;
  }
  // Must come after png_free_data, which needs the pointers, counts and height being wiped here.
  // Blocks the caller owns are only forgotten, not released.
  memset(info_ptr, 0, sizeof(png_info));
}

// Contents go first because they are reached through the block. The caller's handle is then set to
// NULL, which makes a repeated call return at once.
void png_destroy_info_struct(png_structp png_ptr, png_infopp info_ptr_ptr) {
  if (!png_ptr || !info_ptr_ptr || !*info_ptr_ptr) return;
  png_info_destroy(png_ptr, *info_ptr_ptr);
  png_destroy_struct_2(*info_ptr_ptr, png_ptr->free_fn, png_ptr->mem_ptr);
  *info_ptr_ptr = NULL;
}

// Takes the struct size the caller was built with. The handle may be replaced, so other copies of
// the old pointer are stale afterwards.
void png_info_init_3(png_infopp info_ptr_ptr, png_size_t png_info_struct_size) {
  if (!info_ptr_ptr || !*info_ptr_ptr) return;
  // A smaller block could not take the memset of sizeof(png_info) below without being overrun, so
  // it is swapped for one of full size.
  if (png_info_struct_size < sizeof(png_info)) {
    png_destroy_struct(*info_ptr_ptr);
    *info_ptr_ptr = (png_infop)png_create_struct(NI_KIND_INFO);
    if (!*info_ptr_ptr) return;
  }
  // Pointers already in the record are overwritten, not released; the call is for a record that
  // owns nothing yet.
  memset(*info_ptr_ptr, 0, sizeof(png_info));
}

/* The caller keeps the block and its size is unknown here: only the fields every old layout shares
 * (the leading IHDR block) are cleared. */
void png_info_init(png_infop info_ptr) {
  if (!info_ptr) return;
  // With valid at 0, the getters that test it report nothing, whatever the fields left alone
  // contain.
  info_ptr->width = info_ptr->height = info_ptr->valid = info_ptr->row_bytes = 0;
}

// Moves responsibility for the kinds in mask without touching the blocks themselves. If the caller
// takes over PNG_FREE_PLTE, the next png_set_PLTE leaves the old palette alone, but the new copy
// it makes is owned by the record again.
void png_data_freer(png_structp png_ptr, png_infop info_ptr, int freer, png_uint_32 mask) {
  if (!png_ptr || !info_ptr) return;
  if (freer == PNG_DESTROY_WILL_FREE_DATA) info_ptr->owned_data |= mask;
  else if (freer == PNG_USER_WILL_FREE_DATA_2) info_ptr->owned_data &= ~mask;
  else png_warning(png_ptr, "Unknown freer parameter in png_data_freer.");
}

/* An index names one entry of a list; -1 names the whole list. Others are refused. */
static int index_ok(int num, size_t count) { return num == -1 || (num >= 0 && (size_t)num < count); }

// Releases the kinds that are both named in mask and owned by the record. The index num matters to
// the text, sPLT and unknown-chunk lists; the other kinds are released whole whatever num is.
// Releasing one list entry nulls its pointers but keeps its slot, so the count and the other
// indices do not move.
void png_free_data(png_structp png_ptr, png_infop info_ptr, png_uint_32 mask, int num) {
  if (!png_ptr || !info_ptr) return;
  png_uint_32 own = mask & info_ptr->owned_data;

  // A negative count is read as 0 before the conversion to size_t, where it would turn into a huge
  // bound and let a bad index through.
  if ((own & PNG_FREE_TEXT) && index_ok(num, (size_t)(info_ptr->text_count > 0 ? info_ptr->text_count : 0))) {
    if (num != -1) {
      if (info_ptr->text) {
        png_free(png_ptr, info_ptr->text[num].key);
        info_ptr->text[num].key = NULL;
      }
    } else {
      // Key and text share one block built by png_set_text_2, so releasing the key releases the
      // text as well.
      for (int i = 0; i < info_ptr->text_count; ++i) png_free(png_ptr, info_ptr->text[i].key);
      png_free(png_ptr, info_ptr->text);
      info_ptr->text = NULL;
      info_ptr->text_count = 0;
      // Zero capacity makes the next png_set_text_2 allocate a new array.
      info_ptr->text_capacity = 0;
    }
  }
  if (own & PNG_FREE_TRNS) {
    png_free(png_ptr, info_ptr->transparency);
    // The codec struct's pointer is cleared only when it is this same block; one that came from
    // another info record stays.
    if (png_ptr->transparency == info_ptr->transparency) png_ptr->transparency = NULL;
    info_ptr->transparency = NULL;
    info_ptr->valid &= ~PNG_INFO_tRNS;
  }
  // The sCAL width and height are stored inside the record, so there is no block to release, only
  // the valid bit to drop.
  if (own & PNG_FREE_SCAL) info_ptr->valid &= ~PNG_INFO_sCAL;
  if (own & PNG_FREE_PCAL) {
    png_free(png_ptr, info_ptr->pcal_purpose);
    png_free(png_ptr, info_ptr->pcal_units);
    info_ptr->pcal_purpose = info_ptr->pcal_units = NULL;
    if (info_ptr->pcal_params) {
      // The count covers just the strings png_set_pCAL managed to store, so a list left half built
      // by a failed allocation is walked correctly.
      for (int i = 0; i < info_ptr->pcal_param_count; ++i) png_free(png_ptr, info_ptr->pcal_params[i]);
      png_free(png_ptr, info_ptr->pcal_params);
      info_ptr->pcal_params = NULL;
    }
    info_ptr->valid &= ~PNG_INFO_pCAL;
  }
  if (own & PNG_FREE_ICCP) {
    png_free(png_ptr, info_ptr->iccp_name);
    png_free(png_ptr, info_ptr->iccp_profile);
    info_ptr->iccp_name = info_ptr->iccp_profile = NULL;
    info_ptr->valid &= ~PNG_INFO_iCCP;
  }
  if ((own & PNG_FREE_SPLT) && index_ok(num, info_ptr->splt_palette_count)) {
    // Dropping one palette leaves the sPLT valid bit set, since the list itself and its other
    // entries remain.
    if (num != -1) {
      png_free(png_ptr, info_ptr->splt_palettes[num].name);
      png_free(png_ptr, info_ptr->splt_palettes[num].entries);
      info_ptr->splt_palettes[num].name = NULL;
      info_ptr->splt_palettes[num].entries = NULL;
    } else {
      for (png_uint_32 i = 0; i < info_ptr->splt_palette_count; ++i) {
        png_free(png_ptr, info_ptr->splt_palettes[i].name);
        png_free(png_ptr, info_ptr->splt_palettes[i].entries);
      }
      png_free(png_ptr, info_ptr->splt_palettes);
      info_ptr->splt_palettes = NULL;
      info_ptr->splt_palette_count = 0;
      info_ptr->valid &= ~PNG_INFO_sPLT;
    }
  }
  // Runs on each call that passes the null checks, whatever mask and num are: this data hangs off
  // the codec struct and has no ownership bit tested here.
  if (png_ptr->unknown_chunk.data) {
    png_free(png_ptr, png_ptr->unknown_chunk.data);
    png_ptr->unknown_chunk.data = NULL;
  }
  if ((own & PNG_FREE_UNKN) && index_ok(num, info_ptr->unknown_chunk_count)) {
    if (num != -1) {
      png_free(png_ptr, info_ptr->unknown_chunks[num].data);
      info_ptr->unknown_chunks[num].data = NULL;
    } else {
      for (size_t i = 0; i < info_ptr->unknown_chunk_count; ++i) png_free(png_ptr, info_ptr->unknown_chunks[i].data);
      png_free(png_ptr, info_ptr->unknown_chunks);
      info_ptr->unknown_chunks = NULL;
      info_ptr->unknown_chunk_count = 0;
    }
  }
  if (own & PNG_FREE_HIST) {
    // As with transparency, the codec struct must not keep pointing at a block that is about to
    // go.
    if (png_ptr->histogram == info_ptr->histogram) png_ptr->histogram = NULL;
    png_free(png_ptr, info_ptr->histogram);
    info_ptr->histogram = NULL;
    info_ptr->valid &= ~PNG_INFO_hIST;
  }
  if (own & PNG_FREE_PLTE) {
    if (png_ptr->palette == info_ptr->palette) png_ptr->palette = NULL;
    png_zfree(png_ptr, info_ptr->palette);
    info_ptr->palette = NULL;
    info_ptr->valid &= ~PNG_INFO_PLTE;
    info_ptr->palette_count = 0;
  }
  if (own & PNG_FREE_ROWS) {
    if (info_ptr->row_pointers) {
      // No separate row count is stored, so height must still be the value the rows were allocated
      // for when they are released.
      for (png_uint_32 row = 0; row < info_ptr->height; ++row) png_free(png_ptr, info_ptr->row_pointers[row]);
      png_free(png_ptr, info_ptr->row_pointers);
      info_ptr->row_pointers = NULL;
    }
    info_ptr->valid &= ~PNG_INFO_IDAT;
  }
  // After a whole release the bits in mask are dropped. With a single index, the list kinds in
  // PNG_FREE_MUL keep theirs, because the remaining entries still need an owner. So num 0 clears
  // the bit for PNG_FREE_PLTE but keeps it for PNG_FREE_TEXT, which is why setters of single
  // blocks can pass 0.
  if (num == -1) info_ptr->owned_data &= ~mask;
  else info_ptr->owned_data &= ~(mask & ~(png_uint_32)PNG_FREE_MUL);
}

/* Codec-record setters */

void png_set_user_limits(png_structp png_ptr, png_uint_32 user_width_max, png_uint_32 user_height_max) {
  if (!png_ptr) return;
  png_ptr->user_width_max = user_width_max;
  png_ptr->user_height_max = user_height_max;
}

void png_set_chunk_malloc_max(png_structp png_ptr, png_size_t max) {
  if (png_ptr) png_ptr->chunk_malloc_max = max;
}

png_size_t png_get_chunk_malloc_max(png_structp png_ptr) { return png_ptr ? png_ptr->chunk_malloc_max : 0; }

// Swaps the output buffer and points the stream at the new one. Bytes still waiting in the old
// buffer are lost, so the size should be set before compression starts.
void png_set_compression_buffer_size(png_structp png_ptr, png_uint_32 size) {
  if (!png_ptr) return;
  if (size == 0) {
    /* A zero-byte buffer would leave the stream no room at all. */
    png_warning(png_ptr, "Compression buffer size of 0 ignored");
    return;
  }
  png_free(png_ptr, png_ptr->zbuffer);
  // Cleared before allocating: if png_malloc leaves through the error path, the struct must not
  // hold a pointer to the released buffer.
  png_ptr->zbuffer = NULL;
  png_ptr->zbuffer = (png_bytep)png_malloc(png_ptr, size);
  png_ptr->zbuffer_size = size;
  // The stream keeps its own pointer and remaining room, and both must follow the new buffer or
  // output would go to the released one.
  png_ptr->zstream.out_ptr = png_ptr->zbuffer;
  png_ptr->zstream.out_left = size;
}

// The pointer is only stored for the callback's use, and png_get_user_chunk_ptr hands it back; its
// lifetime is the caller's affair.
void png_set_read_user_chunk_fn(png_structp png_ptr, png_voidp user_chunk_ptr, png_user_chunk_fn fn) {
  if (!png_ptr) return;
  png_ptr->user_chunk_ptr = user_chunk_ptr;
  png_ptr->read_user_chunk_fn = fn;
}

// Replaces the earlier set of features. Bits other than the two supported ones are dropped
// silently, so the return value tells the caller what was actually granted.
png_uint_32 png_permit_mng_features(png_structp png_ptr, png_uint_32 mng_features) {
  if (!png_ptr) return 0;
  png_ptr->mng_features = mng_features & (PNG_FLAG_MNG_EMPTY_PLTE | PNG_FLAG_MNG_FILTER_64);
  return png_ptr->mng_features;
}

// Changes just the empty-palette bit and leaves the 64 filter bit as it was. Only the lowest bit
// of permitted counts: 1 turns the feature on, 2 turns it off.
void png_permit_empty_plte(png_structp png_ptr, int permitted) {
  if (!png_ptr) return;
  png_ptr->mng_features &= ~(png_uint_32)PNG_FLAG_MNG_EMPTY_PLTE;
  if (permitted & 1) png_ptr->mng_features |= PNG_FLAG_MNG_EMPTY_PLTE;
}

// Both calls accept their arguments and change nothing; the matching getters at the end answer 0.
void png_set_asm_flags(png_structp, png_uint_32) {}
void png_set_mmx_thresholds(png_structp, png_byte, png_uint_32) {}

/* Info-record setters */

void png_set_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                  int color_type, int interlace_method, int compression_method, int filter_method) {
  // Every check comes before the first store, and png_error does not return, so a refused header
  // leaves the record as it was.
  if (!png_ptr || !info_ptr) return;
  int too_wide = 0;
  if (width == 0 || height == 0) png_error(png_ptr, "Image width or height is zero in IHDR");
  // A side equal to its limit passes; one pixel more is an error.
  if (width > png_ptr->user_width_max || height > png_ptr->user_height_max)
    png_error(png_ptr, "image size exceeds user limits in IHDR");
  if (width > PNG_UINT_31_MAX || height > PNG_UINT_31_MAX) png_error(png_ptr, "Invalid image size in IHDR");
  // A very wide image is still recorded, but with row_bytes 0. At the deepest format, 64 bits per
  // pixel, a row at the limit takes 536870782 * 8 = 4294966256 bytes, which still fits in 32 bits.
  if (width > WIDTH_PIXEL_LIMIT) {
    png_warning(png_ptr, "Width is too large for netimage to process pixels");
    too_wide = 1;
  }
  if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4 && bit_depth != 8 && bit_depth != 16)
    png_error(png_ptr, "Invalid bit depth in IHDR");
  // Leaves 0, 2, 3, 4 and 6 as the accepted types.
  if (color_type < 0 || color_type == 1 || color_type == 5 || color_type > 6)
    png_error(png_ptr, "Invalid color type in IHDR");
  // Palette indices go up to 8 bits, and types with colour or alpha samples start at 8. Plain gray
  // is not named here, so it may use all five depths.
  if ((color_type == PNG_COLOR_TYPE_PALETTE && bit_depth > 8) ||
      ((color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_GRAY_ALPHA ||
        color_type == PNG_COLOR_TYPE_RGB_ALPHA) &&
       bit_depth < 8))
    png_error(png_ptr, "Invalid color type/bit depth combination in IHDR");
  if (interlace_method > 1) png_error(png_ptr, "Unknown interlace method in IHDR");
  if (compression_method != 0) png_error(png_ptr, "Unknown compression method in IHDR");
  // Only a warning: the feature bits stay set, but the signature flag makes the filter test below
  // refuse the MNG filter.
  if ((png_ptr->mode & MODE_HAVE_PNG_SIGNATURE) && png_ptr->mng_features)
    png_warning(png_ptr, "MNG features are not allowed in a PNG datastream");
  // The one non-zero filter method accepted is intrapixel differencing, and only when the MNG
  // feature was permitted, no PNG signature was seen, and the image is RGB or RGBA.
  if (filter_method != 0) {
    if (!(filter_method == PNG_INTRAPIXEL_DIFFERENCING && (png_ptr->mng_features & PNG_FLAG_MNG_FILTER_64) &&
          !(png_ptr->mode & MODE_HAVE_PNG_SIGNATURE) &&
          (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA)))
      png_error(png_ptr, "Unknown filter method in IHDR");
  }
  info_ptr->width = width;
  info_ptr->height = height;
  info_ptr->bit_depth = (png_byte)bit_depth;
  info_ptr->color_type = (png_byte)color_type;
  info_ptr->compression_method = (png_byte)compression_method;
  info_ptr->filter_method = (png_byte)filter_method;
  info_ptr->interlace_method = (png_byte)interlace_method;
  // Palette type 3 also carries the colour bit, so the formula below would give it 3 channels
  // although a pixel is one index. For the others it adds up: type 6 gives 1 + 2 + 1 = 4, and type
  // 4 gives 1 + 0 + 1 = 2.
  if (color_type == PNG_COLOR_TYPE_PALETTE) info_ptr->channels = 1;
  else
    info_ptr->channels = (png_byte)(1 + ((color_type & PNG_COLOR_MASK_COLOR) ? 2 : 0) +
                                    ((color_type & PNG_COLOR_MASK_ALPHA) ? 1 : 0));
  // The largest product is 4 channels * 16 bits = 64, so the byte cannot overflow.
  info_ptr->pixel_depth = (png_byte)(info_ptr->channels * bit_depth);
  info_ptr->row_bytes = too_wide ? 0 : (png_uint_32)ni_rowbytes(info_ptr->pixel_depth, width);
}

// Stores a private copy that the info record and the codec struct share. The colour type is read
// from the record, so the header must be set first.
void png_set_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp palette, int num_palette) {
  if (!png_ptr || !info_ptr) return;
  if (num_palette < 0 || num_palette > PALETTE_STORE) {
    // A bad length is fatal for a palette image, which cannot be shown without its palette. For
    // other types the palette is optional, so the call warns and keeps the earlier one.
    if (info_ptr->color_type == PNG_COLOR_TYPE_PALETTE) png_error(png_ptr, "Invalid palette length");
    png_warning(png_ptr, "Invalid palette length");
    return;
  }
  png_free_data(png_ptr, info_ptr, PNG_FREE_PLTE, 0);
  png_colorp store = (png_colorp)png_malloc(png_ptr, PALETTE_STORE * sizeof(png_color));
  // Always 256 zeroed entries, however few are given: an 8-bit index beyond num_palette reads
  // black instead of memory outside the block.
  memset(store, 0, PALETTE_STORE * sizeof(png_color));
  if (num_palette > 0) memcpy(store, palette, (size_t)num_palette * sizeof(png_color));
  // One block with two pointers. Only the info record owns it, and png_free_data clears the codec
  // struct's pointer when the block goes.
  info_ptr->palette = png_ptr->palette = store;
  info_ptr->palette_count = png_ptr->palette_count = (png_uint_16)num_palette;
  info_ptr->owned_data |= PNG_FREE_PLTE;
  info_ptr->valid |= PNG_INFO_PLTE;
}

// Takes two independent forms of transparency: trans is a table of alpha values for palette
// entries, and trans_values is the single colour treated as transparent in gray or RGB images.
// Either may be null.
void png_set_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep trans, int num_trans, png_color_16p trans_values) {
  if (!png_ptr || !info_ptr) return;
  if (trans) {
    // If the old table was owned, this also drops the tRNS valid bit, which the end of the method
    // sets again when the count is not 0.
    png_free_data(png_ptr, info_ptr, PNG_FREE_TRNS, 0);
    png_bytep store = (png_bytep)png_malloc(png_ptr, PALETTE_STORE);
    memset(store, 0, PALETTE_STORE);
    // A count outside 1 to 256 copies nothing, and the table stays zero.
    if (num_trans >= 1 && num_trans <= PALETTE_STORE) memcpy(store, trans, (size_t)num_trans);
    info_ptr->transparency = png_ptr->transparency = store;
    info_ptr->owned_data |= PNG_FREE_TRNS;
  }
  if (trans_values) {
    // The first value that no longer fits a sample: at depth 8 it is 256, so 255 passes and 256
    // warns. The colour is stored even after the warning. The depth comes from the record, so the
    // header must be set first.
    int limit = 1 << info_ptr->bit_depth;
    if ((info_ptr->color_type == PNG_COLOR_TYPE_GRAY && (int)trans_values->gray >= limit) ||
        (info_ptr->color_type == PNG_COLOR_TYPE_RGB &&
         ((int)trans_values->red >= limit || (int)trans_values->green >= limit || (int)trans_values->blue >= limit)))
      png_warning(png_ptr, "tRNS chunk has out-of-range samples for bit_depth");
    info_ptr->transparent_colour = *trans_values;
    // A colour key given without a count still has to count as one entry; with 0 the valid bit
    // below would not be set.
    if (num_trans == 0) num_trans = 1;
  }
  if (num_trans < 0) num_trans = 0;
  if (num_trans > PALETTE_STORE) num_trans = PALETTE_STORE;
  info_ptr->transparency_count = (png_uint_16)num_trans;
  if (num_trans != 0) info_ptr->valid |= PNG_INFO_tRNS;
}

// A histogram has one value per palette entry and its length is not passed, so hist must hold at
// least palette_count values and the palette must be set first.
void png_set_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p hist) {
  if (!png_ptr || !info_ptr) return;
  if (info_ptr->palette_count == 0 || info_ptr->palette_count > PALETTE_STORE) {
    png_warning(png_ptr, "Invalid palette size, hIST allocation skipped.");
    return;
  }
  png_free_data(png_ptr, info_ptr, PNG_FREE_HIST, 0);
  png_uint_16p store = (png_uint_16p)png_malloc_warn(png_ptr, PALETTE_STORE * sizeof(png_uint_16));
  // The allocation is allowed to fail without ending the run. An owned earlier histogram has
  // already been released by then, so the record is left without one.
  if (!store) {
    png_warning(png_ptr, "Insufficient memory for hIST chunk data.");
    return;
  }
  // Values past palette_count read as 0, matching the zero-filled palette.
  memset(store, 0, PALETTE_STORE * sizeof(png_uint_16));
  memcpy(store, hist, info_ptr->palette_count * sizeof(png_uint_16));
  info_ptr->histogram = png_ptr->histogram = store;
  info_ptr->owned_data |= PNG_FREE_HIST;
  info_ptr->valid |= PNG_INFO_hIST;
}

// Keeps the value both as a float and as an integer scaled by 100000, so that either getter works
// whichever setter was used.
void png_set_gAMA(png_structp png_ptr, png_infop info_ptr, double file_gamma) {
  if (!png_ptr || !info_ptr) return;
  if (file_gamma > GAMMA_LIMIT) {
    png_warning(png_ptr, "Limiting gamma to 21474.83");
    info_ptr->gamma = (float)GAMMA_LIMIT;
    info_ptr->gamma_fixed = GAMMA_LIMIT_FIXED;
  } else {
    // Negative input is raised to 0 here. Adding 0.5 before the cast rounds to nearest, so 0.45455
    // becomes 45455 even if the product falls a hair below it.
    double g = ni_clamp(file_gamma, 0.0, GAMMA_LIMIT);
    info_ptr->gamma = (float)g;
    info_ptr->gamma_fixed = (png_fixed_point)(g * 100000.0 + 0.5);
  }
  info_ptr->valid |= PNG_INFO_gAMA;
  if (file_gamma == 0.0) png_warning(png_ptr, "Setting gamma=0");
}

void png_set_gAMA_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point int_gamma) {
  if (!png_ptr || !info_ptr) return;
  if (int_gamma < 0) {
    png_warning(png_ptr, "Setting negative gamma to zero");
    int_gamma = 0;
  }
  info_ptr->gamma_fixed = int_gamma;
  // The reverse of the scaling in png_set_gAMA: 45455 becomes 0.45455.
  info_ptr->gamma = (float)(int_gamma / 100000.0);
  info_ptr->valid |= PNG_INFO_gAMA;
  // Tested after the correction above, so a negative input gives both warnings.
  if (int_gamma == 0) png_warning(png_ptr, "Setting gamma=0");
}

// Scales by 100000 and rounds: 0.3127 gives 31270.5, cut to 31270. The clamp comes before the cast
// because converting a double outside the integer's range is undefined.
static png_fixed_point to_fixed(double v) {
  return (png_fixed_point)ni_clamp(v * 100000.0 + 0.5, -2147483647.0, 2147483647.0);
}

// Stores the eight values as they come, in both forms. The checks in png_check_cHRM_fixed are
// applied by the fixed-point setter, not by this one.
void png_set_cHRM(png_structp png_ptr, png_infop info_ptr, double wx, double wy, double rx, double ry, double gx,
                  double gy, double bx, double by) {
  if (!png_ptr || !info_ptr) return;
  info_ptr->white_x = (float)wx;
  info_ptr->white_y = (float)wy;
  info_ptr->red_x = (float)rx;
  info_ptr->red_y = (float)ry;
  info_ptr->green_x = (float)gx;
  info_ptr->green_y = (float)gy;
  info_ptr->blue_x = (float)bx;
  info_ptr->blue_y = (float)by;
  info_ptr->white_x_fixed = to_fixed(wx);
  info_ptr->white_y_fixed = to_fixed(wy);
  info_ptr->red_x_fixed = to_fixed(rx);
  info_ptr->red_y_fixed = to_fixed(ry);
  info_ptr->green_x_fixed = to_fixed(gx);
  info_ptr->green_y_fixed = to_fixed(gy);
  info_ptr->blue_x_fixed = to_fixed(bx);
  info_ptr->blue_y_fixed = to_fixed(by);
  info_ptr->valid |= PNG_INFO_cHRM;
}

// Splits the product into two 32-bit halves. For 100000 * 100000 = 10000000000 the high half is 2
// and the low half 1410065408. The inner cast keeps each half to 32 bits where unsigned long is
// wider.
void png_64bit_product(long v1, long v2, unsigned long *hi_product, unsigned long *lo_product) {
  // Multiplied as unsigned 64-bit values, which wrap where a signed product of two full 32-bit factors
  // would overflow; the two halves are the same bits either way.
  uint64_t product = (uint64_t)v1 * (uint64_t)v2;
  *hi_product = (unsigned long)(uint32_t)(product >> 32);
  *lo_product = (unsigned long)(uint32_t)product;
}

// Answers 1 when the values can be used and 0 otherwise. It does not stop at the first problem, so
// one call reports each test that fails.
int png_check_cHRM_fixed(png_structp png_ptr, png_fixed_point wx, png_fixed_point wy, png_fixed_point rx,
                         png_fixed_point ry, png_fixed_point gx, png_fixed_point gy, png_fixed_point bx,
                         png_fixed_point by) {
  if (!png_ptr) return 0;
  int ok = 1;
  // Only the white point's y must be above 0; the other seven values may be 0.
  if (wy <= 0 || wx < 0 || rx < 0 || ry < 0 || gx < 0 || gy < 0 || bx < 0 || by < 0) {
    png_warning(png_ptr, "Ignoring attempt to set negative chromaticity value");
    ok = 0;
  }
  // The scaled x and y of a point may not add up to more than 100000, that is 1.0. A white point
  // of 31270 and 32900 adds up to 64170 and passes. Working in 64 bits keeps extreme inputs from
  // overflowing.
  if ((int64_t)wx > 100000 - (int64_t)wy) {
    png_warning(png_ptr, "Invalid cHRM white point");
    ok = 0;
  }
  if ((int64_t)rx > 100000 - (int64_t)ry) {
    png_warning(png_ptr, "Invalid cHRM red point");
    ok = 0;
  }
  if ((int64_t)gx > 100000 - (int64_t)gy) {
    png_warning(png_ptr, "Invalid cHRM green point");
    ok = 0;
  }
  if ((int64_t)bx > 100000 - (int64_t)by) {
    png_warning(png_ptr, "Invalid cHRM blue point");
    ok = 0;
  }
  // The two sides of a cross product of the edges red to green and red to blue; they are equal
  // when the three points lie on one line. For the sRGB primaries, left is -34000 * -27000 =
  // 918000000 and right is 27000 * -49000 = -1323000000, so there is an area. Products of valid
  // values can reach 10000000000, which needs 64 bits.
  int64_t left = ((int64_t)gx - rx) * ((int64_t)by - ry);
  int64_t right = ((int64_t)gy - ry) * ((int64_t)bx - rx);
  if (left == right) {
    png_warning(png_ptr, "Ignoring attempt to set cHRM RGB triangle with zero area");
    ok = 0;
  }
  return ok;
}

void png_set_cHRM_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point wx, png_fixed_point wy,
                        png_fixed_point rx, png_fixed_point ry, png_fixed_point gx, png_fixed_point gy,
                        png_fixed_point bx, png_fixed_point by) {
  if (!png_ptr || !info_ptr) return;
  // A refused set changes nothing, so earlier chromaticities stay valid; the check has already
  // given the warnings.
  if (!png_check_cHRM_fixed(png_ptr, wx, wy, rx, ry, gx, gy, bx, by)) return;
  info_ptr->white_x_fixed = wx;
  info_ptr->white_y_fixed = wy;
  info_ptr->red_x_fixed = rx;
  info_ptr->red_y_fixed = ry;
  info_ptr->green_x_fixed = gx;
  info_ptr->green_y_fixed = gy;
  info_ptr->blue_x_fixed = bx;
  info_ptr->blue_y_fixed = by;
  info_ptr->white_x = (float)(wx / 100000.0);
  info_ptr->white_y = (float)(wy / 100000.0);
  info_ptr->red_x = (float)(rx / 100000.0);
  info_ptr->red_y = (float)(ry / 100000.0);
  info_ptr->green_x = (float)(gx / 100000.0);
  info_ptr->green_y = (float)(gy / 100000.0);
  info_ptr->blue_x = (float)(bx / 100000.0);
  info_ptr->blue_y = (float)(by / 100000.0);
  info_ptr->valid |= PNG_INFO_cHRM;
}

// Records the rendering intent alone. Gamma and chromaticities are left to
// png_set_sRGB_gAMA_and_cHRM.
void png_set_sRGB(png_structp png_ptr, png_infop info_ptr, int intent) {
  if (!png_ptr || !info_ptr) return;
  info_ptr->srgb_intent = (png_byte)intent;
  info_ptr->valid |= PNG_INFO_sRGB;
}

// Adds the gamma and primaries that go with sRGB, so that a reader who only looks at gAMA and cHRM
// gets matching values.
void png_set_sRGB_gAMA_and_cHRM(png_structp png_ptr, png_infop info_ptr, int intent) {
  if (!png_ptr || !info_ptr) return;
  png_set_sRGB(png_ptr, info_ptr, intent);
  png_set_gAMA(png_ptr, info_ptr, (float)0.45455);
  // Each gamma setter writes both forms, so the later call decides; here that leaves the integer
  // at exactly 45455.
  png_set_gAMA_fixed(png_ptr, info_ptr, 45455);
  if (png_check_cHRM_fixed(png_ptr, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)) {
    png_set_cHRM_fixed(png_ptr, info_ptr, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    // This call rewrites both forms as well. The rounding in to_fixed brings the float values back
    // to the same integers, for example 0.3127 to 31270.
    png_set_cHRM(png_ptr, info_ptr, (float)0.3127, (float)0.329, (float)0.64, (float)0.33, (float)0.30, (float)0.60,
                 (float)0.15, (float)0.06);
  }
}

// Both copies are made before the old profile is released. A failed allocation therefore leaves
// the earlier profile in place, and strings obtained from png_get_iCCP may be passed back in.
void png_set_iCCP(png_structp png_ptr, png_infop info_ptr, png_charp name, int compression_type, png_charp profile,
                  png_uint_32 proflen) {
  if (!png_ptr || !info_ptr || !name || !profile) return;
  (void)compression_type;
  size_t name_len = strlen(name) + 1;
  png_charp new_name = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)name_len);
  if (!new_name) {
    png_warning(png_ptr, "Insufficient memory to process iCCP chunk.");
    return;
  }
  memcpy(new_name, name, name_len);
  png_charp new_profile = NULL;
  // A length of 0 stores a null profile pointer, and the chunk still counts as valid.
  if (proflen) {
    new_profile = (png_charp)png_malloc_warn(png_ptr, proflen);
    if (!new_profile) {
      // The name copy is not yet attached to the record, so nobody else would release it.
      png_free(png_ptr, new_name);
      png_warning(png_ptr, "Insufficient memory to process iCCP profile.");
      return;
    }
    memcpy(new_profile, profile, proflen);
  }
  png_free_data(png_ptr, info_ptr, PNG_FREE_ICCP, 0);
  info_ptr->iccp_name = new_name;
  info_ptr->iccp_profile = new_profile;
  info_ptr->iccp_length = proflen;
  // Stored as 0 whatever the caller passed in compression_type.
  info_ptr->iccp_compression = 0;
  info_ptr->owned_data |= PNG_FREE_ICCP;
  info_ptr->valid |= PNG_INFO_iCCP;
}

// Turns a failure of png_set_text_2 into png_error. Texts appended before the failure are still in
// the record.
void png_set_text(png_structp png_ptr, png_infop info_ptr, png_textp text_ptr, int num_text) {
  if (png_set_text_2(png_ptr, info_ptr, text_ptr, num_text)) png_error(png_ptr, "Insufficient memory to store text");
}

// Appends to the texts already held. Answers 1 when storage cannot be had, and 0 otherwise,
// including when there is nothing to add.
int png_set_text_2(png_structp png_ptr, png_infop info_ptr, png_textp text_ptr, int num_text) {
  if (!png_ptr || !info_ptr || num_text <= 0 || !text_ptr) return 0;
  if (info_ptr->text_count + num_text > info_ptr->text_capacity) {
    /* Doubling keeps a file of many text chunks linear in their number. */
    size_t capacity = (size_t)info_ptr->text_count + (size_t)num_text + 8;
    // Adding one text at a time, the array starts at 0 + 1 + 8 = 9 entries; when those are full it
    // grows to 18, then to 36.
    if (capacity < 2 * (size_t)info_ptr->text_capacity) capacity = 2 * (size_t)info_ptr->text_capacity;
    // The capacity is stored in an int and the byte count is passed as 32 bits, so both have to
    // fit before the casts.
    if (capacity > INT_MAX || capacity * sizeof(png_text) > UINT32_MAX) return 1;
    png_textp array = (png_textp)png_malloc_warn(png_ptr, (png_uint_32)(capacity * sizeof(png_text)));
    /* On failure the texts already stored stay as they are. */
    if (!array) return 1;
    if (info_ptr->text) {
      memcpy(array, info_ptr->text, (size_t)info_ptr->text_count * sizeof(png_text));
      // Only the old array goes. The key blocks live on, because their pointers were copied into
      // the new array.
      png_free(png_ptr, info_ptr->text);
    } else {
      // Without an array there are no entries to carry over, so counting starts afresh.
      info_ptr->text_count = 0;
    }
    info_ptr->text = array;
    info_ptr->text_capacity = (int)capacity;
    info_ptr->owned_data |= PNG_FREE_TEXT;
  }
  for (int i = 0; i < num_text; ++i) {
    // Skipped items do not advance text_count, so fewer than num_text entries may be stored, with
    // no gaps between them.
    if (!text_ptr[i].key) continue;
    int compression = text_ptr[i].compression;
    if (compression > 0) {
      png_warning(png_ptr, "iTXt chunk not supported.");
      continue;
    }
    size_t key_len = strlen(text_ptr[i].key);
    size_t text_len = 0;
    // Empty text is marked as uncompressed, since there is nothing to compress.
    if (!text_ptr[i].text || !text_ptr[i].text[0]) compression = PNG_TEXT_COMPRESSION_NONE;
    else text_len = strlen(text_ptr[i].text);
    // One block holds key, terminator, text and terminator. For "Title" and "Cat" it is 5 + 3 + 4
    // = 12 bytes, the text starts at offset 6, and 10 bytes are used.
    png_charp block = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)(key_len + text_len + 4));
    if (!block) return 1;
    memcpy(block, text_ptr[i].key, key_len);
    block[key_len] = '\0';
    png_textp entry = &info_ptr->text[info_ptr->text_count];
    entry->compression = compression;
    entry->key = block;
    entry->text = block + key_len + 1;
    if (text_len) memcpy(entry->text, text_ptr[i].text, text_len);
    entry->text[text_len] = '\0';
    entry->text_length = text_len;
    // Raised only when the entry is complete, so a failed allocation never exposes a half-filled
    // one.
    info_ptr->text_count++;
  }
  return 0;
}

void png_set_tIME(png_structp png_ptr, png_infop info_ptr, png_timep mod_time) {
  // Once the time chunk has been written, a new value could no longer reach the file, so the call
  // is ignored.
  if (!png_ptr || !info_ptr || !mod_time || (png_ptr->mode & MODE_WROTE_tIME)) return;
  info_ptr->modification_time = *mod_time;
  info_ptr->valid |= PNG_INFO_tIME;
}

void png_set_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p sig_bit) {
  if (!png_ptr || !info_ptr || !sig_bit) return;
  info_ptr->significant_bits = *sig_bit;
  info_ptr->valid |= PNG_INFO_sBIT;
}

void png_set_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p background) {
  if (!png_ptr || !info_ptr || !background) return;
  info_ptr->background = *background;
  info_ptr->valid |= PNG_INFO_bKGD;
}

// The getters read unit_type 0 as pixels and 1 as microns; any other value is stored, but only
// png_get_oFFs reports it.
void png_set_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32 x, png_int_32 y, int unit_type) {
  if (!png_ptr || !info_ptr) return;
  info_ptr->x_offset = x;
  info_ptr->y_offset = y;
  info_ptr->offset_unit = (png_byte)unit_type;
  info_ptr->valid |= PNG_INFO_oFFs;
}

// The per-meter getters answer only for unit_type 1; the aspect ratio works with any unit.
void png_set_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 x, png_uint_32 y, int unit_type) {
  if (!png_ptr || !info_ptr) return;
  info_ptr->x_pixels_per_unit = x;
  info_ptr->y_pixels_per_unit = y;
  info_ptr->phys_unit = (png_byte)unit_type;
  info_ptr->valid |= PNG_INFO_pHYs;
}

void png_set_sCAL(png_structp png_ptr, png_infop info_ptr, int unit, double width, double height) {
  if (!png_ptr || !info_ptr) return;
  info_ptr->scal_unit = (png_byte)unit;
  info_ptr->scal_width = width;
  info_ptr->scal_height = height;
  info_ptr->valid |= PNG_INFO_sCAL;
}

// The text must not be null. The caller must test for a null result, and the copy is released
// later through png_free_data once it hangs off the record.
static png_charp copy_text_warn(png_structp png_ptr, png_const_charp text) {
  size_t len = strlen(text) + 1;
  png_charp copy = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)len);
  if (copy) memcpy(copy, text, len);
  return copy;
}

void png_set_pCAL(png_structp png_ptr, png_infop info_ptr, png_charp purpose, png_int_32 X0, png_int_32 X1, int type,
                  int nparams, png_charp units, png_charpp params) {
  // The parameter count is kept in one byte, hence the limit of 255.
  if (!png_ptr || !info_ptr || !purpose || !units || nparams < 0 || nparams > 255 || (nparams && !params)) return;
  png_free_data(png_ptr, info_ptr, PNG_FREE_PCAL, 0);
  // Ownership is claimed before the first copy, so whatever a failed allocation leaves behind is
  // still released by png_free_data.
  info_ptr->owned_data |= PNG_FREE_PCAL;
  info_ptr->pcal_purpose = copy_text_warn(png_ptr, purpose);
  if (!info_ptr->pcal_purpose) {
    png_warning(png_ptr, "Insufficient memory for pCAL purpose.");
    return;
  }
  info_ptr->pcal_x0 = X0;
  info_ptr->pcal_x1 = X1;
  info_ptr->pcal_type = (png_byte)type;
  // Reset before the array exists, so that an early return does not leave an old count beside it.
  info_ptr->pcal_param_count = 0;
  info_ptr->pcal_units = copy_text_warn(png_ptr, units);
  if (!info_ptr->pcal_units) {
    png_warning(png_ptr, "Insufficient memory for pCAL units.");
    return;
  }
  // One slot more than needed: the array ends in a null pointer, and the request is never for 0
  // bytes.
  info_ptr->pcal_params = (png_charpp)png_malloc_warn(png_ptr,
                                                      (png_uint_32)((size_t)(nparams + 1) * sizeof(png_charp)));
  if (!info_ptr->pcal_params) {
    png_warning(png_ptr, "Insufficient memory for pCAL params.");
    return;
  }
  memset(info_ptr->pcal_params, 0, (size_t)(nparams + 1) * sizeof(png_charp));
  for (int i = 0; i < nparams; ++i) {
    info_ptr->pcal_params[i] = copy_text_warn(png_ptr, params[i]);
    if (!info_ptr->pcal_params[i]) {
      png_warning(png_ptr, "Insufficient memory for pCAL parameter.");
      return;
    }
    // Raised after each stored string, so the count never covers a slot that was not filled.
    info_ptr->pcal_param_count = (png_byte)(i + 1);
  }
  // Set only when all strings are in place; the early returns above never reach it.
  info_ptr->valid |= PNG_INFO_pCAL;
}

/* The sPLT and unknown-chunk arrays are allocated a power of two of entries at a time, so their counts tell
   their room and a file of many such chunks copies each array a logarithmic number of times. Answers an
   array with room for `wanted` entries (the old one when it has room), or NULL with the old one kept. */
static void *grow_array(png_structp png_ptr, void *array, size_t count, size_t wanted, size_t entry) {
  // A count of 5 means room for 8, and 0 means none. This holds only because both callers set
  // their count to the wanted total after a successful call.
  const auto room = [](size_t n) { return n ? std::bit_ceil(n) : 0; };
  if (array && wanted <= room(count)) return array;
  // The first test bounds wanted before it is rounded up; the second catches a rounding that lifts
  // the byte count past the 32 bits passed to png_malloc_warn.
  if (wanted > (size_t)UINT32_MAX / entry || room(wanted) * entry > UINT32_MAX) return NULL;
  void *grown = png_malloc_warn(png_ptr, (png_uint_32)(room(wanted) * entry));
  if (!grown) return NULL;
  if (array) memcpy(grown, array, count * entry);
  // The old array is gone from here on, so the caller has to store the returned pointer at once.
  png_free(png_ptr, array);
  return grown;
}

// Appends to the palettes already held, copying each name and entry table, so the caller keeps its
// own.
void png_set_sPLT(png_structp png_ptr, png_infop info_ptr, png_sPLT_tp entries, int nentries) {
  if (!png_ptr || !info_ptr || nentries <= 0 || !entries) return;
  size_t total = (size_t)info_ptr->splt_palette_count + (size_t)nentries;
  png_sPLT_tp array = (png_sPLT_tp)grow_array(png_ptr, info_ptr->splt_palettes, info_ptr->splt_palette_count,
                                              total, sizeof(png_sPLT_t));
  if (!array) {
    png_warning(png_ptr, "No memory for sPLT palettes.");
    return;
  }
  info_ptr->splt_palettes = array;
  for (int i = 0; i < nentries; ++i) {
    // New slots start behind the existing ones; the stored count stays unchanged until the loop is
    // done.
    png_sPLT_tp to = &array[info_ptr->splt_palette_count + (png_uint_32)i];
    png_sPLT_tp from = &entries[i];
    to->depth = from->depth;
    // A missing name becomes an empty string, so a null name in the record means a failed or
    // released entry.
    to->name = copy_text_warn(png_ptr, from->name ? from->name : "");
    size_t bytes = (size_t)(from->nentries > 0 ? from->nentries : 0) * sizeof(png_sPLT_entry);
    to->entries = bytes ? (png_sPLT_entryp)png_malloc_warn(png_ptr, (png_uint_32)bytes) : NULL;
    // One failed entry is emptied and the rest go on. It keeps its slot, and the total stored
    // below counts it.
    if (!to->name || (bytes && !to->entries)) {
      png_warning(png_ptr, "Out of memory while processing sPLT chunk");
      png_free(png_ptr, to->name);
      png_free(png_ptr, to->entries);
      to->name = NULL;
      to->entries = NULL;
      to->nentries = 0;
      continue;
    }
    if (bytes) memcpy(to->entries, from->entries, bytes);
    to->nentries = from->nentries > 0 ? from->nentries : 0;
  }
  info_ptr->splt_palette_count = (png_uint_32)total;
  info_ptr->valid |= PNG_INFO_sPLT;
  info_ptr->owned_data |= PNG_FREE_SPLT;
}

// Appends copies in the same way as png_set_sPLT. Unknown chunks have no valid bit; their count
// alone tells whether any are present.
void png_set_unknown_chunks(png_structp png_ptr, png_infop info_ptr, png_unknown_chunkp unknowns, int num_unknowns) {
  if (!png_ptr || !info_ptr || num_unknowns <= 0 || !unknowns) return;
  size_t total = info_ptr->unknown_chunk_count + (size_t)num_unknowns;
  png_unknown_chunkp array = (png_unknown_chunkp)grow_array(png_ptr, info_ptr->unknown_chunks,
                                                            info_ptr->unknown_chunk_count, total,
                                                            sizeof(png_unknown_chunk));
  if (!array) {
    png_warning(png_ptr, "Out of memory while processing unknown chunk.");
    return;
  }
  info_ptr->unknown_chunks = array;
  for (int i = 0; i < num_unknowns; ++i) {
    png_unknown_chunkp to = &array[info_ptr->unknown_chunk_count + (size_t)i];
    memcpy(to->name, unknowns[i].name, 4);
    // Chunk names are four bytes without a terminator; adding one lets the name be used as a
    // string.
    to->name[4] = '\0';
    to->size = unknowns[i].size;
    // The low byte of the codec's current mode records how far the stream had got when the chunk
    // was added. png_set_unknown_chunk_location can change it afterwards.
    to->location = (png_byte)png_ptr->mode;
    to->data = NULL;
    if (to->size) {
      to->data = (png_bytep)png_malloc_warn(png_ptr, (png_uint_32)to->size);
      if (!to->data) {
        png_warning(png_ptr, "Out of memory while processing unknown chunk.");
        // The chunk stays in the list without its data, and size 0 keeps readers from following
        // the null pointer.
        to->size = 0;
      } else {
        memcpy(to->data, unknowns[i].data, to->size);
      }
    }
  }
  info_ptr->unknown_chunk_count = total;
  info_ptr->owned_data |= PNG_FREE_UNKN;
}

void png_set_unknown_chunk_location(png_structp png_ptr, png_infop info_ptr, int chunk, int location) {
  if (!png_ptr || !info_ptr || chunk < 0 || (size_t)chunk >= info_ptr->unknown_chunk_count) return;
  info_ptr->unknown_chunks[chunk].location = (png_byte)location;
}

// Keeps the caller's array itself, not a copy, and does not claim ownership: the rows are released
// with the record only if PNG_FREE_ROWS is in owned_data. Passing the current array again skips
// the release, which would otherwise destroy the rows being set.
void png_set_rows(png_structp png_ptr, png_infop info_ptr, png_bytepp row_pointers) {
  if (!png_ptr || !info_ptr) return;
  if (info_ptr->row_pointers && info_ptr->row_pointers != row_pointers)
    png_free_data(png_ptr, info_ptr, PNG_FREE_ROWS, 0);
  info_ptr->row_pointers = row_pointers;
  if (row_pointers) info_ptr->valid |= PNG_INFO_IDAT;
}

// Hides chunks from the getters that test valid. The data and its ownership stay, so png_free_data
// can still release it.
void png_set_invalid(png_structp png_ptr, png_infop info_ptr, int mask) {
  if (png_ptr && info_ptr) info_ptr->valid &= ~(png_uint_32)mask;
}

/* Getters */

#define NI_GET(field) return (png_ptr && info_ptr) ? info_ptr->field : 0
// Several flags can be asked for at once; the answer holds those that are set.
png_uint_32 png_get_valid(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag) {
  return (png_ptr && info_ptr) ? (info_ptr->valid & flag) : 0;
}
// This getter and the ones down to png_get_channels answer 0 or null when either struct is
// missing, and do not test valid.
png_uint_32 png_get_rowbytes(png_structp png_ptr, png_infop info_ptr) { NI_GET(row_bytes); }
png_bytepp png_get_rows(png_structp png_ptr, png_infop info_ptr) { NI_GET(row_pointers); }
png_uint_32 png_get_image_width(png_structp png_ptr, png_infop info_ptr) { NI_GET(width); }
png_uint_32 png_get_image_height(png_structp png_ptr, png_infop info_ptr) { NI_GET(height); }
png_byte png_get_bit_depth(png_structp png_ptr, png_infop info_ptr) { NI_GET(bit_depth); }
png_byte png_get_color_type(png_structp png_ptr, png_infop info_ptr) { NI_GET(color_type); }
png_byte png_get_filter_type(png_structp png_ptr, png_infop info_ptr) { NI_GET(filter_method); }
png_byte png_get_interlace_type(png_structp png_ptr, png_infop info_ptr) { NI_GET(interlace_method); }
png_byte png_get_compression_type(png_structp png_ptr, png_infop info_ptr) { NI_GET(compression_method); }
png_byte png_get_channels(png_structp png_ptr, png_infop info_ptr) { NI_GET(channels); }
#undef NI_GET

png_bytep png_get_signature(png_structp png_ptr, png_infop info_ptr) {
  return (png_ptr && info_ptr) ? info_ptr->signature : NULL;
}

// The null tests come first, so valid is never read through a null record.
static int has(png_structp png_ptr, png_infop info_ptr, png_uint_32 bit) {
  return png_ptr && info_ptr && (info_ptr->valid & bit);
}

// The answer 0 covers a missing chunk as well as a unit other than meters; png_get_pHYs tells
// these apart.
png_uint_32 png_get_x_pixels_per_meter(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_pHYs) && info_ptr->phys_unit == 1 ? info_ptr->x_pixels_per_unit : 0;
}
png_uint_32 png_get_y_pixels_per_meter(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_pHYs) && info_ptr->phys_unit == 1 ? info_ptr->y_pixels_per_unit : 0;
}
png_uint_32 png_get_pixels_per_meter(png_structp png_ptr, png_infop info_ptr) {
  // Gives one figure only when both directions agree; for 2835 by 2800 the answer is 0.
  return has(png_ptr, info_ptr, PNG_INFO_pHYs) && info_ptr->phys_unit == 1 &&
                 info_ptr->x_pixels_per_unit == info_ptr->y_pixels_per_unit
             ? info_ptr->x_pixels_per_unit
             : 0;
}
float png_get_pixel_aspect_ratio(png_structp png_ptr, png_infop info_ptr) {
  // A horizontal density of 0 would divide by zero, so it answers 0 like a missing chunk. The unit
  // is not tested because it cancels out: x 2000 and y 1000 give 0.5.
  if (!has(png_ptr, info_ptr, PNG_INFO_pHYs) || info_ptr->x_pixels_per_unit == 0) return 0.0f;
  return (float)info_ptr->y_pixels_per_unit / (float)info_ptr->x_pixels_per_unit;
}
// An offset of 0 looks the same as no offset or one in pixels; png_get_oFFs returns a flag that
// settles it.
png_int_32 png_get_x_offset_microns(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_oFFs) && info_ptr->offset_unit == 1 ? info_ptr->x_offset : 0;
}
png_int_32 png_get_y_offset_microns(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_oFFs) && info_ptr->offset_unit == 1 ? info_ptr->y_offset : 0;
}
png_int_32 png_get_x_offset_pixels(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_oFFs) && info_ptr->offset_unit == 0 ? info_ptr->x_offset : 0;
}
png_int_32 png_get_y_offset_pixels(png_structp png_ptr, png_infop info_ptr) {
  return has(png_ptr, info_ptr, PNG_INFO_oFFs) && info_ptr->offset_unit == 0 ? info_ptr->y_offset : 0;
}

png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 *width, png_uint_32 *height,
                         int *bit_depth, int *color_type, int *interlace_method, int *compression_method,
                         int *filter_method) {
  // The first four outputs are required, the last three optional.
  if (!png_ptr || !info_ptr || !width || !height || !bit_depth || !color_type) return 0;
  *width = info_ptr->width;
  *height = info_ptr->height;
  *bit_depth = info_ptr->bit_depth;
  // A record whose header was never set has depth 0 and ends here. The tests in this method run on
  // stored values, again through png_error, which does not return.
  if (info_ptr->bit_depth == 0 || info_ptr->bit_depth > 16) png_error(png_ptr, "Invalid bit depth");
  *color_type = info_ptr->color_type;
  if (info_ptr->color_type > 6) png_error(png_ptr, "Invalid color type");
  if (interlace_method) *interlace_method = info_ptr->interlace_method;
  if (compression_method) *compression_method = info_ptr->compression_method;
  if (filter_method) *filter_method = info_ptr->filter_method;
  if (*width == 0 || *width > PNG_UINT_31_MAX) png_error(png_ptr, "Invalid image width");
  if (*height == 0 || *height > PNG_UINT_31_MAX) png_error(png_ptr, "Invalid image height");
  // Matches the warning in png_set_IHDR; for such an image png_get_rowbytes answers 0.
  if (*width > WIDTH_PIXEL_LIMIT) png_warning(png_ptr, "Width too large for netimage to process image data.");
  return 1;
}

// Hands out the record's own array. The pointer goes stale when the palette is replaced or
// released.
png_uint_32 png_get_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp *palette, int *num_palette) {
  if (!has(png_ptr, info_ptr, PNG_INFO_PLTE) || !palette || !num_palette) return 0;
  *palette = info_ptr->palette;
  *num_palette = info_ptr->palette_count;
  return PNG_INFO_PLTE;
}

png_uint_32 png_get_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep *trans, int *num_trans,
                         png_color_16p *trans_values) {
  if (!has(png_ptr, info_ptr, PNG_INFO_tRNS)) return 0;
  png_uint_32 result = 0;
  // The flag is returned for the form that suits the image: the table for palette types, the
  // colour for the others. For a palette image, asking only for trans_values fills it but returns
  // 0.
  if (info_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
    if (trans) {
      *trans = info_ptr->transparency;
      result = PNG_INFO_tRNS;
    }
    if (trans_values) *trans_values = &info_ptr->transparent_colour;
  } else {
    if (trans_values) {
      *trans_values = &info_ptr->transparent_colour;
      result = PNG_INFO_tRNS;
    }
    if (trans) *trans = NULL;
  }
  // Asking for the count is enough to get the flag, whatever the colour type.
  if (num_trans) {
    *num_trans = info_ptr->transparency_count;
    result = PNG_INFO_tRNS;
  }
  return result;
}

// The pointer leads into the record, so a later png_set_bKGD changes what it shows.
png_uint_32 png_get_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p *background) {
  if (!has(png_ptr, info_ptr, PNG_INFO_bKGD) || !background) return 0;
  *background = &info_ptr->background;
  return PNG_INFO_bKGD;
}
png_uint_32 png_get_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p *sig_bit) {
  if (!has(png_ptr, info_ptr, PNG_INFO_sBIT) || !sig_bit) return 0;
  *sig_bit = &info_ptr->significant_bits;
  return PNG_INFO_sBIT;
}
png_uint_32 png_get_tIME(png_structp png_ptr, png_infop info_ptr, png_timep *mod_time) {
  if (!has(png_ptr, info_ptr, PNG_INFO_tIME) || !mod_time) return 0;
  *mod_time = &info_ptr->modification_time;
  return PNG_INFO_tIME;
}
// The length is not returned; it is the palette count that png_get_PLTE gives.
png_uint_32 png_get_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p *hist) {
  if (!has(png_ptr, info_ptr, PNG_INFO_hIST) || !hist) return 0;
  *hist = info_ptr->histogram;
  return PNG_INFO_hIST;
}
// The value was kept as a float, so it comes back with float precision; png_get_gAMA_fixed gives
// the exact integer.
png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop info_ptr, double *file_gamma) {
  if (!has(png_ptr, info_ptr, PNG_INFO_gAMA) || !file_gamma) return 0;
  *file_gamma = info_ptr->gamma;
  return PNG_INFO_gAMA;
}
png_uint_32 png_get_gAMA_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point *int_file_gamma) {
  if (!has(png_ptr, info_ptr, PNG_INFO_gAMA) || !int_file_gamma) return 0;
  *int_file_gamma = info_ptr->gamma_fixed;
  return PNG_INFO_gAMA;
}

png_uint_32 png_get_cHRM(png_structp png_ptr, png_infop info_ptr, double *wx, double *wy, double *rx, double *ry,
                         double *gx, double *gy, double *bx, double *by) {
  // Each output may be null, and the flag is returned even if none is asked for.
  if (!has(png_ptr, info_ptr, PNG_INFO_cHRM)) return 0;
  if (wx) *wx = info_ptr->white_x;
  if (wy) *wy = info_ptr->white_y;
  if (rx) *rx = info_ptr->red_x;
  if (ry) *ry = info_ptr->red_y;
  if (gx) *gx = info_ptr->green_x;
  if (gy) *gy = info_ptr->green_y;
  if (bx) *bx = info_ptr->blue_x;
  if (by) *by = info_ptr->blue_y;
  return PNG_INFO_cHRM;
}

png_uint_32 png_get_cHRM_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point *wx, png_fixed_point *wy,
                               png_fixed_point *rx, png_fixed_point *ry, png_fixed_point *gx, png_fixed_point *gy,
                               png_fixed_point *bx, png_fixed_point *by) {
  if (!has(png_ptr, info_ptr, PNG_INFO_cHRM)) return 0;
  if (wx) *wx = info_ptr->white_x_fixed;
  if (wy) *wy = info_ptr->white_y_fixed;
  if (rx) *rx = info_ptr->red_x_fixed;
  if (ry) *ry = info_ptr->red_y_fixed;
  if (gx) *gx = info_ptr->green_x_fixed;
  if (gy) *gy = info_ptr->green_y_fixed;
  if (bx) *bx = info_ptr->blue_x_fixed;
  if (by) *by = info_ptr->blue_y_fixed;
  return PNG_INFO_cHRM;
}

png_uint_32 png_get_sRGB(png_structp png_ptr, png_infop info_ptr, int *intent) {
  if (!has(png_ptr, info_ptr, PNG_INFO_sRGB) || !intent) return 0;
  *intent = info_ptr->srgb_intent;
  return PNG_INFO_sRGB;
}

png_uint_32 png_get_iCCP(png_structp png_ptr, png_infop info_ptr, png_charpp name, int *compression_type,
                         png_charpp profile, png_uint_32 *proflen) {
  if (!has(png_ptr, info_ptr, PNG_INFO_iCCP) || !name || !profile || !proflen || !compression_type) return 0;
  *name = info_ptr->iccp_name;
  *profile = info_ptr->iccp_profile;
  *proflen = info_ptr->iccp_length;
  *compression_type = info_ptr->iccp_compression;
  return PNG_INFO_iCCP;
}

// Answers the number of palettes, not a flag, and does not test valid.
png_uint_32 png_get_sPLT(png_structp png_ptr, png_infop info_ptr, png_sPLT_tpp entries) {
  if (!png_ptr || !info_ptr || !entries) return 0;
  *entries = info_ptr->splt_palettes;
  return info_ptr->splt_palette_count;
}

png_uint_32 png_get_unknown_chunks(png_structp png_ptr, png_infop info_ptr, png_unknown_chunkpp entries) {
  if (!png_ptr || !info_ptr || !entries) return 0;
  *entries = info_ptr->unknown_chunks;
  return (png_uint_32)info_ptr->unknown_chunk_count;
}

png_uint_32 png_get_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32 *x, png_int_32 *y, int *unit) {
  if (!has(png_ptr, info_ptr, PNG_INFO_oFFs) || !x || !y || !unit) return 0;
  *x = info_ptr->x_offset;
  *y = info_ptr->y_offset;
  *unit = info_ptr->offset_unit;
  return PNG_INFO_oFFs;
}

// Returns the flag only if at least one output was asked for; png_get_oFFs, by contrast, needs all
// of its outputs.
png_uint_32 png_get_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 *x, png_uint_32 *y, int *unit) {
  if (!has(png_ptr, info_ptr, PNG_INFO_pHYs)) return 0;
  png_uint_32 result = 0;
  if (x) {
    *x = info_ptr->x_pixels_per_unit;
    result = PNG_INFO_pHYs;
  }
  if (y) {
    *y = info_ptr->y_pixels_per_unit;
    result = PNG_INFO_pHYs;
  }
  if (unit) {
    *unit = info_ptr->phys_unit;
    result = PNG_INFO_pHYs;
  }
  return result;
}

// The strings and the array remain the record's; a later png_set_pCAL that releases them makes
// these pointers stale.
png_uint_32 png_get_pCAL(png_structp png_ptr, png_infop info_ptr, png_charp *purpose, png_int_32 *X0, png_int_32 *X1,
                         int *type, int *nparams, png_charp *units, png_charpp *params) {
  if (!has(png_ptr, info_ptr, PNG_INFO_pCAL) || !purpose || !X0 || !X1 || !type || !nparams || !units || !params)
    return 0;
  *purpose = info_ptr->pcal_purpose;
  *X0 = info_ptr->pcal_x0;
  *X1 = info_ptr->pcal_x1;
  *type = info_ptr->pcal_type;
  *nparams = info_ptr->pcal_param_count;
  *units = info_ptr->pcal_units;
  *params = info_ptr->pcal_params;
  return PNG_INFO_pCAL;
}

png_uint_32 png_get_sCAL(png_structp png_ptr, png_infop info_ptr, int *unit, double *width, double *height) {
  if (!has(png_ptr, info_ptr, PNG_INFO_sCAL) || !unit || !width || !height) return 0;
  *unit = info_ptr->scal_unit;
  *width = info_ptr->scal_width;
  *height = info_ptr->scal_height;
  return PNG_INFO_sCAL;
}

// Text has no valid bit, so the count decides. With no texts, num_text is set to 0 but text_ptr is
// left as it was.
png_uint_32 png_get_text(png_structp png_ptr, png_infop info_ptr, png_textp *text_ptr, int *num_text) {
  if (png_ptr && info_ptr && info_ptr->text_count > 0) {
    if (text_ptr) *text_ptr = info_ptr->text;
    if (num_text) *num_text = info_ptr->text_count;
    return (png_uint_32)info_ptr->text_count;
  }
  if (num_text) *num_text = 0;
  return 0;
}

png_uint_32 png_get_user_width_max(png_structp png_ptr) { return png_ptr ? png_ptr->user_width_max : 0; }
png_uint_32 png_get_user_height_max(png_structp png_ptr) { return png_ptr ? png_ptr->user_height_max : 0; }
png_voidp png_get_user_chunk_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->user_chunk_ptr : NULL; }
// Reports the size last stored by png_set_compression_buffer_size, since a size of 0 is refused
// there and changes nothing.
png_uint_32 png_get_compression_buffer_size(png_structp png_ptr) {
  return png_ptr ? (png_uint_32)png_ptr->zbuffer_size : 0;
}
png_byte png_get_rgb_to_gray_status(png_structp png_ptr) { return png_ptr ? png_ptr->rgb_to_gray_status : 0; }
png_uint_32 png_get_asm_flags(png_structp) { return 0; }
png_uint_32 png_get_asm_flagmask(int) { return 0; }
// Writes -1 to compilerID when it is given, so the caller's variable does not stay unset.
png_uint_32 png_get_mmx_flagmask(int, int *compilerID) {
  if (compilerID) *compilerID = -1;
  return 0;
}
png_byte png_get_mmx_bitdepth_threshold(png_structp) { return 0; }
png_uint_32 png_get_mmx_rowbytes_threshold(png_structp) { return 0; }
