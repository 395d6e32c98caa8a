/* netimagecompat: the further functions and data that the compatibility build of netimage exports beside
 * netimage.h: chunk handlers and writers, row routines, progressive steps and the chunk-name texts. */
#ifndef NETIMAGECOMPAT_H
#define NETIMAGECOMPAT_H

#include "netimage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Carries deflated or plain text from png_text_compress to png_write_compressed_data_out. Two
   steps are needed because a PNG chunk states its length before its data, so the compressed size
   must be known before the first byte goes out. Both functions take the record by pointer, so the
   caller owns it and must leave it untouched between them. */
typedef struct compressed_text {
  /* Text stored without compression is passed along here by reference, so the caller's string must
     stay alive until the output step. */
  png_charp input;
  png_size_t input_len;
  /* Count of used entries in output_ptr, while max_output_ptr is the allocated capacity; the count
     must not pass the capacity without first growing the array. */
  int num_output_ptr;
  int max_output_ptr;
  png_charpp output_ptr;
} compressed_text;

/* Chunk names and the signature. */
NETIMAGE_EXPORT extern const png_byte png_IHDR[5], png_IDAT[5], png_IEND[5], png_PLTE[5], png_bKGD[5], png_cHRM[5],
    png_gAMA[5], png_hIST[5], png_iCCP[5], png_iTXt[5], png_oFFs[5], png_pCAL[5], png_sCAL[5], png_pHYs[5], png_sBIT[5],
    png_sPLT[5], png_sRGB[5], png_tEXt[5], png_tIME[5], png_tRNS[5], png_zTXt[5];
/* Eight raw bytes with no terminating zero, so compare by length and not as a string. The chunk
   names above have five bytes, four letters and a zero, yet a chunk in the stream carries just the
   four. */
NETIMAGE_EXPORT extern const png_byte png_sig[8];
/* Adam7 tables, indexed by pass 0 to 6. A pass holds (width + inc - 1 - start) / inc columns: with
   start 4 and inc 8, width 5 gives 8 / 8 = 1 column, but width 4 gives 7 / 8 = 0, so narrow images
   have empty passes that must be skipped. */
NETIMAGE_EXPORT extern const int png_pass_start[7], png_pass_inc[7], png_pass_ystart[7], png_pass_yinc[7],
    png_pass_mask[7], png_pass_dsp_mask[7];
NETIMAGE_EXPORT extern const png_uint_16 png_gamma_shift[9];

/* Records and memory */
NETIMAGE_EXPORT void png_read_init(png_structp png_ptr);
/* The version text and the two sizes describe the caller's view of the records, letting a mismatch
   with the library's own layout be detected. */
NETIMAGE_EXPORT void png_read_init_2(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                                     png_size_t png_info_size);
/* Takes the address of the caller's pointer because the record may be replaced by a larger one;
   reread the pointer afterwards and drop older copies. */
NETIMAGE_EXPORT void png_read_init_3(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size);
NETIMAGE_EXPORT void png_write_init(png_structp png_ptr);
NETIMAGE_EXPORT void png_write_init_2(png_structp png_ptr, png_const_charp user_png_ver, png_size_t png_struct_size,
                                      png_size_t png_info_size);
NETIMAGE_EXPORT void png_write_init_3(png_structpp ptr_ptr, png_const_charp user_png_ver, png_size_t png_struct_size);
NETIMAGE_EXPORT png_voidp png_create_struct(int type);
/* Memory obtained through malloc_fn has to go back through png_destroy_struct_2 with the matching
   free_fn and the same mem_ptr. */
NETIMAGE_EXPORT png_voidp png_create_struct_2(int type, png_malloc_fn malloc_fn, png_voidp mem_ptr);
NETIMAGE_EXPORT void png_destroy_struct(png_voidp struct_ptr);
NETIMAGE_EXPORT void png_destroy_struct_2(png_voidp struct_ptr, png_free_fn free_fn, png_voidp mem_ptr);
/* Has the shape of zlib's allocation callback, with the png record as the opaque argument. The
   request is items times size, and two 32-bit factors can overflow a 32-bit product: 65536 * 65536
   wraps to 0. */
NETIMAGE_EXPORT void *png_zalloc(void *png_ptr, uint32_t items, uint32_t size);
NETIMAGE_EXPORT void png_zfree(void *png_ptr, void *ptr);
NETIMAGE_EXPORT void png_info_destroy(png_structp png_ptr, png_infop info_ptr);
/* Releases what the records hold. The pointers arrive by value, so the caller's own variables keep
   their old values after the call. */
NETIMAGE_EXPORT void png_read_destroy(png_structp png_ptr, png_infop info_ptr, png_infop end_info_ptr);
NETIMAGE_EXPORT void png_write_destroy(png_structp png_ptr);
/* Reports failure through its return value, so the caller must test it and can still release its
   own temporary text before raising an error. */
NETIMAGE_EXPORT int png_set_text_2(png_structp png_ptr, png_infop info_ptr, png_textp text_ptr, int num_text);
/* Coordinates are scaled by 100000, so 0.3127 is passed as 31270. A pair x, y is plausible when x
   + y does not exceed 100000; a zero result means the set should not be used. */
NETIMAGE_EXPORT int png_check_cHRM_fixed(png_structp png_ptr, png_fixed_point white_x, png_fixed_point white_y,
                                         png_fixed_point red_x, png_fixed_point red_y, png_fixed_point green_x,
                                         png_fixed_point green_y, png_fixed_point blue_x, png_fixed_point blue_y);
/* Splits the full product into two 32-bit halves so that large products can be compared without
   overflow. 100000 * 100000 = 10000000000 gives high 2 and low 1410065408. */
NETIMAGE_EXPORT void png_64bit_product(long v1, long v2, unsigned long *hi_product, unsigned long *lo_product);

/* I/O */
NETIMAGE_EXPORT void png_read_data(png_structp png_ptr, png_bytep data, png_size_t length);
NETIMAGE_EXPORT void png_default_read_data(png_structp png_ptr, png_bytep data, png_size_t length);
NETIMAGE_EXPORT void png_write_data(png_structp png_ptr, png_bytep data, png_size_t length);
NETIMAGE_EXPORT void png_default_write_data(png_structp png_ptr, png_bytep data, png_size_t length);
NETIMAGE_EXPORT void png_flush(png_structp png_ptr);
NETIMAGE_EXPORT void png_default_flush(png_structp png_ptr);

/* Chunk reading */
NETIMAGE_EXPORT png_uint_32 png_read_chunk_header(png_structp png_ptr);
NETIMAGE_EXPORT void png_check_chunk_name(png_structp png_ptr, png_bytep chunk_name);
/* Adds the bytes read to the running CRC. Chunk data fetched directly with png_read_data would
   miss that sum and make the check in png_crc_finish fail. */
NETIMAGE_EXPORT void png_crc_read(png_structp png_ptr, png_bytep buf, png_size_t length);
/* Reads past the skip bytes of chunk data still unread, then checks the stored CRC. With a 20-byte
   chunk of which 12 were read, skip is 8; a wrong count leaves the stream out of step for the next
   header. A nonzero result tells the handler to discard the chunk. */
NETIMAGE_EXPORT int png_crc_finish(png_structp png_ptr, png_uint_32 skip);
NETIMAGE_EXPORT int png_crc_error(png_structp png_ptr);
/* There is no data argument, so the chunk must already be held by png_ptr. The first prefix_size
   bytes stay uncompressed in front of the expanded data: for a zTXt keyword "Title" that is 5
   letters, a zero and the method byte, 7 in all. The resulting size comes back through newlength. */
NETIMAGE_EXPORT void png_decompress_chunk(png_structp png_ptr, int comp_type, png_size_t chunklength,
                                          png_size_t prefix_size, png_size_t *newlength);
/* Handlers share this signature and run after the chunk header is read, with length counting data
   bytes without the CRC. Each has to consume its data and CRC even when it rejects the content, or
   the next header is read from the wrong place. IHDR comes first and holds 13 bytes. */
NETIMAGE_EXPORT void png_handle_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
/* Entries take three bytes, so a valid length is a multiple of 3 and at most 768. */
NETIMAGE_EXPORT void png_handle_PLTE(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_IEND(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_gAMA(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_sBIT(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_cHRM(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_sRGB(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_iCCP(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_sPLT(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
/* The meaning depends on the color type: alpha values per palette entry, or one transparent gray
   or RGB sample. For palette images PLTE must therefore come first. */
NETIMAGE_EXPORT void png_handle_tRNS(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_bKGD(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_oFFs(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_pCAL(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_sCAL(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_tIME(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_tEXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_handle_zTXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
/* An uppercase first letter marks a chunk as critical; such a chunk cannot be silently passed over
   when it is not understood. */
NETIMAGE_EXPORT void png_handle_unknown(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
/* Undoes the filter in place. prev_row must be the already unfiltered row above in the same pass,
   zeros for the first one. Sums wrap modulo 256: with Up, a stored 250 under a 10 gives 260, kept
   as 4. */
NETIMAGE_EXPORT void png_read_filter_row(png_structp png_ptr, png_row_infop row_info, png_bytep row, png_bytep prev_row,
                                         int filter);
NETIMAGE_EXPORT void png_do_read_interlace(png_structp png_ptr);
/* The mask selects pixels in each group of eight, the top bit standing for the leftmost; 0xff
   takes the whole row. */
NETIMAGE_EXPORT void png_combine_row(png_structp png_ptr, png_bytep row, int mask);
NETIMAGE_EXPORT void png_read_start_row(png_structp png_ptr);
NETIMAGE_EXPORT void png_read_finish_row(png_structp png_ptr);

/* Read transformations, gamma and background */
NETIMAGE_EXPORT void png_init_read_transformations(png_structp png_ptr);
/* Updates info_ptr to describe rows as they look after the transformations, so row buffers should
   be sized from it afterwards. */
NETIMAGE_EXPORT void png_read_transform_info(png_structp png_ptr, png_infop info_ptr);
/* Order matters here: the row routines below read the layout in row_info and those that change the
   depth or channels update it for the next one. */
NETIMAGE_EXPORT void png_do_read_transformations(png_structp png_ptr);
NETIMAGE_EXPORT void png_build_gamma_table(png_structp png_ptr);
/* Widens the row in place, so the buffer needs room for the result: eight 1-bit pixels grow from 1
   byte to 24, or 32 with alpha. Entries at or beyond num_trans are opaque. */
NETIMAGE_EXPORT void png_do_expand_palette(png_row_infop row_info, png_bytep row, png_colorp palette, png_bytep trans,
                                           int num_trans);
NETIMAGE_EXPORT void png_do_expand(png_row_infop row_info, png_bytep row, png_color_16p trans_value);
NETIMAGE_EXPORT void png_do_strip_filler(png_row_infop row_info, png_bytep row, png_uint_32 flags);
/* A nonzero result reports that some pixel had unequal red, green and blue, meaning color was
   lost. */
NETIMAGE_EXPORT int png_do_rgb_to_gray(png_structp png_ptr, png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_gray_to_rgb(png_row_infop row_info, png_bytep row);
/* Blending is done on linear values, hence separate tables into and out of linear light, and
   background_1 as the linear form of background. Fully transparent pixels take background, fully
   opaque ones need just the plain gamma table. */
NETIMAGE_EXPORT void png_do_background(png_row_infop row_info, png_bytep row, png_color_16p trans_values,
                                       png_color_16p background, png_color_16p background_1, png_bytep gamma_table,
                                       png_bytep gamma_from_1, png_bytep gamma_to_1, png_uint_16pp gamma_16,
                                       png_uint_16pp gamma_16_from_1, png_uint_16pp gamma_16_to_1, int gamma_shift);
NETIMAGE_EXPORT void png_do_gamma(png_row_infop row_info, png_bytep row, png_bytep gamma_table,
                                  png_uint_16pp gamma_16_table, int gamma_shift);
/* Reduces 16-bit samples by keeping the high byte, so 0x12FF becomes 0x12 without rounding. */
NETIMAGE_EXPORT void png_do_chop(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_dither(png_row_infop row_info, png_bytep row, png_bytep palette_lookup,
                                   png_bytep dither_lookup);
NETIMAGE_EXPORT void png_do_invert(png_row_infop row_info, png_bytep row);
/* Shifts samples down to their significant bits: with 5 significant bits in an 8-bit sample, the
   shift is 3. */
NETIMAGE_EXPORT void png_do_unshift(png_row_infop row_info, png_bytep row, png_color_8p sig_bits);
NETIMAGE_EXPORT void png_do_unpack(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_bgr(png_row_infop row_info, png_bytep row);
/* Reverses pixel order inside a byte, which matters for depths below 8; png_do_swap instead
   exchanges the two bytes of 16-bit samples. */
NETIMAGE_EXPORT void png_do_packswap(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_read_filler(png_row_infop row_info, png_bytep row, png_uint_32 filler, png_uint_32 flags);
NETIMAGE_EXPORT void png_do_read_invert_alpha(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_read_swap_alpha(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_swap(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_read_intrapixel(png_row_infop row_info, png_bytep row);

/* Chunk writing and the writer */
NETIMAGE_EXPORT void png_write_sig(png_structp png_ptr);
NETIMAGE_EXPORT void png_write_IHDR(png_structp png_ptr, png_uint_32 width, png_uint_32 height, int bit_depth,
                                    int color_type, int compression_method, int filter_method, int interlace_method);
NETIMAGE_EXPORT void png_write_PLTE(png_structp png_ptr, png_colorp palette, png_uint_32 num_pal);
NETIMAGE_EXPORT void png_write_IDAT(png_structp png_ptr, png_bytep data, png_size_t length);
NETIMAGE_EXPORT void png_write_IEND(png_structp png_ptr);
NETIMAGE_EXPORT void png_write_gAMA(png_structp png_ptr, double file_gamma);
/* Takes gamma scaled by 100000, so 0.45455 is 45455. */
NETIMAGE_EXPORT void png_write_gAMA_fixed(png_structp png_ptr, png_fixed_point file_gamma);
NETIMAGE_EXPORT void png_write_sBIT(png_structp png_ptr, png_color_8p sbit, int color_type);
NETIMAGE_EXPORT void png_write_cHRM(png_structp png_ptr, double white_x, double white_y, double red_x, double red_y,
                                    double green_x, double green_y, double blue_x, double blue_y);
NETIMAGE_EXPORT void png_write_cHRM_fixed(png_structp png_ptr, png_fixed_point white_x, png_fixed_point white_y,
                                          png_fixed_point red_x, png_fixed_point red_y, png_fixed_point green_x,
                                          png_fixed_point green_y, png_fixed_point blue_x, png_fixed_point blue_y);
NETIMAGE_EXPORT void png_write_sRGB(png_structp png_ptr, int intent);
NETIMAGE_EXPORT void png_write_iCCP(png_structp png_ptr, png_charp name, int compression_type, png_charp profile,
                                    int proflen);
NETIMAGE_EXPORT void png_write_sPLT(png_structp png_ptr, png_sPLT_tp palette);
NETIMAGE_EXPORT void png_write_tRNS(png_structp png_ptr, png_bytep trans, png_color_16p values, int number,
                                    int color_type);
NETIMAGE_EXPORT void png_write_bKGD(png_structp png_ptr, png_color_16p values, int color_type);
NETIMAGE_EXPORT void png_write_hIST(png_structp png_ptr, png_uint_16p hist, int num_hist);
NETIMAGE_EXPORT void png_write_tEXt(png_structp png_ptr, png_charp key, png_charp text, png_size_t text_len);
NETIMAGE_EXPORT void png_write_zTXt(png_structp png_ptr, png_charp key, png_charp text, png_size_t text_len,
                                    int compression);
NETIMAGE_EXPORT void png_write_oFFs(png_structp png_ptr, png_int_32 x_offset, png_int_32 y_offset, int unit_type);
NETIMAGE_EXPORT void png_write_pCAL(png_structp png_ptr, png_charp purpose, png_int_32 X0, png_int_32 X1, int type,
                                    int nparams, png_charp units, png_charpp params);
NETIMAGE_EXPORT void png_write_sCAL(png_structp png_ptr, int unit, double width, double height);
NETIMAGE_EXPORT void png_write_pHYs(png_structp png_ptr, png_uint_32 x_pixels_per_unit, png_uint_32 y_pixels_per_unit,
                                    int unit_type);
NETIMAGE_EXPORT void png_write_tIME(png_structp png_ptr, png_timep mod_time);
/* Returns the usable keyword length, 1 to 79, or 0 when none remains. The cleaned copy comes back
   through new_key and the caller must free it. */
NETIMAGE_EXPORT png_size_t png_check_keyword(png_structp png_ptr, png_charp key, png_charpp new_key);
/* Returns the number of bytes the text will occupy, which the caller adds to the chunk length
   before writing the header. */
NETIMAGE_EXPORT int png_text_compress(png_structp png_ptr, png_charp text, png_size_t text_len, int compression,
                                      compressed_text *comp);
/* Call after the chunk header and keyword are written, with the record that png_text_compress
   filled. */
NETIMAGE_EXPORT void png_write_compressed_data_out(png_structp png_ptr, compressed_text *comp);
NETIMAGE_EXPORT void png_write_start_row(png_structp png_ptr);
NETIMAGE_EXPORT void png_write_finish_row(png_structp png_ptr);
NETIMAGE_EXPORT void png_do_write_interlace(png_row_infop row_info, png_bytep row, int pass);
NETIMAGE_EXPORT void png_do_write_transformations(png_structp png_ptr);
NETIMAGE_EXPORT void png_write_find_filter(png_structp png_ptr, png_row_infop row_info);
/* The row starts with its filter-type byte, so its length is one more than the pixel bytes. */
NETIMAGE_EXPORT void png_write_filtered_row(png_structp png_ptr, png_bytep filtered_row);
NETIMAGE_EXPORT void png_do_pack(png_row_infop row_info, png_bytep row, png_uint_32 bit_depth);
NETIMAGE_EXPORT void png_do_shift(png_row_infop row_info, png_bytep row, png_color_8p bit_depth);
NETIMAGE_EXPORT void png_do_write_swap_alpha(png_row_infop row_info, png_bytep row);
NETIMAGE_EXPORT void png_do_write_invert_alpha(png_row_infop row_info, png_bytep row);
/* Subtracts green from red and blue modulo 256; png_do_read_intrapixel adds it back. */
NETIMAGE_EXPORT void png_do_write_intrapixel(png_row_infop row_info, png_bytep row);

/* Progressive steps */
NETIMAGE_EXPORT void png_process_some_data(png_structp png_ptr, png_infop info_ptr);
/* Input may stop at any byte, so the signature can arrive over several calls and progress is kept
   in png_ptr. */
NETIMAGE_EXPORT void png_push_read_sig(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_push_read_chunk(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_push_read_IDAT(png_structp png_ptr);
NETIMAGE_EXPORT void png_process_IDAT_data(png_structp png_ptr, png_bytep buffer, png_size_t buffer_length);
NETIMAGE_EXPORT void png_push_process_row(png_structp png_ptr);
NETIMAGE_EXPORT void png_read_push_finish_row(png_structp png_ptr);
NETIMAGE_EXPORT void png_push_crc_skip(png_structp png_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_push_crc_finish(png_structp png_ptr);
/* Serves reads from bytes saved earlier before taking from the current buffer, which keeps the
   stream in order. */
NETIMAGE_EXPORT void png_push_fill_buffer(png_structp png_ptr, png_bytep buffer, png_size_t length);
/* Keeps unconsumed input for the next call, since the application's buffer is not retained;
   png_push_restore_buffer then attaches the new data behind it. */
NETIMAGE_EXPORT void png_push_save_buffer(png_structp png_ptr);
NETIMAGE_EXPORT void png_push_restore_buffer(png_structp png_ptr, png_bytep buffer, png_size_t buffer_length);
NETIMAGE_EXPORT void png_push_handle_tEXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_push_handle_zTXt(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_push_read_tEXt(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_push_read_zTXt(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_push_handle_unknown(png_structp png_ptr, png_infop info_ptr, png_uint_32 length);
NETIMAGE_EXPORT void png_push_have_info(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_push_have_end(png_structp png_ptr, png_infop info_ptr);
/* Hands a row to the application's callback. For interlaced images the row may cover just some
   pixels and has to be merged with earlier passes. */
NETIMAGE_EXPORT void png_push_have_row(png_structp png_ptr, png_bytep row);

#ifdef __cplusplus
}
#endif

#endif
