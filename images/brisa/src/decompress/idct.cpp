/* The inverse DCT stage: per component and output pass, the kernel for its scaled block size and the
 * decompressor's DCT method, and the multiplier table (dequantisation merged with the kernel's scaling). */
#include <math.h>

#include "kernels.h"

// Chooses the inverse DCT kernel of each component and fills the multiplier table that the kernel
// reads. jinit_inverse_dct runs first: it allocates the controller and one zeroed table per
// component, and installs start_pass. start_pass then stores a kernel pointer and rewrites the
// table if it holds another method's format. The same table memory holds integers or floats, so
// kernel and table contents have to change together.
typedef struct {
  struct jpeg_inverse_dct pub;
  // The method whose multipliers the table holds, or -1 while it holds none.
  int cur_method[MAX_COMPONENTS];
} my_idct_controller;

typedef struct {
  int w, h;
  inverse_DCT_method_ptr kernel;
} kernel_entry;

static const kernel_entry scaled_kernels[] = {
    {1, 1, jpeg_idct_1x1},     {1, 2, jpeg_idct_1x2},     {2, 1, jpeg_idct_2x1},     {2, 2, jpeg_idct_2x2},
    {2, 4, jpeg_idct_2x4},     {3, 3, jpeg_idct_3x3},     {3, 6, jpeg_idct_3x6},     {4, 2, jpeg_idct_4x2},
    {4, 4, jpeg_idct_4x4},     {4, 8, jpeg_idct_4x8},     {5, 5, jpeg_idct_5x5},     {5, 10, jpeg_idct_5x10},
    {6, 3, jpeg_idct_6x3},     {6, 6, jpeg_idct_6x6},     {6, 12, jpeg_idct_6x12},   {7, 7, jpeg_idct_7x7},
    {7, 14, jpeg_idct_7x14},   {8, 4, jpeg_idct_8x4},     {8, 16, jpeg_idct_8x16},   {9, 9, jpeg_idct_9x9},
    {10, 5, jpeg_idct_10x5},   {10, 10, jpeg_idct_10x10}, {11, 11, jpeg_idct_11x11}, {12, 6, jpeg_idct_12x6},
    {12, 12, jpeg_idct_12x12}, {13, 13, jpeg_idct_13x13}, {14, 7, jpeg_idct_14x7},   {14, 14, jpeg_idct_14x14},
    {15, 15, jpeg_idct_15x15}, {16, 8, jpeg_idct_16x8},   {16, 16, jpeg_idct_16x16},
};

/* A(0) = 1, A(k) = sqrt(2) cos(k pi / 16): the scale factors of the fast and floating-point kernels. */
static const double aan_factor[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                     1.0, 0.785694958, 0.541196100, 0.275899379};

BRISA_LOCAL void start_pass(j_decompress_ptr cinfo) {
  my_idct_controller *idct = (my_idct_controller *)cinfo->idct;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    int w = compptr->dct_h_scaled_size, h = compptr->dct_v_scaled_size;
    inverse_DCT_method_ptr method_ptr = nullptr;
    // Scaled kernels read plain integer multipliers, so this value stands for them whatever
    // dct_method says.
    int method = JDCT_ISLOW;
    if (w == DCTSIZE && h == DCTSIZE) {
      switch (cinfo->dct_method) {
        case JDCT_ISLOW: method_ptr = brisa_kernels->idct_islow; break;
        case JDCT_IFAST: method_ptr = brisa_kernels->idct_ifast; break;
        case JDCT_FLOAT: method_ptr = jpeg_idct_float; break;
        default: ERREXIT(cinfo, JERR_NOT_COMPILED);
      }
      method = cinfo->dct_method;
    } else {
      for (const kernel_entry &e : scaled_kernels) {
        if (e.w == w && e.h == h) {
          method_ptr = e.kernel;
          break;
        }
      }
      if (method_ptr == nullptr) ERREXIT2(cinfo, JERR_BAD_DCTSIZE, w, h);
      // The table entry acts as a key here: for these two sizes the kernel that runs is the one
      // brisa_kernels supplies.
      if (method_ptr == jpeg_idct_16x16) method_ptr = brisa_kernels->idct_16x16;
      if (method_ptr == jpeg_idct_16x8) method_ptr = brisa_kernels->idct_16x8;
    }
    idct->pub.inverse_DCT[ci] = method_ptr;

    // A component whose table is not latched yet keeps its zeroed or previous table.
    if (!compptr->component_needed || idct->cur_method[ci] == method) continue;
    JQUANT_TBL *qtbl = compptr->quant_table;
    if (qtbl == nullptr) continue;
    // Recorded only once a quantisation table exists, so a component skipped above is tried again
    // on the next pass.
    idct->cur_method[ci] = method;
    switch (method) {
      case JDCT_ISLOW: {
        int32_t *ismtbl = (int32_t *)compptr->dct_table;
        for (int i = 0; i < DCTSIZE2; i++) ismtbl[i] = (int32_t)qtbl->quant_values[i];
        break;
      }
      case JDCT_IFAST: {
        int32_t *ifmtbl = (int32_t *)compptr->dct_table;
        for (int i = 0; i < DCTSIZE2; i++) {
          // The scale has 14 fraction bits and the shift by 12 leaves 2 in the multiplier. For i =
          // 1 and a quantiser of 16, scale is 22725 and the entry (363600 + 2048) >> 12 = 89,
          // which is 16 * 1.387 * 4 rounded.
          int32_t scale = (int32_t)lround(16384.0 * aan_factor[i / 8] * aan_factor[i % 8]);
          ifmtbl[i] = (int32_t)(((int64_t)qtbl->quant_values[i] * scale + 2048) >> 12);
        }
        break;
      }
      default: {
        float *fmtbl = (float *)compptr->dct_table;
        for (int i = 0; i < DCTSIZE2; i++)
          fmtbl[i] = (float)((double)qtbl->quant_values[i] * aan_factor[i / 8] * aan_factor[i % 8]);
        break;
      }
    }
  }
}

void jinit_inverse_dct(j_decompress_ptr cinfo) {
  my_idct_controller *idct = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_idct_controller);
  cinfo->idct = &idct->pub;
  idct->pub.start_pass = start_pass;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    compptr->dct_table = cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE, DCTSIZE2 * sizeof(int32_t));
    // Zero multipliers turn every coefficient into 0, so a component without a quantisation table
    // decodes to a flat area instead of reading uninitialised memory.
    memset(compptr->dct_table, 0, DCTSIZE2 * sizeof(int32_t));
    idct->cur_method[ci] = -1;
  }
}
