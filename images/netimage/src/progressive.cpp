/* The progressive reader: input pushed in pieces of any size, a save buffer for what a step cannot use yet,
 * and the info, row and end callbacks, reusing the chunk handlers and the row machinery. */
#include <stdlib.h>

#include "ni_internal.h"

// Extra room added whenever the save buffer grows, so that small pushes after a growth need no new
// allocation; from a capacity of 0, saving 3 bytes allocates 259.
enum { SAVE_SLACK = 256 };

void ni_check_signature(png_structp png_ptr, png_infop info_ptr, png_size_t start, png_size_t count);
void ni_set_pass_geometry(png_structp png_ptr);

// Makes png_push_fill_buffer the read hook, so chunk handlers written for pull reading take their
// bytes from the pushed data. Each of the three callbacks may be null, since the png_push_have_
// functions test them before calling.
void png_set_progressive_read_fn(png_structp png_ptr, png_voidp progressive_ptr, png_progressive_info_fn info_fn,
                                 png_progressive_row_fn row_fn, png_progressive_end_fn end_fn) {
  if (!png_ptr) return;
  png_ptr->info_fn = info_fn;
  png_ptr->row_fn = row_fn;
  png_ptr->end_fn = end_fn;
  png_set_read_fn(png_ptr, progressive_ptr, png_push_fill_buffer);
}

png_voidp png_get_progressive_ptr(png_structp png_ptr) { return png_ptr ? png_ptr->io_ptr : NULL; }

// Runs steps until no bytes are pending. Every step must consume input, change the state or save
// the rest with png_push_save_buffer, which zeroes buffer_size and so ends the loop. Unused bytes
// are copied by then, so the caller may reuse its buffer after the return.
void png_process_data(png_structp png_ptr, png_infop info_ptr, png_bytep buffer, png_size_t buffer_size) {
  if (!png_ptr || !info_ptr) return;
  png_push_restore_buffer(png_ptr, buffer, buffer_size);
  while (png_ptr->buffer_size) png_process_some_data(png_ptr, info_ptr);
}

// Meant to be called from the row callback. A null new_row stands for a row the current pass adds
// nothing to, and returning early leaves the caller's old_row as it was.
void png_progressive_combine_row(png_structp png_ptr, png_bytep old_row, png_bytep new_row) {
  if (!png_ptr || !new_row || !old_row) return;
  // The pass becomes 7 once the last one is finished, so the mask index is held at 6.
  png_combine_row(png_ptr, old_row, png_pass_dsp_mask[png_ptr->pass < 7 ? png_ptr->pass : 6]);
}

void png_process_some_data(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr) return;
  switch (png_ptr->process_mode) {
    case PUSH_READ_SIG: png_push_read_sig(png_ptr, info_ptr); break;
    case PUSH_READ_CHUNK: png_push_read_chunk(png_ptr, info_ptr); break;
    case PUSH_READ_IDAT: png_push_read_IDAT(png_ptr); break;
    case PUSH_SKIP: png_push_crc_finish(png_ptr); break;
    case PUSH_READ_tEXt: png_push_read_tEXt(png_ptr, info_ptr); break;
    case PUSH_READ_zTXt: png_push_read_zTXt(png_ptr, info_ptr); break;
    // After IEND the remaining bytes are dropped; zeroing the count is what stops the loop in
    // png_process_data.
    default: png_ptr->buffer_size = 0; break;
  }
}

/* Buffers */

void png_push_fill_buffer(png_structp png_ptr, png_bytep buffer, png_size_t length) {
  if (!png_ptr) return;
  // A read is all or nothing. Steps check buffer_size before they read, so a request larger than
  // that is an error and not a reason to wait.
  if (length > png_ptr->buffer_size) png_error(png_ptr, "Read past the pushed data");
  // Saved bytes were pushed earlier and must be delivered first. With 3 bytes saved, a read of 8
  // takes those 3 and then 5 from the current push.
  if (png_ptr->save_buffer_size) {
    png_size_t n = length < png_ptr->save_buffer_size ? length : png_ptr->save_buffer_size;
    memcpy(buffer, png_ptr->save_buffer_ptr, n);
    length -= n;
    buffer += n;
    png_ptr->buffer_size -= n;
    png_ptr->save_buffer_size -= n;
    png_ptr->save_buffer_ptr += n;
  }
  if (length && png_ptr->current_buffer_size) {
    png_size_t n = length < png_ptr->current_buffer_size ? length : png_ptr->current_buffer_size;
    memcpy(buffer, png_ptr->current_buffer_ptr, n);
    png_ptr->buffer_size -= n;
    png_ptr->current_buffer_size -= n;
    png_ptr->current_buffer_ptr += n;
  }
}

// Carries all unread bytes over to the next push: the saved ones move to the front of the save
// buffer and the rest of the current push is appended. The regions may overlap, hence memmove.
void png_push_save_buffer(png_structp png_ptr) {
  if (png_ptr->save_buffer_size && png_ptr->save_buffer_ptr != png_ptr->save_buffer)
    memmove(png_ptr->save_buffer, png_ptr->save_buffer_ptr, png_ptr->save_buffer_size);
  png_size_t needed = png_ptr->save_buffer_size + png_ptr->current_buffer_size;
  if (needed > png_ptr->save_buffer_max) {
    // The allocator takes a 32-bit size, and this test also keeps the slack added below from
    // passing that limit.
    if (needed > 0xffffffffu - SAVE_SLACK) png_error(png_ptr, "Potential overflow of save_buffer");
    /* geometric growth keeps byte-by-byte pushes linear in time */
    png_size_t new_max = png_ptr->save_buffer_max * 2;
    // The larger of doubling and need plus slack wins: a capacity of 1000 that needs 1001 becomes
    // 2000, while 259 that needs 300 becomes 556.
    if (new_max < needed + SAVE_SLACK) new_max = needed + SAVE_SLACK;
    // Doubling alone can pass 32 bits; the clamped size still holds what is needed, because of the
    // check above.
    if (new_max > 0xffffffffu) new_max = 0xffffffffu;
    png_bytep grown = (png_bytep)png_malloc_warn(png_ptr, (png_uint_32)new_max);
    if (!grown) png_error(png_ptr, "Potential overflow of save_buffer");
    // Copies from the start of the old block and not from save_buffer_ptr, because the unread
    // bytes have already been moved to the front.
    if (png_ptr->save_buffer_size) memcpy(grown, png_ptr->save_buffer, png_ptr->save_buffer_size);
    png_free(png_ptr, png_ptr->save_buffer);
    png_ptr->save_buffer = grown;
    png_ptr->save_buffer_max = new_max;
  }
  if (png_ptr->current_buffer_size) {
    memcpy(png_ptr->save_buffer + png_ptr->save_buffer_size, png_ptr->current_buffer_ptr, png_ptr->current_buffer_size);
    png_ptr->save_buffer_size += png_ptr->current_buffer_size;
    png_ptr->current_buffer_size = 0;
  }
  png_ptr->save_buffer_ptr = png_ptr->save_buffer;
  // Reports nothing pending although bytes are saved, which ends the current push;
  // png_push_restore_buffer counts them again on the next one.
  png_ptr->buffer_size = 0;
}

// Borrows the caller's buffer for one push. From here buffer_size equals save_buffer_size plus
// current_buffer_size, and any code that consumes bytes has to lower the total along with the part
// it took from.
void png_push_restore_buffer(png_structp png_ptr, png_bytep buffer, png_size_t buffer_length) {
  png_ptr->current_buffer = buffer;
  png_ptr->current_buffer_ptr = buffer;
  png_ptr->current_buffer_size = buffer_length;
  png_ptr->buffer_size = buffer_length + png_ptr->save_buffer_size;
}

/* Steps */

void png_push_read_sig(png_structp png_ptr, png_infop info_ptr) {
  // The signature may arrive in pieces, and signature_bytes remembers how far it got: after a
  // first push of 3 bytes, the next step starts at 3 and wants 5 more.
  png_size_t n = png_ptr->signature_bytes;
  png_size_t count = 8 - n;
  if (count > png_ptr->buffer_size) count = png_ptr->buffer_size;
  png_push_fill_buffer(png_ptr, info_ptr->signature + n, count);
  png_ptr->signature_bytes = (png_byte)(n + count);
  if (png_sig_cmp(info_ptr->signature, n, count)) {
    /* positions not yet received count as different */
    if (n < 4 && (n + count < 4 || png_sig_cmp(info_ptr->signature, n, 4 - n))) png_error(png_ptr, "Not a PNG file");
    // The first four bytes were not found wrong here, so the mismatch lies in the line-ending
    // bytes that a text-mode transfer alters.
    png_error(png_ptr, "PNG file corrupted by ASCII conversion");
  }
  if (png_ptr->signature_bytes >= 8) png_ptr->process_mode = PUSH_READ_CHUNK;
}

// Needs 8 pending bytes, which callers check first. The length and name stay in the record, so a
// chunk can wait over several pushes.
static void read_header(png_structp png_ptr) {
  png_byte buf[4];
  png_push_fill_buffer(png_ptr, buf, 4);
  png_ptr->push_length = png_get_uint_31(png_ptr, buf);
  // The PNG CRC covers the chunk name and data but not the length, so it restarts between the two
  // reads.
  png_reset_crc(png_ptr);
  png_crc_read(png_ptr, png_ptr->chunk_name, 4);
  png_ptr->chunk_name[4] = '\0';
  png_check_chunk_name(png_ptr, png_ptr->chunk_name);
  // Tells later steps that the header is already consumed; without it they would parse chunk data
  // as a new header.
  png_ptr->mode |= MODE_HAVE_CHUNK_HEADER;
}

/* Whether the whole chunk (data and CRC) is in hand; otherwise the bytes are saved for the next push. */
static int have_whole_chunk(png_structp png_ptr) {
  // The 4 is the CRC that follows the data, so a 13-byte IHDR needs 17 pending bytes. The sum is
  // done in png_size_t to keep it from wrapping at 32 bits where that type is wider.
  if ((png_size_t)png_ptr->push_length + 4 <= png_ptr->buffer_size) return 1;
  png_push_save_buffer(png_ptr);
  return 0;
}

// Handles one chunk, or saves the input and returns with MODE_HAVE_CHUNK_HEADER still set when
// bytes are lacking. The next push then repeats everything after the header read, so the tests
// before a handler must bear being run again.
void png_push_read_chunk(png_structp png_ptr, png_infop info_ptr) {
  // Chunks whose handlers read their data in one go, so each must be completely in hand before its
  // handler is called.
  static const struct {
    const png_byte *name;
    void (*handler)(png_structp, png_infop, png_uint_32);
  } handlers[] = {
      {png_gAMA, png_handle_gAMA}, {png_sBIT, png_handle_sBIT}, {png_cHRM, png_handle_cHRM},
      {png_sRGB, png_handle_sRGB}, {png_iCCP, png_handle_iCCP}, {png_sPLT, png_handle_sPLT},
      {png_tRNS, png_handle_tRNS}, {png_bKGD, png_handle_bKGD}, {png_hIST, png_handle_hIST},
      {png_pHYs, png_handle_pHYs}, {png_oFFs, png_handle_oFFs}, {png_pCAL, png_handle_pCAL},
      {png_sCAL, png_handle_sCAL}, {png_tIME, png_handle_tIME},
  };
  if (!(png_ptr->mode & MODE_HAVE_CHUNK_HEADER)) {
    if (png_ptr->buffer_size < 8) {
      png_push_save_buffer(png_ptr);
      return;
    }
    read_header(png_ptr);
  }
  png_bytep name = png_ptr->chunk_name;
  png_uint_32 length = png_ptr->push_length;
  int idat = ni_name_is(name, png_IDAT);
  // Adjacent IDAT chunks are consumed inside png_push_read_IDAT, so an IDAT seen here with
  // MODE_AFTER_IDAT set has come after some other chunk.
  if (idat && (png_ptr->mode & MODE_AFTER_IDAT)) png_ptr->mode |= MODE_HAVE_CHUNK_AFTER_IDAT;
  // IDAT is streamed and never held whole, and the two text chunks apply their own limit in
  // start_text, so all three are left out of this test.
  if (!idat && !ni_name_is(name, png_tEXt) && !ni_name_is(name, png_zTXt) &&
      (png_size_t)length > png_ptr->chunk_malloc_max) {
    /* held whole before its handler runs, so its size is bounded like any chunk buffer */
    if (!(name[0] & 0x20)) png_chunk_error(png_ptr, "chunk data is too large");
    // Bit 0x20 of the first name byte, a lower-case letter, marks an ancillary chunk, which a
    // decoder may do without.
    png_chunk_warning(png_ptr, "chunk data is too large");
    png_push_crc_skip(png_ptr, length);
    // This path returns before the common clearing at the end, so it must clear the flag itself or
    // the next header would never be read.
    png_ptr->mode &= ~MODE_HAVE_CHUNK_HEADER;
    return;
  }
  // IHDR and IEND are matched before the unknown-chunk test, so a request to treat chunks as
  // unknown cannot divert them.
  if (ni_name_is(name, png_IHDR)) {
    if (length != 13) png_error(png_ptr, "Invalid IHDR length");
    if (!have_whole_chunk(png_ptr)) return;
    png_handle_IHDR(png_ptr, info_ptr, length);
  } else if (ni_name_is(name, png_IEND)) {
    if (!have_whole_chunk(png_ptr)) return;
    png_handle_IEND(png_ptr, info_ptr, length);
    png_ptr->process_mode = PUSH_READ_DONE;
    png_push_have_end(png_ptr, info_ptr);
  } else if (png_handle_as_unknown(png_ptr, name)) {
    // Only a chunk that is to be kept has to be complete; one that is skipped can be consumed as
    // it arrives.
    if ((png_ptr->flags & FL_KEEP_UNKNOWN_CHUNKS) && !have_whole_chunk(png_ptr)) return;
    if (idat) png_ptr->mode |= MODE_HAVE_IDAT;
    png_push_handle_unknown(png_ptr, info_ptr, length);
    // A palette passed on as unknown still counts as seen, which the palette check before IDAT
    // relies on.
    if (ni_name_is(name, png_PLTE)) png_ptr->mode |= MODE_HAVE_PLTE;
    if (idat) {
      if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before IDAT");
      if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & MODE_HAVE_PLTE))
        png_error(png_ptr, "Missing PLTE before IDAT");
    }
  } else if (ni_name_is(name, png_PLTE)) {
    if (!have_whole_chunk(png_ptr)) return;
    png_handle_PLTE(png_ptr, info_ptr, length);
  } else if (idat) {
    if (!(png_ptr->mode & MODE_HAVE_IHDR)) png_error(png_ptr, "Missing IHDR before IDAT");
    if (png_ptr->color_type == PNG_COLOR_TYPE_PALETTE && !(png_ptr->mode & MODE_HAVE_PLTE))
      png_error(png_ptr, "Missing PLTE before IDAT");
    if ((png_ptr->mode & MODE_HAVE_IDAT) && (png_ptr->mode & MODE_AFTER_IDAT))
      png_error(png_ptr, "Too many IDAT's found");
    png_ptr->idat_remaining = length;
    png_ptr->mode |= MODE_HAVE_IDAT;
    // The header flag stays set on this path, so png_push_read_IDAT begins with this chunk's data
    // and does not look for another header.
    png_ptr->process_mode = PUSH_READ_IDAT;
    // The last chance for the caller to request transformations, because the rows are set up right
    // afterwards.
    png_push_have_info(png_ptr, info_ptr);
    /* rows must be set up before image data arrives, whatever the info callback did */
    png_start_read_image(png_ptr);
    // Inflated bytes go straight into the row buffer. A row counts as complete when out_left
    // reaches 0, so pass_row_bytes has to include the filter byte at row_buffer[0].
    png_ptr->zstream.out_ptr = png_ptr->row_buffer;
    png_ptr->zstream.out_left = png_ptr->pass_row_bytes;
    return;
  } else if (ni_name_is(name, png_tEXt)) {
    png_push_handle_tEXt(png_ptr, info_ptr, length);
  } else if (ni_name_is(name, png_zTXt)) {
    png_push_handle_zTXt(png_ptr, info_ptr, length);
  } else {
    int handled = 0;
    for (const auto &h : handlers)
      if (ni_name_is(name, h.name)) {
        if (!have_whole_chunk(png_ptr)) return;
        h.handler(png_ptr, info_ptr, length);
        handled = 1;
        break;
      }
    if (!handled) {
      if ((png_ptr->flags & FL_KEEP_UNKNOWN_CHUNKS) && !have_whole_chunk(png_ptr)) return;
      png_push_handle_unknown(png_ptr, info_ptr, length);
    }
  }
  // The chunk is done or its remaining work is recorded in process_mode, so the next chunk step
  // starts with a fresh header.
  png_ptr->mode &= ~MODE_HAVE_CHUNK_HEADER;
}

// Only schedules the skip; png_push_crc_finish carries it out over as many pushes as it takes. A
// length of 0 is still useful, as it leaves just the CRC to check.
void png_push_crc_skip(png_structp png_ptr, png_uint_32 length) {
  png_ptr->process_mode = PUSH_SKIP;
  png_ptr->skip_length = length;
}

// Discards chunk data while adding it to the CRC, saved bytes first. With 100 bytes to skip, 10
// saved and 50 pushed, 40 remain for the next push.
void png_push_crc_finish(png_structp png_ptr) {
  if (png_ptr->skip_length && png_ptr->save_buffer_size) {
    png_size_t n = png_ptr->skip_length < png_ptr->save_buffer_size ? png_ptr->skip_length : png_ptr->save_buffer_size;
    png_calculate_crc(png_ptr, png_ptr->save_buffer_ptr, n);
    png_ptr->skip_length -= (png_uint_32)n;
    png_ptr->buffer_size -= n;
    png_ptr->save_buffer_size -= n;
    png_ptr->save_buffer_ptr += n;
  }
  if (png_ptr->skip_length && png_ptr->current_buffer_size) {
    png_size_t n = png_ptr->skip_length < png_ptr->current_buffer_size ? png_ptr->skip_length
                                                                       : png_ptr->current_buffer_size;
    png_calculate_crc(png_ptr, png_ptr->current_buffer_ptr, n);
    png_ptr->skip_length -= (png_uint_32)n;
    png_ptr->buffer_size -= n;
    png_ptr->current_buffer_size -= n;
    png_ptr->current_buffer_ptr += n;
  }
  if (!png_ptr->skip_length) {
    if (png_ptr->buffer_size < 4) {
      png_push_save_buffer(png_ptr);
      return;
    }
    // The data is already in the running CRC, so no further bytes are skipped and only the stored
    // value is read and compared.
    png_crc_finish(png_ptr, 0);
    png_ptr->process_mode = PUSH_READ_CHUNK;
  }
}

// Feeds image data to the decompressor as it arrives, and moves from one IDAT to the next without
// going back to png_push_read_chunk.
void png_push_read_IDAT(png_structp png_ptr) {
  if (!(png_ptr->mode & MODE_HAVE_CHUNK_HEADER)) {
    if (png_ptr->buffer_size < 8) {
      png_push_save_buffer(png_ptr);
      return;
    }
    read_header(png_ptr);
    if (!ni_name_is(png_ptr->chunk_name, png_IDAT)) {
      // The header of the following chunk is already read and its flag stays set, so
      // png_push_read_chunk continues with that chunk. Image data may end here only if the
      // compressed stream has.
      png_ptr->process_mode = PUSH_READ_CHUNK;
      if (!(png_ptr->flags & FL_ZLIB_FINISHED)) png_error(png_ptr, "Not enough compressed data");
      return;
    }
    png_ptr->idat_remaining = png_ptr->push_length;
  }
  // Takes one contiguous run per turn, from the save buffer until it is empty and then from the
  // current push, so the data is inflated in place.
  while (png_ptr->idat_remaining && png_ptr->buffer_size) {
    png_bytep src;
    png_size_t n;
    int from_save = png_ptr->save_buffer_size != 0;
    if (from_save) {
      src = png_ptr->save_buffer_ptr;
      n = png_ptr->save_buffer_size;
    } else {
      src = png_ptr->current_buffer_ptr;
      n = png_ptr->current_buffer_size;
    }
    // Stops at the end of the chunk, which keeps its CRC bytes away from the decompressor.
    if (n > png_ptr->idat_remaining) n = png_ptr->idat_remaining;
    png_calculate_crc(png_ptr, src, n);
    png_ptr->idat_remaining -= (png_uint_32)n;
    png_ptr->buffer_size -= n;
    if (from_save) {
      png_ptr->save_buffer_size -= n;
      png_ptr->save_buffer_ptr += n;
    } else {
      png_ptr->current_buffer_size -= n;
      png_ptr->current_buffer_ptr += n;
    }
    // Once the stream has ended, further IDAT bytes still count towards the CRC but are not
    // inflated.
    if (!(png_ptr->flags & FL_ZLIB_FINISHED)) png_process_IDAT_data(png_ptr, src, n);
  }
  if (!png_ptr->idat_remaining) {
    if (png_ptr->buffer_size < 4) {
      png_push_save_buffer(png_ptr);
      return;
    }
    png_crc_finish(png_ptr, 0);
    png_ptr->mode &= ~MODE_HAVE_CHUNK_HEADER;
    png_ptr->mode |= MODE_AFTER_IDAT;
  }
}

// An interlaced image is complete when the pass reaches 7; its row number cannot tell, as it
// returns to 0 after each pass.
static int image_complete(png_structp png_ptr) {
  return png_ptr->interlace_method ? png_ptr->pass > 6 : png_ptr->row_number == png_ptr->rows_in_pass;
}

// Inflates one run of input and delivers every row it completes. A partly filled row stays in
// row_buffer, with out_ptr and out_left marking the place, until the next run.
void png_process_IDAT_data(png_structp png_ptr, png_bytep buffer, png_size_t buffer_length) {
  if ((png_ptr->flags & FL_ZLIB_FINISHED) && buffer_length) png_error(png_ptr, "Extra compression data");
  z_stream_rec *z = &png_ptr->zstream;
  z->in_ptr = buffer;
  z->in_left = (uint32_t)buffer_length;
  for (;;) {
    /* once every row is in, the stream may only end: one byte of room shows data beyond it */
    int draining = image_complete(png_ptr);
    if (draining) {
      z->out_ptr = png_ptr->row_buffer;
      z->out_left = 1;
    }
    int ret = inflate(z, FLUSH_PARTIAL);
    if (ret == STATUS_STREAM_END) {
      if (z->in_left) png_error(png_ptr, "Extra compressed data");
      // The last row can fill up in the same call that ends the stream, so it is delivered here; a
      // partly filled row is not.
      if (!draining && !z->out_left) png_push_process_row(png_ptr);
      png_ptr->mode |= MODE_AFTER_IDAT;
      png_ptr->flags |= FL_ZLIB_FINISHED;
      break;
    }
    // The decompressor can make no progress with what it has, which here means waiting for more
    // input.
    if (ret == STATUS_BUFFER_ERROR) break;
    if (ret != STATUS_OK) png_error(png_ptr, "Decompression Error");
    if (draining) {
      // A byte came out after the last row. Marking the stream finished turns the surplus into a
      // single warning, and later input is skipped.
      if (!z->out_left) {
        png_warning(png_ptr, "Too much data in IDAT chunks");
        png_ptr->flags |= FL_ZLIB_FINISHED;
      }
      if (!z->out_left || !z->in_left) break;
      continue;
    }
    if (z->out_left) {
      if (!z->in_left) break;
      continue;
    }
    png_push_process_row(png_ptr);
    z->out_ptr = png_ptr->row_buffer;
    // The size is read again for each row, since finishing the previous one may have started a
    // pass of another width.
    z->out_left = png_ptr->pass_row_bytes;
  }
}

void png_push_have_row(png_structp png_ptr, png_bytep row) {
  if (png_ptr->row_fn) png_ptr->row_fn(png_ptr, row, png_ptr->row_number, png_ptr->pass);
}

/* Hands the decoded row, or null, to the caller up to `times` times while the pass stays `pass`. */
static void emit(png_structp png_ptr, png_bytep row, int times, int pass) {
  // Finishing a row can move to the next pass, which ends the loop early: with 5 rows in the pass,
  // a request for 8 delivers 5.
  for (int i = 0; i < times && png_ptr->pass == pass; ++i) {
    png_push_have_row(png_ptr, row);
    png_read_push_finish_row(png_ptr);
  }
}

void png_push_process_row(png_structp png_ptr) {
  png_row_infop ri = &png_ptr->row_info;
  ri->color_type = png_ptr->color_type;
  ri->width = png_ptr->pass_width;
  ri->channels = png_ptr->channels;
  ri->bit_depth = png_ptr->bit_depth;
  ri->pixel_depth = png_ptr->pixel_depth;
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
  png_read_filter_row(png_ptr, ri, png_ptr->row_buffer + 1, png_ptr->previous_row + 1, png_ptr->row_buffer[0]);
  // The next row is unfiltered against this one as it was before any transformation, so the copy
  // must be taken before they run. The extra byte is the filter type.
  memcpy(png_ptr->previous_row, png_ptr->row_buffer, (size_t)ri->rowbytes + 1);
  if (png_ptr->transformations || (png_ptr->flags & FL_STRIP_ALPHA)) png_do_read_transformations(png_ptr);
  // Checked after the transformations, which may have changed the pixel depth, and for the full
  // image width, because interlace expansion widens a pass row to that.
  if (ni_rowbytes(ri->pixel_depth, png_ptr->width) > png_ptr->output_row_bytes)
    png_error(png_ptr, "Transformed row is wider than its buffer");
  png_bytep row = png_ptr->row_buffer;
  if (png_ptr->interlace_method && (png_ptr->transformations & TR_INTERLACE)) {
    // Kept in a local because emit advances png_ptr->pass, while the switch must follow the pass
    // this row was decoded in.
    int pass = png_ptr->pass;
    // Rows of pass 6 already have the full width and need no expansion.
    if (pass < 6) png_do_read_interlace(png_ptr);
    switch (pass) {
      case 0:
        // With interlace handling the caller gets every image row in every pass it is given. One
        // row of pass 0 stands for 8 image rows; null rows fill the places where a pass has no
        // data.
        emit(png_ptr, row, 8, 0);
        // Pass 1 is left out for widths below 5, so pass 2 can follow directly. Its first data is
        // for image row 4, so rows 0 to 3 are sent as null.
        if (png_ptr->pass == 2) emit(png_ptr, NULL, 4, 2);
        if (png_ptr->pass == 4 && png_ptr->height <= 4) emit(png_ptr, NULL, 2, 4);
        // Small images can run through several passes without data. For 1 by 2 pixels, pass 2
        // gives two null rows, pass 4 two more and pass 6 one for row 0, before the next decoded
        // row serves row 1.
        if (png_ptr->pass == 6 && png_ptr->height <= 4) emit(png_ptr, NULL, 1, 6);
        break;
      case 1:
        emit(png_ptr, row, 8, 1);
        if (png_ptr->pass == 2) emit(png_ptr, NULL, 4, 2);
        break;
      case 2:
        emit(png_ptr, row, 4, 2);
        // Pass 2 alternates 4 rows with data and 4 without; if the data rows ended the pass, this
        // call sends nothing.
        emit(png_ptr, NULL, 4, 2);
        if (png_ptr->pass == 4) emit(png_ptr, NULL, 2, 4);
        break;
      case 3:
        emit(png_ptr, row, 4, 3);
        if (png_ptr->pass == 4) emit(png_ptr, NULL, 2, 4);
        break;
      case 4:
        emit(png_ptr, row, 2, 4);
        emit(png_ptr, NULL, 2, 4);
        if (png_ptr->pass == 6) emit(png_ptr, NULL, 1, 6);
        break;
      case 5:
        emit(png_ptr, row, 2, 5);
        if (png_ptr->pass == 6) emit(png_ptr, NULL, 1, 6);
        break;
      default:
        // Pass 6 holds the odd image rows, so each one delivered is followed by a null for the
        // even row after it.
        emit(png_ptr, row, 1, 6);
        if (png_ptr->pass == 6) emit(png_ptr, NULL, 1, 6);
        break;
    }
  } else {
    png_push_have_row(png_ptr, row);
    png_read_push_finish_row(png_ptr);
  }
}

void png_read_push_finish_row(png_structp png_ptr) {
  png_ptr->row_number++;
  // Without interlacing the row number stays at rows_in_pass after the last row, which is what
  // image_complete tests.
  if (png_ptr->row_number < png_ptr->rows_in_pass || !png_ptr->interlace_method) return;
  png_ptr->row_number = 0;
  // The first row of a pass has no row above it, and PNG filters take that missing row as zeros.
  memset(png_ptr->previous_row, 0, (size_t)png_ptr->row_bytes + 1);
  do {
    png_ptr->pass++;
    // Passes 1, 3 and 5 begin at columns 4, 2 and 1, so a narrower image has no data for them in
    // the stream.
    if ((png_ptr->pass == 1 && png_ptr->width < 5) || (png_ptr->pass == 3 && png_ptr->width < 3) ||
        (png_ptr->pass == 5 && png_ptr->width < 2))
      png_ptr->pass++;
    if (png_ptr->pass > 7) png_ptr->pass = 7;
    if (png_ptr->pass >= 7) break;
    ni_set_pass_geometry(png_ptr);
    // With interlace handling each pass walks all image rows, so the row count stays as it is and
    // passes without data rows are covered by null rows.
    if (png_ptr->transformations & TR_INTERLACE) break;
    int pass = png_ptr->pass;
    // Counts the image rows in the pass, rounding up. Pass 2 starts at row 4 in steps of 8: height
    // 10 gives (10 + 7 - 4) / 8 = 1, while height 4 gives 0 and the loop moves on.
    png_ptr->rows_in_pass = (png_ptr->height + (png_uint_32)png_pass_yinc[pass] - 1 -
                             (png_uint_32)png_pass_ystart[pass]) /
                            (png_uint_32)png_pass_yinc[pass];
  } while (png_ptr->pass_width == 0 || png_ptr->rows_in_pass == 0);
}

/* Unknown and text chunks */

void png_push_handle_unknown(png_structp png_ptr, png_infop info_ptr, png_uint_32 length) {
  png_uint_32 skip = length;
  // An unknown critical chunk stops decoding unless it is set to be always kept or the caller has
  // a chunk callback.
  if (!(png_ptr->chunk_name[0] & 0x20) &&
      png_handle_as_unknown(png_ptr, png_ptr->chunk_name) != PNG_HANDLE_CHUNK_ALWAYS && !png_ptr->read_user_chunk_fn)
    png_chunk_error(png_ptr, "unknown critical chunk");
  if (png_ptr->flags & FL_KEEP_UNKNOWN_CHUNKS) {
    if ((png_size_t)length + 4 > png_ptr->buffer_size) png_error(png_ptr, "Unknown chunk data not yet pushed");
    if (ni_read_unknown_data(png_ptr, length)) {
      ni_offer_unknown(png_ptr, info_ptr);
      // The data has been consumed, so the scheduled skip only has to check the CRC.
      skip = 0;
    }
  }
  png_push_crc_skip(png_ptr, skip);
}

// Prepares a buffer that collect_text fills over later pushes. A chunk too large for the limit is
// skipped with a warning.
static void start_text(png_structp png_ptr, png_uint_32 length, int mode, const char *out_of_place) {
  if (!(png_ptr->mode & MODE_HAVE_IHDR) || (png_ptr->mode & MODE_HAVE_IEND)) png_error(png_ptr, out_of_place);
  if ((png_size_t)length + 1 > png_ptr->chunk_malloc_max) {
    png_chunk_warning(png_ptr, "chunk data is too large");
    png_push_crc_skip(png_ptr, length);
    return;
  }
  png_free(png_ptr, png_ptr->current_text);
  // Cleared before allocating, because png_malloc may leave through the error path and the record
  // must not keep a freed pointer.
  png_ptr->current_text = NULL;
  png_ptr->current_text = (png_charp)png_malloc(png_ptr, length + 1);
  // The additional byte ends the text with a NUL, so strlen on the buffer stops even when the
  // chunk contains none.
  png_ptr->current_text[length] = '\0';
  png_ptr->current_text_ptr = png_ptr->current_text;
  png_ptr->current_text_size = length;
  png_ptr->current_text_left = length;
  png_ptr->process_mode = mode;
}

void png_push_handle_tEXt(png_structp png_ptr, png_infop, png_uint_32 length) {
  start_text(png_ptr, length, PUSH_READ_tEXt, "Out of place tEXt");
}

void png_push_handle_zTXt(png_structp png_ptr, png_infop, png_uint_32 length) {
  start_text(png_ptr, length, PUSH_READ_zTXt, "Out of place zTXt");
}

/* Collects the text bytes; 1 once the chunk and its CRC are complete. */
static int collect_text(png_structp png_ptr) {
  if (png_ptr->buffer_size && png_ptr->current_text_left) {
    png_size_t n = png_ptr->buffer_size < png_ptr->current_text_left ? png_ptr->buffer_size
                                                                     : png_ptr->current_text_left;
    // Reads no more than is pending, so a long text gathers piece by piece while its CRC is kept
    // up to date.
    png_crc_read(png_ptr, (png_bytep)png_ptr->current_text_ptr, n);
    png_ptr->current_text_left -= n;
    png_ptr->current_text_ptr += n;
  }
  if (png_ptr->current_text_left) return 0;
  if (png_ptr->buffer_size < 4) {
    png_push_save_buffer(png_ptr);
    return 0;
  }
  png_ptr->skip_length = 0;
  int crc_bad = png_crc_finish(png_ptr, 0);
  png_ptr->process_mode = PUSH_READ_CHUNK;
  // Text with a failed CRC is discarded, and returning 0 keeps the caller from touching the freed
  // buffer.
  if (crc_bad) {
    png_free(png_ptr, png_ptr->current_text);
    png_ptr->current_text = NULL;
    return 0;
  }
  return 1;
}

void png_push_read_tEXt(png_structp png_ptr, png_infop info_ptr) {
  if (!collect_text(png_ptr)) return;
  int failed = ni_set_plain_text(png_ptr, info_ptr, png_ptr->current_text, png_ptr->current_text_size);
  png_free(png_ptr, png_ptr->current_text);
  png_ptr->current_text = NULL;
  // Failing to store a comment does not stop decoding; the collected buffer is released either
  // way.
  if (failed) png_warning(png_ptr, "Insufficient memory to store text chunk.");
}

void png_push_read_zTXt(png_structp png_ptr, png_infop info_ptr) {
  if (!collect_text(png_ptr)) return;
  png_charp data = png_ptr->current_text;
  png_size_t size = png_ptr->current_text_size;
  png_size_t key_len = strlen(data);
  // The keyword's NUL must be followed by a compression method of 0. For a 5-letter keyword the
  // method is at index 6 and the data starts at 7, so a chunk of 6 bytes is rejected.
  if (key_len + 1 >= size || (png_byte)data[key_len + 1] != 0) {
    png_free(png_ptr, png_ptr->current_text);
    png_ptr->current_text = NULL;
    return;
  }
  png_size_t prefix = key_len + 2;
  z_stream_rec *z = &png_ptr->zstream;
  z->in_ptr = (png_bytep)data + prefix;
  z->in_left = (uint32_t)(size - prefix);
  z->out_ptr = png_ptr->zbuffer;
  z->out_left = (uint32_t)png_ptr->zbuffer_size;
  png_charp result = NULL;
  png_size_t result_len = 0, result_capacity = 0;
  int ret = STATUS_OK, failed = 0;
  while (z->in_left) {
    ret = inflate(z, FLUSH_PARTIAL);
    if (ret != STATUS_OK && ret != STATUS_STREAM_END) {
      failed = 1;
      break;
    }
    // Output is moved on only when the buffer is full or the stream has ended, which keeps the
    // number of block growths low.
    if (!z->out_left || ret == STATUS_STREAM_END) {
      png_size_t produced = png_ptr->zbuffer_size - z->out_left;
      // The first piece goes after a copy of the keyword, its NUL and the method byte, so one
      // block holds both key and text. With a prefix of 7 and 100 bytes inflated, 108 are
      // requested, the last for the closing NUL.
      png_size_t old = result ? result_len : prefix;
      if (old + produced + 1 > png_ptr->chunk_malloc_max) {
        failed = 1;
        break;
      }
      png_charp block = result;
      if (!ni_grow_block(png_ptr, &block, result ? old : 0, &result_capacity, old + produced + 1)) {
        // A failed growth leaves the old block allocated, and png_error does not return, so both
        // buffers are released first.
        png_free(png_ptr, result);
        png_free(png_ptr, png_ptr->current_text);
        png_ptr->current_text = NULL;
        png_error(png_ptr, "Out of Memory!");
      }
      if (!result) memcpy(block, data, old);
      memcpy(block + old, png_ptr->zbuffer, produced);
      block[old + produced] = '\0';
      result = block;
      result_len = old + produced;
      z->out_ptr = png_ptr->zbuffer;
      z->out_left = (uint32_t)png_ptr->zbuffer_size;
      if (ret == STATUS_STREAM_END) break;
    }
  }
  // Input that runs out before the stream ends is treated as damaged, and so is a chunk with no
  // compressed data, for which the loop never runs.
  if (ret != STATUS_STREAM_END) failed = 1;
  // The stream is shared with the image data and other text chunks, so it is reset on success and
  // failure alike.
  inflateReset(z);
  z->in_left = 0;
  png_free(png_ptr, png_ptr->current_text);
  png_ptr->current_text = NULL;
  if (failed || !result) {
    png_free(png_ptr, result);
    return;
  }
  png_text entry;
  entry.compression = PNG_TEXT_COMPRESSION_zTXt;
  // The NUL after the keyword ends the key inside the shared block, and the text begins past the
  // method byte.
  entry.key = result;
  entry.text = result + prefix;
  entry.text_length = result_len - prefix;
  int store_failed = png_set_text_2(png_ptr, info_ptr, &entry, 1);
  png_free(png_ptr, result);
  if (store_failed) png_warning(png_ptr, "Insufficient memory to store text chunk.");
}

void png_push_have_info(png_structp png_ptr, png_infop info_ptr) {
  if (png_ptr->info_fn) png_ptr->info_fn(png_ptr, info_ptr);
}

void png_push_have_end(png_structp png_ptr, png_infop info_ptr) {
  if (png_ptr->end_fn) png_ptr->end_fn(png_ptr, info_ptr);
}
