/* Merged upsampling and colour conversion for 2h1v and 2h2v YCbCr to RGB with pixel replication: each
 * chroma pair is converted once and applied to the luma samples it covers. */
#include "color_tables.h"

// Turns row groups of Y, Cb and Cr straight into interleaved RGB rows. The set-up pairs an outer
// method, which keeps the row counters, with an inner one called through upmethod, which picks the
// input rows and hands them to merged_row. The two-row variant makes both rows of a group at once;
// if the caller has room for one, the other waits in spare_row and goes out on the next call
// before new input is used. start_pass must run before each pass to reset that state.
typedef struct {
  struct jpeg_upsampler pub;
  void (*upmethod)(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_group_ctr, JSAMPARRAY output_buf);
  ycc_tables tables;
  JSAMPROW spare_row;
  int spare_full;
  JDIMENSION out_row_width;
  JDIMENSION rows_to_go;
} my_merged_upsampler;

BRISA_LOCAL void start_pass_merged_upsample(j_decompress_ptr cinfo) {
  my_merged_upsampler *up = (my_merged_upsampler *)cinfo->upsample;
  // Drops a spare row left from an earlier pass, which would otherwise come out as the first row
  // of this one.
  up->spare_full = 0;
  up->rows_to_go = cinfo->output_height;
}

/* One output row from one luma row and the chroma rows; a pair of pixels shares one chroma sample. */
static inline void merged_row(j_decompress_ptr cinfo, const ycc_tables *t, const JSAMPLE *y, const JSAMPLE *cb,
                              const JSAMPLE *cr, JSAMPROW out) {
  // Luma plus a chroma offset can fall below 0 or above 255; the table's margins on both sides
  // clamp it without a branch.
  const JSAMPLE *range = cinfo->sample_range_limit;
  for (JDIMENSION col = cinfo->output_width >> 1; col > 0; col--) {
    int b = *cb++, r = *cr++;
    int cred = t->Cr_r[r];
    // The two green terms are 16-bit fixed point and are added before the shift, so the sum is
    // rounded once and not twice.
    int cgreen = (int)((t->Cb_g[b] + t->Cr_g[r]) >> 16);
    int cblue = t->Cb_b[b];
    for (int i = 0; i < 2; i++) {
      int luma = *y++;
      out[0] = range[luma + cred];
      out[1] = range[luma + cgreen];
      out[2] = range[luma + cblue];
      out += 3;
    }
  }
  // An odd width leaves one pixel with a chroma sample of its own. Width 227 makes 113 pairs, and
  // the 114th chroma sample serves the last column alone.
  if (cinfo->output_width & 1) {
    int b = *cb, r = *cr;
    int luma = *y;
    out[0] = range[luma + t->Cr_r[r]];
    out[1] = range[luma + (int)((t->Cb_g[b] + t->Cr_g[r]) >> 16)];
    out[2] = range[luma + t->Cb_b[b]];
  }
}

BRISA_LOCAL void h2v1_merged_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_group_ctr,
                                      JSAMPARRAY output_buf) {
  my_merged_upsampler *up = (my_merged_upsampler *)cinfo->upsample;
  merged_row(cinfo, &up->tables, input_buf[0][in_row_group_ctr], input_buf[1][in_row_group_ctr],
             input_buf[2][in_row_group_ctr], output_buf[0]);
}

BRISA_LOCAL void h2v2_merged_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_group_ctr,
                                      JSAMPARRAY output_buf) {
  my_merged_upsampler *up = (my_merged_upsampler *)cinfo->upsample;
  const JSAMPLE *cb = input_buf[1][in_row_group_ctr];
  const JSAMPLE *cr = input_buf[2][in_row_group_ctr];
  // Row group n holds luma rows 2n and 2n + 1 but one chroma row: group 3 pairs luma rows 6 and 7
  // with chroma row 3.
  merged_row(cinfo, &up->tables, input_buf[0][in_row_group_ctr * 2], cb, cr, output_buf[0]);
  merged_row(cinfo, &up->tables, input_buf[0][in_row_group_ctr * 2 + 1], cb, cr, output_buf[1]);
}

BRISA_LOCAL void merged_2v_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                                    JDIMENSION, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                                    JDIMENSION out_rows_avail) {
  my_merged_upsampler *up = (my_merged_upsampler *)cinfo->upsample;
  JDIMENSION num_rows;
  // Delivers the row held back by the previous call. No input is read, and clearing the flag lets
  // the group counter advance below.
  if (up->spare_full) {
    jcopy_sample_rows(&up->spare_row, 0, output_buf + *out_row_ctr, 0, 1, up->out_row_width);
    num_rows = 1;
    up->spare_full = 0;
  } else {
    num_rows = 2;
    // At an odd height the last group owes the image just one row.
    if (num_rows > up->rows_to_go) num_rows = up->rows_to_go;
    // out_rows_avail counts the whole output buffer, so the rows already filled come off first.
    out_rows_avail -= *out_row_ctr;
    if (num_rows > out_rows_avail) num_rows = out_rows_avail;
    JSAMPROW work_ptrs[2];
    work_ptrs[0] = output_buf[*out_row_ctr];
    if (num_rows > 1) {
      work_ptrs[1] = output_buf[*out_row_ctr + 1];
    } else {
      // The inner method writes two rows regardless, so the second needs a place even if it lies
      // below the bottom of the image.
      work_ptrs[1] = up->spare_row;
      up->spare_full = 1;
    }
    up->upmethod(cinfo, input_buf, *in_row_group_ctr, work_ptrs);
  }
  *out_row_ctr += num_rows;
  up->rows_to_go -= num_rows;
  // A group counts as consumed only when no spare row is pending. With room for one row, the first
  // call leaves the counter alone and the second, which copies the spare, advances it.
  if (!up->spare_full) (*in_row_group_ctr)++;
}

BRISA_LOCAL void merged_1v_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                                    JDIMENSION, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                                    JDIMENSION out_rows_avail) {
  my_merged_upsampler *up = (my_merged_upsampler *)cinfo->upsample;
  // With no room left, both counters stay as they are and the same group is taken on the next
  // call.
  if (*out_row_ctr >= out_rows_avail) return;
  up->upmethod(cinfo, input_buf, *in_row_group_ctr, output_buf + *out_row_ctr);
  (*out_row_ctr)++;
  (*in_row_group_ctr)++;
}

void jinit_merged_upsampler(j_decompress_ptr cinfo) {
  my_merged_upsampler *up = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_merged_upsampler);
  memset(up, 0, sizeof(*up));
  cinfo->upsample = &up->pub;
  up->pub.start_pass = start_pass_merged_upsample;
  // Replication looks at no neighbouring row groups.
  up->pub.need_context_rows = 0;
  // Counted in samples, not pixels: three per pixel for RGB.
  up->out_row_width = cinfo->output_width * (JDIMENSION)cinfo->out_color_components;
  // use_merged_upsample lets through only vertical factors 1 and 2, so the other branch is the
  // one-row case, which needs no spare row.
  if (cinfo->max_v_samp_factor == 2) {
    up->pub.upsample = merged_2v_upsample;
    up->upmethod = h2v2_merged_upsample;
    up->spare_row = (JSAMPROW)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE, up->out_row_width);
  } else {
    up->pub.upsample = merged_1v_upsample;
    up->upmethod = h2v1_merged_upsample;
    up->spare_row = nullptr;
  }
  brisa_build_ycc_tables(cinfo, &up->tables);
}
