/* The sequential reader: the read callback, the chunks before the image data, row set-up, inflating,
 * unfiltering and de-interlacing rows, the chunks after the image, png_read_png and destruction. */
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

// Takes a PNG from its signature to the end of its last chunk, one row at a time. png_read_info
// handles chunks until the first IDAT and leaves the input there. png_read_start_row then sizes
// the buffers, and png_read_row inflates, unfilters, transforms and combines one row per call.
// png_read_finish_row moves the row and pass counters on and closes the zlib stream after the last
// row, after which png_read_end handles the remaining chunks. State is passed between these steps
// in the png struct: mode and flags bits, idat_remaining, zstream and the pass geometry.
enum { ROW_BUFFER_SLACK = 64, ROW_BUFFER_LEAD = 32, READ_PNG_MAX_HEIGHT = 536870911 };

/* I/O */

void png_default_read_data(png_structp png_ptr, png_bytep data, png_size_t length) {
  if (!png_ptr) return;
  FILE *fp = (FILE *)png_ptr->io_ptr;
  // With an item size of 1, fread returns a byte count, so a file that ends early gives a smaller
  // number and raises the error. A zero length passes.
  if (!fp || fread(data, 1, length, fp) != length) png_error(png_ptr, "Read Error");
}

void png_read_data(png_structp png_ptr, png_bytep data, png_size_t length) {
  if (!png_ptr->read_data_fn) png_error(png_ptr, "Call to NULL read function");
  png_ptr->read_data_fn(png_ptr, data, length);
}

void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_fn read_data_fn) {
  if (!png_ptr) return;
  png_ptr->io_ptr = io_ptr;
  // A NULL callback selects the stdio reader, which casts io_ptr to FILE *, so io_ptr must then be
  // an open file.
  png_ptr->read_data_fn = read_data_fn ? read_data_fn : png_default_read_data;
  // One struct serves either reading or writing; installing a reader drops a writer that was set
  // earlier.
  if (png_ptr->write_data_fn) {
    png_ptr->write_data_fn = NULL;
    png_warning(png_ptr, "It's an error to set both read_data_fn and write_data_fn in the ");
    png_warning(png_ptr, "same structure.  Resetting write_data_fn to NULL.");
  }
  png_ptr->flush_fn = NULL;
}

void png_init_io(png_structp png_ptr, FILE *fp) {
  // Only the pointer is replaced. The installed callback stays, so it must be one that expects a
  // FILE *.
  if (png_ptr) png_ptr->io_ptr = fp;
}

png_voidp png_get_io_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->io_ptr : NULL; }

void png_set_read_status_fn(png_structp png_ptr, png_read_status_fn read_row_fn) {
  // The callback runs at the end of png_read_row. Rows that a pass does not contain return earlier
  // and do not trigger it; NULL turns it off.
  if (png_ptr) png_ptr->read_row_fn = read_row_fn;
}

/* Chunk dispatch shared by png_read_info and png_read_end. */
static int dispatch_known(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  // IHDR, PLTE, IDAT and IEND are absent because both callers test for them first. A return of 0
  // tells the caller to pass the chunk to png_handle_unknown, since its body has not been consumed
  // yet.
  static const struct {
    const png_byte *name;
    void (*handler)(png_structp, png_infop, png_uint_32);
  } handlers[] = {
      {png_bKGD, png_handle_bKGD}, {png_cHRM, png_handle_cHRM}, {png_gAMA, png_handle_gAMA},
      {png_hIST, png_handle_hIST}, {png_oFFs, png_handle_oFFs}, {png_pCAL, png_handle_pCAL},
      {png_sCAL, png_handle_sCAL}, {png_pHYs, png_handle_pHYs}, {png_sBIT, png_handle_sBIT},
      {png_sRGB, png_handle_sRGB}, {png_iCCP, png_handle_iCCP}, {png_sPLT, png_handle_sPLT},
      {png_tEXt, png_handle_tEXt}, {png_tIME, png_handle_tIME}, {png_tRNS, png_handle_tRNS},
      {png_zTXt, png_handle_zTXt},
  };
  for (const auto &h : handlers)
    if (ni_name_is(png_ptr->chunk_name, h.name)) {
      h.handler(png_ptr, info_ptr, length);
      return 1;
    }
  return 0;
}

void ni_check_signature(png_structp png_ptr, png_infop info_ptr, png_size_t start, png_size_t count) {
  if (png_sig_cmp(info_ptr->signature, start, count)) {
    // Tells two failures apart. A mismatch within the first four bytes means another format; if
    // those match, the damage is in the line-ending bytes that text-mode transfers alter. With
    // start 2, the inner test covers 4 - 2 = 2 bytes; from start 4 on, only the conversion error
    // is possible.
    if (start < 4 && png_sig_cmp(info_ptr->signature, start, 4 - start)) png_error(png_ptr, "Not a PNG file");
    png_error(png_ptr, "PNG file corrupted by ASCII conversion");
  }
}

void png_read_info(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr || !info_ptr) return;
  // signature_bytes counts what the caller has already consumed. With 3, the remaining 5 bytes are
  // read into signature + 3 and only those are checked; with 8, the step is skipped.
  if (png_ptr->signature_bytes < 8) {
    png_size_t n = png_ptr->signature_bytes;
    png_read_data(png_ptr, info_ptr->signature + n, 8 - n);
    png_ptr->signature_bytes = 8;
    ni_check_signature(png_ptr, info_ptr, n, 8 - n);
    if (n < 3) png_ptr->mode |= MODE_HAVE_PNG_SIGNATURE;
  }
  for (;;) {
    png_uint_32 length = png_read_chunk_header(png_ptr);
    png_bytep name = png_ptr->chunk_name;
    if (ni_name_is(name, png_IDAT) && (png_ptr->mode & MODE_AFTER_IDAT)) png_ptr->mode |= MODE_HAVE_CHUNK_AFTER_IDAT;
    if (ni_name_is(name, png_IHDR)) {
      png_handle_IHDR(png_ptr, info_ptr, length);
    } else if (ni_name_is(name, png_IEND)) {
      png_handle_IEND(png_ptr, info_ptr, length);
    } else if (png_handle_as_unknown(png_ptr, name)) {
      // This branch hands the whole IDAT body to png_handle_unknown, so idat_remaining is not set
      // here, unlike in the normal IDAT branch below. The order checks are the same in both.
      int idat = ni_name_is(name, png_IDAT);
      if (idat) png_ptr->mode |= MODE_HAVE_IDAT;
      png_handle_unknown(png_ptr, info_ptr, length);
      if (ni_name_is(name, png_PLTE)) png_ptr->mode |= MODE_HAVE_PLTE;
      if (idat) {
        if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before IDAT");
        if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & MODE_HAVE_PLTE))
          png_error(png_ptr, "Missing PLTE before IDAT");
        break;
      }
    } else if (ni_name_is(name, png_PLTE)) {
      png_handle_PLTE(png_ptr, info_ptr, length);
    } else if (ni_name_is(name, png_IDAT)) {
      if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before IDAT");
      if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & MODE_HAVE_PLTE))
        png_error(png_ptr, "Missing PLTE before IDAT");
      // The loop stops with the input at the first byte of IDAT data. refill_idat continues from
      // this count, so nothing may read from the stream in between.
      png_ptr->idat_remaining = length;
      png_ptr->mode |= MODE_HAVE_IDAT;
      break;
    } else if (!dispatch_known(png_ptr, info_ptr, length)) {
      png_handle_unknown(png_ptr, info_ptr, length);
    }
  }
}

/* Row set-up */

static unsigned widest_pixel_depth(png_structp png_ptr) {
  // Follows the depth through the requested transformations in turn and returns an upper bound for
  // the row buffer, not the exact output depth. Each step builds on the result of the one before,
  // so their order matters.
  unsigned depth = png_ptr->pixel_depth;
  png_uint_32 tr = png_ptr->transformations;
  int trns = png_ptr->transparency_count != 0;
  if ((tr & TR_PACK) && png_ptr->bit_depth < 8) depth = 8;
  if (tr & TR_EXPAND) {
    // A palette index becomes RGB, or RGBA when transparency is present: a 4-bit index grows to 24
    // or 32 bits.
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) depth = trns ? 32 : 24;
    else if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY) {
      if (depth < 8) depth = 8;
      if (trns) depth *= 2;
    } else if (png_ptr->color_type == PNG_COLOR_TYPE_RGB && trns) {
      // A fourth channel is added to three: 24 * 4 / 3 = 32, and 48 * 4 / 3 = 64.
      depth = depth * 4 / 3;
    }
  }
  if (tr & TR_FILLER) {
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE) depth = 32;
    else if (png_ptr->color_type == PNG_COLOR_TYPE_GRAY) depth = depth <= 8 ? 16 : 32;
    else if (png_ptr->color_type == PNG_COLOR_TYPE_RGB) depth = depth <= 32 ? 32 : 64;
  }
  if (tr & TR_GRAY_TO_RGB) {
    // These cases carry a fourth channel into the RGB result. Gray with alpha at 8 bits per sample
    // has depth 16 and becomes 32; at 16 bits it has depth 32 and becomes 64.
    if ((trns && (tr & TR_EXPAND)) || (tr & TR_FILLER) || png_ptr->color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
      depth = depth <= 16 ? 32 : 64;
    else if (png_ptr->color_type == PNG_COLOR_TYPE_RGB_ALPHA) depth = depth <= 8 ? 32 : 64;
    else depth = depth <= 8 ? 24 : 48;
  }
  if (tr & TR_USER_TRANSFORM) {
    unsigned user = (unsigned)png_ptr->user_transform_depth * png_ptr->user_transform_channels;
    // A user transform can only raise the bound, because the built-in steps still need their own
    // width.
    if (user > depth) depth = user;
  }
  /* 16-bit samples with every channel a request can add never exceed 64 bits */
  if (png_ptr->bit_depth == 16 && depth < 64 && (tr & (TR_FILLER | TR_GRAY_TO_RGB | TR_EXPAND))) depth = 64;
  return depth;
}

void png_read_start_row(png_structp png_ptr) {
  // Marks the input as empty, so the first inflate loop calls refill_idat before decoding.
  png_ptr->zstream.in_left = 0;
  png_init_read_transformations(png_ptr);
  if (png_ptr->interlace_method) {
    int pass = png_ptr->pass;
    // With TR_INTERLACE the caller goes through the full height in every pass. Without it, only
    // the rows stored in the first pass count: height 10 gives (10 + 8 - 1 - 0) / 8 = 2.
    png_ptr->rows_in_pass = (png_ptr->transformations & TR_INTERLACE)
                                ? png_ptr->height
                                : (png_ptr->height + png_pass_yinc[0] - 1 - png_pass_ystart[0]) / 8;
    png_ptr->pass_width = (png_ptr->width + (png_uint_32)png_pass_inc[pass] - 1 - (png_uint_32)png_pass_start[pass]) /
                          (png_uint_32)png_pass_inc[pass];
    png_ptr->pass_row_bytes = (png_uint_32)ni_rowbytes(png_ptr->pixel_depth, png_ptr->pass_width) + 1;
  } else {
    png_ptr->rows_in_pass = png_ptr->height;
    png_ptr->pass_width = png_ptr->width;
    // Must come before row_bytes is overwritten further down with the padded buffer size. The
    // extra byte holds the filter type that precedes each row.
    png_ptr->pass_row_bytes = png_ptr->row_bytes + 1;
  }
  unsigned depth = widest_pixel_depth(png_ptr);
  // Rounds the width up to a multiple of 8 so that expanded interlace rows fit, then adds the
  // filter byte and one spare pixel. Width 10 at depth 24 gives 16 * 24 / 8 + 1 + 3 = 52. The
  // 64-bit arithmetic keeps large widths from wrapping before the limit test.
  uint64_t size = (((uint64_t)png_ptr->width + 7) & ~(uint64_t)7) * depth / 8 + 1 + ((depth + 7) >> 3);
  if (size + ROW_BUFFER_SLACK > 0xffffffffu) png_error(png_ptr, "Row has too many bytes to allocate in memory.");
  if (size + ROW_BUFFER_SLACK > png_ptr->big_row_buffer_size) {
    png_free(png_ptr, png_ptr->big_row_buffer);
    // Pointer and size are cleared before allocating. If png_malloc ends in png_error, later
    // destruction finds NULL and not a freed block.
    png_ptr->big_row_buffer = NULL;
    png_ptr->big_row_buffer_size = 0;
    png_ptr->big_row_buffer = (png_bytep)png_malloc(png_ptr, (png_uint_32)(size + ROW_BUFFER_SLACK));
    /* cleared always: a short pass row must never expose stale bytes */
    memset(png_ptr->big_row_buffer, 0, (size_t)(size + ROW_BUFFER_SLACK));
    png_ptr->big_row_buffer_size = (png_uint_32)(size + ROW_BUFFER_SLACK);
    // Rows start 32 bytes into the block. Of the 64 slack bytes, 32 therefore lie before the row
    // and 32 after its computed size; check_row_fits relies on this split.
    png_ptr->row_buffer = png_ptr->big_row_buffer + ROW_BUFFER_LEAD;
  }
  if (size + 1 > png_ptr->previous_row_size) {
    png_free(png_ptr, png_ptr->previous_row);
    png_ptr->previous_row = NULL;
    png_ptr->previous_row_size = 0;
    png_ptr->previous_row = (png_bytep)png_malloc(png_ptr, (png_uint_32)(size + 1));
    png_ptr->previous_row_size = (png_uint_32)(size + 1);
  }
  // The filters predict from the row above, and PNG defines the row above the first one as zeros.
  // A reused buffer needs this as much as a new one.
  memset(png_ptr->previous_row, 0, png_ptr->previous_row_size);
  // From here on row_bytes is the padded size, not the width of a file row. png_read_finish_row
  // clears row_bytes + 1 bytes of previous_row, which the allocation above covers.
  png_ptr->row_bytes = (png_uint_32)size;

  /* What the pipeline will hand out per row, so that no row ever outgrows the caller's buffer. */
  png_info layout;
  // A scratch record lets png_read_transform_info compute the output row size without changing the
  // caller's info.
  memset(&layout, 0, sizeof layout);
  layout.width = png_ptr->width;
  layout.height = png_ptr->height;
  layout.color_type = png_ptr->color_type;
  layout.bit_depth = png_ptr->bit_depth;
  layout.transparency_count = png_ptr->transparency_count;
  png_ptr->flags |= FL_ROW_INIT;
  png_read_transform_info(png_ptr, &layout);
  png_ptr->output_row_bytes = layout.row_bytes;
}

void png_read_update_info(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr) return;
  // Rows may already be set up by png_start_read_image or a first png_read_row. In that case the
  // first call still goes on to update the info record, and only later calls return early.
  if (png_ptr->flags & FL_ROW_INIT) {
    png_warning(png_ptr, "Ignoring extra png_read_update_info() call; row buffer not reallocated");
    /* The info record already describes the transformed rows; rewriting it would transform it twice. */
    if (png_ptr->info_updated) return;
  } else {
    png_read_start_row(png_ptr);
  }
  if (!info_ptr) return;
  png_read_transform_info(png_ptr, info_ptr);
  png_ptr->info_updated = 1;
}

void png_start_read_image(png_structp png_ptr) {
  if (png_ptr && !(png_ptr->flags & FL_ROW_INIT)) png_read_start_row(png_ptr);
}

/* Reads the next IDAT bytes into zbuffer when the stream has no input. */
static void refill_idat(png_structp png_ptr) {
  // Finishes the used-up chunk by consuming its CRC, then opens the next. The loop passes over
  // zero-length IDAT chunks; any other chunk here means the image data stopped too soon.
  while (!png_ptr->idat_remaining) {
    png_crc_finish(png_ptr, 0);
    png_ptr->idat_remaining = png_read_chunk_header(png_ptr);
    if (!ni_name_is(png_ptr->chunk_name, png_IDAT)) png_error(png_ptr, "Not enough image data");
  }
  png_uint_32 n = png_ptr->idat_remaining;
  // A chunk larger than zbuffer is read in pieces, with idat_remaining keeping the rest for later
  // calls.
  if (n > png_ptr->zbuffer_size) n = (png_uint_32)png_ptr->zbuffer_size;
  png_crc_read(png_ptr, png_ptr->zbuffer, n);
  png_ptr->zstream.in_ptr = png_ptr->zbuffer;
  png_ptr->zstream.in_left = n;
  png_ptr->idat_remaining -= n;
}

static int paints_skipped_row(png_structp png_ptr) {
  // Called only for rows the pass does not contain, to decide whether the display row still gets a
  // replicated copy. In pass 2, row 5 gives 5 & 4 = 4 and is painted, while row 1 gives 0 and
  // keeps its earlier content. Pass 6 has nothing to replicate.
  switch (png_ptr->pass) {
    case 2: return (png_ptr->row_number & 4) != 0;
    case 4: return (png_ptr->row_number & 2) != 0;
    case 6: return 0;
    default: return 1;
  }
}

/* The combine step copies `width` pixels of the transformed row; they must fit what the caller was told. */
static void check_row_fits(png_structp png_ptr) {
  // The second test compares the filter byte and pixels with the room from row_buffer to the end
  // of its block: size + 64 - 32.
  if (ni_rowbytes(png_ptr->row_info.pixel_depth, png_ptr->width) > png_ptr->output_row_bytes ||
      png_ptr->row_info.rowbytes + 1 > png_ptr->row_bytes + ROW_BUFFER_LEAD)
    png_error(png_ptr, "Transformed row is wider than its buffer");
}

void png_read_row(png_structp png_ptr, png_bytep row, png_bytep dsp_row) {
  if (!png_ptr) return;
  if (!(png_ptr->flags & FL_ROW_INIT)) png_read_start_row(png_ptr);
  if (png_ptr->interlace_method && (png_ptr->transformations & TR_INTERLACE) && png_ptr->pass < 7 &&
      !ni_pass_has_row(png_ptr)) {
    // No data is read on this path, so the combine step works on the row left by an earlier call.
    // The row must still be counted by png_read_finish_row, or the pass would never end.
    if (dsp_row && paints_skipped_row(png_ptr)) png_combine_row(png_ptr, dsp_row, png_pass_dsp_mask[png_ptr->pass]);
    png_read_finish_row(png_ptr);
    return;
  }
  if (!(png_ptr->mode & MODE_HAVE_IDAT)) png_error(png_ptr, "Invalid attempt to read row data");
  if (png_ptr->pass >= 7) png_error(png_ptr, "Invalid attempt to read row data");

  z_stream_rec *z = &png_ptr->zstream;
  z->out_ptr = png_ptr->row_buffer;
  z->out_left = png_ptr->pass_row_bytes;
  // A row may span several input refills or IDAT chunks, and one refill may hold many rows, so
  // unused input stays in zstream for the next call.
  do {
    if (!z->in_left) refill_idat(png_ptr);
    int ret = inflate(z, FLUSH_PARTIAL);
    if (ret == STATUS_STREAM_END) {
      // The stream may end only exactly at the end of a row with all input used. A row left partly
      // filled takes the same error.
      if (z->out_left || z->in_left || png_ptr->idat_remaining) png_error(png_ptr, "Extra compressed data");
      png_ptr->mode |= MODE_AFTER_IDAT;
      png_ptr->flags |= FL_ZLIB_FINISHED;
      break;
    }
    if (ret != STATUS_OK) png_error(png_ptr, z->message ? z->message : "Decompression error");
  } while (z->out_left);

  // Rebuilt from the file's own format for every row, because the transformations below change
  // row_info.
  png_row_infop ri = &png_ptr->row_info;
  ri->color_type = png_ptr->color_type;
  ri->width = png_ptr->pass_width;
  ri->channels = png_ptr->channels;
  ri->bit_depth = png_ptr->bit_depth;
  ri->pixel_depth = png_ptr->pixel_depth;
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
  // Filter type 0 stores the bytes unchanged, so there is nothing to undo. The + 1 offsets skip
  // the filter byte in both rows.
  if (png_ptr->row_buffer[0])
    png_read_filter_row(png_ptr, ri, png_ptr->row_buffer + 1, png_ptr->previous_row + 1, png_ptr->row_buffer[0]);
  // The copy must be taken before any transformation, since the next row's filter was computed
  // against the untransformed bytes.
  memcpy(png_ptr->previous_row, png_ptr->row_buffer, (size_t)ri->rowbytes + 1);
  if ((png_ptr->mng_features & PNG_FLAG_MNG_FILTER_64) && png_ptr->filter_method == PNG_INTRAPIXEL_DIFFERENCING)
    png_do_read_intrapixel(ri, png_ptr->row_buffer + 1);
  if (png_ptr->transformations || (png_ptr->flags & FL_STRIP_ALPHA)) png_do_read_transformations(png_ptr);

  if (png_ptr->interlace_method && (png_ptr->transformations & TR_INTERLACE)) {
    // The last pass already has full-width rows. Earlier ones hold only some of the columns and
    // are widened first.
    if (png_ptr->pass < 6) png_do_read_interlace(png_ptr);
    check_row_fits(png_ptr);
    // The display mask also covers replicated pixels, giving a coarse preview, while the mask for
    // row writes only the pixels that belong to this pass.
    if (dsp_row) png_combine_row(png_ptr, dsp_row, png_pass_dsp_mask[png_ptr->pass]);
    if (row) png_combine_row(png_ptr, row, png_pass_mask[png_ptr->pass]);
  } else {
    check_row_fits(png_ptr);
    if (row) png_combine_row(png_ptr, row, 0xff);
    if (dsp_row) png_combine_row(png_ptr, dsp_row, 0xff);
  }
  png_read_finish_row(png_ptr);
  // The counters have already moved on: after the first row the callback gets row number 1, and
  // after the last row of an interlaced pass it gets 0 with the next pass number.
  if (png_ptr->read_row_fn) png_ptr->read_row_fn(png_ptr, png_ptr->row_number, png_ptr->pass);
}

void ni_set_pass_geometry(png_structp png_ptr) {
  int pass = png_ptr->pass;
  // Counts the columns of a pass, rounding up. In pass 1 (start 4, step 8), width 5 gives (5 + 8 -
  // 1 - 4) / 8 = 1 and width 4 gives 0. The pass must be below 7 to index the tables.
  png_ptr->pass_width = (png_ptr->width + (png_uint_32)png_pass_inc[pass] - 1 - (png_uint_32)png_pass_start[pass]) /
                        (png_uint_32)png_pass_inc[pass];
  png_ptr->pass_row_bytes = (png_uint_32)ni_rowbytes(png_ptr->pixel_depth, png_ptr->pass_width) + 1;
}

void png_read_finish_row(png_structp png_ptr) {
  png_ptr->row_number++;
  if (png_ptr->row_number < png_ptr->rows_in_pass) return;
  if (png_ptr->interlace_method) {
    png_ptr->row_number = 0;
    // Each pass is filtered as an image of its own, so its first row must see zeros above it.
    memset(png_ptr->previous_row, 0, (size_t)png_ptr->row_bytes + 1);
    // Without TR_INTERLACE, passes with no pixels are skipped, as they have no data in the stream.
    // For a 1x1 image this runs from pass 0 straight to 7. With TR_INTERLACE it stops after one
    // step, because png_read_row passes over the missing rows itself.
    do {
      png_ptr->pass++;
      if (png_ptr->pass >= 7) break;
      ni_set_pass_geometry(png_ptr);
      if (png_ptr->transformations & TR_INTERLACE) break;
      int pass = png_ptr->pass;
      png_ptr->rows_in_pass = (png_ptr->height + (png_uint_32)png_pass_yinc[pass] - 1 -
                               (png_uint_32)png_pass_ystart[pass]) /
                              (png_uint_32)png_pass_yinc[pass];
    } while (png_ptr->pass_width == 0 || png_ptr->rows_in_pass == 0);
    if (png_ptr->pass < 7) return;
  }
  z_stream_rec *z = &png_ptr->zstream;
  if (!(png_ptr->flags & FL_ZLIB_FINISHED)) {
    // After the last row the stream should only have its end left. One byte of output space is
    // enough to notice surplus pixel data, which draws a warning here and not an error.
    png_byte extra;
    z->out_ptr = &extra;
    z->out_left = 1;
    for (;;) {
      if (!z->in_left) refill_idat(png_ptr);
      int ret = inflate(z, FLUSH_PARTIAL);
      if (ret == STATUS_STREAM_END) {
        if (!z->out_left || z->in_left || png_ptr->idat_remaining) png_warning(png_ptr, "Extra compressed data");
        png_ptr->mode |= MODE_AFTER_IDAT;
        png_ptr->flags |= FL_ZLIB_FINISHED;
        break;
      }
      if (ret != STATUS_OK) png_error(png_ptr, z->message ? z->message : "Decompression Error");
      if (!z->out_left) {
        png_warning(png_ptr, "Extra compressed data.");
        png_ptr->mode |= MODE_AFTER_IDAT;
        png_ptr->flags |= FL_ZLIB_FINISHED;
        break;
      }
    }
    // The output pointer refers to a local byte that is about to go out of scope; a zero count
    // leaves no room to write through it.
    z->out_left = 0;
  }
  if (png_ptr->idat_remaining || z->in_left) png_warning(png_ptr, "Extra compression data");
  inflateReset(z);
  png_ptr->mode |= MODE_AFTER_IDAT;
}

void png_read_rows(png_structp png_ptr, png_bytepp row, png_bytepp display_row, png_uint_32 num_rows) {
  // Either array may be NULL, but if both are, the call returns without consuming any rows.
  if (!png_ptr || (!row && !display_row)) return;
  for (png_uint_32 i = 0; i < num_rows; ++i)
    png_read_row(png_ptr, row ? row[i] : NULL, display_row ? display_row[i] : NULL);
}

void png_read_image(png_structp png_ptr, png_bytepp image) {
  if (!png_ptr) return;
  int passes = png_set_interlace_handling(png_ptr);
  // Rows may have been set up before interlace handling was requested, as png_read_png does.
  // rows_in_pass then holds the smaller stored-row count, while the loop below supplies the full
  // height in each pass.
  png_ptr->rows_in_pass = png_ptr->height;
  if (!(png_ptr->flags & FL_ROW_INIT)) {
    png_read_start_row(png_ptr);
    png_ptr->rows_in_pass = png_ptr->height;
  }
  // Every pass visits the same row buffers, and the pass masks fill in the missing pixels. image
  // must hold height row pointers.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 j = 0; j < png_ptr->height; ++j) png_read_row(png_ptr, image[j], NULL);
}

void png_read_end(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr) return;
  // The last IDAT's data has been consumed but its CRC has not, so the image must be fully read
  // before this call.
  png_crc_finish(png_ptr, 0);
  do {
    png_uint_32 length = png_read_chunk_header(png_ptr);
    png_bytep name = png_ptr->chunk_name;
    if (ni_name_is(name, png_IHDR)) {
      png_handle_IHDR(png_ptr, info_ptr, length);
    } else if (ni_name_is(name, png_IEND)) {
      png_handle_IEND(png_ptr, info_ptr, length);
    } else if (png_handle_as_unknown(png_ptr, name)) {
      if (ni_name_is(name, png_IDAT) && (length > 0 || (png_ptr->mode & MODE_HAVE_CHUNK_AFTER_IDAT)))
        png_error(png_ptr, "Too many IDAT's found");
      png_handle_unknown(png_ptr, info_ptr, length);
      if (ni_name_is(name, png_PLTE)) png_ptr->mode |= MODE_HAVE_PLTE;
    } else if (ni_name_is(name, png_IDAT)) {
      // An empty IDAT directly after the image data is tolerated and its CRC consumed; one with
      // content, or one that follows another chunk, is an error.
      if (length > 0 || (png_ptr->mode & MODE_HAVE_CHUNK_AFTER_IDAT)) png_error(png_ptr, "Too many IDAT's found");
      png_crc_finish(png_ptr, length);
    } else if (ni_name_is(name, png_PLTE)) {
      png_handle_PLTE(png_ptr, info_ptr, length);
    } else if (!dispatch_known(png_ptr, info_ptr, length)) {
      png_handle_unknown(png_ptr, info_ptr, length);
    }
  } while (!(png_ptr->mode & MODE_HAVE_IEND));
}

void png_read_png(png_structp png_ptr, png_infop info_ptr, int transforms, png_voidp params) {
  (void)params;
  if (!png_ptr || !info_ptr) return;
  if (transforms & PNG_TRANSFORM_INVERT_ALPHA) png_set_invert_alpha(png_ptr);
  png_read_info(png_ptr, info_ptr);
  // Keeps the pointer array within png_malloc's 32-bit size: 536870911 * 8 = 4294967288 still
  // fits, while one more row would wrap to 0.
  if (info_ptr->height > READ_PNG_MAX_HEIGHT) png_error(png_ptr, "Image is too high to process with png_read_png()");
  if (transforms & PNG_TRANSFORM_STRIP_16) png_set_strip_16(png_ptr);
  if (transforms & PNG_TRANSFORM_STRIP_ALPHA) png_set_strip_alpha(png_ptr);
  if (transforms & PNG_TRANSFORM_PACKSWAP) png_set_packswap(png_ptr);
  if ((transforms & PNG_TRANSFORM_EXPAND) &&
      (png_ptr->bit_depth < 8 || png_ptr->color_type == PNG_COLOR_TYPE_PALETTE || (info_ptr->valid & PNG_INFO_tRNS)))
    png_set_expand(png_ptr);
  if (transforms & PNG_TRANSFORM_INVERT_MONO) png_set_invert_mono(png_ptr);
  if ((transforms & PNG_TRANSFORM_SHIFT) && (info_ptr->valid & PNG_INFO_sBIT))
    png_set_shift(png_ptr, &info_ptr->significant_bits);
  if (transforms & PNG_TRANSFORM_BGR) png_set_bgr(png_ptr);
  if (transforms & PNG_TRANSFORM_SWAP_ALPHA) png_set_swap_alpha(png_ptr);
  if (transforms & PNG_TRANSFORM_SWAP_ENDIAN) png_set_swap(png_ptr);
  // Must follow all the transformation requests and precede the row allocation, so that
  // png_get_rowbytes reports the transformed width.
  png_read_update_info(png_ptr, info_ptr);
  png_free_data(png_ptr, info_ptr, PNG_FREE_ROWS, 0);
  // Row pointers still present after png_free_data are used as they stand, so they must have room
  // for the transformed rows.
  if (!info_ptr->row_pointers) {
    size_t bytes = (size_t)info_ptr->height * sizeof(png_bytep);
    info_ptr->row_pointers = (png_bytepp)png_malloc(png_ptr, (png_uint_32)bytes);
    // Zeroed and marked as owned before the rows are allocated, so a failure partway leaves NULL
    // entries and not garbage for the later cleanup.
    memset(info_ptr->row_pointers, 0, bytes);
    info_ptr->owned_data |= PNG_FREE_ROWS;
    for (png_uint_32 row = 0; row < info_ptr->height; ++row)
      info_ptr->row_pointers[row] = (png_bytep)png_malloc(png_ptr, png_get_rowbytes(png_ptr, info_ptr));
  }
  png_read_image(png_ptr, info_ptr->row_pointers);
  info_ptr->valid |= PNG_INFO_IDAT;
  png_read_end(png_ptr, info_ptr);
}

/* Destruction */

void ni_free_gamma_tables(png_structp png_ptr) {
  png_free(png_ptr, png_ptr->gamma_table);
  png_free(png_ptr, png_ptr->gamma_from_1);
  png_free(png_ptr, png_ptr->gamma_to_1);
  png_ptr->gamma_table = png_ptr->gamma_from_1 = png_ptr->gamma_to_1 = NULL;
  png_uint_16pp *tables[3] = {&png_ptr->gamma_16_table, &png_ptr->gamma_16_from_1, &png_ptr->gamma_16_to_1};
  // The 16-bit tables have one row per value of the high bits kept after the shift: gamma_shift 3
  // gives 1 << 5 = 32. gamma_shift must not change between building and freeing them.
  int rows = 1 << (8 - png_ptr->gamma_shift);
  for (int t = 0; t < 3; ++t) {
    if (!*tables[t]) continue;
    for (int i = 0; i < rows; ++i) png_free(png_ptr, (*tables[t])[i]);
    png_free(png_ptr, *tables[t]);
    *tables[t] = NULL;
  }
}

void png_read_destroy(png_structp png_ptr, png_infop info_ptr, png_infop end_info_ptr) {
  if (!png_ptr) return;
  if (info_ptr) png_info_destroy(png_ptr, info_ptr);
  if (end_info_ptr) png_info_destroy(png_ptr, end_info_ptr);
  png_free(png_ptr, png_ptr->zbuffer);
  png_free(png_ptr, png_ptr->big_row_buffer);
  png_free(png_ptr, png_ptr->previous_row);
  png_free(png_ptr, png_ptr->chunk_data);
  png_free(png_ptr, png_ptr->colour_lookup);
  png_free(png_ptr, png_ptr->dither_map);
  ni_free_gamma_tables(png_ptr);
  png_free(png_ptr, png_ptr->rfc1123_text);
  png_free(png_ptr, png_ptr->save_buffer);
  png_free(png_ptr, png_ptr->current_text);
  png_free(png_ptr, png_ptr->unknown_chunk.data);
  // The list is freed only when the struct owns it; otherwise the pointer belongs to someone else.
  if (png_ptr->owned_data & OWN_KEEP_LIST) png_free(png_ptr, png_ptr->keep_list);
  /* Palette, transparency and histogram blocks belong to the info records unless nothing took them. */
  inflateEnd(&png_ptr->zstream);

  // Has to come last, as the frees above take their pointers from the struct.
  ni_clear_struct(png_ptr);
}

void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr) {
  if (!png_ptr_ptr || !*png_ptr_ptr) return;
  png_structp png_ptr = *png_ptr_ptr;
  // Copied out first because png_read_destroy ends by clearing the struct, yet the info records
  // and the struct itself are released after that.
  png_free_fn free_fn = png_ptr->free_fn;
  png_voidp mem_ptr = png_ptr->mem_ptr;
  png_infop info_ptr = info_ptr_ptr ? *info_ptr_ptr : NULL;
  png_infop end_info_ptr = end_info_ptr_ptr ? *end_info_ptr_ptr : NULL;
  png_read_destroy(png_ptr, info_ptr, end_info_ptr);
  // The contents were released by png_read_destroy; this frees the record. The caller's pointers
  // are set to NULL, so a second call returns at the first test.
  if (info_ptr) {
    png_destroy_struct_2(info_ptr, free_fn, mem_ptr);
    *info_ptr_ptr = NULL;
  }
  if (end_info_ptr) {
    png_destroy_struct_2(end_info_ptr, free_fn, mem_ptr);
    *end_info_ptr_ptr = NULL;
  }
  png_destroy_struct_2(png_ptr, free_fn, mem_ptr);
  *png_ptr_ptr = NULL;
}
