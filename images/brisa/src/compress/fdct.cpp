/* The forward-DCT stage: per component the kernel for its scaled block size and the compressor's DCT
 * method, divisor tables that fold the kernel's scaling into the quantisers, and quantisation with
 * rounding to nearest. */
#include "kernels.h"

// Turns down-sampled rows into quantised coefficient blocks. At the start of a pass,
// start_pass_fdctmgr picks a kernel for each component from its scaled block size, fills the
// divisor table of its quantisation slot, and installs either the integer or the float block
// routine. That routine then runs the kernel and the quantiser block by block along a row, through
// a workspace on the stack. The divisors must match the scaling of the kernel's output, so kernel
// and table have to be changed together.
typedef struct {
  struct jpeg_forward_dct pub;
  // Indexed by component; the entry is null where the float kernel is used, since
  // forward_DCT_float reads do_float_dct instead.
  forward_DCT_method_ptr do_dct[MAX_COMPONENTS];
  // Indexed by quantisation table number, not by component, and allocated when a pass first needs
  // the slot.
  brisa_divisors *divisors[NUM_QUANT_TBLS];
  float_DCT_method_ptr do_float_dct[MAX_COMPONENTS];
  float *float_divisors[NUM_QUANT_TBLS];
} my_fdct_controller;

typedef struct {
  int w, h;
  forward_DCT_method_ptr kernel;
} fdct_entry;

// Searched by width and height. 8 x 8 is absent because dct_method decides its kernel; the other
// sizes are square or have sides in the ratio 1 to 2.
static const fdct_entry scaled_kernels[] = {
    {1, 1, jpeg_fdct_1x1},     {1, 2, jpeg_fdct_1x2},     {2, 1, jpeg_fdct_2x1},     {2, 2, jpeg_fdct_2x2},
    {2, 4, jpeg_fdct_2x4},     {3, 3, jpeg_fdct_3x3},     {3, 6, jpeg_fdct_3x6},     {4, 2, jpeg_fdct_4x2},
    {4, 4, jpeg_fdct_4x4},     {4, 8, jpeg_fdct_4x8},     {5, 5, jpeg_fdct_5x5},     {5, 10, jpeg_fdct_5x10},
    {6, 3, jpeg_fdct_6x3},     {6, 6, jpeg_fdct_6x6},     {6, 12, jpeg_fdct_6x12},   {7, 7, jpeg_fdct_7x7},
    {7, 14, jpeg_fdct_7x14},   {8, 4, jpeg_fdct_8x4},     {8, 16, jpeg_fdct_8x16},   {9, 9, jpeg_fdct_9x9},
    {10, 5, jpeg_fdct_10x5},   {10, 10, jpeg_fdct_10x10}, {11, 11, jpeg_fdct_11x11}, {12, 6, jpeg_fdct_12x6},
    {12, 12, jpeg_fdct_12x12}, {13, 13, jpeg_fdct_13x13}, {14, 7, jpeg_fdct_14x7},   {14, 14, jpeg_fdct_14x14},
    {15, 15, jpeg_fdct_15x15}, {16, 8, jpeg_fdct_16x8},   {16, 16, jpeg_fdct_16x16},
};

// A(0) is 1 and A(k) is sqrt(2) cos(k pi / 16); the AAN kernels leave A(v) A(u) in their results.
static const double aan_factor[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                     1.0, 0.785694958, 0.541196100, 0.275899379};

/* round(16384 A(v) A(u)), the fast kernel's scale factors. */
static const int16_t aanscales[DCTSIZE2] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, 22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906, 19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, 12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446, 4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

BRISA_LOCAL void forward_DCT(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY sample_data,
                             JBLOCKROW coef_blocks, JDIMENSION start_row, JDIMENSION start_col, JDIMENSION num_blocks) {
  my_fdct_controller *fdct = (my_fdct_controller *)cinfo->fdct;
  forward_DCT_method_ptr do_dct = fdct->do_dct[compptr->component_index];
  const brisa_divisors *divisors = fdct->divisors[compptr->quant_tbl_no];
  void (*quantize)(const int32_t *, const brisa_divisors *, JCOEFPTR) = brisa_kernels->quantize;
  int32_t workspace[DCTSIZE2];
  sample_data += start_row;
  // Steps by the component's scaled width, not by 8: 16-point blocks start at columns 0, 16, 32,
  // while each still yields 64 coefficients.
  for (JDIMENSION bi = 0; bi < num_blocks; bi++, start_col += (JDIMENSION)compptr->dct_h_scaled_size) {
    do_dct(workspace, sample_data, start_col);
    quantize(workspace, divisors, coef_blocks[bi]);
  }
}

BRISA_LOCAL void forward_DCT_float(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY sample_data,
                                   JBLOCKROW coef_blocks, JDIMENSION start_row, JDIMENSION start_col,
                                   JDIMENSION num_blocks) {
  my_fdct_controller *fdct = (my_fdct_controller *)cinfo->fdct;
  float_DCT_method_ptr do_dct = fdct->do_float_dct[compptr->component_index];
  const float *divisors = fdct->float_divisors[compptr->quant_tbl_no];
  float workspace[DCTSIZE2];
  sample_data += start_row;
  for (JDIMENSION bi = 0; bi < num_blocks; bi++, start_col += (JDIMENSION)compptr->dct_h_scaled_size) {
    do_dct(workspace, sample_data, start_col);
    JCOEFPTR output_ptr = coef_blocks[bi];
    for (int i = 0; i < DCTSIZE2; i++) {
      // Rounding to nearest with halves upward, valid within 16384 of zero.
      float temp = workspace[i] * divisors[i];
      // The cast truncates toward zero, so the offset first makes the value positive: -2.6 becomes
      // 16381.9, then 16381, then -3, while -2.5 gives -2.
      output_ptr[i] = (JCOEF)((int)(temp + 16384.5f) - 16384);
    }
  }
}

// Recomputes the divisors from the quantisation tables on each call, reusing arrays already
// allocated; a table changed later takes effect only at the next start.
BRISA_LOCAL void start_pass_fdctmgr(j_compress_ptr cinfo) {
  my_fdct_controller *fdct = (my_fdct_controller *)cinfo->fdct;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    int w = compptr->dct_h_scaled_size, h = compptr->dct_v_scaled_size;
    // Stays at this value for scaled sizes whatever dct_method says, because their kernels share
    // the accurate kernel's output scale.
    int method = JDCT_ISLOW;
    forward_DCT_method_ptr kernel = nullptr;
    if (w == DCTSIZE && h == DCTSIZE) {
      switch (cinfo->dct_method) {
        case JDCT_ISLOW: kernel = brisa_kernels->fdct_islow; break;
        case JDCT_IFAST: kernel = brisa_kernels->fdct_ifast; break;
        case JDCT_FLOAT: fdct->do_float_dct[ci] = jpeg_fdct_float; break;
        default: ERREXIT(cinfo, JERR_NOT_COMPILED);
      }
      method = cinfo->dct_method;
    } else {
      for (const fdct_entry &e : scaled_kernels)
        if (e.w == w && e.h == h) kernel = e.kernel;
      if (kernel == nullptr) ERREXIT2(cinfo, JERR_BAD_DCTSIZE, w, h);
      // The table's 16 x 16 entry serves only as a match; the routine actually run comes from the
      // kernel set.
      if (kernel == jpeg_fdct_16x16) kernel = brisa_kernels->fdct_16x16;
    }
    fdct->do_dct[ci] = kernel;
    int qtblno = compptr->quant_tbl_no;
    // The range tests must come before the lookup, as the number indexes quant_tables and, below,
    // the divisor arrays.
    if (qtblno < 0 || qtblno >= NUM_QUANT_TBLS || cinfo->quant_tables[qtblno] == nullptr)
      ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, qtblno);
    const uint16_t *q = cinfo->quant_tables[qtblno]->quant_values;
    switch (method) {
      case JDCT_ISLOW:
        if (fdct->divisors[qtblno] == nullptr)
          fdct->divisors[qtblno] = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, brisa_divisors);
        // The kernel's output is 8 times the true coefficient, so a quantiser of 16 becomes a
        // divisor of 128.
        for (int i = 0; i < DCTSIZE2; i++) brisa_set_divisor(fdct->divisors[qtblno], i, (uint32_t)q[i] << 3);
        compptr->dct_table = nullptr;
        fdct->pub.forward_DCT[ci] = forward_DCT;
        break;
      case JDCT_IFAST:
        if (fdct->divisors[qtblno] == nullptr)
          fdct->divisors[qtblno] = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, brisa_divisors);
        // The scale factors carry 14 fraction bits; shifting by 11 instead leaves the kernel's
        // factor of 8 in place, and 1024 rounds. For a quantiser of 16 at i = 1, (16 * 22725 +
        // 1024) >> 11 is 178, close to 16 * 8 * 1.387.
        for (int i = 0; i < DCTSIZE2; i++)
          brisa_set_divisor(fdct->divisors[qtblno], i, (uint32_t)(((int64_t)q[i] * aanscales[i] + 1024) >> 11));
        fdct->pub.forward_DCT[ci] = forward_DCT;
        break;
      default:
        if (fdct->float_divisors[qtblno] == nullptr)
          fdct->float_divisors[qtblno] = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, float, DCTSIZE2);
        // Stores reciprocals, so that forward_DCT_float multiplies instead of dividing. i / 8 is
        // the row frequency and i % 8 the column frequency.
        for (int i = 0; i < DCTSIZE2; i++)
          fdct->float_divisors[qtblno][i] = (float)(1.0 / ((double)q[i] * aan_factor[i / 8] * aan_factor[i % 8] * 8.0));
        fdct->pub.forward_DCT[ci] = forward_DCT_float;
        break;
    }
  }
}

void jinit_forward_dct(j_compress_ptr cinfo) {
  my_fdct_controller *fdct = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_fdct_controller);
  // Zeroing matters: start_pass_fdctmgr takes a null table pointer as the sign that it still has
  // to allocate.
  memset(fdct, 0, sizeof(*fdct));
  cinfo->fdct = &fdct->pub;
  fdct->pub.start_pass = start_pass_fdctmgr;
}
