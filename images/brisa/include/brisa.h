/* brisa: JPEG compression and decompression (ITU-T T.81 with JFIF and Adobe markers).
 *
 * The caller allocates the compressor (jpeg_compress) or decompressor (jpeg_decompress) record, hangs an
 * error manager on it and creates it; every failure is reported through the error manager's error_exit,
 * which must not return (the default one prints the message, destroys the object and ends the process).
 * All memory of an object comes from its memory manager, in a permanent and an image pool. */
#ifndef BRISA_H
#define BRISA_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "brisa_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The create macros at the end of the header pass this number with the caller's sizeof of the
   record, so a caller built against another layout can be told apart. Any change to the fields of
   the two records means that callers must be recompiled. */
#define JPEG_LIB_VERSION 70

/* Basic data types. */
typedef unsigned char JSAMPLE;
/* The array types nest by pointers: a row of samples, a list of row pointers, then one such list
   per component, so a sample is reached as image[component][row][column]. Rows need not be
   adjacent in memory, so step through the row pointers rather than adding a stride. */
typedef JSAMPLE *JSAMPROW;
typedef JSAMPROW *JSAMPARRAY;
typedef JSAMPARRAY *JSAMPIMAGE;
typedef int16_t JCOEF;
typedef JCOEF JBLOCK[64];
/* JBLOCK is an array type, so adding 1 to a JBLOCKROW moves a whole block of 64 coefficients (128
   bytes), while adding 1 to a JCOEFPTR moves a single coefficient. */
typedef JBLOCK *JBLOCKROW;
typedef JBLOCKROW *JBLOCKARRAY;
typedef JBLOCKARRAY *JBLOCKIMAGE;
typedef JCOEF *JCOEFPTR;
/* Unsigned, so differences wrap instead of going negative: 3 - 5 gives 4294967294. Compare before
   subtracting, and don't count down with a ">= 0" test. */
typedef uint32_t JDIMENSION;
typedef uint8_t JOCTET;

#define DCTSIZE 8
#define DCTSIZE2 64
#define NUM_QUANT_TBLS 4
#define NUM_HUFF_TBLS 4
#define NUM_ARITH_TBLS 16
#define MAX_COMPS_IN_SCAN 4
#define MAX_SAMP_FACTOR 4
/* The standard limits an interleaved MCU to 10 blocks, the sum of h * v over the components of the
   scan. With 2x2 luma and two 1x1 chroma components that is 4 + 1 + 1 = 6. The limit sizes
   mcu_membership. */
#define C_MAX_BLOCKS_IN_MCU 10
#define D_MAX_BLOCKS_IN_MCU 10
/* This is a limit of the library, as the one-byte count in a frame header could name up to 255
   components. It sizes the per-component method tables of the DCT stages. */
#define MAX_COMPONENTS 10
/* Just under 65535, the largest value that the 16-bit height and width fields of a frame header
   can hold. */
#define JPEG_MAX_DIMENSION 65500
#define MAXJSAMPLE 255
/* Samples are shifted by this amount around the DCT, so that 0..255 becomes -128..127 and a
   mid-grey block has a zero DC term. */
#define CENTERJSAMPLE 128

/* Memory pools. */
#define JPOOL_PERMANENT 0
/* Holds what belongs to one image and is released when that image is finished or aborted, whereas
   the permanent pool lasts until the object is destroyed. A pointer kept across images must
   therefore not point into this pool. */
#define JPOOL_IMAGE 1
#define JPOOL_NUMPOOLS 2

/* Colour spaces. */
typedef int J_COLOR_SPACE;
#define JCS_UNKNOWN 0
#define JCS_GRAYSCALE 1
#define JCS_RGB 2
#define JCS_YCbCr 3
#define JCS_CMYK 4
#define JCS_YCCK 5

/* DCT methods. */
typedef int J_DCT_METHOD;
#define JDCT_ISLOW 0
#define JDCT_IFAST 1
#define JDCT_FLOAT 2

/* Dither modes. */
typedef int J_DITHER_MODE;
#define JDITHER_NONE 0
#define JDITHER_ORDERED 1
#define JDITHER_FS 2

/* Buffer modes of the controllers. */
typedef int J_BUF_MODE;
/* Pass-through handles the data strip by strip. The other modes serve a full-image buffer: save
   the source's output only, run the destination from saved data only, or do both in the same pass. */
#define JBUF_PASS_THRU 0
#define JBUF_SAVE_SOURCE 1
#define JBUF_CRANK_DEST 2
#define JBUF_SAVE_AND_PASS 3

/* Results of jpeg_read_header and jpeg_consume_input. */
#define JPEG_SUSPENDED 0
/* The names below share numbers: 1 is both JPEG_HEADER_OK and JPEG_REACHED_SOS, and 2 is both
   JPEG_HEADER_TABLES_ONLY and JPEG_REACHED_EOI. Compare a result only with the names meant for the
   function that returned it. */
#define JPEG_HEADER_OK 1
#define JPEG_HEADER_TABLES_ONLY 2
#define JPEG_REACHED_SOS 1
#define JPEG_REACHED_EOI 2
#define JPEG_ROW_COMPLETED 3
#define JPEG_SCAN_COMPLETED 4

/* Global states. */
#define JSTATE_DESTROYED 0
/* Compressor states start at 100 and decompressor states at 200, with 0 kept for a destroyed
   object, so a single global_state value also tells the direction. API calls check it to enforce
   their order and report JERR_BAD_STATE otherwise. */
#define CSTATE_START 100
#define CSTATE_SCANNING 101
#define CSTATE_RAW_OK 102
#define CSTATE_WRCOEFS 103
#define DSTATE_START 200
#define DSTATE_INHEADER 201
#define DSTATE_READY 202
#define DSTATE_PRELOAD 203
#define DSTATE_PRESCAN 204
#define DSTATE_SCANNING 205
#define DSTATE_RAW_OK 206
/* In buffered-image mode the object waits here for jpeg_start_output. The next state covers
   jpeg_finish_output while it looks for the end of the current scan. */
#define DSTATE_BUFIMAGE 207
#define DSTATE_BUFPOST 208
#define DSTATE_RDCOEFS 209
#define DSTATE_STOPPING 210

/* Marker codes a caller meets. */
#define JPEG_RST0 0xD0
/* These are the second bytes of markers, which follow an 0xFF byte in the file. Numbered markers
   are formed by addition: restart n is JPEG_RST0 + n for n from 0 to 7, and APP14, which carries
   the Adobe data, is JPEG_APP0 + 14 = 0xEE. */
#define JPEG_EOI 0xD9
#define JPEG_APP0 0xE0
#define JPEG_COM 0xFE

/* Declared ahead of the managers because their callbacks take pointers to these records. Without
   this, a struct first named inside a parameter list would be a separate type local to that
   prototype. */
struct jpeg_common;
struct jpeg_compress;
struct jpeg_decompress;
typedef struct jpeg_common *j_common_ptr;
typedef struct jpeg_compress *j_compress_ptr;
typedef struct jpeg_decompress *j_decompress_ptr;

/* Quantisation table: 64 values in natural (row-major) order. */
typedef struct {
  /* A DQT segment stores its values in zigzag order, so reading or writing one has to reorder them
     through jpeg_natural_order. */
  uint16_t quant_values[DCTSIZE2];
  /* Compressor bookkeeping: a nonzero value means the table need not be written again.
     jpeg_suppress_tables sets or clears it on the tables to produce abbreviated streams. */
  int sent_table;
} JQUANT_TBL;

/* Huffman table: bits[k] codes of length k (1..16), symbols by increasing code length. */
typedef struct {
  /* bits[0] is unused, and the sum of bits[1..16] is the number of symbols in use, at most 256.
     With bits[2] = 1 and bits[3] = 5, the first symbol gets code 00 and the next five get 010 to
     110. */
  uint8_t bits[17];
  uint8_t huff_values[256];
  int sent_table;
} JHUFF_TBL;

/* One record per colour component, used in both directions. The identity, sampling and table
   fields describe the whole image, whereas the mcu_ and last_ fields are worked out again for each
   scan. */
typedef struct {
  /* The identifier comes from the file and is not an array index: JFIF files number their
     components 1, 2, 3 where component_index is 0, 1, 2. */
  int component_id;
  int component_index;
  /* Factors run from 1 to MAX_SAMP_FACTOR and matter only relative to the largest in the image. A
     component with factor 1 where the maximum is 2 has half the samples in that direction. */
  int h_samp_factor;
  int v_samp_factor;
  int quant_tbl_no;
  int dc_tbl_no;
  int ac_tbl_no;
  /* Counts the blocks needed to cover the component itself, without the padding that fills an
     interleaved MCU. For an image 100 wide with a maximum factor of 2, a component with factor 2
     has 13 blocks (100 / 8 rounded up) and one with factor 1 has 7 (100 / 16 rounded up). */
  JDIMENSION width_in_blocks;
  JDIMENSION height_in_blocks;
  /* Side lengths of the sample block that stands for one 8x8 coefficient block. They differ from
     DCTSIZE when scaling is done inside the DCT, and select among the kernels declared further
     down. */
  int dct_h_scaled_size;
  int dct_v_scaled_size;
  /* Size in real samples after scaling, without block padding. At full size, a half-width
     component of a 100-wide image has 50 samples here, although its 7 blocks cover 56. */
  JDIMENSION downsampled_width;
  JDIMENSION downsampled_height;
  /* Zero lets the decompressor skip the inverse DCT and later work for a component the output does
     not use, such as chroma when YCbCr is decoded to grayscale. Its entropy-coded data must still
     be decoded to keep the bit stream in step. */
  int component_needed;
  /* MCU size in blocks for the current scan. In a scan with one component the MCU is a single
     block whatever the sampling factors are; in an interleaved scan it is h by v blocks. */
  int mcu_width;
  int mcu_height;
  int mcu_blocks;
  int mcu_sample_width;
  /* Number of real blocks across the last MCU column, the rest being padding. It runs from 1 to
     mcu_width and is never 0: with mcu_width 2, a width of 13 blocks gives 1 and a width of 14
     gives 2. */
  int last_col_width;
  int last_row_height;
  /* The decompressor keeps here the table as it stood when the component's first scan began,
     because a later DQT segment may redefine the same slot in quant_tables. */
  JQUANT_TBL *quant_table;
  void *dct_table;
} jpeg_component_info;

/* One scan of a compression scan script. */
typedef struct {
  int comps_in_scan;
  /* Positions in comp_info, not the component identifiers written in the file. */
  int component_index[MAX_COMPS_IN_SCAN];
  /* First and last coefficient of the band, in zigzag order. A sequential scan uses 0 and 63. A
     progressive scan sends DC alone (0 to 0) or an AC band, and an AC band may hold only one
     component. */
  int Ss, Se;
  /* Successive approximation bits: Ah is the Al of the previous scan for this band, or 0 on the
     first one. Sending the value 13 with Al = 2 gives 3; refining with Ah = 2, Al = 1 gives 6, and
     with Ah = 1, Al = 0 gives the full 13. */
  int Ah, Al;
} jpeg_scan_entry;

/* A saved APPn or COM marker. */
typedef struct jpeg_saved_marker *jpeg_saved_marker_ptr;
struct jpeg_saved_marker {
  jpeg_saved_marker_ptr next;
  uint8_t marker_code;
  /* Two lengths are kept because jpeg_save_markers takes a length limit: the data held can be
     shorter than the segment was in the file. Only data_length bytes may be read from data. */
  unsigned int segment_length;
  unsigned int data_length;
  JOCTET *data;
};

/* The last field has no semicolon because the user of the macro adds it. The macro must stay first
   in both records, so that a pointer to either can be cast to j_common_ptr and find these fields
   at the same offsets; is_decompressor tells which record it really is. */
#define JPEG_COMMON_FIELDS            \
  struct jpeg_error_mgr *err;         \
  struct jpeg_memory_mgr *mem;        \
  struct jpeg_progress_mgr *progress; \
  void *client_data;                  \
  int is_decompressor;                \
  int global_state

/* The head both records begin with; services of both directions take a pointer to it. */
struct jpeg_common {
  JPEG_COMMON_FIELDS;
};

/* Error manager. */
#define JMSG_LENGTH_MAX 200
/* Size of the string parameter including its terminating zero, so at most 79 characters fit. */
#define JMSG_STR_PARM_MAX 80

/* The usual setup is to let jpeg_std_error fill this in and then replace single methods. It must
   be attached to the record before the create call, since creation itself can fail and report
   through it. */
struct jpeg_error_mgr {
  /* Library code does not check for a return after calling this. A caller that wants to survive an
     error has to leave with longjmp, or an exception where the build allows it, and then destroy
     or abort the object. */
  void (*error_exit)(j_common_ptr cinfo);
  /* Level -1 marks a warning about damaged data, after which work continues. Levels from 0 up are
     trace messages, shown when trace_level is at least that high. */
  void (*emit_message)(j_common_ptr cinfo, int msg_level);
  void (*output_message)(j_common_ptr cinfo);
  /* The buffer must have room for JMSG_LENGTH_MAX characters. */
  void (*format_message)(j_common_ptr cinfo, char *buffer);
  void (*reset_error_mgr)(j_common_ptr cinfo);
  int msg_code;
  /* A message takes either integers or one string. The members share storage, so filling one
     overwrites the other. */
  union {
    int i[8];
    char s[JMSG_STR_PARM_MAX];
  } msg_params;
  int trace_level;
  /* A nonzero count after an otherwise successful decompression means that the data was damaged
     and the image may be partly wrong. */
  int32_t num_warnings;
  const char *const *message_table;
  int last_message_code;
  /* An application can add its own messages in a second table that covers the codes from
     first_addon_message to last_addon_message. The range must not overlap the standard codes,
     which end at last_message_code. */
  const char *const *addon_message_table;
  int first_addon_message;
  int last_addon_message;
};

/* The fraction done is (completed_passes + pass_counter / pass_limit) / total_passes. With 2
   passes, 1 completed and the counter at 30 of 60, that is 1.5 / 2 = 75%. The number of passes may
   be an estimate that changes during the work. */
struct jpeg_progress_mgr {
  void (*progress_monitor)(j_common_ptr cinfo);
  int32_t pass_counter;
  int32_t pass_limit;
  int completed_passes;
  int total_passes;
};

/* Buffer through which compressed bytes leave. The pointer and the free count describe the same
   buffer and must move together. */
struct jpeg_destination_mgr {
  JOCTET *next_output_byte;
  size_t free_in_buffer;
  void (*init_destination)(j_compress_ptr cinfo);
  /* Called when the buffer is full. It must write out the whole buffer, not just the part before
     next_output_byte, and then reset both fields. Returning false suspends compression. */
  int (*empty_output_buffer)(j_compress_ptr cinfo);
  void (*term_destination)(j_compress_ptr cinfo);
};

/* Buffer through which compressed bytes arrive. A decoding step that suspends leaves the pointer
   and count at its last restart point, so the unread bytes must be kept and presented again with
   more data behind them. */
struct jpeg_source_mgr {
  const JOCTET *next_input_byte;
  size_t bytes_in_buffer;
  void (*init_source)(j_decompress_ptr cinfo);
  /* Returns true once at least one more byte is available, and false to suspend. At the end of the
     file the customary answer is to supply an artificial EOI marker, so that a truncated image
     still finishes. */
  int (*fill_input_buffer)(j_decompress_ptr cinfo);
  /* The distance can exceed bytes_in_buffer, so an implementation must be ready to refill or to
     remember the remainder. */
  void (*skip_input_data)(j_decompress_ptr cinfo, int32_t num_bytes);
  /* The desired value is a restart number from 0 to 7, not a marker code. */
  int (*resync_to_restart)(j_decompress_ptr cinfo, int desired);
  void (*term_source)(j_decompress_ptr cinfo);
};

/* Virtual arrays: whole-image buffers requested first and realised together. */
typedef struct jvirt_sarray_control *jvirt_sarray_ptr;
typedef struct jvirt_barray_control *jvirt_barray_ptr;

/* Objects are not freed one by one; they go with their pool. Allocation failures leave through
   error_exit, so callers do not test the result for null. */
struct jpeg_memory_mgr {
  void *(*alloc_small)(j_common_ptr cinfo, int pool_id, size_t sizeofobject);
  void *(*alloc_large)(j_common_ptr cinfo, int pool_id, size_t sizeofobject);
  JSAMPARRAY (*alloc_sarray)(j_common_ptr cinfo, int pool_id, JDIMENSION samplesperrow, JDIMENSION numrows);
  JBLOCKARRAY (*alloc_barray)(j_common_ptr cinfo, int pool_id, JDIMENSION blocksperrow, JDIMENSION numrows);
  /* Returns only a handle. The order is request, then realize_virt_arrays once for all the arrays,
     then access. The maxaccess value is a promise: no later access may ask for more rows than that
     at once. */
  jvirt_sarray_ptr (*request_virt_sarray)(j_common_ptr cinfo, int pool_id, int pre_zero, JDIMENSION samplesperrow,
                                          JDIMENSION numrows, JDIMENSION maxaccess);
  jvirt_barray_ptr (*request_virt_barray)(j_common_ptr cinfo, int pool_id, int pre_zero, JDIMENSION blocksperrow,
                                          JDIMENSION numrows, JDIMENSION maxaccess);
  void (*realize_virt_arrays)(j_common_ptr cinfo);
  /* Gives row pointers for num_rows rows from start_row. They are valid only until the next access
     to the same array, which may move its window. Pass writable as true when changing the rows, or
     the changes can be lost when the window moves. */
  JSAMPARRAY (*access_virt_sarray)
  (j_common_ptr cinfo, jvirt_sarray_ptr ptr, JDIMENSION start_row, JDIMENSION num_rows, int writable);
  JBLOCKARRAY (*access_virt_barray)
  (j_common_ptr cinfo, jvirt_barray_ptr ptr, JDIMENSION start_row, JDIMENSION num_rows, int writable);
  void (*free_pool)(j_common_ptr cinfo, int pool_id);
  void (*self_destruct)(j_common_ptr cinfo);
  int32_t max_memory_to_use;
  int32_t max_alloc_chunk;
};

/* A caller's handler for a COM or APPn marker; false means suspended. */
typedef int (*jpeg_marker_parser_method)(j_decompress_ptr cinfo);

/* ---------------------------------------------------------------------------------------------------- */
/* Compressor. */

struct jpeg_compress {
  JPEG_COMMON_FIELDS;
  struct jpeg_destination_mgr *dest;
  /* The caller sets these four input fields before jpeg_set_defaults, which derives the JPEG
     colour space and other settings from in_color_space. */
  JDIMENSION image_width;
  JDIMENSION image_height;
  int input_components;
  J_COLOR_SPACE in_color_space;
  double input_gamma;
  unsigned int scale_num, scale_denom;
  JDIMENSION jpeg_width;
  JDIMENSION jpeg_height;
  int data_precision;
  int num_components;
  J_COLOR_SPACE jpeg_color_space;
  jpeg_component_info *comp_info;
  JQUANT_TBL *quant_tables[NUM_QUANT_TBLS];
  /* Scale in percent for each quantisation slot, where 100 leaves the base table unchanged. */
  int q_scale_factor[NUM_QUANT_TBLS];
  JHUFF_TBL *dc_huff_tables[NUM_HUFF_TBLS];
  JHUFF_TBL *ac_huff_tables[NUM_HUFF_TBLS];
  uint8_t arith_dc_L[NUM_ARITH_TBLS];
  uint8_t arith_dc_U[NUM_ARITH_TBLS];
  uint8_t arith_ac_K[NUM_ARITH_TBLS];
  int num_scans;
  /* A null script means one sequential scan with all components. The caller's array is referenced
     by pointer, so it must stay valid until compression ends. */
  const jpeg_scan_entry *scan_script;
  int raw_data_in;
  int arith_code;
  /* Finding optimal Huffman tables needs a statistics pass before the output pass, so the
     coefficients of the image have to be buffered. */
  int optimize_coding;
  int ccir601_sampling;
  int fancy_downsampling;
  int smoothing_factor;
  J_DCT_METHOD dct_method;
  /* The interval is counted in MCUs, with 0 for no restarts. A positive restart_in_rows takes
     precedence and is turned into MCUs for each scan: 1 row at 50 MCUs per row gives 50. */
  unsigned int restart_interval;
  int restart_in_rows;
  int write_jfif_marker;
  uint8_t jfif_major_version;
  uint8_t jfif_minor_version;
  uint8_t density_unit;
  uint16_t x_density;
  uint16_t y_density;
  int write_adobe_marker;
  /* Number of rows accepted so far, handy as the caller's loop condition: write until it reaches
     image_height. */
  JDIMENSION next_scanline;
  int progressive_mode;
  int max_h_samp_factor;
  int max_v_samp_factor;
  int min_dct_h_scaled_size;
  int min_dct_v_scaled_size;
  /* An iMCU row is one row of interleaved MCUs, the unit in which the controllers work. At full
     size with a maximum vertical factor of 2 it covers 16 pixel rows, so a 100-row image has 7. */
  JDIMENSION total_imcu_rows;
  int comps_in_scan;
  jpeg_component_info *cur_comp_info[MAX_COMPS_IN_SCAN];
  JDIMENSION mcus_per_row;
  JDIMENSION mcu_rows_in_scan;
  int blocks_in_mcu;
  /* Maps each block of the MCU to its position in cur_comp_info. With 2x2 luma and two 1x1 chroma
     components it reads 0, 0, 0, 0, 1, 2. */
  int mcu_membership[C_MAX_BLOCKS_IN_MCU];
  int Ss, Se, Ah, Al;
  struct jpeg_comp_master *master;
  struct jpeg_c_main_controller *main;
  struct jpeg_c_prep_controller *prep;
  struct jpeg_c_coef_controller *coef;
  struct jpeg_marker_writer *marker;
  struct jpeg_color_converter *cconvert;
  struct jpeg_downsampler *downsample;
  struct jpeg_forward_dct *fdct;
  struct jpeg_entropy_encoder *entropy;
  /* Script storage kept for reuse by jpeg_simple_progression, so that repeated calls on one object
     need not allocate each time. */
  jpeg_scan_entry *script_space;
  int script_space_size;
};

/* ---------------------------------------------------------------------------------------------------- */
/* Decompressor. */

struct jpeg_decompress {
  JPEG_COMMON_FIELDS;
  struct jpeg_source_mgr *src;
  JDIMENSION image_width;
  JDIMENSION image_height;
  int num_components;
  J_COLOR_SPACE jpeg_color_space;
  /* From here to enable_2pass_quant are the caller's choices. jpeg_read_header puts defaults in
     them, so changes belong after that call and before jpeg_start_decompress. */
  J_COLOR_SPACE out_color_space;
  unsigned int scale_num, scale_denom;
  double output_gamma;
  int buffered_image;
  int raw_data_out;
  J_DCT_METHOD dct_method;
  int fancy_upsampling;
  int block_smoothing;
  int quantize_colors;
  J_DITHER_MODE dither_mode;
  int two_pass_quantize;
  int desired_colors;
  int enable_1pass_quant;
  int enable_external_quant;
  int enable_2pass_quant;
  /* Computed from the scaling and colour choices. Call jpeg_calc_output_dimensions to know them,
     for example to size row buffers, before jpeg_start_decompress. A row takes output_width *
     output_components samples. */
  JDIMENSION output_width;
  JDIMENSION output_height;
  int out_color_components;
  /* Equals 1 when colours are quantised, as each pixel is then an index into colormap; otherwise
     it equals out_color_components. */
  int output_components;
  int recommended_rows;
  int actual_colors;
  /* Indexed as colormap[component][colour], with actual_colors entries per component. */
  JSAMPARRAY colormap;
  JDIMENSION output_scanline;
  /* Input and output positions are separate because, with a multi-scan file in buffered-image
     mode, reading can run ahead of the scan being displayed. */
  int input_scan_number;
  JDIMENSION input_imcu_row;
  int output_scan_number;
  JDIMENSION output_imcu_row;
  /* For progressive files, coef_bits[component][coefficient] holds the Al value reached so far, or
     -1 while nothing is known of that coefficient. Block smoothing uses it to judge which
     coefficients are still imprecise. */
  int (*coef_bits)[DCTSIZE2];
  JQUANT_TBL *quant_tables[NUM_QUANT_TBLS];
  JHUFF_TBL *dc_huff_tables[NUM_HUFF_TBLS];
  JHUFF_TBL *ac_huff_tables[NUM_HUFF_TBLS];
  int data_precision;
  jpeg_component_info *comp_info;
  int progressive_mode;
  int arith_code;
  uint8_t arith_dc_L[NUM_ARITH_TBLS];
  uint8_t arith_dc_U[NUM_ARITH_TBLS];
  uint8_t arith_ac_K[NUM_ARITH_TBLS];
  unsigned int restart_interval;
  int saw_jfif_marker;
  uint8_t jfif_major_version;
  uint8_t jfif_minor_version;
  uint8_t density_unit;
  uint16_t x_density;
  uint16_t y_density;
  int saw_adobe_marker;
  uint8_t adobe_transform;
  int ccir601_sampling;
  jpeg_saved_marker_ptr marker_list;
  int max_h_samp_factor;
  int max_v_samp_factor;
  int min_dct_h_scaled_size;
  int min_dct_v_scaled_size;
  JDIMENSION total_imcu_rows;
  /* Lookup table that clamps computed values to 0..MAXJSAMPLE without branches. The pointer is set
     inside its allocation, so moderately negative indexes are valid. */
  JSAMPLE *sample_range_limit;
  int comps_in_scan;
  jpeg_component_info *cur_comp_info[MAX_COMPS_IN_SCAN];
  JDIMENSION mcus_per_row;
  JDIMENSION mcu_rows_in_scan;
  int blocks_in_mcu;
  int mcu_membership[D_MAX_BLOCKS_IN_MCU];
  int Ss, Se, Ah, Al;
  /* A marker code found but not yet handled, or 0. While it is set, the entropy decoder takes no
     more bytes from the source, since the coded data ends at the marker. */
  int unread_marker;
  struct jpeg_decomp_master *master;
  struct jpeg_d_main_controller *main;
  struct jpeg_d_coef_controller *coef;
  struct jpeg_d_post_controller *post;
  struct jpeg_input_controller *inputctl;
  struct jpeg_marker_reader *marker;
  struct jpeg_entropy_decoder *entropy;
  struct jpeg_inverse_dct *idct;
  struct jpeg_upsampler *upsample;
  struct jpeg_color_deconverter *cconvert;
  struct jpeg_color_quantizer *cquantize;
};

/* ---------------------------------------------------------------------------------------------------- */
/* Processing stages: the public part of each module object. */

typedef void (*inverse_DCT_method_ptr)(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block,
                                       JSAMPARRAY output_buf, JDIMENSION output_col);
typedef void (*forward_DCT_ptr)(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY sample_data,
                                JBLOCKROW coef_blocks, JDIMENSION start_row, JDIMENSION start_col,
                                JDIMENSION num_blocks);

struct jpeg_decomp_master {
  void (*prepare_for_output_pass)(j_decompress_ptr cinfo);
  void (*finish_output_pass)(j_decompress_ptr cinfo);
  /* True while a pass only gathers colour statistics for two-pass quantisation and gives the
     caller no rows. */
  int is_dummy_pass;
};

struct jpeg_input_controller {
  /* The method is swapped as input proceeds, between reading markers and decoding the data of a
     scan, so each caller gets the right step through the same pointer. */
  int (*consume_input)(j_decompress_ptr cinfo);
  void (*reset_input_controller)(j_decompress_ptr cinfo);
  void (*start_input_pass)(j_decompress_ptr cinfo);
  void (*finish_input_pass)(j_decompress_ptr cinfo);
  int has_multiple_scans;
  int eoi_reached;
};

struct jpeg_marker_reader {
  void (*reset_marker_reader)(j_decompress_ptr cinfo);
  int (*read_markers)(j_decompress_ptr cinfo);
  int (*read_restart_marker)(j_decompress_ptr cinfo);
  int saw_soi;
  int saw_sof;
  /* Counts 0 to 7 and wraps, matching the cycle of the RSTn markers. */
  int next_restart_num;
  unsigned int discarded_bytes;
};

struct jpeg_entropy_decoder {
  void (*start_pass)(j_decompress_ptr cinfo);
  /* Returns false when the source suspends, in which case the MCU is decoded again from its start
     on the next call. */
  int (*decode_mcu)(j_decompress_ptr cinfo, JBLOCKROW *MCU_data);
  int insufficient_data;
};

struct jpeg_d_coef_controller {
  void (*start_input_pass)(j_decompress_ptr cinfo);
  int (*consume_data)(j_decompress_ptr cinfo);
  void (*start_output_pass)(j_decompress_ptr cinfo);
  int (*decompress_data)(j_decompress_ptr cinfo, JSAMPIMAGE output_buf);
  /* Null when the coefficients are not buffered for the whole image; otherwise one virtual array
     per component. */
  jvirt_barray_ptr *coef_arrays;
};

struct jpeg_d_main_controller {
  void (*start_pass)(j_decompress_ptr cinfo, J_BUF_MODE pass_mode);
  /* The row counter is both input and output: the stage starts at *out_row_ctr, advances it by the
     rows written and stops at out_rows_avail. The other controllers use the same pattern, which
     lets a stage stop halfway and resume. */
  void (*process_data)(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                       JDIMENSION out_rows_avail);
};

struct jpeg_d_post_controller {
  void (*start_pass)(j_decompress_ptr cinfo, J_BUF_MODE pass_mode);
  void (*post_process_data)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                            JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                            JDIMENSION out_rows_avail);
};

struct jpeg_inverse_dct {
  void (*start_pass)(j_decompress_ptr cinfo);
  inverse_DCT_method_ptr inverse_DCT[MAX_COMPONENTS];
};

struct jpeg_upsampler {
  void (*start_pass)(j_decompress_ptr cinfo);
  void (*upsample)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                   JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                   JDIMENSION out_rows_avail);
  /* Set when a method needs the rows above and below the current row group, as smooth vertical
     interpolation does. The main controller must then supply that context. */
  int need_context_rows;
};

struct jpeg_color_deconverter {
  void (*start_pass)(j_decompress_ptr cinfo);
  void (*color_convert)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                        int num_rows);
};

struct jpeg_color_quantizer {
  void (*start_pass)(j_decompress_ptr cinfo, int is_pre_scan);
  void (*color_quantize)(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows);
  void (*finish_pass)(j_decompress_ptr cinfo);
  void (*new_color_map)(j_decompress_ptr cinfo);
};

struct jpeg_comp_master {
  void (*prepare_for_pass)(j_compress_ptr cinfo);
  void (*pass_startup)(j_compress_ptr cinfo);
  void (*finish_pass)(j_compress_ptr cinfo);
  /* When set, pass_startup is called on the first write of data rather than at the start, so the
     caller can still add its own markers after the file header. */
  int call_pass_startup;
  int is_last_pass;
};

struct jpeg_c_main_controller {
  void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
  void (*process_data)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION *in_row_ctr, JDIMENSION in_rows_avail);
};

struct jpeg_c_prep_controller {
  void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
  void (*pre_process_data)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION *in_row_ctr, JDIMENSION in_rows_avail,
                           JSAMPIMAGE output_buf, JDIMENSION *out_row_group_ctr, JDIMENSION out_row_groups_avail);
};

struct jpeg_c_coef_controller {
  void (*start_pass)(j_compress_ptr cinfo, J_BUF_MODE pass_mode);
  /* Returns false when the output suspends; the caller must then offer the same iMCU row again. */
  int (*compress_data)(j_compress_ptr cinfo, JSAMPIMAGE input_buf);
};

struct jpeg_color_converter {
  void (*start_pass)(j_compress_ptr cinfo);
  void (*color_convert)(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                        int num_rows);
};

struct jpeg_downsampler {
  void (*start_pass)(j_compress_ptr cinfo);
  void (*downsample)(j_compress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_index, JSAMPIMAGE output_buf,
                     JDIMENSION out_row_group_index);
  int need_context_rows;
};

struct jpeg_forward_dct {
  void (*start_pass)(j_compress_ptr cinfo);
  forward_DCT_ptr forward_DCT[MAX_COMPONENTS];
};

struct jpeg_entropy_encoder {
  /* With gather_statistics true, the pass only counts symbols and finish_pass builds the optimal
     tables from them; otherwise it writes coded data. */
  void (*start_pass)(j_compress_ptr cinfo, int gather_statistics);
  int (*encode_mcu)(j_compress_ptr cinfo, JBLOCKROW *MCU_data);
  void (*finish_pass)(j_compress_ptr cinfo);
};

struct jpeg_marker_writer {
  void (*write_file_header)(j_compress_ptr cinfo);
  void (*write_frame_header)(j_compress_ptr cinfo);
  void (*write_scan_header)(j_compress_ptr cinfo);
  void (*write_file_trailer)(j_compress_ptr cinfo);
  void (*write_tables_only)(j_compress_ptr cinfo);
  /* The datalen value counts the payload only, whereas the length field in the file also counts
     its own two bytes. */
  void (*write_marker_header)(j_compress_ptr cinfo, int marker, unsigned int datalen);
  void (*write_marker_byte)(j_compress_ptr cinfo, int val);
};

/* Huffman decoding helpers: the derived table and the bit reader's state. */
#define HUFF_LOOKAHEAD 8
typedef struct {
  /* maxcode[k] is the largest code of length k, or -1 if there is none; the final entry is a
     sentinel that ends the search. Adding valoffset[k] to a code gives its place in huff_values.
     If the first 3-bit code is 010 and belongs to symbol place 1, the offset is 1 - 2 = -1, and
     code 100 leads to place 3. */
  int32_t maxcode[18];
  int32_t valoffset[17];
  JHUFF_TBL *pub;
  /* Indexed by the next 8 bits of input, giving the code length, or 0 if the code is longer than 8
     bits. The 2-bit code 00 fills the 64 entries 0 to 63, since the following 6 bits can be
     anything. */
  int look_nbits[1 << HUFF_LOOKAHEAD];
  uint8_t look_sym[1 << HUFF_LOOKAHEAD];
} jpeg_d_derived_tbl;

/* A working copy of the source position. It goes back to cinfo->src only when a whole MCU
   succeeds, so dropping it undoes a partly decoded one. */
typedef struct {
  const JOCTET *next_input_byte;
  size_t bytes_in_buffer;
  j_decompress_ptr cinfo;
} jpeg_bitread_state;

/* Huffman encoding: codes and lengths by symbol. */
typedef struct {
  uint32_t ehufco[256];
  /* Code length in bits; 0 means that the symbol has no code, and trying to encode it is an error. */
  int8_t ehufsi[256];
} jpeg_c_derived_tbl;

/* ---------------------------------------------------------------------------------------------------- */
/* Message codes (index into jpeg_std_message_table). */
enum {
  /* Codes are positions in the message table, so a code added or moved here needs the same change
     there. */
  JMSG_NOMESSAGE = 0,
  JERR_BAD_ALIGN_TYPE,
  JERR_BAD_ALLOC_CHUNK,
  JERR_BAD_BUFFER_MODE,
  JERR_BAD_COMPONENT_ID,
  JERR_BAD_CROP_SPEC,
  JERR_BAD_DCT_COEF,
  JERR_BAD_DCTSIZE,
  JERR_BAD_DROP_SAMPLING,
  JERR_BAD_HUFF_TABLE,
  JERR_BAD_IN_COLORSPACE,
  JERR_BAD_J_COLORSPACE,
  JERR_BAD_LENGTH,
  JERR_BAD_LIB_VERSION,
  JERR_BAD_MCU_SIZE,
  JERR_BAD_POOL_ID,
  JERR_BAD_PRECISION,
  JERR_BAD_PROGRESSION,
  JERR_BAD_PROG_SCRIPT,
  JERR_BAD_SAMPLING,
  JERR_BAD_SCAN_SCRIPT,
  JERR_BAD_STATE,
  JERR_BAD_STRUCT_SIZE,
  JERR_BAD_VIRTUAL_ACCESS,
  JERR_BUFFER_SIZE,
  JERR_CANT_SUSPEND,
  JERR_CCIR601_NOTIMPL,
  JERR_COMPONENT_COUNT,
  JERR_CONVERSION_NOTIMPL,
  JERR_DAC_INDEX,
  JERR_DAC_VALUE,
  JERR_DHT_INDEX,
  JERR_DQT_INDEX,
  JERR_EMPTY_IMAGE,
  JERR_EMS_READ,
  JERR_EMS_WRITE,
  JERR_EOI_EXPECTED,
  JERR_FILE_READ,
  JERR_FILE_WRITE,
  JERR_FRACT_SAMPLE_NOTIMPL,
  JERR_HUFF_CLEN_OVERFLOW,
  JERR_HUFF_MISSING_CODE,
  JERR_IMAGE_TOO_BIG,
  JERR_INPUT_EMPTY,
  JERR_INPUT_EOF,
  JERR_MISMATCHED_QUANT_TABLE,
  JERR_MISSING_DATA,
  JERR_MODE_CHANGE,
  JERR_NOTIMPL,
  JERR_NOT_COMPILED,
  JERR_NO_ARITH_TABLE,
  JERR_NO_BACKING_STORE,
  JERR_NO_HUFF_TABLE,
  JERR_NO_IMAGE,
  JERR_NO_QUANT_TABLE,
  JERR_NO_SOI,
  JERR_OUT_OF_MEMORY,
  JERR_QUANT_COMPONENTS,
  JERR_QUANT_FEW_COLORS,
  JERR_QUANT_MANY_COLORS,
  JERR_SOF_DUPLICATE,
  JERR_SOF_NO_SOS,
  JERR_SOF_UNSUPPORTED,
  JERR_SOI_DUPLICATE,
  JERR_SOS_NO_SOF,
  JERR_TFILE_CREATE,
  JERR_TFILE_READ,
  JERR_TFILE_SEEK,
  JERR_TFILE_WRITE,
  JERR_TOO_LITTLE_DATA,
  JERR_UNKNOWN_MARKER,
  JERR_VIRTUAL_BUG,
  JERR_WIDTH_OVERFLOW,
  JERR_XMS_READ,
  JERR_XMS_WRITE,
  JMSG_NOTICE,
  JMSG_VERSION,
  JTRC_16BIT_TABLES,
  JTRC_ADOBE,
  JTRC_APP0,
  JTRC_APP14,
  JTRC_DAC,
  JTRC_DHT,
  JTRC_DQT,
  JTRC_DRI,
  JTRC_EMS_CLOSE,
  JTRC_EMS_OPEN,
  JTRC_EOI,
  JTRC_HUFFBITS,
  JTRC_JFIF,
  JTRC_JFIF_BADTHUMBNAILSIZE,
  JTRC_JFIF_EXTENSION,
  JTRC_JFIF_THUMBNAIL,
  JTRC_MISC_MARKER,
  JTRC_PARMLESS_MARKER,
  JTRC_QUANTVALS,
  JTRC_QUANT_3_NCOLORS,
  JTRC_QUANT_NCOLORS,
  JTRC_QUANT_SELECTED,
  JTRC_RECOVERY_ACTION,
  JTRC_RST,
  JTRC_SMOOTH_NOTIMPL,
  JTRC_SOF,
  JTRC_SOF_COMPONENT,
  JTRC_SOI,
  JTRC_SOS,
  JTRC_SOS_COMPONENT,
  JTRC_SOS_PARAMS,
  JTRC_TFILE_CLOSE,
  JTRC_TFILE_OPEN,
  JTRC_THUMB_JPEG,
  JTRC_THUMB_PALETTE,
  JTRC_THUMB_RGB,
  JTRC_UNKNOWN_IDS,
  JTRC_XMS_CLOSE,
  JTRC_XMS_OPEN,
  JWRN_ADOBE_XFORM,
  JWRN_ARITH_BAD_CODE,
  JWRN_BOGUS_PROGRESSION,
  JWRN_EXTRANEOUS_DATA,
  JWRN_HIT_MARKER,
  JWRN_HUFF_BAD_CODE,
  JWRN_JFIF_MAJOR,
  JWRN_JPEG_EOF,
  JWRN_MUST_RESYNC,
  JWRN_NOT_SEQUENTIAL,
  JWRN_TOO_MUCH_DATA,
  JMSG_LASTMSGCODE
};

/* ---------------------------------------------------------------------------------------------------- */
/* Objects, errors, memory. */

BRISA_EXPORT extern const char *const jpeg_std_message_table[];
/* The 16 entries past the 64 real ones catch a run in damaged data: from position 63 a run of 15
   reaches index 78, still inside the array. */
BRISA_EXPORT extern const int jpeg_natural_order[DCTSIZE2 + 16];
BRISA_EXPORT extern const int32_t jaritab[113];

BRISA_EXPORT struct jpeg_error_mgr *jpeg_std_error(struct jpeg_error_mgr *err);
BRISA_EXPORT void jpeg_abort(j_common_ptr cinfo);
BRISA_EXPORT void jpeg_destroy(j_common_ptr cinfo);
BRISA_EXPORT JQUANT_TBL *jpeg_alloc_quant_table(j_common_ptr cinfo);
BRISA_EXPORT JHUFF_TBL *jpeg_alloc_huff_table(j_common_ptr cinfo);
BRISA_EXPORT int32_t jdiv_round_up(int32_t a, int32_t b);
/* Rounds a up to a multiple of b, while jdiv_round_up gives the quotient rounded up: for 13 and 8
   the results are 16 and 2. Both expect a >= 0 and b > 0. */
BRISA_EXPORT int32_t jround_up(int32_t a, int32_t b);
BRISA_EXPORT void jcopy_sample_rows(JSAMPARRAY input_array, int source_row, JSAMPARRAY output_array, int dest_row,
                                    int num_rows, JDIMENSION num_cols);
BRISA_EXPORT void jcopy_block_row(JBLOCKROW input_row, JBLOCKROW output_row, JDIMENSION num_blocks);
BRISA_EXPORT void jzero_far(void *target, size_t bytestozero);

BRISA_EXPORT void jinit_memory_mgr(j_common_ptr cinfo);
BRISA_EXPORT void *jpeg_get_small(j_common_ptr cinfo, size_t sizeofobject);
BRISA_EXPORT void jpeg_free_small(j_common_ptr cinfo, void *object, size_t sizeofobject);
BRISA_EXPORT void *jpeg_get_large(j_common_ptr cinfo, size_t sizeofobject);
BRISA_EXPORT void jpeg_free_large(j_common_ptr cinfo, void *object, size_t sizeofobject);
BRISA_EXPORT int32_t jpeg_mem_available(j_common_ptr cinfo, int32_t min_bytes_needed, int32_t max_bytes_needed,
                                        int32_t already_allocated);
BRISA_EXPORT void jpeg_open_backing_store(j_common_ptr cinfo, void *info, int32_t total_bytes_needed);
BRISA_EXPORT int32_t jpeg_mem_init(j_common_ptr cinfo);
BRISA_EXPORT void jpeg_mem_term(j_common_ptr cinfo);

/* ---------------------------------------------------------------------------------------------------- */
/* Decompression. */

BRISA_EXPORT void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize);
BRISA_EXPORT void jpeg_destroy_decompress(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_abort_decompress(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_stdio_src(j_decompress_ptr cinfo, FILE *infile);
BRISA_EXPORT int jpeg_read_header(j_decompress_ptr cinfo, int require_image);
BRISA_EXPORT int jpeg_consume_input(j_decompress_ptr cinfo);
BRISA_EXPORT int jpeg_input_complete(j_decompress_ptr cinfo);
BRISA_EXPORT int jpeg_has_multiple_scans(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_calc_output_dimensions(j_decompress_ptr cinfo);
BRISA_EXPORT int jpeg_start_decompress(j_decompress_ptr cinfo);
/* May return fewer rows than asked for, and returns 0 on suspension, so loop on output_scanline
   rather than assuming that max_lines rows came. */
BRISA_EXPORT JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines);
/* Needs room for at least one whole iMCU row, as raw output bypasses upsampling and colour
   conversion. */
BRISA_EXPORT JDIMENSION jpeg_read_raw_data(j_decompress_ptr cinfo, JSAMPIMAGE data, JDIMENSION max_lines);
BRISA_EXPORT int jpeg_start_output(j_decompress_ptr cinfo, int scan_number);
BRISA_EXPORT int jpeg_finish_output(j_decompress_ptr cinfo);
BRISA_EXPORT int jpeg_finish_decompress(j_decompress_ptr cinfo);
BRISA_EXPORT jvirt_barray_ptr *jpeg_read_coefficients(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_new_colormap(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_save_markers(j_decompress_ptr cinfo, int marker_code, unsigned int length_limit);
BRISA_EXPORT void jpeg_set_marker_processor(j_decompress_ptr cinfo, int marker_code, jpeg_marker_parser_method routine);
BRISA_EXPORT int jpeg_resync_to_restart(j_decompress_ptr cinfo, int desired);
/* brisa's own: refuse an image with more than max_scans scans (error JERR_EOI_EXPECTED when the scan past
 * the limit starts); 0, the default, allows any number. Holds for the object's life. */
BRISA_EXPORT void jpeg_set_scan_limit(j_decompress_ptr cinfo, unsigned int max_scans);

/* Decompression stages. */
BRISA_EXPORT void jinit_master_decompress(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_marker_reader(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_input_controller(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_huff_decoder(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_arith_decoder(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_d_coef_controller(j_decompress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_d_main_controller(j_decompress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_d_post_controller(j_decompress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_inverse_dct(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_upsampler(j_decompress_ptr cinfo);
/* Does upsampling and colour conversion in one step for the common chroma-subsampled cases, taking
   the place of the two separate stages. */
BRISA_EXPORT void jinit_merged_upsampler(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_color_deconverter(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_1pass_quantizer(j_decompress_ptr cinfo);
BRISA_EXPORT void jinit_2pass_quantizer(j_decompress_ptr cinfo);
BRISA_EXPORT void jpeg_make_d_derived_tbl(j_decompress_ptr cinfo, int isDC, int tblno, jpeg_d_derived_tbl **pdtbl);
/* The bit buffer and its count travel by pointer beside the state, so callers can keep them in
   local variables. A false result means suspension. */
BRISA_EXPORT int jpeg_fill_bit_buffer(jpeg_bitread_state *state, uint64_t *get_buffer, int *bits_left, int nbits);
BRISA_EXPORT int jpeg_huff_decode(jpeg_bitread_state *state, uint64_t *get_buffer, int *bits_left,
                                  jpeg_d_derived_tbl *htbl, int min_bits);

/* Inverse DCT kernels, width by height. */
#define BRISA_IDCT(name)                                                                            \
  BRISA_EXPORT void name(j_decompress_ptr cinfo, jpeg_component_info *compptr, JCOEFPTR coef_block, \
                         JSAMPARRAY output_buf, JDIMENSION output_col)
BRISA_IDCT(jpeg_idct_islow);
BRISA_IDCT(jpeg_idct_ifast);
BRISA_IDCT(jpeg_idct_float);
BRISA_IDCT(jpeg_idct_1x1);
BRISA_IDCT(jpeg_idct_2x2);
BRISA_IDCT(jpeg_idct_3x3);
BRISA_IDCT(jpeg_idct_4x4);
BRISA_IDCT(jpeg_idct_5x5);
BRISA_IDCT(jpeg_idct_6x6);
BRISA_IDCT(jpeg_idct_7x7);
BRISA_IDCT(jpeg_idct_9x9);
BRISA_IDCT(jpeg_idct_10x10);
BRISA_IDCT(jpeg_idct_11x11);
BRISA_IDCT(jpeg_idct_12x12);
BRISA_IDCT(jpeg_idct_13x13);
BRISA_IDCT(jpeg_idct_14x14);
BRISA_IDCT(jpeg_idct_15x15);
BRISA_IDCT(jpeg_idct_16x16);
/* In the rectangular names the width comes first: this kernel turns one coefficient block into 16
   columns by 8 rows. */
BRISA_IDCT(jpeg_idct_16x8);
BRISA_IDCT(jpeg_idct_14x7);
BRISA_IDCT(jpeg_idct_12x6);
BRISA_IDCT(jpeg_idct_10x5);
BRISA_IDCT(jpeg_idct_8x4);
BRISA_IDCT(jpeg_idct_6x3);
BRISA_IDCT(jpeg_idct_4x2);
BRISA_IDCT(jpeg_idct_2x1);
BRISA_IDCT(jpeg_idct_8x16);
BRISA_IDCT(jpeg_idct_7x14);
BRISA_IDCT(jpeg_idct_6x12);
BRISA_IDCT(jpeg_idct_5x10);
BRISA_IDCT(jpeg_idct_4x8);
BRISA_IDCT(jpeg_idct_3x6);
BRISA_IDCT(jpeg_idct_2x4);
BRISA_IDCT(jpeg_idct_1x2);
#undef BRISA_IDCT

/* ---------------------------------------------------------------------------------------------------- */
/* Compression. */

BRISA_EXPORT void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize);
BRISA_EXPORT void jpeg_destroy_compress(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_abort_compress(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_stdio_dest(j_compress_ptr cinfo, FILE *outfile);
BRISA_EXPORT void jpeg_set_defaults(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_set_colorspace(j_compress_ptr cinfo, J_COLOR_SPACE colorspace);
BRISA_EXPORT void jpeg_default_colorspace(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_set_quality(j_compress_ptr cinfo, int quality, int force_baseline);
BRISA_EXPORT void jpeg_set_linear_quality(j_compress_ptr cinfo, int scale_factor, int force_baseline);
BRISA_EXPORT int jpeg_quality_scaling(int quality);
/* Each base value is multiplied by scale_factor / 100 and rounded, so 16 at 50 becomes 8. Results
   stay at 1 or more, and force_baseline caps them at 255 to fit the 8-bit table form. */
BRISA_EXPORT void jpeg_add_quant_table(j_compress_ptr cinfo, int which_tbl, const unsigned int *basic_table,
                                       int scale_factor, int force_baseline);
BRISA_EXPORT void jpeg_default_qtables(j_compress_ptr cinfo, int force_baseline);
BRISA_EXPORT void jpeg_simple_progression(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_suppress_tables(j_compress_ptr cinfo, int suppress);
BRISA_EXPORT void jpeg_calc_jpeg_dimensions(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_start_compress(j_compress_ptr cinfo, int write_all_tables);
BRISA_EXPORT JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines);
BRISA_EXPORT JDIMENSION jpeg_write_raw_data(j_compress_ptr cinfo, JSAMPIMAGE data, JDIMENSION num_lines);
BRISA_EXPORT void jpeg_finish_compress(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_write_tables(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_write_marker(j_compress_ptr cinfo, int marker, const JOCTET *dataptr, unsigned int datalen);
/* Must be followed by exactly datalen calls of jpeg_write_m_byte, because the length is written
   first and cannot be corrected later. */
BRISA_EXPORT void jpeg_write_m_header(j_compress_ptr cinfo, int marker, unsigned int datalen);
BRISA_EXPORT void jpeg_write_m_byte(j_compress_ptr cinfo, int val);
BRISA_EXPORT void jpeg_copy_critical_parameters(j_decompress_ptr srcinfo, j_compress_ptr dstinfo);
/* The arrays come from a source such as jpeg_read_coefficients and are read when the scans are
   written, so the decompressor must not be finished before jpeg_finish_compress. */
BRISA_EXPORT void jpeg_write_coefficients(j_compress_ptr cinfo, jvirt_barray_ptr *coef_arrays);

/* Compression stages. */
BRISA_EXPORT void jinit_compress_master(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_c_master_control(j_compress_ptr cinfo, int transcode_only);
BRISA_EXPORT void jinit_c_main_controller(j_compress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_c_prep_controller(j_compress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_c_coef_controller(j_compress_ptr cinfo, int need_full_buffer);
BRISA_EXPORT void jinit_color_converter(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_downsampler(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_forward_dct(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_huff_encoder(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_arith_encoder(j_compress_ptr cinfo);
BRISA_EXPORT void jinit_marker_writer(j_compress_ptr cinfo);
BRISA_EXPORT void jpeg_make_c_derived_tbl(j_compress_ptr cinfo, int isDC, int tblno, jpeg_c_derived_tbl **pdtbl);
BRISA_EXPORT void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL *htbl, int32_t freq[]);

/* Forward DCT kernels, width by height: samples in, 64 scaled coefficients out. */
typedef void (*forward_DCT_method_ptr)(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col);
/* The floating-point kernel works on a float buffer and so needs its own pointer type, apart from
   the int32_t kernels. */
typedef void (*float_DCT_method_ptr)(float *data, JSAMPARRAY sample_data, JDIMENSION start_col);
#define BRISA_FDCT(name) BRISA_EXPORT void name(int32_t *data, JSAMPARRAY sample_data, JDIMENSION start_col)
BRISA_FDCT(jpeg_fdct_islow);
BRISA_FDCT(jpeg_fdct_ifast);
BRISA_EXPORT void jpeg_fdct_float(float *data, JSAMPARRAY sample_data, JDIMENSION start_col);
BRISA_FDCT(jpeg_fdct_1x1);
BRISA_FDCT(jpeg_fdct_2x2);
BRISA_FDCT(jpeg_fdct_3x3);
BRISA_FDCT(jpeg_fdct_4x4);
BRISA_FDCT(jpeg_fdct_5x5);
BRISA_FDCT(jpeg_fdct_6x6);
BRISA_FDCT(jpeg_fdct_7x7);
BRISA_FDCT(jpeg_fdct_9x9);
BRISA_FDCT(jpeg_fdct_10x10);
BRISA_FDCT(jpeg_fdct_11x11);
BRISA_FDCT(jpeg_fdct_12x12);
BRISA_FDCT(jpeg_fdct_13x13);
BRISA_FDCT(jpeg_fdct_14x14);
BRISA_FDCT(jpeg_fdct_15x15);
BRISA_FDCT(jpeg_fdct_16x16);
BRISA_FDCT(jpeg_fdct_16x8);
BRISA_FDCT(jpeg_fdct_14x7);
BRISA_FDCT(jpeg_fdct_12x6);
BRISA_FDCT(jpeg_fdct_10x5);
BRISA_FDCT(jpeg_fdct_8x4);
BRISA_FDCT(jpeg_fdct_6x3);
BRISA_FDCT(jpeg_fdct_4x2);
BRISA_FDCT(jpeg_fdct_2x1);
BRISA_FDCT(jpeg_fdct_8x16);
BRISA_FDCT(jpeg_fdct_7x14);
BRISA_FDCT(jpeg_fdct_6x12);
BRISA_FDCT(jpeg_fdct_5x10);
BRISA_FDCT(jpeg_fdct_4x8);
BRISA_FDCT(jpeg_fdct_3x6);
BRISA_FDCT(jpeg_fdct_2x4);
BRISA_FDCT(jpeg_fdct_1x2);
#undef BRISA_FDCT

/* Convenience forms that pass the version and the record size. */
#define jpeg_create_decompress(cinfo) jpeg_CreateDecompress((cinfo), JPEG_LIB_VERSION, sizeof(struct jpeg_decompress))
#define jpeg_create_compress(cinfo) jpeg_CreateCompress((cinfo), JPEG_LIB_VERSION, sizeof(struct jpeg_compress))

#ifdef __cplusplus
}
#endif

#endif
