/* Chunk reading: the chunk framing with its CRC, the handler of every known chunk, text decompression, the
 * keep list and unknown chunks, filter reversal and the interlace expansion and row combining. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

// Parses PNG chunks into the read and info records and turns unpacked rows back into pixels.
// png_read_chunk_header takes the length and type and starts the CRC; the handler for that type
// consumes the data and the CRC trailer, so the stream stands at the next chunk header even when
// the chunk is rejected with a warning. Handlers test order against the mode bits in png_ptr and
// duplicates against the valid bits in info_ptr, then pass values to the png_set_ functions.
// chunk_data holds the variable-length chunk in hand, while zbuffer serves both as scratch for
// skipped bytes and as inflate output. For an interlaced row the order is filter reversal,
// expansion, then combining.
const png_byte png_IHDR[5] = {'I', 'H', 'D', 'R', 0};
const png_byte png_IDAT[5] = {'I', 'D', 'A', 'T', 0};
const png_byte png_IEND[5] = {'I', 'E', 'N', 'D', 0};
const png_byte png_PLTE[5] = {'P', 'L', 'T', 'E', 0};
const png_byte png_bKGD[5] = {'b', 'K', 'G', 'D', 0};
const png_byte png_cHRM[5] = {'c', 'H', 'R', 'M', 0};
const png_byte png_gAMA[5] = {'g', 'A', 'M', 'A', 0};
const png_byte png_hIST[5] = {'h', 'I', 'S', 'T', 0};
const png_byte png_iCCP[5] = {'i', 'C', 'C', 'P', 0};
const png_byte png_iTXt[5] = {'i', 'T', 'X', 't', 0};
const png_byte png_oFFs[5] = {'o', 'F', 'F', 's', 0};
const png_byte png_pCAL[5] = {'p', 'C', 'A', 'L', 0};
const png_byte png_sCAL[5] = {'s', 'C', 'A', 'L', 0};
const png_byte png_pHYs[5] = {'p', 'H', 'Y', 's', 0};
const png_byte png_sBIT[5] = {'s', 'B', 'I', 'T', 0};
const png_byte png_sPLT[5] = {'s', 'P', 'L', 'T', 0};
const png_byte png_sRGB[5] = {'s', 'R', 'G', 'B', 0};
const png_byte png_tEXt[5] = {'t', 'E', 'X', 't', 0};
const png_byte png_tIME[5] = {'t', 'I', 'M', 'E', 0};
const png_byte png_tRNS[5] = {'t', 'R', 'N', 'S', 0};
const png_byte png_zTXt[5] = {'z', 'T', 'X', 't', 0};

// Adam7 geometry, indexed by pass 0 to 6: first column, column step, first row and row step. Pass
// 1 starts at column 4 with step 8, so it holds columns 4, 12, 20 and so on of rows 0, 8, 16.
const int png_pass_start[7] = {0, 4, 0, 2, 0, 1, 0};
const int png_pass_inc[7] = {8, 8, 4, 4, 2, 2, 1};
const int png_pass_ystart[7] = {0, 0, 4, 0, 2, 0, 1};
const int png_pass_yinc[7] = {8, 8, 8, 4, 4, 2, 2};
// Columns a pass supplies within each group of eight, leftmost column in the top bit. Pass 3
// starts at 2 with step 4, so columns 2 and 6 give 0x20 | 0x02 = 0x22. It must agree with
// png_pass_start and png_pass_inc.
const int png_pass_mask[7] = {0x80, 0x08, 0x88, 0x22, 0xaa, 0x55, 0xff};
// Wider masks that also cover the columns a pass fills by repeating its pixels: pass 1 owns column
// 4 only (0x08) but covers columns 4 to 7 (0x0f).
const int png_pass_dsp_mask[7] = {0xff, 0x0f, 0xff, 0x33, 0xff, 0x55, 0xff};

// Gamma and chromaticity limits are in units of 1/100000, so 45000 to 46000 means 0.45 to 0.46 and
// a slack of 1000 means 0.01. MAX_PALETTE_BYTES is 256 entries of 3 bytes.
enum { SRGB_GAMMA_LO = 45000, SRGB_GAMMA_HI = 46000, SRGB_CHRM_SLACK = 1000, MAX_PALETTE_BYTES = 768 };
// White, red, green and blue points as x, y pairs, times 100000. far_from_srgb compares by
// position, so arrays passed to it must use this same order.
static const png_fixed_point srgb_chrm[8] = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};

/* Numbers */

png_uint_32 png_get_uint_32(png_bytep buf) {
  // PNG integers are big-endian. The casts come before the shifts because a byte promoted to
  // signed int and shifted left by 24 could reach the sign bit.
  return ((png_uint_32)buf[0] << 24) | ((png_uint_32)buf[1] << 16) | ((png_uint_32)buf[2] << 8) | buf[3];
}
// Reads the same four bytes as two's complement: FF FF FF FE gives -2.
png_int_32 png_get_int_32(png_bytep buf) { return (png_int_32)png_get_uint_32(buf); }
png_uint_16 png_get_uint_16(png_bytep buf) { return (png_uint_16)((buf[0] << 8) | buf[1]); }

// PNG limits lengths and dimensions to 31 bits. Going through here for a chunk length also means
// that length + 1, as computed in read_chunk_data, cannot wrap in 32 bits.
png_uint_32 png_get_uint_31(png_structp png_ptr, png_bytep buf) {
  png_uint_32 value = png_get_uint_32(buf);
  if (value > NI_MAX_UINT31) png_error(png_ptr, "PNG unsigned integer out of range.");
  return value;
}

/* Framing */

void png_check_chunk_name(png_structp png_ptr, png_bytep name) {
  // The ranges are spelled out in ASCII instead of using isalpha, whose answer depends on the
  // locale. A byte outside them is a fatal chunk error, since the stream can no longer be trusted
  // to be at a chunk boundary.
  for (int i = 0; i < 4; ++i) {
    int c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) png_chunk_error(png_ptr, "invalid chunk type");
  }
}

// Returns the data length and leaves the stream at the first data byte, with chunk_name set for
// the handlers and for messages. The name is stored before it is checked so that an error can
// refer to it.
png_uint_32 png_read_chunk_header(png_structp png_ptr) {
  png_byte buf[8];
  png_read_data(png_ptr, buf, 8);
  png_uint_32 length = png_get_uint_31(png_ptr, buf);
  memcpy(png_ptr->chunk_name, buf + 4, 4);
  png_ptr->chunk_name[4] = '\0';
  // The PNG CRC covers the type and the data but not the length, so it restarts here and takes in
  // the four name bytes before any data is read.
  png_reset_crc(png_ptr);
  png_calculate_crc(png_ptr, png_ptr->chunk_name, 4);
  png_check_chunk_name(png_ptr, png_ptr->chunk_name);
  return length;
}

// Handlers must fetch chunk data through this function and not through png_read_data, or the
// running CRC would miss those bytes and png_crc_finish would report a mismatch.
void png_crc_read(png_structp png_ptr, png_bytep buf, png_size_t length) {
  if (!png_ptr) return;
  png_read_data(png_ptr, buf, length);
  png_calculate_crc(png_ptr, buf, length);
}

// Consumes the four CRC bytes and returns nonzero on a mismatch. It must run exactly once per
// chunk, after all the data has been read.
int png_crc_error(png_structp png_ptr) {
  png_byte crc_bytes[4];
  int need_crc = 1;
  // Bit 0x20 of the first letter is the lower-case bit, which PNG uses to mark ancillary chunks:
  // 't' is 0x74 and has it, 'I' is 0x49 and does not. For ancillary chunks the check is dropped
  // only when all bits of the mask are set.
  if (png_ptr->chunk_name[0] & 0x20) {
    if ((png_ptr->flags & FL_CRC_ANCILLARY_MASK) == FL_CRC_ANCILLARY_MASK) need_crc = 0;
  } else if (png_ptr->flags & FL_CRC_CRITICAL_IGNORE) {
    need_crc = 0;
  }
  // The trailer is read even when the check is off; otherwise its four bytes would be taken for
  // the next chunk's length.
  png_read_data(png_ptr, crc_bytes, 4);
  if (!need_crc) return 0;
  return png_get_uint_32(crc_bytes) != png_ptr->crc;
}

// Ends a chunk: skip is the number of data bytes not yet read, 0 after a full read and the whole
// length when a chunk is dropped untouched. A return of 1 means the CRC failed but reading may go
// on, so the caller must discard what it read.
int png_crc_finish(png_structp png_ptr, png_uint_32 skip) {
  png_size_t piece = png_ptr->zbuffer_size;
  // Skipped bytes still have to enter the CRC, so they are read in pieces no larger than zbuffer.
  // This overwrites zbuffer, which therefore must not hold output that is still needed.
  while (skip > 0) {
    png_size_t n = skip < piece ? skip : piece;
    png_crc_read(png_ptr, png_ptr->zbuffer, n);
    skip -= (png_uint_32)n;
  }
  if (!png_crc_error(png_ptr)) return 0;
  int ancillary = png_ptr->chunk_name[0] & 0x20;
  // The flags decide between a warning and a fatal error. With none of them set, a bad ancillary
  // chunk is warned about and dropped, while a bad critical chunk ends the read through
  // png_chunk_error.
  if ((ancillary && !(png_ptr->flags & FL_CRC_ANCILLARY_NOWARN)) ||
      (!ancillary && (png_ptr->flags & FL_CRC_CRITICAL_USE)))
    png_chunk_warning(png_ptr, "CRC error");
  else png_chunk_error(png_ptr, "CRC error");
  return 1;
}

// Clearing the pointer after the free lets this be called repeatedly, and lets callers of
// png_decompress_chunk recognise by a null chunk_data that nothing was kept.
void ni_release_chunk_data(png_structp png_ptr) {
  png_free(png_ptr, png_ptr->chunk_data);
  png_ptr->chunk_data = NULL;
}

/* Reads a variable-length chunk into chunk_data with a terminating zero; 0 when it was skipped. */
static int read_chunk_data(png_structp png_ptr, png_uint_32 length, const char *no_memory) {
  ni_release_chunk_data(png_ptr);
  // The limit counts the added terminator too. The comparison is made before allocating, so an
  // oversized length costs only the skipping of its data.
  if ((png_size_t)length + 1 > png_ptr->chunk_malloc_max) {
    png_chunk_warning(png_ptr, "chunk data is too large");
    png_crc_finish(png_ptr, length);
    return 0;
  }
  png_ptr->chunk_data = (png_bytep)png_malloc_warn(png_ptr, length + 1);
  if (!png_ptr->chunk_data) {
    png_warning(png_ptr, no_memory);
    png_crc_finish(png_ptr, length);
    return 0;
  }
  png_crc_read(png_ptr, png_ptr->chunk_data, length);
  // The extra zero lets handlers use strlen on the block even when the chunk holds no zero. In
  // that case strlen returns at most length, which is why the handlers compare the result with
  // length afterwards.
  png_ptr->chunk_data[length] = '\0';
  // The CRC is known only after all the data is in, so the block is filled first and thrown away
  // again on a mismatch.
  if (png_crc_finish(png_ptr, 0)) {
    ni_release_chunk_data(png_ptr);
    return 0;
  }
  return 1;
}

/* Common order rules: returns 0 when the chunk was skipped. */
static int check_order(png_structp png_ptr, png_infop info_ptr, png_uint_32 length, png_uint_32 valid_bit,
                       int before_idat) {
  char msg[64];
  const char *name = (const char *)png_ptr->chunk_name;
  // A missing IHDR is fatal, because the handlers depend on the image properties it sets. The
  // other two violations only drop the chunk, and for those the data and CRC are consumed here, so
  // the caller must return at once on 0.
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) {
    ni_format_message(msg, sizeof msg, "Missing IHDR before %s", name);
    png_error(png_ptr, msg);
  }
  if (before_idat && (png_ptr->mode & MODE_HAVE_IDAT)) {
    ni_format_message(msg, sizeof msg, "Invalid %s after IDAT", name);
    png_warning(png_ptr, msg);
    png_crc_finish(png_ptr, length);
    return 0;
  }
  // A valid_bit of 0 turns the duplicate test off, and so does a null info_ptr. The first copy of
  // a chunk wins and later ones are skipped.
  if (valid_bit && info_ptr && (info_ptr->valid & valid_bit)) {
    ni_format_message(msg, sizeof msg, "Duplicate %s chunk", name);
    png_warning(png_ptr, msg);
    png_crc_finish(png_ptr, length);
    return 0;
  }
  return 1;
}

// Only warns; the handler carries on and the chunk is still used.
static void warn_out_of_place(png_structp png_ptr) {
  char msg[64];
  ni_format_message(msg, sizeof msg, "Out of place %s chunk", (const char *)png_ptr->chunk_name);
  png_warning(png_ptr, msg);
}

// On a mismatch the whole chunk has been consumed by the time 0 is returned, so the caller must
// neither read from it nor call png_crc_finish again.
static int check_length(png_structp png_ptr, png_uint_32 length, png_uint_32 expected) {
  if (length == expected) return 1;
  char msg[64];
  ni_format_message(msg, sizeof msg, "Incorrect %s chunk length", (const char *)png_ptr->chunk_name);
  png_warning(png_ptr, msg);
  png_crc_finish(png_ptr, length);
  return 0;
}

/* Handlers */

void png_handle_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[13];
  if (png_ptr->mode & MODE_HAVE_IHDR) png_error(png_ptr, "Out of place IHDR");
  if (length != 13) png_error(png_ptr, "Invalid IHDR chunk");
  // Set before the data is parsed, so that a second IHDR is refused and later handlers pass their
  // own order test.
  png_ptr->mode |= MODE_HAVE_IHDR;
  png_crc_read(png_ptr, buf, 13);
  png_crc_finish(png_ptr, 0);
  png_uint_32 width = png_get_uint_31(png_ptr, buf);
  png_uint_32 height = png_get_uint_31(png_ptr, buf + 4);
  int bit_depth = buf[8], color_type = buf[9], compression = buf[10], filter = buf[11], interlace = buf[12];
  png_ptr->width = width;
  png_ptr->height = height;
  png_ptr->bit_depth = (png_byte)bit_depth;
  png_ptr->interlace_method = (png_byte)interlace;
  png_ptr->color_type = (png_byte)color_type;
  png_ptr->filter_method = (png_byte)filter;
  png_ptr->compression_method = (png_byte)compression;
  // Samples per pixel follow from the colour type; palette images store one index, hence 1. An
  // unknown type leaves channels as it was.
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: png_ptr->channels = 1; break;
    case PNG_COLOR_TYPE_RGB: png_ptr->channels = 3; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: png_ptr->channels = 2; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: png_ptr->channels = 4; break;
    default: break;
  }
  // Bits per pixel, then bytes per row: 8-bit RGB gives 3 * 8 = 24 bits, and a width of 100 gives
  // 300 bytes.
  png_ptr->pixel_depth = (png_byte)(png_ptr->channels * bit_depth);
  png_ptr->row_bytes = (png_uint_32)ni_rowbytes(png_ptr->pixel_depth, width);
  png_set_IHDR(png_ptr, info_ptr, width, height, bit_depth, color_type, interlace, compression, filter);
}

void png_handle_PLTE(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_color palette[256];
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before PLTE");
  // Once image data has begun, a late palette is skipped with a warning, whereas a second palette
  // before the image data is fatal.
  if (png_ptr->mode & MODE_HAVE_IDAT) {
    png_warning(png_ptr, "Invalid PLTE after IDAT");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (png_ptr->mode & MODE_HAVE_PLTE) png_error(png_ptr, "Duplicate PLTE chunk");
  // Set before the remaining checks, so a palette that is then ignored still counts as seen, both
  // for the duplicate test above and for chunks that require or forbid an earlier PLTE.
  png_ptr->mode |= MODE_HAVE_PLTE;
  if (!(png_ptr->color_type & PNG_COLOR_MASK_COLOR)) {
    png_warning(png_ptr, "Ignoring PLTE chunk in grayscale PNG");
    png_crc_finish(png_ptr, length);
    return;
  }
  // Must hold before the loop, because palette has room for 256 entries of 3 bytes. A bad length
  // is fatal only for palette images, which cannot be decoded without their colours; for RGB the
  // palette is merely a suggestion.
  if (length > MAX_PALETTE_BYTES || length % 3) {
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) png_error(png_ptr, "Invalid palette chunk");
    png_warning(png_ptr, "Invalid palette chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  int count = (int)(length / 3);
  for (int i = 0; i < count; ++i) {
    png_byte rgb[3];
    png_crc_read(png_ptr, rgb, 3);
    palette[i].red = rgb[0];
    palette[i].green = rgb[1];
    palette[i].blue = rgb[2];
  }
  png_crc_finish(png_ptr, 0);
  png_set_PLTE(png_ptr, info_ptr, palette, count);
  // If transparency was recorded before the palette, its count may exceed the number of colours.
  // Both records keep a count of their own, so both are cut: 20 alpha values with 16 colours
  // become 16.
  if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && info_ptr && (info_ptr->valid & PNG_INFO_tRNS)) {
    if (png_ptr->transparency_count > count) {
      png_warning(png_ptr, "Truncating incorrect tRNS chunk length");
      png_ptr->transparency_count = (png_uint_16)count;
    }
    if (info_ptr->transparency_count > count) {
      png_warning(png_ptr, "Truncating incorrect info tRNS chunk length");
      info_ptr->transparency_count = (png_uint_16)count;
    }
  }
}

void png_handle_IEND(png_structp png_ptr, png_infop, png_uint_32 length) {
  // At least one IDAT must have been seen, otherwise the file ends without an image and reading
  // stops with an error.
  if (!(png_ptr->mode & MODE_HAVE_IHDR) || !(png_ptr->mode & MODE_HAVE_IDAT)) png_error(png_ptr, "No image in file");
  png_ptr->mode |= MODE_AFTER_IDAT | MODE_HAVE_IEND;
  // IEND should be empty. Extra bytes are tolerated with a warning and skipped, so the CRC is
  // still read at the right place.
  if (length != 0) png_warning(png_ptr, "Incorrect IEND chunk length");
  png_crc_finish(png_ptr, length);
}

void png_handle_gAMA(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[4];
  // With sRGB already recorded the duplicate test is switched off, so the chunk reaches the
  // comparison with the sRGB gamma range below and gets that more specific message.
  png_uint_32 dup = (info_ptr && !(info_ptr->valid & PNG_INFO_sRGB)) ? PNG_INFO_gAMA : 0;
  if (!check_order(png_ptr, info_ptr, length, dup, 1)) return;
  if (png_ptr->mode & MODE_HAVE_PLTE) warn_out_of_place(png_ptr);
  if (!check_length(png_ptr, length, 4)) return;
  png_crc_read(png_ptr, buf, 4);
  if (png_crc_finish(png_ptr, 0)) return;
  png_fixed_point igamma = (png_fixed_point)png_get_uint_32(buf);
  // Zero is refused because a gamma of 0 has no usable inverse.
  if (igamma == 0) {
    png_warning(png_ptr, "Ignoring gAMA chunk with gamma=0");
    return;
  }
  if (info_ptr && (info_ptr->valid & PNG_INFO_sRGB) && (igamma < SRGB_GAMMA_LO || igamma > SRGB_GAMMA_HI)) {
    png_warning(png_ptr, "Ignoring incorrect gAMA value when sRGB is also present");
    fprintf(stderr, "gamma = (%d/100000)\n", (int)igamma);
    return;
  }
  // The stored integer is gamma times 100000, so 45455 becomes 0.45455. The integer is passed on
  // separately as well, so the fixed-point form does not go through a float.
  png_ptr->file_gamma = (float)(igamma / 100000.0);
  png_set_gAMA(png_ptr, info_ptr, png_ptr->file_gamma);
  png_set_gAMA_fixed(png_ptr, info_ptr, igamma);
}

void png_handle_sBIT(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[4] = {0, 0, 0, 0};
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_sBIT, 1)) return;
  if (png_ptr->mode & MODE_HAVE_PLTE) warn_out_of_place(png_ptr);
  // Palette entries are RGB, so a palette image carries three values here although its pixels have
  // one channel. Other types carry one value per channel, and the cap of 4 matches the size of
  // buf.
  png_uint_32 truelen = png_ptr->color_type == PNG_COLOR_TYPE_PALETTE ? 3u : png_ptr->channels;
  if (truelen > 4) truelen = 4;
  if (!check_length(png_ptr, length, truelen)) return;
  png_crc_read(png_ptr, buf, truelen);
  if (png_crc_finish(png_ptr, 0)) return;
  // buf starts as zeros, so an alpha that was not sent ends up as 0. For gray images the one value
  // is copied to red, green and blue too, and the alpha comes from the second byte.
  if (png_ptr->color_type & PNG_COLOR_MASK_COLOR) {
    png_ptr->significant_bits.red = buf[0];
    png_ptr->significant_bits.green = buf[1];
    png_ptr->significant_bits.blue = buf[2];
    png_ptr->significant_bits.alpha = buf[3];
  } else {
    png_ptr->significant_bits.gray = buf[0];
    png_ptr->significant_bits.red = buf[0];
    png_ptr->significant_bits.green = buf[0];
    png_ptr->significant_bits.blue = buf[0];
    png_ptr->significant_bits.alpha = buf[1];
  }
  png_set_sBIT(png_ptr, info_ptr, &png_ptr->significant_bits);
}

// Nonzero as soon as one coordinate differs by more than the slack. A white x of 32270 is exactly
// 1000 away from 31270 and still passes; 32271 does not.
static int far_from_srgb(const png_fixed_point v[8]) {
  for (int i = 0; i < 8; ++i)
    if (abs(v[i] - srgb_chrm[i]) > SRGB_CHRM_SLACK) return 1;
  return 0;
}

void png_handle_cHRM(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[32];
  // As for gAMA, an earlier sRGB chunk disables the duplicate test so that the values can be
  // compared with the sRGB primaries.
  png_uint_32 dup = (info_ptr && !(info_ptr->valid & PNG_INFO_sRGB)) ? PNG_INFO_cHRM : 0;
  if (!check_order(png_ptr, info_ptr, length, dup, 1)) return;
  if (!check_length(png_ptr, length, 32)) return;
  png_crc_read(png_ptr, buf, 32);
  if (png_crc_finish(png_ptr, 0)) return;
  png_fixed_point v[8];
  for (int i = 0; i < 8; ++i) v[i] = (png_fixed_point)png_get_uint_32(buf + 4 * i);
  // sRGB takes precedence: the chunk is dropped whether or not its values match, and a mismatch
  // only adds the warning.
  if (info_ptr && (info_ptr->valid & PNG_INFO_sRGB)) {
    if (far_from_srgb(v)) {
      png_warning(png_ptr, "Ignoring incorrect cHRM value when sRGB is also present");
      fprintf(stderr, "wx=%f, wy=%f, rx=%f, ry=%f\n", v[0] / 100000.0, v[1] / 100000.0, v[2] / 100000.0,
              v[3] / 100000.0);
      fprintf(stderr, "gx=%f, gy=%f, bx=%f, by=%f\n", v[4] / 100000.0, v[5] / 100000.0, v[6] / 100000.0,
              v[7] / 100000.0);
    }
    return;
  }
  png_set_cHRM(png_ptr, info_ptr, (float)(v[0] / 100000.0), (float)(v[1] / 100000.0), (float)(v[2] / 100000.0),
               (float)(v[3] / 100000.0), (float)(v[4] / 100000.0), (float)(v[5] / 100000.0), (float)(v[6] / 100000.0),
               (float)(v[7] / 100000.0));
  png_set_cHRM_fixed(png_ptr, info_ptr, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

void png_handle_sRGB(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte intent;
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_sRGB, 1)) return;
  if (png_ptr->mode & MODE_HAVE_PLTE) warn_out_of_place(png_ptr);
  if (!check_length(png_ptr, length, 1)) return;
  png_crc_read(png_ptr, &intent, 1);
  if (png_crc_finish(png_ptr, 0)) return;
  if (intent > 3) {
    png_warning(png_ptr, "Unknown sRGB intent");
    return;
  }
  // Values stored earlier from gAMA and cHRM are only compared and warned about.
  // png_set_sRGB_gAMA_and_cHRM is called either way, because sRGB overrides both.
  if (info_ptr && (info_ptr->valid & PNG_INFO_gAMA) &&
      (info_ptr->gamma_fixed < SRGB_GAMMA_LO || info_ptr->gamma_fixed > SRGB_GAMMA_HI)) {
    png_warning(png_ptr, "Ignoring incorrect gAMA value when sRGB is also present");
    fprintf(stderr, "incorrect gamma=(%d/100000)\n", (int)info_ptr->gamma_fixed);
  }
  if (info_ptr && (info_ptr->valid & PNG_INFO_cHRM)) {
    png_fixed_point v[8] = {info_ptr->white_x_fixed, info_ptr->white_y_fixed, info_ptr->red_x_fixed,
                            info_ptr->red_y_fixed,   info_ptr->green_x_fixed, info_ptr->green_y_fixed,
                            info_ptr->blue_x_fixed,  info_ptr->blue_y_fixed};
    if (far_from_srgb(v)) png_warning(png_ptr, "Ignoring incorrect cHRM value when sRGB is also present");
  }
  png_set_sRGB_gAMA_and_cHRM(png_ptr, info_ptr, intent);
}

void png_handle_iCCP(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  // The duplicate bit is passed as 0 because the test is made separately below, after the
  // out-of-place warning.
  if (!check_order(png_ptr, info_ptr, length, 0, 1)) return;
  if (png_ptr->mode & MODE_HAVE_PLTE) warn_out_of_place(png_ptr);
  if (info_ptr && (info_ptr->valid & PNG_INFO_iCCP)) {
    png_warning(png_ptr, "Duplicate iCCP chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (!read_chunk_data(png_ptr, length, "Out of memory processing iCCP chunk.")) return;
  png_charp data = (png_charp)png_ptr->chunk_data;
  png_size_t name_len = strlen(data);
  // The name, its zero and the compression byte must fit: a 4-character name needs at least 6
  // bytes. Without this check data[name_len + 1] could lie beyond the chunk.
  if (name_len + 2 > length) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "Malformed iCCP chunk");
    return;
  }
  int compression = (png_byte)data[name_len + 1];
  if (compression != 0) {
    png_warning(png_ptr, "Ignoring nonzero compression type in iCCP chunk");
    compression = 0;
  }
  png_size_t prefix = name_len + 2;
  png_size_t total = 0;
  // This replaces chunk_data with a new block made of the unchanged prefix and the inflated
  // profile, so data must be fetched again afterwards. A null chunk_data means the output was over
  // the limit and a warning has already been given.
  png_decompress_chunk(png_ptr, compression, length, prefix, &total);
  if (!png_ptr->chunk_data) return;
  data = (png_charp)png_ptr->chunk_data;
  // A failed decompression leaves total equal to prefix, which gives 0 here and ends in the
  // missing size field warning.
  png_size_t profile_length = total > prefix ? total - prefix : 0;
  if (profile_length < 4) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "Profile size field missing from iCCP chunk");
    return;
  }
  png_bytep profile = (png_bytep)data + prefix;
  // An ICC profile begins with its own size as a big-endian number. A declared size above what was
  // inflated means a truncated profile; a smaller one is accepted, and bytes beyond it are left
  // out by passing declared as the length.
  png_uint_32 declared = png_get_uint_32(profile);
  if (declared > profile_length) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "Ignoring truncated iCCP profile.");
    return;
  }
  png_set_iCCP(png_ptr, info_ptr, data, 0, (png_charp)profile, declared);
  ni_release_chunk_data(png_ptr);
}

void png_handle_sPLT(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  // No duplicate test is made, since PNG allows several suggested palettes in one file.
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before sPLT");
  if (png_ptr->mode & MODE_HAVE_IDAT) {
    png_warning(png_ptr, "Invalid sPLT after IDAT");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (!read_chunk_data(png_ptr, length, "Out of memory processing sPLT chunk.")) return;
  png_bytep data = png_ptr->chunk_data;
  png_size_t name_len = strlen((png_charp)data);
  /* name, its zero and the depth byte must lie inside the chunk */
  if (name_len + 2 > length) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "malformed sPLT chunk");
    return;
  }
  png_sPLT_t palette;
  // The name points into chunk_data, so that block must stay alive until png_set_sPLT has
  // returned.
  palette.name = (png_charp)data;
  palette.depth = data[name_len + 1];
  png_bytep entry = data + name_len + 2;
  png_size_t rest = length - (name_len + 2);
  // At depth 8 an entry is four single-byte samples plus a two-byte frequency, 6 bytes; otherwise
  // it is five two-byte values, 10 bytes. With 24 bytes left, depth 8 gives 4 entries, while depth
  // 16 leaves a remainder of 4 and is refused.
  png_size_t entry_size = palette.depth == 8 ? 6 : 10;
  if (rest % entry_size) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "sPLT chunk has bad length");
    return;
  }
  palette.nentries = (png_int_32)(rest / entry_size);
  // An empty palette is legal and keeps entries null; the loop below then does not run.
  palette.entries = NULL;
  if (palette.nentries) {
    palette.entries = (png_sPLT_entryp)png_malloc_warn(
        png_ptr, (png_uint_32)((size_t)palette.nentries * sizeof(png_sPLT_entry)));
    if (!palette.entries) {
      ni_release_chunk_data(png_ptr);
      png_warning(png_ptr, "sPLT chunk requires too much memory");
      return;
    }
  }
  for (png_int_32 i = 0; i < palette.nentries; ++i, entry += entry_size) {
    png_sPLT_entryp pp = &palette.entries[i];
    if (palette.depth == 8) {
      pp->red = entry[0];
      pp->green = entry[1];
      pp->blue = entry[2];
      pp->alpha = entry[3];
      pp->frequency = png_get_uint_16(entry + 4);
    } else {
      pp->red = png_get_uint_16(entry);
      pp->green = png_get_uint_16(entry + 2);
      pp->blue = png_get_uint_16(entry + 4);
      pp->alpha = png_get_uint_16(entry + 6);
      pp->frequency = png_get_uint_16(entry + 8);
    }
  }
  png_set_sPLT(png_ptr, info_ptr, &palette, 1);
  png_free(png_ptr, palette.entries);
  ni_release_chunk_data(png_ptr);
}

void png_handle_tRNS(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte readbuf[256];
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before tRNS");
  if (png_ptr->mode & MODE_HAVE_IDAT) {
    png_warning(png_ptr, "Invalid tRNS after IDAT");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (info_ptr && (info_ptr->valid & PNG_INFO_tRNS)) {
    png_warning(png_ptr, "Duplicate tRNS chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  // The layout depends on the colour type: one 16-bit gray level, one 16-bit RGB triple, or one
  // alpha byte per palette entry. The gray and RGB forms name a single transparent colour, hence a
  // count of 1.
  if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY) {
    png_byte buf[2];
    if (!check_length(png_ptr, length, 2)) return;
    png_crc_read(png_ptr, buf, 2);
    png_ptr->transparency_count = 1;
    png_ptr->transparent_colour.gray = png_get_uint_16(buf);
  } else if (png_ptr->color_type == PNG_COLOR_TYPE_RGB) {
    png_byte buf[6];
    if (!check_length(png_ptr, length, 6)) return;
    png_crc_read(png_ptr, buf, 6);
    png_ptr->transparency_count = 1;
    png_ptr->transparent_colour.red = png_get_uint_16(buf);
    png_ptr->transparent_colour.green = png_get_uint_16(buf + 2);
    png_ptr->transparent_colour.blue = png_get_uint_16(buf + 4);
  } else if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
    if (!(png_ptr->mode & MODE_HAVE_PLTE)) png_warning(png_ptr, "Missing PLTE before tRNS");
    // There may be fewer alpha values than colours but not more. The bound of 256 also protects
    // readbuf. With no palette read, palette_count is expected to be 0, and then a nonempty chunk
    // fails here after the missing PLTE warning.
    if (length > 256 || length > png_ptr->palette_count) {
      png_warning(png_ptr, "Incorrect tRNS chunk length");
      png_crc_finish(png_ptr, length);
      return;
    }
    if (length == 0) {
      png_warning(png_ptr, "Zero length tRNS chunk");
      png_crc_finish(png_ptr, length);
      return;
    }
    png_crc_read(png_ptr, readbuf, length);
    png_ptr->transparency_count = (png_uint_16)length;
  } else {
    png_warning(png_ptr, "tRNS chunk not allowed with alpha channel");
    png_crc_finish(png_ptr, length);
    return;
  }
  // The count was stored before the CRC could be checked, so a mismatch has to reset it; otherwise
  // the rejected transparency would still appear to be present.
  if (png_crc_finish(png_ptr, 0)) {
    png_ptr->transparency_count = 0;
    return;
  }
  // Alpha bytes are passed only for palette images. For gray and RGB the pointer is null and the
  // transparent colour carries the information.
  png_set_tRNS(png_ptr, info_ptr, png_ptr->color_type == PNG_COLOR_TYPE_PALETTE ? readbuf : NULL,
               png_ptr->transparency_count, &png_ptr->transparent_colour);
}

void png_handle_bKGD(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[6];
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before bKGD");
  if (png_ptr->mode & MODE_HAVE_IDAT) {
    png_warning(png_ptr, "Invalid bKGD after IDAT");
    png_crc_finish(png_ptr, length);
    return;
  }
  // The chunk holds only an index for palette images, so it has no meaning until the palette is
  // known.
  if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & MODE_HAVE_PLTE)) {
    png_warning(png_ptr, "Missing PLTE before bKGD");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (info_ptr && (info_ptr->valid & PNG_INFO_bKGD)) {
    png_warning(png_ptr, "Duplicate bKGD chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  // One index byte for palette images, three 16-bit samples for colour and one 16-bit sample for
  // gray, each within the 6 bytes of buf.
  png_uint_32 truelen = png_ptr->color_type == PNG_COLOR_TYPE_PALETTE  ? 1u
                        : (png_ptr->color_type & PNG_COLOR_MASK_COLOR) ? 6u
                                                                       : 2u;
  if (!check_length(png_ptr, length, truelen)) return;
  png_crc_read(png_ptr, buf, truelen);
  if (png_crc_finish(png_ptr, 0)) return;
  if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) {
    png_ptr->background.index = buf[0];
    // The index is resolved to a colour through the palette in info_ptr. An index equal to the
    // count is already out of range: with 16 colours the highest valid one is 15. Without a
    // palette there, only the index is stored.
    if (info_ptr && info_ptr->palette_count) {
      if (buf[0] >= info_ptr->palette_count) {
        png_warning(png_ptr, "Incorrect bKGD chunk index value");
        return;
      }
      png_ptr->background.red = info_ptr->palette[buf[0]].red;
      png_ptr->background.green = info_ptr->palette[buf[0]].green;
      png_ptr->background.blue = info_ptr->palette[buf[0]].blue;
    }
  } else if (png_ptr->color_type & PNG_COLOR_MASK_COLOR) {
    png_ptr->background.red = png_get_uint_16(buf);
    png_ptr->background.green = png_get_uint_16(buf + 2);
    png_ptr->background.blue = png_get_uint_16(buf + 4);
  } else {
    png_ptr->background.gray = png_get_uint_16(buf);
    // Gray is copied to all three colour fields, so code that reads the background as RGB gets the
    // same shade.
    png_ptr->background.red = png_ptr->background.green = png_ptr->background.blue = png_ptr->background.gray;
  }
  png_set_bKGD(png_ptr, info_ptr, &png_ptr->background);
}

void png_handle_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_uint_16 readbuf[256];
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before hIST");
  if (png_ptr->mode & MODE_HAVE_IDAT) {
    png_warning(png_ptr, "Invalid hIST after IDAT");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (!(png_ptr->mode & MODE_HAVE_PLTE)) {
    png_warning(png_ptr, "Missing PLTE before hIST");
    png_crc_finish(png_ptr, length);
    return;
  }
  if (info_ptr && (info_ptr->valid & PNG_INFO_hIST)) {
    png_warning(png_ptr, "Duplicate hIST chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  png_uint_32 num = length / 2;
  // There must be exactly one 16-bit count per palette entry: 16 colours need 32 bytes. An odd
  // length is tested separately, because the division by 2 drops it and 33 would also give 16. The
  // limit of 256 protects readbuf.
  if (num != png_ptr->palette_count || num > 256 || (length & 1)) {
    png_warning(png_ptr, "Incorrect hIST chunk length");
    png_crc_finish(png_ptr, length);
    return;
  }
  for (png_uint_32 i = 0; i < num; ++i) {
    png_byte buf[2];
    png_crc_read(png_ptr, buf, 2);
    readbuf[i] = png_get_uint_16(buf);
  }
  if (png_crc_finish(png_ptr, 0)) return;
  png_set_hIST(png_ptr, info_ptr, readbuf);
}

void png_handle_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[9];
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_pHYs, 1)) return;
  if (!check_length(png_ptr, length, 9)) return;
  png_crc_read(png_ptr, buf, 9);
  if (png_crc_finish(png_ptr, 0)) return;
  // Two unsigned 32-bit resolutions followed by a unit byte, 9 bytes in total.
  png_set_pHYs(png_ptr, info_ptr, png_get_uint_32(buf), png_get_uint_32(buf + 4), buf[8]);
}

void png_handle_oFFs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[9];
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_oFFs, 1)) return;
  if (!check_length(png_ptr, length, 9)) return;
  png_crc_read(png_ptr, buf, 9);
  if (png_crc_finish(png_ptr, 0)) return;
  // Same layout as pHYs, but the two numbers are signed, since an offset may be negative.
  png_set_oFFs(png_ptr, info_ptr, png_get_int_32(buf), png_get_int_32(buf + 4), buf[8]);
}

void png_handle_pCAL(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_pCAL, 1)) return;
  if (!read_chunk_data(png_ptr, length, "No memory for pCAL purpose.")) return;
  png_charp data = (png_charp)png_ptr->chunk_data;
  png_charp end = data + length;
  png_charp buf = data;
  while (buf < end && *buf) ++buf;
  /* purpose, zero, then x0, x1, type, count: at least 12 bytes after the zero */
  if (buf >= end || end - buf <= 12) {
    png_warning(png_ptr, "Invalid pCAL data");
    ni_release_chunk_data(png_ptr);
    return;
  }
  // buf stands on the zero that ends the purpose, so the fields are at fixed offsets from it: X0
  // at 1, X1 at 5, type at 9, count at 10, and the units string at 11.
  png_int_32 X0 = png_get_int_32((png_bytep)buf + 1);
  png_int_32 X1 = png_get_int_32((png_bytep)buf + 5);
  int type = (png_byte)buf[9];
  int nparams = (png_byte)buf[10];
  png_charp units = buf + 11;
  // Each of the four defined equation types has a fixed number of parameters: 2, 3, 3 and 4.
  // Higher types are only warned about below and keep whatever count they declare.
  if ((type == 0 && nparams != 2) || (type == 1 && nparams != 3) || (type == 2 && nparams != 3) ||
      (type == 3 && nparams != 4)) {
    png_warning(png_ptr, "Invalid pCAL parameters for equation type");
    ni_release_chunk_data(png_ptr);
    return;
  }
  if (type >= 4) png_warning(png_ptr, "Unrecognized equation type for pCAL chunk");
  buf = units;
  while (buf < end && *buf) ++buf;
  // The added byte keeps the request above zero when an unrecognised type declares no parameters.
  png_charpp params = (png_charpp)png_malloc_warn(png_ptr, (png_uint_32)((size_t)nparams * sizeof(png_charp) + 1));
  if (!params) {
    ni_release_chunk_data(png_ptr);
    png_warning(png_ptr, "No memory for pCAL params.");
    return;
  }
  for (int i = 0; i < nparams; ++i) {
    ++buf; /* skip the zero before this parameter */
    // Parameters are not copied: each pointer refers to a zero-terminated string inside
    // chunk_data. The last one may run to the end of the chunk, where the terminator added by
    // read_chunk_data closes it.
    params[i] = buf;
    while (buf < end && *buf) ++buf;
    // Reaching the end is acceptable only for the last parameter. If the units string already ran
    // to the end, stepping over its zero puts params[i] past end, which is refused as well.
    if (buf > end || (buf == end && i + 1 < nparams) || params[i] > end) {
      png_warning(png_ptr, "Invalid pCAL data");
      ni_release_chunk_data(png_ptr);
      png_free(png_ptr, params);
      return;
    }
  }
  png_set_pCAL(png_ptr, info_ptr, data, X0, X1, type, nparams, units, params);
  // Released only after png_set_pCAL, because data, units and the entries of params all point into
  // this block.
  ni_release_chunk_data(png_ptr);
  png_free(png_ptr, params);
}

/* Parses a decimal number in the C locale's form whatever the process locale: sign, digits, point, exponent. */
static double parse_decimal(const char *text, const char **end) {
  const char *p = text;
  int negative = 0;
  // The post-increment inside the comparison steps over the sign, whichever it is, while negative
  // becomes 1 only for a minus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double value = 0.0;
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10.0 + (*p++ - '0');
    ++digits;
  }
  // Fraction digits are gathered into value as if there were no point, and frac_exp counts them
  // down. "1.25e1" gives 125 with -2, the exponent makes it -1, and the result is 12.5.
  int frac_exp = 0;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      value = value * 10.0 + (*p++ - '0');
      --frac_exp;
      ++digits;
    }
  }
  // Without a digit nothing is consumed, so end stays at the start of the text. For an empty
  // string it then points at the terminator, and the caller has to catch the 0.0 instead.
  if (!digits) {
    *end = text;
    return 0.0;
  }
  if (*p == 'e' || *p == 'E') {
    // The exponent is scanned with a second pointer and accepted only if it has a digit. For "5e"
    // the end stays on the 'e', so a caller that expects the terminator rejects the text.
    const char *q = p + 1;
    int exp_negative = 0;
    if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
    if (*q >= '0' && *q <= '9') {
      int e = 0;
      while (*q >= '0' && *q <= '9') {
        // Further digits are read but no longer added once e reaches 100000, so e stays below
        // 1000000 and the int cannot overflow.
        if (e < 100000) e = e * 10 + (*q - '0');
        ++q;
      }
      frac_exp += exp_negative ? -e : e;
      p = q;
    }
  }
  *end = p;
  value *= pow(10.0, frac_exp);
  return negative ? -value : value;
}

void png_handle_sCAL(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  if (!check_order(png_ptr, info_ptr, length, PNG_INFO_sCAL, 1)) return;
  if (!read_chunk_data(png_ptr, length, "Out of memory while processing sCAL chunk")) return;
  png_charp data = (png_charp)png_ptr->chunk_data;
  const char *end;
  double width = parse_decimal(data + 1, &end);
  if (length == 0 || *end) {
    png_warning(png_ptr, "malformed width string in sCAL chunk");
    ni_release_chunk_data(png_ptr);
    return;
  }
  png_charp height_text = data;
  while (height_text < data + length && *height_text) ++height_text;
  // Steps over the zero that ends the width. If no zero was found, height_text moves past the
  // chunk's end and the chunk is reported as truncated.
  ++height_text;
  if (height_text > data + length) {
    png_warning(png_ptr, "Truncated sCAL chunk");
    ni_release_chunk_data(png_ptr);
    return;
  }
  double height = parse_decimal(height_text, &end);
  // Parsing has to stop on the terminator; anything left after the number makes the chunk
  // malformed.
  if (*end) {
    png_warning(png_ptr, "malformed height string in sCAL chunk");
    ni_release_chunk_data(png_ptr);
    return;
  }
  // Written as a negated comparison so that NaN is refused along with zero and negatives. "0e999"
  // produces NaN, as zero times infinity.
  if (!(width > 0.0) || !(height > 0.0)) {
    png_warning(png_ptr, "Invalid sCAL data");
    ni_release_chunk_data(png_ptr);
    return;
  }
  png_set_sCAL(png_ptr, info_ptr, (png_byte)data[0], width, height);
  ni_release_chunk_data(png_ptr);
}

void png_handle_tIME(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_byte buf[7];
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Out of place tIME chunk");
  if (info_ptr && (info_ptr->valid & PNG_INFO_tIME)) {
    png_warning(png_ptr, "Duplicate tIME chunk");
    png_crc_finish(png_ptr, length);
    return;
  }
  // A chunk other than IDAT after image data means the run of IDAT chunks is over. tIME, tEXt and
  // zTXt are allowed there, so they record it in the mode and continue.
  if (png_ptr->mode & MODE_HAVE_IDAT) png_ptr->mode |= MODE_AFTER_IDAT;
  if (!check_length(png_ptr, length, 7)) return;
  png_crc_read(png_ptr, buf, 7);
  if (png_crc_finish(png_ptr, 0)) return;
  png_time mod_time;
  mod_time.year = png_get_uint_16(buf);
  mod_time.month = buf[2];
  mod_time.day = buf[3];
  mod_time.hour = buf[4];
  mod_time.minute = buf[5];
  mod_time.second = buf[6];
  png_set_tIME(png_ptr, info_ptr, &mod_time);
}

// Splits data at the first zero into key and text and returns nonzero when storing fails. There
// must be a zero at data[size], because strlen may run up to it. If the key has no zero of its
// own, text points at that terminator and is empty.
int ni_set_plain_text(png_structp png_ptr, png_infop info_ptr, png_charp data, png_size_t size) {
  png_charp text = data;
  png_charp end = data + size;
  while (text < end && *text) ++text;
  if (text < end) ++text;
  png_text entry;
  entry.compression = PNG_TEXT_COMPRESSION_NONE;
  entry.key = data;
  entry.text = text;
  entry.text_length = strlen(text);
  return png_set_text_2(png_ptr, info_ptr, &entry, 1);
}

void png_handle_tEXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before tEXt");
  if (png_ptr->mode & MODE_HAVE_IDAT) png_ptr->mode |= MODE_AFTER_IDAT;
  if (!read_chunk_data(png_ptr, length, "No memory to process text chunk.")) return;
  // The result is kept in a variable so that the block can be released before the warning is
  // given.
  int failed = ni_set_plain_text(png_ptr, info_ptr, (png_charp)png_ptr->chunk_data, length);
  ni_release_chunk_data(png_ptr);
  if (failed) png_warning(png_ptr, "Insufficient memory to process text chunk.");
}

void png_handle_zTXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before zTXt");
  if (png_ptr->mode & MODE_HAVE_IDAT) png_ptr->mode |= MODE_AFTER_IDAT;
  if (!read_chunk_data(png_ptr, length, "Out of memory processing zTXt chunk.")) return;
  png_charp data = (png_charp)png_ptr->chunk_data;
  png_size_t key_len = strlen(data);
  // The test for length < 2 comes first because length - 2 is unsigned and would wrap. At least
  // one compressed byte must remain: with length 10 a key of 7 passes and leaves 1 byte, a key of
  // 8 does not.
  if (length < 2 || key_len >= length - 2) {
    png_warning(png_ptr, "Truncated zTXt chunk");
    ni_release_chunk_data(png_ptr);
    return;
  }
  int comp_type = (png_byte)data[key_len + 1];
  if (comp_type != 0) {
    png_warning(png_ptr, "Unknown compression type in zTXt chunk");
    comp_type = 0;
  }
  png_size_t prefix = key_len + 2;
  png_size_t data_len = 0;
  png_decompress_chunk(png_ptr, comp_type, length, prefix, &data_len);
  // Null when the inflated text was over the chunk limit. Otherwise the block has been replaced,
  // so the earlier data pointer is stale and is fetched again.
  if (!png_ptr->chunk_data) return;
  data = (png_charp)png_ptr->chunk_data;
  png_text entry;
  entry.compression = PNG_TEXT_COMPRESSION_zTXt;
  entry.key = data;
  entry.text = data + prefix;
  // A stream that failed to decompress leaves data_len equal to prefix, and the key is then stored
  // with an empty text.
  entry.text_length = data_len - prefix;
  int failed = png_set_text_2(png_ptr, info_ptr, &entry, 1);
  ni_release_chunk_data(png_ptr);
  if (failed) png_error(png_ptr, "Insufficient memory to store zTXt chunk.");
}

/* Keep list and unknown chunks */

void png_set_keep_unknown_chunks(png_structp png_ptr, int keep, png_bytep chunk_list, int num_chunks) {
  if (!png_ptr) return;
  // A count of 0 sets the default for unknown chunks instead of adding names.
  // PNG_HANDLE_CHUNK_ALWAYS sets both flags, PNG_HANDLE_CHUNK_IF_SAFE sets the first and clears
  // the second, and other values clear both.
  if (num_chunks == 0) {
    if (keep == PNG_HANDLE_CHUNK_ALWAYS || keep == PNG_HANDLE_CHUNK_IF_SAFE) png_ptr->flags |= FL_KEEP_UNKNOWN_CHUNKS;
    else png_ptr->flags &= ~FL_KEEP_UNKNOWN_CHUNKS;
    if (keep == PNG_HANDLE_CHUNK_ALWAYS) png_ptr->flags |= FL_KEEP_UNSAFE_CHUNKS;
    else png_ptr->flags &= ~FL_KEEP_UNSAFE_CHUNKS;
    return;
  }
  if (!chunk_list || num_chunks < 0) return;
  int old = png_ptr->keep_list_count;
  size_t bytes = (size_t)(old + num_chunks) * KEEP_LIST_ENTRY;
  // The list is rebuilt in a new block with the old entries first. An entry is the four name
  // letters followed by the keep value in byte 4, which replaces whatever the caller's list has
  // there.
  png_bytep list = (png_bytep)png_malloc(png_ptr, (png_uint_32)bytes);
  if (png_ptr->keep_list) memcpy(list, png_ptr->keep_list, (size_t)old * KEEP_LIST_ENTRY);
  for (int i = 0; i < num_chunks; ++i) {
    memcpy(list + (size_t)(old + i) * KEEP_LIST_ENTRY, chunk_list + (size_t)i * KEEP_LIST_ENTRY, 4);
    list[(size_t)(old + i) * KEEP_LIST_ENTRY + 4] = (png_byte)keep;
  }
  // The old list is freed only if this record owns it, and only after its entries have been
  // copied. The new list is always owned.
  if (png_ptr->owned_data & OWN_KEEP_LIST) png_free(png_ptr, png_ptr->keep_list);
  png_ptr->keep_list = list;
  png_ptr->keep_list_count = old + num_chunks;
  png_ptr->owned_data |= OWN_KEEP_LIST;
}

int png_handle_as_unknown(png_structp png_ptr, png_bytep chunk_name) {
  if (!png_ptr || !chunk_name || png_ptr->keep_list_count <= 0 || !png_ptr->keep_list) return 0;
  // The search runs from the end, so the latest setting for a name wins and older entries can stay
  // in the list. A name not listed gives 0.
  for (int i = png_ptr->keep_list_count - 1; i >= 0; --i) {
    png_bytep entry = png_ptr->keep_list + (size_t)i * KEEP_LIST_ENTRY;
    if (memcmp(entry, chunk_name, 4) == 0) return entry[4];
  }
  return 0;
}

/* Offers the chunk held in unknown_chunk to the caller's callback, or stores it. */
static void keep_unknown(png_structp png_ptr, png_infop info_ptr) {
  if (png_ptr->read_user_chunk_fn) {
    // The callback's result has three cases: negative is a fatal error, 0 means it did not want
    // the chunk, which is then stored, and positive means it dealt with the chunk.
    int taken = png_ptr->read_user_chunk_fn(png_ptr, &png_ptr->unknown_chunk);
    if (taken < 0) png_chunk_error(png_ptr, "error in user chunk");
    if (taken == 0) {
      // With a callback installed, png_handle_unknown lets a critical chunk through, so the
      // refusal is made here once the callback has declined it.
      if (!(png_ptr->chunk_name[0] & 0x20) &&
          png_handle_as_unknown(png_ptr, png_ptr->chunk_name) != PNG_HANDLE_CHUNK_ALWAYS)
        png_chunk_error(png_ptr, "unknown critical chunk");
      png_set_unknown_chunks(png_ptr, info_ptr, &png_ptr->unknown_chunk, 1);
    }
  } else {
    png_set_unknown_chunks(png_ptr, info_ptr, &png_ptr->unknown_chunk, 1);
  }
}

/* Reads the chunk's data into unknown_chunk (bounded by the chunk limit); 0 when it was too large. */
int ni_read_unknown_data(png_structp png_ptr, png_uint_32 length) {
  if ((png_size_t)length > png_ptr->chunk_malloc_max) return 0;
  // Five bytes include the terminator, so the name can be used as a string.
  memcpy(png_ptr->unknown_chunk.name, png_ptr->chunk_name, 5);
  // Frees data left from an earlier chunk before the pointer is reused. An empty chunk keeps the
  // pointer null with size 0.
  png_free(png_ptr, png_ptr->unknown_chunk.data);
  png_ptr->unknown_chunk.data = NULL;
  png_ptr->unknown_chunk.size = length;
  if (length) {
    png_ptr->unknown_chunk.data = (png_bytep)png_malloc(png_ptr, length);
    png_crc_read(png_ptr, png_ptr->unknown_chunk.data, length);
  }
  return 1;
}

// The data belongs to unknown_chunk only for the duration of this call, so a callback must not
// hold on to the pointer.
void ni_offer_unknown(png_structp png_ptr, png_infop info_ptr) {
  keep_unknown(png_ptr, info_ptr);
  png_free(png_ptr, png_ptr->unknown_chunk.data);
  png_ptr->unknown_chunk.data = NULL;
}

void png_handle_unknown(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_uint_32 skip = 0;
  if ((png_ptr->mode & MODE_HAVE_IDAT) && !ni_name_is(png_ptr->chunk_name, png_IDAT)) png_ptr->mode |= MODE_AFTER_IDAT;
  // An unknown critical chunk may change how the image is to be read, so it is an error unless the
  // keep list says always or a callback might understand it.
  if (!(png_ptr->chunk_name[0] & 0x20) &&
      png_handle_as_unknown(png_ptr, png_ptr->chunk_name) != PNG_HANDLE_CHUNK_ALWAYS && !png_ptr->read_user_chunk_fn)
    png_chunk_error(png_ptr, "unknown critical chunk");
  if ((png_ptr->flags & FL_KEEP_UNKNOWN_CHUNKS) || png_ptr->read_user_chunk_fn) {
    if (ni_read_unknown_data(png_ptr, length)) {
      ni_offer_unknown(png_ptr, info_ptr);
    } else {
      png_chunk_warning(png_ptr, "unknown chunk is too large");
      skip = length;
    }
  } else {
    skip = length;
  }
  // skip is still 0 when the data was read above, leaving just the CRC trailer; otherwise the
  // whole chunk is passed over.
  png_crc_finish(png_ptr, skip);
}

/* Text decompression */

int ni_grow_block(png_structp png_ptr, png_charp *block, png_size_t used, png_size_t *capacity, png_size_t needed) {
  // Returns 1 with room for needed bytes. On 0 the block and its capacity are unchanged and still
  // belong to the caller.
  if (needed <= *capacity) return 1;
  if (needed > UINT32_MAX) return 0;
  // Growing by half keeps repeated appends from copying the block every time: a capacity of 1000
  // with 1100 needed becomes 1500. From an empty block the size is simply needed.
  png_size_t size = *capacity + *capacity / 2;
  // Limits the spare room to the chunk limit, but never below needed, so the block returned is
  // always large enough.
  png_size_t cap = png_ptr->chunk_malloc_max > needed ? png_ptr->chunk_malloc_max : needed;
  if (cap > UINT32_MAX) cap = UINT32_MAX;
  if (size < needed) size = needed;
  if (size > cap) size = cap;
  png_charp grown = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)size);
  if (!grown) return 0;
  if (used) memcpy(grown, *block, used);
  png_free(png_ptr, *block);
  *block = grown;
  *capacity = size;
  return 1;
}

/* Appends `count` bytes of zbuffer output to the result block, growing it through the record's allocator. */
static png_charp append_output(png_structp png_ptr, png_charp result, png_size_t *result_len, png_size_t *capacity,
                               png_size_t count, png_size_t prefix_size, const char *no_memory) {
  // On the first call there is no result yet, so the text starts behind the prefix. With a prefix
  // of 6 and 100 bytes of output the new length is 106 and the block needs 107 with its zero.
  png_size_t old_len = result ? *result_len : prefix_size;
  png_size_t new_len = old_len + count;
  png_charp block = result;
  if (!ni_grow_block(png_ptr, &block, result ? old_len : 0, capacity, new_len + 1)) {
    // Both blocks are released before png_error, which does not return to its caller.
    png_free(png_ptr, result);
    ni_release_chunk_data(png_ptr);
    png_error(png_ptr, no_memory);
  }
  if (!result) memcpy(block, png_ptr->chunk_data, prefix_size);
  memcpy(block + old_len, png_ptr->zbuffer, count);
  block[new_len] = '\0';
  *result_len = new_len;
  return block;
}

// Inflates what follows the prefix and puts a new block, prefix plus output plus a zero, in the
// place of chunk_data; newlength counts the prefix but not the zero. Bad data is not fatal: it
// leaves the prefix alone. Pointers into the old chunk_data are invalid afterwards.
void png_decompress_chunk(png_structp png_ptr, int comp_type, png_size_t chunklength, png_size_t prefix_size,
                          png_size_t *newlength) {
  if (prefix_size > chunklength) {
    /* a short chunk leaves nothing to decompress */
    prefix_size = chunklength;
  }
  if (comp_type != PNG_COMPRESSION_TYPE_DEFAULT) {
    char msg[50];
    ni_format_message(msg, sizeof msg, "Unknown zTXt compression type %d", comp_type);
    png_warning(png_ptr, msg);
    // There is room for this zero even when the prefix is the whole chunk, because read_chunk_data
    // allocated one byte more.
    png_ptr->chunk_data[prefix_size] = '\0';
    *newlength = prefix_size;
    return;
  }
  png_charp result = NULL;
  png_size_t result_len = 0, result_capacity = 0;
  int ret = STATUS_OK;
  z_stream_rec *z = &png_ptr->zstream;
  z->in_ptr = png_ptr->chunk_data + prefix_size;
  z->in_left = (uint32_t)(chunklength - prefix_size);
  z->out_ptr = png_ptr->zbuffer;
  z->out_left = (uint32_t)png_ptr->zbuffer_size;
  while (z->in_left) {
    ret = inflate(z, FLUSH_PARTIAL);
    if (ret != STATUS_OK && ret != STATUS_STREAM_END) {
      // The stream is shared by the whole read, so it is reset after an error, ready for its next
      // use.
      png_warning(png_ptr, z->message ? z->message : "Error decoding compressed text");
      inflateReset(z);
      z->in_left = 0;
      if (!result) {
        result = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)(prefix_size + 32));
        if (!result) {
          ni_release_chunk_data(png_ptr);
          png_error(png_ptr, "Not enough memory to decompress chunk");
        }
        memcpy(result, png_ptr->chunk_data, prefix_size);
        result[prefix_size] = '\0';
        result_len = prefix_size;
      }
      break;
    }
    // Output is moved only when zbuffer is full or the stream has ended. Input that runs out
    // before the end leaves the last bytes unmoved, which does not matter because the result is
    // then cut back to the prefix.
    if (!z->out_left || ret == STATUS_STREAM_END) {
      png_size_t produced = png_ptr->zbuffer_size - z->out_left;
      // Checked before the append, so memory use stays bounded however strongly the data is
      // compressed.
      if ((result ? result_len : prefix_size) + produced + 1 > png_ptr->chunk_malloc_max) {
        /* refused whole: a chunk that inflates past the limit keeps nothing */
        png_free(png_ptr, result);
        inflateReset(z);
        z->in_left = 0;
        ni_release_chunk_data(png_ptr);
        png_chunk_warning(png_ptr, "decompressed data exceeds the chunk limit");
        *newlength = 0;
        return;
      }
      result = append_output(
          png_ptr, result, &result_len, &result_capacity, produced, prefix_size,
          result ? "Not enough memory to decompress chunk.." : "Not enough memory to decompress chunk.");
      z->out_ptr = png_ptr->zbuffer;
      z->out_left = (uint32_t)png_ptr->zbuffer_size;
      if (ret == STATUS_STREAM_END) break;
    }
  }
  // Covers an error, input that stopped early, and empty input for which the loop never ran.
  // Partial output is not kept: the zero goes right behind the prefix and the length is set to
  // match.
  if (ret != STATUS_STREAM_END) {
    char msg[52];
    const char *name = (const char *)png_ptr->chunk_name;
    if (ret == STATUS_BUFFER_ERROR)
      ni_format_message(msg, sizeof msg, "Buffer error in compressed datastream in %s chunk", name);
    else if (ret == STATUS_DATA_ERROR)
      ni_format_message(msg, sizeof msg, "Data error in compressed datastream in %s chunk", name);
    else ni_format_message(msg, sizeof msg, "Incomplete compressed datastream in %s chunk", name);
    png_warning(png_ptr, msg);
    if (!result) {
      result = (png_charp)png_malloc_warn(png_ptr, (png_uint_32)(prefix_size + 1));
      if (!result) {
        ni_release_chunk_data(png_ptr);
        png_error(png_ptr, "Not enough memory for text.");
      }
      memcpy(result, png_ptr->chunk_data, prefix_size);
    }
    result[prefix_size] = '\0';
    result_len = prefix_size;
  }
  inflateReset(z);
  z->in_left = 0;
  // The old block is released only now, because the prefix was copied from it up to this point.
  ni_release_chunk_data(png_ptr);
  png_ptr->chunk_data = (png_bytep)result;
  *newlength = result_len;
}

/* Rows */

#if SUITE_X86_SIMD
#include "x86/unfilter_sse2.h"
#endif

// BPP fixes the pixel size at compile time so the loop can be specialised; 0 means take it from
// bpp_rt. The first pixel has no left neighbours, and with those as 0 the Paeth predictor is
// simply the byte above.
template <int BPP> static void unpaeth(png_bytep row, png_const_bytep prev, png_size_t n, png_size_t bpp_rt) {
  const png_size_t bpp = BPP ? (png_size_t)BPP : bpp_rt;
  for (png_size_t i = 0; i < bpp && i < n; ++i) row[i] = (png_byte)(row[i] + prev[i]);
  for (png_size_t i = bpp; i < n; ++i) row[i] = (png_byte)(row[i] + ni_paeth(row[i - bpp], prev[i], prev[i - bpp]));
}

// The first pixel has 0 to its left, so its average is half the byte above. Further on the sum is
// formed wider than a byte before halving: 200 and 100 give 150, where an 8-bit sum would wrap.
template <int BPP> static void unaverage(png_bytep row, png_const_bytep prev, png_size_t n, png_size_t bpp_rt) {
  const png_size_t bpp = BPP ? (png_size_t)BPP : bpp_rt;
  for (png_size_t i = 0; i < bpp && i < n; ++i) row[i] = (png_byte)(row[i] + (prev[i] >> 1));
  for (png_size_t i = bpp; i < n; ++i) row[i] = (png_byte)(row[i] + (((unsigned)row[i - bpp] + prev[i]) >> 1));
}

template <int BPP> static void unsub(png_bytep row, png_size_t n, png_size_t bpp_rt) {
  const png_size_t bpp = BPP ? (png_size_t)BPP : bpp_rt;
  // Must run forwards, as row[i - bpp] has to be the restored value and not the filtered one. The
  // first pixel is stored as it is.
  for (png_size_t i = bpp; i < n; ++i) row[i] = (png_byte)(row[i] + row[i - bpp]);
}

void png_read_filter_row(png_structp png_ptr, png_row_infop row_info, png_bytep row, png_bytep prev_row, int filter) {
  png_size_t n = row_info->rowbytes;
  // Distance to the matching byte of the left pixel, rounded up to at least 1: a depth of 1 gives
  // 1, 24 gives 3 and 48 gives 6.
  png_size_t bpp = (row_info->pixel_depth + 7) >> 3;
#if SUITE_X86_SIMD
  // A nonzero return means the row is already restored, and running the code below as well would
  // apply the filter twice.
  if (ni_sse2_unfilter_pixels(filter, row, prev_row, n, bpp)) return;
#endif
  switch (filter) {
    case PNG_FILTER_VALUE_NONE: break;
    case PNG_FILTER_VALUE_SUB: unsub<0>(row, n, bpp); break;
    case PNG_FILTER_VALUE_UP:
      for (png_size_t i = 0; i < n; ++i) row[i] = (png_byte)(row[i] + prev_row[i]);
      break;
    case PNG_FILTER_VALUE_AVG: unaverage<0>(row, prev_row, n, bpp); break;
    case PNG_FILTER_VALUE_PAETH:
      if (bpp == 1) unpaeth<1>(row, prev_row, n, bpp);
      else unpaeth<0>(row, prev_row, n, bpp);
      break;
    default:
      png_warning(png_ptr, "Ignoring bad adaptive filter type");
      row[0] = 0;
      break;
  }
}

// Widens the row of a pass in place by repeating each pixel png_pass_inc times: 2 pixels of pass 0
// become 16. Afterwards row_info describes the wider row, so this may run only once per row.
void png_do_read_interlace(png_structp png_ptr) {
  png_row_infop row_info = &png_ptr->row_info;
  // Byte 0 of row_buffer is the filter type; the pixels start behind it.
  png_bytep row = png_ptr->row_buffer + 1;
  int pass = png_ptr->pass;
  // The last pass has a column step of 1, so its rows already have their full width.
  if (pass >= 6) return;
  png_uint_32 width = row_info->width;
  png_uint_32 final_width = width * (png_uint_32)png_pass_inc[pass];
  int jstop = png_pass_inc[pass];
  int depth = row_info->pixel_depth;
  if (depth < 8) {
    int packswap = (png_ptr->transformations & TR_PACKSWAP) != 0;
    int per_byte = 8 / depth;
    unsigned mask = (1u << depth) - 1;
    /* pixels are written from the end so the row can widen in place */
    for (png_int_32 i = (png_int_32)width - 1, o = (png_int_32)final_width - 1; i >= 0; --i) {
      int sidx = i % per_byte;
      // Position of a pixel inside its byte, leftmost in the high bits unless packing is swapped.
      // At depth 2 pixel 1 has a shift of (4 - 1 - 1) * 2 = 4, or 1 * 2 = 2 when swapped.
      int sshift = packswap ? sidx * depth : (per_byte - 1 - sidx) * depth;
      unsigned v = (row[i / per_byte] >> sshift) & mask;
      for (int j = 0; j < jstop; ++j, --o) {
        int didx = o % per_byte;
        int dshift = packswap ? didx * depth : (per_byte - 1 - didx) * depth;
        png_bytep dp = &row[o / per_byte];
        *dp = (png_byte)((*dp & ~(mask << dshift)) | (v << dshift));
      }
    }
  } else {
    png_size_t pixel_bytes = (png_size_t)depth >> 3;
    png_bytep sp = row + (png_size_t)(width - 1) * pixel_bytes;
    png_bytep dp = row + (png_size_t)(final_width - 1) * pixel_bytes;
    png_byte v[8];
    for (png_uint_32 i = 0; i < width; ++i) {
      // The pixel is copied out first, because its copies can overwrite the source itself when the
      // two positions meet near the start of the row. Eight bytes hold the largest pixel, four
      // 16-bit samples.
      memcpy(v, sp, pixel_bytes);
      for (int j = 0; j < jstop; ++j) {
        memcpy(dp, v, pixel_bytes);
        dp -= pixel_bytes;
      }
      sp -= pixel_bytes;
    }
  }
  row_info->width = final_width;
  row_info->rowbytes = (png_uint_32)ni_rowbytes(row_info->pixel_depth, final_width);
}

// Copies pixels from row_buffer into the caller's row where mask has the bit for the column,
// repeating every eight columns. Pixels not selected keep what earlier passes wrote, so the same
// row must be passed in again for each pass.
void png_combine_row(png_structp png_ptr, png_bytep row, int mask) {
  png_bytep src = png_ptr->row_buffer + 1;
  int depth = png_ptr->row_info.pixel_depth;
  png_uint_32 width = png_ptr->width;
  if (mask == 0xff) {
    png_size_t bytes = ni_rowbytes((unsigned)depth, width);
    // Bits used in the last byte, 0 when the row ends on a byte boundary. A width of 10 at depth 1
    // leaves 2.
    unsigned tail_bits = (unsigned)(((png_size_t)width * (unsigned)depth) & 7);
    if (!tail_bits) {
      memcpy(row, src, bytes);
      return;
    }
    /* bits past the last pixel belong to nobody: the caller's byte keeps them */
    memcpy(row, src, bytes - 1);
    int packswap = (png_ptr->transformations & TR_PACKSWAP) != 0;
    // Selects the bits of the last byte that hold pixels. With 2 tail bits it is 0xc0, or 0x03
    // when pixels are packed from the low end.
    png_byte used = packswap ? (png_byte)((1u << tail_bits) - 1) : (png_byte)(0xff00u >> tail_bits);
    row[bytes - 1] = (png_byte)((src[bytes - 1] & used) | (row[bytes - 1] & ~used));
    return;
  }
  if (depth < 8) {
    int packswap = (png_ptr->transformations & TR_PACKSWAP) != 0;
    int per_byte = 8 / depth;
    unsigned pmask = (1u << depth) - 1;
    for (png_uint_32 i = 0; i < width; ++i) {
      // The mask always runs from left to right with column 0 in the top bit, whatever the
      // packing; only the shift below depends on packswap.
      if (!(mask & (0x80 >> (i & 7)))) continue;
      int idx = (int)(i % (png_uint_32)per_byte);
      int shift = packswap ? idx * depth : (per_byte - 1 - idx) * depth;
      png_bytep dp = &row[i / (png_uint_32)per_byte];
      *dp = (png_byte)((*dp & ~(pmask << shift)) | (src[i / (png_uint_32)per_byte] & (pmask << shift)));
    }
  } else {
    png_size_t pixel_bytes = (png_size_t)depth >> 3;
    for (png_uint_32 i = 0; i < width; ++i)
      if (mask & (0x80 >> (i & 7))) memcpy(row + i * pixel_bytes, src + i * pixel_bytes, pixel_bytes);
  }
}
