/* Input colour conversion: interleaved input pixels to separate planes in the file's colour space, with
 * the RGB-to-YCbCr equations in 16-bit fixed point through per-pass tables. */
#include "kernels.h"

// Turns rows of interleaved pixels into one plane per component. jinit_color_converter checks the
// pair of colour spaces once and installs a start_pass and a color_convert routine; a pair it has
// no routine for ends in an error. Conversions from RGB or CMYK to a luminance-based space install
// rgb_ycc_start, which must run before the first row because the table it builds is read without a
// null check. The other conversions only copy samples and need no preparation.
#define SCALEBITS 16
#define CBCR_OFFSET ((int32_t)CENTERJSAMPLE << SCALEBITS)
#define ONE_HALF ((int32_t)1 << (SCALEBITS - 1))
#define R_Y_OFF 0
#define G_Y_OFF (1 * 256)
#define B_Y_OFF (2 * 256)
#define R_CB_OFF (3 * 256)
#define G_CB_OFF (4 * 256)
#define B_CB_OFF (5 * 256)
// Both columns multiply by one half (32768 of 65536), so eight columns serve nine products.
#define R_CR_OFF B_CB_OFF
#define G_CR_OFF (6 * 256)
#define B_CR_OFF (7 * 256)
#define TABLE_SIZE (8 * 256)

typedef struct {
  struct jpeg_color_converter pub;
  int32_t *rgb_ycc_tab;
} my_color_converter;

// The table is allocated on the first pass and kept in the image pool; a later pass refills the
// same memory.
BRISA_LOCAL void rgb_ycc_start(j_compress_ptr cinfo) {
  my_color_converter *cc = (my_color_converter *)cinfo->cconvert;
  if (cc->rgb_ycc_tab == nullptr) cc->rgb_ycc_tab = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int32_t, TABLE_SIZE);
  int32_t *t = cc->rgb_ycc_tab;
  for (int32_t i = 0; i <= MAXJSAMPLE; i++) {
    // The three Y factors add up to 65536, so a grey pixel keeps its value exactly. The rounding
    // half sits in the B column alone and is therefore added once per sum.
    t[i + R_Y_OFF] = 19595 * i;
    t[i + G_Y_OFF] = 38470 * i;
    t[i + B_Y_OFF] = 7471 * i + ONE_HALF;
    // The factors of each chroma sum cancel out (-11059 - 21709 + 32768 = 0), which gives every
    // grey pixel the centre value. For pure blue, 32768 * 255 plus the offset and 32767 is
    // 16777215, which shifts down to 255; one unit more would give 256 and not fit a sample.
    t[i + R_CB_OFF] = -11059 * i;
    t[i + G_CB_OFF] = -21709 * i;
    // B to Cb and R to Cr share one column: the offset and a rounding half less one unit.
    t[i + B_CB_OFF] = 32768 * i + CBCR_OFFSET + ONE_HALF - 1;
    t[i + G_CR_OFF] = -27439 * i;
    t[i + B_CR_OFF] = -5329 * i;
  }
}

BRISA_LOCAL void rgb_ycc_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                                 JDIMENSION output_row, int num_rows) {
  // Looks up the row kernel once per call, then hands it one input row and the matching row of
  // each of the three planes.
  brisa_rgb_ycc_row convert = brisa_kernels->rgb_ycc;
  for (int row = 0; row < num_rows; row++, output_row++)
    convert(input_buf[row], output_buf[0][output_row], output_buf[1][output_row], output_buf[2][output_row],
            cinfo->image_width);
}

BRISA_LOCAL void rgb_gray_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                                  JDIMENSION output_row, int num_rows) {
  const int32_t *t = ((my_color_converter *)cinfo->cconvert)->rgb_ycc_tab;
  JDIMENSION num_cols = cinfo->image_width;
  while (--num_rows >= 0) {
    const JSAMPLE *in = *input_buf++;
    JSAMPROW y = output_buf[0][output_row++];
    for (JDIMENSION col = 0; col < num_cols; col++) {
      // Red alone (255, 0, 0) gives 19595 * 255 + 32768 = 5029493, which shifts down to 76.
      y[col] = (JSAMPLE)((t[in[0] + R_Y_OFF] + t[in[1] + G_Y_OFF] + t[in[2] + B_Y_OFF]) >> SCALEBITS);
      in += 3;
    }
  }
}

BRISA_LOCAL void cmyk_ycck_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                                   JDIMENSION output_row, int num_rows) {
  const int32_t *t = ((my_color_converter *)cinfo->cconvert)->rgb_ycc_tab;
  JDIMENSION num_cols = cinfo->image_width;
  while (--num_rows >= 0) {
    const JSAMPLE *in = *input_buf++;
    JSAMPROW y = output_buf[0][output_row], cb = output_buf[1][output_row], cr = output_buf[2][output_row],
             k = output_buf[3][output_row];
    output_row++;
    for (JDIMENSION col = 0; col < num_cols; col++) {
      // C, M and Y are complemented to R, G and B before the table is used, so no ink (0, 0, 0)
      // becomes 255, 255, 255 and Y = 255.
      int r = MAXJSAMPLE - in[0], g = MAXJSAMPLE - in[1], b = MAXJSAMPLE - in[2];
      // K passes through unchanged; it isn't complemented as the other three are.
      k[col] = in[3];
      in += 4;
      y[col] = (JSAMPLE)((t[r + R_Y_OFF] + t[g + G_Y_OFF] + t[b + B_Y_OFF]) >> SCALEBITS);
      cb[col] = (JSAMPLE)((t[r + R_CB_OFF] + t[g + G_CB_OFF] + t[b + B_CB_OFF]) >> SCALEBITS);
      cr[col] = (JSAMPLE)((t[r + R_CR_OFF] + t[g + G_CR_OFF] + t[b + B_CR_OFF]) >> SCALEBITS);
    }
  }
}

BRISA_LOCAL void grayscale_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf,
                                   JDIMENSION output_row, int num_rows) {
  JDIMENSION num_cols = cinfo->image_width;
  // Keeps the first sample of each pixel and skips the rest: the stride is 1 for greyscale input
  // and 3 for YCbCr, where the first sample already is Y.
  int instride = cinfo->input_components;
  while (--num_rows >= 0) {
    const JSAMPLE *in = *input_buf++;
    JSAMPROW out = output_buf[0][output_row++];
    for (JDIMENSION col = 0; col < num_cols; col++) {
      out[col] = *in;
      in += instride;
    }
  }
}

// Steps through the input by num_components, so it is right only when the input has exactly that
// many samples per pixel. The checks in jinit_color_converter ensure this before installing it.
BRISA_LOCAL void null_convert(j_compress_ptr cinfo, JSAMPARRAY input_buf, JSAMPIMAGE output_buf, JDIMENSION output_row,
                              int num_rows) {
  int nc = cinfo->num_components;
  JDIMENSION num_cols = cinfo->image_width;
  while (--num_rows >= 0) {
    for (int ci = 0; ci < nc; ci++) {
      const JSAMPLE *in = *input_buf + ci;
      JSAMPROW out = output_buf[ci][output_row];
      for (JDIMENSION col = 0; col < num_cols; col++) {
        out[col] = *in;
        in += nc;
      }
    }
    // Moves on only after all planes have been taken from the row, since each component reads the
    // same input row from its own offset.
    input_buf++;
    output_row++;
  }
}

BRISA_LOCAL void null_method(j_compress_ptr) {}

void jinit_color_converter(j_compress_ptr cinfo) {
  my_color_converter *cc = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_color_converter);
  memset(cc, 0, sizeof(*cc));
  cinfo->cconvert = &cc->pub;
  // The default for conversions without a table; the cases below replace it where one is needed.
  cc->pub.start_pass = null_method;

  // Checks the input sample count first, as the routines chosen below step through pixels by fixed
  // amounts or by component count.
  switch (cinfo->in_color_space) {
    case JCS_GRAYSCALE:
      if (cinfo->input_components != 1) ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      if (cinfo->input_components != 3) ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      if (cinfo->input_components != 4) ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);
      break;
    default:
      if (cinfo->input_components < 1) ERREXIT(cinfo, JERR_BAD_IN_COLORSPACE);
      break;
  }

  // Checks the component count of the file's colour space, which decides how many output planes
  // are filled.
  auto need = [&](int n) {
    if (cinfo->num_components != n) ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
  };
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      need(1);
      // YCbCr input needs no arithmetic here, because its luminance can be copied as it is.
      if (cinfo->in_color_space == JCS_GRAYSCALE || cinfo->in_color_space == JCS_YCbCr) {
        cc->pub.color_convert = grayscale_convert;
      } else if (cinfo->in_color_space == JCS_RGB) {
        cc->pub.start_pass = rgb_ycc_start;
        cc->pub.color_convert = rgb_gray_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    case JCS_RGB:
      need(3);
      if (cinfo->in_color_space != JCS_RGB) ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      cc->pub.color_convert = null_convert;
      break;
    case JCS_YCbCr:
      need(3);
      if (cinfo->in_color_space == JCS_RGB) {
        cc->pub.start_pass = rgb_ycc_start;
        cc->pub.color_convert = rgb_ycc_convert;
      } else if (cinfo->in_color_space == JCS_YCbCr) {
        cc->pub.color_convert = null_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    case JCS_CMYK:
      need(4);
      if (cinfo->in_color_space != JCS_CMYK) ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      cc->pub.color_convert = null_convert;
      break;
    case JCS_YCCK:
      need(4);
      if (cinfo->in_color_space == JCS_CMYK) {
        cc->pub.start_pass = rgb_ycc_start;
        cc->pub.color_convert = cmyk_ycck_convert;
      } else if (cinfo->in_color_space == JCS_YCCK) {
        cc->pub.color_convert = null_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    default:
      // Any other colour space is passed through only if it is the same on both sides with equal
      // component counts.
      if (cinfo->jpeg_color_space != cinfo->in_color_space || cinfo->num_components != cinfo->input_components)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      cc->pub.color_convert = null_convert;
      break;
  }
}
