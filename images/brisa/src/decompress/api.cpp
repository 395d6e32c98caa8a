/* The decompressor record's public calls up to the header: create, destroy, abort, consuming input,
 * reading the header with the default output parameters it sets, and the two queries. */
#include "brisa_internal.h"

// Drives a decompressor from creation to the point where the header is known and output can be
// configured. global_state carries the progress: jpeg_consume_input moves it from START through
// INHEADER to READY, and jpeg_read_header wraps that step and translates its result. On reaching
// the first scan, default_decompress_parms fills in the output settings, so callers make their own
// changes after jpeg_read_header returns JPEG_HEADER_OK. A suspended source leaves the state in
// place, and the same call can be repeated.
void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, size_t structsize) {
  brisa_create_common((j_common_ptr)cinfo, version, structsize, sizeof(struct jpeg_decompress), 1);
  jinit_marker_reader(cinfo);
  jinit_input_controller(cinfo);
  cinfo->global_state = DSTATE_START;
}

void jpeg_destroy_decompress(j_decompress_ptr cinfo) { jpeg_destroy((j_common_ptr)cinfo); }

// Drops the current image but keeps the object, which can then read another one;
// jpeg_destroy_decompress ends its use.
void jpeg_abort_decompress(j_decompress_ptr cinfo) { jpeg_abort((j_common_ptr)cinfo); }

/* Guesses the colour space from the component count, the JFIF and Adobe markers and the ids. */
BRISA_LOCAL void default_decompress_parms(j_decompress_ptr cinfo) {
  switch (cinfo->num_components) {
    case 1:
      cinfo->jpeg_color_space = JCS_GRAYSCALE;
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case 3:
      // A JFIF marker settles the matter even if an Adobe marker is present, because JFIF
      // prescribes YCbCr.
      if (cinfo->saw_jfif_marker) {
        cinfo->jpeg_color_space = JCS_YCbCr;
      } else if (cinfo->saw_adobe_marker) {
        switch (cinfo->adobe_transform) {
          case 0: cinfo->jpeg_color_space = JCS_RGB; break;
          case 1: cinfo->jpeg_color_space = JCS_YCbCr; break;
          default:
            WARNMS1(cinfo, JWRN_ADOBE_XFORM, cinfo->adobe_transform);
            cinfo->jpeg_color_space = JCS_YCbCr;
            break;
        }
      } else {
        int cid0 = cinfo->comp_info[0].component_id;
        int cid1 = cinfo->comp_info[1].component_id;
        int cid2 = cinfo->comp_info[2].component_id;
        // With no marker the ids are the remaining clue: 1, 2, 3 means YCbCr, and 82, 71, 66 means
        // RGB. Anything else is traced and taken as YCbCr.
        if (cid0 == 1 && cid1 == 2 && cid2 == 3) {
          cinfo->jpeg_color_space = JCS_YCbCr;
        } else if (cid0 == 82 && cid1 == 71 && cid2 == 66) {
          cinfo->jpeg_color_space = JCS_RGB;
        } else {
          TRACEMS3(cinfo, 1, JTRC_UNKNOWN_IDS, cid0, cid1, cid2);
          cinfo->jpeg_color_space = JCS_YCbCr;
        }
      }
      // Output is RGB whichever of the two spaces the file uses.
      cinfo->out_color_space = JCS_RGB;
      break;
    case 4:
      if (cinfo->saw_adobe_marker) {
        switch (cinfo->adobe_transform) {
          case 0: cinfo->jpeg_color_space = JCS_CMYK; break;
          case 2: cinfo->jpeg_color_space = JCS_YCCK; break;
          default:
            WARNMS1(cinfo, JWRN_ADOBE_XFORM, cinfo->adobe_transform);
            cinfo->jpeg_color_space = JCS_YCCK;
            break;
        }
      } else {
        // Without an Adobe marker nothing signals YCCK, so the four components are taken as they
        // are.
        cinfo->jpeg_color_space = JCS_CMYK;
      }
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      // Two components, or more than four, get no colour interpretation.
      cinfo->jpeg_color_space = JCS_UNKNOWN;
      cinfo->out_color_space = JCS_UNKNOWN;
      break;
  }
  // 8/8 is full size; the denominator fits scaling in eighths.
  cinfo->scale_num = 8;
  cinfo->scale_denom = 8;
  cinfo->output_gamma = 1.0;
  cinfo->buffered_image = 0;
  cinfo->raw_data_out = 0;
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->fancy_upsampling = 1;
  cinfo->block_smoothing = 1;
  cinfo->quantize_colors = 0;
  cinfo->dither_mode = JDITHER_FS;
  cinfo->two_pass_quantize = 1;
  cinfo->desired_colors = 256;
  cinfo->colormap = nullptr;
  cinfo->enable_1pass_quant = 0;
  cinfo->enable_external_quant = 0;
  cinfo->enable_2pass_quant = 0;
}

int jpeg_consume_input(j_decompress_ptr cinfo) {
  int retcode = JPEG_SUSPENDED;
  switch (cinfo->global_state) {
    // Runs once per image. Moving to INHEADER before reading means a call repeated after
    // suspension resumes the header without initialising the source again.
    case DSTATE_START:
      cinfo->inputctl->reset_input_controller(cinfo);
      cinfo->src->init_source(cinfo);
      cinfo->global_state = DSTATE_INHEADER;
      [[fallthrough]];
    case DSTATE_INHEADER:
      retcode = cinfo->inputctl->consume_input(cinfo);
      if (retcode == JPEG_REACHED_SOS) {
        // Happens on the one transition to READY, so later calls do not overwrite settings the
        // application has changed.
        default_decompress_parms(cinfo);
        cinfo->global_state = DSTATE_READY;
      }
      break;
    // Reads nothing: input waits here until decompression is started.
    case DSTATE_READY: retcode = JPEG_REACHED_SOS; break;
    case DSTATE_PRELOAD:
    case DSTATE_PRESCAN:
    case DSTATE_SCANNING:
    case DSTATE_RAW_OK:
    case DSTATE_BUFIMAGE:
    case DSTATE_BUFPOST:
    case DSTATE_STOPPING: retcode = cinfo->inputctl->consume_input(cinfo); break;
    default: ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  }
  return retcode;
}

// Returns JPEG_SUSPENDED if the source ran out; INHEADER is accepted on entry so that the caller
// can simply try again.
int jpeg_read_header(j_decompress_ptr cinfo, int require_image) {
  if (cinfo->global_state != DSTATE_START && cinfo->global_state != DSTATE_INHEADER)
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  int retcode = jpeg_consume_input(cinfo);
  switch (retcode) {
    case JPEG_REACHED_SOS: return JPEG_HEADER_OK;
    case JPEG_REACHED_EOI:
      // The stream ended before any scan. That is an error if the caller needs an image; otherwise
      // the object is reset for the next stream.
      if (require_image) ERREXIT(cinfo, JERR_NO_IMAGE);
      // A tables-only datastream: its tables stay for abbreviated images that follow.
      jpeg_abort((j_common_ptr)cinfo);
      return JPEG_HEADER_TABLES_ONLY;
    default: return JPEG_SUSPENDED;
  }
}

int jpeg_input_complete(j_decompress_ptr cinfo) {
  if (cinfo->global_state < DSTATE_START || cinfo->global_state > DSTATE_STOPPING)
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  return cinfo->inputctl->eoi_reached;
}

// Needs at least READY, since the answer is not known until the first scan header has been read;
// jpeg_input_complete can be asked from START on.
int jpeg_has_multiple_scans(j_decompress_ptr cinfo) {
  if (cinfo->global_state < DSTATE_READY || cinfo->global_state > DSTATE_STOPPING)
    ERREXIT1(cinfo, JERR_BAD_STATE, cinfo->global_state);
  return cinfo->inputctl->has_multiple_scans;
}
