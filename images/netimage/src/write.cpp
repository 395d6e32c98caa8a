/* The sequential writer: write records, output callbacks, compression settings, the chunk order of a file,
 * row intake with interlacing and write transformations, row output into IDAT, and flushing. */
#include <stdio.h>
#include <stdlib.h>

#include "ni_internal.h"

/* Creation and destruction */

png_structp png_create_write_struct_2(png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                                      png_error_fn warn_fn, png_voidp mem_ptr, png_malloc_fn malloc_fn,
                                      png_free_fn free_fn) {
  // NI_KIND_STRUCT selects the main struct. The allocator arguments are used here directly,
  // because png_ptr does not exist yet to carry them.
  png_structp png_ptr = (png_structp)png_create_struct_2(NI_KIND_STRUCT, malloc_fn, mem_ptr);
  if (!png_ptr) return NULL;
  ni_set_limits(png_ptr, NI_CODEC_WRITE);
  // An error raised during the setup below jumps back here, since the caller has no png_ptr yet
  // and so cannot have set a jump target. What was allocated so far is released and the caller
  // gets NULL.
  if (setjmp(png_ptr->jump_buffer)) {
    png_free(png_ptr, png_ptr->zbuffer);
    png_ptr->zbuffer = NULL;
    png_free(png_ptr, png_ptr->filter_costs);
    png_free(png_ptr, png_ptr->inverse_filter_costs);
    png_destroy_struct_2(png_ptr, free_fn, mem_ptr);
    return NULL;
  }
  ni_start_codec(png_ptr, user_png_ver, error_ptr, error_fn, warn_fn, mem_ptr, malloc_fn, free_fn);
  // NULL callbacks select the stdio defaults. With io_ptr still NULL, png_default_write_data
  // raises "Write Error" until the caller supplies a stream or its own function.
  png_set_write_fn(png_ptr, NULL, NULL, NULL);
  png_set_filter_heuristics(png_ptr, PNG_FILTER_HEURISTIC_DEFAULT, 1, NULL, NULL);
  // The saved target lies in this function's stack frame, which is gone after the return. The
  // caller must run its own setjmp before an error can jump anywhere.
  memset(png_ptr->jump_buffer, 0, sizeof(jmp_buf));
  return png_ptr;
}

png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr, png_error_fn error_fn,
                                    png_error_fn warn_fn) {
  return png_create_write_struct_2(user_png_ver, error_ptr, error_fn, warn_fn, NULL, NULL, NULL);
}

// Releases what the struct owns but not the struct itself, which png_destroy_write_struct frees
// afterwards. The pointers in the list are set to NULL as they are freed.
void png_write_destroy(png_structp png_ptr) {
  if (!png_ptr) return;
  deflateEnd(&png_ptr->zstream);
  png_bytep *blocks[] = {&png_ptr->zbuffer, &png_ptr->row_buffer,  &png_ptr->previous_row, &png_ptr->sub_row,
                         &png_ptr->up_row,  &png_ptr->average_row, &png_ptr->paeth_row,    &png_ptr->filter_history};
  for (png_bytep *b : blocks) {
    png_free(png_ptr, *b);
    *b = NULL;
  }
  png_free(png_ptr, png_ptr->rfc1123_text);
  png_free(png_ptr, png_ptr->history_weights);
  png_free(png_ptr, png_ptr->inverse_history_weights);
  png_free(png_ptr, png_ptr->filter_costs);
  png_free(png_ptr, png_ptr->inverse_filter_costs);
  // The keep list is freed only when the ownership bit says that the struct holds it.
  if (png_ptr->owned_data & OWN_KEEP_LIST) png_free(png_ptr, png_ptr->keep_list);
  ni_clear_struct(png_ptr);
}

// Either argument may be NULL or point to NULL. The pointers that were destroyed are set to NULL
// in the caller's variables, so a second call does nothing.
void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) {
  png_structp png_ptr = png_ptr_ptr ? *png_ptr_ptr : NULL;
  png_infop info_ptr = info_ptr_ptr ? *info_ptr_ptr : NULL;
  // The free function and its context are copied out first: they are needed to free the struct
  // itself, after png_write_destroy has already run ni_clear_struct on it.
  png_free_fn free_fn = png_ptr ? png_ptr->free_fn : NULL;
  png_voidp mem_ptr = png_ptr ? png_ptr->mem_ptr : NULL;
  if (info_ptr) {
    if (png_ptr) {
      png_free_data(png_ptr, info_ptr, PNG_FREE_ALL, -1);
      // Count, pointer and ownership bit are reset together, so that png_write_destroy below does
      // not free the same list again.
      if (png_ptr->keep_list_count) {
        if (png_ptr->owned_data & OWN_KEEP_LIST) png_free(png_ptr, png_ptr->keep_list);
        png_ptr->keep_list = NULL;
        png_ptr->keep_list_count = 0;
        png_ptr->owned_data &= ~OWN_KEEP_LIST;
      }
    }
    png_destroy_struct_2(info_ptr, free_fn, mem_ptr);
    *info_ptr_ptr = NULL;
  }
  if (png_ptr) {
    png_write_destroy(png_ptr);
    png_destroy_struct_2(png_ptr, free_fn, mem_ptr);
    *png_ptr_ptr = NULL;
  }
}

void png_write_init_3(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size) {
  png_structp png_ptr = ni_reinit_codec(ptr_ptr, user_png_ver, png_struct_size, NI_CODEC_WRITE,
                                        "Application uses deprecated png_write_init() and should be recompiled.");
  if (!png_ptr) return;
  png_set_write_fn(png_ptr, NULL, NULL, NULL);
  png_set_filter_heuristics(png_ptr, PNG_FILTER_HEURISTIC_DEFAULT, 1, NULL, NULL);
}

void png_write_init_2(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                      png_size_t png_info_size) {
  if (!png_ptr) return;
  // The sizes are those the application was built with; they are checked before png_write_init_3
  // starts working on the struct.
  ni_check_init_sizes(png_ptr, user_png_ver, png_struct_size, png_info_size,
                      "The png struct allocated by the application for writing is too small.",
                      "The info struct allocated by the application for writing is too small.");
  png_write_init_3(&png_ptr, user_png_ver, png_struct_size);
}

// This entry point receives neither a version nor sizes, so it passes a version text for old
// callers and zero for both sizes.
void png_write_init(png_structp png_ptr) { png_write_init_2(png_ptr, "1.0.6 or earlier", 0, 0); }

/* Output */

void png_default_write_data(png_structp png_ptr, png_bytep data, png_size_t length) {
  if (!png_ptr) return;
  FILE *fp = (FILE *)png_ptr->io_ptr;
  // A short write counts as a failure, and a missing stream takes the same error path.
  if (!fp || fwrite(data, 1, length, fp) != length) png_error(png_ptr, "Write Error");
}

void png_default_flush(png_structp png_ptr) {
  if (png_ptr && png_ptr->io_ptr) fflush((FILE *)png_ptr->io_ptr);
}

void png_write_data(png_structp png_ptr, png_bytep data, png_size_t length) {
  // png_set_write_fn never leaves this pointer NULL, so the check catches a struct on which it was
  // not called.
  if (!png_ptr->write_data_fn) png_error(png_ptr, "Call to NULL write function");
  png_ptr->write_data_fn(png_ptr, data, length);
}

void png_flush(png_structp png_ptr) {
  if (png_ptr && png_ptr->flush_fn) png_ptr->flush_fn(png_ptr);
}

// Each NULL callback is replaced by its stdio version, and both of those treat io_ptr as a FILE
// pointer. A caller whose io_ptr is something else must therefore pass both functions, even if its
// flush does nothing.
void png_set_write_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_fn write_data_fn, png_flush_fn flush_fn) {
  if (!png_ptr) return;
  png_ptr->io_ptr = io_ptr;
  png_ptr->write_data_fn = write_data_fn ? write_data_fn : png_default_write_data;
  png_ptr->flush_fn = flush_fn ? flush_fn : png_default_flush;
  // A struct serves one direction only, so setting a writer drops a reader that was installed
  // before.
  if (png_ptr->read_data_fn) {
    png_ptr->read_data_fn = NULL;
    png_warning(png_ptr, "Attempted to set both read_data_fn and write_data_fn in");
    png_warning(png_ptr, "the same structure.  Resetting read_data_fn to NULL.");
  }
}

void png_set_flush(png_structp png_ptr, int nrows) {
  // Zero or a negative count turns periodic flushing off. With 10, png_write_filtered_row flushes
  // once ten rows have been compressed since the last flush.
  if (png_ptr) png_ptr->flush_interval = nrows > 0 ? (png_uint_32)nrows : 0;
}

/* Settings */

void png_set_compression_level(png_structp png_ptr, int level) {
  if (!png_ptr) return;
  // This setter and the ones below only store the value, with a flag marking it as the caller's
  // choice; none of them touches the deflate stream.
  png_ptr->flags |= FL_CUSTOM_LEVEL;
  png_ptr->compress_level = level;
}
void png_set_compression_mem_level(png_structp png_ptr, int mem_level) {
  if (!png_ptr) return;
  png_ptr->flags |= FL_CUSTOM_MEMORY_LEVEL;
  png_ptr->memory_level = mem_level;
}
void png_set_compression_strategy(png_structp png_ptr, int strategy) {
  if (!png_ptr) return;
  png_ptr->flags |= FL_CUSTOM_STRATEGY;
  png_ptr->compress_strategy = strategy;
}
void png_set_compression_method(png_structp png_ptr, int method) {
  if (!png_ptr) return;
  // Another method only warns; the value is stored either way.
  if (method != 8) png_warning(png_ptr, "Only compression method 8 is supported by PNG");
  png_ptr->flags |= FL_CUSTOM_METHOD;
  png_ptr->compress_method = method;
}
void png_set_compression_window_bits(png_structp png_ptr, int window_bits) {
  if (!png_ptr) return;
  if (window_bits > 15) png_warning(png_ptr, "Only compression windows <= 32k supported by PNG");
  else if (window_bits < 8) png_warning(png_ptr, "Only compression windows >= 256 supported by PNG");
  // Of the values that warn, 8 is the one that gets changed: it becomes 9, a window of 2^9 = 512
  // bytes. The others are stored as given.
  if (window_bits == 8) {
    png_warning(png_ptr, "Compression window is being reset to 512");
    window_bits = 9;
  }
  png_ptr->flags |= FL_CUSTOM_WINDOW_BITS;
  png_ptr->window_bits = window_bits;
}
void png_set_write_status_fn(png_structp png_ptr, png_write_status_fn fn) {
  if (png_ptr) png_ptr->write_row_fn = fn;
}
void png_set_write_user_transform_fn(png_structp png_ptr, png_user_transform_fn fn) {
  if (!png_ptr) return;
  // The bit is set even when fn is NULL; png_do_write_transformations tests the pointer as well
  // before calling it.
  png_ptr->transformations |= TR_USER_TRANSFORM;
  png_ptr->write_user_transform_fn = fn;
}

/* The chunks before the image data */

static void write_unknown_chunks(png_structp png_ptr, png_infop info_ptr, int window) {
  // The window says how far the file has got: 0 is before PLTE, 1 is between PLTE and the image
  // data, 2 is after the image data. A chunk matches at most one window, so the three calls made
  // for a file do not repeat it. Chunks with location 0 are skipped.
  for (size_t i = 0; i < info_ptr->unknown_chunk_count; ++i) {
    png_unknown_chunkp up = &info_ptr->unknown_chunks[i];
    int keep = png_handle_as_unknown(png_ptr, up->name);
    if (keep == PNG_HANDLE_CHUNK_NEVER || !up->location) continue;
    int in_window;
    if (window == 0)
      in_window = !(up->location & PNG_HAVE_PLTE) && !(up->location & PNG_AFTER_IDAT) &&
                  !(up->location & MODE_HAVE_IDAT);
    else if (window == 1)
      in_window = (up->location & PNG_HAVE_PLTE) && !(up->location & MODE_HAVE_IDAT) &&
                  !(up->location & PNG_AFTER_IDAT);
    else in_window = (up->location & PNG_AFTER_IDAT) != 0;
    if (!in_window) continue;
    // Bit 0x20 of the fourth letter is the lower-case bit, which in PNG marks a chunk as safe to
    // copy: 't' (0x74) has it, 'T' (0x54) does not. A chunk without it goes out only if its
    // handling is ALWAYS or the struct keeps unsafe chunks.
    if (keep == PNG_HANDLE_CHUNK_ALWAYS || (up->name[3] & 0x20) || (png_ptr->flags & FL_KEEP_UNSAFE_CHUNKS)) {
      if (window == 0 && up->size == 0) png_warning(png_ptr, "Writing zero-length unknown chunk");
      png_write_chunk(png_ptr, up->name, up->data, up->size);
    }
  }
}

void png_write_info_before_PLTE(png_structp png_ptr, png_infop info_ptr) {
  // The mode bit makes a second call harmless. An application may call this itself, write chunks
  // of its own ahead of PLTE, and then call png_write_info, which finds this part done.
  if (!png_ptr || !info_ptr || (png_ptr->mode & MODE_WROTE_INFO_BEFORE_PLTE)) return;
  png_write_sig(png_ptr);
  // MNG extensions are only valid when the image is embedded without a PNG signature. Clearing
  // them also keeps png_write_row from applying intrapixel differencing.
  if ((png_ptr->mode & MODE_HAVE_PNG_SIGNATURE) && png_ptr->mng_features) {
    png_warning(png_ptr, "MNG features are not allowed in a PNG datastream");
    png_ptr->mng_features = 0;
  }
  png_write_IHDR(png_ptr, info_ptr->width, info_ptr->height, info_ptr->bit_depth, info_ptr->color_type,
                 info_ptr->compression_method, info_ptr->filter_method, info_ptr->interlace_method);
  // PNG requires IHDR to come first and these colour chunks to precede PLTE, so they are written
  // here and not in png_write_info.
  if (info_ptr->valid & PNG_INFO_gAMA) png_write_gAMA(png_ptr, info_ptr->gamma);
  if (info_ptr->valid & PNG_INFO_sRGB) png_write_sRGB(png_ptr, info_ptr->srgb_intent);
  if (info_ptr->valid & PNG_INFO_iCCP)
    png_write_iCCP(png_ptr, info_ptr->iccp_name, 0, info_ptr->iccp_profile, (int)info_ptr->iccp_length);
  if (info_ptr->valid & PNG_INFO_sBIT) png_write_sBIT(png_ptr, &info_ptr->significant_bits, info_ptr->color_type);
  if (info_ptr->valid & PNG_INFO_cHRM)
    png_write_cHRM(png_ptr, info_ptr->white_x, info_ptr->white_y, info_ptr->red_x, info_ptr->red_y, info_ptr->green_x,
                   info_ptr->green_y, info_ptr->blue_x, info_ptr->blue_y);
  write_unknown_chunks(png_ptr, info_ptr, 0);
  // png_write_row tests this bit before its first row and raises an error if it is not set.
  png_ptr->mode |= MODE_WROTE_INFO_BEFORE_PLTE;
}

static void write_texts(png_structp png_ptr, png_infop info_ptr) {
  // Written entries are marked by changing their compression field to -2 or -3, which none of the
  // branches matches. That is why png_write_end can be given the same info struct and will write
  // only the texts added since png_write_info. The marks stay in the info struct, so its texts go
  // out once.
  for (int i = 0; i < info_ptr->text_count; ++i) {
    png_textp t = &info_ptr->text[i];
    // Positive values stand for international text, which is not written; the entry is marked so
    // that the warning comes only once.
    if (t->compression > 0) {
      png_warning(png_ptr, "Unable to write international text");
      t->compression = -3;
    } else if (t->compression == PNG_TEXT_COMPRESSION_zTXt) {
      png_write_zTXt(png_ptr, t->key, t->text, 0, 0);
      t->compression = -2;
    } else if (t->compression == PNG_TEXT_COMPRESSION_NONE) {
      png_write_tEXt(png_ptr, t->key, t->text, 0);
      t->compression = -3;
    }
  }
}

void png_write_info(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr || !info_ptr) return;
  png_write_info_before_PLTE(png_ptr, info_ptr);
  // A palette is optional for other colour types but required for paletted images, whose pixels
  // are indexes into it. It comes first because tRNS, bKGD and hIST must follow PLTE.
  if (info_ptr->valid & PNG_INFO_PLTE) png_write_PLTE(png_ptr, info_ptr->palette, info_ptr->palette_count);
  else if (info_ptr->color_type == PNG_COLOR_TYPE_PALETTE)
    png_error(png_ptr, "Valid palette required for paletted images");
  if (info_ptr->valid & PNG_INFO_tRNS) {
    // In a paletted image the alpha values sit in this table and not in the rows, so they are
    // inverted here: 255 becomes 0. The info struct's own array is changed, so a second call with
    // the same struct would turn the values back.
    if ((png_ptr->transformations & TR_INVERT_ALPHA) && info_ptr->color_type == PNG_COLOR_TYPE_PALETTE &&
        info_ptr->transparency)
      for (int j = 0; j < info_ptr->transparency_count; ++j)
        info_ptr->transparency[j] = (png_byte)(255 - info_ptr->transparency[j]);
    png_write_tRNS(png_ptr, info_ptr->transparency, &info_ptr->transparent_colour, info_ptr->transparency_count,
                   info_ptr->color_type);
  }
  if (info_ptr->valid & PNG_INFO_bKGD) png_write_bKGD(png_ptr, &info_ptr->background, info_ptr->color_type);
  if (info_ptr->valid & PNG_INFO_hIST) png_write_hIST(png_ptr, info_ptr->histogram, info_ptr->palette_count);
  if (info_ptr->valid & PNG_INFO_oFFs)
    png_write_oFFs(png_ptr, info_ptr->x_offset, info_ptr->y_offset, info_ptr->offset_unit);
  if (info_ptr->valid & PNG_INFO_pCAL)
    png_write_pCAL(png_ptr, info_ptr->pcal_purpose, info_ptr->pcal_x0, info_ptr->pcal_x1, info_ptr->pcal_type,
                   info_ptr->pcal_param_count, info_ptr->pcal_units, info_ptr->pcal_params);
  if (info_ptr->valid & PNG_INFO_sCAL)
    png_write_sCAL(png_ptr, info_ptr->scal_unit, info_ptr->scal_width, info_ptr->scal_height);
  if (info_ptr->valid & PNG_INFO_pHYs)
    png_write_pHYs(png_ptr, info_ptr->x_pixels_per_unit, info_ptr->y_pixels_per_unit, info_ptr->phys_unit);
  if (info_ptr->valid & PNG_INFO_tIME) {
    png_write_tIME(png_ptr, &info_ptr->modification_time);
    // Tells png_write_end that the time is already in the file, as PNG allows only one tIME chunk.
    png_ptr->mode |= MODE_WROTE_tIME;
  }
  for (png_uint_32 i = 0; i < info_ptr->splt_palette_count; ++i) png_write_sPLT(png_ptr, &info_ptr->splt_palettes[i]);
  write_texts(png_ptr, info_ptr);
  write_unknown_chunks(png_ptr, info_ptr, 1);
}

void png_write_end(png_structp png_ptr, png_infop info_ptr) {
  if (!png_ptr) return;
  // png_error does not return, so a file without image data never gets an IEND from here.
  if (!(png_ptr->mode & MODE_HAVE_IDAT)) png_error(png_ptr, "No IDATs written into file");
  // The info struct is optional here. It adds a time set after png_write_info, texts not yet
  // written, and unknown chunks placed after the image data.
  if (info_ptr) {
    if ((info_ptr->valid & PNG_INFO_tIME) && !(png_ptr->mode & MODE_WROTE_tIME))
      png_write_tIME(png_ptr, &info_ptr->modification_time);
    write_texts(png_ptr, info_ptr);
    write_unknown_chunks(png_ptr, info_ptr, 2);
  }
  png_ptr->mode |= MODE_AFTER_IDAT;
  png_write_IEND(png_ptr);
}

void png_convert_from_struct_tm(png_timep ptime, struct tm *ttime) {
  // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024
  // and month 1.
  ptime->year = (png_uint_16)(1900 + ttime->tm_year);
  ptime->month = (png_byte)(ttime->tm_mon + 1);
  ptime->day = (png_byte)ttime->tm_mday;
  ptime->hour = (png_byte)ttime->tm_hour;
  ptime->minute = (png_byte)ttime->tm_min;
  ptime->second = (png_byte)ttime->tm_sec;
}

void png_convert_from_time_t(png_timep ptime, time_t ttime) {
  struct tm broken;
  // tIME holds universal time, hence gmtime_r and not a local conversion. The result goes into the
  // local struct, so no static buffer is shared between threads.
  gmtime_r(&ttime, &broken);
  png_convert_from_struct_tm(ptime, &broken);
}

/* Rows */

static png_uint_32 pass_columns(png_uint_32 width, int pass) {
  // Rounds (width - start) / inc up, using the Adam7 start and step of the pass. Pass 1 starts at
  // column 4 with step 8: width 5 gives (5 + 8 - 1 - 4) / 8 = 1, width 4 gives 7 / 8 = 0. Adding
  // the step before subtracting the start keeps the unsigned value from wrapping.
  return (width + (png_uint_32)png_pass_inc[pass] - 1 - (png_uint_32)png_pass_start[pass]) /
         (png_uint_32)png_pass_inc[pass];
}
static png_uint_32 pass_rows(png_uint_32 height, int pass) {
  // The same rounding for rows. Pass 2 starts at row 4 with step 8, so a height of 4 gives no rows
  // and a height of 5 gives one.
  return (height + (png_uint_32)png_pass_yinc[pass] - 1 - (png_uint_32)png_pass_ystart[pass]) /
         (png_uint_32)png_pass_yinc[pass];
}

static png_size_t caller_row_bytes(png_structp png_ptr) {
  // Measured over the full image width, in the layout the caller supplies before any
  // transformation.
  return ni_rowbytes((unsigned)png_ptr->caller_channels * png_ptr->caller_bit_depth, png_ptr->width);
}

static png_bytep alloc_candidate(png_structp png_ptr, png_byte type) {
  // One extra byte in front holds the filter type, so a candidate can be handed to deflate as it
  // stands.
  png_bytep row = (png_bytep)png_malloc(png_ptr, png_ptr->row_bytes + 1);
  row[0] = type;
  return row;
}

void png_write_start_row(png_structp png_ptr) {
  png_size_t buf_size = caller_row_bytes(png_ptr) + 1;
  /* the file's row can be wider than the caller's (packing), so the buffer holds both */
  if (buf_size < (png_size_t)png_ptr->row_bytes + 1) buf_size = (png_size_t)png_ptr->row_bytes + 1;
  png_ptr->row_buffer = (png_bytep)png_malloc(png_ptr, (png_uint_32)buf_size);
  // Byte 0 is the filter type, and zero means no filter, so this buffer can also be compressed
  // directly as an unfiltered row.
  memset(png_ptr->row_buffer, 0, buf_size);
  if (png_ptr->filter_mask & PNG_FILTER_SUB) png_ptr->sub_row = alloc_candidate(png_ptr, PNG_FILTER_VALUE_SUB);
  // Up, Average and Paeth predict from the row above, Sub only from the pixel to the left. Without
  // the first three no previous row is kept, and png_write_filtered_row skips its swap.
  if (png_ptr->filter_mask & (PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH)) {
    // It must be as large as row_buffer, because the two are swapped after each row. It starts as
    // zeros, which is what PNG prescribes for the row above the first.
    png_ptr->previous_row = (png_bytep)png_malloc(png_ptr, (png_uint_32)buf_size);
    memset(png_ptr->previous_row, 0, buf_size);
    if (png_ptr->filter_mask & PNG_FILTER_UP) png_ptr->up_row = alloc_candidate(png_ptr, PNG_FILTER_VALUE_UP);
    if (png_ptr->filter_mask & PNG_FILTER_AVG) png_ptr->average_row = alloc_candidate(png_ptr, PNG_FILTER_VALUE_AVG);
    if (png_ptr->filter_mask & PNG_FILTER_PAETH) png_ptr->paeth_row = alloc_candidate(png_ptr, PNG_FILTER_VALUE_PAETH);
  }
  png_ptr->previous_row_size = (png_uint_32)buf_size;
  // Without TR_INTERLACE the caller delivers rows already reduced to each pass, so counts and
  // widths are those of the pass: a height of 10 gives 2 rows in pass 0. With it the caller
  // delivers the whole image for every pass, and the full size applies.
  if (png_ptr->interlace_method && !(png_ptr->transformations & TR_INTERLACE)) {
    png_ptr->rows_in_pass = pass_rows(png_ptr->height, 0);
    png_ptr->caller_row_width = pass_columns(png_ptr->width, 0);
  } else {
    png_ptr->rows_in_pass = png_ptr->height;
    png_ptr->caller_row_width = png_ptr->width;
  }
  png_ptr->zstream.out_ptr = png_ptr->zbuffer;
  png_ptr->zstream.out_left = (uint32_t)png_ptr->zbuffer_size;
}

static void write_full_zbuffer(png_structp png_ptr) {
  // Meant for the moment when out_left is 0: the whole buffer becomes one IDAT chunk and deflate
  // starts again at its beginning.
  png_write_IDAT(png_ptr, png_ptr->zbuffer, png_ptr->zbuffer_size);
  png_ptr->zstream.out_ptr = png_ptr->zbuffer;
  png_ptr->zstream.out_left = (uint32_t)png_ptr->zbuffer_size;
}

static void zlib_error(png_structp png_ptr) {
  png_error(png_ptr, png_ptr->zstream.message ? png_ptr->zstream.message : "zlib error");
}

void png_write_finish_row(png_structp png_ptr) {
  // Counts the row and returns while the pass has more. At the end of a pass it moves on to the
  // next one, and after the last row of the image it ends the compressed stream.
  png_ptr->row_number++;
  if (png_ptr->row_number < png_ptr->rows_in_pass) return;
  if (png_ptr->interlace_method) {
    png_ptr->row_number = 0;
    if (png_ptr->transformations & TR_INTERLACE) {
      // rows_in_pass stays at the full height in this mode; rows and passes without pixels are
      // dropped in png_write_row.
      png_ptr->pass++;
    } else {
      // Skips passes that hold no pixels, since the caller sends no rows for them. In a 1x1 image
      // passes 1 to 6 each lack columns or rows, so the loop runs from pass 0 straight to 7.
      do {
        png_ptr->pass++;
        // Leaves before the pass tables are indexed with 7, one past their last entry.
        if (png_ptr->pass >= 7) break;
        png_ptr->caller_row_width = pass_columns(png_ptr->width, png_ptr->pass);
        png_ptr->rows_in_pass = pass_rows(png_ptr->height, png_ptr->pass);
      } while (png_ptr->caller_row_width == 0 || png_ptr->rows_in_pass == 0);
    }
    if (png_ptr->pass < 7) {
      // Each pass is filtered as an image of its own, so its first row must see zeros above it and
      // not the last row of the pass before.
      if (png_ptr->previous_row) memset(png_ptr->previous_row, 0, png_ptr->previous_row_size);
      return;
    }
  }
  z_stream_rec *z = &png_ptr->zstream;
  // Deflate may hold more output than the buffer has room for, so it is called until it reports
  // the end of the stream, with each full buffer written on the way.
  for (;;) {
    int ret = deflate(z, FLUSH_FINISH);
    if (ret == STATUS_STREAM_END) break;
    if (ret != STATUS_OK) zlib_error(png_ptr);
    if (!z->out_left) write_full_zbuffer(png_ptr);
  }
  // The last IDAT carries only the bytes actually used.
  if (z->out_left < png_ptr->zbuffer_size)
    png_write_IDAT(png_ptr, png_ptr->zbuffer, png_ptr->zbuffer_size - z->out_left);
  deflateReset(z);
  z->data_kind = DATA_BINARY;
}

void png_write_flush(png_structp png_ptr) {
  // Once the last row is in, png_write_finish_row has already ended the stream and there is
  // nothing left to flush.
  if (!png_ptr || png_ptr->row_number >= png_ptr->rows_in_pass || png_ptr->pass >= 7) return;
  /* nothing was compressed since the last flush: a second sync flush would only fail */
  if (png_ptr->rows_since_flush == 0) return;
  z_stream_rec *z = &png_ptr->zstream;
  for (;;) {
    int ret = deflate(z, FLUSH_SYNC);
    if (ret != STATUS_OK) zlib_error(png_ptr);
    // Free space left in the buffer means that deflate has handed over everything. A full buffer
    // may hide more pending output, so it is written and the flush is repeated.
    if (z->out_left) break;
    write_full_zbuffer(png_ptr);
  }
  // Writes the partly filled buffer as a short IDAT, then rewinds it so that the same bytes are
  // not written again.
  if (z->out_left < png_ptr->zbuffer_size) {
    png_write_IDAT(png_ptr, png_ptr->zbuffer, png_ptr->zbuffer_size - z->out_left);
    z->out_ptr = png_ptr->zbuffer;
    z->out_left = (uint32_t)png_ptr->zbuffer_size;
  }
  png_ptr->rows_since_flush = 0;
  png_flush(png_ptr);
}

void png_write_filtered_row(png_structp png_ptr, png_bytep filtered_row) {
  z_stream_rec *z = &png_ptr->zstream;
  z->in_ptr = filtered_row;
  // The extra byte is the filter type in front of the row.
  z->in_left = png_ptr->row_info.rowbytes + 1;
  // Deflate stops early when its output buffer fills, so the loop goes on until the whole row is
  // consumed.
  do {
    if (deflate(z, FLUSH_NONE) != STATUS_OK) zlib_error(png_ptr);
    if (!z->out_left) write_full_zbuffer(png_ptr);
  } while (z->in_left);
  // The row just written, before filtering, becomes the row above the next one; swapping pointers
  // saves a copy. This must come before png_write_finish_row: at the end of a pass that call
  // clears previous_row, and a later swap would bring the old row back into the next pass.
  if (png_ptr->previous_row) {
    png_bytep t = png_ptr->previous_row;
    png_ptr->previous_row = png_ptr->row_buffer;
    png_ptr->row_buffer = t;
  }
  png_write_finish_row(png_ptr);
  png_ptr->rows_since_flush++;
  // After the last row of the image png_write_flush returns at once, so the stream that was just
  // finished is not flushed again.
  if (png_ptr->flush_interval && png_ptr->rows_since_flush >= png_ptr->flush_interval) png_write_flush(png_ptr);
}

void png_write_row(png_structp png_ptr, png_bytep row) {
  if (!png_ptr) return;
  // Buffers are allocated at the first row and not earlier, because their sizes and the set of
  // filter rows depend on settings made up to then. A non-NULL row_buffer shows that this has been
  // done.
  if (png_ptr->row_number == 0 && png_ptr->pass == 0 && !png_ptr->row_buffer) {
    if (!(png_ptr->mode & MODE_WROTE_INFO_BEFORE_PLTE))
      png_error(png_ptr, "png_write_info was never called before png_write_row.");
    png_write_start_row(png_ptr);
  }
  if (png_ptr->pass >= 7) return;
  // The caller sends every image row in each pass. A row without pixels in the current pass is
  // only counted, as with image row 1 in pass 0, and nothing is compressed.
  if (png_ptr->interlace_method && (png_ptr->transformations & TR_INTERLACE) && !ni_pass_has_row(png_ptr)) {
    png_write_finish_row(png_ptr);
    return;
  }
  // The description is rebuilt for each row, because interlacing and the transformations below
  // change it to match the data.
  png_row_infop ri = &png_ptr->row_info;
  ri->color_type = png_ptr->color_type;
  ri->width = png_ptr->caller_row_width;
  ri->channels = png_ptr->caller_channels;
  ri->bit_depth = png_ptr->caller_bit_depth;
  ri->pixel_depth = (png_byte)(ri->bit_depth * ri->channels);
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
  // The work is done on a copy, so the caller's row stays unchanged and can be sent again in the
  // next pass.
  memcpy(png_ptr->row_buffer + 1, row, ri->rowbytes);
  // Pass 6 takes whole rows, so only passes 0 to 5 need pixels picked out. Doing this first spares
  // the transformations the pixels that are dropped.
  if (png_ptr->interlace_method && png_ptr->pass < 6 && (png_ptr->transformations & TR_INTERLACE)) {
    png_do_write_interlace(ri, png_ptr->row_buffer + 1, png_ptr->pass);
    // A narrow image can have a row in this pass but no column: width 4 has no pixel in pass 1.
    // Such a row is counted and not written.
    if (!ri->width) {
      png_write_finish_row(png_ptr);
      return;
    }
  }
  if (png_ptr->transformations) png_do_write_transformations(png_ptr);
  if ((png_ptr->mng_features & PNG_FLAG_MNG_FILTER_64) && png_ptr->filter_method == PNG_INTRAPIXEL_DIFFERENCING)
    png_do_write_intrapixel(ri, png_ptr->row_buffer + 1);
  /* the filter candidates hold one file row: a transformation may not leave anything wider */
  if (ri->rowbytes > png_ptr->row_bytes) png_error(png_ptr, "Transformed row is wider than the image row");
  png_write_find_filter(png_ptr, ri);
  // Reached only by rows that were sent on for filtering; those skipped for lack of pixels return
  // earlier and are not reported.
  if (png_ptr->write_row_fn) png_ptr->write_row_fn(png_ptr, png_ptr->row_number, png_ptr->pass);
}

void png_write_rows(png_structp png_ptr, png_bytepp row, png_uint_32 num_rows) {
  if (!png_ptr || !row) return;
  for (png_uint_32 i = 0; i < num_rows; ++i) png_write_row(png_ptr, row[i]);
}

void png_write_image(png_structp png_ptr, png_bytepp image) {
  if (!png_ptr) return;
  // Returns 7 for an interlaced image, after switching on the mode in which whole rows are
  // accepted for each pass, and 1 otherwise. The row pointers must stay valid through all passes.
  int passes = png_set_interlace_handling(png_ptr);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 i = 0; i < png_ptr->height; ++i) png_write_row(png_ptr, image[i]);
}

void png_write_png(png_structp png_ptr, png_infop info_ptr, int transforms, png_voidp params) {
  (void)params;
  if (!png_ptr || !info_ptr) return;
  // Must come before png_write_info, which checks this setting to invert the tRNS table of a
  // paletted image. It looks at none of the settings made after it.
  if (transforms & PNG_TRANSFORM_INVERT_ALPHA) png_set_invert_alpha(png_ptr);
  png_write_info(png_ptr, info_ptr);
  if (transforms & PNG_TRANSFORM_INVERT_MONO) png_set_invert_mono(png_ptr);
  if ((transforms & PNG_TRANSFORM_SHIFT) && (info_ptr->valid & PNG_INFO_sBIT))
    png_set_shift(png_ptr, &info_ptr->significant_bits);
  if (transforms & PNG_TRANSFORM_PACKING) png_set_packing(png_ptr);
  if (transforms & PNG_TRANSFORM_SWAP_ALPHA) png_set_swap_alpha(png_ptr);
  // If both flags are given, the filler after the colours wins. The value 0 has no effect on
  // writing, where filler is removed and not added.
  if (transforms & PNG_TRANSFORM_STRIP_FILLER_AFTER) png_set_filler(png_ptr, 0, PNG_FILLER_AFTER);
  else if (transforms & PNG_TRANSFORM_STRIP_FILLER_BEFORE) png_set_filler(png_ptr, 0, PNG_FILLER_BEFORE);
  if (transforms & PNG_TRANSFORM_BGR) png_set_bgr(png_ptr);
  if (transforms & PNG_TRANSFORM_SWAP_ENDIAN) png_set_swap(png_ptr);
  if (transforms & PNG_TRANSFORM_PACKSWAP) png_set_packswap(png_ptr);
  // The valid bit says that row_pointers is set. Without it, rows must have been written
  // beforehand or png_write_end raises its error.
  if (info_ptr->valid & PNG_INFO_IDAT) png_write_image(png_ptr, info_ptr->row_pointers);
  png_write_end(png_ptr, info_ptr);
}

/* Write row routines */

void png_do_write_interlace(png_row_infop ri, png_bytep row, int pass) {
  if (pass >= 6) return;
  png_uint_32 width = ri->width;
  int depth = ri->pixel_depth;
  png_uint_32 start = (png_uint_32)png_pass_start[pass], inc = (png_uint_32)png_pass_inc[pass];
  png_uint_32 out = 0;
  if (depth < 8) {
    int per_byte = 8 / depth;
    unsigned mask = (1u << depth) - 1;
    png_byte acc = 0;
    int filled = 0;
    png_bytep dp = row;
    for (png_uint_32 i = start; i < width; i += inc, ++out) {
      // The first pixel of a byte sits in its highest bits. At depth 2, pixel 5 is in byte 1 with
      // shift (4 - 1 - 1) * 2 = 4.
      int shift = (per_byte - 1 - (int)(i % (png_uint_32)per_byte)) * depth;
      unsigned v = (row[i / (png_uint_32)per_byte] >> shift) & mask;
      // Places the pixel in the next free bits from the top. At depth 1 in pass 0, pixels 0 and 8
      // go to bits 7 and 6 of the first byte.
      acc = (png_byte)(acc | (v << (8 - depth * (filled + 1))));
      if (++filled == per_byte) {
        *dp++ = acc;
        acc = 0;
        filled = 0;
      }
    }
    // Stores an incomplete last byte; its unused low bits are zero.
    if (filled) *dp = acc;
  } else {
    png_size_t pixel = (png_size_t)depth >> 3;
    for (png_uint_32 i = start; i < width; i += inc, ++out)
      if (out != i) memmove(row + out * pixel, row + i * pixel, pixel);
  }
  // The same rounding up as in pass_columns. The result may be 0, which png_write_row checks for.
  ri->width = (width + inc - 1 - start) / inc;
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
}

void png_do_pack(png_row_infop ri, png_bytep row, png_uint_32 bit_depth) {
  // Only rows of one 8-bit channel can be packed; others are left as they are.
  if (ri->bit_depth != 8 || ri->channels != 1) return;
  if (bit_depth != 1 && bit_depth != 2 && bit_depth != 4) return;
  int per_byte = 8 / (int)bit_depth;
  unsigned mask = (1u << bit_depth) - 1;
  png_bytep dp = row;
  png_byte acc = 0;
  int filled = 0;
  for (png_uint_32 i = 0; i < ri->width; ++i) {
    // At depth 1 any nonzero byte counts as 1. At depths 2 and 4 only the low bits are kept, so a
    // 5 at depth 2 becomes 1, and the caller must keep the values in range.
    unsigned v = bit_depth == 1 ? (row[i] != 0) : (row[i] & mask);
    // Fills from the top bits down: at depth 2 the bytes 3, 0, 1, 2 become 0xC6.
    acc = (png_byte)(acc | (v << (8 - bit_depth * (unsigned)(filled + 1))));
    if (++filled == per_byte) {
      *dp++ = acc;
      acc = 0;
      filled = 0;
    }
  }
  if (filled) *dp = acc;
  ri->bit_depth = (png_byte)bit_depth;
  ri->pixel_depth = (png_byte)(bit_depth * ri->channels);
  ri->rowbytes = (png_uint_32)ni_rowbytes(ri->pixel_depth, ri->width);
}

/* Moves the significant bits of v to the top of `depth` bits and repeats them downwards. */
static unsigned replicate(unsigned v, int depth, int sig, unsigned right_mask) {
  // A zero or negative count would keep the loop from ending, so the value is returned unchanged.
  // More significant bits than the depth are cut down from the right.
  if (sig <= 0 || sig > depth) return v >> (sig > depth ? sig - depth : 0);
  unsigned out = 0;
  // With 5 significant bits in 8, the value 10110 gives 10110000 from j = 3 and 101 from j = -2,
  // together 10110101. The full range is covered this way: all ones stay all ones.
  for (int j = depth - sig; j > -sig; j -= sig) out |= j > 0 ? v << j : (v >> -j) & right_mask;
  return out & ((1u << depth) - 1);
}

void png_do_shift(png_row_infop ri, png_bytep row, png_color_8p bit_depth) {
  // Palette indexes are not intensities and must not be scaled.
  if (ri->color_type == PNG_COLOR_TYPE_PALETTE) return;
  int sig[4], channels = 0;
  if (ri->color_type & PNG_COLOR_MASK_COLOR) {
    sig[channels++] = bit_depth->red;
    sig[channels++] = bit_depth->green;
    sig[channels++] = bit_depth->blue;
  } else {
    sig[channels++] = bit_depth->gray;
  }
  if (ri->color_type & PNG_COLOR_MASK_ALPHA) sig[channels++] = bit_depth->alpha;
  int depth = ri->bit_depth;
  if (depth < 8) {
    int s = sig[0];
    /* a zero shift would never end its replication, and leaves the samples as they are */
    if (s <= 0) return;
    // Samples below 8 bits are handled a whole byte at a time, and the mask stops right-shifted
    // bits from entering the next sample. At depth 4 with 3 bits, 0x53 gives 0xA6 from the left
    // shift and 0x14 & 0x11 = 0x10 from the right, together 0xB6: 101 became 1011 and 011 became
    // 0110.
    unsigned right_mask = (s == 1 && depth == 2) ? 0x55 : (s == 3 && depth == 4) ? 0x11 : 0xff;
    for (png_uint_32 i = 0; i < ri->rowbytes; ++i) {
      unsigned v = row[i], out = 0;
      for (int j = depth - s; j > -s; j -= s) out |= j > 0 ? v << j : (v >> -j) & right_mask;
      if (s > depth) out = v >> (s - depth);
      row[i] = (png_byte)out;
    }
    return;
  }
  size_t n = (size_t)ri->width * ri->channels;
  for (size_t i = 0; i < n; ++i) {
    // The samples of a pixel follow one another, so the remainder picks the channel's own bit
    // count. A count of zero leaves that channel unchanged.
    int s = sig[i % (size_t)channels];
    if (s <= 0) continue;
    if (depth == 8) {
      row[i] = (png_byte)replicate(row[i], 8, s, 0xff);
    } else {
      // Reads the high byte first, the order of the file, so any byte swapping must already have
      // been done.
      unsigned v = ((unsigned)row[2 * i] << 8) | row[2 * i + 1];
      v = replicate(v, 16, s, 0xffff);
      row[2 * i] = (png_byte)(v >> 8);
      row[2 * i + 1] = (png_byte)v;
    }
  }
}

void png_do_write_swap_alpha(png_row_infop ri, png_bytep row) {
  // A result of 0 means that this layout has no alpha to move.
  size_t sample = ri->bit_depth / 8, pixel = ni_alpha_pixel_bytes(ri);
  if (pixel == 0) return;
  for (png_uint_32 i = 0; i < ri->width; ++i) {
    png_bytep p = row + i * pixel;
    png_byte a[2];
    // Moves alpha from the front of the pixel to the end, so A R G B becomes R G B A. Source and
    // target overlap, hence memmove; the two-byte buffer is enough for a 16-bit sample.
    memcpy(a, p, sample);
    memmove(p, p + sample, pixel - sample);
    memcpy(p + pixel - sample, a, sample);
  }
}

// Inverting alpha undoes itself, so reading and writing can share one routine.
void png_do_write_invert_alpha(png_row_infop ri, png_bytep row) { png_do_read_invert_alpha(ri, row); }

void png_do_write_intrapixel(png_row_infop ri, png_bytep row) {
  size_t pixel;
  if (ri->color_type == PNG_COLOR_TYPE_RGB) pixel = 3;
  else if (ri->color_type == PNG_COLOR_TYPE_RGB_ALPHA) pixel = 4;
  else return;
  if (ri->bit_depth == 8) {
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      // Stores red and blue as differences from green, modulo 256: red 10 with green 20 becomes
      // 246. Green stays as it is, so a reader can add it back.
      p[0] = (png_byte)(p[0] - p[1]);
      p[2] = (png_byte)(p[2] - p[1]);
    }
  } else if (ri->bit_depth == 16) {
    pixel *= 2;
    for (png_uint_32 i = 0; i < ri->width; ++i) {
      png_bytep p = row + i * pixel;
      unsigned g = ((unsigned)p[2] << 8) | p[3];
      // The 16-bit case works on values with the high byte first, and the mask keeps the
      // difference modulo 65536.
      unsigned r = ((((unsigned)p[0] << 8) | p[1]) - g) & 0xffff;
      unsigned b = ((((unsigned)p[4] << 8) | p[5]) - g) & 0xffff;
      p[0] = (png_byte)(r >> 8);
      p[1] = (png_byte)r;
      p[4] = (png_byte)(b >> 8);
      p[5] = (png_byte)b;
    }
  }
}

// Brings the caller's layout into the file's layout, in place. The steps update row_info as they
// change the row and later steps rely on it, so the order matters.
void png_do_write_transformations(png_structp png_ptr) {
  png_row_infop ri = &png_ptr->row_info;
  png_bytep row = png_ptr->row_buffer + 1;
  png_uint_32 tr = png_ptr->transformations;
  // The application's function runs first and sees the pixels in the caller's own layout.
  if ((tr & TR_USER_TRANSFORM) && png_ptr->write_user_transform_fn) png_ptr->write_user_transform_fn(png_ptr, ri, row);
  if (tr & TR_FILLER) png_do_strip_filler(ri, row, png_ptr->flags & ~FL_STRIP_ALPHA);
  // Reorders pixels in bytes that the caller packed. It comes before png_do_pack, whose output
  // already has the first pixel in the highest bits.
  if (tr & TR_PACKSWAP) png_do_packswap(ri, row);
  if (tr & TR_PACK) png_do_pack(ri, row, png_ptr->bit_depth);
  // Must come before png_do_shift, which reads 16-bit samples with the high byte first.
  if (tr & TR_SWAP_BYTES) png_do_swap(ri, row);
  if (tr & TR_SHIFT) png_do_shift(ri, row, &png_ptr->shift);
  // Alpha goes to the end of the pixel before the colours are reordered, so A B G R becomes B G R
  // A here and R G B A after png_do_bgr.
  if (tr & TR_SWAP_ALPHA) png_do_write_swap_alpha(ri, row);
  if (tr & TR_INVERT_ALPHA) png_do_write_invert_alpha(ri, row);
  if (tr & TR_BGR) png_do_bgr(ri, row);
  if (tr & TR_INVERT_MONO) png_do_invert(ri, row);
}
