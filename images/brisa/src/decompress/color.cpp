/* Output colour conversion: YCbCr to RGB and YCCK to CMYK with the JFIF equations in 16-bit fixed point,
 * grayscale to RGB, interleaving when the spaces agree, and the luma plane alone for grayscale output. */
#include "color_tables.h"
#include "kernels.h"

// Converts rows of separate component planes into the pixel layout the application asked for.
// jinit_color_deconverter checks the component count against the file's colour space, then
// installs one row converter for the output space or raises an error. The converters share a
// calling form: they take planes and a starting row, and write num_rows rows of output_width
// pixels. Lookup tables are built during initialisation for YCCK input, while YCbCr to RGB goes
// through a kernel from brisa_kernels.
typedef struct {
  struct jpeg_color_deconverter pub;
  ycc_tables tables;
} my_color_deconverter;

void brisa_build_ycc_tables(j_decompress_ptr cinfo, ycc_tables *t) {
  t->Cr_r = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int, 256);
  t->Cb_b = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int, 256);
  t->Cr_g = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int32_t, 256);
  t->Cb_g = BRISA_ALLOC_ARRAY(cinfo, JPOOL_IMAGE, int32_t, 256);
  for (int i = 0; i < 256; i++) {
    // Chroma is stored with an offset, so 128 means no colour and x runs from -128 to 127.
    int32_t x = i - CENTERJSAMPLE;
    // Adding 32768, one half in 16-bit fixed point, rounds to nearest. For i = 255, x is 127 and
    // the result is 178, from 1.402 * 127 = 178.05.
    t->Cr_r[i] = (int)((91881 * x + 32768) >> 16);
    t->Cb_b[i] = (int)((116130 * x + 32768) >> 16);
    // The green parts stay unshifted because they are summed first; the rounding half sits in Cb_g
    // alone, so it is counted once per pixel.
    t->Cr_g[i] = -46802 * x;
    t->Cb_g[i] = -22554 * x + 32768;
  }
}

BRISA_LOCAL void ycc_rgb_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                                 JSAMPARRAY output_buf, int num_rows) {
  // The kernel is looked up once per call and handles a full row at a time.
  brisa_ycc_rgb_row convert = brisa_kernels->ycc_rgb;
  for (int row = 0; row < num_rows; row++, input_row++)
    convert(input_buf[0][input_row], input_buf[1][input_row], input_buf[2][input_row], output_buf[row],
            cinfo->output_width);
}

BRISA_LOCAL void ycck_cmyk_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                                   JSAMPARRAY output_buf, int num_rows) {
  my_color_deconverter *cc = (my_color_deconverter *)cinfo->cconvert;
  const JSAMPLE *range = cinfo->sample_range_limit;
  const ycc_tables *t = &cc->tables;
  JDIMENSION num_cols = cinfo->output_width;
  while (--num_rows >= 0) {
    const JSAMPLE *y = input_buf[0][input_row];
    const JSAMPLE *cb = input_buf[1][input_row];
    const JSAMPLE *cr = input_buf[2][input_row];
    const JSAMPLE *k = input_buf[3][input_row];
    input_row++;
    JSAMPROW out = *output_buf++;
    for (JDIMENSION col = 0; col < num_cols; col++) {
      int luma = y[col], b = cb[col], r = cr[col];
      // Computes RGB and inverts it to get CMY. The index can leave 0 to 255, down to -225 or up
      // to 482 for the blue term, so the range table must cover both sides to clamp it.
      out[0] = range[MAXJSAMPLE - (luma + t->Cr_r[r])];
      out[1] = range[MAXJSAMPLE - (luma + (int)((t->Cb_g[b] + t->Cr_g[r]) >> 16))];
      out[2] = range[MAXJSAMPLE - (luma + t->Cb_b[b])];
      // K is not part of the YCC transform and is copied unchanged.
      out[3] = k[col];
      out += 4;
    }
  }
}

BRISA_LOCAL void gray_rgb_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                                  JSAMPARRAY output_buf, int num_rows) {
  JDIMENSION num_cols = cinfo->output_width;
  while (--num_rows >= 0) {
    const JSAMPLE *in = input_buf[0][input_row++];
    JSAMPROW out = *output_buf++;
    for (JDIMENSION col = 0; col < num_cols; col++) {
      out[0] = out[1] = out[2] = in[col];
      out += 3;
    }
  }
}

BRISA_LOCAL void null_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                              int num_rows) {
  int num_components = cinfo->num_components;
  JDIMENSION num_cols = cinfo->output_width;
  while (--num_rows >= 0) {
    for (int ci = 0; ci < num_components; ci++) {
      const JSAMPLE *in = input_buf[ci][input_row];
      // Fills one component at a time, stepping by the pixel size: with three components, plane 1
      // lands on bytes 1, 4, 7 and so on.
      JSAMPROW out = output_buf[0] + ci;
      for (JDIMENSION col = 0; col < num_cols; col++) {
        *out = in[col];
        out += num_components;
      }
    }
    output_buf++;
    input_row++;
  }
}

BRISA_LOCAL void grayscale_convert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row,
                                   JSAMPARRAY output_buf, int num_rows) {
  jcopy_sample_rows(input_buf[0], (int)input_row, output_buf, 0, num_rows, cinfo->output_width);
}

// Nothing to prepare per pass, as the converters keep no state between rows.
BRISA_LOCAL void start_pass_dcolor(j_decompress_ptr) {}

void jinit_color_deconverter(j_decompress_ptr cinfo) {
  my_color_deconverter *cc = BRISA_ALLOC_SMALL(cinfo, JPOOL_IMAGE, my_color_deconverter);
  memset(cc, 0, sizeof(*cc));
  cinfo->cconvert = &cc->pub;
  cc->pub.start_pass = start_pass_dcolor;

  // The converters index planes by fixed numbers, up to input_buf[3] for YCCK, so a mismatched
  // component count must be stopped here. ERREXIT does not return.
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      if (cinfo->num_components != 1) ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
      break;
    case JCS_RGB:
    case JCS_YCbCr:
      if (cinfo->num_components != 3) ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      if (cinfo->num_components != 4) ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
      break;
    default:
      if (cinfo->num_components < 1) ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
      break;
  }

  switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_components = 1;
      if (cinfo->jpeg_color_space == JCS_GRAYSCALE || cinfo->jpeg_color_space == JCS_YCbCr) {
        // Y is already the grey value, so conversion is a plain row copy. Clearing
        // component_needed also makes the coefficient controller skip the inverse DCT for chroma,
        // though its blocks are still decoded.
        cc->pub.color_convert = grayscale_convert;
        // Only luma is used: the chroma components are neither transformed nor upsampled.
        for (int ci = 1; ci < cinfo->num_components; ci++) cinfo->comp_info[ci].component_needed = 0;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    case JCS_RGB:
      cinfo->out_color_components = 3;
      if (cinfo->jpeg_color_space == JCS_YCbCr) {
        cc->pub.color_convert = ycc_rgb_convert;
      } else if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
        cc->pub.color_convert = gray_rgb_convert;
      } else if (cinfo->jpeg_color_space == JCS_RGB) {
        cc->pub.color_convert = null_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    case JCS_CMYK:
      cinfo->out_color_components = 4;
      if (cinfo->jpeg_color_space == JCS_YCCK) {
        cc->pub.color_convert = ycck_cmyk_convert;
        // The only converter here that reads cc->tables; for the others the pointers stay null.
        brisa_build_ycc_tables(cinfo, &cc->tables);
      } else if (cinfo->jpeg_color_space == JCS_CMYK) {
        cc->pub.color_convert = null_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
    default:
      // Any other output space works only as a pass-through of the file's own space.
      if (cinfo->out_color_space == cinfo->jpeg_color_space) {
        cinfo->out_color_components = cinfo->num_components;
        cc->pub.color_convert = null_convert;
      } else {
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
      }
      break;
  }
  // With colour quantisation a pixel is a single colormap index, whatever the number of colour
  // components.
  cinfo->output_components = cinfo->quantize_colors ? 1 : cinfo->out_color_components;
}
