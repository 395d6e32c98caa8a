/* The main controller (one iMCU row of down-sampled planes handed to the coefficient controller, with
 * the row bookkeeping that lets the destination suspend) and the preprocessing controller (colour
 * conversion into a row-group buffer, bottom padding, down-sampling; a wrap-around context buffer when
 * the down-sampler smooths). */
#include "brisa_internal.h"

typedef struct {
  struct jpeg_c_main_controller pub;
  JDIMENSION cur_iMCU_row;
  JDIMENSION rowgroup_ctr;
  int suspended;
  J_BUF_MODE pass_mode;
  JSAMPARRAY buffer[MAX_COMPONENTS];
} my_main_controller;

BRISA_LOCAL void process_data_simple_main(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION *in_row_ctr,
                                          JDIMENSION in_rows_avail) {
  my_main_controller *mainp = (my_main_controller *)cinfo->main;
  while (mainp->cur_iMCU_row < cinfo->total_imcu_rows) {
    if (mainp->rowgroup_ctr < (JDIMENSION)cinfo->min_dct_v_scaled_size)
      cinfo->prep->pre_process_data(cinfo, input_buf, in_row_ctr, in_rows_avail, mainp->buffer, &mainp->rowgroup_ctr,
                                    (JDIMENSION)cinfo->min_dct_v_scaled_size);
    if (mainp->rowgroup_ctr != (JDIMENSION)cinfo->min_dct_v_scaled_size) return;
    if (!cinfo->coef->compress_data(cinfo, mainp->buffer)) {
      // The destination suspended: make the caller offer the last row again.
      if (!mainp->suspended) {
        (*in_row_ctr)--;
        mainp->suspended = 1;
      }
      return;
    }
    if (mainp->suspended) {
      (*in_row_ctr)++;
      mainp->suspended = 0;
    }
    mainp->rowgroup_ctr = 0;
    mainp->cur_iMCU_row++;
  }
}

BRISA_LOCAL void start_pass_main(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_main_controller *mainp = (my_main_controller *)cinfo->main;
  if (cinfo->raw_data_in) return;
  mainp->cur_iMCU_row = 0;
  mainp->rowgroup_ctr = 0;
  mainp->suspended = 0;
  mainp->pass_mode = pass_mode;
  if (pass_mode != JBUF_PASS_THRU) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  mainp->pub.process_data = process_data_simple_main;
}

void jinit_c_main_controller(j_compress_ptr cinfo, int need_full_buffer) {
  my_main_controller *mainp = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_main_controller);
  memset(mainp, 0, sizeof(*mainp));
  cinfo->main = &mainp->pub;
  mainp->pub.start_pass = start_pass_main;
  if (cinfo->raw_data_in) return;
  if (need_full_buffer) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++)
    mainp->buffer[ci] = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                 compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size,
                                                 (JDIMENSION)(compptr->v_samp_factor * compptr->dct_v_scaled_size));
}

/* ---- Preprocessing controller. ---- */

typedef struct {
  struct jpeg_c_prep_controller pub;
  JSAMPARRAY color_buf[MAX_COMPONENTS];
  JDIMENSION rows_to_go;
  int next_buf_row;
  int this_row_group;
  int next_buf_stop;
} my_prep_controller;

static inline int rgroup_rows(j_compress_ptr cinfo, const jpeg_component_info *compptr) {
  return compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
}

BRISA_LOCAL void expand_bottom_edge(JSAMPARRAY image_data, JDIMENSION num_cols, int input_rows, int output_rows) {
  for (int row = input_rows; row < output_rows; row++)
    jcopy_sample_rows(image_data, input_rows - 1, image_data, row, 1, num_cols);
}

BRISA_LOCAL void pre_process_data(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION *in_row_ctr,
                                  JDIMENSION in_rows_avail, JSAMPIMAGE output_buf, JDIMENSION *out_row_group_ctr,
                                  JDIMENSION out_row_groups_avail) {
  my_prep_controller *prep = (my_prep_controller *)cinfo->prep;
  while (*in_row_ctr < in_rows_avail && *out_row_group_ctr < out_row_groups_avail) {
    JDIMENSION inrows = in_rows_avail - *in_row_ctr;
    int numrows = cinfo->max_v_samp_factor - prep->next_buf_row;
    if ((JDIMENSION)numrows > inrows) numrows = (int)inrows;
    cinfo->cconvert->color_convert(cinfo, input_buf + *in_row_ctr, prep->color_buf, (JDIMENSION)prep->next_buf_row,
                                   numrows);
    *in_row_ctr += (JDIMENSION)numrows;
    prep->next_buf_row += numrows;
    prep->rows_to_go -= (JDIMENSION)numrows;
    if (prep->rows_to_go == 0 && prep->next_buf_row < cinfo->max_v_samp_factor) {
      for (int ci = 0; ci < cinfo->num_components; ci++)
        expand_bottom_edge(prep->color_buf[ci], cinfo->image_width, prep->next_buf_row, cinfo->max_v_samp_factor);
      prep->next_buf_row = cinfo->max_v_samp_factor;
    }
    if (prep->next_buf_row == cinfo->max_v_samp_factor) {
      cinfo->downsample->downsample(cinfo, prep->color_buf, 0, output_buf, *out_row_group_ctr);
      prep->next_buf_row = 0;
      (*out_row_group_ctr)++;
    }
    if (prep->rows_to_go == 0 && *out_row_group_ctr < out_row_groups_avail) {
      jpeg_component_info *compptr = cinfo->comp_info;
      for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
        int rows = rgroup_rows(cinfo, compptr);
        expand_bottom_edge(output_buf[ci], compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size,
                           (int)(*out_row_group_ctr * (JDIMENSION)rows),
                           (int)(out_row_groups_avail * (JDIMENSION)rows));
      }
      *out_row_group_ctr = out_row_groups_avail;
      break;
    }
  }
}

BRISA_LOCAL void pre_process_context(j_compress_ptr cinfo, JSAMPARRAY input_buf, JDIMENSION *in_row_ctr,
                                     JDIMENSION in_rows_avail, JSAMPIMAGE output_buf, JDIMENSION *out_row_group_ctr,
                                     JDIMENSION out_row_groups_avail) {
  my_prep_controller *prep = (my_prep_controller *)cinfo->prep;
  int buf_height = cinfo->max_v_samp_factor * 3;
  while (*out_row_group_ctr < out_row_groups_avail) {
    if (*in_row_ctr < in_rows_avail) {
      JDIMENSION inrows = in_rows_avail - *in_row_ctr;
      int numrows = prep->next_buf_stop - prep->next_buf_row;
      if ((JDIMENSION)numrows > inrows) numrows = (int)inrows;
      cinfo->cconvert->color_convert(cinfo, input_buf + *in_row_ctr, prep->color_buf, (JDIMENSION)prep->next_buf_row,
                                     numrows);
      if (prep->rows_to_go == cinfo->image_height) {
        // Top edge: the rows above the image repeat its first row.
        for (int ci = 0; ci < cinfo->num_components; ci++)
          for (int row = 1; row <= cinfo->max_v_samp_factor; row++)
            jcopy_sample_rows(prep->color_buf[ci], 0, prep->color_buf[ci], -row, 1, cinfo->image_width);
      }
      *in_row_ctr += (JDIMENSION)numrows;
      prep->next_buf_row += numrows;
      prep->rows_to_go -= (JDIMENSION)numrows;
    } else {
      if (prep->rows_to_go != 0) break;
      if (prep->next_buf_row < prep->next_buf_stop) {
        for (int ci = 0; ci < cinfo->num_components; ci++)
          expand_bottom_edge(prep->color_buf[ci], cinfo->image_width, prep->next_buf_row, prep->next_buf_stop);
        prep->next_buf_row = prep->next_buf_stop;
      }
    }
    if (prep->next_buf_row == prep->next_buf_stop) {
      cinfo->downsample->downsample(cinfo, prep->color_buf, (JDIMENSION)prep->this_row_group, output_buf,
                                    *out_row_group_ctr);
      (*out_row_group_ctr)++;
      prep->this_row_group += cinfo->max_v_samp_factor;
      if (prep->this_row_group >= buf_height) prep->this_row_group = 0;
      if (prep->next_buf_row >= buf_height) prep->next_buf_row = 0;
      prep->next_buf_stop = prep->next_buf_row + cinfo->max_v_samp_factor;
    }
  }
}

BRISA_LOCAL void start_pass_prep(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_prep_controller *prep = (my_prep_controller *)cinfo->prep;
  if (pass_mode != JBUF_PASS_THRU) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  prep->rows_to_go = cinfo->image_height;
  prep->next_buf_row = 0;
  prep->this_row_group = 0;
  prep->next_buf_stop = 2 * cinfo->max_v_samp_factor;
}

/* Three row groups of real rows and five groups of pointers: rows above the first group alias the last
 * one and rows past the third alias the first, so the down-sampler reads context without copies. */
BRISA_LOCAL void create_context_buffer(j_compress_ptr cinfo) {
  my_prep_controller *prep = (my_prep_controller *)cinfo->prep;
  int rgroup_height = cinfo->max_v_samp_factor;
  JSAMPARRAY fake_buffer = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, JSAMPROW,
                                             (size_t)cinfo->num_components * 5 * rgroup_height);
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    JSAMPARRAY true_buffer = cinfo->mem->alloc_sarray(
        (j_common_ptr)cinfo, JPOOL_IMAGE,
        (JDIMENSION)(((int64_t)compptr->width_in_blocks * cinfo->min_dct_h_scaled_size * cinfo->max_h_samp_factor) /
                     compptr->h_samp_factor),
        (JDIMENSION)(3 * rgroup_height));
    memcpy(fake_buffer + rgroup_height, true_buffer, 3 * rgroup_height * sizeof(JSAMPROW));
    for (int i = 0; i < rgroup_height; i++) {
      fake_buffer[i] = true_buffer[2 * rgroup_height + i];
      fake_buffer[4 * rgroup_height + i] = true_buffer[i];
    }
    prep->color_buf[ci] = fake_buffer + rgroup_height;
    fake_buffer += 5 * rgroup_height;
  }
}

void jinit_c_prep_controller(j_compress_ptr cinfo, int need_full_buffer) {
  if (need_full_buffer) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  my_prep_controller *prep = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_prep_controller);
  memset(prep, 0, sizeof(*prep));
  cinfo->prep = &prep->pub;
  prep->pub.start_pass = start_pass_prep;
  if (cinfo->downsample->need_context_rows) {
    prep->pub.pre_process_data = pre_process_context;
    create_context_buffer(cinfo);
  } else {
    prep->pub.pre_process_data = pre_process_data;
    jpeg_component_info *compptr = cinfo->comp_info;
    for (int ci = 0; ci < cinfo->num_components; ci++, compptr++)
      prep->color_buf[ci] = cinfo->mem->alloc_sarray(
          (j_common_ptr)cinfo, JPOOL_IMAGE,
          (JDIMENSION)(((int64_t)compptr->width_in_blocks * cinfo->min_dct_h_scaled_size * cinfo->max_h_samp_factor) /
                       compptr->h_samp_factor),
          (JDIMENSION)cinfo->max_v_samp_factor);
  }
}
