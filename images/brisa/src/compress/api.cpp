/* The compressor's public calls: create, abort, destroy; the cycle (start, scanlines or raw planes,
 * finish with the later passes); tables-only streams; caller markers; transcoding from a decompressor's
 * coefficient arrays. */
#include "brisa_internal.h"

// Drives a compression from creation to trailer by checking the call order in global_state and
// passing the work to the modules that jinit_compress_master sets up. After the start call,
// scanlines or raw planes feed the first pass, and jpeg_finish_compress runs the remaining passes
// before writing the trailer and resetting the object. Transcoding takes another way in:
// jpeg_copy_critical_parameters sets up the target, jpeg_write_coefficients replaces the start
// call, and the finish call then does all the passes. Markers from the caller fit only between the
// start and the first row.
void jpeg_CreateCompress(j_compress_ptr cinfo, int version, size_t structsize) {
  brisa_create_common((j_common_ptr)cinfo, version, structsize, sizeof(struct jpeg_compress), 0);
  for (int i = 0; i < NUM_QUANT_TBLS; i++) cinfo->q_scale_factor[i] = 100;
  cinfo->input_gamma = 1.0;
  cinfo->global_state = CSTATE_START;
}

void jpeg_destroy_compress(j_compress_ptr cinfo) { jpeg_destroy((j_common_ptr)cinfo); }

void jpeg_abort_compress(j_compress_ptr cinfo) { jpeg_abort((j_common_ptr)cinfo); }

void jinit_compress_master(j_compress_ptr cinfo) {
  jinit_c_master_control(cinfo, 0);
  // Raw input is already converted and down-sampled, so those stages are left out.
  if (!cinfo->raw_data_in) {
    jinit_color_converter(cinfo);
    jinit_downsampler(cinfo);
    jinit_c_prep_controller(cinfo, 0);
  }
  jinit_forward_dct(cinfo);
  if (cinfo->arith_code) jinit_arith_encoder(cinfo);
  else jinit_huff_encoder(cinfo);
  // More than one scan, or optimised coding, needs the coefficients again after the first pass, so
  // the controller is asked for a full-image buffer.
  jinit_c_coef_controller(cinfo, cinfo->num_scans > 1 || cinfo->optimize_coding);
  jinit_c_main_controller(cinfo, 0);
  jinit_marker_writer(cinfo);
  // Must follow the module set-up, since that is when whole-image arrays are requested; they have
  // no memory until this call.
  cinfo->mem->realize_virt_arrays((j_common_ptr)cinfo);
  cinfo->marker->write_file_header(cinfo);
}

void jpeg_start_compress(j_compress_ptr cinfo, int write_all_tables) {
  if (cinfo->global_state != CSTATE_START) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  // Marks all tables as not yet sent, so that they are written. Without it, tables already flagged
  // as sent are left out of the stream.
  if (write_all_tables) jpeg_suppress_tables(cinfo, 0);
  cinfo->err->reset_error_mgr((j_common_ptr)cinfo);
  cinfo->dest->init_destination(cinfo);
  jinit_compress_master(cinfo);
  cinfo->master->prepare_for_pass(cinfo);
  cinfo->next_scanline = 0;
  cinfo->global_state = cinfo->raw_data_in ? CSTATE_RAW_OK : CSTATE_SCANNING;
}

BRISA_LOCAL void report_rows(j_compress_ptr cinfo) {
  if (cinfo->progress != nullptr) {
    cinfo->progress->pass_counter = (int32_t)cinfo->next_scanline;
    cinfo->progress->pass_limit = (int32_t)cinfo->image_height;
    cinfo->progress->progress_monitor((j_common_ptr)cinfo);
  }
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines) {
  if (cinfo->global_state != CSTATE_SCANNING) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (cinfo->next_scanline >= cinfo->image_height) WARNMS(cinfo, JWRN_TOO_MUCH_DATA);
  report_rows(cinfo);
  // The start-up part of a pass is held back until the first rows arrive, which gives the caller
  // time to write its own markers after jpeg_start_compress.
  if (cinfo->master->call_pass_startup) cinfo->master->pass_startup(cinfo);
  // Rows beyond the image height are dropped. Once the image is complete this is zero, and the
  // call only warns.
  JDIMENSION rows_left = cinfo->image_height - cinfo->next_scanline;
  if (num_lines > rows_left) num_lines = rows_left;
  JDIMENSION row_ctr = 0;
  cinfo->main->process_data(cinfo, scanlines, &row_ctr, num_lines);
  // Advances by the rows actually taken. That can be fewer than offered if the output suspends,
  // and the caller must then offer the rest again.
  cinfo->next_scanline += row_ctr;
  return row_ctr;
}

JDIMENSION jpeg_write_raw_data(j_compress_ptr cinfo, JSAMPIMAGE data, JDIMENSION num_lines) {
  if (cinfo->global_state != CSTATE_RAW_OK) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (cinfo->next_scanline >= cinfo->image_height) {
    WARNMS(cinfo, JWRN_TOO_MUCH_DATA);
    return 0;
  }
  report_rows(cinfo);
  if (cinfo->master->call_pass_startup) cinfo->master->pass_startup(cinfo);
  // One call takes exactly one row of MCUs: a vertical factor of 2 with 8-line blocks needs at
  // least 16 lines, and any further lines are ignored.
  JDIMENSION lines_per_iMCU_row = (JDIMENSION)(cinfo->max_v_samp_factor * cinfo->min_dct_v_scaled_size);
  if (num_lines < lines_per_iMCU_row) ERREXIT(cinfo, JERR_BUFFER_SIZE);
  // Suspended output leaves next_scanline unmoved, so the caller must pass the same rows again.
  if (!cinfo->coef->compress_data(cinfo, data)) return 0;
  // May step past the image height: 100 lines in steps of 16 end at 112, which is why the tests
  // for completion use >= and <.
  cinfo->next_scanline += lines_per_iMCU_row;
  return lines_per_iMCU_row;
}

void jpeg_finish_compress(j_compress_ptr cinfo) {
  if (cinfo->global_state == CSTATE_SCANNING || cinfo->global_state == CSTATE_RAW_OK) {
    if (cinfo->next_scanline < cinfo->image_height) ERREXIT(cinfo, JERR_TOO_LITTLE_DATA);
    cinfo->master->finish_pass(cinfo);
  } else if (cinfo->global_state != CSTATE_WRCOEFS) {
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
  // After jpeg_write_coefficients no pass has run yet, so this loop does all of them; otherwise it
  // does those after the first.
  while (!cinfo->master->is_last_pass) {
    cinfo->master->prepare_for_pass(cinfo);
    for (JDIMENSION iMCU_row = 0; iMCU_row < cinfo->total_imcu_rows; iMCU_row++) {
      if (cinfo->progress != nullptr) {
        cinfo->progress->pass_counter = (int32_t)iMCU_row;
        cinfo->progress->pass_limit = (int32_t)cinfo->total_imcu_rows;
        cinfo->progress->progress_monitor((j_common_ptr)cinfo);
      }
      // The null input tells the controller to use its stored coefficients. There is no way to
      // resume in the middle of this loop, so a destination that suspends is an error here.
      if (!cinfo->coef->compress_data(cinfo, nullptr)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
    }
    cinfo->master->finish_pass(cinfo);
  }
  cinfo->marker->write_file_trailer(cinfo);
  cinfo->dest->term_destination(cinfo);
  // Frees the image pool and returns to the start state; permanent tables and settings stay for
  // the next image.
  jpeg_abort((j_common_ptr)cinfo);
}

void jpeg_write_tables(j_compress_ptr cinfo) {
  // The state isn't changed by this call, so jpeg_start_compress can follow directly.
  if (cinfo->global_state != CSTATE_START) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  cinfo->err->reset_error_mgr((j_common_ptr)cinfo);
  cinfo->dest->init_destination(cinfo);
  jinit_marker_writer(cinfo);
  cinfo->marker->write_tables_only(cinfo);
  cinfo->dest->term_destination(cinfo);
}

BRISA_LOCAL void require_marker_state(j_compress_ptr cinfo) {
  if (cinfo->next_scanline != 0 || (cinfo->global_state != CSTATE_SCANNING && cinfo->global_state != CSTATE_RAW_OK &&
                                    cinfo->global_state != CSTATE_WRCOEFS))
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
}

void jpeg_write_marker(j_compress_ptr cinfo, int marker, const JOCTET *dataptr, unsigned int datalen) {
  require_marker_state(cinfo);
  cinfo->marker->write_marker_header(cinfo, marker, datalen);
  void (*write_marker_byte)(j_compress_ptr, int) = cinfo->marker->write_marker_byte;
  while (datalen--) write_marker_byte(cinfo, *dataptr++);
}

// The caller must follow with exactly datalen calls of jpeg_write_m_byte, as the length has
// already been written and nothing here counts the bytes.
void jpeg_write_m_header(j_compress_ptr cinfo, int marker, unsigned int datalen) {
  require_marker_state(cinfo);
  cinfo->marker->write_marker_header(cinfo, marker, datalen);
}

void jpeg_write_m_byte(j_compress_ptr cinfo, int val) { cinfo->marker->write_marker_byte(cinfo, val); }

void jpeg_copy_critical_parameters(j_decompress_ptr srcinfo, j_compress_ptr dstinfo) {
  if (dstinfo->global_state != CSTATE_START) ERREXIT1(dstinfo, JERR_BAD_STATE, dstinfo->global_state);
  dstinfo->image_width = srcinfo->image_width;
  dstinfo->image_height = srcinfo->image_height;
  dstinfo->input_components = srcinfo->num_components;
  dstinfo->in_color_space = srcinfo->jpeg_color_space;
  // The defaults depend on the input colour space and component count, so those are set first.
  // Whatever must match the source is copied afterwards, or the defaults would overwrite it.
  jpeg_set_defaults(dstinfo);
  jpeg_set_colorspace(dstinfo, srcinfo->jpeg_color_space);
  dstinfo->data_precision = srcinfo->data_precision;
  dstinfo->ccir601_sampling = srcinfo->ccir601_sampling;
  for (int tblno = 0; tblno < NUM_QUANT_TBLS; tblno++) {
    if (srcinfo->quant_tables[tblno] != nullptr) {
      JQUANT_TBL **qtblptr = &dstinfo->quant_tables[tblno];
      // A table the target already owns is reused, so repeated copies don't add to the permanent
      // pool.
      if (*qtblptr == nullptr) *qtblptr = jpeg_alloc_quant_table((j_common_ptr)dstinfo);
      memcpy((*qtblptr)->quant_values, srcinfo->quant_tables[tblno]->quant_values, sizeof((*qtblptr)->quant_values));
      (*qtblptr)->sent_table = 0;
    }
  }
  dstinfo->num_components = srcinfo->num_components;
  if (dstinfo->num_components < 1 || dstinfo->num_components > MAX_COMPONENTS)
    ERREXIT2(dstinfo, JERR_COMPONENT_COUNT, dstinfo->num_components, MAX_COMPONENTS);
  for (int ci = 0; ci < dstinfo->num_components; ci++) {
    jpeg_component_info *in = &srcinfo->comp_info[ci];
    jpeg_component_info *out = &dstinfo->comp_info[ci];
    out->component_id = in->component_id;
    out->h_samp_factor = in->h_samp_factor;
    out->v_samp_factor = in->v_samp_factor;
    out->quant_tbl_no = in->quant_tbl_no;
    int tblno = out->quant_tbl_no;
    if (tblno < 0 || tblno >= NUM_QUANT_TBLS || srcinfo->quant_tables[tblno] == nullptr)
      ERREXIT1(dstinfo, JERR_NO_QUANT_TABLE, tblno);
    // The coefficients were quantised with the table the component latched; a slot redefined
    // between scans cannot be written once for both uses.
    JQUANT_TBL *slot_quant = in->quant_table;
    // A component that never latched a table has nothing to compare and is let through.
    if (slot_quant != nullptr) {
      for (int i = 0; i < DCTSIZE2; i++)
        if (slot_quant->quant_values[i] != dstinfo->quant_tables[tblno]->quant_values[i])
          ERREXIT1(dstinfo, JERR_MISMATCHED_QUANT_TABLE, tblno);
    }
  }
  if (srcinfo->saw_jfif_marker) {
    // Another major version is not carried over, so the target keeps its own default; the density
    // is copied either way.
    if (srcinfo->jfif_major_version == 1) {
      dstinfo->jfif_major_version = srcinfo->jfif_major_version;
      dstinfo->jfif_minor_version = srcinfo->jfif_minor_version;
    }
    dstinfo->density_unit = srcinfo->density_unit;
    dstinfo->x_density = srcinfo->x_density;
    dstinfo->y_density = srcinfo->y_density;
  }
}

void jpeg_write_coefficients(j_compress_ptr cinfo, jvirt_barray_ptr *coef_arrays) {
  if (cinfo->global_state != CSTATE_START) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  jpeg_suppress_tables(cinfo, 0);
  cinfo->err->reset_error_mgr((j_common_ptr)cinfo);
  cinfo->dest->init_destination(cinfo);
  cinfo->input_components = 1;
  jinit_c_master_control(cinfo, 1);
  if (cinfo->arith_code) jinit_arith_encoder(cinfo);
  else jinit_huff_encoder(cinfo);
  // Takes the place of the whole pixel path: coefficients come from the caller's arrays, with no
  // colour conversion, down-sampling or transform.
  brisa_transcode_coef_controller(cinfo, coef_arrays);
  jinit_marker_writer(cinfo);
  cinfo->mem->realize_virt_arrays((j_common_ptr)cinfo);
  cinfo->marker->write_file_header(cinfo);
  cinfo->next_scanline = 0;
  // Nothing has been read from the arrays for output yet; that happens in jpeg_finish_compress, so
  // they must stay valid until it returns.
  cinfo->global_state = CSTATE_WRCOEFS;
}
