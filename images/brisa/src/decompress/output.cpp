/* The output cycle: starting decompression, delivering scanlines or raw planes, buffered-image output
 * passes, finishing, and handing out the coefficient arrays for transcoding. */
#include "brisa_internal.h"

/* Absorbs input until EOI; false when the source suspended. */
BRISA_LOCAL int absorb_input(j_decompress_ptr cinfo) {
  // The input controller keeps its position, so after a suspension the caller can simply call
  // again and reading goes on from there.
  for (;;) {
    if (cinfo->progress != nullptr) cinfo->progress->progress_monitor((j_common_ptr)cinfo);
    int retcode = cinfo->inputctl->consume_input(cinfo);
    if (retcode == JPEG_SUSPENDED) return 0;
    if (retcode == JPEG_REACHED_EOI) return 1;
    if (cinfo->progress != nullptr && (retcode == JPEG_ROW_COMPLETED || retcode == JPEG_REACHED_SOS)) {
      // The limit came from a guessed scan count. Once the counter reaches it, one more scan's
      // worth of rows is added, so with 10 iMCU rows a limit of 110 becomes 120 and the counter
      // stays below it.
      if (++cinfo->progress->pass_counter >= cinfo->progress->pass_limit)
        cinfo->progress->pass_limit += (int32_t)cinfo->total_imcu_rows;
    }
  }
}

/* The output-pass set-up shared by jpeg_start_decompress and jpeg_start_output. */
BRISA_LOCAL int output_pass_setup(j_decompress_ptr cinfo) {
  // In DSTATE_PRESCAN a suspended dummy pass is being resumed. Preparing again would see
  // is_dummy_pass set and start the second half before all rows had been scanned.
  if (cinfo->global_state != DSTATE_PRESCAN) {
    cinfo->master->prepare_for_output_pass(cinfo);
    cinfo->output_scanline = 0;
    cinfo->global_state = DSTATE_PRESCAN;
  }
  while (cinfo->master->is_dummy_pass) {
    while (cinfo->output_scanline < cinfo->output_height) {
      if (cinfo->progress != nullptr) {
        cinfo->progress->pass_counter = (int32_t)cinfo->output_scanline;
        cinfo->progress->pass_limit = (int32_t)cinfo->output_height;
        cinfo->progress->progress_monitor((j_common_ptr)cinfo);
      }
      JDIMENSION last_scanline = cinfo->output_scanline;
      // No rows are handed out in a dummy pass, so there is no output buffer; only the row counter
      // moves.
      cinfo->main->process_data(cinfo, nullptr, &cinfo->output_scanline, 0);
      // No progress means the source suspended. The state stays DSTATE_PRESCAN, so the next call
      // picks up at the same row.
      if (cinfo->output_scanline == last_scanline) return 0;
    }
    cinfo->master->finish_output_pass(cinfo);
    // This second preparation clears is_dummy_pass, which ends the outer loop and sets up the real
    // output pass.
    cinfo->master->prepare_for_output_pass(cinfo);
    cinfo->output_scanline = 0;
  }
  cinfo->global_state = cinfo->raw_data_out ? DSTATE_RAW_OK : DSTATE_SCANNING;
  return 1;
}

// May return 0 on suspension and is then called again; global_state records how far it got, so the
// set-up under DSTATE_READY runs once per image.
int jpeg_start_decompress(j_decompress_ptr cinfo) {
  if (cinfo->global_state == DSTATE_READY) {
    jinit_master_decompress(cinfo);
    // In buffered-image mode the caller drives each pass through jpeg_start_output and
    // jpeg_finish_output, so nothing is read here.
    if (cinfo->buffered_image) {
      cinfo->global_state = DSTATE_BUFIMAGE;
      return 1;
    }
    cinfo->global_state = DSTATE_PRELOAD;
  }
  if (cinfo->global_state == DSTATE_PRELOAD) {
    // A single-scan file is decoded as rows are requested, but several scans must all be in before
    // the one output pass.
    if (cinfo->inputctl->has_multiple_scans) {
      if (!absorb_input(cinfo)) return 0;
    }
    cinfo->output_scan_number = cinfo->input_scan_number;
  } else if (cinfo->global_state != DSTATE_PRESCAN) {
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
  return output_pass_setup(cinfo);
}

BRISA_LOCAL void report_rows(j_decompress_ptr cinfo) {
  if (cinfo->progress != nullptr) {
    cinfo->progress->pass_counter = (int32_t)cinfo->output_scanline;
    cinfo->progress->pass_limit = (int32_t)cinfo->output_height;
    cinfo->progress->progress_monitor((j_common_ptr)cinfo);
  }
}

// Can return fewer rows than max_lines, or 0 on suspension, so callers should loop on
// output_scanline and not assume a full buffer.
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) {
  if (cinfo->global_state != DSTATE_SCANNING) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (cinfo->output_scanline >= cinfo->output_height) {
    WARNMS(cinfo, JWRN_TOO_MUCH_DATA);
    return 0;
  }
  report_rows(cinfo);
  // row_ctr indexes the caller's array and starts afresh on each call, while output_scanline
  // counts through the image.
  JDIMENSION row_ctr = 0;
  cinfo->main->process_data(cinfo, scanlines, &row_ctr, max_lines);
  cinfo->output_scanline += row_ctr;
  return row_ctr;
}

JDIMENSION jpeg_read_raw_data(j_decompress_ptr cinfo, JSAMPIMAGE data, JDIMENSION max_lines) {
  if (cinfo->global_state != DSTATE_RAW_OK) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (cinfo->output_scanline >= cinfo->output_height) {
    WARNMS(cinfo, JWRN_TOO_MUCH_DATA);
    return 0;
  }
  report_rows(cinfo);
  JDIMENSION lines_per_imcu_row = (JDIMENSION)(cinfo->max_v_samp_factor * cinfo->min_dct_v_scaled_size);
  // Raw output moves one whole iMCU row at a time, for example 2 * 8 = 16 luma lines, and cannot
  // split it.
  if (max_lines < lines_per_imcu_row) ERREXIT(cinfo, JERR_BUFFER_SIZE);
  if (!cinfo->coef->decompress_data(cinfo, data)) return 0;
  // Can step past the image height: at height 100 in steps of 16 it ends at 112, which is why the
  // end test uses >=.
  cinfo->output_scanline += lines_per_imcu_row;
  return lines_per_imcu_row;
}

int jpeg_start_output(j_decompress_ptr cinfo, int scan_number) {
  // DSTATE_PRESCAN is accepted so that a call which suspended in a dummy pass can be repeated.
  if (cinfo->global_state != DSTATE_BUFIMAGE && cinfo->global_state != DSTATE_PRESCAN)
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (scan_number <= 0) scan_number = 1;
  // Once the input has ended, no later scan can arrive, so a request beyond the last one falls
  // back to it.
  if (cinfo->inputctl->eoi_reached && scan_number > cinfo->input_scan_number) scan_number = cinfo->input_scan_number;
  cinfo->output_scan_number = scan_number;
  return output_pass_setup(cinfo);
}

int jpeg_finish_output(j_decompress_ptr cinfo) {
  // There is no check on output_scanline, so a pass may be given up before all of its rows are
  // read.
  if ((cinfo->global_state == DSTATE_SCANNING || cinfo->global_state == DSTATE_RAW_OK) && cinfo->buffered_image) {
    cinfo->master->finish_output_pass(cinfo);
    // Records that the pass has been closed, so a repeated call after suspension does not count it
    // twice.
    cinfo->global_state = DSTATE_BUFPOST;
  } else if (cinfo->global_state != DSTATE_BUFPOST) {
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
  // Reads on until the input has moved past the scan just shown: after output of scan 3 it stops
  // at scan 4 or at EOI.
  while (cinfo->input_scan_number <= cinfo->output_scan_number && !cinfo->inputctl->eoi_reached) {
    if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return 0;
  }
  cinfo->global_state = DSTATE_BUFIMAGE;
  return 1;
}

int jpeg_finish_decompress(j_decompress_ptr cinfo) {
  if ((cinfo->global_state == DSTATE_SCANNING || cinfo->global_state == DSTATE_RAW_OK) && !cinfo->buffered_image) {
    // Outside buffered-image mode, stopping before the last row is an error; jpeg_abort is the way
    // to leave early.
    if (cinfo->output_scanline < cinfo->output_height) ERREXIT(cinfo, JERR_TOO_LITTLE_DATA);
    cinfo->master->finish_output_pass(cinfo);
    // Set before the loop that may suspend, so a repeated call goes straight on to reading the
    // rest.
    cinfo->global_state = DSTATE_STOPPING;
  } else if (cinfo->global_state == DSTATE_BUFIMAGE) {
    cinfo->global_state = DSTATE_STOPPING;
  } else if (cinfo->global_state != DSTATE_STOPPING) {
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
  while (!cinfo->inputctl->eoi_reached) {
    if (cinfo->inputctl->consume_input(cinfo) == JPEG_SUSPENDED) return 0;
  }
  // The source is closed only after EOI, and before jpeg_abort releases the image's memory and
  // readies the object for another image.
  cinfo->src->term_source(cinfo);
  jpeg_abort((j_common_ptr)cinfo);
  return 1;
}

jvirt_barray_ptr *jpeg_read_coefficients(j_decompress_ptr cinfo) {
  if (cinfo->global_state == DSTATE_READY) {
    // Marks the object for the test at the end, which requires this flag before it hands out the
    // arrays.
    cinfo->buffered_image = 1;
    if (cinfo->arith_code) jinit_arith_decoder(cinfo);
    else jinit_huff_decoder(cinfo);
    // Asks for full storage of the coefficients. The IDCT, upsampling and colour stages are not
    // set up, since no pixels are made.
    jinit_d_coef_controller(cinfo, 1);
    cinfo->mem->realize_virt_arrays((j_common_ptr)cinfo);
    cinfo->inputctl->start_input_pass(cinfo);
    if (cinfo->progress != nullptr) {
      int nscans;
      if (cinfo->progressive_mode) nscans = 2 + 3 * cinfo->num_components;
      else if (cinfo->inputctl->has_multiple_scans) nscans = cinfo->num_components;
      else nscans = 1;
      cinfo->progress->pass_counter = 0;
      cinfo->progress->pass_limit = (int32_t)cinfo->total_imcu_rows * nscans;
      cinfo->progress->completed_passes = 0;
      cinfo->progress->total_passes = 1;
    }
    cinfo->global_state = DSTATE_RDCOEFS;
  }
  if (cinfo->global_state == DSTATE_RDCOEFS) {
    if (!absorb_input(cinfo)) return nullptr;
    // Lets jpeg_finish_decompress accept the object afterwards, and lets a repeated call return
    // the same arrays.
    cinfo->global_state = DSTATE_STOPPING;
  }
  if ((cinfo->global_state == DSTATE_STOPPING || cinfo->global_state == DSTATE_BUFIMAGE) && cinfo->buffered_image)
    return cinfo->coef->coef_arrays;
  ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
}
