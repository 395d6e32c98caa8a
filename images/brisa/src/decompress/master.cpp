/* The decompression master: output geometry, the range-limit table, stage wiring, output passes. */
#include "brisa_internal.h"

// Fixes the output geometry, builds the clamping table, wires the decoding stages, and before each
// output pass starts them in the mode that pass needs. jinit_master_decompress runs once and in a
// strict order: dimensions first, then the merged-upsampling choice that reads them, then the
// modules. The struct keeps what must outlast a pass: the pass count, the upsampling choice and a
// pointer to each quantizer, so that buffered-image output can switch between them. Two-pass
// quantization runs prepare_for_output_pass twice, with is_dummy_pass remembering between the
// calls which half comes next.
typedef struct {
  struct jpeg_decomp_master pub;
  int pass_number;
  int using_merged_upsample;
  struct jpeg_color_quantizer *quantizer_1pass;
  struct jpeg_color_quantizer *quantizer_2pass;
} my_decomp_master;

// The cast holds because pub is the first member of my_decomp_master.
static inline my_decomp_master *master(j_decompress_ptr cinfo) { return (my_decomp_master *)cinfo->master; }

// Accepts only luma at 2x1 or 2x2 against 1x1 chroma, YCbCr in and RGB out. It reads
// out_color_components and the scaled DCT sizes, so its answer counts only once
// jpeg_calc_output_dimensions has set them.
BRISA_LOCAL int use_merged_upsample(j_decompress_ptr cinfo) {
  // The merged path replicates chroma samples, so it can serve neither smooth interpolation nor
  // co-sited chroma.
  if (cinfo->fancy_upsampling || cinfo->ccir601_sampling) return 0;
  if (cinfo->jpeg_color_space != JCS_YCbCr || cinfo->num_components != 3 || cinfo->out_color_space != JCS_RGB ||
      cinfo->out_color_components != 3)
    return 0;
  jpeg_component_info *c = cinfo->comp_info;
  if (c[0].h_samp_factor != 2 || c[1].h_samp_factor != 1 || c[2].h_samp_factor != 1 || c[0].v_samp_factor > 2 ||
      c[1].v_samp_factor != 1 || c[2].v_samp_factor != 1)
    return 0;
  // The sampling factors describe the real size ratio only while all three components share one
  // DCT size; a chroma plane scaled up on its own would no longer be half as wide as luma.
  for (int ci = 0; ci < 3; ci++) {
    if (c[ci].dct_h_scaled_size != cinfo->min_dct_h_scaled_size ||
        c[ci].dct_v_scaled_size != cinfo->min_dct_v_scaled_size)
      return 0;
  }
  return 1;
}

// Divides rounding up, so a partial last column or row is kept: 227 at 1/8 gives (227 + 7) / 8 =
// 29. The product is formed in 64 bits so that it cannot wrap.
static inline JDIMENSION scaled_size(JDIMENSION dim, unsigned int numerator, unsigned int denominator) {
  return (JDIMENSION)(((uint64_t)dim * numerator + denominator - 1) / denominator);
}

void jpeg_calc_output_dimensions(j_decompress_ptr cinfo) {
  if (cinfo->global_state != DSTATE_READY) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  // The smallest multiple of 1/8 not below the requested ratio, within 1/8 and 2.
  uint64_t n = cinfo->scale_num, d = cinfo->scale_denom;
  // Stays at 16 when the loop finds no match, which caps any ratio above 2 at 2.
  int size = 16;
  for (int k = 1; k <= 16; k++) {
    // Cross-multiplied form of n / d <= k / 8, free of rounding. For 3/10 the test 24 <= 10k first
    // holds at k = 3, so the image is scaled by 3/8.
    if (8 * n <= (uint64_t)k * d) {
      size = k;
      break;
    }
  }
  cinfo->output_width = scaled_size(cinfo->image_width, (unsigned)size, 8);
  cinfo->output_height = scaled_size(cinfo->image_height, (unsigned)size, 8);
  cinfo->min_dct_h_scaled_size = size;
  cinfo->min_dct_v_scaled_size = size;

  for (int ci = 0; ci < cinfo->num_components; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    brisa_scale_component(cinfo, compptr, cinfo->fancy_upsampling ? DCTSIZE : DCTSIZE / 2, true);
  }
  // Each component's size follows from its own DCT size, rounded up. With width 227, factor 1 of 2
  // and DCT size 8 this gives (1816 + 15) / 16 = 114 samples.
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    compptr->downsampled_width = (JDIMENSION)(((uint64_t)cinfo->image_width * compptr->h_samp_factor *
                                                   compptr->dct_h_scaled_size +
                                               (uint64_t)cinfo->max_h_samp_factor * DCTSIZE - 1) /
                                              ((uint64_t)cinfo->max_h_samp_factor * DCTSIZE));
    compptr->downsampled_height = (JDIMENSION)(((uint64_t)cinfo->image_height * compptr->v_samp_factor *
                                                    compptr->dct_v_scaled_size +
                                                (uint64_t)cinfo->max_v_samp_factor * DCTSIZE - 1) /
                                               ((uint64_t)cinfo->max_v_samp_factor * DCTSIZE));
  }

  switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE: cinfo->out_color_components = 1; break;
    case JCS_RGB:
    case JCS_YCbCr: cinfo->out_color_components = 3; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo->out_color_components = 4; break;
    default: cinfo->out_color_components = cinfo->num_components; break;
  }
  // Quantized output carries one colour map index per pixel, whatever the colour space.
  cinfo->output_components = cinfo->quantize_colors ? 1 : cinfo->out_color_components;
  // With 2x2 merging each upsampling step yields two rows, so a caller asking for both at once
  // spares the detour through the spare row. This must follow the switch, as the test reads
  // out_color_components.
  cinfo->recommended_rows = use_merged_upsample(cinfo) ? cinfo->max_v_samp_factor : 1;
}

/* The range-limit table: L[-256..-1] = 0, L[0..255] = identity, L[256..639] = 255, L[640..1023] = 0,
 * L[1024..1151] = 0..127, so that the kernels' view L + 128 clamps every (x & 1023) for x in -512..511. */
BRISA_LOCAL void prepare_range_limit_table(j_decompress_ptr cinfo) {
  // 256 entries lie below index 0 and 1152 from 0 upwards, 1408 in all.
  JSAMPLE *table = (JSAMPLE *)cinfo->mem->alloc_small((j_common_ptr)cinfo, JPOOL_IMAGE,
                                                      (5 * 256 + 128) * sizeof(JSAMPLE));
  // Moves the pointer to entry 0 so that negative indexes down to -256 stay inside the allocation.
  table += 256;
  cinfo->sample_range_limit = table;
  memset(table - 256, 0, 256);
  for (int i = 0; i < 256; i++) table[i] = (JSAMPLE)i;
  memset(table + 256, 255, 384);
  memset(table + 640, 0, 384);
  // Closes the wrap-around for small negative values: x = -1 masks to 1023, and 128 + 1023 = 1151
  // holds 127, which is -1 + 128.
  memcpy(table + 1024, cinfo->sample_range_limit, 128);
}

BRISA_LOCAL void prepare_for_output_pass(j_decompress_ptr cinfo) {
  my_decomp_master *m = master(cinfo);
  // Second half of two-pass quantization: the previous call set the flag and the rows were saved
  // on the way. Only the quantizer, post and main stages restart, replaying the saved rows, so the
  // IDCT and upsampling do not run again.
  if (m->pub.is_dummy_pass) {
    m->pub.is_dummy_pass = 0;
    cinfo->cquantize->start_pass(cinfo, 0);
    cinfo->post->start_pass(cinfo, JBUF_CRANK_DEST);
    cinfo->main->start_pass(cinfo, JBUF_CRANK_DEST);
  } else {
    // A null map asks for a quantizer to be picked. The one-pass quantizer stores its own map here
    // when it starts, so later passes keep the current choice unless the caller clears the
    // pointer.
    if (cinfo->quantize_colors && cinfo->colormap == nullptr) {
      if (cinfo->two_pass_quantize && cinfo->enable_2pass_quant) {
        cinfo->cquantize = m->quantizer_2pass;
        m->pub.is_dummy_pass = 1;
      } else if (cinfo->enable_1pass_quant) {
        cinfo->cquantize = m->quantizer_1pass;
      } else {
        // The quantizer now asked for was not enabled at set-up, so no module exists to switch to.
        ERREXIT(cinfo, JERR_MODE_CHANGE);
      }
    }
    cinfo->idct->start_pass(cinfo);
    cinfo->coef->start_output_pass(cinfo);
    if (!cinfo->raw_data_out) {
      // The merged upsampler converts colours itself, and no converter was set up for it.
      if (!m->using_merged_upsample) cinfo->cconvert->start_pass(cinfo);
      cinfo->upsample->start_pass(cinfo);
      if (cinfo->quantize_colors) cinfo->cquantize->start_pass(cinfo, m->pub.is_dummy_pass);
      // A dummy pass has to store the rows while the quantizer gathers its statistics; otherwise
      // they flow straight through.
      cinfo->post->start_pass(cinfo, m->pub.is_dummy_pass ? JBUF_SAVE_AND_PASS : JBUF_PASS_THRU);
      cinfo->main->start_pass(cinfo, JBUF_PASS_THRU);
    }
  }
  if (cinfo->progress != nullptr) {
    cinfo->progress->completed_passes = m->pass_number;
    // Counts the passes done, this one, and one more if this is a dummy pass. A first dummy pass
    // gives 0 + 2 = 2.
    cinfo->progress->total_passes = m->pass_number + (m->pub.is_dummy_pass ? 2 : 1);
    // While input is still arriving in buffered-image mode, at least one further output pass is
    // assumed, which costs two if two-pass quantization is enabled.
    if (cinfo->buffered_image && !cinfo->inputctl->eoi_reached)
      cinfo->progress->total_passes += cinfo->enable_2pass_quant ? 2 : 1;
  }
}

BRISA_LOCAL void finish_output_pass(j_decompress_ptr cinfo) {
  my_decomp_master *m = master(cinfo);
  if (cinfo->quantize_colors) cinfo->cquantize->finish_pass(cinfo);
  // Dummy passes count too, which keeps completed_passes in step with the totals above.
  m->pass_number++;
}

// Switches to a colour map the caller has put in cinfo->colormap. It works only between output
// passes, and only if external maps were enabled at set-up, since that is when the quantizer
// serving them is created.
void jpeg_new_colormap(j_decompress_ptr cinfo) {
  my_decomp_master *m = master(cinfo);
  if (cinfo->global_state != DSTATE_BUFIMAGE) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  if (cinfo->quantize_colors && cinfo->enable_external_quant && cinfo->colormap != nullptr) {
    cinfo->cquantize = m->quantizer_2pass;
    cinfo->cquantize->new_color_map(cinfo);
    // Makes the next prepare_for_output_pass take the full path instead of replaying rows for a
    // second half.
    m->pub.is_dummy_pass = 0;
  } else {
    ERREXIT(cinfo, JERR_MODE_CHANGE);
  }
}

void jinit_master_decompress(j_decompress_ptr cinfo) {
  my_decomp_master *m = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_decomp_master);
  // Zeroing leaves is_dummy_pass clear, so the first output pass takes the full path, and leaves
  // both quantizer pointers null.
  memset(m, 0, sizeof(*m));
  cinfo->master = &m->pub;
  m->pub.prepare_for_output_pass = prepare_for_output_pass;
  m->pub.finish_output_pass = finish_output_pass;

  jpeg_calc_output_dimensions(cinfo);
  prepare_range_limit_table(cinfo);
  m->pass_number = 0;
  m->using_merged_upsample = use_merged_upsample(cinfo);

  // The caller's enable flags matter only where quantizers can change between passes. Elsewhere
  // they are cleared, and the branches below turn on the one that is needed.
  if (!cinfo->quantize_colors || !cinfo->buffered_image) {
    cinfo->enable_1pass_quant = 0;
    cinfo->enable_external_quant = 0;
    cinfo->enable_2pass_quant = 0;
  }
  if (cinfo->quantize_colors) {
    if (cinfo->raw_data_out) ERREXIT(cinfo, JERR_NOTIMPL);
    // Anything but three components is left to the one-pass quantizer, and a supplied map is
    // dropped.
    if (cinfo->out_color_components != 3) {
      cinfo->enable_1pass_quant = 1;
      cinfo->enable_external_quant = 0;
      cinfo->enable_2pass_quant = 0;
      cinfo->colormap = nullptr;
    } else if (cinfo->colormap != nullptr) {
      cinfo->enable_external_quant = 1;
    } else if (cinfo->two_pass_quantize) {
      cinfo->enable_2pass_quant = 1;
    } else {
      cinfo->enable_1pass_quant = 1;
    }
    if (cinfo->enable_1pass_quant) {
      jinit_1pass_quantizer(cinfo);
      m->quantizer_1pass = cinfo->cquantize;
    }
    // Both set-up calls write cinfo->cquantize, hence the saved copies. Running this one last
    // leaves it current, as a supplied colour map requires.
    if (cinfo->enable_2pass_quant || cinfo->enable_external_quant) {
      jinit_2pass_quantizer(cinfo);
      m->quantizer_2pass = cinfo->cquantize;
    }
  }
  if (!cinfo->raw_data_out) {
    if (m->using_merged_upsample) {
      jinit_merged_upsampler(cinfo);
    } else {
      jinit_color_deconverter(cinfo);
      jinit_upsampler(cinfo);
    }
    // The flag asks for storage of the whole image, which the replay in the second quantizer pass
    // depends on.
    jinit_d_post_controller(cinfo, cinfo->enable_2pass_quant);
  }
  jinit_inverse_dct(cinfo);
  if (cinfo->arith_code) jinit_arith_decoder(cinfo);
  else jinit_huff_decoder(cinfo);
  // All coefficients must be held when several scans refine them, or when the caller may output
  // the image more than once.
  jinit_d_coef_controller(cinfo, cinfo->inputctl->has_multiple_scans || cinfo->buffered_image);
  if (!cinfo->raw_data_out) jinit_d_main_controller(cinfo, 0);
  // Must follow every module's set-up, since those calls register the virtual arrays that are
  // given memory here, and must precede the first input.
  cinfo->mem->realize_virt_arrays((j_common_ptr)cinfo);
  cinfo->inputctl->start_input_pass(cinfo);

  // Reading a multi-scan file in full counts as a pass of its own, hence the total of 2 or 3 and
  // the increment of pass_number.
  if (cinfo->progress != nullptr && !cinfo->buffered_image && cinfo->inputctl->has_multiple_scans) {
    // Only an estimate: three components give 11 scans if progressive and 3 otherwise.
    // absorb_input raises the limit when the file has more.
    int nscans = cinfo->progressive_mode ? 2 + 3 * cinfo->num_components : cinfo->num_components;
    cinfo->progress->pass_counter = 0;
    cinfo->progress->pass_limit = (int32_t)cinfo->total_imcu_rows * nscans;
    cinfo->progress->completed_passes = 0;
    cinfo->progress->total_passes = cinfo->enable_2pass_quant ? 3 : 2;
    m->pass_number++;
  }
}
