/* The main buffer controller (one iMCU row of component rows between the inverse DCT and the upsampler)
 * and the post-processing controller (a strip or whole-image buffer in front of the colour quantiser). */
#include "brisa_internal.h"

// The state behind cinfo->main. buffer_full and rowgroup_ctr carry progress between calls, so one
// iMCU row can be handed out over several calls when the caller offers few output rows at a time.
typedef struct {
  // Must stay the first member, because cinfo->main points here and is cast back to the whole
  // struct.
  struct jpeg_d_main_controller pub;
  JSAMPARRAY buffer[MAX_COMPONENTS];
  // Set once decompress_data has filled buffer, and cleared when its last row group has been
  // consumed.
  int buffer_full;
  // Row groups of the current iMCU row already taken by the post-processor, which advances it
  // through a pointer.
  JDIMENSION rowgroup_ctr;
} my_main_controller;

BRISA_LOCAL void process_data_simple_main(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                                          JDIMENSION out_rows_avail) {
  my_main_controller *mainp = (my_main_controller *)cinfo->main;
  if (!mainp->buffer_full) {
    // A zero return means suspension. Nothing has changed yet, so the next call simply tries the
    // same fill again.
    if (!cinfo->coef->decompress_data(cinfo, mainp->buffer)) return;
    mainp->buffer_full = 1;
  }
  // An iMCU row holds min_dct_v_scaled_size row groups, for example 8 when that scaled size is 8.
  JDIMENSION rowgroups_avail = (JDIMENSION)cinfo->min_dct_v_scaled_size;
  cinfo->post->post_process_data(cinfo, mainp->buffer, &mainp->rowgroup_ctr, rowgroups_avail, output_buf, out_row_ctr,
                                 out_rows_avail);
  // Only a fully drained buffer may be refilled. If the output space ran out first, both fields
  // keep their values and the next call goes on from rowgroup_ctr.
  if (mainp->rowgroup_ctr >= rowgroups_avail) {
    mainp->buffer_full = 0;
    mainp->rowgroup_ctr = 0;
  }
}

BRISA_LOCAL void process_data_crank_post(j_decompress_ptr cinfo, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                                         JDIMENSION out_rows_avail) {
  // The null input is fine here because post_process_2pass ignores its input arguments and reads
  // whole_image instead.
  cinfo->post->post_process_data(cinfo, nullptr, nullptr, 0, output_buf, out_row_ctr, out_rows_avail);
}

BRISA_LOCAL void start_pass_main(j_decompress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_main_controller *mainp = (my_main_controller *)cinfo->main;
  switch (pass_mode) {
    // The fill state is cleared so that rows left from an earlier pass are not taken as fresh
    // data.
    case JBUF_PASS_THRU:
      mainp->pub.process_data = process_data_simple_main;
      mainp->buffer_full = 0;
      mainp->rowgroup_ctr = 0;
      break;
    case JBUF_CRANK_DEST: mainp->pub.process_data = process_data_crank_post; break;
    default: ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  }
}

void jinit_d_main_controller(j_decompress_ptr cinfo, int need_full_buffer) {
  my_main_controller *mainp = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_main_controller);
  memset(mainp, 0, sizeof(*mainp));
  cinfo->main = &mainp->pub;
  mainp->pub.start_pass = start_pass_main;
  // Only the single iMCU row buffer is implemented, so a request for a full-image buffer is an
  // error.
  if (need_full_buffer) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    // Rows this component adds to one row group. With v_samp_factor 2 and both scaled sizes 8,
    // rgroup is 2 * 8 / 8 = 2 and the buffer gets 2 * 8 = 16 rows; with factor 1 it gets 8.
    int rgroup = compptr->v_samp_factor * compptr->dct_v_scaled_size / cinfo->min_dct_v_scaled_size;
    mainp->buffer[ci] = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                 compptr->width_in_blocks * (JDIMENSION)compptr->dct_h_scaled_size,
                                                 (JDIMENSION)(rgroup * cinfo->min_dct_v_scaled_size));
  }
}

/* ---- Post-processing controller. ---- */

typedef struct {
  struct jpeg_d_post_controller pub;
  // Null unless colours are quantised and a full buffer was requested; the two whole-image passes
  // check this before they start.
  jvirt_sarray_ptr whole_image;
  // Either a strip allocated once, or a window into whole_image that is mapped again for each
  // strip.
  JSAMPARRAY buffer;
  JDIMENSION strip_height;
  // Image row at which the current strip begins; used only with whole_image.
  JDIMENSION starting_row;
  // Position inside the current strip. Zero also signals that the strip has yet to be mapped.
  JDIMENSION next_row;
} my_post_controller;

BRISA_LOCAL void post_process_1pass(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                                    JDIMENSION in_row_groups_avail, JSAMPARRAY output_buf, JDIMENSION *out_row_ctr,
                                    JDIMENSION out_rows_avail) {
  my_post_controller *post = (my_post_controller *)cinfo->post;
  // Upsampling is capped by both the caller's remaining space and the strip, since each call
  // refills the strip from its top row.
  JDIMENSION max_rows = out_rows_avail - *out_row_ctr;
  if (max_rows > post->strip_height) max_rows = post->strip_height;
  JDIMENSION num_rows = 0;
  cinfo->upsample->upsample(cinfo, input_buf, in_row_group_ctr, in_row_groups_avail, post->buffer, &num_rows, max_rows);
  cinfo->cquantize->color_quantize(cinfo, post->buffer, output_buf + *out_row_ctr, (int)num_rows);
  *out_row_ctr += num_rows;
}

BRISA_LOCAL void post_process_prepass(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION *in_row_group_ctr,
                                      JDIMENSION in_row_groups_avail, JSAMPARRAY, JDIMENSION *out_row_ctr, JDIMENSION) {
  my_post_controller *post = (my_post_controller *)cinfo->post;
  // The last argument, 1, asks for writable access, as this pass stores the upsampled rows for the
  // second pass.
  if (post->next_row == 0)
    post->buffer = cinfo->mem->access_virt_sarray((j_common_ptr)cinfo, post->whole_image, post->starting_row,
                                                  post->strip_height, 1);
  JDIMENSION old_next_row = post->next_row;
  cinfo->upsample->upsample(cinfo, input_buf, in_row_group_ctr, in_row_groups_avail, post->buffer, &post->next_row,
                            post->strip_height);
  // Upsampling may add no rows in a call, and the quantiser is then left alone.
  if (post->next_row > old_next_row) {
    JDIMENSION num_rows = post->next_row - old_next_row;
    // With a null output the quantiser only studies the colours. The row counter still advances so
    // that the caller sees progress.
    cinfo->cquantize->color_quantize(cinfo, post->buffer + old_next_row, nullptr, (int)num_rows);
    *out_row_ctr += num_rows;
  }
  if (post->next_row >= post->strip_height) {
    post->starting_row += post->strip_height;
    post->next_row = 0;
  }
}

BRISA_LOCAL void post_process_2pass(j_decompress_ptr cinfo, JSAMPIMAGE, JDIMENSION *, JDIMENSION, JSAMPARRAY output_buf,
                                    JDIMENSION *out_row_ctr, JDIMENSION out_rows_avail) {
  my_post_controller *post = (my_post_controller *)cinfo->post;
  if (post->next_row == 0)
    post->buffer = cinfo->mem->access_virt_sarray((j_common_ptr)cinfo, post->whole_image, post->starting_row,
                                                  post->strip_height, 0);
  // The count is the least of three limits: rows left in the strip, room in the output, and image
  // rows from starting_row on. With strip_height 4, output_height 10, starting_row 8, next_row 0
  // and ample room, 4 drops to 2, leaving out the padding rows.
  JDIMENSION num_rows = post->strip_height - post->next_row;
  JDIMENSION max_rows = out_rows_avail - *out_row_ctr;
  if (num_rows > max_rows) num_rows = max_rows;
  max_rows = cinfo->output_height - post->starting_row;
  if (num_rows > max_rows) num_rows = max_rows;
  cinfo->cquantize->color_quantize(cinfo, post->buffer + post->next_row, output_buf + *out_row_ctr, (int)num_rows);
  *out_row_ctr += num_rows;
  post->next_row += num_rows;
  if (post->next_row >= post->strip_height) {
    post->starting_row += post->strip_height;
    post->next_row = 0;
  }
}

BRISA_LOCAL void start_pass_dpost(j_decompress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_post_controller *post = (my_post_controller *)cinfo->post;
  switch (pass_mode) {
    case JBUF_PASS_THRU:
      if (cinfo->quantize_colors) {
        post->pub.post_process_data = post_process_1pass;
        // Buffered-image output before two-pass quantisation: a view of the whole-image array.
        if (post->buffer == nullptr)
          post->buffer = cinfo->mem->access_virt_sarray((j_common_ptr)cinfo, post->whole_image, 0, post->strip_height,
                                                        1);
      } else {
        // Without quantisation no strip is needed: the upsampler has the same signature and writes
        // straight into the caller's rows.
        post->pub.post_process_data = cinfo->upsample->upsample;
      }
      break;
    case JBUF_SAVE_AND_PASS:
      if (post->whole_image == nullptr) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
      post->pub.post_process_data = post_process_prepass;
      break;
    case JBUF_CRANK_DEST:
      if (post->whole_image == nullptr) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
      post->pub.post_process_data = post_process_2pass;
      break;
    default: ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  }
  // Each pass starts at the top of the image, so the second pass reads back what the first stored
  // from row 0.
  post->starting_row = 0;
  post->next_row = 0;
}

void jinit_d_post_controller(j_decompress_ptr cinfo, int need_full_buffer) {
  my_post_controller *post = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_post_controller);
  memset(post, 0, sizeof(*post));
  cinfo->post = &post->pub;
  post->pub.start_pass = start_pass_dpost;
  if (cinfo->quantize_colors) {
    // Set only when quantising; otherwise this module allocates no sample buffer.
    post->strip_height = (JDIMENSION)cinfo->max_v_samp_factor;
    JDIMENSION row_width = cinfo->output_width * (JDIMENSION)cinfo->out_color_components;
    if (need_full_buffer) {
      // The height is rounded up to whole strips, so mapping the last one stays inside the array:
      // 601 rows with a strip of 2 become 602.
      post->whole_image = cinfo->mem->request_virt_sarray(
          (j_common_ptr)cinfo, JPOOL_IMAGE, 0, row_width,
          (JDIMENSION)jround_up((int32_t)cinfo->output_height, (int32_t)post->strip_height), post->strip_height);
    } else {
      post->buffer = cinfo->mem->alloc_sarray((j_common_ptr)cinfo, JPOOL_IMAGE, row_width, post->strip_height);
    }
  }
}
