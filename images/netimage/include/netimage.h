/* netimage: the PNG codec. Sequential and progressive reading with row transformations, gamma and
 * background handling, and writing with row filters, interlacing and compressed text. Errors return by
 * longjmp to the jump buffer at the head of png_struct; arm it with setjmp(png_jmpbuf(png_ptr)). */
#ifndef NETIMAGE_H
#define NETIMAGE_H

#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "netimage_export.h"
#include "squeeze.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callers pass this to the create functions, so the library can compare the header they were built
   with against itself. */
#define PNG_LIBPNG_VER_STRING "1.2.40"
/* The same version as a number, major * 10000 + minor * 100 + release: 10000 + 200 + 40. */
#define PNG_LIBPNG_VER 10240

typedef uint8_t png_byte;
typedef uint16_t png_uint_16;
typedef int16_t png_int_16;
typedef uint32_t png_uint_32;
typedef int32_t png_int_32;
typedef size_t png_size_t;
/* A real number times 100000, so a gamma of 0.45455 is held as 45455. */
typedef int32_t png_fixed_point;
typedef png_byte *png_bytep;
typedef png_byte **png_bytepp;
typedef const png_byte *png_const_bytep;
typedef png_uint_16 *png_uint_16p;
typedef png_uint_16 **png_uint_16pp;
typedef char *png_charp;
typedef char **png_charpp;
typedef const char *png_const_charp;
typedef void *png_voidp;
typedef double *png_doublep;
typedef png_uint_32 *png_uint_32p;
typedef png_int_32 *png_int_32p;
typedef int *png_intp;

/* Three single bytes with no padding, the same layout as an entry of a PLTE chunk. */
typedef struct png_color {
  png_byte red, green, blue;
} png_color;
typedef png_color *png_colorp;
typedef png_color **png_colorpp;

/* Counts of significant bits per channel, not colours. An image made from 5-6-5 pixels has red 5,
   green 6 and blue 5; gray images use the gray field. */
typedef struct png_color_8 {
  png_byte red, green, blue, gray, alpha;
} png_color_8;
typedef png_color_8 *png_color_8p;
typedef png_color_8 **png_color_8pp;

/* Which fields count depends on the colour type: index for palette images, gray for gray ones, and
   red, green and blue for the rest. */
typedef struct png_color_16 {
  png_byte index;
  png_uint_16 red, green, blue, gray;
} png_color_16;
typedef png_color_16 *png_color_16p;
typedef png_color_16 **png_color_16pp;

typedef struct png_time {
  /* The full year, such as 2024, unlike struct tm, which counts from 1900. */
  png_uint_16 year;
  /* month runs from 1 to 12, and second may reach 60 for a leap second. */
  png_byte month, day, hour, minute, second;
} png_time;
typedef png_time *png_timep;
typedef png_time **png_timepp;

/* Describes one row as it stands between transformations, so a step that changes the layout has to
   update it for the next. Rows round up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. */
typedef struct png_row_info {
  png_uint_32 width;
  png_uint_32 rowbytes;
  png_byte color_type;
  png_byte bit_depth;
  png_byte channels;
  /* Bits per pixel, bit_depth times channels: 16-bit RGBA gives 64. */
  png_byte pixel_depth;
} png_row_info;
typedef png_row_info *png_row_infop;

typedef struct png_unknown_chunk {
  /* Four letters and a terminating zero. */
  png_byte name[5];
  png_byte *data;
  png_size_t size;
  /* Holds PNG_HAVE_IHDR, PNG_HAVE_PLTE or PNG_AFTER_IDAT, so that a writer can put the chunk back
     in the same part of the file. */
  png_byte location;
} png_unknown_chunk;
typedef png_unknown_chunk *png_unknown_chunkp;
typedef png_unknown_chunk **png_unknown_chunkpp;

typedef struct png_text {
  int compression; /* -1 tEXt, 0 zTXt; -2 and -3 mark entries already written */
  png_charp key;
  png_charp text;
  png_size_t text_length;
} png_text;
typedef png_text *png_textp;
typedef png_text **png_textpp;

typedef struct png_sPLT_entry {
  /* Wide enough for 16-bit samples; a palette of depth 8 uses the same fields with values up to
     255. */
  png_uint_16 red, green, blue, alpha, frequency;
} png_sPLT_entry;
typedef png_sPLT_entry *png_sPLT_entryp;

typedef struct png_sPLT_t {
  png_charp name;
  /* Sample size in the file, 8 or 16. frequency takes two bytes there in both cases. */
  png_byte depth;
  png_sPLT_entryp entries;
  png_int_32 nentries;
} png_sPLT_t;
typedef png_sPLT_t *png_sPLT_tp;
typedef png_sPLT_t **png_sPLT_tpp;

/* Declared ahead of its definition because the callback types below take pointers to it. */
typedef struct png_struct_def png_struct;
typedef png_struct *png_structp;
typedef png_struct **png_structpp;
typedef struct png_info_struct png_info;
typedef png_info *png_infop;
typedef png_info **png_infopp;

/* Serves for errors and warnings, with different duties: an error handler must not return, while a
   warning handler returns and the codec carries on. */
typedef void (*png_error_fn)(png_structp, png_const_charp);
/* Has to move exactly the requested number of bytes. There is no return value for a short count,
   so the callback reports one through png_error. */
typedef void (*png_rw_fn)(png_structp, png_bytep, png_size_t);
typedef void (*png_flush_fn)(png_structp);
/* Used as a pair with png_free_fn: memory from one allocator must go back to its own release
   function. */
typedef png_voidp (*png_malloc_fn)(png_structp, png_uint_32);
typedef void (*png_free_fn)(png_structp, png_voidp);
/* Changes the row in place; the row info tells it the current layout. */
typedef void (*png_user_transform_fn)(png_structp, png_row_infop, png_bytep);
typedef void (*png_read_status_fn)(png_structp, png_uint_32, int);
typedef void (*png_write_status_fn)(png_structp, png_uint_32, int);
/* A negative result is an error, 0 leaves the chunk to the normal unknown-chunk handling, and a
   positive one says it was dealt with. */
typedef int (*png_user_chunk_fn)(png_structp, png_unknown_chunkp);
typedef void (*png_progressive_info_fn)(png_structp, png_infop);
typedef void (*png_progressive_end_fn)(png_structp, png_infop);
/* The arguments are the new row, its number and the pass. The row is null when an interlace pass
   does not touch that line. */
typedef void (*png_progressive_row_fn)(png_structp, png_bytep, png_uint_32, int);

/* Colour types, methods and filter masks. */
#define PNG_COLOR_MASK_PALETTE 1
/* Colour types are sums of these masks: RGB with alpha is 2 + 4 = 6, and a palette image is 1 + 2
   = 3. */
#define PNG_COLOR_MASK_COLOR 2
#define PNG_COLOR_MASK_ALPHA 4
#define PNG_COLOR_TYPE_GRAY 0
#define PNG_COLOR_TYPE_PALETTE 3
#define PNG_COLOR_TYPE_RGB 2
#define PNG_COLOR_TYPE_RGB_ALPHA 6
#define PNG_COLOR_TYPE_GRAY_ALPHA 4
#define PNG_COLOR_TYPE_RGBA PNG_COLOR_TYPE_RGB_ALPHA
#define PNG_COLOR_TYPE_GA PNG_COLOR_TYPE_GRAY_ALPHA
#define PNG_COMPRESSION_TYPE_DEFAULT 0
#define PNG_FILTER_TYPE_DEFAULT 0
/* Belongs to MNG streams rather than plain PNG, and needs PNG_FLAG_MNG_FILTER_64 to be permitted. */
#define PNG_INTRAPIXEL_DIFFERENCING 64
#define PNG_INTERLACE_NONE 0
#define PNG_INTERLACE_ADAM7 1
/* The filter masks can be combined, unlike the PNG_FILTER_VALUE_ numbers, which are the filter
   bytes stored in front of rows. A mask is 8 shifted left by the value: Paeth is 8 << 4 = 0x80. */
#define PNG_FILTER_NONE 0x08
#define PNG_FILTER_SUB 0x10
#define PNG_FILTER_UP 0x20
#define PNG_FILTER_AVG 0x40
#define PNG_FILTER_PAETH 0x80
/* The five masks together: 0x08 + 0x10 + 0x20 + 0x40 + 0x80. */
#define PNG_ALL_FILTERS 0xF8
#define PNG_FILTER_VALUE_NONE 0
#define PNG_FILTER_VALUE_SUB 1
#define PNG_FILTER_VALUE_UP 2
#define PNG_FILTER_VALUE_AVG 3
#define PNG_FILTER_VALUE_PAETH 4
#define PNG_FILTER_HEURISTIC_DEFAULT 0
#define PNG_FILTER_HEURISTIC_UNWEIGHTED 1
#define PNG_FILTER_HEURISTIC_WEIGHTED 2
/* The side of the colour samples that gets the extra one: before gives XRGB, after gives RGBX. */
#define PNG_FILLER_BEFORE 0
#define PNG_FILLER_AFTER 1
#define PNG_BACKGROUND_GAMMA_UNKNOWN 0
/* Says which gamma the background colour is in: that of the screen, that of the file, or one
   passed along with it. */
#define PNG_BACKGROUND_GAMMA_SCREEN 1
#define PNG_BACKGROUND_GAMMA_FILE 2
#define PNG_BACKGROUND_GAMMA_UNIQUE 3
#define PNG_CRC_DEFAULT 0
#define PNG_CRC_ERROR_QUIT 1
/* Meant for ancillary chunks; a critical chunk cannot be dropped without losing the image. */
#define PNG_CRC_WARN_DISCARD 2
#define PNG_CRC_WARN_USE 3
#define PNG_CRC_QUIET_USE 4
/* Lets a caller change the action for critical or ancillary chunks and leave the other as it was. */
#define PNG_CRC_NO_CHANGE 5
#define PNG_HANDLE_CHUNK_AS_DEFAULT 0
#define PNG_HANDLE_CHUNK_NEVER 1
#define PNG_HANDLE_CHUNK_IF_SAFE 2
#define PNG_HANDLE_CHUNK_ALWAYS 3
/* Parenthesised so that the minus sign stays with the number in any expression. */
#define PNG_TEXT_COMPRESSION_NONE (-1)
#define PNG_TEXT_COMPRESSION_zTXt 0
/* Permission bits for png_permit_mng_features, which may be combined. */
#define PNG_FLAG_MNG_EMPTY_PLTE 0x01
#define PNG_FLAG_MNG_FILTER_64 0x04
#define PNG_RESOLUTION_UNKNOWN 0
#define PNG_RESOLUTION_METER 1
#define PNG_OFFSET_PIXEL 0
#define PNG_OFFSET_MICROMETER 1
#define PNG_SCALE_METER 1
#define PNG_SCALE_RADIAN 2
#define PNG_sRGB_INTENT_PERCEPTUAL 0
/* Separate bits, also used as the location of an unknown chunk in the file. */
#define PNG_HAVE_IHDR 0x01
#define PNG_HAVE_PLTE 0x02
#define PNG_AFTER_IDAT 0x08

/* Valid bits of png_info. */
#define PNG_INFO_gAMA 0x0001
/* Each chunk kind has a bit of its own, so several can be tested or cleared with one mask. */
#define PNG_INFO_sBIT 0x0002
#define PNG_INFO_cHRM 0x0004
#define PNG_INFO_PLTE 0x0008
#define PNG_INFO_tRNS 0x0010
#define PNG_INFO_bKGD 0x0020
#define PNG_INFO_hIST 0x0040
#define PNG_INFO_pHYs 0x0080
#define PNG_INFO_oFFs 0x0100
#define PNG_INFO_tIME 0x0200
#define PNG_INFO_pCAL 0x0400
#define PNG_INFO_sRGB 0x0800
#define PNG_INFO_iCCP 0x1000
#define PNG_INFO_sPLT 0x2000
#define PNG_INFO_sCAL 0x4000
/* Stands for image rows attached to the info record, not for compressed data kept there. */
#define PNG_INFO_IDAT 0x8000

/* What the library frees (owned_data). */
#define PNG_FREE_HIST 0x0008
#define PNG_FREE_ICCP 0x0010
#define PNG_FREE_SPLT 0x0020
#define PNG_FREE_ROWS 0x0040
#define PNG_FREE_PCAL 0x0080
#define PNG_FREE_SCAL 0x0100
#define PNG_FREE_UNKN 0x0200
#define PNG_FREE_LIST 0x0400
#define PNG_FREE_PLTE 0x1000
#define PNG_FREE_TRNS 0x2000
#define PNG_FREE_TEXT 0x4000
/* Covers the bits above, and works as the mask for releasing everything at once. */
#define PNG_FREE_ALL 0x7fff
/* The kinds that hold several items, text 0x4000, unknown chunks 0x0200 and suggested palettes
   0x0020. For these, png_free_data can pick one item by number. */
#define PNG_FREE_MUL 0x4220
#define PNG_USER_WILL_FREE_DATA 1
#define PNG_DESTROY_WILL_FREE_DATA 1
#define PNG_USER_WILL_FREE_DATA_2 2

/* png_read_png and png_write_png transforms. */
#define PNG_TRANSFORM_IDENTITY 0x0000
/* The transforms from here on are bits to be combined in the transforms argument; 0 asks for rows
   as stored. */
#define PNG_TRANSFORM_STRIP_16 0x0001
#define PNG_TRANSFORM_STRIP_ALPHA 0x0002
#define PNG_TRANSFORM_PACKING 0x0004
#define PNG_TRANSFORM_PACKSWAP 0x0008
#define PNG_TRANSFORM_EXPAND 0x0010
#define PNG_TRANSFORM_INVERT_MONO 0x0020
#define PNG_TRANSFORM_SHIFT 0x0040
#define PNG_TRANSFORM_BGR 0x0080
#define PNG_TRANSFORM_SWAP_ALPHA 0x0100
#define PNG_TRANSFORM_SWAP_ENDIAN 0x0200
#define PNG_TRANSFORM_INVERT_ALPHA 0x0400
#define PNG_TRANSFORM_STRIP_FILLER 0x0800
/* The same bit as PNG_TRANSFORM_STRIP_FILLER, so the plain name means a filler in front. Only the
   after form has its own bit. */
#define PNG_TRANSFORM_STRIP_FILLER_BEFORE 0x0800
#define PNG_TRANSFORM_STRIP_FILLER_AFTER 0x1000

/* Largest chunk or decompressed text the reader allocates unless the caller sets another limit. */
#define PNG_DEFAULT_CHUNK_MALLOC_MAX 8000000u

/* The codec record. Fields are in the documented order; the last block is this library's own. */
struct png_struct_def {
  /* The size of jmp_buf comes from the platform's setjmp.h and moves the fields after it, so
     callers and library must be built against the same definition. */
  jmp_buf jump_buffer;
  png_error_fn error_fn;
  png_error_fn warning_fn;
  png_voidp error_ptr;
  png_rw_fn write_data_fn;
  png_rw_fn read_data_fn;
  /* Handed back by png_get_io_ptr so that callbacks can find their stream. It belongs to the
     caller and must outlive the reading or writing. */
  png_voidp io_ptr;
  png_user_transform_fn read_user_transform_fn;
  png_user_transform_fn write_user_transform_fn;
  png_voidp user_transform_ptr;
  /* Depth and channel count that a user transform leaves behind; 0 means unchanged. */
  png_byte user_transform_depth;
  png_byte user_transform_channels;

  /* Records how far the file has got, which lets the codec reject chunks that come in the wrong
     order. */
  png_uint_32 mode;
  png_uint_32 flags;
  /* The png_set_ requests collect here as bits. Rows go through them in the library's own order,
     whatever the order of the calls. */
  png_uint_32 transformations;

  /* Lives across rows and chunks, because the IDAT chunks of an image together form one compressed
     stream. */
  z_stream_rec zstream;
  /* Staging area for compressed bytes between the stream and the I/O callbacks;
     png_set_compression_buffer_size sets its size. */
  png_bytep zbuffer;
  png_size_t zbuffer_size;
  /* The compression settings from here to compress_strategy are meant to be chosen before writing
     starts, when the stream is set up with them. */
  int compress_level;
  int compress_method;
  int window_bits;
  int memory_level;
  int compress_strategy;

  png_uint_32 width;
  png_uint_32 height;
  /* Smaller than height in an interlaced pass: the first Adam7 pass of an image 1024 high has 128
     rows. */
  png_uint_32 rows_in_pass;
  png_uint_32 caller_row_width;
  png_uint_32 row_bytes;
  png_uint_32 pass_row_bytes;
  png_uint_32 pass_width;
  /* Counts within the current pass and starts again from 0 with the next. */
  png_uint_32 row_number;
  /* The unfiltered row above, which the Up, Average and Paeth filters predict from. It counts as
     zeros at the start of each pass, so it has to be cleared there. */
  png_bytep previous_row;
  /* Starts with the filter byte; the pixels follow it. */
  png_bytep row_buffer;
  /* This and the next three hold the row as filtered in different ways, so that the writer can
     compare them before it sends one. */
  png_bytep sub_row;
  png_bytep up_row;
  png_bytep average_row;
  png_bytep paeth_row;
  png_row_info row_info;

  /* Bytes still unread in the current IDAT chunk. At 0 the reader has to move on to the next chunk
     header. */
  png_uint_32 idat_remaining;
  /* Runs over the chunk's type and data but not its length, as PNG defines it. */
  png_uint_32 crc;
  png_colorp palette;
  /* Needs 16 bits because a full palette has 256 entries, one more than a byte can count. */
  png_uint_16 palette_count;
  /* May be less than palette_count; palette entries past it are fully opaque. */
  png_uint_16 transparency_count;
  png_byte chunk_name[5];
  png_byte interlace_method;
  /* Runs from 0 to 6 for Adam7 and stays 0 without interlacing. */
  png_byte pass;
  png_byte filter_mask;
  png_byte color_type;
  png_byte bit_depth;
  /* Differs from bit_depth when pixels are packed: 1-bit pixels handed over one per byte are 8
     here and 1 in bit_depth. */
  png_byte caller_bit_depth;
  png_byte pixel_depth;
  png_byte channels;
  png_byte caller_channels;
  /* Signature bytes, at most 8, that the caller has already handled, so the codec neither expects
     nor writes them again. */
  png_byte signature_bytes;
  png_uint_16 filler;

  png_byte background_gamma_kind;
  /* Counts only when the kind is PNG_BACKGROUND_GAMMA_UNIQUE. */
  float background_gamma;
  png_color_16 background;
  /* The background in linear light, where partly transparent pixels must be blended for a correct
     result. */
  png_color_16 background_linear;
  png_flush_fn flush_fn;
  /* Rows between automatic flushes, compared with rows_since_flush; 0 turns them off. */
  png_uint_32 flush_interval;
  png_uint_32 rows_since_flush;
  int gamma_shift;
  /* No correction is needed when file and screen gamma multiply to about 1, as 0.45455 * 2.2 does. */
  float file_gamma;
  float screen_gamma;
  /* Goes straight from file to screen values. The next two tables split that step at linear light,
     so blending can take place in between. */
  png_bytep gamma_table;
  png_bytep gamma_from_1;
  png_bytep gamma_to_1;
  /* The 16-bit tables are pointers to pointers, so a lookup takes two steps. */
  png_uint_16pp gamma_16_table;
  png_uint_16pp gamma_16_from_1;
  png_uint_16pp gamma_16_to_1;
  png_color_8 significant_bits;
  png_color_8 shift;
  /* One alpha value per palette entry. Gray and RGB images have no such list and use the single
     key colour in transparent_colour. */
  png_bytep transparency;
  png_color_16 transparent_colour;

  png_read_status_fn read_row_fn;
  png_write_status_fn write_row_fn;

  png_progressive_info_fn info_fn;
  png_progressive_row_fn row_fn;
  /* May be null when the caller has no use for the end of the image. */
  png_progressive_end_fn end_fn;
  /* Moving position inside save_buffer, which keeps bytes from earlier pushes that could not be
     used yet. */
  png_bytep save_buffer_ptr;
  png_bytep save_buffer;
  png_bytep current_buffer_ptr;
  /* The caller's own memory, valid only while png_process_data runs, so unused bytes must be
     copied to save_buffer before it returns. */
  png_bytep current_buffer;
  png_uint_32 push_length;
  png_uint_32 skip_length;
  png_size_t save_buffer_size;
  /* Allocated capacity, as against save_buffer_size, the bytes in use. */
  png_size_t save_buffer_max;
  /* Saved and current bytes together, which tells whether a whole item can be read. */
  png_size_t buffer_size;
  png_size_t current_buffer_size;
  /* The step at which parsing resumes, since a push can end in the middle of a chunk. */
  int process_mode;
  png_size_t current_text_size;
  png_size_t current_text_left;
  png_charp current_text;
  png_charp current_text_ptr;

  png_bytep colour_lookup;
  png_bytep dither_map;
  png_uint_16p histogram;
  png_byte heuristic_method;
  png_byte history_length;
  png_bytep filter_history;
  png_uint_16p history_weights;
  png_uint_16p inverse_history_weights;
  png_uint_16p filter_costs;
  png_uint_16p inverse_filter_costs;
  /* Belongs to the record and is used again by png_convert_to_rfc1123, so a later call overwrites
     the text returned before. */
  png_charp rfc1123_text;
  /* PNG_FREE_ bits for the parts this record must release itself. */
  png_uint_32 owned_data;
  png_voidp user_chunk_ptr;
  png_user_chunk_fn read_user_chunk_fn;
  int keep_list_count;
  /* Five bytes per entry, four for the chunk name and one for how to treat it, so its length is
     keep_list_count * 5. */
  png_bytep keep_list;
  /* Becomes nonzero once a pixel with unequal channels has been turned to gray, which tells the
     caller that colour was lost. */
  png_byte rgb_to_gray_status;
  png_uint_16 gray_red_coeff;
  png_uint_16 gray_green_coeff;
  png_uint_16 gray_blue_coeff;
  png_uint_32 mng_features;
  png_fixed_point file_gamma_fixed;
  png_byte filter_method;
  /* Handed to the allocator callbacks by way of png_get_mem_ptr. */
  png_voidp mem_ptr;
  png_malloc_fn malloc_fn;
  png_free_fn free_fn;
  /* The allocation behind row_buffer, which may point some way into it. This is the pointer to
     release. */
  png_bytep big_row_buffer;
  png_bytep dither_sort;
  /* This and palette_to_index are inverse maps, so a swap of palette entries has to update both. */
  png_bytep index_to_palette;
  png_bytep palette_to_index;
  png_byte compression_method;
  /* An image whose header exceeds these limits is refused, before memory is allocated for its
     rows. */
  png_uint_32 user_width_max;
  png_uint_32 user_height_max;
  png_unknown_chunk unknown_chunk;
  /* Remembered so that a later image can reuse the buffer when it is large enough. */
  png_uint_32 big_row_buffer_size;
  png_uint_32 previous_row_size;
  /* Kept in the record rather than in a local variable, so that it can still be released after an
     error has jumped out of a chunk handler. */
  png_bytep chunk_data;

  /* This library's own bookkeeping. */
  png_size_t chunk_malloc_max; /* largest chunk buffer or decompressed text accepted when reading */
  png_uint_32 output_row_bytes; /* bytes of a transformed row, as announced by png_read_update_info */
  png_uint_16 dither_map_count; /* entries in dither_map */
  png_byte codec_kind; /* 1 reading, 2 writing */
  png_byte info_updated; /* png_read_update_info has rewritten the info record */
};

/* The chunk record. */
struct png_info_struct {
  png_uint_32 width;
  png_uint_32 height;
  /* PNG_INFO_ bits. An optional field means something only while its bit is set. */
  png_uint_32 valid;
  /* Describes the stored row at first and the transformed one after png_read_update_info. */
  png_uint_32 row_bytes;
  png_colorp palette;
  png_uint_16 palette_count;
  png_uint_16 transparency_count;
  png_byte bit_depth;
  png_byte color_type;
  png_byte compression_method;
  png_byte filter_method;
  png_byte interlace_method;
  png_byte channels;
  png_byte pixel_depth;
  png_byte signature[8];
  float gamma;
  png_byte srgb_intent;
  /* Entries in use; text_capacity counts those allocated, so text must grow once the two are
     equal. */
  int text_count;
  int text_capacity;
  png_textp text;
  png_time modification_time;
  png_color_8 significant_bits;
  png_bytep transparency;
  png_color_16 transparent_colour;
  png_color_16 background;
  /* Signed, because an image may lie to the left of or above the page origin. */
  png_int_32 x_offset;
  png_int_32 y_offset;
  png_byte offset_unit;
  png_uint_32 x_pixels_per_unit;
  png_uint_32 y_pixels_per_unit;
  png_byte phys_unit;
  png_uint_16p histogram;
  /* Plain fractions; the fixed versions at the end of the record hold them times 100000. A white x
     of 0.3127 is 31270 there. */
  float white_x, white_y, red_x, red_y, green_x, green_y, blue_x, blue_y;
  png_charp pcal_purpose;
  png_int_32 pcal_x0;
  png_int_32 pcal_x1;
  png_charp pcal_units;
  /* pcal_param_count strings. The chunk stores its parameters as text, and they stay that way
     here. */
  png_charpp pcal_params;
  png_byte pcal_type;
  png_byte pcal_param_count;
  /* Says which arrays go away with the record. The caller remains responsible for those whose bit
     is clear. */
  png_uint_32 owned_data;
  png_unknown_chunkp unknown_chunks;
  png_size_t unknown_chunk_count;
  png_charp iccp_name;
  png_charp iccp_profile;
  /* Needed because a profile is binary and may contain zero bytes. */
  png_uint_32 iccp_length;
  png_byte iccp_compression;
  png_sPLT_tp splt_palettes;
  png_uint_32 splt_palette_count;
  png_byte scal_unit;
  double scal_width;
  double scal_height;
  /* One pointer per image row. PNG_FREE_ROWS in owned_data decides whether the library releases
     them. */
  png_bytepp row_pointers;
  png_fixed_point gamma_fixed;
  png_fixed_point white_x_fixed, white_y_fixed, red_x_fixed, red_y_fixed, green_x_fixed, green_y_fixed, blue_x_fixed,
      blue_y_fixed;
};

/* Names the array inside the record, so png_ptr must not be null. The function that called setjmp
   must still be active when an error occurs; otherwise the jump has nowhere to land. */
#define png_jmpbuf(png_ptr) ((png_ptr)->jump_buffer)

/* Records, errors, memory, CRCs and versions */
NETIMAGE_EXPORT png_structp png_create_read_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                                   png_error_fn error_fn, png_error_fn warn_fn);
/* Takes the allocators at creation, so that they can serve for the record itself as well as for
   what it allocates later. */
NETIMAGE_EXPORT png_structp png_create_read_struct_2(png_const_charp user_png_ver, png_voidp error_ptr,
                                                     png_error_fn error_fn, png_error_fn warn_fn, png_voidp mem_ptr,
                                                     png_malloc_fn malloc_fn, png_free_fn free_fn);
NETIMAGE_EXPORT png_structp png_create_write_struct(png_const_charp user_png_ver, png_voidp error_ptr,
                                                    png_error_fn error_fn, png_error_fn warn_fn);
NETIMAGE_EXPORT png_structp png_create_write_struct_2(png_const_charp user_png_ver, png_voidp error_ptr,
                                                      png_error_fn error_fn, png_error_fn warn_fn, png_voidp mem_ptr,
                                                      png_malloc_fn malloc_fn, png_free_fn free_fn);
/* Does not return to its caller, so code after a call may rely on the failed check having passed. */
NETIMAGE_EXPORT void png_error(png_structp png_ptr, png_const_charp message);
NETIMAGE_EXPORT void png_warning(png_structp png_ptr, png_const_charp message);
/* The chunk forms put the current chunk's name in front of the message. */
NETIMAGE_EXPORT void png_chunk_error(png_structp png_ptr, png_const_charp message);
NETIMAGE_EXPORT void png_chunk_warning(png_structp png_ptr, png_const_charp message);
NETIMAGE_EXPORT void png_set_error_fn(png_structp png_ptr, png_voidp error_ptr, png_error_fn error_fn,
                                      png_error_fn warning_fn);
NETIMAGE_EXPORT png_voidp png_get_error_ptr(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_strip_error_numbers(png_structp png_ptr, png_uint_32 strip_mode);
NETIMAGE_EXPORT png_voidp png_malloc(png_structp png_ptr, png_uint_32 size);
/* Warns and returns null when memory runs out, where png_malloc raises an error; callers must
   check the result. */
NETIMAGE_EXPORT png_voidp png_malloc_warn(png_structp png_ptr, png_uint_32 size);
/* The standard allocator on its own, which a custom malloc_fn can fall back on. */
NETIMAGE_EXPORT png_voidp png_malloc_default(png_structp png_ptr, png_uint_32 size);
NETIMAGE_EXPORT void png_free(png_structp png_ptr, png_voidp ptr);
NETIMAGE_EXPORT void png_free_default(png_structp png_ptr, png_voidp ptr);
NETIMAGE_EXPORT void png_set_mem_fn(png_structp png_ptr, png_voidp mem_ptr, png_malloc_fn malloc_fn,
                                    png_free_fn free_fn);
NETIMAGE_EXPORT png_voidp png_get_mem_ptr(png_structp png_ptr);
NETIMAGE_EXPORT png_voidp png_memcpy_check(png_structp png_ptr, png_voidp s1, png_voidp s2, png_uint_32 size);
NETIMAGE_EXPORT png_voidp png_memset_check(png_structp png_ptr, png_voidp s1, int value, png_uint_32 size);
NETIMAGE_EXPORT void png_reset_crc(png_structp png_ptr);
NETIMAGE_EXPORT void png_calculate_crc(png_structp png_ptr, png_bytep ptr, png_size_t length);
/* Works like memcmp, with 0 for a match. png_check_sig has the opposite sense and returns nonzero
   when the bytes match. */
NETIMAGE_EXPORT int png_sig_cmp(png_bytep sig, png_size_t start, png_size_t num_to_check);
NETIMAGE_EXPORT int png_check_sig(png_bytep sig, int num);
/* For callers that have consumed part of the signature to identify the file; call it before
   png_read_info. */
NETIMAGE_EXPORT void png_set_sig_bytes(png_structp png_ptr, int num_bytes);
NETIMAGE_EXPORT png_uint_32 png_access_version_number(void);
NETIMAGE_EXPORT png_charp png_get_netimage_ver(png_structp png_ptr);
NETIMAGE_EXPORT png_charp png_get_header_ver(png_structp png_ptr);
NETIMAGE_EXPORT png_charp png_get_header_version(png_structp png_ptr);
NETIMAGE_EXPORT png_charp png_get_copyright(png_structp png_ptr);
NETIMAGE_EXPORT int png_mmx_support(void);
NETIMAGE_EXPORT int png_reset_zstream(png_structp png_ptr);
NETIMAGE_EXPORT png_charp png_convert_to_rfc1123(png_structp png_ptr, png_timep ptime);
NETIMAGE_EXPORT extern const char png_netimage_ver[];

/* Info record */
NETIMAGE_EXPORT png_infop png_create_info_struct(png_structp png_ptr);
NETIMAGE_EXPORT void png_destroy_info_struct(png_structp png_ptr, png_infopp info_ptr_ptr);
/* Takes the size the caller was built with and a pointer to its pointer, because a record of
   another size has to be reallocated. */
NETIMAGE_EXPORT void png_info_init_3(png_infopp info_ptr, png_size_t png_info_struct_size);
NETIMAGE_EXPORT void png_info_init(png_infop info_ptr);
/* Changes only who releases the parts named in mask. Memory handed over must come from the
   allocator that matches the releasing side. */
NETIMAGE_EXPORT void png_data_freer(png_structp png_ptr, png_infop info_ptr, int freer, png_uint_32 mask);
/* num picks one item of a kind that holds several; -1 means the whole set. */
NETIMAGE_EXPORT void png_free_data(png_structp png_ptr, png_infop info_ptr, png_uint_32 mask, int num);
/* Call it before the header is read, because that is where the size is checked. */
NETIMAGE_EXPORT void png_set_user_limits(png_structp png_ptr, png_uint_32 user_width_max, png_uint_32 user_height_max);
NETIMAGE_EXPORT void png_set_chunk_malloc_max(png_structp png_ptr, png_size_t max);
NETIMAGE_EXPORT png_size_t png_get_chunk_malloc_max(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_compression_buffer_size(png_structp png_ptr, png_uint_32 size);
NETIMAGE_EXPORT void png_set_read_user_chunk_fn(png_structp png_ptr, png_voidp user_chunk_ptr,
                                                png_user_chunk_fn read_user_chunk_fn);
NETIMAGE_EXPORT png_uint_32 png_permit_mng_features(png_structp png_ptr, png_uint_32 mng_features);
NETIMAGE_EXPORT void png_permit_empty_plte(png_structp png_ptr, int empty_plte_permitted);
NETIMAGE_EXPORT void png_set_asm_flags(png_structp png_ptr, png_uint_32 asm_flags);
NETIMAGE_EXPORT void png_set_mmx_thresholds(png_structp png_ptr, png_byte mmx_bitdepth_threshold,
                                            png_uint_32 mmx_rowbytes_threshold);
/* With num_chunks 0 the setting becomes the default for unknown chunks; otherwise chunk_list holds
   five bytes per name. */
NETIMAGE_EXPORT void png_set_keep_unknown_chunks(png_structp png_ptr, int keep, png_bytep chunk_list, int num_chunks);
NETIMAGE_EXPORT int png_handle_as_unknown(png_structp png_ptr, png_bytep chunk_name);
/* Comes before the other image settings, which depend on its size and colour type. Channels, pixel
   depth and row size are derived here. */
NETIMAGE_EXPORT void png_set_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 width, png_uint_32 height,
                                  int bit_depth, int color_type, int interlace_method, int compression_method,
                                  int filter_method);
NETIMAGE_EXPORT void png_set_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp palette, int num_palette);
/* trans and num_trans serve palette images; trans_values gives the one transparent colour of a
   gray or RGB image. */
NETIMAGE_EXPORT void png_set_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep trans, int num_trans,
                                  png_color_16p trans_values);
/* Needs one count per palette entry, so the palette must be set first. */
NETIMAGE_EXPORT void png_set_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p hist);
NETIMAGE_EXPORT void png_set_gAMA(png_structp png_ptr, png_infop info_ptr, double file_gamma);
NETIMAGE_EXPORT void png_set_gAMA_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point int_gamma);
NETIMAGE_EXPORT void png_set_cHRM(png_structp png_ptr, png_infop info_ptr, double white_x, double white_y, double red_x,
                                  double red_y, double green_x, double green_y, double blue_x, double blue_y);
NETIMAGE_EXPORT void png_set_cHRM_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point white_x,
                                        png_fixed_point white_y, png_fixed_point red_x, png_fixed_point red_y,
                                        png_fixed_point green_x, png_fixed_point green_y, png_fixed_point blue_x,
                                        png_fixed_point blue_y);
NETIMAGE_EXPORT void png_set_sRGB(png_structp png_ptr, png_infop info_ptr, int intent);
/* Also records the gamma and chromaticities that match sRGB, for readers that ignore the sRGB
   chunk. */
NETIMAGE_EXPORT void png_set_sRGB_gAMA_and_cHRM(png_structp png_ptr, png_infop info_ptr, int intent);
NETIMAGE_EXPORT void png_set_iCCP(png_structp png_ptr, png_infop info_ptr, png_charp name, int compression_type,
                                  png_charp profile, png_uint_32 proflen);
/* Adds to the entries already there instead of replacing them. */
NETIMAGE_EXPORT void png_set_text(png_structp png_ptr, png_infop info_ptr, png_textp text_ptr, int num_text);
NETIMAGE_EXPORT void png_set_tIME(png_structp png_ptr, png_infop info_ptr, png_timep mod_time);
NETIMAGE_EXPORT void png_set_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p sig_bit);
NETIMAGE_EXPORT void png_set_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p background);
NETIMAGE_EXPORT void png_set_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32 offset_x, png_int_32 offset_y,
                                  int unit_type);
NETIMAGE_EXPORT void png_set_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 res_x, png_uint_32 res_y,
                                  int unit_type);
NETIMAGE_EXPORT void png_set_sCAL(png_structp png_ptr, png_infop info_ptr, int unit, double width, double height);
NETIMAGE_EXPORT void png_set_pCAL(png_structp png_ptr, png_infop info_ptr, png_charp purpose, png_int_32 X0,
                                  png_int_32 X1, int type, int nparams, png_charp units, png_charpp params);
NETIMAGE_EXPORT void png_set_sPLT(png_structp png_ptr, png_infop info_ptr, png_sPLT_tp entries, int nentries);
NETIMAGE_EXPORT void png_set_unknown_chunks(png_structp png_ptr, png_infop info_ptr, png_unknown_chunkp unknowns,
                                            int num_unknowns);
NETIMAGE_EXPORT void png_set_unknown_chunk_location(png_structp png_ptr, png_infop info_ptr, int chunk, int location);
NETIMAGE_EXPORT void png_set_rows(png_structp png_ptr, png_infop info_ptr, png_bytepp row_pointers);
/* Clears valid bits only, which hides the data without releasing it. */
NETIMAGE_EXPORT void png_set_invalid(png_structp png_ptr, png_infop info_ptr, int mask);
/* Returns the requested bits that are set, so the result is a mask and not simply 0 or 1. */
NETIMAGE_EXPORT png_uint_32 png_get_valid(png_structp png_ptr, png_infop info_ptr, png_uint_32 flag);
/* Ask after png_read_update_info when sizing buffers, otherwise the result leaves out the
   requested transformations. */
NETIMAGE_EXPORT png_uint_32 png_get_rowbytes(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_bytepp png_get_rows(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_image_width(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_image_height(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_bit_depth(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_color_type(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_filter_type(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_interlace_type(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_compression_type(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_byte png_get_channels(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_bytep png_get_signature(png_structp png_ptr, png_infop info_ptr);
/* Gives 0 when the unit is unknown as well as when the chunk is absent. */
NETIMAGE_EXPORT png_uint_32 png_get_x_pixels_per_meter(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_y_pixels_per_meter(png_structp png_ptr, png_infop info_ptr);
/* Gives 0 when the horizontal and vertical densities differ, since no one number then fits. */
NETIMAGE_EXPORT png_uint_32 png_get_pixels_per_meter(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT float png_get_pixel_aspect_ratio(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_int_32 png_get_x_offset_microns(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_int_32 png_get_y_offset_microns(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_int_32 png_get_x_offset_pixels(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_int_32 png_get_y_offset_pixels(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_IHDR(png_structp png_ptr, png_infop info_ptr, png_uint_32 *width,
                                         png_uint_32 *height, int *bit_depth, int *color_type, int *interlace_method,
                                         int *compression_method, int *filter_method);
/* The palette returned points into the info record, so the caller must not release it or use it
   after the record is destroyed. */
NETIMAGE_EXPORT png_uint_32 png_get_PLTE(png_structp png_ptr, png_infop info_ptr, png_colorp *palette,
                                         int *num_palette);
NETIMAGE_EXPORT png_uint_32 png_get_tRNS(png_structp png_ptr, png_infop info_ptr, png_bytep *trans, int *num_trans,
                                         png_color_16p *trans_values);
NETIMAGE_EXPORT png_uint_32 png_get_bKGD(png_structp png_ptr, png_infop info_ptr, png_color_16p *background);
NETIMAGE_EXPORT png_uint_32 png_get_sBIT(png_structp png_ptr, png_infop info_ptr, png_color_8p *sig_bit);
NETIMAGE_EXPORT png_uint_32 png_get_tIME(png_structp png_ptr, png_infop info_ptr, png_timep *mod_time);
NETIMAGE_EXPORT png_uint_32 png_get_hIST(png_structp png_ptr, png_infop info_ptr, png_uint_16p *hist);
NETIMAGE_EXPORT png_uint_32 png_get_gAMA(png_structp png_ptr, png_infop info_ptr, double *file_gamma);
NETIMAGE_EXPORT png_uint_32 png_get_gAMA_fixed(png_structp png_ptr, png_infop info_ptr,
                                               png_fixed_point *int_file_gamma);
NETIMAGE_EXPORT png_uint_32 png_get_cHRM(png_structp png_ptr, png_infop info_ptr, double *white_x, double *white_y,
                                         double *red_x, double *red_y, double *green_x, double *green_y, double *blue_x,
                                         double *blue_y);
NETIMAGE_EXPORT png_uint_32 png_get_cHRM_fixed(png_structp png_ptr, png_infop info_ptr, png_fixed_point *white_x,
                                               png_fixed_point *white_y, png_fixed_point *red_x, png_fixed_point *red_y,
                                               png_fixed_point *green_x, png_fixed_point *green_y,
                                               png_fixed_point *blue_x, png_fixed_point *blue_y);
NETIMAGE_EXPORT png_uint_32 png_get_sRGB(png_structp png_ptr, png_infop info_ptr, int *intent);
NETIMAGE_EXPORT png_uint_32 png_get_iCCP(png_structp png_ptr, png_infop info_ptr, png_charpp name,
                                         int *compression_type, png_charpp profile, png_uint_32 *proflen);
NETIMAGE_EXPORT png_uint_32 png_get_sPLT(png_structp png_ptr, png_infop info_ptr, png_sPLT_tpp entries);
NETIMAGE_EXPORT png_uint_32 png_get_unknown_chunks(png_structp png_ptr, png_infop info_ptr,
                                                   png_unknown_chunkpp entries);
NETIMAGE_EXPORT png_uint_32 png_get_oFFs(png_structp png_ptr, png_infop info_ptr, png_int_32 *offset_x,
                                         png_int_32 *offset_y, int *unit_type);
NETIMAGE_EXPORT png_uint_32 png_get_pHYs(png_structp png_ptr, png_infop info_ptr, png_uint_32 *res_x,
                                         png_uint_32 *res_y, int *unit_type);
NETIMAGE_EXPORT png_uint_32 png_get_pCAL(png_structp png_ptr, png_infop info_ptr, png_charp *purpose, png_int_32 *X0,
                                         png_int_32 *X1, int *type, int *nparams, png_charp *units, png_charpp *params);
NETIMAGE_EXPORT png_uint_32 png_get_sCAL(png_structp png_ptr, png_infop info_ptr, int *unit, double *width,
                                         double *height);
/* Returns the number of entries and points text_ptr at the record's own array. */
NETIMAGE_EXPORT png_uint_32 png_get_text(png_structp png_ptr, png_infop info_ptr, png_textp *text_ptr, int *num_text);
NETIMAGE_EXPORT png_uint_32 png_get_user_width_max(png_structp png_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_user_height_max(png_structp png_ptr);
NETIMAGE_EXPORT png_voidp png_get_user_chunk_ptr(png_structp png_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_compression_buffer_size(png_structp png_ptr);
NETIMAGE_EXPORT png_byte png_get_rgb_to_gray_status(png_structp png_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_asm_flags(png_structp png_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_asm_flagmask(int flag_select);
NETIMAGE_EXPORT png_uint_32 png_get_mmx_flagmask(int flag_select, int *compilerID);
NETIMAGE_EXPORT png_byte png_get_mmx_bitdepth_threshold(png_structp png_ptr);
NETIMAGE_EXPORT png_uint_32 png_get_mmx_rowbytes_threshold(png_structp png_ptr);

/* Sequential reader */
NETIMAGE_EXPORT void png_set_read_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_fn read_data_fn);
/* The stream should be opened in binary mode, and closing it remains the caller's job. */
NETIMAGE_EXPORT void png_init_io(png_structp png_ptr, FILE *fp);
NETIMAGE_EXPORT png_voidp png_get_io_ptr(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_read_status_fn(png_structp png_ptr, png_read_status_fn read_row_fn);
/* Stops at the first IDAT chunk, which leaves the transformation requests to be made before pixels
   are decoded. */
NETIMAGE_EXPORT void png_read_info(png_structp png_ptr, png_infop info_ptr);
/* Call it once, after the last transformation request and before sizing row buffers. */
NETIMAGE_EXPORT void png_read_update_info(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_start_read_image(png_structp png_ptr);
/* For interlaced images, row receives only the pixels of this pass, while display_row has them
   spread over the gaps. Either may be null. */
NETIMAGE_EXPORT void png_read_row(png_structp png_ptr, png_bytep row, png_bytep display_row);
NETIMAGE_EXPORT void png_read_rows(png_structp png_ptr, png_bytepp row, png_bytepp display_row, png_uint_32 num_rows);
/* Needs pointers for the whole height, because interlaced passes return to rows already visited. */
NETIMAGE_EXPORT void png_read_image(png_structp png_ptr, png_bytepp image);
/* Reads on through the end chunk; info_ptr may be null when later chunks are not wanted. */
NETIMAGE_EXPORT void png_read_end(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_read_png(png_structp png_ptr, png_infop info_ptr, int transforms, png_voidp params);
/* Takes the addresses of the pointers so that it can set them to null. */
NETIMAGE_EXPORT void png_destroy_read_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr,
                                             png_infopp end_info_ptr_ptr);

/* Transformation requests */
NETIMAGE_EXPORT void png_set_bgr(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_swap(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_packing(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_packswap(png_structp png_ptr);
/* On reading, scales samples back to their original bits: 255 with 5 significant bits becomes 255
   >> 3 = 31. */
NETIMAGE_EXPORT void png_set_shift(png_structp png_ptr, png_color_8p true_bits);
/* Returns the number of passes the caller must make over the image. */
NETIMAGE_EXPORT int png_set_interlace_handling(png_structp png_ptr);
/* Adds a sample with no meaning of its own, while png_set_add_alpha also marks the result as
   having alpha. */
NETIMAGE_EXPORT void png_set_filler(png_structp png_ptr, png_uint_32 filler, int flags);
NETIMAGE_EXPORT void png_set_add_alpha(png_structp png_ptr, png_uint_32 filler, int flags);
NETIMAGE_EXPORT void png_set_swap_alpha(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_invert_alpha(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_invert_mono(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_user_transform_info(png_structp png_ptr, png_voidp user_transform_ptr,
                                                 int user_transform_depth, int user_transform_channels);
NETIMAGE_EXPORT png_voidp png_get_user_transform_ptr(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_strip_16(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_strip_alpha(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_gamma(png_structp png_ptr, double screen_gamma, double default_file_gamma);
/* Covers palette to RGB, low-depth gray to 8 bits, and transparency to an alpha channel. */
NETIMAGE_EXPORT void png_set_expand(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_palette_to_rgb(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_expand_gray_1_2_4_to_8(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_gray_1_2_4_to_8(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_tRNS_to_alpha(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_gray_to_rgb(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_read_user_transform_fn(png_structp png_ptr, png_user_transform_fn fn);
/* The weights are scaled by 100000, and blue takes what red and green leave. */
NETIMAGE_EXPORT void png_set_rgb_to_gray_fixed(png_structp png_ptr, int error_action, png_fixed_point red,
                                               png_fixed_point green);
NETIMAGE_EXPORT void png_set_rgb_to_gray(png_structp png_ptr, int error_action, double red, double green);
/* need_expand says that the colour is given in the file's own format and must be expanded along
   with the pixels. */
NETIMAGE_EXPORT void png_set_background(png_structp png_ptr, png_color_16p background_color, int background_gamma_code,
                                        int need_expand, double background_gamma);
NETIMAGE_EXPORT void png_set_dither(png_structp png_ptr, png_colorp palette, int num_palette, int maximum_colors,
                                    png_uint_16p histogram, int full_dither);
NETIMAGE_EXPORT void png_set_crc_action(png_structp png_ptr, int crit_action, int ancil_action);
/* Spreads the levels evenly: depth 2 gives 0, 85, 170 and 255. */
NETIMAGE_EXPORT void png_build_grayscale_palette(int bit_depth, png_colorp palette);

/* Writer */
NETIMAGE_EXPORT void png_set_write_fn(png_structp png_ptr, png_voidp io_ptr, png_rw_fn write_data_fn,
                                      png_flush_fn output_flush_fn);
/* Frequent flushes make the file larger, because they interrupt the compressor. */
NETIMAGE_EXPORT void png_set_flush(png_structp png_ptr, int nrows);
NETIMAGE_EXPORT void png_write_flush(png_structp png_ptr);
NETIMAGE_EXPORT void png_set_compression_level(png_structp png_ptr, int level);
NETIMAGE_EXPORT void png_set_compression_mem_level(png_structp png_ptr, int mem_level);
NETIMAGE_EXPORT void png_set_compression_strategy(png_structp png_ptr, int strategy);
NETIMAGE_EXPORT void png_set_compression_window_bits(png_structp png_ptr, int window_bits);
NETIMAGE_EXPORT void png_set_compression_method(png_structp png_ptr, int method);
NETIMAGE_EXPORT void png_set_write_status_fn(png_structp png_ptr, png_write_status_fn write_row_fn);
NETIMAGE_EXPORT void png_set_write_user_transform_fn(png_structp png_ptr, png_user_transform_fn fn);
NETIMAGE_EXPORT void png_set_filter(png_structp png_ptr, int method, int filters);
NETIMAGE_EXPORT void png_set_filter_heuristics(png_structp png_ptr, int heuristic_method, int num_weights,
                                               png_doublep filter_weights, png_doublep filter_costs);
/* Writes the chunks that must precede the palette, so a caller can add its own at that point.
   png_write_info then continues without repeating them. */
NETIMAGE_EXPORT void png_write_info_before_PLTE(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_write_info(png_structp png_ptr, png_infop info_ptr);
/* Rows go in from top to bottom, and once per pass over the full height when interlace handling is
   on. */
NETIMAGE_EXPORT void png_write_row(png_structp png_ptr, png_bytep row);
NETIMAGE_EXPORT void png_write_rows(png_structp png_ptr, png_bytepp row, png_uint_32 num_rows);
NETIMAGE_EXPORT void png_write_image(png_structp png_ptr, png_bytepp image);
/* Closes the compressed data's file with the end chunk; info_ptr may be null when no late text or
   time is to be written. */
NETIMAGE_EXPORT void png_write_end(png_structp png_ptr, png_infop info_ptr);
NETIMAGE_EXPORT void png_write_png(png_structp png_ptr, png_infop info_ptr, int transforms, png_voidp params);
NETIMAGE_EXPORT void png_destroy_write_struct(png_structpp png_ptr_ptr, png_infopp info_ptr_ptr);
/* Adds the offsets of struct tm: tm_year 124 becomes 2024 and tm_mon 0 becomes 1. */
NETIMAGE_EXPORT void png_convert_from_struct_tm(png_timep ptime, struct tm *ttime);
/* Converts to UTC, as the tIME chunk requires. */
NETIMAGE_EXPORT void png_convert_from_time_t(png_timep ptime, time_t ttime);
NETIMAGE_EXPORT void png_write_chunk(png_structp png_ptr, png_bytep chunk_name, png_bytep data, png_size_t length);
/* The length goes out ahead of the data, so the later png_write_chunk_data calls must add up to
   exactly this many bytes. */
NETIMAGE_EXPORT void png_write_chunk_start(png_structp png_ptr, png_bytep chunk_name, png_uint_32 length);
NETIMAGE_EXPORT void png_write_chunk_data(png_structp png_ptr, png_bytep data, png_size_t length);
/* Writes the CRC gathered since png_write_chunk_start, so it must follow the last data call. */
NETIMAGE_EXPORT void png_write_chunk_end(png_structp png_ptr);
/* Most significant byte first, whatever the machine: 1024 becomes 00 00 04 00. */
NETIMAGE_EXPORT void png_save_uint_32(png_bytep buf, png_uint_32 i);
NETIMAGE_EXPORT void png_save_int_32(png_bytep buf, png_int_32 i);
NETIMAGE_EXPORT void png_save_uint_16(png_bytep buf, unsigned int i);
NETIMAGE_EXPORT png_uint_32 png_get_uint_32(png_bytep buf);
NETIMAGE_EXPORT png_int_32 png_get_int_32(png_bytep buf);
NETIMAGE_EXPORT png_uint_16 png_get_uint_16(png_bytep buf);
/* Raises an error for values above 2147483647, the largest that PNG allows for lengths and sizes. */
NETIMAGE_EXPORT png_uint_32 png_get_uint_31(png_structp png_ptr, png_bytep buf);

/* Progressive reader */
NETIMAGE_EXPORT void png_set_progressive_read_fn(png_structp png_ptr, png_voidp progressive_ptr,
                                                 png_progressive_info_fn info_fn, png_progressive_row_fn row_fn,
                                                 png_progressive_end_fn end_fn);
NETIMAGE_EXPORT png_voidp png_get_progressive_ptr(png_structp png_ptr);
/* Accepts the file cut at any point and keeps an incomplete rest for the next call. The callbacks
   run inside this call, so errors raised in them leave it by longjmp. */
NETIMAGE_EXPORT void png_process_data(png_structp png_ptr, png_infop info_ptr, png_bytep buffer,
                                      png_size_t buffer_size);
/* Puts only the current pass's pixels into old_row, which must therefore keep its contents from
   pass to pass. */
NETIMAGE_EXPORT void png_progressive_combine_row(png_structp png_ptr, png_bytep old_row, png_bytep new_row);

#ifdef __cplusplus
}
#endif

#endif
