/* The compression coefficient controllers: iMCU rows of planes to quantised blocks, MCU by MCU to the
 * entropy encoder, straight through (one MCU of blocks) or through whole-image arrays for several scans
 * and Huffman optimisation; and the transcoding controller over a decompressor's coefficient arrays.
 * Dummy blocks padding the last MCU column and row carry no AC and the DC of the block before them. */
#include "brisa_internal.h"

// Input reaches the entropy encoder by one of three routes, chosen through the compress_data
// pointer: transformed and encoded MCU by MCU, transformed into whole-image arrays and then
// encoded from them, or read from arrays that a caller supplied. Each call handles one iMCU row
// and returns 1, or 0 when the encoder suspends. All routes share iMCU_row_num, mcu_ctr and
// MCU_vert_offset, which hold the place to resume, so start_pass must run first to set them.
// MCU_buffer lists the blocks of the current MCU in coding order, whichever memory they live in.
typedef struct {
  struct jpeg_c_coef_controller pub;
  JDIMENSION iMCU_row_num;
  JDIMENSION mcu_ctr;
  int MCU_vert_offset;
  int MCU_rows_per_iMCU_row;
  JBLOCKROW MCU_buffer[C_MAX_BLOCKS_IN_MCU];
  jvirt_barray_ptr whole_image[MAX_COMPONENTS];
  JBLOCKROW dummy_buffer[C_MAX_BLOCKS_IN_MCU];
} my_coef_controller;

static inline my_coef_controller *controller(j_compress_ptr cinfo) { return (my_coef_controller *)cinfo->coef; }

// Must run after iMCU_row_num changes, since the number of MCU rows is worked out from it. It also
// clears the resume position, so calling it in the middle of a row would encode MCUs twice.
BRISA_LOCAL void start_iMCU_row(j_compress_ptr cinfo) {
  my_coef_controller *coef = controller(cinfo);
  coef->MCU_rows_per_iMCU_row = brisa_mcu_rows_in_imcu_row(cinfo, coef->iMCU_row_num);
  coef->mcu_ctr = 0;
  coef->MCU_vert_offset = 0;
}

// Needs input_buf to hold the same iMCU row again after a return of 0, because the MCU that was
// refused is transformed afresh from the samples on the next call.
BRISA_LOCAL int compress_data(j_compress_ptr cinfo, JSAMPIMAGE input_buf) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_MCU_col = cinfo->mcus_per_row - 1;
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; yoffset++) {
    for (JDIMENSION MCU_col_num = coef->mcu_ctr; MCU_col_num <= last_MCU_col; MCU_col_num++) {
      int blkn = 0;
      for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
        jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
        forward_DCT_ptr forward_DCT = cinfo->fdct->forward_DCT[compptr->component_index];
        // Counts the real blocks across in this MCU. For a component 5 blocks wide with 2 blocks
        // per MCU, the last column has one real block and one dummy.
        int blockcnt = MCU_col_num < last_MCU_col ? compptr->mcu_width : compptr->last_col_width;
        // xpos and ypos are sample positions, not block numbers; ypos counts from the top of the
        // current iMCU row and grows by one block height for each yindex.
        JDIMENSION xpos = MCU_col_num * (JDIMENSION)compptr->mcu_sample_width;
        JDIMENSION ypos = (JDIMENSION)(yoffset * compptr->dct_v_scaled_size);
        for (int yindex = 0; yindex < compptr->mcu_height; yindex++) {
          // Short block rows occur only in the last iMCU row. The else branch reads block blkn -
          // 1, so it relies on the component's first block row being real.
          if (coef->iMCU_row_num < last_iMCU_row || yoffset + yindex < compptr->last_row_height) {
            forward_DCT(cinfo, compptr, input_buf[compptr->component_index], coef->MCU_buffer[blkn], ypos, xpos,
                        (JDIMENSION)blockcnt);
            if (blockcnt < compptr->mcu_width) {
              jzero_far(coef->MCU_buffer[blkn + blockcnt], (size_t)(compptr->mcu_width - blockcnt) * sizeof(JBLOCK));
              // Goes left to right so the DC passes along: with blockcnt 1 and mcu_width 4, block
              // 1 copies block 0, block 2 copies block 1, and so on.
              for (int bi = blockcnt; bi < compptr->mcu_width; bi++)
                coef->MCU_buffer[blkn + bi][0][0] = coef->MCU_buffer[blkn + bi - 1][0][0];
            }
          } else {
            // A block row below the image: zero, with the DC of the block before it.
            jzero_far(coef->MCU_buffer[blkn], (size_t)compptr->mcu_width * sizeof(JBLOCK));
            for (int bi = 0; bi < compptr->mcu_width; bi++)
              coef->MCU_buffer[blkn + bi][0][0] = coef->MCU_buffer[blkn - 1][0][0];
          }
          // Advances by the full MCU width, dummies included, as the encoder expects a fixed block
          // layout in each MCU.
          blkn += compptr->mcu_width;
          ypos += (JDIMENSION)compptr->dct_v_scaled_size;
        }
      }
      // The position is saved before leaving and names the MCU that was refused, not the next one.
      if (!cinfo->entropy->encode_mcu(cinfo, coef->MCU_buffer)) {
        coef->MCU_vert_offset = yoffset;
        coef->mcu_ctr = MCU_col_num;
        return 0;
      }
    }
    // A saved column applies only to the MCU row that was interrupted; the rows after it start at
    // column 0.
    coef->mcu_ctr = 0;
  }
  coef->iMCU_row_num++;
  start_iMCU_row(cinfo);
  return 1;
}

/* An output pass whose entropy encoder sends what it recorded reads no blocks. */
static inline bool blocks_wanted(j_compress_ptr cinfo) {
  // Compares function pointers, so it is meaningful only once the entropy encoder's start_pass has
  // chosen encode_mcu for this pass.
  return cinfo->entropy->encode_mcu != brisa_encode_mcu_recorded;
}

/* Hands the MCUs of the current iMCU row, from where a suspension left off, to the entropy encoder;
 * point(yoffset, MCU_col_num) sets MCU_buffer to each MCU's blocks. */
template <typename Point> static int encode_imcu_row(j_compress_ptr cinfo, Point &&point) {
  // After a suspension, point is called again for the refused MCU, so it must give the same blocks
  // for the same position.
  my_coef_controller *coef = controller(cinfo);
  // When no blocks are wanted, the row is counted as done without one call to point or encode_mcu.
  if (blocks_wanted(cinfo)) {
    for (int yoffset = coef->MCU_vert_offset; yoffset < coef->MCU_rows_per_iMCU_row; yoffset++) {
      for (JDIMENSION MCU_col_num = coef->mcu_ctr; MCU_col_num < cinfo->mcus_per_row; MCU_col_num++) {
        point(yoffset, MCU_col_num);
        if (!cinfo->entropy->encode_mcu(cinfo, coef->MCU_buffer)) {
          coef->MCU_vert_offset = yoffset;
          coef->mcu_ctr = MCU_col_num;
          return 0;
        }
      }
      coef->mcu_ctr = 0;
    }
  }
  coef->iMCU_row_num++;
  start_iMCU_row(cinfo);
  return 1;
}

BRISA_LOCAL int compress_output(j_compress_ptr cinfo, JSAMPIMAGE) {
  my_coef_controller *coef = controller(cinfo);
  // Stays null when blocks aren't wanted. That does no harm, as encode_imcu_row then never calls
  // the lambdas that read it.
  JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN] = {};
  if (blocks_wanted(cinfo)) brisa_access_scan_rows(cinfo, coef->whole_image, coef->iMCU_row_num, 0, buffer);
  // A single component's MCU is one block (every progressive AC scan).
  if (cinfo->comps_in_scan == 1)
    return encode_imcu_row(
        cinfo, [&](int yoffset, JDIMENSION MCU_col_num) { coef->MCU_buffer[0] = buffer[0][yoffset] + MCU_col_num; });
  return encode_imcu_row(cinfo, [&](int yoffset, JDIMENSION MCU_col_num) {
    brisa_point_mcu(cinfo, buffer, yoffset, MCU_col_num, coef->MCU_buffer);
  });
}

// Transforms the iMCU row for all components of the image, not just those in the first scan, since
// later scans read the same arrays. If compress_output suspends at the end, the next call
// transforms the row again into the same place before encoding resumes.
BRISA_LOCAL int compress_first_pass(j_compress_ptr cinfo, JSAMPIMAGE input_buf) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  jpeg_component_info *compptr = cinfo->comp_info;
  for (int ci = 0; ci < cinfo->num_components; ci++, compptr++) {
    // Asks for write access (the last argument). The arrays were requested without pre-zeroing, so
    // each block of the row, padding included, has to be written here.
    JBLOCKARRAY buffer = cinfo->mem->access_virt_barray((j_common_ptr)cinfo, coef->whole_image[ci],
                                                        coef->iMCU_row_num * (JDIMENSION)compptr->v_samp_factor,
                                                        (JDIMENSION)compptr->v_samp_factor, 1);
    int block_rows = brisa_block_rows(compptr, coef->iMCU_row_num, last_iMCU_row);
    JDIMENSION blocks_across = compptr->width_in_blocks;
    int h_samp_factor = compptr->h_samp_factor;
    // Pads the width to a multiple of the sampling factor: 5 blocks with a factor of 2 leave
    // remainder 1, so one dummy is added. A remainder of 0 must stay 0, or a whole extra MCU of
    // dummies would be written.
    int ndummy = (int)(blocks_across % h_samp_factor);
    if (ndummy > 0) ndummy = h_samp_factor - ndummy;
    forward_DCT_ptr forward_DCT = cinfo->fdct->forward_DCT[ci];
    for (int block_row = 0; block_row < block_rows; block_row++) {
      JBLOCKROW thisblockrow = buffer[block_row];
      forward_DCT(cinfo, compptr, input_buf[ci], thisblockrow, (JDIMENSION)(block_row * compptr->dct_v_scaled_size), 0,
                  blocks_across);
      if (ndummy > 0) {
        thisblockrow += blocks_across;
        jzero_far(thisblockrow, (size_t)ndummy * sizeof(JBLOCK));
        // The pointer has already moved past the real blocks, so index -1 is the last real one.
        JCOEF lastDC = thisblockrow[-1][0];
        for (int bi = 0; bi < ndummy; bi++) thisblockrow[bi][0] = lastDC;
      }
    }
    // Fills the block rows missing at the bottom. With v_samp_factor 2 and one real row, row 1 is
    // built from row 0; each later row builds on the one just filled.
    if (coef->iMCU_row_num == last_iMCU_row) {
      // Includes the dummies on the right, so the division into MCUs below is exact.
      blocks_across += (JDIMENSION)ndummy;
      JDIMENSION MCUs_across = blocks_across / (JDIMENSION)h_samp_factor;
      for (int block_row = block_rows; block_row < compptr->v_samp_factor; block_row++) {
        JBLOCKROW thisblockrow = buffer[block_row];
        JBLOCKROW lastblockrow = buffer[block_row - 1];
        jzero_far(thisblockrow, (size_t)blocks_across * sizeof(JBLOCK));
        for (JDIMENSION MCUindex = 0; MCUindex < MCUs_across; MCUindex++) {
          // Takes the last block of the same MCU in the row above, which comes just before this
          // row's first block in interleaved order. In a 2 by 2 MCU, blocks 2 and 3 thus repeat
          // the DC of block 1 and their DC differences are zero.
          JCOEF lastDC = lastblockrow[h_samp_factor - 1][0];
          for (int bi = 0; bi < h_samp_factor; bi++) thisblockrow[bi][0] = lastDC;
          thisblockrow += h_samp_factor;
          lastblockrow += h_samp_factor;
        }
      }
    }
    brisa_gather_fresh_blocks(cinfo, ci, buffer, block_rows, coef->iMCU_row_num);
  }
  // The first scan is encoded from the arrays just filled; compress_output ignores input_buf.
  return compress_output(cinfo, input_buf);
}

BRISA_LOCAL void start_pass_coef(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_coef_controller *coef = controller(cinfo);
  coef->iMCU_row_num = 0;
  start_iMCU_row(cinfo);
  // whole_image[0] tells which setup was done. Pass-through needs the MCU_buffer storage that is
  // allocated only without full arrays, and the other two modes need the arrays.
  switch (pass_mode) {
    case JBUF_PASS_THRU:
      if (coef->whole_image[0] != nullptr) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
      coef->pub.compress_data = compress_data;
      break;
    case JBUF_SAVE_AND_PASS:
      if (coef->whole_image[0] == nullptr) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
      coef->pub.compress_data = compress_first_pass;
      break;
    case JBUF_CRANK_DEST:
      if (coef->whole_image[0] == nullptr) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
      coef->pub.compress_data = compress_output;
      break;
    default: ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  }
}

void jinit_c_coef_controller(j_compress_ptr cinfo, int need_full_buffer) {
  my_coef_controller *coef = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_coef_controller);
  // The clearing matters: start_pass_coef tests whole_image[0] against null.
  memset(coef, 0, sizeof(*coef));
  cinfo->coef = &coef->pub;
  coef->pub.start_pass = start_pass_coef;
  if (need_full_buffer) {
    jpeg_component_info *compptr = cinfo->comp_info;
    // Rounding both dimensions up to the sampling factors leaves room for the dummy blocks that
    // compress_first_pass writes: 5 blocks with a factor of 2 get 6.
    for (int ci = 0; ci < cinfo->num_components; ci++, compptr++)
      coef->whole_image[ci] = cinfo->mem->request_virt_barray(
          (j_common_ptr)cinfo, JPOOL_IMAGE, 0,
          (JDIMENSION)jround_up((int32_t)compptr->width_in_blocks, compptr->h_samp_factor),
          (JDIMENSION)jround_up((int32_t)compptr->height_in_blocks, compptr->v_samp_factor),
          (JDIMENSION)compptr->v_samp_factor);
  } else {
    // The blocks must be contiguous, as compress_data has one forward_DCT or jzero_far call write
    // several of them from a single pointer.
    JBLOCKROW buffer = (JBLOCKROW)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                          C_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK));
    for (int i = 0; i < C_MAX_BLOCKS_IN_MCU; i++) coef->MCU_buffer[i] = buffer + i;
    coef->whole_image[0] = nullptr;
  }
}

/* ---- Transcoding: the caller's coefficient arrays, read only. ---- */

BRISA_LOCAL int transcode_output(j_compress_ptr cinfo, JSAMPIMAGE) {
  my_coef_controller *coef = controller(cinfo);
  JDIMENSION last_MCU_col = cinfo->mcus_per_row - 1;
  JDIMENSION last_iMCU_row = cinfo->total_imcu_rows - 1;
  JBLOCKARRAY buffer[MAX_COMPS_IN_SCAN] = {};
  if (blocks_wanted(cinfo)) brisa_access_scan_rows(cinfo, coef->whole_image, coef->iMCU_row_num, 0, buffer);
  return encode_imcu_row(cinfo, [&](int yoffset, JDIMENSION MCU_col_num) {
    int blkn = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
      jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
      JDIMENSION start_col = MCU_col_num * (JDIMENSION)compptr->mcu_width;
      int blockcnt = MCU_col_num < last_MCU_col ? compptr->mcu_width : compptr->last_col_width;
      for (int yindex = 0; yindex < compptr->mcu_height; yindex++) {
        int xindex = 0;
        if (coef->iMCU_row_num < last_iMCU_row || yindex + yoffset < compptr->last_row_height) {
          // buffer_ptr steps through the caller's blocks, and the MCU gets pointers to them rather
          // than copies.
          JBLOCKROW buffer_ptr = buffer[ci][yindex + yoffset] + start_col;
          for (; xindex < blockcnt; xindex++) coef->MCU_buffer[blkn++] = buffer_ptr++;
        }
        // Fixed dummies with the DC of the block before them.
        for (; xindex < compptr->mcu_width; xindex++) {
          // The dummy is chosen by block number, so two dummies in one MCU never share storage and
          // can hold different DCs.
          coef->MCU_buffer[blkn] = coef->dummy_buffer[blkn];
          // Writes into dummy_buffer, which MCU_buffer[blkn] was just pointed at, and so leaves
          // the caller's arrays untouched.
          coef->MCU_buffer[blkn][0][0] = coef->MCU_buffer[blkn - 1][0][0];
          blkn++;
        }
      }
    }
  });
}

// compress_data is fixed at setup, so the pass only rewinds to the first iMCU row.
BRISA_LOCAL void start_pass_transcode(j_compress_ptr cinfo, J_BUF_MODE pass_mode) {
  my_coef_controller *coef = controller(cinfo);
  if (pass_mode != JBUF_CRANK_DEST) ERREXIT(cinfo, JERR_BAD_BUFFER_MODE);
  coef->iMCU_row_num = 0;
  start_iMCU_row(cinfo);
}

void brisa_transcode_coef_controller(j_compress_ptr cinfo, jvirt_barray_ptr *coef_arrays) {
  my_coef_controller *coef = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_coef_controller);
  memset(coef, 0, sizeof(*coef));
  cinfo->coef = &coef->pub;
  coef->pub.start_pass = start_pass_transcode;
  coef->pub.compress_data = transcode_output;
  // Keeps the array handles, not their contents, so the arrays must stay valid until the last pass
  // is written. num_components must be set by now.
  for (int ci = 0; ci < cinfo->num_components; ci++) coef->whole_image[ci] = coef_arrays[ci];
  JBLOCKROW buffer = (JBLOCKROW)cinfo->mem->alloc_large((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                        C_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK));
  // Cleared once for the whole image: transcode_output changes only the DC of a dummy, so its AC
  // terms stay zero.
  jzero_far(buffer, C_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK));
  for (int i = 0; i < C_MAX_BLOCKS_IN_MCU; i++) coef->dummy_buffer[i] = buffer + i;
}
