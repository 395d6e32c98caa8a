/* The input controller: switches between reading markers and reading scan data, validates the frame at
 * the first scan, computes per-image and per-scan geometry and latches each component's table. */
#include "brisa_internal.h"

// Drives input by swapping the consume_input pointer between consume_markers and the coefficient
// controller's consume_data. The first start-of-scan marker computes the image geometry and
// returns, and the first scan begins when start_input_pass is called through the controller. Later
// scan markers start their scan directly, and finish_input_pass points input back at the markers.
// Starting a scan also copies the quantisation tables that the inverse DCT stage reads later.
// reset_input_controller restores the header state for another image.
typedef struct {
  struct jpeg_input_controller pub;
  // 1 until the first start-of-scan marker has been handled; it decides whether that marker sets
  // up the image or starts a further scan.
  int inheaders;
  unsigned int scan_limit; /* scans an image may have; 0 = any number. Kept for the object's life. */
} my_input_controller;

static inline my_input_controller *controller(j_decompress_ptr cinfo) { return (my_input_controller *)cinfo->inputctl; }

// Rounds up, so 17 over 16 gives 2. The 64-bit operands keep size times sampling factor from
// overflowing, and b must not be 0.
static inline JDIMENSION ceil_div(uint64_t a, uint64_t b) { return (JDIMENSION)((a + b - 1) / b); }

BRISA_LOCAL void initial_setup(j_decompress_ptr cinfo) {
  if (cinfo->image_height > JPEG_MAX_DIMENSION || cinfo->image_width > JPEG_MAX_DIMENSION)
    ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);
  brisa_check_components(cinfo);

  cinfo->min_dct_h_scaled_size = DCTSIZE;
  cinfo->min_dct_v_scaled_size = DCTSIZE;
  for (int ci = 0; ci < cinfo->num_components; ci++) {
    jpeg_component_info *compptr = &cinfo->comp_info[ci];
    compptr->dct_h_scaled_size = DCTSIZE;
    compptr->dct_v_scaled_size = DCTSIZE;
    // For an image 100 wide with factor 1 out of a maximum of 2, this is 100 / 16 rounded up, 7
    // blocks, and downsampled_width is 50.
    compptr->width_in_blocks = ceil_div((uint64_t)cinfo->image_width * compptr->h_samp_factor,
                                        (uint64_t)cinfo->max_h_samp_factor * DCTSIZE);
    compptr->height_in_blocks = ceil_div((uint64_t)cinfo->image_height * compptr->v_samp_factor,
                                         (uint64_t)cinfo->max_v_samp_factor * DCTSIZE);
    compptr->downsampled_width = ceil_div((uint64_t)cinfo->image_width * compptr->h_samp_factor,
                                          (uint64_t)cinfo->max_h_samp_factor);
    compptr->downsampled_height = ceil_div((uint64_t)cinfo->image_height * compptr->v_samp_factor,
                                           (uint64_t)cinfo->max_v_samp_factor);
    compptr->component_needed = 1;
    // Null means not latched yet; latch_quant_tables and the inverse DCT's start_pass both test
    // for it.
    compptr->quant_table = nullptr;
  }
  cinfo->total_imcu_rows = ceil_div(cinfo->image_height, (uint64_t)cinfo->max_v_samp_factor * DCTSIZE);
  // A progressive image counts as multi-scan even when its first scan lists all components,
  // because later scans refine the same coefficients.
  cinfo->inputctl->has_multiple_scans = cinfo->comps_in_scan < cinfo->num_components || cinfo->progressive_mode;
}

/* A component keeps the table in force when its first scan began. */
BRISA_LOCAL void latch_quant_tables(j_decompress_ptr cinfo) {
  for (int ci = 0; ci < cinfo->comps_in_scan; ci++) {
    jpeg_component_info *compptr = cinfo->cur_comp_info[ci];
    if (compptr->quant_table != nullptr) continue;
    int qtblno = compptr->quant_tbl_no;
    // The range tests come first because they guard the array index.
    if (qtblno < 0 || qtblno >= NUM_QUANT_TBLS || cinfo->quant_tables[qtblno] == nullptr)
      ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, qtblno);
    JQUANT_TBL *qtbl = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, JQUANT_TBL);
    // A copy, not a pointer, because a later marker may redefine the same table slot while this
    // component still needs the old values.
    memcpy(qtbl, cinfo->quant_tables[qtblno], sizeof(JQUANT_TBL));
    compptr->quant_table = qtbl;
  }
}

BRISA_LOCAL void start_input_pass(j_decompress_ptr cinfo) {
  brisa_per_scan_setup(cinfo, cinfo->image_width, cinfo->image_height);
  latch_quant_tables(cinfo);
  cinfo->entropy->start_pass(cinfo);
  cinfo->coef->start_input_pass(cinfo);
  // Switched last, so if an earlier step raises an error, input has not yet been pointed at scan
  // data.
  cinfo->inputctl->consume_input = cinfo->coef->consume_data;
}

BRISA_LOCAL int consume_markers(j_decompress_ptr cinfo);

BRISA_LOCAL void finish_input_pass(j_decompress_ptr cinfo) { cinfo->inputctl->consume_input = consume_markers; }

BRISA_LOCAL int consume_markers(j_decompress_ptr cinfo) {
  my_input_controller *inputctl = controller(cinfo);
  // Once the end is reached, further calls return at once without touching the marker reader.
  if (inputctl->pub.eoi_reached) return JPEG_REACHED_EOI;
  int val = cinfo->marker->read_markers(cinfo);
  switch (val) {
    case JPEG_REACHED_SOS:
      // Every scan costs a pass over its components' blocks: a caller may bound what a file can demand.
      if (inputctl->scan_limit != 0 && (unsigned int)cinfo->input_scan_number > inputctl->scan_limit)
        ERREXIT(cinfo, JERR_EOI_EXPECTED);
      if (inputctl->inheaders) {
        initial_setup(cinfo);
        inputctl->inheaders = 0;
      } else {
        // The first scan was found to hold the whole image, so a second one is an error.
        if (!inputctl->pub.has_multiple_scans) ERREXIT(cinfo, JERR_EOI_EXPECTED);
        start_input_pass(cinfo);
      }
      break;
    case JPEG_REACHED_EOI:
      inputctl->pub.eoi_reached = 1;
      if (inputctl->inheaders) {
        // Reaching the end before any scan is an error only if a frame header was seen; a stream
        // holding just tables passes and returns JPEG_REACHED_EOI.
        if (cinfo->marker->saw_sof) ERREXIT(cinfo, JERR_SOF_NO_SOS);
      } else if (cinfo->output_scan_number > cinfo->input_scan_number) {
        // A request for a scan past the last one is lowered to it: asking for scan 5 of a file
        // with 3 becomes 3.
        cinfo->output_scan_number = cinfo->input_scan_number;
      }
      break;
    default: break;
  }
  return val;
}

// Leaves scan_limit alone, so a limit set once also applies to later images.
BRISA_LOCAL void reset_input_controller(j_decompress_ptr cinfo) {
  my_input_controller *inputctl = controller(cinfo);
  inputctl->pub.consume_input = consume_markers;
  inputctl->pub.has_multiple_scans = 0;
  inputctl->pub.eoi_reached = 0;
  inputctl->inheaders = 1;
  cinfo->err->reset_error_mgr((j_common_ptr)cinfo);
  cinfo->marker->reset_marker_reader(cinfo);
  cinfo->coef_bits = nullptr;
}

void jinit_input_controller(j_decompress_ptr cinfo) {
  // Taken from the permanent pool, because the controller has to outlive the single image that
  // JPOOL_IMAGE memory lasts for.
  my_input_controller *inputctl = BRISA_ALLOC_SMALL(cinfo, JPOOL_PERMANENT, my_input_controller);
  cinfo->inputctl = &inputctl->pub;
  inputctl->pub.consume_input = consume_markers;
  inputctl->pub.reset_input_controller = reset_input_controller;
  inputctl->pub.start_input_pass = start_input_pass;
  inputctl->pub.finish_input_pass = finish_input_pass;
  inputctl->pub.has_multiple_scans = 0;
  inputctl->pub.eoi_reached = 0;
  inputctl->inheaders = 1;
  inputctl->scan_limit = 0;
}

// Needs jinit_input_controller to have run, since it writes into that object. With a limit of 3,
// scan number 3 is accepted and number 4 raises the error.
void jpeg_set_scan_limit(j_decompress_ptr cinfo, unsigned int max_scans) { controller(cinfo)->scan_limit = max_scans; }
