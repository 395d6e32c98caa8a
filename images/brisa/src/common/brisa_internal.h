/* brisa's internal helpers: raising messages, small arithmetic, the private parts both directions share.
 * Everything here is C style: an error leaves by the caller's error_exit (often a long jump), so no
 * function keeps an object with a destructor alive across a call that may raise. */
#ifndef BRISA_INTERNAL_H
#define BRISA_INTERNAL_H

#include <string.h>

#include "suite/byte_order.h"

#include "brisa.h"

#define BRISA_LOCAL static

/* Raising a message: store the code and parameters in the error manager, then call it. error_exit must
 * not return; if a caller's one does, continuing would run on a broken state, so the process stops. */
[[noreturn]] void brisa_raise(j_common_ptr cinfo);

static inline void brisa_set_params(j_common_ptr cinfo, int code, int p1, int p2, int p3, int p4) {
  cinfo->err->msg_code = code;
  cinfo->err->msg_params.i[0] = p1;
  cinfo->err->msg_params.i[1] = p2;
  cinfo->err->msg_params.i[2] = p3;
  cinfo->err->msg_params.i[3] = p4;
}

#define ERREXIT(c, code) (brisa_set_params((j_common_ptr)(c), (code), 0, 0, 0, 0), brisa_raise((j_common_ptr)(c)))
#define ERREXIT1(c, code, p1) \
  (brisa_set_params((j_common_ptr)(c), (code), (int)(p1), 0, 0, 0), brisa_raise((j_common_ptr)(c)))
#define ERREXIT2(c, code, p1, p2) \
  (brisa_set_params((j_common_ptr)(c), (code), (int)(p1), (int)(p2), 0, 0), brisa_raise((j_common_ptr)(c)))
#define ERREXIT4(c, code, p1, p2, p3, p4)                                                   \
  (brisa_set_params((j_common_ptr)(c), (code), (int)(p1), (int)(p2), (int)(p3), (int)(p4)), \
   brisa_raise((j_common_ptr)(c)))

static inline void brisa_emit(j_common_ptr cinfo, int level, int code, int p1, int p2, int p3, int p4) {
  brisa_set_params(cinfo, code, p1, p2, p3, p4);
  cinfo->err->emit_message(cinfo, level);
}
#define WARNMS(c, code) brisa_emit((j_common_ptr)(c), -1, (code), 0, 0, 0, 0)
#define WARNMS1(c, code, p1) brisa_emit((j_common_ptr)(c), -1, (code), (int)(p1), 0, 0, 0)
#define WARNMS2(c, code, p1, p2) brisa_emit((j_common_ptr)(c), -1, (code), (int)(p1), (int)(p2), 0, 0)
#define TRACEMS(c, lvl, code) brisa_emit((j_common_ptr)(c), (lvl), (code), 0, 0, 0, 0)
#define TRACEMS1(c, lvl, code, p1) brisa_emit((j_common_ptr)(c), (lvl), (code), (int)(p1), 0, 0, 0)
#define TRACEMS2(c, lvl, code, p1, p2) brisa_emit((j_common_ptr)(c), (lvl), (code), (int)(p1), (int)(p2), 0, 0)
#define TRACEMS3(c, lvl, code, p1, p2, p3) \
  brisa_emit((j_common_ptr)(c), (lvl), (code), (int)(p1), (int)(p2), (int)(p3), 0)
#define TRACEMS4(c, lvl, code, p1, p2, p3, p4) \
  brisa_emit((j_common_ptr)(c), (lvl), (code), (int)(p1), (int)(p2), (int)(p3), (int)(p4))
/* Messages with five to eight parameters set them one by one. */
void brisa_trace8(j_common_ptr cinfo, int level, int code, const int *params, int count);

/* Allocation shorthands over the object's memory manager. */
#define BRISA_ALLOC_SMALL(c, pool, type) ((type *)(c)->mem->alloc_small((j_common_ptr)(c), (pool), sizeof(type)))
#define BRISA_ALLOC_ARRAY(c, pool, type, n) \
  ((type *)(c)->mem->alloc_small((j_common_ptr)(c), (pool), sizeof(type) * (size_t)(n)))

/* The zig-zag index of each natural position (the inverse of jpeg_natural_order). */
inline constexpr int brisa_zigzag_index[DCTSIZE2] = {0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                                                     3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                                                     10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                                                     21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

/* Zig-zag masks of a block: bit k stands for the coefficient at zig-zag index k, so that the entropy
 * coders go from one coefficient that matters to the next. Flags made by a fixed loop in natural order
 * (which compiles to vector code) are packed eight at a time by a multiply, then moved to their zig-zag
 * bits a byte at a time through a table. */
static inline uint64_t brisa_pack_flags(const uint8_t flags[DCTSIZE2]) {
  uint64_t mask = 0;
  for (int i = 0; i < DCTSIZE2; i += 8) mask |= (suite::load_le64(flags + i) * 0x0102040810204080ull >> 56) << i;
  return mask;
}

/* brisa_zigzag_bits[i][b]: the zig-zag bits of the natural positions 8i..8i+7 that byte b has set. */
extern const uint64_t (*const brisa_zigzag_bits)[256];

static inline uint64_t brisa_to_zigzag(uint64_t natural) {
  uint64_t mask = 0;
  for (int i = 0; i < DCTSIZE2 / 8; i++) mask |= brisa_zigzag_bits[i][(natural >> (8 * i)) & 0xFF];
  return mask;
}

static inline uint64_t brisa_nonzero_natural_portable(const JCOEF *block) {
  uint8_t flags[DCTSIZE2];
  for (int i = 0; i < DCTSIZE2; i++) flags[i] = block[i] != 0;
  return brisa_pack_flags(flags);
}

#if SUITE_X86_SIMD
#include "../x86/nonzero_sse2.h"
#endif

static inline uint64_t brisa_nonzero_zigzag(const JCOEF *block) {
#if SUITE_X86_SIMD
  return brisa_to_zigzag(brisa_nonzero_natural_sse2(block));
#else
  return brisa_to_zigzag(brisa_nonzero_natural_portable(block));
#endif
}

/* The bits of zig-zag indexes first..last (last at most 63); none when first > last. */
static inline uint64_t brisa_zigzag_band(int first, int last) {
  if (first > last) return 0;
  return (~0ull >> (63 - last)) & (~0ull << first);
}

/* Object creation shared by both directions: checks and zeroes the record, makes the memory manager. */
void brisa_create_common(j_common_ptr cinfo, int version, size_t structsize, size_t library_size, int is_decompressor);

/* The length and code of each symbol of a Huffman table, in the table's order, with a zero length after the
 * last; refuses more than 256 symbols and lengths that run out of codes. Returns the number of symbols. */
int brisa_huff_codes(j_common_ptr cinfo, const JHUFF_TBL *htbl, char huffsize[257], unsigned int huffcode[257]);

/* Standard tables of ITU-T T.81 Annex K (generated from the standard's text). */
extern const unsigned int brisa_std_luminance_quant[DCTSIZE2];
extern const unsigned int brisa_std_chrominance_quant[DCTSIZE2];
extern const uint8_t brisa_std_dc_luminance_bits[17];
extern const uint8_t brisa_std_dc_luminance_values[12];
extern const uint8_t brisa_std_dc_chrominance_bits[17];
extern const uint8_t brisa_std_dc_chrominance_values[12];
extern const uint8_t brisa_std_ac_luminance_bits[17];
extern const uint8_t brisa_std_ac_luminance_values[162];
extern const uint8_t brisa_std_ac_chrominance_bits[17];
extern const uint8_t brisa_std_ac_chrominance_values[162];

/* What holds before any DAC marker: DC conditioning bounds L = 0 and U = 1, AC conditioning Kx = 5. */
template <typename Cinfo> void brisa_default_arith_conditioning(Cinfo *cinfo) {
  for (int i = 0; i < NUM_ARITH_TBLS; i++) {
    cinfo->arith_dc_L[i] = 0;
    cinfo->arith_dc_U[i] = 1;
    cinfo->arith_ac_K[i] = 5;
  }
}

/* What holds without a JFIF marker's values: version 1.01, an aspect ratio of 1:1 and no unit. */
template <typename Cinfo> void brisa_default_jfif(Cinfo *cinfo) {
  cinfo->jfif_major_version = 1;
  cinfo->jfif_minor_version = 1;
  cinfo->density_unit = 0;
  cinfo->x_density = 1;
  cinfo->y_density = 1;
}

/* The precision and component count both directions support, each component's sampling factors and their
 * maxima. */
template <typename Cinfo> void brisa_check_components(Cinfo *cinfo) {
  if (cinfo->data_precision != 8) ERREXIT1(cinfo, JERR_BAD_PRECISION, cinfo->data_precision);
  if (cinfo->num_components > MAX_COMPONENTS)
    ERREXIT2(cinfo, JERR_COMPONENT_COUNT, cinfo->num_components, MAX_COMPONENTS);
  cinfo->max_h_samp_factor = 1;
  cinfo->max_v_samp_factor = 1;
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    if (compptr->h_samp_factor <= 0 || compptr->h_samp_factor > MAX_SAMP_FACTOR || compptr->v_samp_factor <= 0 ||
        compptr->v_samp_factor > MAX_SAMP_FACTOR)
      ERREXIT(cinfo, JERR_BAD_SAMPLING);
    if (compptr->h_samp_factor > cinfo->max_h_samp_factor) cinfo->max_h_samp_factor = compptr->h_samp_factor;
    if (compptr->v_samp_factor > cinfo->max_v_samp_factor) cinfo->max_v_samp_factor = compptr->v_samp_factor;
  }
}

/* A component's DCT block sizes: the image's smallest, doubled (when `grow`, up to `limit`) while a larger
 * block can stand in for the component's sampling, then kept within a factor of two of each other. */
template <typename Cinfo>
void brisa_scale_component(const Cinfo *cinfo, jpeg_component_info *compptr, int limit, bool grow) {
  int ssize = 1;
  if (grow) {
    while (cinfo->min_dct_h_scaled_size * ssize <= limit &&
           cinfo->max_h_samp_factor % (compptr->h_samp_factor * ssize * 2) == 0)
      ssize *= 2;
  }
  compptr->dct_h_scaled_size = cinfo->min_dct_h_scaled_size * ssize;
  ssize = 1;
  if (grow) {
    while (cinfo->min_dct_v_scaled_size * ssize <= limit &&
           cinfo->max_v_samp_factor % (compptr->v_samp_factor * ssize * 2) == 0)
      ssize *= 2;
  }
  compptr->dct_v_scaled_size = cinfo->min_dct_v_scaled_size * ssize;
  if (compptr->dct_h_scaled_size > compptr->dct_v_scaled_size * 2)
    compptr->dct_h_scaled_size = compptr->dct_v_scaled_size * 2;
  else if (compptr->dct_v_scaled_size > compptr->dct_h_scaled_size * 2)
    compptr->dct_v_scaled_size = compptr->dct_h_scaled_size * 2;
}

/* A scan's MCU layout, alike in both directions: an MCU of one block for a single component, whose rows of
 * blocks end where its own height does; otherwise each component's sampling factors over an image of
 * width x height samples. */
template <typename Cinfo> void brisa_per_scan_setup(Cinfo *cinfo, JDIMENSION width, JDIMENSION height) {
  if (cinfo->comps_in_scan == 1) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[0];
    cinfo->mcus_per_row = compptr->width_in_blocks;
    cinfo->mcu_rows_in_scan = compptr->height_in_blocks;
    compptr->mcu_width = 1;
    compptr->mcu_height = 1;
    compptr->mcu_blocks = 1;
    compptr->mcu_sample_width = compptr->dct_h_scaled_size;
    compptr->last_col_width = 1;
    int tmp = (int)(compptr->height_in_blocks % compptr->v_samp_factor);
    compptr->last_row_height = tmp == 0 ? compptr->v_samp_factor : tmp;
    cinfo->blocks_in_mcu = 1;
    cinfo->mcu_membership[0] = 0;
    return;
  }
  if (cinfo->comps_in_scan <= 0 || cinfo->comps_in_scan > MAX_COMPS_IN_SCAN)
    ERREXIT2(cinfo, JERR_COMPONENT_COUNT, cinfo->comps_in_scan, MAX_COMPS_IN_SCAN);
  constexpr int max_blocks = (int)(sizeof(cinfo->mcu_membership) / sizeof(cinfo->mcu_membership[0]));
  uint64_t mcu_width = (uint64_t)cinfo->max_h_samp_factor * DCTSIZE;
  uint64_t mcu_height = (uint64_t)cinfo->max_v_samp_factor * DCTSIZE;
  cinfo->mcus_per_row = (JDIMENSION)((width + mcu_width - 1) / mcu_width);
  cinfo->mcu_rows_in_scan = (JDIMENSION)((height + mcu_height - 1) / mcu_height);
  cinfo->blocks_in_mcu = 0;
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    compptr->mcu_width = compptr->h_samp_factor;
    compptr->mcu_height = compptr->v_samp_factor;
    compptr->mcu_blocks = compptr->mcu_width * compptr->mcu_height;
    compptr->mcu_sample_width = compptr->mcu_width * compptr->dct_h_scaled_size;
    int tmp = (int)(compptr->width_in_blocks % compptr->mcu_width);
    compptr->last_col_width = tmp == 0 ? compptr->mcu_width : tmp;
    tmp = (int)(compptr->height_in_blocks % compptr->mcu_height);
    compptr->last_row_height = tmp == 0 ? compptr->mcu_height : tmp;
    if (cinfo->blocks_in_mcu + compptr->mcu_blocks > max_blocks) ERREXIT(cinfo, JERR_BAD_MCU_SIZE);
    for (int b = 0; b < compptr->mcu_blocks; b++) cinfo->mcu_membership[cinfo->blocks_in_mcu++] = ci;
  }
}

/* How many block rows of a component iMCU row imcu_row holds: v_samp_factor of them, and in the last row
 * what is left of the component's height. */
static inline int brisa_block_rows(const jpeg_component_info *compptr, JDIMENSION imcu_row, JDIMENSION last_imcu_row) {
  if (imcu_row < last_imcu_row) return compptr->v_samp_factor;
  int rows = (int)(compptr->height_in_blocks % compptr->v_samp_factor);
  return rows == 0 ? compptr->v_samp_factor : rows;
}

/* How many MCU rows iMCU row imcu_row of the scan holds: one in an interleaved scan, else the component's
 * v_samp_factor block rows, or what is left of them in the last row. */
template <typename Cinfo> int brisa_mcu_rows_in_imcu_row(const Cinfo *cinfo, JDIMENSION imcu_row) {
  if (cinfo->comps_in_scan > 1) return 1;
  if (imcu_row < cinfo->total_imcu_rows - 1) return cinfo->cur_comp_info[0]->v_samp_factor;
  return cinfo->cur_comp_info[0]->last_row_height;
}

/* The block rows of iMCU row imcu_row of every component in the scan, from their whole-image arrays. */
template <typename Cinfo> void brisa_access_scan_rows(Cinfo *cinfo, const jvirt_barray_ptr *whole_image,
                                                      JDIMENSION imcu_row, int writable,
                                                      JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN]) {
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    buffer[ci] = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, whole_image[compptr->component_index],
                                                imcu_row * (JDIMENSION)compptr->v_samp_factor,
                                                (JDIMENSION)compptr->v_samp_factor, writable);
  }
}

/* Points an MCU's blocks at MCU column mcu_col of MCU row yoffset of the scan's block rows, from arrays padded
 * to whole MCUs. */
template <typename Cinfo, size_t N> inline void brisa_point_mcu(const Cinfo *cinfo, const JBLOCKARRAY *buffer,
                                                                int yoffset, JDIMENSION mcu_col,
                                                                JBLOCKROW (&MCU_buffer)[N]) {
  JBLOCKROW *out = MCU_buffer;
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    const jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    JDIMENSION start_col = mcu_col * (JDIMENSION)compptr->mcu_width;
    for (int yindex = 0; yindex < compptr->mcu_height; yindex++) {
      JBLOCKROW buffer_ptr = buffer[ci][yindex + yoffset] + start_col;
      for (int xindex = 0; xindex < compptr->mcu_width; xindex++) *out++ = buffer_ptr++;
    }
  }
}

/* A DC predictor plus a difference, modulo 2^16 as both entropy decoders keep it. */
static inline int brisa_add_dc(int last, int diff) { return (int)(int16_t)(uint16_t)((unsigned)last + (unsigned)diff); }

/* An entry of the QM coder's probability table: Qe, and the next state after an LPS (with the MPS switch
 * bit) and after an MPS. */
typedef struct {
  int32_t qe;
  int nl, nm;
} brisa_qe_entry;
static inline brisa_qe_entry brisa_qe(int state) {
  int32_t packed = jaritab[state];
  return brisa_qe_entry{packed >> 16, packed & 0xFF, (packed >> 8) & 0xFF};
}

/* The arithmetic coders' statistics bins per DC and per AC table. */
#define BRISA_DC_STAT_BINS 64
#define BRISA_AC_STAT_BINS 256

/* Fresh statistics for the components of a scan, at its start and after each restart: zeroed DC bins,
 * predictor and context where the scan codes DC, zeroed AC bins where it codes AC. At the start (`start`)
 * the table numbers are checked and bins not yet had are allocated. */
template <typename Cinfo, typename Coder> void brisa_arith_reset_stats(Cinfo *cinfo, Coder *e, bool start) {
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    if (!cinfo->progressive_mode || (cinfo->Ss == 0 && cinfo->Ah == 0)) {
      int tbl = compptr->dc_tbl_no;
      if (start) {
        if (tbl < 0 || tbl >= NUM_ARITH_TBLS) ERREXIT1(cinfo, JERR_NO_ARITH_TABLE, tbl);
        if (e->dc_stats[tbl] == nullptr)
          e->dc_stats[tbl] = (uint8_t *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE, BRISA_DC_STAT_BINS);
      }
      memset(e->dc_stats[tbl], 0, BRISA_DC_STAT_BINS);
      e->last_dc_val[ci] = 0;
      e->dc_context[ci] = 0;
    }
    if (!cinfo->progressive_mode || cinfo->Ss) {
      int tbl = compptr->ac_tbl_no;
      if (start) {
        if (tbl < 0 || tbl >= NUM_ARITH_TBLS) ERREXIT1(cinfo, JERR_NO_ARITH_TABLE, tbl);
        if (e->ac_stats[tbl] == nullptr)
          e->ac_stats[tbl] = (uint8_t *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE, BRISA_AC_STAT_BINS);
      }
      memset(e->ac_stats[tbl], 0, BRISA_AC_STAT_BINS);
    }
  }
}

/* Both entropy decoders begin with this. Beside the call per MCU, a decoder may have one for a run of a
 * single-component scan's blocks (each an MCU), which keeps its state in registers over the run; it returns
 * the blocks decoded before the decoder suspended. Null where the decoder has none for the scan. */
struct brisa_entropy_decoder {
  struct jpeg_entropy_decoder pub;
  JDIMENSION (*decode_blocks)(j_decompress_ptr cinfo, JBLOCKROW blocks, JDIMENSION count);
};

/* Progressive scans: the parameter checks of both entropy decoders and the coef_bits record. */
void brisa_check_progression(j_decompress_ptr cinfo);
void brisa_alloc_coef_bits(j_decompress_ptr cinfo);

/* The transcoding coefficient controller, over a decompressor's coefficient arrays. */
void brisa_transcode_coef_controller(j_compress_ptr cinfo, jvirt_barray_ptr *coef_arrays);

/* The restart interval of a compression scan of mcus_per_row MCUs a row. */
unsigned int brisa_restart_interval(j_compress_ptr cinfo, JDIMENSION mcus_per_row);

/* Hands the Huffman encoder's statistics pass a component's block rows of iMCU row imcu_row as the
 * forward transform makes them, for the progressive AC scans it gathers on the way. */
void brisa_gather_fresh_blocks(j_compress_ptr cinfo, int ci, JBLOCKARRAY rows, int nrows, JDIMENSION imcu_row);

/* The Huffman encoder's MCU coder in an output pass that sends what its statistics pass recorded: it
 * reads no blocks, so the coefficient controllers skip handing them over. */
int brisa_encode_mcu_recorded(j_compress_ptr cinfo, JBLOCKROW *MCU_data);

/* Fixed-point conventions of the DCTs. */
#define CONST_BITS 13
#define PASS1_BITS 2
#define ONE ((int32_t)1)
#define DESCALE(x, n) (((x) + (ONE << ((n)-1))) >> (n))
#define RANGE_MASK 1023
#define RANGE_CENTER 128

/* Products that may wrap on corrupt input are done in unsigned arithmetic: wrapping is the defined
 * behaviour of the kernels, and the 10-bit mask of the range table keeps every result inside the table. */
static inline int32_t wmul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
static inline int32_t wadd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t wsub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static inline int32_t wshl(int32_t a, int n) { return (int32_t)((uint32_t)a << n); }

/* The range-limit view that the inverse kernels index with (x & RANGE_MASK). */
static inline JSAMPLE *idct_range_limit(j_decompress_ptr cinfo) { return cinfo->sample_range_limit + RANGE_CENTER; }

#endif
