/* The coefficient controller: places decoded MCUs and runs the inverse DCT over iMCU rows, either straight
 * through (one scan) or from whole-image coefficient arrays (multi-scan files, buffered-image mode,
 * transcoding), with block smoothing for progressive images still missing low-frequency coefficients. */
#include "brisa_internal.h"

// Turns entropy-coded MCUs into sample rows, one iMCU row per completed call, in one of two
// arrangements that jinit_d_coef_controller fixes for the image. Without whole-image arrays,
// decompress_onepass decodes an MCU into a small buffer and transforms it at once. With them,
// consume_data stores coefficients, and decompress_data or decompress_smooth_data reads them back,
// pulling in input until it is far enough ahead. start_input_pass must run before decoding and
// start_output_pass before output, since they reset the row counters. The input position lives in
// the controller, so a suspended call can simply be repeated.
#define SAVED_COEFS 6

typedef struct {
  // Must stay the first member: cinfo->coef points here, and controller() casts that pointer back
  // to the whole struct.
  struct jpeg_d_coef_controller pub;
  // Next MCU column to decode; together with MCU_vert_offset it is the resume point after a
  // suspension.
  JDIMENSION MCU_ctr;
  int MCU_vert_offset;
  int MCU_rows_per_iMCU_row;
  // In one-pass mode these point at consecutive blocks of one allocation; in full-buffer mode
  // consume_data redirects them into the whole-image arrays for each MCU.
  JBLOCKROW MCU_buffer[D_MAX_BLOCKS_IN_MCU];
  jvirt_barray_ptr whole_image[MAX_COMPONENTS];
  // SAVED_COEFS entries per component, copied from cinfo->coef_bits by smoothing_ok. Slot 0 is not
  // filled; slots 1 to 5 follow zigzag order.
  int *coef_bits_latch;
} my_coef_controller;

static inline my_coef_controller *controller(j_decompress_ptr cinfo) { return (my_coef_controller *)cinfo->coef; }

// Reads cinfo->input_imcu_row, so callers must update that counter first; the last row may hold
// fewer MCU rows.
BRISA_LOCAL void start_iMCU_row(j_decompress_ptr cinfo) {
  my_coef_controller *coef = controller(cinfo);
  coef->MCU_rows_per_iMCU_row = brisa_mcu_rows_in_imcu_row(cinfo, cinfo->input_imcu_row);
  coef->MCU_ctr = 0;
  coef->MCU_vert_offset = 0;
}

BRISA_LOCAL void start_input_pass(j_decompress_ptr cinfo) {
  cinfo->input_imcu_row = 0;
  start_iMCU_row(cinfo);
}

// In one-pass mode decompress_onepass reads the input itself, so there is nothing to consume
// separately.
BRISA_LOCAL int dummy_consume_data(j_decompress_ptr) { return JPEG_SUSPENDED; }

BRISA_LOCAL int decompress_onepass(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_MCU_col = cinfo->mcus_per_row - 1;
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; yoffset++) {
    for (JDIMENSION MCU_col_num = coef->MCU_ctr; MCU_col_num <= last_MCU_col; MCU_col_num++) {
      // Clears the whole MCU through the first pointer, which works because the blocks are
      // contiguous. The decoder need not write zero coefficients, so leftovers from the previous
      // MCU would otherwise show.
      memset(coef->MCU_buffer[0], 0, (size_t)cinfo->blocks_in_mcu * sizeof(JBLOCK));
      if (!cinfo->entropy->decode_mcu(cinfo, coef->MCU_buffer)) {
        // Saves the MCU that failed, not the one after it, so the next call clears the buffer and
        // decodes that MCU again.
        coef->MCU_vert_offset = yoffset;
        coef->MCU_ctr = MCU_col_num;
        return JPEG_SUSPENDED;
      }
      int blkn = 0;
      for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
        if (!compptr->component_needed) {
          // Skipped components still occupy blocks in the MCU, so blkn has to move past them or
          // later components would read the wrong data.
          blkn += compptr->mcu_blocks;
          continue;
        }
        inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[compptr->component_index];
        // Blocks past last_col_width in the final MCU are padding. With mcu_width 2 and
        // last_col_width 1, the second block is decoded but not transformed.
        int useful_width = MCU_col_num < last_MCU_col ? compptr->mcu_width : compptr->last_col_width;
        JSAMPARRAY output_ptr = output_buf[compptr->component_index] + yoffset * compptr->dct_v_scaled_size;
        JDIMENSION start_col = MCU_col_num * (JDIMENSION)compptr->mcu_sample_width;
        for (int yindex = 0; yindex < compptr->mcu_height; yindex++) {
          // The same for padding at the bottom: in the last iMCU row, block rows from
          // last_row_height on are not output, though blkn and output_ptr still advance.
          if (cinfo->input_imcu_row < last_iMCU_row || yoffset + yindex < compptr->last_row_height) {
            JDIMENSION output_col = start_col;
            for (int xindex = 0; xindex < useful_width; xindex++) {
              inverse_DCT(cinfo, compptr, (JCOEFPTR)coef->MCU_buffer[blkn + xindex], output_ptr, output_col);
              output_col += (JDIMENSION)compptr->dct_h_scaled_size;
            }
          }
          blkn += compptr->mcu_width;
          output_ptr += compptr->dct_v_scaled_size;
        }
      }
    }
    coef->MCU_ctr = 0;
  }
  cinfo->output_imcu_row++;
  // The counter must move before start_iMCU_row, which sizes the new row from it.
  if (++cinfo->input_imcu_row < cinfo->total_imcu_rows) {
    start_iMCU_row(cinfo);
    return JPEG_ROW_COMPLETED;
  }
  cinfo->inputctl->finish_input_pass(cinfo);
  return JPEG_SCAN_COMPLETED;
}

BRISA_LOCAL int consume_data(j_decompress_ptr cinfo) {
  my_coef_controller *coef = controller(cinfo);
  JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN];
  // Fetched again on each call, because virtual-array row pointers are not to be kept across later
  // accesses.
  brisa_access_scan_rows(cinfo, coef->whole_image, cinfo->input_imcu_row, 1, buffer);
  auto *entropy = (brisa_entropy_decoder *)cinfo->entropy;
  for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; yoffset++) {
    if (entropy->decode_blocks != nullptr) {
      // The MCU of a single-component scan is one block: the decoder takes the rest of the row at once.
      JDIMENSION count = cinfo->mcus_per_row - coef->MCU_ctr;
      // Returns how many blocks were finished. With 100 blocks in the row and 40 done, MCU_ctr
      // becomes 40 and the next call asks for the remaining 60.
      JDIMENSION done = entropy->decode_blocks(cinfo, buffer[0][yoffset] + coef->MCU_ctr, count);
      if (done < count) {
        coef->MCU_vert_offset = yoffset;
        coef->MCU_ctr += done;
        return JPEG_SUSPENDED;
      }
    } else {
      for (JDIMENSION MCU_col_num = coef->MCU_ctr; MCU_col_num < cinfo->mcus_per_row; MCU_col_num++) {
        // Every scan reads and writes its blocks across whole-image arrays far larger than the caches,
        // and its decoder soon waits on a block's bytes: those of eight blocks ahead are asked for now
        // (both lines of a block in a single-component scan, the first, with the DC term, in an
        // interleaved one).
        if (cinfo->comps_in_scan == 1) {
          // The MCU of a single-component scan is one block.
          coef->MCU_buffer[0] = buffer[0][yoffset] + MCU_col_num;
          // A prefetch is a hint and does not fault, so running past the end of the row near the
          // last columns needs no check.
          __builtin_prefetch(coef->MCU_buffer[0] + 8, 1);
          __builtin_prefetch(&coef->MCU_buffer[0][8][DCTSIZE2 / 2], 1);
        } else {
          // Points MCU_buffer at the blocks' places in the arrays, so the decoder writes there
          // directly and later scans can refine what earlier ones stored.
          brisa_point_mcu(cinfo, buffer, yoffset, MCU_col_num, coef->MCU_buffer);
          for (int b = 0; b < cinfo->blocks_in_mcu; b++) __builtin_prefetch(coef->MCU_buffer[b] + 8, 1);
        }
        if (!cinfo->entropy->decode_mcu(cinfo, coef->MCU_buffer)) {
          coef->MCU_vert_offset = yoffset;
          coef->MCU_ctr = MCU_col_num;
          return JPEG_SUSPENDED;
        }
      }
    }
    coef->MCU_ctr = 0;
  }
  if (++cinfo->input_imcu_row < cinfo->total_imcu_rows) {
    start_iMCU_row(cinfo);
    return JPEG_ROW_COMPLETED;
  }
  cinfo->inputctl->finish_input_pass(cinfo);
  return JPEG_SCAN_COMPLETED;
}

BRISA_LOCAL int decompress_data(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  // Waits until the row to be output is complete in the requested scan: for output row 3 of the
  // scan being read, input_imcu_row must reach 4. Input already in a later scan needs no wait.
  while (cinfo->input_scan_number < cinfo->output_scan_number ||
         (cinfo->input_scan_number == cinfo->output_scan_number && cinfo->input_imcu_row <= cinfo->output_imcu_row)) {
    if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return JPEG_SUSPENDED;
  }
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    if (!compptr->component_needed) continue;
    // Asks for a full v_samp_factor of rows even at the bottom of the image; the arrays' heights
    // were rounded up to allow it, and block_rows limits what is transformed.
    JBLOCKARRAY buffer = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, coef->whole_image[ci],
                                                        cinfo->output_imcu_row * (JDIMENSION)compptr->v_samp_factor,
                                                        (JDIMENSION)compptr->v_samp_factor, 0);
    int block_rows = brisa_block_rows(compptr, cinfo->output_imcu_row, last_iMCU_row);
    inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[ci];
    JSAMPARRAY output_ptr = output_buf[ci];
    for (int block_row = 0; block_row < block_rows; block_row++) {
      JBLOCKROW buffer_ptr = buffer[block_row];
      JDIMENSION output_col = 0;
      for (JDIMENSION block_num = 0; block_num < compptr->width_in_blocks; block_num++) {
        inverse_DCT(cinfo, compptr, (JCOEFPTR)buffer_ptr, output_ptr, output_col);
        buffer_ptr++;
        output_col += (JDIMENSION)compptr->dct_h_scaled_size;
      }
      output_ptr += compptr->dct_v_scaled_size;
    }
  }
  if (++cinfo->output_imcu_row < cinfo->total_imcu_rows) return JPEG_ROW_COMPLETED;
  return JPEG_SCAN_COMPLETED;
}

/* Smoothing helps only in a progressive file with DC known and some of the first five AC coefficients
 * still missing bits, and only where the quantisers of those coefficients are known. */
BRISA_LOCAL int smoothing_ok(j_decompress_ptr cinfo) {
  // Besides answering yes or no, this takes the snapshot decompress_smooth_data works from. The
  // snapshot is needed because reading more input during the output pass can change
  // cinfo->coef_bits.
  my_coef_controller *coef = controller(cinfo);
  if (!cinfo->progressive_mode || cinfo->coef_bits == nullptr) return 0;
  // Allocated once per image and reused by later output passes.
  if (coef->coef_bits_latch == nullptr)
    coef->coef_bits_latch = (int *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                           (size_t)cinfo->num_components * SAVED_COEFS * sizeof(int));
  int *coef_bits_latch = coef->coef_bits_latch;
  int smoothing_useful = 0;
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    JQUANT_TBL *qtable = cinfo->comp_info[ci].quant_table;
    if (qtable == nullptr) return 0;
    const uint16_t *q = qtable->quant_values;
    // These values are the divisors in predict(), so a zero must be refused here. The indices are
    // in natural order: 1, 8, 16, 9, 2 match zigzag positions 1 to 5.
    if (q[0] == 0 || q[1] == 0 || q[8] == 0 || q[16] == 0 || q[9] == 0 || q[2] == 0) return 0;
    int *coef_bits = cinfo->coef_bits[ci];
    // A negative entry means no scan has delivered that coefficient yet; without DC there is
    // nothing to predict from.
    if (coef_bits[0] < 0) return 0;
    for (int coefi = 1; coefi <= 5; coefi++) {
      coef_bits_latch[coefi] = coef_bits[coefi];
      if (coef_bits[coefi] != 0) smoothing_useful = 1;
    }
    coef_bits_latch += SAVED_COEFS;
  }
  return smoothing_useful;
}

/* Predicts one missing coefficient from the DC gradient (T.81 K.8), in the target's quantised units. */
static inline JCOEF predict(int64_t num, int32_t Q, int Al) {
  int32_t pred;
  if (num >= 0) {
    // Divides by 256 * Q, rounding to nearest by adding half the divisor. With num 5760 and Q 11,
    // (1408 + 5760) / 2816 gives 2.
    pred = (int32_t)((((int64_t)Q << 7) + num) / ((int64_t)Q << 8));
    // A coefficient still zero with Al low bits missing must be smaller than 1 << Al in magnitude.
    // In the example above, Al 1 cuts 2 down to 1. A negative Al means nothing is known, so no
    // limit applies.
    if (Al > 0 && pred >= (1 << Al)) pred = (1 << Al) - 1;
  } else {
    // Works on the magnitude and restores the sign later, so positive and negative gradients round
    // alike.
    pred = (int32_t)((((int64_t)Q << 7) - (int64_t)num) / ((int64_t)Q << 8));
    if (Al > 0 && pred >= (1 << Al)) pred = (1 << Al) - 1;
    pred = -pred;
  }
  return (JCOEF)pred;
}

BRISA_LOCAL int decompress_smooth_data(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  // At end of image no more input can come, so output goes ahead with the coefficients at hand.
  while (cinfo->input_scan_number <= cinfo->output_scan_number && !cinfo->inputctl->eoi_reached) {
    if (cinfo->input_scan_number == cinfo->output_scan_number) {
      // A DC scan must stay one row ahead, so that the next block row's DC values are final.
      JDIMENSION delta = cinfo->Ss == 0 ? 1 : 0;
      if (cinfo->input_imcu_row > cinfo->output_imcu_row + delta) break;
    }
    if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return JPEG_SUSPENDED;
  }
  JBLOCK workspace;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    if (!compptr->component_needed) continue;
    int block_rows = brisa_block_rows(compptr, cinfo->output_imcu_row, last_iMCU_row);
    int last_row = cinfo->output_imcu_row >= last_iMCU_row;
    // The next iMCU row too, but for the last; its rows give the gradient below.
    int access_rows = last_row ? block_rows : block_rows * 2;
    JBLOCKARRAY buffer;
    int first_row;
    if (cinfo->output_imcu_row > 0) {
      // At most three iMCU rows are open at once: with v_samp_factor 2, 2 * 2 + 2 = 6 rows, the
      // limit requested in jinit_d_coef_controller.
      access_rows += compptr->v_samp_factor;
      buffer = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, coef->whole_image[ci],
                                              (cinfo->output_imcu_row - 1) * (JDIMENSION)compptr->v_samp_factor,
                                              (JDIMENSION)access_rows, 0);
      // Steps over the previous iMCU row, so buffer[0] is the current row and buffer[-1] is valid.
      buffer += compptr->v_samp_factor;
      first_row = 0;
    } else {
      buffer = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, coef->whole_image[ci], 0, (JDIMENSION)access_rows,
                                              0);
      first_row = 1;
    }
    const int *coef_bits = coef->coef_bits_latch + ci * SAVED_COEFS;
    const uint16_t *q = compptr->quant_table->quant_values;
    int32_t Q00 = q[0], Q01 = q[1], Q10 = q[8], Q20 = q[16], Q11 = q[9], Q02 = q[2];
    inverse_DCT_method_ptr inverse_DCT = cinfo->idct->inverse_DCT[ci];
    JSAMPARRAY output_ptr = output_buf[ci];
    for (int block_row = 0; block_row < block_rows; block_row++) {
      JBLOCKROW buffer_ptr = buffer[block_row];
      // At the top and bottom edges of the image the block row stands in for its missing
      // neighbour.
      JBLOCKROW prev_block_row = (first_row && block_row == 0) ? buffer_ptr : buffer[block_row - 1];
      JBLOCKROW next_block_row = (last_row && block_row == block_rows - 1) ? buffer_ptr : buffer[block_row + 1];
      int32_t DC1, DC2, DC3, DC4, DC5, DC6, DC7, DC8, DC9;
      // DC1 to DC9 form a 3x3 window, row by row, with the current block at DC5. Starting with
      // equal values per row repeats the first column as its own left neighbour.
      DC1 = DC2 = DC3 = (*prev_block_row)[0];
      DC4 = DC5 = DC6 = (*buffer_ptr)[0];
      DC7 = DC8 = DC9 = (*next_block_row)[0];
      JDIMENSION output_col = 0;
      JDIMENSION last_block_column = compptr->width_in_blocks - 1;
      for (JDIMENSION block_num = 0; block_num <= last_block_column; block_num++) {
        // Predictions go into a copy, since the stored coefficients must stay as decoded for later
        // scans.
        memcpy(workspace, buffer_ptr, sizeof(JBLOCK));
        // In the last column the right-hand values are left unchanged, so after the shift they
        // equal the centre ones and repeat the edge.
        if (block_num < last_block_column) {
          DC3 = prev_block_row[1][0];
          DC6 = buffer_ptr[1][0];
          DC9 = next_block_row[1][0];
        }
        int Al;
        // Predicts only where bits are missing and the decoded value is zero, so received data is
        // kept. The first two terms use left minus right and above minus below.
        if ((Al = coef_bits[1]) != 0 && workspace[1] == 0)
          workspace[1] = predict(Q00 * (int64_t)(36 * (DC4 - DC6)), Q01, Al);
        if ((Al = coef_bits[2]) != 0 && workspace[8] == 0)
          workspace[8] = predict(Q00 * (int64_t)(36 * (DC2 - DC8)), Q10, Al);
        // A second difference: neighbours of 10 above and below a centre of 4 give 9 * (10 + 10 -
        // 8) = 108, while an even slope gives 0.
        if ((Al = coef_bits[3]) != 0 && workspace[16] == 0)
          workspace[16] = predict(Q00 * (int64_t)(9 * (DC2 + DC8 - 2 * DC5)), Q20, Al);
        if ((Al = coef_bits[4]) != 0 && workspace[9] == 0)
          workspace[9] = predict(Q00 * (int64_t)(5 * ((DC1 - DC3) - (DC7 - DC9))), Q11, Al);
        if ((Al = coef_bits[5]) != 0 && workspace[2] == 0)
          workspace[2] = predict(Q00 * (int64_t)(9 * (DC4 + DC6 - 2 * DC5)), Q02, Al);
        inverse_DCT(cinfo, compptr, (JCOEFPTR)workspace, output_ptr, output_col);
        DC1 = DC2;
        DC2 = DC3;
        DC4 = DC5;
        DC5 = DC6;
        DC7 = DC8;
        DC8 = DC9;
        buffer_ptr++;
        prev_block_row++;
        next_block_row++;
        output_col += (JDIMENSION)compptr->dct_h_scaled_size;
      }
      output_ptr += compptr->dct_v_scaled_size;
    }
  }
  if (++cinfo->output_imcu_row < cinfo->total_imcu_rows) return JPEG_ROW_COMPLETED;
  return JPEG_SCAN_COMPLETED;
}

BRISA_LOCAL void start_output_pass(j_decompress_ptr cinfo) {
  my_coef_controller *coef = controller(cinfo);
  // One-pass mode keeps decompress_onepass. Otherwise the choice is made anew for each output
  // pass, so smoothing stops once the five coefficients are exact.
  if (coef->pub.coef_arrays != nullptr) {
    coef->pub.decompress_data = (cinfo->block_smoothing && smoothing_ok(cinfo)) ? decompress_smooth_data
                                                                                : decompress_data;
  }
  cinfo->output_imcu_row = 0;
}

void jinit_d_coef_controller(j_decompress_ptr cinfo, int need_full_buffer) {
  my_coef_controller *coef = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_coef_controller);
  memset(coef, 0, sizeof(*coef));
  cinfo->coef = &coef->pub;
  coef->pub.start_input_pass = start_input_pass;
  coef->pub.start_output_pass = start_output_pass;
  coef->coef_bits_latch = nullptr;
  if (need_full_buffer) {
    jpeg_component_info *compptr = cinfo->comp_info;
    for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
      JDIMENSION access_rows = (JDIMENSION)compptr->v_samp_factor;
      // Smoothing reads the iMCU rows above and below the current one as well.
      if (cinfo->progressive_mode) access_rows *= 3;
      // The blocks start zeroed because consume_data does not clear them. Sizes are rounded up to
      // whole MCUs to give padding blocks a place: 5 blocks with h_samp_factor 2 become 6.
      coef->whole_image[ci] = cinfo->mem->request_virt_barray(
          (j_common_ptr)cinfo, JPOOL_IMAGE, 1,
          (JDIMENSION)jround_up((int32_t)compptr->width_in_blocks, compptr->h_samp_factor),
          (JDIMENSION)jround_up((int32_t)compptr->height_in_blocks, compptr->v_samp_factor), access_rows);
    }
    coef->pub.consume_data = consume_data;
    coef->pub.decompress_data = decompress_data;
    coef->pub.coef_arrays = coef->whole_image;
  } else {
    JBLOCKROW buffer = (JBLOCKROW)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                          D_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK));
    for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; i++) coef->MCU_buffer[i] = buffer + i;
    coef->pub.consume_data = dummy_consume_data;
    coef->pub.decompress_data = decompress_onepass;
    coef->pub.coef_arrays = nullptr;
  }
}
