/* Compression master control: parameter checks and geometry at the start of a cycle (with the scaled DCT
 * sizes that absorb chroma sub-sampling), scan-script validation, and the sequence of passes. */
#include "brisa_internal.h"

// Works out the JPEG's dimensions and block geometry, checks the scan script, then steps the
// compressor through its passes. jinit_c_master_control does the set-up and installs three hooks:
// prepare_for_pass starts the modules for the current pass, pass_startup writes the headers a main
// pass left pending, and finish_pass_master chooses what comes next. They share pass_type,
// pass_number and scan_number in my_comp_master, so the hooks must run in that order for the
// counters to match the work done. With optimize_coding a scan takes two passes, statistics and
// then output; otherwise it takes one.
typedef enum { main_pass, huff_opt_pass, output_pass } c_pass_type;

typedef struct {
  // Must stay the first member: cinfo->master points at pub, and master() casts that pointer back
  // to the whole record.
  struct jpeg_comp_master pub;
  c_pass_type pass_type;
  int pass_number;
  int total_passes;
  // Zero-based index into scan_script. It advances once a scan's data has been output, so a
  // statistics pass and its output pass see the same value.
  int scan_number;
} my_comp_master;

static inline my_comp_master *master(j_compress_ptr cinfo) { return (my_comp_master *)cinfo->master; }

/* The DRI segment holds the interval in 16 bits. */
static constexpr unsigned int max_restart_interval = 65535;

static inline uint64_t ceil_div(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

/* The JPEG size is computed in 64 bits: with 8/1 scaling a large image would wrap 32 bits. */
BRISA_LOCAL void compute_jpeg_dimensions(j_compress_ptr cinfo, uint64_t *width, uint64_t *height) {
  uint64_t n = cinfo->scale_num, d = cinfo->scale_denom;
  uint64_t W = cinfo->image_width, H = cinfo->image_height;
  struct rule {
    uint64_t num_mul, den_mul;  // condition num_mul * n >= den_mul * d
    int size;
  };
  // Ordered from the largest enlargement down, and the first match wins, so the result is the
  // largest 8/size that does not exceed the requested scale. For 3/4, size 10 fails (5*3 < 4*4)
  // and size 11 matches (11*3 >= 8*4), giving 8/11.
  static const rule rules[] = {{1, 8, 1},   {1, 4, 2},  {3, 8, 3},   {1, 2, 4},  {5, 8, 5},
                               {3, 4, 6},   {7, 8, 7},  {1, 1, 8},   {9, 8, 9},  {5, 4, 10},
                               {11, 8, 11}, {3, 2, 12}, {13, 8, 13}, {7, 4, 14}, {15, 8, 15}};
  // Any scale below 8/15 ends here, so the output is never reduced to less than half, however
  // small the requested ratio.
  int size = 16;
  for (const rule &r : rules) {
    if (r.num_mul * n >= r.den_mul * d) {
      size = r.size;
      break;
    }
  }
  // jpeg size = image size x 8 / size, with the table's rounding.
  auto scale = [&](uint64_t v) -> uint64_t {
    switch (size) {
      case 1: return v * 8;
      case 2: return v * 4;
      // Splitting off the whole part still gives ceil(8v/3): for v = 10, 20 + ceil(20/3) = 27.
      case 3: return v * 2 + ceil_div(v * 2, 3);
      case 4: return v * 2;
      case 5: return v + ceil_div(v * 3, 5);
      case 6: return v + ceil_div(v, 3);
      case 7: return v + ceil_div(v, 7);
      case 8: return v;
      case 9: return ceil_div(v * 8, 9);
      case 10: return ceil_div(v * 4, 5);
      case 11: return ceil_div(v * 8, 11);
      case 12: return ceil_div(v * 2, 3);
      case 13: return ceil_div(v * 8, 13);
      case 14: return ceil_div(v * 4, 7);
      case 15: return ceil_div(v * 8, 15);
      default: return ceil_div(v, 2);
    }
  };
  *width = scale(W);
  *height = scale(H);
  cinfo->min_dct_h_scaled_size = size;
  cinfo->min_dct_v_scaled_size = size;
}

// Lets a caller learn the scaled size before compression starts. It also overwrites the min_dct
// scaled sizes as a side effect, and tests just the upper limit; initial_setup is where an empty
// image is rejected.
void jpeg_calc_jpeg_dimensions(j_compress_ptr cinfo) {
  uint64_t w, h;
  compute_jpeg_dimensions(cinfo, &w, &h);
  if (w > JPEG_MAX_DIMENSION || h > JPEG_MAX_DIMENSION) ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  cinfo->jpeg_width = (JDIMENSION)w;
  cinfo->jpeg_height = (JDIMENSION)h;
}

BRISA_LOCAL void initial_setup(j_compress_ptr cinfo, int transcode_only) {
  uint64_t w, h;
  if (transcode_only) {
    // The coefficients fix the geometry: no scaling.
    w = cinfo->image_width;
    h = cinfo->image_height;
    cinfo->min_dct_h_scaled_size = cinfo->min_dct_v_scaled_size = DCTSIZE;
  } else {
    compute_jpeg_dimensions(cinfo, &w, &h);
  }
  if (w == 0 || h == 0 || cinfo->num_components < 1 || cinfo->input_components < 1) ERREXIT(cinfo, JERR_EMPTY_IMAGE);
  // Tested while still 64 bits wide; after the narrowing casts below, an oversized value could
  // look acceptable.
  if (w > JPEG_MAX_DIMENSION || h > JPEG_MAX_DIMENSION) ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  cinfo->jpeg_width = (JDIMENSION)w;
  cinfo->jpeg_height = (JDIMENSION)h;
  // An interval given in rows is derived (and capped) per scan; one given in MCUs must fit its marker.
  if (cinfo->restart_in_rows <= 0 && cinfo->restart_interval > max_restart_interval) ERREXIT(cinfo, JERR_BAD_LENGTH);
  // Has to precede the loop, which divides by the maximum sampling factors and indexes comp_info
  // up to num_components.
  brisa_check_components(cinfo);
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    compptr->component_index = ci;
    brisa_scale_component(cinfo, compptr, cinfo->fancy_downsampling ? DCTSIZE : DCTSIZE / 2, !transcode_only);
    // Block counts round up so partial blocks at the edges are coded. With a width of 100 and a
    // maximum factor of 2, a component with factor 2 gets ceil(200/16) = 13 blocks and one with
    // factor 1 gets ceil(100/16) = 7.
    compptr->width_in_blocks = (JDIMENSION)ceil_div((uint64_t)cinfo->jpeg_width * compptr->h_samp_factor,
                                                    (uint64_t)cinfo->max_h_samp_factor * DCTSIZE);
    compptr->height_in_blocks = (JDIMENSION)ceil_div((uint64_t)cinfo->jpeg_height * compptr->v_samp_factor,
                                                     (uint64_t)cinfo->max_v_samp_factor * DCTSIZE);
    // Depends on the component's DCT scaled size, so it follows brisa_scale_component. At width
    // 100 with factor 1 of 2, a scaled size of 8 gives 50 samples, while 16 gives 100: the DCT
    // then does the halving and the samples stay at full width.
    compptr->downsampled_width = (JDIMENSION)ceil_div(
        (uint64_t)cinfo->jpeg_width * compptr->h_samp_factor * compptr->dct_h_scaled_size,
        (uint64_t)cinfo->max_h_samp_factor * DCTSIZE);
    compptr->downsampled_height = (JDIMENSION)ceil_div(
        (uint64_t)cinfo->jpeg_height * compptr->v_samp_factor * compptr->dct_v_scaled_size,
        (uint64_t)cinfo->max_v_samp_factor * DCTSIZE);
    compptr->component_needed = 1;
  }
  cinfo->total_imcu_rows = (JDIMENSION)ceil_div(cinfo->jpeg_height, (uint64_t)cinfo->max_v_samp_factor * DCTSIZE);
}

// Rejects a script that would give an undecodable file and sets progressive_mode from it. Scan
// numbers in errors count from 1; 0 reports an empty script.
BRISA_LOCAL void validate_script(j_compress_ptr cinfo) {
  if (cinfo->num_scans <= 0) ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, 0);
  const jpeg_scan_entry *scanptr = cinfo->scan_script;
  // For progressive scripts: the Al with which each coefficient of each component was last sent,
  // or -1 if it has not been sent yet.
  int last_bitpos[MAX_COMPONENTS][DCTSIZE2];
  int component_sent[MAX_COMPONENTS];
  // The first scan decides the mode for the whole script: anything but the full band 0..63 means
  // progressive. Later scans are held to that choice.
  if (scanptr->Ss != 0 || scanptr->Se != DCTSIZE2 - 1) {
    cinfo->progressive_mode = 1;
    for (int ci = 0; ci < cinfo->num_components; ci++)
      for (int k = 0; k < DCTSIZE2; k++) last_bitpos[ci][k] = -1;
  } else {
    cinfo->progressive_mode = 0;
    for (int ci = 0; ci < cinfo->num_components; ci++) component_sent[ci] = 0;
  }
  for (int scanno = 1; scanno <= cinfo->num_scans; scanptr++, scanno++) {
    int ncomps = scanptr->comps_in_scan;
    if (ncomps <= 0 || ncomps > MAX_COMPS_IN_SCAN) ERREXIT2(cinfo, JERR_COMPONENT_COUNT, ncomps, MAX_COMPS_IN_SCAN);
    for (int ci = 0; ci < ncomps; ci++) {
      int thisi = scanptr->component_index[ci];
      if (thisi < 0 || thisi >= cinfo->num_components) ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, scanno);
      // Indices must rise strictly, which also rules out the same component twice in one scan.
      if (ci > 0 && thisi <= scanptr->component_index[ci - 1]) ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, scanno);
    }
    int Ss = scanptr->Ss, Se = scanptr->Se, Ah = scanptr->Ah, Al = scanptr->Al;
    if (cinfo->progressive_mode) {
      if (Ss < 0 || Ss >= DCTSIZE2 || Se < Ss || Se >= DCTSIZE2 || Ah < 0 || Ah > 10 || Al < 0 || Al > 10)
        ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
      if (Ss == 0) {
        // In progressive mode DC travels alone, so a band starting at 0 must also end at 0.
        if (Se != 0) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
      } else {
        // AC bands cannot be interleaved; each such scan carries one component.
        if (ncomps != 1) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
      }
      for (int ci = 0; ci < ncomps; ci++) {
        int *last = last_bitpos[scanptr->component_index[ci]];
        // A component's DC has to be sent before any of its AC coefficients.
        if (Ss != 0 && last[0] < 0) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
        for (int coefi = Ss; coefi <= Se; coefi++) {
          if (last[coefi] < 0) {
            // The first time a coefficient is sent there is no earlier precision to refine, so Ah
            // must be 0.
            if (Ah != 0) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
          } else {
            // A refinement takes up where the last scan stopped and adds exactly one bit. After Al
            // = 2 the next scan must have Ah = 2, Al = 1; jumping straight to Al = 0 is refused.
            if (Ah != last[coefi] || Al != Ah - 1) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
          }
          last[coefi] = Al;
        }
      }
    } else {
      if (Ss != 0 || Se != DCTSIZE2 - 1 || Ah != 0 || Al != 0) ERREXIT1(cinfo, JERR_BAD_PROG_SCRIPT, scanno);
      for (int ci = 0; ci < ncomps; ci++) {
        int thisi = scanptr->component_index[ci];
        if (component_sent[thisi]) ERREXIT1(cinfo, JERR_BAD_SCAN_SCRIPT, scanno);
        component_sent[thisi] = 1;
      }
    }
  }
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    // Progressive scripts need at least the DC of every component; AC bands may be left out.
    // Sequential scripts need every component sent, and the loop above already refused a second
    // sending.
    if (cinfo->progressive_mode ? last_bitpos[ci][0] < 0 : !component_sent[ci]) ERREXIT(cinfo, JERR_MISSING_DATA);
  }
}

// Loads the scan named by scan_number into cinfo. Without a script it builds a single interleaved
// sequential scan, which is why more than MAX_COMPS_IN_SCAN components require a script.
BRISA_LOCAL void select_scan_parameters(j_compress_ptr cinfo) {
  if (cinfo->scan_script != nullptr) {
    const jpeg_scan_entry *scanptr = cinfo->scan_script + master(cinfo)->scan_number;
    cinfo->comps_in_scan = scanptr->comps_in_scan;
    for (int ci = 0; ci < scanptr->comps_in_scan; ci++)
      cinfo->cur_comp_info[ci] = &cinfo->comp_info[scanptr->component_index[ci]];
    cinfo->Ss = scanptr->Ss;
    cinfo->Se = scanptr->Se;
    cinfo->Ah = scanptr->Ah;
    cinfo->Al = scanptr->Al;
  } else {
    if (cinfo->num_components > MAX_COMPS_IN_SCAN)
      ERREXIT2(cinfo, JERR_COMPONENT_COUNT, cinfo->num_components, MAX_COMPS_IN_SCAN);
    cinfo->comps_in_scan = cinfo->num_components;
    for (int ci = 0; ci < cinfo->num_components; ci++) cinfo->cur_comp_info[ci] = &cinfo->comp_info[ci];
    cinfo->Ss = 0;
    cinfo->Se = DCTSIZE2 - 1;
    cinfo->Ah = 0;
    cinfo->Al = 0;
  }
}

// Converts a row-based interval to MCUs, capped to what the marker can hold: 2 rows of 100 MCUs
// give 200, while 10 rows of 8192 give 81920 and are cut to 65535. With no row setting the MCU
// interval is returned unchanged.
unsigned int brisa_restart_interval(j_compress_ptr cinfo, JDIMENSION mcus_per_row) {
  if (cinfo->restart_in_rows <= 0) return cinfo->restart_interval;
  uint64_t nominal = (uint64_t)cinfo->restart_in_rows * mcus_per_row;
  return (unsigned int)(nominal < max_restart_interval ? nominal : max_restart_interval);
}

// Runs for each scan because mcus_per_row can differ between scans. The geometry call must come
// first, since the interval is computed from the mcus_per_row it leaves behind.
BRISA_LOCAL void per_scan_setup(j_compress_ptr cinfo) {
  brisa_per_scan_setup(cinfo, cinfo->jpeg_width, cinfo->jpeg_height);
  cinfo->restart_interval = brisa_restart_interval(cinfo, cinfo->mcus_per_row);
}

BRISA_LOCAL void prepare_for_pass(j_compress_ptr cinfo) {
  my_comp_master *m = master(cinfo);
  switch (m->pass_type) {
    case main_pass:
      select_scan_parameters(cinfo);
      per_scan_setup(cinfo);
      // Raw input arrives already converted and downsampled, so these three stages are not
      // started.
      if (!cinfo->raw_data_in) {
        cinfo->cconvert->start_pass(cinfo);
        cinfo->downsample->start_pass(cinfo);
        cinfo->prep->start_pass(cinfo, JBUF_PASS_THRU);
      }
      cinfo->fdct->start_pass(cinfo);
      cinfo->entropy->start_pass(cinfo, cinfo->optimize_coding);
      // With further passes to come, the coefficients must be kept as they go by, because later
      // passes read them back instead of the image.
      cinfo->coef->start_pass(cinfo, m->total_passes > 1 ? JBUF_SAVE_AND_PASS : JBUF_PASS_THRU);
      cinfo->main->start_pass(cinfo, JBUF_PASS_THRU);
      // If this pass emits data, the headers are left for pass_startup. When optimising it emits
      // none, and the output pass writes the headers once the tables are known.
      m->pub.call_pass_startup = !cinfo->optimize_coding;
      break;
    case huff_opt_pass:
      select_scan_parameters(cinfo);
      per_scan_setup(cinfo);
      // True for everything but a DC refinement scan, whose bits are sent raw.
      if (cinfo->Ss != 0 || cinfo->Ah == 0) {
        cinfo->entropy->start_pass(cinfo, 1);
        cinfo->coef->start_pass(cinfo, JBUF_CRANK_DEST);
        m->pub.call_pass_startup = 0;
        break;
      }
      // A DC refinement scan needs no Huffman table: go straight to its output pass.
      m->pass_type = output_pass;
      // Counts the skipped statistics pass as done, so total_passes, which allows two per scan,
      // still matches and is_last_pass comes true at the right moment.
      m->pass_number++;
      [[fallthrough]];
    case output_pass:
      // When optimising, the statistics pass just before this one already selected the same scan;
      // otherwise nothing has set it up yet.
      if (!cinfo->optimize_coding) {
        select_scan_parameters(cinfo);
        per_scan_setup(cinfo);
      }
      cinfo->entropy->start_pass(cinfo, 0);
      cinfo->coef->start_pass(cinfo, JBUF_CRANK_DEST);
      // Reached for scan 0 when optimising or transcoding. In a plain main pass, pass_startup
      // writes the frame header instead.
      if (m->scan_number == 0) cinfo->marker->write_frame_header(cinfo);
      cinfo->marker->write_scan_header(cinfo);
      m->pub.call_pass_startup = 0;
      break;
    default: ERREXIT(cinfo, JERR_NOT_COMPILED);
  }
  m->pub.is_last_pass = m->pass_number == m->total_passes - 1;
  if (cinfo->progress != nullptr) {
    cinfo->progress->completed_passes = m->pass_number;
    cinfo->progress->total_passes = m->total_passes;
  }
}

BRISA_LOCAL void pass_startup(j_compress_ptr cinfo) {
  cinfo->master->call_pass_startup = 0;
  cinfo->marker->write_frame_header(cinfo);
  cinfo->marker->write_scan_header(cinfo);
}

// Advances the state. Two scans with optimisation run as main (scan 0), output (0), huff_opt (1),
// output (1); without it, as main (0), output (1).
BRISA_LOCAL void finish_pass_master(j_compress_ptr cinfo) {
  my_comp_master *m = master(cinfo);
  cinfo->entropy->finish_pass(cinfo);
  switch (m->pass_type) {
    case main_pass:
      m->pass_type = output_pass;
      // Without optimisation the main pass has already output scan 0; otherwise the output pass
      // still needs this same scan.
      if (!cinfo->optimize_coding) m->scan_number++;
      break;
    case huff_opt_pass: m->pass_type = output_pass; break;
    case output_pass:
      if (cinfo->optimize_coding) m->pass_type = huff_opt_pass;
      m->scan_number++;
      break;
  }
  m->pass_number++;
}

void jinit_c_master_control(j_compress_ptr cinfo, int transcode_only) {
  my_comp_master *m = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_comp_master);
  memset(m, 0, sizeof(*m));
  cinfo->master = &m->pub;
  m->pub.prepare_for_pass = prepare_for_pass;
  m->pub.pass_startup = pass_startup;
  m->pub.finish_pass = finish_pass_master;
  m->pub.is_last_pass = 0;
  // Comes before the script check, which relies on num_components having been validated.
  initial_setup(cinfo, transcode_only);
  if (cinfo->scan_script != nullptr) {
    validate_script(cinfo);
  } else {
    cinfo->progressive_mode = 0;
    cinfo->num_scans = 1;
  }
  // The standard Huffman tables are made for sequential coding and lack symbols that progressive
  // scans use, so tables must be built from statistics. Arithmetic coding uses no such tables.
  if (cinfo->progressive_mode && !cinfo->arith_code) cinfo->optimize_coding = 1;
  // Transcoding starts from existing coefficients, so it has no main pass over image samples.
  if (transcode_only) m->pass_type = cinfo->optimize_coding ? huff_opt_pass : output_pass;
  else m->pass_type = main_pass;
  m->scan_number = 0;
  m->pass_number = 0;
  m->total_passes = cinfo->optimize_coding ? cinfo->num_scans * 2 : cinfo->num_scans;
}
