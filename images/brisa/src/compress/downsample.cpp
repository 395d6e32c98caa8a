/* Down-sampling: each converted plane reduced to its component's output group (what the larger DCT
 * blocks do not absorb), with right-edge extension, alternating rounding biases, and optional smoothing
 * that reads the rows above and below. */
#include "kernels.h"

// Shrinks the converted planes, one row group at a time, to the sample grid the DCT stage reads.
// jinit_downsampler compares each component's share of a row group with the full-size group and
// stores a routine per component; sep_downsample then calls that routine on the matching rows. The
// routines pad rows on the right to whole DCT blocks, mostly in the input buffer itself, so those
// rows need room beyond the image width. The two smoothing routines also read one row above and
// one below the group, which they request through need_context_rows.
typedef void (*downsample1_ptr)(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                JSAMPARRAY output_data);

// cinfo->downsample holds the address of pub and is cast back to this type, so pub has to stay the
// first member.
typedef struct {
  struct jpeg_downsampler pub;
  downsample1_ptr methods[MAX_COMPONENTS];
  // Output rows a component yields per row group; it also turns a row group index into an output
  // row.
  int rowgroup_height[MAX_COMPONENTS];
  // The expansion factors are set only for components that use int_downsample and stay zero for
  // the others.
  uint8_t h_expand[MAX_COMPONENTS];
  uint8_t v_expand[MAX_COMPONENTS];
} my_downsampler;

BRISA_LOCAL void start_pass_downsample(j_compress_ptr) {}

/* Repeats the last real sample of each row out to output_cols. */
BRISA_LOCAL void expand_right_edge(JSAMPARRAY image_data, int num_rows, JDIMENSION input_cols, JDIMENSION output_cols) {
  // Besides saving work, this keeps the unsigned subtraction below from wrapping into a huge
  // memset length.
  if (output_cols <= input_cols) return;
  for (int row = 0; row < num_rows; row++) {
    JSAMPROW ptr = image_data[row] + input_cols;
    // The fill value is read just before the padding, so input_cols must be at least 1.
    memset(ptr, ptr[-1], output_cols - input_cols);
  }
}

BRISA_LOCAL void sep_downsample(j_compress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION in_row_index,
                                JSAMPIMAGE output_buf, JDIMENSION out_row_group_index) {
  my_downsampler *ds = (my_downsampler *)cinfo->downsample;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    // The input index counts sample rows while the output index counts row groups: with a group
    // height of 2, group 3 starts at output row 6.
    JSAMPARRAY in_ptr = input_buf[ci] + in_row_index;
    JSAMPARRAY out_ptr = output_buf[ci] + out_row_group_index * (JDIMENSION)ds->rowgroup_height[ci];
    ds->methods[ci](cinfo, compptr, in_ptr, out_ptr);
  }
}

// Averages each h_expand by v_expand box of input samples into one output sample, for whole-number
// ratios without a routine of their own.
BRISA_LOCAL void int_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                JSAMPARRAY output_data) {
  my_downsampler *ds = (my_downsampler *)cinfo->downsample;
  int h_expand = ds->h_expand[compptr->component_index];
  int v_expand = ds->v_expand[compptr->component_index];
  int numpix = h_expand * v_expand;
  // Half the divisor makes the division round to nearest: for a 3 x 1 box holding 10, 11 and 11,
  // (32 + 1) / 3 gives 11 rather than 10.
  int numpix2 = numpix / 2;
  JDIMENSION output_cols = compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size;
  // The boxes of the last columns reach past the image. With a width of 10, 8 output columns and
  // h_expand 3, columns 10 to 23 must be filled first.
  expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width, output_cols * (JDIMENSION)h_expand);
  int inrow = 0;
  for (int outrow = 0; outrow < ds->rowgroup_height[compptr->component_index]; outrow++) {
    JSAMPROW outptr = output_data[outrow];
    for (JDIMENSION outcol = 0, outcol_h = 0; outcol < output_cols; outcol++, outcol_h += (JDIMENSION)h_expand) {
      int32_t outvalue = 0;
      for (int v = 0; v < v_expand; v++) {
        JSAMPROW inptr = input_data[inrow + v] + outcol_h;
        for (int h = 0; h < h_expand; h++) outvalue += *inptr++;
      }
      *outptr++ = (JSAMPLE)((outvalue + numpix2) / numpix);
    }
    inrow += v_expand;
  }
}

BRISA_LOCAL void fullsize_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                     JSAMPARRAY output_data) {
  // Copying before padding leaves the input rows untouched. The row count is right because this
  // routine is chosen only when the output group is as high as the input group.
  jcopy_sample_rows(input_data, 0, output_data, 0, cinfo->max_v_samp_factor, cinfo->image_width);
  expand_right_edge(output_data, cinfo->max_v_samp_factor, cinfo->image_width,
                    compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size);
}

BRISA_LOCAL void h2v1_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                 JSAMPARRAY output_data) {
  JDIMENSION output_cols = compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size;
  expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width, output_cols * 2);
  brisa_downsample_row downsample = brisa_kernels->h2v1_downsample;
  // Only the width is halved here, so input and output rows pair one to one and the kernel gets no
  // second row.
  for (int inrow = 0; inrow < cinfo->max_v_samp_factor; inrow++)
    downsample(input_data[inrow], nullptr, output_data[inrow], output_cols);
}

BRISA_LOCAL void h2v2_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                 JSAMPARRAY output_data) {
  JDIMENSION output_cols = compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size;
  expand_right_edge(input_data, cinfo->max_v_samp_factor, cinfo->image_width, output_cols * 2);
  brisa_downsample_row downsample = brisa_kernels->h2v2_downsample;
  // The same quotient as rowgroup_height. As the input group is twice as high, the loop reads
  // exactly max_v_samp_factor rows.
  int out_rows = compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
  for (int outrow = 0; outrow < out_rows; outrow++)
    downsample(input_data[2 * outrow], input_data[2 * outrow + 1], output_data[outrow], output_cols);
}

// Each output sample mixes its 2 x 2 members with the 12 samples around them, in 16-bit fixed
// point.
BRISA_LOCAL void h2v2_smooth_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                        JSAMPARRAY output_data) {
  JDIMENSION output_cols = compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size;
  // Padding starts at the row above the group and covers two extra rows, because the context rows
  // are read out to the last column too.
  expand_right_edge(input_data - 1, cinfo->max_v_samp_factor + 2, cinfo->image_width, output_cols * 2);
  // The weights add up to 65536, so flat areas keep their value: the 4 members and a neighbour
  // weight of 20 give, for a factor of 50, 4 * 12384 + 20 * 800 = 65536.
  int32_t memberscale = 16384 - cinfo->smoothing_factor * 80;
  int32_t neighscale = cinfo->smoothing_factor * 16;
  int inrow = 0;
  for (int outrow = 0; outrow < compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
       outrow++) {
    JSAMPROW outptr = output_data[outrow];
    const JSAMPLE *inptr0 = input_data[inrow], *inptr1 = input_data[inrow + 1];
    const JSAMPLE *above = input_data[inrow - 1], *below = input_data[inrow + 2];
    for (JDIMENSION outcol = 0; outcol < output_cols; outcol++) {
      JDIMENSION c0 = outcol * 2;
      // Missing neighbours at the edges come from the block's own outer columns.
      JDIMENSION left = outcol == 0 ? c0 : c0 - 1;
      JDIMENSION right = outcol == output_cols - 1 ? c0 + 1 : c0 + 2;
      int32_t membersum = inptr0[c0] + inptr0[c0 + 1] + inptr1[c0] + inptr1[c0 + 1];
      int32_t neighsum = above[c0] + above[c0 + 1] + below[c0] + below[c0 + 1] + inptr0[left] + inptr1[left] +
                         inptr0[right] + inptr1[right];
      // Doubling before the corners are added gives the eight side neighbours twice the weight of
      // the four corners, hence 8 * 2 + 4 = 20.
      neighsum += neighsum;
      neighsum += above[left] + above[right] + below[left] + below[right];
      int32_t value = membersum * memberscale + neighsum * neighscale;
      *outptr++ = (JSAMPLE)((value + 32768) >> 16);
    }
    inrow += 2;
  }
}

BRISA_LOCAL void fullsize_smooth_downsample(j_compress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                                            JSAMPARRAY output_data) {
  JDIMENSION output_cols = compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size;
  expand_right_edge(input_data - 1, cinfo->max_v_samp_factor + 2, cinfo->image_width, output_cols);
  // One member and eight equal neighbours share the 65536: a factor of 50 gives 39936 + 8 * 3200.
  int32_t memberscale = 65536 - cinfo->smoothing_factor * 512;
  int32_t neighscale = cinfo->smoothing_factor * 64;
  for (int outrow = 0; outrow < cinfo->max_v_samp_factor; outrow++) {
    JSAMPROW outptr = output_data[outrow];
    const JSAMPLE *inptr = input_data[outrow], *above = input_data[outrow - 1], *below = input_data[outrow + 1];
    for (JDIMENSION col = 0; col < output_cols; col++) {
      // At the first and last column the sample's own column stands in for the missing one, so
      // nothing outside the padded row is read.
      JDIMENSION left = col == 0 ? col : col - 1;
      JDIMENSION right = col == output_cols - 1 ? col : col + 1;
      int32_t neighsum = above[left] + above[col] + above[right] + inptr[left] + inptr[right] + below[left] +
                         below[col] + below[right];
      int32_t value = inptr[col] * memberscale + neighsum * neighscale;
      *outptr++ = (JSAMPLE)((value + 32768) >> 16);
    }
  }
}

void jinit_downsampler(j_compress_ptr cinfo) {
  my_downsampler *ds = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_downsampler);
  memset(ds, 0, sizeof(*ds));
  cinfo->downsample = &ds->pub;
  ds->pub.start_pass = start_pass_downsample;
  ds->pub.downsample = sep_downsample;
  // Starts at zero and is raised by any component that smooths; the setting then holds for the
  // whole downsampler.
  ds->pub.need_context_rows = 0;
  if (cinfo->ccir601_sampling) ERREXIT(cinfo, JERR_CCIR601_NOTIMPL);
  int smoothok = 1;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    // A larger DCT block raises the group: a sampling factor of 1 with 16-point blocks and a
    // minimum of 8 gives 2, so with a maximum factor of 2 this component needs no horizontal
    // reduction.
    int h_out_group = compptr->h_samp_factor * compptr->dct_h_scaled_size / cinfo->min_dct_h_scaled_size;
    int v_out_group = compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
    int h_in_group = cinfo->max_h_samp_factor;
    int v_in_group = cinfo->max_v_samp_factor;
    ds->rowgroup_height[ci] = v_out_group;
    if (h_in_group == h_out_group && v_in_group == v_out_group) {
      if (cinfo->smoothing_factor) {
        ds->methods[ci] = fullsize_smooth_downsample;
        ds->pub.need_context_rows = 1;
      } else {
        ds->methods[ci] = fullsize_downsample;
      }
    } else if (h_in_group == h_out_group * 2 && v_in_group == v_out_group) {
      smoothok = 0;
      ds->methods[ci] = h2v1_downsample;
    } else if (h_in_group == h_out_group * 2 && v_in_group == v_out_group * 2) {
      if (cinfo->smoothing_factor) {
        ds->methods[ci] = h2v2_smooth_downsample;
        ds->pub.need_context_rows = 1;
      } else {
        ds->methods[ci] = h2v2_downsample;
      }
    } else if (h_out_group > 0 && v_out_group > 0 && h_in_group % h_out_group == 0 && v_in_group % v_out_group == 0) {
      // Reached only after the special ratios above have failed. The tests for groups above zero
      // come first so that the remainders never divide by zero.
      smoothok = 0;
      ds->methods[ci] = int_downsample;
      ds->h_expand[ci] = (uint8_t)(h_in_group / h_out_group);
      ds->v_expand[ci] = (uint8_t)(v_in_group / v_out_group);
    } else {
      ERREXIT(cinfo, JERR_FRACT_SAMPLE_NOTIMPL);
    }
  }
  // Only a trace message: components with a smoothing routine still smooth, the others are reduced
  // without it.
  if (cinfo->smoothing_factor && !smoothok) TRACEMS(cinfo, 0, JTRC_SMOOTH_NOTIMPL);
}
