/* Compression parameters: defaults, colour spaces and their component layouts, quantisation tables from
 * the Annex K tables and a quality, the Annex K Huffman tables, and the standard progressive script. */
#include "brisa_internal.h"

// Fills in the compressor's settings before compression starts. jpeg_set_defaults is the usual
// entry: it sets quality, Huffman tables and plain options, then derives the component layout from
// in_color_space, which the caller must therefore set first. The other public setters adjust parts
// of that result, and jpeg_simple_progression must follow the final choice of colour space because
// it builds its script from the component count. Setters that change parameters go through
// require_idle, which raises an error once the state has left CSTATE_START. Tables written here
// have sent_table cleared so that they are emitted again.
static inline void require_idle(j_compress_ptr cinfo) {
  if (cinfo->global_state != CSTATE_START) ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
}

// scale_factor is a percentage, applied with rounding: a basic value of 99 at 50 gives (4950 + 50)
// / 100 = 50. An existing table is overwritten in place, so pointers to it stay valid.
void jpeg_add_quant_table(j_compress_ptr cinfo, int which_tbl, const unsigned int *basic_table, int scale_factor,
                          int force_baseline) {
  require_idle(cinfo);
  if (which_tbl < 0 || which_tbl >= NUM_QUANT_TBLS) ERREXIT1(cinfo, JERR_DQT_INDEX, which_tbl);
  JQUANT_TBL **qtblptr = &cinfo->quant_tables[which_tbl];
  if (*qtblptr == nullptr) *qtblptr = jpeg_alloc_quant_table((j_common_ptr)cinfo);
  for (int i = 0; i < DCTSIZE2; i++) {
    // 64-bit product, so a large basic value at a large scale cannot wrap to a small quantiser.
    int64_t temp = ((int64_t)basic_table[i] * scale_factor + 50) / 100;
    // A quantiser divides, so it must not be 0. At quality 100 the scale is 0, and this turns the
    // whole table into ones.
    if (temp <= 0) temp = 1;
    // Upper bound for tables that may use 16-bit entries.
    if (temp > 32767) temp = 32767;
    // Baseline JPEG stores quantisers in 8 bits.
    if (force_baseline && temp > 255) temp = 255;
    (*qtblptr)->quant_values[i] = (uint16_t)temp;
  }
  (*qtblptr)->sent_table = 0;
}

// Takes a separate scale for each table from q_scale_factor, whereas jpeg_set_linear_quality
// applies one scale to both and leaves q_scale_factor alone.
void jpeg_default_qtables(j_compress_ptr cinfo, int force_baseline) {
  jpeg_add_quant_table(cinfo, 0, brisa_std_luminance_quant, cinfo->q_scale_factor[0], force_baseline);
  jpeg_add_quant_table(cinfo, 1, brisa_std_chrominance_quant, cinfo->q_scale_factor[1], force_baseline);
}

void jpeg_set_linear_quality(j_compress_ptr cinfo, int scale_factor, int force_baseline) {
  jpeg_add_quant_table(cinfo, 0, brisa_std_luminance_quant, scale_factor, force_baseline);
  jpeg_add_quant_table(cinfo, 1, brisa_std_chrominance_quant, scale_factor, force_baseline);
}

// Maps quality to a percentage of the basic tables: 1 gives 5000, 25 gives 200, 50 gives 100, 75
// gives 50 and 100 gives 0. Raising 0 and below to 1 also avoids dividing by zero.
int jpeg_quality_scaling(int quality) {
  if (quality <= 0) quality = 1;
  if (quality > 100) quality = 100;
  return quality < 50 ? 5000 / quality : 200 - quality * 2;
}

void jpeg_set_quality(j_compress_ptr cinfo, int quality, int force_baseline) {
  jpeg_set_linear_quality(cinfo, jpeg_quality_scaling(quality), force_baseline);
}

BRISA_LOCAL void add_huff_table(j_compress_ptr cinfo, JHUFF_TBL **htblptr, const uint8_t *bits, const uint8_t *val) {
  if (*htblptr == nullptr) *htblptr = jpeg_alloc_huff_table((j_common_ptr)cinfo);
  memcpy((*htblptr)->bits, bits, sizeof((*htblptr)->bits));
  int nsymbols = 0;
  // bits[len] is the number of codes of that length, so the sum is the number of symbols to copy.
  // Codes run from 1 to 16 bits; bits[0] is not counted.
  for (int len = 1; len <= 16; len++) nsymbols += bits[len];
  // Bounds the copy below, as symbols are bytes and there can be at most 256 of them.
  if (nsymbols < 1 || nsymbols > 256) ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
  memcpy((*htblptr)->huff_values, val, (size_t)nsymbols);
  (*htblptr)->sent_table = 0;
}

// Luminance goes in slot 0 and chrominance in slot 1, matching the table numbers
// jpeg_set_colorspace gives the components.
BRISA_LOCAL void std_huff_tables(j_compress_ptr cinfo) {
  add_huff_table(cinfo, &cinfo->dc_huff_tables[0], brisa_std_dc_luminance_bits, brisa_std_dc_luminance_values);
  add_huff_table(cinfo, &cinfo->ac_huff_tables[0], brisa_std_ac_luminance_bits, brisa_std_ac_luminance_values);
  add_huff_table(cinfo, &cinfo->dc_huff_tables[1], brisa_std_dc_chrominance_bits, brisa_std_dc_chrominance_values);
  add_huff_table(cinfo, &cinfo->ac_huff_tables[1], brisa_std_ac_chrominance_bits, brisa_std_ac_chrominance_values);
}

void jpeg_set_defaults(j_compress_ptr cinfo) {
  require_idle(cinfo);
  // Allocated once from the permanent pool, so it outlives a single image and is reused by later
  // calls.
  if (cinfo->comp_info == nullptr)
    cinfo->comp_info = BRISA_ALLOC_ARRAY(cinfo, JPOOL_PERMANENT, jpeg_component_info, MAX_COMPONENTS);
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  cinfo->data_precision = 8;
  // Quality 75 scales the basic tables to 50 percent, with entries held to the baseline limit.
  jpeg_set_quality(cinfo, 75, 1);
  std_huff_tables(cinfo);
  brisa_default_arith_conditioning(cinfo);
  // No script means one sequential scan; a script left from an earlier image on this object is
  // dropped.
  cinfo->scan_script = nullptr;
  cinfo->num_scans = 0;
  cinfo->raw_data_in = 0;
  cinfo->arith_code = 0;
  cinfo->optimize_coding = 0;
  cinfo->ccir601_sampling = 0;
  cinfo->fancy_downsampling = 1;
  cinfo->smoothing_factor = 0;
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->restart_interval = 0;
  cinfo->restart_in_rows = 0;
  brisa_default_jfif(cinfo);
  // Chooses the component layout from in_color_space.
  jpeg_default_colorspace(cinfo);
}

void jpeg_default_colorspace(j_compress_ptr cinfo) {
  switch (cinfo->in_color_space) {
    case JCS_GRAYSCALE: jpeg_set_colorspace(cinfo, JCS_GRAYSCALE); break;
    // RGB input is stored as YCbCr by default; a caller who wants RGB in the file must call
    // jpeg_set_colorspace afterwards.
    case JCS_RGB:
    case JCS_YCbCr: jpeg_set_colorspace(cinfo, JCS_YCbCr); break;
    case JCS_CMYK: jpeg_set_colorspace(cinfo, JCS_CMYK); break;
    case JCS_YCCK: jpeg_set_colorspace(cinfo, JCS_YCCK); break;
    case JCS_UNKNOWN: jpeg_set_colorspace(cinfo, JCS_UNKNOWN); break;
    default: ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);
  }
}

static inline void set_comp(j_compress_ptr cinfo, int index, int id, int hsamp, int vsamp, int quant, int dctbl,
                            int actbl) {
  jpeg_component_info *compptr = &cinfo->comp_info[index];
  compptr->component_id = id;
  compptr->h_samp_factor = hsamp;
  compptr->v_samp_factor = vsamp;
  compptr->quant_tbl_no = quant;
  compptr->dc_tbl_no = dctbl;
  compptr->ac_tbl_no = actbl;
}

// Replaces ids, sampling factors and table numbers for all components, so custom sampling must be
// set after this call, not before.
void jpeg_set_colorspace(j_compress_ptr cinfo, J_COLOR_SPACE colorspace) {
  require_idle(cinfo);
  cinfo->jpeg_color_space = colorspace;
  // Both flags are cleared first so that changing from one space to another does not leave the
  // earlier marker enabled.
  cinfo->write_jfif_marker = 0;
  cinfo->write_adobe_marker = 0;
  switch (colorspace) {
    case JCS_GRAYSCALE:
      cinfo->write_jfif_marker = 1;
      cinfo->num_components = 1;
      set_comp(cinfo, 0, 1, 1, 1, 0, 0, 0);
      break;
    case JCS_RGB:
      cinfo->write_adobe_marker = 1;
      cinfo->num_components = 3;
      // The ids are 82, 71 and 66 in decimal, the triple default_decompress_parms recognises as
      // RGB when neither a JFIF nor an Adobe marker is present.
      set_comp(cinfo, 0, 0x52, 1, 1, 0, 0, 0);
      set_comp(cinfo, 1, 0x47, 1, 1, 0, 0, 0);
      set_comp(cinfo, 2, 0x42, 1, 1, 0, 0, 0);
      break;
    case JCS_YCbCr:
      cinfo->write_jfif_marker = 1;
      cinfo->num_components = 3;
      // Luma at 2x2 against chroma at 1x1 halves the chroma both ways: a 16x16 area holds four
      // luma blocks and one block of each chroma component.
      set_comp(cinfo, 0, 1, 2, 2, 0, 0, 0);
      set_comp(cinfo, 1, 2, 1, 1, 1, 1, 1);
      set_comp(cinfo, 2, 3, 1, 1, 1, 1, 1);
      break;
    case JCS_CMYK:
      cinfo->write_adobe_marker = 1;
      cinfo->num_components = 4;
      set_comp(cinfo, 0, 0x43, 1, 1, 0, 0, 0);
      set_comp(cinfo, 1, 0x4D, 1, 1, 0, 0, 0);
      set_comp(cinfo, 2, 0x59, 1, 1, 0, 0, 0);
      set_comp(cinfo, 3, 0x4B, 1, 1, 0, 0, 0);
      break;
    case JCS_YCCK:
      cinfo->write_adobe_marker = 1;
      cinfo->num_components = 4;
      set_comp(cinfo, 0, 1, 2, 2, 0, 0, 0);
      set_comp(cinfo, 1, 2, 1, 1, 1, 1, 1);
      set_comp(cinfo, 2, 3, 1, 1, 1, 1, 1);
      // The fourth component keeps full resolution and uses the luma tables.
      set_comp(cinfo, 3, 4, 2, 2, 0, 0, 0);
      break;
    case JCS_UNKNOWN:
      // Nothing is known about the channels, so they are stored as they come, with ids from 0, no
      // subsampling and no colour marker.
      cinfo->num_components = cinfo->input_components;
      if (cinfo->num_components < 1 || cinfo->num_components > MAX_COMPONENTS)
        ERREXIT2(cinfo, JERR_COMPONENT_COUNT, cinfo->num_components, MAX_COMPONENTS);
      for (int ci = 0; ci < cinfo->num_components; ci++) set_comp(cinfo, ci, ci, 1, 1, 0, 0, 0);
      break;
    default: ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
  }
}

// Writes one single-component scan and returns the next free slot, so calls can be chained.
static inline jpeg_scan_entry *fill_a_scan(jpeg_scan_entry *scanptr, int ci, int Ss, int Se, int Ah, int Al) {
  scanptr->comps_in_scan = 1;
  scanptr->component_index[0] = ci;
  scanptr->Ss = Ss;
  scanptr->Se = Se;
  scanptr->Ah = Ah;
  scanptr->Al = Al;
  return scanptr + 1;
}

static inline jpeg_scan_entry *fill_scans(jpeg_scan_entry *scanptr, int ncomps, int Ss, int Se, int Ah, int Al) {
  for (int ci = 0; ci < ncomps; ci++) scanptr = fill_a_scan(scanptr, ci, Ss, Se, Ah, Al);
  return scanptr;
}

/* A DC scan of all components: interleaved when they fit one scan, else one scan each. */
static inline jpeg_scan_entry *fill_dc_scans(jpeg_scan_entry *scanptr, int ncomps, int Ah, int Al) {
  if (ncomps <= MAX_COMPS_IN_SCAN) {
    scanptr->comps_in_scan = ncomps;
    for (int ci = 0; ci < ncomps; ci++) scanptr->component_index[ci] = ci;
    scanptr->Ss = scanptr->Se = 0;
    scanptr->Ah = Ah;
    scanptr->Al = Al;
    return scanptr + 1;
  }
  return fill_scans(scanptr, ncomps, 0, 0, Ah, Al);
}

// Builds the script in script_space and makes it current. Each sequence below sends a coefficient
// first with Ah = 0 and then refines it one bit at a time down to Al = 0, as validate_script
// demands, so no precision is lost.
void jpeg_simple_progression(j_compress_ptr cinfo) {
  require_idle(cinfo);
  int ncomps = cinfo->num_components;
  int nscans;
  // These counts must equal the number of entries written below. In general there are 2 DC scans
  // plus 4 AC scans per component (3 components: 14); when DC cannot be interleaved it also takes
  // 2 per component, hence 6 each.
  if (ncomps == 3 && cinfo->jpeg_color_space == JCS_YCbCr) nscans = 10;
  else if (ncomps > MAX_COMPS_IN_SCAN) nscans = 6 * ncomps;
  else nscans = 2 + 4 * ncomps;
  // Permanent memory is not released between images, so the buffer is reused when large enough.
  // The minimum of 10 entries lets a later YCbCr script fit without another allocation.
  if (cinfo->script_space == nullptr || cinfo->script_space_size < nscans) {
    cinfo->script_space_size = nscans > 10 ? nscans : 10;
    cinfo->script_space = BRISA_ALLOC_ARRAY(cinfo, JPOOL_PERMANENT, jpeg_scan_entry, cinfo->script_space_size);
  }
  jpeg_scan_entry *scanptr = cinfo->script_space;
  cinfo->scan_script = scanptr;
  cinfo->num_scans = nscans;
  if (ncomps == 3 && cinfo->jpeg_color_space == JCS_YCbCr) {
    scanptr = fill_dc_scans(scanptr, ncomps, 0, 1);
    // Luma AC is split into 1..5 and 6..63, both starting at Al = 2, and later refined 2 to 1 and
    // 1 to 0. Chroma AC starts at Al = 1 and needs one refinement.
    scanptr = fill_a_scan(scanptr, 0, 1, 5, 0, 2);
    scanptr = fill_a_scan(scanptr, 2, 1, 63, 0, 1);
    scanptr = fill_a_scan(scanptr, 1, 1, 63, 0, 1);
    scanptr = fill_a_scan(scanptr, 0, 6, 63, 0, 2);
    scanptr = fill_a_scan(scanptr, 0, 1, 63, 2, 1);
    scanptr = fill_dc_scans(scanptr, ncomps, 1, 0);
    scanptr = fill_a_scan(scanptr, 2, 1, 63, 1, 0);
    scanptr = fill_a_scan(scanptr, 1, 1, 63, 1, 0);
    fill_a_scan(scanptr, 0, 1, 63, 1, 0);
  } else {
    scanptr = fill_dc_scans(scanptr, ncomps, 0, 1);
    scanptr = fill_scans(scanptr, ncomps, 1, 5, 0, 2);
    scanptr = fill_scans(scanptr, ncomps, 6, 63, 0, 2);
    scanptr = fill_scans(scanptr, ncomps, 1, 63, 2, 1);
    scanptr = fill_dc_scans(scanptr, ncomps, 1, 0);
    fill_scans(scanptr, ncomps, 1, 63, 1, 0);
  }
}

// A nonzero value marks existing tables as already sent, so they are left out of the output; 0 has
// them written again. Call it after setting tables, because installing one clears its flag.
void jpeg_suppress_tables(j_compress_ptr cinfo, int suppress) {
  for (int i = 0; i < NUM_QUANT_TBLS; i++)
    if (cinfo->quant_tables[i] != nullptr) cinfo->quant_tables[i]->sent_table = suppress;
  for (int i = 0; i < NUM_HUFF_TBLS; i++) {
    if (cinfo->dc_huff_tables[i] != nullptr) cinfo->dc_huff_tables[i]->sent_table = suppress;
    if (cinfo->ac_huff_tables[i] != nullptr) cinfo->ac_huff_tables[i]->sent_table = suppress;
  }
}
