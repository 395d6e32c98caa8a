/* The upsampler: brings every component to full output size by pixel replication (most components
 * arrive full size, enlarged by the inverse DCT) and hands full rows to the colour deconverter. */
#include "brisa_internal.h"

typedef void (*upsample1_ptr)(j_decompress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                              JSAMPARRAY *output_data_ptr);

// pub is first so that cinfo->upsample can be cast back to this struct.
typedef struct {
  struct jpeg_upsampler pub;
  // Rows ready for colour conversion. An entry is either a buffer allocated here, a pointer into
  // the caller's input, or null for a component that isn't needed.
  JSAMPARRAY color_buf[MAX_COMPONENTS];
  upsample1_ptr methods[MAX_COMPONENTS];
  // The next row of color_buf to convert. A value of max_v_samp_factor means the group is used up.
  int next_row_out;
  JDIMENSION rows_to_go;
  // Input rows per row group, after any enlargement by the inverse DCT.
  int rowgroup_height[MAX_COMPONENTS];
  uint8_t h_expand[MAX_COMPONENTS];
  uint8_t v_expand[MAX_COMPONENTS];
} my_upsampler;

BRISA_LOCAL void start_pass_upsample(j_decompress_ptr cinfo) {
  my_upsampler *upsample = (my_upsampler *)cinfo->upsample;
  // Marks the group as used up, so the first call to sep_upsample fetches new input.
  upsample->next_row_out = cinfo->max_v_samp_factor;
  upsample->rows_to_go = cinfo->output_height;
}

// Expands one row group into color_buf, then converts as many of its rows as the output can take.
// If the output fills first, the next call resumes at next_row_out without expanding again.
BRISA_LOCAL void sep_upsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr, JDIMENSION,
                              JSAMPARRAY output_buf, JDIMENSION *out_row_ctr, JDIMENSION out_rows_avail) {
  my_upsampler *upsample = (my_upsampler *)cinfo->upsample;
  if (upsample->next_row_out >= cinfo->max_v_samp_factor) {
    jpeg_component_info *compptr = cinfo->comp_info;
    for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
      upsample->methods[ci](cinfo, compptr,
                            input_buf[ci] + *in_row_group_ctr * (JDIMENSION)upsample->rowgroup_height[ci],
                            upsample->color_buf + ci);
    }
    upsample->next_row_out = 0;
  }
  // The number of rows is the least of those left in the group, in the image and in the output.
  // For a height of 17 with groups of 2, the ninth group yields one row.
  JDIMENSION num_rows = (JDIMENSION)(cinfo->max_v_samp_factor - upsample->next_row_out);
  if (num_rows > upsample->rows_to_go) num_rows = upsample->rows_to_go;
  // The argument arrives as the total output size and becomes the space left after the rows
  // already written.
  out_rows_avail -= *out_row_ctr;
  if (num_rows > out_rows_avail) num_rows = out_rows_avail;
  cinfo->cconvert->color_convert(cinfo, upsample->color_buf, (JDIMENSION)upsample->next_row_out,
                                 output_buf + *out_row_ctr, (int)num_rows);
  *out_row_ctr += num_rows;
  upsample->rows_to_go -= num_rows;
  upsample->next_row_out += (int)num_rows;
  // The input group counts as consumed once its last row is converted. Until then the caller must
  // keep it, because fullsize_upsample leaves color_buf pointing into it.
  if (upsample->next_row_out >= cinfo->max_v_samp_factor) (*in_row_group_ctr)++;
}

// Passes the input rows on without copying, so no buffer is allocated for such a component.
BRISA_LOCAL void fullsize_upsample(j_decompress_ptr, jpeg_component_info *, JSAMPARRAY input_data,
                                   JSAMPARRAY *output_data_ptr) {
  *output_data_ptr = input_data;
}

// A null row array stands for a component that isn't needed; the colour converter must not read
// it.
BRISA_LOCAL void noop_upsample(j_decompress_ptr, jpeg_component_info *, JSAMPARRAY, JSAMPARRAY *output_data_ptr) {
  *output_data_ptr = nullptr;
}

// Repeats each sample h_expand times and each row v_expand times, for whole-number ratios.
BRISA_LOCAL void int_upsample(j_decompress_ptr cinfo, jpeg_component_info *compptr, JSAMPARRAY input_data,
                              JSAMPARRAY *output_data_ptr) {
  my_upsampler *upsample = (my_upsampler *)cinfo->upsample;
  JSAMPARRAY output_data = *output_data_ptr;
  int h_expand = upsample->h_expand[compptr->component_index];
  int v_expand = upsample->v_expand[compptr->component_index];
  int inrow = 0, outrow = 0;
  while (outrow < cinfo->max_v_samp_factor) {
    JSAMPROW inptr = input_data[inrow];
    JSAMPROW outptr = output_data[outrow];
    JSAMPROW outend = outptr + cinfo->output_width;
    // The last sample may be written past output_width. With width 10 and h_expand 4 the row
    // receives 12 samples, which the rounded-up buffer width allows for.
    while (outptr < outend) {
      JSAMPLE invalue = *inptr++;
      for (int h = h_expand; h > 0; h--) *outptr++ = invalue;
    }
    // The first row is finished before it is copied into the other rows of its set.
    if (v_expand > 1)
      jcopy_sample_rows(output_data, outrow, output_data, outrow + 1, v_expand - 1, cinfo->output_width);
    inrow++;
    outrow += v_expand;
  }
}

// Doubles the width only, so input and output rows match one to one. An odd output width writes
// one extra sample, into the rounded-up part of the buffer.
BRISA_LOCAL void h2v1_upsample(j_decompress_ptr cinfo, jpeg_component_info *, JSAMPARRAY input_data,
                               JSAMPARRAY *output_data_ptr) {
  JSAMPARRAY output_data = *output_data_ptr;
  for (int inrow = 0; inrow < cinfo->max_v_samp_factor; inrow++) {
    JSAMPROW inptr = input_data[inrow];
    JSAMPROW outptr = output_data[inrow];
    JSAMPROW outend = outptr + cinfo->output_width;
    while (outptr < outend) {
      JSAMPLE invalue = *inptr++;
      *outptr++ = invalue;
      *outptr++ = invalue;
    }
  }
}

BRISA_LOCAL void h2v2_upsample(j_decompress_ptr cinfo, jpeg_component_info *, JSAMPARRAY input_data,
                               JSAMPARRAY *output_data_ptr) {
  JSAMPARRAY output_data = *output_data_ptr;
  int inrow = 0, outrow = 0;
  while (outrow < cinfo->max_v_samp_factor) {
    JSAMPROW inptr = input_data[inrow];
    JSAMPROW outptr = output_data[outrow];
    JSAMPROW outend = outptr + cinfo->output_width;
    while (outptr < outend) {
      JSAMPLE invalue = *inptr++;
      *outptr++ = invalue;
      *outptr++ = invalue;
    }
    // The second row of each pair is a copy of the first.
    jcopy_sample_rows(output_data, outrow, output_data, outrow + 1, 1, cinfo->output_width);
    inrow++;
    outrow += 2;
  }
}

// Chooses a method for each component from the ratio of its row group to the full-size group, and
// allocates a buffer where samples must be repeated.
void jinit_upsampler(j_decompress_ptr cinfo) {
  my_upsampler *upsample = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_upsampler);
  memset(upsample, 0, sizeof(*upsample));
  cinfo->upsample = &upsample->pub;
  upsample->pub.start_pass = start_pass_upsample;
  upsample->pub.upsample = sep_upsample;
  upsample->pub.need_context_rows = 0;
  if (cinfo->ccir601_sampling) ERREXIT(cinfo, JERR_CCIR601_NOTIMPL);

  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    // Gives the component's size after the inverse DCT. A factor of 1 with a scaled block of 16
    // and a minimum of 8 gives 2, which is already full size when the maximum factor is 2.
    int h_in_group = compptr->h_samp_factor * compptr->dct_h_scaled_size / cinfo->min_dct_h_scaled_size;
    int v_in_group = compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
    int h_out_group = cinfo->max_h_samp_factor;
    int v_out_group = cinfo->max_v_samp_factor;
    upsample->rowgroup_height[ci] = v_in_group;
    int need_buffer = 1;
    // Tested first, so an unneeded component can't fail on an unsupported ratio.
    if (!compptr->component_needed) {
      upsample->methods[ci] = noop_upsample;
      need_buffer = 0;
    } else if (h_in_group == h_out_group && v_in_group == v_out_group) {
      upsample->methods[ci] = fullsize_upsample;
      need_buffer = 0;
    } else if (h_in_group * 2 == h_out_group && v_in_group == v_out_group) {
      // The two doubling cases come before the general one, which would also accept them.
      upsample->methods[ci] = h2v1_upsample;
    } else if (h_in_group * 2 == h_out_group && v_in_group * 2 == v_out_group) {
      upsample->methods[ci] = h2v2_upsample;
    } else if (h_in_group > 0 && v_in_group > 0 && h_out_group % h_in_group == 0 && v_out_group % v_in_group == 0) {
      upsample->methods[ci] = int_upsample;
      upsample->h_expand[ci] = (uint8_t)(h_out_group / h_in_group);
      upsample->v_expand[ci] = (uint8_t)(v_out_group / v_in_group);
    } else {
      // Ratios that aren't whole are rejected: 2 samples into 3 leaves a remainder.
      ERREXIT(cinfo, JERR_FRACT_SAMPLE_NOTIMPL);
    }
    // The width is rounded up to a multiple of the largest horizontal factor, because the loops
    // write whole runs of repeated samples.
    if (need_buffer) {
      upsample->color_buf[ci] = cinfo->mem->alloc_sarray(
          (j_common_ptr)cinfo, JPOOL_IMAGE,
          (JDIMENSION)jround_up((int32_t)cinfo->output_width, (int32_t)cinfo->max_h_samp_factor),
          (JDIMENSION)cinfo->max_v_samp_factor);
    }
  }
}
