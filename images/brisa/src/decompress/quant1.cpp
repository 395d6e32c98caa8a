/* The one-pass colour quantiser: a regular lattice colour map fixed at set-up, mapped without dithering,
 * with ordered dithering by a 16x16 matrix, or with Floyd-Steinberg error diffusion in serpentine order. */
#include "brisa_internal.h"

// Maps each pixel to a one-byte index into a colour map in which every component has its own
// number of evenly spaced levels. The index is a sum of one table lookup per component, so no
// search is needed. Set-up builds the map and then the lookup tables derived from it;
// start_pass_1_quant publishes the map, picks the pixel loop for the dither mode and creates
// dither storage still missing. The matrix row and the diffused errors persist between calls, so
// rows must come in order after a start_pass.
#define MAX_Q_COMPS 4
#define ODITHER_SIZE 16
#define ODITHER_CELLS (ODITHER_SIZE * ODITHER_SIZE)
#define ODITHER_MASK (ODITHER_SIZE - 1)

typedef int ODITHER_MATRIX[ODITHER_SIZE][ODITHER_SIZE];
// Holds errors multiplied by 16; even a full 255 * 16 = 4080 fits.
typedef int16_t FSERROR;

typedef struct {
  struct jpeg_color_quantizer pub;
  // Kept apart from cinfo->colormap, which can change between passes; start_pass_1_quant puts this
  // one back.
  JSAMPARRAY sv_colormap;
  int sv_actual;
  // One row per component, giving a sample's contribution to the colour index already multiplied
  // by its block size.
  JSAMPARRAY colorindex;
  int is_padded;
  int Ncolors[MAX_Q_COMPS];
  int row_index;
  ODITHER_MATRIX *odither[MAX_Q_COMPS];
  FSERROR *fserrors[MAX_Q_COMPS];
  int on_odd_row;
} my_cquantizer;

static inline my_cquantizer *quantizer(j_decompress_ptr cinfo) { return (my_cquantizer *)cinfo->cquantize; }

/* M[j][k] from the bits of j and k: sum over b of (2 (j_b xor k_b) + k_b) 4^(3 - b). */
static inline int dither_value(int j, int k) {
  // The lowest bits of j and k get the largest weight, so neighbouring cells differ strongly:
  // (0,0), (1,1), (1,0) and (0,1) give 0, 64, 128 and 192.
  int m = 0;
  for (int b = 0; b < 4; b++) {
    int jb = (j >> b) & 1, kb = (k >> b) & 1;
    m += (2 * (jb ^ kb) + kb) << (2 * (3 - b));
  }
  return m;
}

// Finds the largest equal level count whose product fits, then raises single components while
// there is room. For 256 colours and RGB, 6 * 6 * 6 = 216 fits and 343 does not; green then goes
// to 7 for 252, and a further red level would need 294.
BRISA_LOCAL int select_ncolors(j_decompress_ptr cinfo, int Ncolors[]) {
  int nc = cinfo->out_color_components;
  int max_colors = cinfo->desired_colors;
  int iroot = 1;
  for (;;) {
    int64_t temp = iroot + 1;
    int64_t p = 1;
    for (int i = 0; i < nc && p <= max_colors; i++) p *= temp;
    if (p > max_colors) break;
    iroot++;
  }
  // Every component needs two levels or more, also because later formulas divide by the level
  // count minus one. Three components therefore need at least 8 colours.
  if (iroot < 2) {
    int64_t need = (int64_t)1 << nc;
    ERREXIT1(cinfo, JERR_QUANT_FEW_COLORS, (int)need);
  }
  int total_colors = 1;
  for (int i = 0; i < nc; i++) {
    Ncolors[i] = iroot;
    total_colors *= iroot;
  }
  // Extra levels go to green first, then red, then blue, in the order of the eye's sensitivity.
  static const int RGB_order[3] = {1, 0, 2};
  int changed;
  do {
    changed = 0;
    for (int i = 0; i < nc; i++) {
      int j = cinfo->out_color_space == JCS_RGB ? RGB_order[i] : i;
      // Dividing first is exact, because total_colors is the product of all the counts.
      int64_t temp = (int64_t)total_colors / Ncolors[j] * (Ncolors[j] + 1);
      // The first component that does not fit ends the sweep; those after it in the order are not
      // tried.
      if (temp > max_colors) break;
      Ncolors[j]++;
      total_colors = (int)temp;
      changed = 1;
    }
  } while (changed);
  return total_colors;
}

/* Level j of a component with maxj + 1 levels, and the upper sample bound of level j. */
static inline int output_value(int j, int maxj) { return (j * MAXJSAMPLE + maxj / 2) / maxj; }
// The bound is the rounded midpoint between two levels. With 6 levels, 0 and 51 meet at 26, so
// samples 0 to 26 map to level 0 and 27 to 77 to level 1.
static inline int largest_input_value(int j, int maxj) { return ((2 * j + 1) * MAXJSAMPLE + maxj) / (2 * maxj); }

BRISA_LOCAL void create_colormap(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  int total_colors = select_ncolors(cinfo, cq->Ncolors);
  if (cinfo->out_color_components == 3)
    TRACEMS4(cinfo, 1, JTRC_QUANT_3_NCOLORS, total_colors, cq->Ncolors[0], cq->Ncolors[1], cq->Ncolors[2]);
  else TRACEMS1(cinfo, 1, JTRC_QUANT_NCOLORS, total_colors);
  JSAMPARRAY colormap = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE, (JDIMENSION)total_colors,
                                                 (JDIMENSION)cinfo->out_color_components);
  int blksize = total_colors;
  for (int i = 0; i < cinfo->out_color_components; i++) {
    int nci = cq->Ncolors[i];
    // The block size is how many consecutive entries share a level, with the first component
    // varying slowest. For 6 * 7 * 6 the sizes are 42, 6 and 1, so entry 100 has levels 2, 2 and
    // 4.
    blksize /= nci;
    for (int e = 0; e < total_colors; e++) colormap[i][e] = (JSAMPLE)output_value((e / blksize) % nci, nci - 1);
  }
  cq->sv_colormap = colormap;
  cq->sv_actual = total_colors;
}

BRISA_LOCAL void create_colorindex(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  int pad;
  if (cinfo->dither_mode == JDITHER_ORDERED) {
    // Ordered dithering adds a signed offset before the lookup, so the index may leave 0..255 on
    // either side. The padding makes a separate clamp needless.
    pad = MAXJSAMPLE * 2;
    cq->is_padded = 1;
  } else {
    pad = 0;
    cq->is_padded = 0;
  }
  cq->colorindex = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE, (JDIMENSION)(MAXJSAMPLE + 1 + pad),
                                            (JDIMENSION)cinfo->out_color_components);
  int blksize = cq->sv_actual;
  for (int i = 0; i < cinfo->out_color_components; i++) {
    int nci = cq->Ncolors[i];
    blksize /= nci;
    // Shifts the row so that index 0 is sample 0 and the front padding sits at negative indexes.
    if (pad) cq->colorindex[i] += MAXJSAMPLE;
    JSAMPROW indexptr = cq->colorindex[i];
    int val = 0;
    // k is the last sample belonging to level val. As j grows, the level steps up each time j
    // passes k, so the table is filled in one sweep.
    int k = largest_input_value(0, nci - 1);
    for (int j = 0; j <= MAXJSAMPLE; j++) {
      while (j > k) k = largest_input_value(++val, nci - 1);
      // Multiplying by the block size here lets the pixel loops find the final index by addition
      // alone; the sum is at most the colour count minus 1.
      indexptr[j] = (JSAMPLE)(val * blksize);
    }
    if (pad) {
      // Repeats the end entries outwards, so an offset sample beyond the range gets the lowest or
      // highest level.
      for (int j = 1; j <= MAXJSAMPLE; j++) {
        indexptr[-j] = indexptr[0];
        indexptr[MAXJSAMPLE + j] = indexptr[MAXJSAMPLE];
      }
    }
  }
}

BRISA_LOCAL ODITHER_MATRIX *make_odither_array(j_decompress_ptr cinfo, int ncolors) {
  ODITHER_MATRIX *odither = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, ODITHER_MATRIX);
  // Scales the matrix to about half a level step either way. With 6 levels the step is 51 and the
  // divisor 2560, so the offsets run from 65025 / 2560 = 25 down to -25; C division truncates
  // towards zero and keeps them symmetric.
  int den = 2 * ODITHER_CELLS * (ncolors - 1);
  for (int j = 0; j < ODITHER_SIZE; j++)
    for (int k = 0; k < ODITHER_SIZE; k++) {
      int num = (ODITHER_CELLS - 1 - 2 * dither_value(j, k)) * MAXJSAMPLE;
      (*odither)[j][k] = num / den;
    }
  return odither;
}

BRISA_LOCAL void create_odither_tables(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  for (int i = 0; i < cinfo->out_color_components; i++) {
    int nci = cq->Ncolors[i];
    ODITHER_MATRIX *odither = nullptr;
    // The offsets depend only on the level count, so components with equal counts share a table;
    // at 6 * 7 * 6 the third reuses the first's.
    for (int j = 0; j < i; j++) {
      if (nci == cq->Ncolors[j]) {
        odither = cq->odither[j];
        break;
      }
    }
    if (odither == nullptr) odither = make_odither_array(cinfo, nci);
    cq->odither[i] = odither;
  }
}

BRISA_LOCAL void color_quantize(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  JSAMPARRAY colorindex = cq->colorindex;
  int nc = cinfo->out_color_components;
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    const JSAMPLE *ptrin = input_buf[row];
    JSAMPROW ptrout = output_buf[row];
    for (JDIMENSION col = width; col > 0; col--) {
      int pixcode = 0;
      for (int ci = 0; ci < nc; ci++) pixcode += colorindex[ci][*ptrin++];
      *ptrout++ = (JSAMPLE)pixcode;
    }
  }
}

// Gives the same result as color_quantize for three components, with the inner loop unrolled.
BRISA_LOCAL void color_quantize3(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  JSAMPROW c0 = cq->colorindex[0], c1 = cq->colorindex[1], c2 = cq->colorindex[2];
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    const JSAMPLE *ptrin = input_buf[row];
    JSAMPROW ptrout = output_buf[row];
    for (JDIMENSION col = width; col > 0; col--) {
      int pixcode = c0[ptrin[0]] + c1[ptrin[1]] + c2[ptrin[2]];
      ptrin += 3;
      *ptrout++ = (JSAMPLE)pixcode;
    }
  }
}

BRISA_LOCAL void quantize_ord_dither(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf,
                                     int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  int nc = cinfo->out_color_components;
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    // The component loop below adds into the output row, so it has to start at zero.
    memset(output_buf[row], 0, width);
    int row_index = cq->row_index;
    for (int ci = 0; ci < nc; ci++) {
      const JSAMPLE *input_ptr = input_buf[row] + ci;
      JSAMPROW output_ptr = output_buf[row];
      JSAMPROW colorindex_ci = cq->colorindex[ci];
      const int *dither = (*cq->odither[ci])[row_index];
      int col_index = 0;
      for (JDIMENSION col = width; col > 0; col--) {
        *output_ptr = (JSAMPLE)(*output_ptr + colorindex_ci[*input_ptr + dither[col_index]]);
        input_ptr += nc;
        output_ptr++;
        // The mask wraps the column from 15 to 0, which works because the matrix size is a power
        // of two.
        col_index = (col_index + 1) & ODITHER_MASK;
      }
    }
    // Kept in the struct so that the pattern continues when the image arrives a few rows per call.
    cq->row_index = (row_index + 1) & ODITHER_MASK;
  }
}

BRISA_LOCAL void quantize3_ord_dither(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf,
                                      int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  JSAMPROW c0 = cq->colorindex[0], c1 = cq->colorindex[1], c2 = cq->colorindex[2];
  JDIMENSION width = cinfo->output_width;
  for (int row = 0; row < num_rows; row++) {
    int row_index = cq->row_index;
    const JSAMPLE *input_ptr = input_buf[row];
    JSAMPROW output_ptr = output_buf[row];
    const int *d0 = (*cq->odither[0])[row_index];
    const int *d1 = (*cq->odither[1])[row_index];
    const int *d2 = (*cq->odither[2])[row_index];
    int col_index = 0;
    for (JDIMENSION col = width; col > 0; col--) {
      // All three contributions are summed before the store, so this version needs no clearing of
      // the row.
      int pixcode = c0[input_ptr[0] + d0[col_index]] + c1[input_ptr[1] + d1[col_index]] +
                    c2[input_ptr[2] + d2[col_index]];
      input_ptr += 3;
      *output_ptr++ = (JSAMPLE)pixcode;
      col_index = (col_index + 1) & ODITHER_MASK;
    }
    cq->row_index = (row_index + 1) & ODITHER_MASK;
  }
}

BRISA_LOCAL void quantize_fs_dither(j_decompress_ptr cinfo, JSAMPARRAY input_buf, JSAMPARRAY output_buf, int num_rows) {
  my_cquantizer *cq = quantizer(cinfo);
  int nc = cinfo->out_color_components;
  JDIMENSION width = cinfo->output_width;
  const JSAMPLE *range_limit = cinfo->sample_range_limit;
  for (int row = 0; row < num_rows; row++) {
    memset(output_buf[row], 0, width);
    for (int ci = 0; ci < nc; ci++) {
      const JSAMPLE *input_ptr = input_buf[row] + ci;
      JSAMPROW output_ptr = output_buf[row];
      FSERROR *errorptr;
      int dir, dirnc;
      // Odd rows run right to left, which keeps the error from drifting one way. Column c uses
      // error entry c + 1, so the pointer starts one entry outside the row and errorptr[dir]
      // belongs to the current pixel.
      if (cq->on_odd_row) {
        input_ptr += (width - 1) * (JDIMENSION)nc;
        output_ptr += width - 1;
        dir = -1;
        dirnc = -nc;
        errorptr = cq->fserrors[ci] + (width + 1);
      } else {
        dir = 1;
        dirnc = nc;
        errorptr = cq->fserrors[ci];
      }
      JSAMPROW colorindex_ci = cq->colorindex[ci];
      JSAMPROW colormap_ci = cq->sv_colormap[ci];
      int cur = 0, belowerr = 0, bpreverr = 0;
      for (JDIMENSION col = width; col > 0; col--) {
        // cur brings 7/16 of the previous pixel's error and errorptr[dir] the share from the row
        // above, both times 16; adding 8 rounds before the shift.
        cur = (cur + errorptr[dir] + 8) >> 4;
        cur += *input_ptr;
        // The corrected sample can leave 0..255, and the lookup table has no padding to rely on
        // here.
        cur = range_limit[cur];
        int pixcode = colorindex_ci[cur];
        *output_ptr = (JSAMPLE)(*output_ptr + pixcode);
        // pixcode is this component's contribution alone. As a map index it names the entry with
        // the other components at level 0, so this component's row yields the level actually
        // output.
        cur -= colormap_ci[pixcode];
        int bnexterr = cur;
        int delta = cur * 2;
        cur += delta;  // 3 err
        // Writes the finished sum for the previous column, whose old value has already been used.
        // An error of 10 is split into 30 here, 50 straight below, 10 below ahead and 70 for the
        // next pixel, together 16 * 10.
        errorptr[0] = (FSERROR)(bpreverr + cur);
        cur += delta;  // 5 err
        bpreverr = belowerr + cur;
        belowerr = bnexterr;
        cur += delta;  // 7 err
        input_ptr += dirnc;
        output_ptr += dir;
        errorptr += dir;
      }
      // Stores the last column's sum, which had no following pixel to complete it; the share
      // beyond the edge is dropped.
      errorptr[0] = (FSERROR)bpreverr;
    }
    // Flips only after all components are done, since they must run over the row in the same
    // direction.
    cq->on_odd_row = !cq->on_odd_row;
  }
}

BRISA_LOCAL void alloc_fs_workspace(j_decompress_ptr cinfo) {
  my_cquantizer *cq = quantizer(cinfo);
  // The two extra entries let the pointer start outside the row at either end.
  size_t arraysize = (size_t)(cinfo->output_width + 2) * sizeof(FSERROR);
  for (int i = 0; i < cinfo->out_color_components; i++)
    cq->fserrors[i] = (FSERROR *)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE, arraysize);
}

BRISA_LOCAL void start_pass_1_quant(j_decompress_ptr cinfo, int) {
  my_cquantizer *cq = quantizer(cinfo);
  // Restores the lattice map in case another quantizer or the caller has replaced it since.
  cinfo->colormap = cq->sv_colormap;
  cinfo->actual_colors = cq->sv_actual;
  switch (cinfo->dither_mode) {
    case JDITHER_NONE:
      cq->pub.color_quantize = cinfo->out_color_components == 3 ? color_quantize3 : color_quantize;
      break;
    case JDITHER_ORDERED:
      cq->pub.color_quantize = cinfo->out_color_components == 3 ? quantize3_ord_dither : quantize_ord_dither;
      cq->row_index = 0;
      // The dither mode may have changed since set-up, so a table without padding is rebuilt here.
      // A padded one also serves the other modes.
      if (!cq->is_padded) create_colorindex(cinfo);
      if (cq->odither[0] == nullptr) create_odither_tables(cinfo);
      break;
    case JDITHER_FS:
      cq->pub.color_quantize = quantize_fs_dither;
      cq->on_odd_row = 0;
      if (cq->fserrors[0] == nullptr) alloc_fs_workspace(cinfo);
      // Clears what an earlier pass left behind; its errors would otherwise leak into the first
      // row.
      for (int i = 0; i < cinfo->out_color_components; i++)
        memset(cq->fserrors[i], 0, (size_t)(cinfo->output_width + 2) * sizeof(FSERROR));
      break;
    default: ERREXIT(cinfo, JERR_NOT_COMPILED);
  }
}

BRISA_LOCAL void finish_pass_1_quant(j_decompress_ptr) {}

// The map is fixed at set-up, and the lookup tables are derived from it, so a new map is refused.
BRISA_LOCAL void new_color_map_1_quant(j_decompress_ptr cinfo) { ERREXIT(cinfo, JERR_MODE_CHANGE); }

void jinit_1pass_quantizer(j_decompress_ptr cinfo) {
  my_cquantizer *cq = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_cquantizer);
  // start_pass_1_quant relies on null odither and fserrors pointers to tell what has yet to be
  // allocated.
  memset(cq, 0, sizeof(*cq));
  cinfo->cquantize = &cq->pub;
  cq->pub.start_pass = start_pass_1_quant;
  cq->pub.finish_pass = finish_pass_1_quant;
  cq->pub.new_color_map = new_color_map_1_quant;
  if (cinfo->out_color_components > MAX_Q_COMPS) ERREXIT1(cinfo, JERR_QUANT_COMPONENTS, MAX_Q_COMPS);
  // An index must fit in one JSAMPLE, which limits the map to 256 entries.
  if (cinfo->desired_colors > MAXJSAMPLE + 1) ERREXIT1(cinfo, JERR_QUANT_MANY_COLORS, MAXJSAMPLE + 1);
  // Must come before create_colorindex, which reads the level counts and the total set here.
  create_colormap(cinfo);
  create_colorindex(cinfo);
  if (cinfo->dither_mode == JDITHER_FS) alloc_fs_workspace(cinfo);
}
