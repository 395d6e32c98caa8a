/* Chunk writing: the framing with its CRC, the signature, IHDR with the compressor set-up, one writer per
 * chunk type with its checks, keyword rules, text compression, and IDAT with its zlib header tuned. */
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

// Emits PNG chunks as big-endian bytes through png_write_data, keeping all state in the record
// behind png_ptr. Every chunk passes through start, data and end, which share the running CRC, so
// the length given at the start must equal the bytes that follow. IHDR comes first because it
// stores the depth, channel and size fields that later writers read and sets up the deflate
// stream. PLTE must precede tRNS, bKGD and hIST in palette images, since they check against its
// stored count. Compressed text and profiles borrow the same deflate stream and zbuffer, so one
// must be fully written out before the next compression begins.
enum { KEYWORD_MAX = 79, SCAL_BUFFER = 64, IDAT_TUNE_LIMIT = 16384, BLOCK_ARRAY_STEP = 4 };

// Shifts rather than a memory copy, so the result is big-endian on any host: 0x01020304 is stored
// as 01 02 03 04.
void png_save_uint_32(png_bytep buf, png_uint_32 i) {
  buf[0] = (png_byte)(i >> 24);
  buf[1] = (png_byte)(i >> 16);
  buf[2] = (png_byte)(i >> 8);
  buf[3] = (png_byte)i;
}
// The cast keeps the two's complement bit pattern, so -1 is stored as FF FF FF FF.
void png_save_int_32(png_bytep buf, png_int_32 i) { png_save_uint_32(buf, (png_uint_32)i); }
// Keeps only the low 16 bits of i, high byte first; anything above them is dropped by the casts.
void png_save_uint_16(png_bytep buf, unsigned int i) {
  buf[0] = (png_byte)(i >> 8);
  buf[1] = (png_byte)i;
}

// Sends length and name as one 8-byte write, then restarts the CRC. The length is committed here,
// before any data, so callers must know the exact total in advance.
void png_write_chunk_start(png_structp png_ptr, png_bytep chunk_name, png_uint_32 length) {
  png_byte buf[8];
  if (!png_ptr) return;
  png_save_uint_32(buf, length);
  memcpy(buf + 4, chunk_name, 4);
  png_write_data(png_ptr, buf, 8);
  memcpy(png_ptr->chunk_name, chunk_name, 4);
  png_ptr->chunk_name[4] = '\0';
  png_reset_crc(png_ptr);
  // The CRC covers the name and the data but not the length field, so only the four name bytes are
  // fed in here.
  png_calculate_crc(png_ptr, chunk_name, 4);
}

// May be called any number of times between start and end, the CRC accumulating over the pieces. A
// null pointer or zero length does nothing, which lets empty chunks use the same path.
void png_write_chunk_data(png_structp png_ptr, png_bytep data, png_size_t length) {
  if (!png_ptr || !data || !length) return;
  png_write_data(png_ptr, data, length);
  png_calculate_crc(png_ptr, data, length);
}

// Must follow the last data call, since it writes the CRC as it stands at that moment.
void png_write_chunk_end(png_structp png_ptr) {
  png_byte buf[4];
  if (!png_ptr) return;
  png_save_uint_32(buf, png_ptr->crc);
  png_write_data(png_ptr, buf, 4);
}

// For chunks whose data is already in one buffer; writers that produce data piecemeal call the
// three steps themselves.
void png_write_chunk(png_structp png_ptr, png_bytep chunk_name, png_bytep data, png_size_t length) {
  if (!png_ptr) return;
  png_write_chunk_start(png_ptr, chunk_name, (png_uint_32)length);
  png_write_chunk_data(png_ptr, data, length);
  png_write_chunk_end(png_ptr);
}

// Casts off const so that the constant name tables can be handed to png_write_chunk.
static void write_named(png_structp png_ptr, const png_byte *name, png_bytep data, png_size_t length) {
  png_write_chunk(png_ptr, (png_bytep)name, data, length);
}

// Skips the first signature_bytes bytes, which count as already written by the caller. With 3
// already out, the remaining 5 are sent. The count must lie in 0 to 8 for the offset and length to
// hold.
void png_write_sig(png_structp png_ptr) {
  png_byte sig[8];
  memcpy(sig, png_sig, 8);
  png_write_data(png_ptr, sig + png_ptr->signature_bytes, (png_size_t)(8 - png_ptr->signature_bytes));
  if (png_ptr->signature_bytes < 3) png_ptr->mode |= MODE_HAVE_PNG_SIGNATURE;
}

// Prefers the compressor's own message and falls back to a fixed text when the stream has none.
static void zlib_error(png_structp png_ptr) {
  png_error(png_ptr, png_ptr->zstream.message ? png_ptr->zstream.message : "zlib error");
}

// Checks the parameters, stores them in the record, writes the 13-byte chunk and then initialises
// the compressor. The checks rely on png_error not returning: nothing after a failed one guards
// against the bad value.
void png_write_IHDR(png_structp png_ptr, png_uint_32 width, png_uint_32 height, int bit_depth, int color_type,
                    int compression_method, int filter_method, int interlace_method) {
  png_byte buf[13];
  // Only the depths PNG allows for each colour type pass. The channel count set here feeds
  // pixel_depth below, so the switch has to come before the fields are stored.
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4 && bit_depth != 8 && bit_depth != 16)
        png_error(png_ptr, "Invalid bit depth for grayscale image");
      png_ptr->channels = 1;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (bit_depth != 8 && bit_depth != 16) png_error(png_ptr, "Invalid bit depth for RGB image");
      png_ptr->channels = 3;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4 && bit_depth != 8)
        png_error(png_ptr, "Invalid bit depth for paletted image");
      png_ptr->channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (bit_depth != 8 && bit_depth != 16) png_error(png_ptr, "Invalid bit depth for grayscale+alpha image");
      png_ptr->channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (bit_depth != 8 && bit_depth != 16) png_error(png_ptr, "Invalid bit depth for RGBA image");
      png_ptr->channels = 4;
      break;
    default: png_error(png_ptr, "Invalid image color type specified");
  }
  if (compression_method != 0) png_warning(png_ptr, "Invalid compression type specified");
  // Filter method 64 is kept only if the MNG feature is enabled, no PNG signature was marked as
  // written, and the colour type is RGB or RGBA. Any other non-zero value is reset to 0 with a
  // warning.
  if (!((png_ptr->mng_features & PNG_FLAG_MNG_FILTER_64) && !(png_ptr->mode & MODE_HAVE_PNG_SIGNATURE) &&
        (color_type == PNG_COLOR_TYPE_RGB || color_type == PNG_COLOR_TYPE_RGB_ALPHA) &&
        filter_method == PNG_INTRAPIXEL_DIFFERENCING) &&
      filter_method != 0) {
    png_warning(png_ptr, "Invalid filter type specified");
    filter_method = 0;
  }
  // An unknown value becomes 1, so the image is then treated as interlaced, not as sequential.
  if (interlace_method != 0 && interlace_method != 1) {
    png_warning(png_ptr, "Invalid interlace type specified");
    interlace_method = 1;
  }
  png_ptr->bit_depth = (png_byte)bit_depth;
  png_ptr->color_type = (png_byte)color_type;
  png_ptr->interlace_method = (png_byte)interlace_method;
  png_ptr->filter_method = (png_byte)filter_method;
  png_ptr->compression_method = 0;
  png_ptr->width = width;
  png_ptr->height = height;
  // Bits per whole pixel: 8-bit RGB gives 24, and 16-bit RGBA gives 64, the largest value.
  png_ptr->pixel_depth = (png_byte)(bit_depth * png_ptr->channels);
  png_ptr->row_bytes = (png_uint_32)ni_rowbytes(png_ptr->pixel_depth, width);
  // The caller's row layout starts out equal to the file's. The separate fields let the two differ
  // later, and sBIT checks against the caller's depth.
  png_ptr->caller_row_width = width;
  png_ptr->caller_bit_depth = (png_byte)bit_depth;
  png_ptr->caller_channels = png_ptr->channels;

  png_save_uint_32(buf, width);
  png_save_uint_32(buf + 4, height);
  buf[8] = (png_byte)bit_depth;
  buf[9] = (png_byte)color_type;
  buf[10] = 0;
  buf[11] = (png_byte)filter_method;
  buf[12] = (png_byte)interlace_method;
  write_named(png_ptr, png_IHDR, buf, 13);

  z_stream_rec *z = &png_ptr->zstream;
  // The hooks and their user pointer must be in place before deflateInit2_, which allocates
  // through them.
  z->alloc_hook = png_zalloc;
  z->free_hook = png_zfree;
  z->hook_user = png_ptr;
  // A mask of zero means nothing was chosen. Palette indexes and packed pixels below 8 bits
  // default to no filtering, as neighbouring byte differences rarely help there; the rest may use
  // every filter.
  if (!png_ptr->filter_mask)
    png_ptr->filter_mask = (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE || png_ptr->bit_depth < 8) ? PNG_FILTER_NONE
                                                                                                     : PNG_ALL_FILTERS;
  // Depends on filter_mask being settled just above, since filtered rows get the strategy meant
  // for them. Each FL_CUSTOM flag protects a value that was set explicitly from the defaults here.
  if (!(png_ptr->flags & FL_CUSTOM_STRATEGY))
    png_ptr->compress_strategy = png_ptr->filter_mask != PNG_FILTER_NONE ? STRATEGY_FILTERED : STRATEGY_DEFAULT;
  // -1 asks zlib for its default level; the 15 window bits below give a 32 KB window, and method 8
  // is deflate.
  if (!(png_ptr->flags & FL_CUSTOM_LEVEL)) png_ptr->compress_level = -1;
  if (!(png_ptr->flags & FL_CUSTOM_MEMORY_LEVEL)) png_ptr->memory_level = 8;
  if (!(png_ptr->flags & FL_CUSTOM_WINDOW_BITS)) png_ptr->window_bits = 15;
  if (!(png_ptr->flags & FL_CUSTOM_METHOD)) png_ptr->compress_method = 8;
  int ret = deflateInit2_(z, png_ptr->compress_level, png_ptr->compress_method, png_ptr->window_bits,
                          png_ptr->memory_level, png_ptr->compress_strategy, NI_ZLIB_VERSION,
                          (int)sizeof(z_stream_rec));
  if (ret != STATUS_OK) {
    if (ret == STATUS_VERSION_ERROR) png_error(png_ptr, "zlib failed to initialize compressor -- version error");
    if (ret == STATUS_STREAM_ERROR) png_error(png_ptr, "zlib failed to initialize compressor -- stream error");
    if (ret == STATUS_MEMORY_ERROR) png_error(png_ptr, "zlib failed to initialize compressor -- mem error");
    png_error(png_ptr, "zlib failed to initialize compressor");
  }
  // Compressed bytes collect in zbuffer, so the stream starts with the whole buffer free.
  z->out_ptr = png_ptr->zbuffer;
  z->out_left = (uint32_t)png_ptr->zbuffer_size;
  z->data_kind = DATA_BINARY;
  // Assigned, not or-ed, so earlier mode bits such as the signature mark are cleared. The filter
  // method test above needs that mark and so must run before this.
  png_ptr->mode = MODE_HAVE_IHDR;
}

// A bad count is fatal for palette images, which cannot be decoded without the palette, but only
// skips the chunk for other types, where it is a suggestion. Zero entries pass only with the MNG
// empty-palette feature.
void png_write_PLTE(png_structp png_ptr, png_colorp palette, png_uint_32 num_pal) {
  if ((num_pal == 0 && !(png_ptr->mng_features & PNG_FLAG_MNG_EMPTY_PLTE)) || num_pal > 256) {
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) png_error(png_ptr, "Invalid number of colors in palette");
    png_warning(png_ptr, "Invalid number of colors in palette");
    return;
  }
  if (!(png_ptr->color_type & PNG_COLOR_MASK_COLOR)) {
    png_warning(png_ptr, "Ignoring request to write a PLTE chunk in grayscale PNG");
    return;
  }
  // Kept as the upper bound that tRNS, bKGD and hIST check against later.
  png_ptr->palette_count = (png_uint_16)num_pal;
  png_write_chunk_start(png_ptr, (png_bytep)png_PLTE, num_pal * 3);
  for (png_uint_32 i = 0; i < num_pal; ++i) {
    // Copies each entry into three packed bytes, so the chunk does not depend on the layout or
    // padding of the colour struct.
    png_byte rgb[3] = {palette[i].red, palette[i].green, palette[i].blue};
    png_write_chunk_data(png_ptr, rgb, 3);
  }
  png_write_chunk_end(png_ptr);
  png_ptr->mode |= MODE_HAVE_PLTE;
}

/* Uncompressed bytes of the whole image stream, filter bytes included, over every pass actually written. */
static uint64_t image_stream_size(png_structp png_ptr) {
  uint64_t total = 0;
  if (!png_ptr->interlace_method) {
    // The extra byte per row is the filter type. An 8-bit grayscale image of 100 by 50 gives 50 *
    // (100 + 1) = 5050.
    total = (uint64_t)png_ptr->height * (ni_rowbytes(png_ptr->pixel_depth, png_ptr->width) + 1);
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      // Rounds up the number of columns this pass touches. For a start of 4 and a step of 8, width
      // 5 gives (5 + 7 - 4) / 8 = 1 and width 4 gives 0.
      png_uint_32 w = (png_ptr->width + (png_uint_32)png_pass_inc[pass] - 1 - (png_uint_32)png_pass_start[pass]) /
                      (png_uint_32)png_pass_inc[pass];
      png_uint_32 h = (png_ptr->height + (png_uint_32)png_pass_yinc[pass] - 1 - (png_uint_32)png_pass_ystart[pass]) /
                      (png_uint_32)png_pass_yinc[pass];
      // A pass with no columns or no rows puts nothing in the stream, not even filter bytes, so it
      // must not be counted.
      if (w && h) total += (uint64_t)h * (ni_rowbytes(png_ptr->pixel_depth, w) + 1);
    }
  }
  return total;
}

// Only the first IDAT carries the zlib header, so only that one is inspected. The header may be
// rewritten inside the caller's buffer before the chunk goes out, which is why data must be
// writable.
void png_write_IDAT(png_structp png_ptr, png_bytep data, png_size_t length) {
  if (!(png_ptr->mode & MODE_HAVE_IDAT) && png_ptr->compression_method == 0 && length >= 2) {
    // The low four bits are the method, 8 for deflate, and the high four are the window size code,
    // where 7 means 32 KB.
    unsigned cmf = data[0];
    if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7) png_error(png_ptr, "Invalid zlib compression method or flags in IDAT");
    if (png_ptr->height < IDAT_TUNE_LIMIT && png_ptr->width < IDAT_TUNE_LIMIT) {
      uint64_t size = image_stream_size(png_ptr);
      unsigned c = cmf >> 4;
      // Half of the announced window, which is 1 << (c + 8) bytes. If the whole stream fits in
      // this half, the code can drop by one. A 5050-byte stream with c = 7 passes 16384 and 8192
      // and stops at 4096 with c = 5, announcing 8192. The 256 floor keeps c from going below 0.
      uint64_t half_window = (uint64_t)1 << (c + 7);
      /* the announced window must still cover every byte of the stream */
      while (size <= half_window && half_window >= 256) {
        --c;
        half_window >>= 1;
      }
      unsigned new_cmf = (c << 4) | 8;
      if (new_cmf != cmf) {
        data[0] = (png_byte)new_cmf;
        // Keeps the level and dictionary bits and clears the five check bits, which depend on the
        // first byte.
        unsigned flg = data[1] & 0xe0;
        // The two header bytes read as a big-endian number must be a multiple of 31. For 58 80
        // that number is 22656, with remainder 26, so 5 is added: 22661 = 731 * 31 and the header
        // becomes 58 85.
        flg += 31 - ((new_cmf * 256 + flg) % 31);
        data[1] = (png_byte)flg;
      }
    }
  }
  write_named(png_ptr, png_IDAT, data, length);
  // Set after the write, so that later calls skip the header handling above.
  png_ptr->mode |= MODE_HAVE_IDAT;
}

// The null data and zero length pass through the data step without effect, leaving just length,
// name and CRC.
void png_write_IEND(png_structp png_ptr) {
  write_named(png_ptr, png_IEND, NULL, 0);
  png_ptr->mode |= MODE_HAVE_IEND;
}

// PNG stores these reals as integers scaled by 100000. Adding 0.5 before truncation rounds to
// nearest: 1/2.2 becomes 45454.55 + 0.5 and is stored as 45455. Clamping comes before the cast, so
// negative or huge values never reach an out-of-range conversion.
static png_uint_32 fixed_from_double(double v) { return (png_uint_32)ni_clamp(v * 100000.0 + 0.5, 0.0, 4294967295.0); }

void png_write_gAMA(png_structp png_ptr, double file_gamma) {
  png_byte buf[4];
  png_save_uint_32(buf, fixed_from_double(file_gamma));
  write_named(png_ptr, png_gAMA, buf, 4);
}

// Takes a value already scaled by 100000 and stores it unchanged.
void png_write_gAMA_fixed(png_structp png_ptr, png_fixed_point file_gamma) {
  png_byte buf[4];
  png_save_uint_32(buf, (png_uint_32)file_gamma);
  write_named(png_ptr, png_gAMA, buf, 4);
}

// An intent of 4 or more draws a warning but does not stop the chunk.
void png_write_sRGB(png_structp png_ptr, int intent) {
  png_byte buf = (png_byte)intent;
  if (intent >= 4) png_warning(png_ptr, "Invalid sRGB rendering intent specified");
  write_named(png_ptr, png_sRGB, &buf, 1);
}

// Builds 1 to 4 bytes: gray or three colours, then alpha if the type has it. Each value must be at
// least 1 and no more than the sample depth; one bad value drops the whole chunk, since nothing is
// written before all checks pass.
void png_write_sBIT(png_structp png_ptr, png_color_8p sbit, int color_type) {
  png_byte buf[4];
  png_size_t size;
  if (color_type & PNG_COLOR_MASK_COLOR) {
    // Palette entries are 8 bits per colour whatever the index depth, so the limit there is not
    // the image's bit depth.
    int max = color_type == PNG_COLOR_TYPE_PALETTE ? 8 : png_ptr->caller_bit_depth;
    if (sbit->red == 0 || sbit->red > max || sbit->green == 0 || sbit->green > max || sbit->blue == 0 ||
        sbit->blue > max) {
      png_warning(png_ptr, "Invalid sBIT depth specified");
      return;
    }
    buf[0] = sbit->red, buf[1] = sbit->green, buf[2] = sbit->blue;
    size = 3;
  } else {
    if (sbit->gray == 0 || sbit->gray > png_ptr->caller_bit_depth) {
      png_warning(png_ptr, "Invalid sBIT depth specified");
      return;
    }
    buf[0] = sbit->gray;
    size = 1;
  }
  if (color_type & PNG_COLOR_MASK_ALPHA) {
    if (sbit->alpha == 0 || sbit->alpha > png_ptr->caller_bit_depth) {
      png_warning(png_ptr, "Invalid sBIT depth specified");
      return;
    }
    // size is 1 or 3 here, so alpha lands directly after the gray or colour bytes.
    buf[size++] = sbit->alpha;
  }
  write_named(png_ptr, png_sBIT, buf, size);
}

// Writes nothing if png_check_cHRM_fixed rejects the set. Otherwise the eight values go out white,
// red, green, blue, x before y.
void png_write_cHRM_fixed(png_structp png_ptr, png_fixed_point wx, png_fixed_point wy, png_fixed_point rx,
                          png_fixed_point ry, png_fixed_point gx, png_fixed_point gy, png_fixed_point bx,
                          png_fixed_point by) {
  if (!png_check_cHRM_fixed(png_ptr, wx, wy, rx, ry, gx, gy, bx, by)) return;
  png_byte buf[32];
  png_fixed_point v[8] = {wx, wy, rx, ry, gx, gy, bx, by};
  for (int i = 0; i < 8; ++i) png_save_uint_32(buf + 4 * i, (png_uint_32)v[i]);
  write_named(png_ptr, png_cHRM, buf, 32);
}

void png_write_cHRM(png_structp png_ptr, double wx, double wy, double rx, double ry, double gx, double gy, double bx,
                    double by) {
  png_uint_32 v[8] = {fixed_from_double(wx), fixed_from_double(wy), fixed_from_double(rx), fixed_from_double(ry),
                      fixed_from_double(gx), fixed_from_double(gy), fixed_from_double(bx), fixed_from_double(by)};
  png_fixed_point f[8];
  // fixed_from_double can yield values above the signed 31-bit range, so they are capped before
  // the cast to keep them from turning negative.
  for (int i = 0; i < 8; ++i) f[i] = v[i] > NI_MAX_UINT31 ? (png_fixed_point)NI_MAX_UINT31 : (png_fixed_point)v[i];
  png_write_cHRM_fixed(png_ptr, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
}

// Returns the length of a cleaned copy in *new_key, which the caller must free with png_free. On a
// return of 0, *new_key is null and there is nothing to free.
png_size_t png_check_keyword(png_structp png_ptr, png_charp key, png_charpp new_key) {
  char msg[40];
  *new_key = NULL;
  if (!key || !key[0]) {
    png_warning(png_ptr, "zero length keyword");
    return 0;
  }
  png_size_t key_len = strlen(key);
  // One spare byte beyond the terminator: png_write_iCCP stores its compression method there,
  // after the name.
  png_charp copy = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)(key_len + 2));
  if (!copy) {
    png_warning(png_ptr, "Out of memory while procesing keyword");
    return 0;
  }
  for (png_size_t i = 0; i < key_len; ++i) {
    png_byte c = (png_byte)key[i];
    // Printable Latin-1 is kept; control characters and the range 0x7F to 0xA0 become spaces. That
    // happens before trimming, so a bad character at either end is then removed as a space.
    if (c < 0x20 || (c > 0x7e && c < 0xa1)) {
      ni_format_message(msg, sizeof msg, "invalid keyword character 0x%02X", c);
      png_warning(png_ptr, msg);
      copy[i] = ' ';
    } else {
      copy[i] = (char)c;
    }
  }
  copy[key_len] = '\0';
  if (copy[key_len - 1] == ' ') {
    png_warning(png_ptr, "trailing spaces removed from keyword");
    while (key_len > 0 && copy[key_len - 1] == ' ') copy[--key_len] = '\0';
  }
  png_size_t start = 0;
  // Trailing spaces are gone by now, so a non-empty copy holds a non-space character and the scan
  // below must stop inside it.
  if (key_len > 0 && copy[0] == ' ') {
    png_warning(png_ptr, "leading spaces removed from keyword");
    while (copy[start] == ' ') ++start;
  }
  png_size_t out = 0;
  int removed = 0, last_space = 0;
  // Compacts in place: out never passes i, so no unread character is overwritten. Runs of spaces
  // shrink to one, turning "a  b" into "a b".
  for (png_size_t i = start; i < key_len; ++i) {
    if (copy[i] == ' ' && last_space) {
      removed = 1;
      continue;
    }
    last_space = copy[i] == ' ';
    copy[out++] = copy[i];
  }
  copy[out] = '\0';
  if (removed) png_warning(png_ptr, "extra interior spaces removed from keyword");
  // Reached when the key was nothing but spaces or replaced characters.
  if (out == 0) {
    png_free(png_ptr, copy);
    png_warning(png_ptr, "Zero length keyword");
    return 0;
  }
  if (out > KEYWORD_MAX) {
    png_warning(png_ptr, "keyword length must be 1 - 79 characters");
    copy[KEYWORD_MAX] = '\0';
    out = KEYWORD_MAX;
  }
  *new_key = copy;
  return out;
}

/* Compression of zTXt text and iCCP profiles through the record's one deflate stream. */

static void save_block(png_structp png_ptr, compressed_text *comp) {
  // Grows the pointer array by four slots at a time, moving the old pointers over before freeing
  // the old array.
  if (comp->num_output_ptr >= comp->max_output_ptr) {
    int capacity = comp->max_output_ptr + BLOCK_ARRAY_STEP;
    png_charpp grown = (png_charpp)png_malloc(png_ptr, (png_uint_32)((size_t)capacity * sizeof(png_charp)));
    if (comp->output_ptr) {
      memcpy(grown, comp->output_ptr, (size_t)comp->max_output_ptr * sizeof(png_charp));
      png_free(png_ptr, comp->output_ptr);
    }
    comp->output_ptr = grown;
    comp->max_output_ptr = capacity;
  }
  // Called only when zbuffer is completely full, so the whole buffer is copied and every saved
  // block has exactly zbuffer_size bytes. The stream is then pointed back at the start of the
  // empty buffer.
  png_charp block = (png_charp)png_malloc(png_ptr, (png_uint_32)png_ptr->zbuffer_size);
  memcpy(block, png_ptr->zbuffer, png_ptr->zbuffer_size);
  comp->output_ptr[comp->num_output_ptr++] = block;
  png_ptr->zstream.out_ptr = png_ptr->zbuffer;
  png_ptr->zstream.out_left = (uint32_t)png_ptr->zbuffer_size;
}

// Compresses fully before anything is written, because the chunk length must be known first. Full
// buffers go into comp, while the last partial one stays in zbuffer with its size implied by
// out_left. No other use of the stream may come between this and png_write_compressed_data_out.
int png_text_compress(png_structp png_ptr, png_charp text, png_size_t text_len, int compression,
                      compressed_text *comp) {
  comp->num_output_ptr = 0;
  comp->max_output_ptr = 0;
  comp->output_ptr = NULL;
  comp->input = NULL;
  comp->input_len = 0;
  if (compression == PNG_TEXT_COMPRESSION_NONE) {
    // Uncompressed text is only borrowed: comp points at the caller's buffer, which must stay
    // alive until it is written.
    comp->input = text;
    comp->input_len = text_len;
    return (int)text_len;
  }
  if (compression >= 3) {
    char msg[50];
    ni_format_message(msg, sizeof msg, "Unknown compression type %d", compression);
    png_warning(png_ptr, msg);
  }
  z_stream_rec *z = &png_ptr->zstream;
  z->in_ptr = (const uint8_t *)text;
  z->in_left = (uint32_t)text_len;
  z->out_ptr = png_ptr->zbuffer;
  z->out_left = (uint32_t)png_ptr->zbuffer_size;
  // Feeds all the input, emptying the buffer whenever it fills, since deflate cannot progress
  // without output space.
  while (z->in_left) {
    if (deflate(z, FLUSH_NONE) != STATUS_OK) zlib_error(png_ptr);
    if (!z->out_left) save_block(png_ptr, comp);
  }
  // Flushes what deflate still holds. STATUS_OK means it needs more room, so the loop goes on
  // until the stream end is reported.
  for (;;) {
    int ret = deflate(z, FLUSH_FINISH);
    if (ret == STATUS_OK) {
      if (!z->out_left) save_block(png_ptr, comp);
    } else if (ret == STATUS_STREAM_END) {
      // The end can coincide with a full buffer; saving it leaves out_left at full size, so the
      // tail counts as empty.
      if (!z->out_left) save_block(png_ptr, comp);
      break;
    } else {
      zlib_error(png_ptr);
    }
  }
  // Saved blocks times the buffer size plus the tail. With an 8192-byte buffer, two blocks and
  // 8000 bytes still free, that is 16384 + 192 = 16576.
  png_size_t length = (png_size_t)comp->num_output_ptr * png_ptr->zbuffer_size;
  if (z->out_left < png_ptr->zbuffer_size) length += png_ptr->zbuffer_size - z->out_left;
  return (int)length;
}

// Writes the saved blocks in order, freeing each, and then the tail still in zbuffer. The bytes
// add up to the length returned by png_text_compress, which the callers have already put in the
// chunk header.
void png_write_compressed_data_out(png_structp png_ptr, compressed_text *comp) {
  if (comp->input) {
    png_write_chunk_data(png_ptr, (png_bytep)comp->input, comp->input_len);
    return;
  }
  for (int i = 0; i < comp->num_output_ptr; ++i) {
    png_write_chunk_data(png_ptr, (png_bytep)comp->output_ptr[i], png_ptr->zbuffer_size);
    png_free(png_ptr, comp->output_ptr[i]);
    comp->output_ptr[i] = NULL;
  }
  png_free(png_ptr, comp->output_ptr);
  comp->output_ptr = NULL;
  if (png_ptr->zstream.out_left < png_ptr->zbuffer_size)
    png_write_chunk_data(png_ptr, png_ptr->zbuffer, png_ptr->zbuffer_size - png_ptr->zstream.out_left);
  // Makes the shared stream ready for the next text or the image data without reallocating it.
  // This comes after the tail is written, as the tail's size is read from the stream.
  deflateReset(&png_ptr->zstream);
  png_ptr->zstream.data_kind = DATA_BINARY;
}

// The chunk holds the name, a zero byte, a compression method byte and the deflated profile.
void png_write_iCCP(png_structp png_ptr, png_charp name, int compression_type, png_charp profile, int proflen) {
  png_charp new_name;
  png_size_t name_len = png_check_keyword(png_ptr, name, &new_name);
  if (name_len == 0) return;
  if (compression_type != 0) png_warning(png_ptr, "Unknown compression type in iCCP chunk");
  if (!profile) proflen = 0;
  if (proflen > 3) {
    // An ICC profile begins with its own size as a big-endian number, which is compared with
    // proflen. A profile shorter than it claims is refused; a longer one is cut to the claimed
    // size.
    png_uint_32 embedded = png_get_uint_32((png_bytep)profile);
    if (embedded & 0x80000000u) {
      png_warning(png_ptr, "Embedded profile length in iCCP chunk is negative");
      png_free(png_ptr, new_name);
      return;
    }
    if ((png_uint_32)proflen < embedded) {
      png_warning(png_ptr, "Embedded profile length too large in iCCP chunk");
      png_free(png_ptr, new_name);
      return;
    }
    if ((png_uint_32)proflen > embedded) {
      png_warning(png_ptr, "Truncating profile to actual length in iCCP chunk");
      proflen = (int)embedded;
    }
  } else if (proflen > 0) {
    // One to three bytes cannot hold the size field, so the profile is treated as empty.
    png_warning(png_ptr, "Truncating profile to actual length in iCCP chunk");
    proflen = 0;
  }
  compressed_text comp;
  memset(&comp, 0, sizeof comp);
  int comp_len = 0;
  if (proflen) comp_len = png_text_compress(png_ptr, profile, (png_size_t)proflen, 0, &comp);
  png_write_chunk_start(png_ptr, (png_bytep)png_iCCP, (png_uint_32)(name_len + 2 + (png_size_t)comp_len));
  // Uses the spare byte from png_check_keyword for the method, so name, terminator and method go
  // out in one write of name_len + 2 bytes. The method is always 0, whatever compression_type was.
  new_name[name_len + 1] = 0;
  png_write_chunk_data(png_ptr, (png_bytep)new_name, name_len + 2);
  if (proflen) png_write_compressed_data_out(png_ptr, &comp);
  png_write_chunk_end(png_ptr);
  png_free(png_ptr, new_name);
}

void png_write_sPLT(png_structp png_ptr, png_sPLT_tp spalette) {
  png_charp new_name;
  png_size_t name_len = png_check_keyword(png_ptr, spalette->name, &new_name);
  if (name_len == 0) return;
  // Four samples and a frequency: 4 * 1 + 2 = 6 bytes at depth 8, otherwise 5 * 2 = 10. The
  // frequency is 16 bits in both forms.
  png_size_t entry_size = spalette->depth == 8 ? 6 : 10;
  png_write_chunk_start(png_ptr, (png_bytep)png_sPLT,
                        (png_uint_32)(name_len + 2 + (png_size_t)spalette->nentries * entry_size));
  // The extra byte is the keyword's own terminator, which serves as the separator.
  png_write_chunk_data(png_ptr, (png_bytep)new_name, name_len + 1);
  png_write_chunk_data(png_ptr, &spalette->depth, 1);
  for (png_int_32 i = 0; i < spalette->nentries; ++i) {
    png_sPLT_entryp ep = &spalette->entries[i];
    png_byte entrybuf[10];
    if (spalette->depth == 8) {
      entrybuf[0] = (png_byte)ep->red;
      entrybuf[1] = (png_byte)ep->green;
      entrybuf[2] = (png_byte)ep->blue;
      entrybuf[3] = (png_byte)ep->alpha;
      png_save_uint_16(entrybuf + 4, ep->frequency);
    } else {
      png_save_uint_16(entrybuf, ep->red);
      png_save_uint_16(entrybuf + 2, ep->green);
      png_save_uint_16(entrybuf + 4, ep->blue);
      png_save_uint_16(entrybuf + 6, ep->alpha);
      png_save_uint_16(entrybuf + 8, ep->frequency);
    }
    png_write_chunk_data(png_ptr, entrybuf, entry_size);
  }
  png_write_chunk_end(png_ptr);
  png_free(png_ptr, new_name);
}

// Palette images use trans, one alpha byte per entry, while gray and RGB use the single colour in
// tran. The other pointer is not read. Types with an alpha channel are refused with a warning.
void png_write_tRNS(png_structp png_ptr, png_bytep trans, png_color_16p tran, int num_trans, int color_type) {
  png_byte buf[6];
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    // There may be fewer alpha values than palette entries but not more, so PLTE must already have
    // been written.
    if (num_trans <= 0 || num_trans > (int)png_ptr->palette_count) {
      png_warning(png_ptr, "Invalid number of transparent colors specified");
      return;
    }
    write_named(png_ptr, png_tRNS, trans, (png_size_t)num_trans);
  } else if (color_type == PNG_COLOR_TYPE_GRAY) {
    // At depth 4 the limit is 16, so 15 is the highest gray accepted; at depth 16 every 16-bit
    // value fits.
    if (tran->gray >= (1u << png_ptr->bit_depth)) {
      png_warning(png_ptr, "Ignoring attempt to write tRNS chunk out-of-range for bit_depth");
      return;
    }
    png_save_uint_16(buf, tran->gray);
    write_named(png_ptr, png_tRNS, buf, 2);
  } else if (color_type == PNG_COLOR_TYPE_RGB) {
    if (png_ptr->bit_depth == 8 && (tran->red > 255 || tran->green > 255 || tran->blue > 255)) {
      png_warning(png_ptr, "Ignoring attempt to write 16-bit tRNS chunk when bit_depth is 8");
      return;
    }
    png_save_uint_16(buf, tran->red);
    png_save_uint_16(buf + 2, tran->green);
    png_save_uint_16(buf + 4, tran->blue);
    write_named(png_ptr, png_tRNS, buf, 6);
  } else {
    png_warning(png_ptr, "Can't write tRNS with an alpha channel");
  }
}

// The form follows the colour type: a one-byte index, three 16-bit colours, or one 16-bit gray.
// Alpha types share the form of their opaque counterparts.
void png_write_bKGD(png_structp png_ptr, png_color_16p back, int color_type) {
  png_byte buf[6];
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    // The index must fall inside the stored palette, except when the palette is empty and the MNG
    // empty-palette feature permits that.
    if ((png_ptr->palette_count || !(png_ptr->mng_features & PNG_FLAG_MNG_EMPTY_PLTE)) &&
        back->index >= png_ptr->palette_count) {
      png_warning(png_ptr, "Invalid background palette index");
      return;
    }
    buf[0] = back->index;
    write_named(png_ptr, png_bKGD, buf, 1);
  } else if (color_type & PNG_COLOR_MASK_COLOR) {
    if (png_ptr->bit_depth == 8 && (back->red > 255 || back->green > 255 || back->blue > 255)) {
      png_warning(png_ptr, "Ignoring attempt to write 16-bit bKGD chunk when bit_depth is 8");
      return;
    }
    png_save_uint_16(buf, back->red);
    png_save_uint_16(buf + 2, back->green);
    png_save_uint_16(buf + 4, back->blue);
    write_named(png_ptr, png_bKGD, buf, 6);
  } else {
    if (back->gray >= (1u << png_ptr->bit_depth)) {
      png_warning(png_ptr, "Ignoring attempt to write bKGD chunk out-of-range for bit_depth");
      return;
    }
    png_save_uint_16(buf, back->gray);
    write_named(png_ptr, png_bKGD, buf, 2);
  }
}

// Each entry is a 16-bit count for the palette entry at the same position, so there cannot be more
// of them than PLTE stored.
void png_write_hIST(png_structp png_ptr, png_uint_16p hist, int num_hist) {
  if (num_hist > (int)png_ptr->palette_count) {
    png_warning(png_ptr, "Invalid number of histogram entries specified");
    return;
  }
  png_write_chunk_start(png_ptr, (png_bytep)png_hIST, (png_uint_32)(num_hist * 2));
  for (int i = 0; i < num_hist; ++i) {
    png_byte buf[2];
    png_save_uint_16(buf, hist[i]);
    png_write_chunk_data(png_ptr, buf, 2);
  }
  png_write_chunk_end(png_ptr);
}

void png_write_tEXt(png_structp png_ptr, png_charp key, png_charp text, png_size_t text_len) {
  png_charp new_key;
  png_size_t key_len = png_check_keyword(png_ptr, key, &new_key);
  if (key_len == 0) return;
  // The text_len argument is ignored; the text is measured up to its terminator, and null counts
  // as empty.
  text_len = (text && *text) ? strlen(text) : 0;
  png_write_chunk_start(png_ptr, (png_bytep)png_tEXt, (png_uint_32)(key_len + text_len + 1));
  png_write_chunk_data(png_ptr, (png_bytep)new_key, key_len + 1);
  if (text_len) png_write_chunk_data(png_ptr, (png_bytep)text, text_len);
  png_write_chunk_end(png_ptr);
  png_free(png_ptr, new_key);
}

// Empty text, or text marked as uncompressed, is handed to png_write_tEXt with the cleaned key.
// That call makes and frees its own copy, so new_key is still freed here.
void png_write_zTXt(png_structp png_ptr, png_charp key, png_charp text, png_size_t text_len, int compression) {
  png_charp new_key;
  png_size_t key_len = png_check_keyword(png_ptr, key, &new_key);
  if (key_len == 0) return;
  if (!text || !*text || compression == PNG_TEXT_COMPRESSION_NONE) {
    png_write_tEXt(png_ptr, new_key, text, 0);
    png_free(png_ptr, new_key);
    return;
  }
  text_len = strlen(text);
  compressed_text comp;
  // Compression comes before the chunk start because the header needs comp_len.
  int comp_len = png_text_compress(png_ptr, text, text_len, compression, &comp);
  png_write_chunk_start(png_ptr, (png_bytep)png_zTXt, (png_uint_32)(key_len + 2 + (png_size_t)comp_len));
  png_write_chunk_data(png_ptr, (png_bytep)new_key, key_len + 1);
  png_free(png_ptr, new_key);
  png_byte method = (png_byte)compression;
  png_write_chunk_data(png_ptr, &method, 1);
  png_write_compressed_data_out(png_ptr, &comp);
  png_write_chunk_end(png_ptr);
}

// Offsets are signed and stored in two's complement; an unknown unit type only draws a warning.
void png_write_oFFs(png_structp png_ptr, png_int_32 x_offset, png_int_32 y_offset, int unit_type) {
  png_byte buf[9];
  if (unit_type >= 2) png_warning(png_ptr, "Unrecognized unit type for oFFs chunk");
  png_save_int_32(buf, x_offset);
  png_save_int_32(buf + 4, y_offset);
  buf[8] = (png_byte)unit_type;
  write_named(png_ptr, png_oFFs, buf, 9);
}

void png_write_pCAL(png_structp png_ptr, png_charp purpose, png_int_32 X0, png_int_32 X1, int type, int nparams,
                    png_charp units, png_charpp params) {
  if (type >= 4) png_warning(png_ptr, "Unrecognized equation type for pCAL chunk");
  png_charp new_purpose;
  png_size_t purpose_len = png_check_keyword(png_ptr, purpose, &new_purpose);
  /* a purpose that fails the keyword rules would make a malformed chunk: leave it out */
  if (purpose_len == 0) return;
  // Strings are separated by their own terminators, and the last one goes without. Units therefore
  // counts its terminator only if parameters follow.
  png_size_t units_len = strlen(units) + (nparams == 0 ? 0 : 1);
  // The 10 is X0, X1, type and count: 4 + 4 + 1 + 1. A 4-letter purpose, units "m" and parameters
  // "0" and "1.5" total 4 + 1 + 10 + 2 + 2 + 3 = 22.
  png_size_t total = purpose_len + 1 + 10 + units_len;
  for (int i = 0; i < nparams; ++i) total += strlen(params[i]) + (i == nparams - 1 ? 0 : 1);
  png_write_chunk_start(png_ptr, (png_bytep)png_pCAL, (png_uint_32)total);
  png_write_chunk_data(png_ptr, (png_bytep)new_purpose, purpose_len + 1);
  png_byte buf[10];
  png_save_int_32(buf, X0);
  png_save_int_32(buf + 4, X1);
  buf[8] = (png_byte)type;
  buf[9] = (png_byte)nparams;
  png_write_chunk_data(png_ptr, buf, 10);
  png_write_chunk_data(png_ptr, (png_bytep)units, units_len);
  for (int i = 0; i < nparams; ++i)
    png_write_chunk_data(png_ptr, (png_bytep)params[i], strlen(params[i]) + (i == nparams - 1 ? 0 : 1));
  png_write_chunk_end(png_ptr);
  png_free(png_ptr, new_purpose);
}

/* Formats v as "%12.12e" with a '.' whatever the process locale. */
static int format_scientific(char *out, size_t size, double v) {
  int n = snprintf(out, size, "%12.12e", v);
  for (int i = 0; i < n && (size_t)i < size; ++i)
    if (out[i] != '+' && out[i] != '-' && out[i] != 'e' && out[i] != ' ' && (out[i] < '0' || out[i] > '9'))
      out[i] = '.';
  // snprintf reports the length it wanted, not what it stored, so a truncated result is cut back
  // to size - 1.
  return n < 0 ? 0 : ((size_t)n >= size ? (int)size - 1 : n);
}

// Lays out the unit byte, the width as text, a zero separator and the height as text without a
// terminator. For 1.0 by 1.0 each number takes 18 characters, so the height starts at 20 and the
// chunk is 38 bytes.
void png_write_sCAL(png_structp png_ptr, int unit, double width, double height) {
  char buf[SCAL_BUFFER];
  buf[0] = (char)unit;
  int wlen = format_scientific(buf + 1, SCAL_BUFFER - 1 > 63 ? 63 : SCAL_BUFFER - 1, width);
  if (wlen > 62) wlen = 62;
  png_size_t height_at = (png_size_t)wlen + 2;
  int hlen = format_scientific(buf + height_at, SCAL_BUFFER - height_at, height);
  buf[wlen + 1] = '\0';
  write_named(png_ptr, png_sCAL, (png_bytep)buf, height_at + (png_size_t)hlen);
}

// Unlike the oFFs values these are unsigned; a unit type of 2 or more is warned about and still
// written.
void png_write_pHYs(png_structp png_ptr, png_uint_32 x, png_uint_32 y, int unit_type) {
  png_byte buf[9];
  if (unit_type >= 2) png_warning(png_ptr, "Unrecognized unit type for pHYs chunk");
  png_save_uint_32(buf, x);
  png_save_uint_32(buf + 4, y);
  buf[8] = (png_byte)unit_type;
  write_named(png_ptr, png_pHYs, buf, 9);
}

void png_write_tIME(png_structp png_ptr, png_timep mod_time) {
  // Seconds may reach 60 to allow for a leap second. A failed check drops the chunk before any
  // byte is written.
  if (mod_time->month > 12 || mod_time->month < 1 || mod_time->day > 31 || mod_time->day < 1 || mod_time->hour > 23 ||
      mod_time->second > 60) {
    png_warning(png_ptr, "Invalid time specified for tIME chunk");
    return;
  }
  png_byte buf[7];
  png_save_uint_16(buf, mod_time->year);
  buf[2] = mod_time->month;
  buf[3] = mod_time->day;
  buf[4] = mod_time->hour;
  buf[5] = mod_time->minute;
  buf[6] = mod_time->second;
  write_named(png_ptr, png_tIME, buf, 7);
}
