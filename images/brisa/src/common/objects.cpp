/* The object head both records share: creation, abort, destroy, table allocation and small utilities. */
#include "brisa_internal.h"

// Creates, resets and destroys the part that compressor and decompressor records share, and holds
// the coefficient order tables and helpers for both. brisa_create_common clears the record and
// installs the memory manager, from which the table allocators then draw. jpeg_abort drops only
// the image pool, so the object can be used again, while jpeg_destroy gives up everything.
// brisa_huff_codes turns a table's counts per code length into the codes themselves.
const int jpeg_natural_order[DCTSIZE2 + 16] = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21,
    28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63,
    // Guard entries: a run that overshoots on corrupt data lands on the last coefficient.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Reorders a 64-bit coefficient mask from natural to zigzag order: look up each of its eight bytes
// in its own row and OR the results. Natural position 8, for instance, is bit 0 of byte 1 and
// moves to zigzag position 2.
struct zigzag_bits_table {
  uint64_t bits[DCTSIZE2 / 8][256];
  constexpr zigzag_bits_table() : bits() {
    for (int byte = 0; byte < DCTSIZE2 / 8; byte++)
      for (int value = 0; value < 256; value++)
        for (int bit = 0; bit < 8; bit++)
          if (value & (1 << bit)) bits[byte][value] |= 1ull << brisa_zigzag_index[8 * byte + bit];
  }
};
static constexpr zigzag_bits_table zigzag_bits;
const uint64_t (*const brisa_zigzag_bits)[256] = zigzag_bits.bits;

void brisa_create_common(j_common_ptr cinfo, int version, size_t structsize, size_t library_size, int is_decompressor) {
  // Cleared before the checks, so destroying a record whose creation failed here finds no manager
  // to call.
  cinfo->mem = nullptr;
  if (version != JPEG_LIB_VERSION) ERREXIT2(cinfo, JERR_BAD_LIB_VERSION, JPEG_LIB_VERSION, version);
  if (structsize != library_size) ERREXIT2(cinfo, JERR_BAD_STRUCT_SIZE, (int)library_size, (int)structsize);
  // The caller sets these two before creation, and they must survive the clearing.
  struct jpeg_error_mgr *err = cinfo->err;
  void *client_data = cinfo->client_data;
  memset((void *)cinfo, 0, library_size);
  cinfo->err = err;
  cinfo->client_data = client_data;
  cinfo->is_decompressor = is_decompressor;
  jinit_memory_mgr(cinfo);
}

void jpeg_abort(j_common_ptr cinfo) {
  if (cinfo->mem == nullptr) return;
  cinfo->mem->free_pool(cinfo, JPOOL_IMAGE);
  if (cinfo->is_decompressor) {
    cinfo->global_state = DSTATE_START;
    // The saved markers lived in the image pool.
    ((j_decompress_ptr)cinfo)->marker_list = nullptr;
  } else {
    cinfo->global_state = CSTATE_START;
  }
}

void jpeg_destroy(j_common_ptr cinfo) {
  if (cinfo->mem != nullptr) cinfo->mem->self_destruct(cinfo);
  cinfo->mem = nullptr;
  cinfo->global_state = JSTATE_DESTROYED;
}

JQUANT_TBL *jpeg_alloc_quant_table(j_common_ptr cinfo) {
  JQUANT_TBL *tbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, JQUANT_TBL);
  // Only this field is set; the caller must fill in the rest. The permanent pool lets the table
  // outlive jpeg_abort.
  tbl->sent_table = 0;
  return tbl;
}

JHUFF_TBL *jpeg_alloc_huff_table(j_common_ptr cinfo) {
  JHUFF_TBL *tbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, JHUFF_TBL);
  tbl->sent_table = 0;
  return tbl;
}

int brisa_huff_codes(j_common_ptr cinfo, const JHUFF_TBL *htbl, char huffsize[257], unsigned int huffcode[257]) {
  int p = 0;
  for (int l = 1; l <= 16; l++) {
    int i = (int)htbl->bits[l];
    // At most 256 symbols, which leaves the last element of huffsize free for the terminating
    // zero.
    if (p + i > 256) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
    while (i--) huffsize[p++] = (char)l;
  }
  huffsize[p] = 0;
  int numsymbols = p;

  // Codes of one length count upwards, and each step to the next length appends a zero bit.
  // Lengths 2, 2, 3 give 00, 01 and then 100.
  unsigned int code = 0;
  int si = huffsize[0];
  p = 0;
  while (huffsize[p]) {
    while ((int)huffsize[p] == si) {
      huffcode[p++] = code;
      code++;
    }
    // The next code of this length must still fit; an all-ones code is not allowed.
    if (code >= (1u << si)) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
    code <<= 1;
    si++;
  }
  return numsymbols;
}

// Meant for a >= 0 and b > 0: 10 and 8 give 17 / 8 = 2.
int32_t jdiv_round_up(int32_t a, int32_t b) { return (a + b - 1) / b; }

int32_t jround_up(int32_t a, int32_t b) {
  a += b - 1;
  return a - (a % b);
}

void jcopy_sample_rows(JSAMPARRAY input_array, int source_row, JSAMPARRAY output_array, int dest_row, int num_rows,
                       JDIMENSION num_cols) {
  for (int row = 0; row < num_rows; row++)
    memcpy(output_array[dest_row + row], input_array[source_row + row], num_cols);
}

void jcopy_block_row(JBLOCKROW input_row, JBLOCKROW output_row, JDIMENSION num_blocks) {
  memcpy(output_row, input_row, (size_t)num_blocks * sizeof(JBLOCK));
}

void jzero_far(void *target, size_t bytestozero) { memset(target, 0, bytestozero); }

// The record sizes callers pass to the create calls (and tagimage's wrapper hard-codes).
static_assert(sizeof(struct jpeg_decompress) == 640 && sizeof(struct jpeg_compress) == 568);
static_assert(sizeof(struct jpeg_error_mgr) == 168 && sizeof(struct jpeg_source_mgr) == 56 &&
              sizeof(struct jpeg_destination_mgr) == 40 && sizeof(struct jpeg_memory_mgr) == 96);
static_assert(sizeof(jpeg_component_info) == 96 && sizeof(JQUANT_TBL) == 132 && sizeof(JHUFF_TBL) == 280 &&
              sizeof(struct jpeg_saved_marker) == 32 && sizeof(struct jpeg_progress_mgr) == 24);
