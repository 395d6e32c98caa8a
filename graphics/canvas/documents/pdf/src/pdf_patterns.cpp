// Paint sources of a page as PDF objects: opaque linear and radial gradients as shading patterns over type 2
// and 3 functions, and surface patterns: the surface's image as an image XObject (with a soft mask for
// its alpha), drawn by a tiling pattern whose cell and step follow the pattern's extend.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gradient_stops.h"
#include "image_surface.h"
#include "meta_surface.h"
#include "pdf_surface.h"
#include "suite/checked.h"

namespace {

// The alpha of a fully covered pixel, which is also the value every byte of an alpha plane must
// have for the image to go out without a soft mask.
constexpr int kOpaque = 255;

// Swaps nibbles, then bit pairs, then single bits. 0x01 becomes 0x10, then 0x40, then 0x80. PDF
// reads one-bit samples from the high bit down, so split_image passes A1 rows through here.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = static_cast<uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

// Pixel planes of an image as PDF wants them: straight RGB, and one alpha byte per pixel (or bit, for A1).
struct image_planes {
  unsigned char *rgb = nullptr;
  // Stays null for RGB24, which has no alpha. emit_image tests this pointer before it considers a
  // soft mask.
  unsigned char *alpha = nullptr;
  // In bytes, not pixels: an A1 plane packs eight pixels to a byte and pads each row to a whole
  // byte.
  size_t alpha_size = 0;
  // Starts true and turns false at the first alpha byte below 255, so an image without an alpha
  // plane counts as opaque.
  bool opaque = true;
  // Frees both planes on whichever path emit_image leaves, including a split_image that failed
  // after one of the two allocations.
  ~image_planes() {
    std::free(rgb);
    std::free(alpha);
  }
};

// Expects one of the four formats emit_image lets through. The planes are packed with no stride
// padding, because a PDF image has no notion of a stride.
canvas_status_t split_image(const canvas_image_surface_t *image, image_planes &planes) {
  const size_t w = static_cast<size_t>(image->width), h = static_cast<size_t>(image->height);
  size_t pixels = 0, rgb_size = 0;
  // The products are checked before anything is allocated, so the index arithmetic in the loops
  // below cannot wrap.
  if (!suite::checked_mul(w, h, pixels) || !suite::checked_mul(pixels, size_t{3}, rgb_size))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const canvas_format_t format = image->format;
  const bool has_alpha = format != CANVAS_FORMAT_RGB24;
  // Rounds up to whole bytes: a row of 10 pixels takes (10 + 7) / 8 = 2 bytes.
  const size_t a1_row = (w + 7) / 8;
  if (has_alpha && !suite::checked_mul(format == CANVAS_FORMAT_A1 ? a1_row : w, h, planes.alpha_size))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // At least one byte is requested, since calloc may return null for a size of zero and that would
  // look like a failed allocation. The zero fill matters too: A8 and A1 never write the colour
  // plane, so they paint black through their mask.
  planes.rgb = static_cast<unsigned char *>(std::calloc(rgb_size != 0 ? rgb_size : 1, 1));
  if (has_alpha)
    planes.alpha = static_cast<unsigned char *>(std::calloc(planes.alpha_size != 0 ? planes.alpha_size : 1, 1));
  if (planes.rgb == nullptr || (has_alpha && planes.alpha == nullptr)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  for (size_t y = 0; y < h; ++y) {
    // Rows are found by the stride, which may be larger than the pixels of a row need.
    const unsigned char *row = image->data + y * static_cast<size_t>(image->stride);
    for (size_t x = 0; x < w; ++x) {
      unsigned char *rgb = planes.rgb + (y * w + x) * 3;
      if (format == CANVAS_FORMAT_ARGB32 || format == CANVAS_FORMAT_RGB24) {
        uint32_t pixel;
        // Copies the pixel as a native 32-bit word, so the shifts below pick out the channels
        // without depending on the alignment of the row.
        std::memcpy(&pixel, row + 4 * x, 4);
        // RGB24 leaves the top byte of its pixel unused, so that byte must not be read as alpha.
        uint32_t a = format == CANVAS_FORMAT_ARGB32 ? pixel >> 24 : kOpaque;
        uint32_t channel[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
        for (int c = 0; c < 3; ++c) {
          // Undo the premultiplication, rounding to nearest.
          uint32_t v = a == kOpaque ? channel[c] : a == 0 ? 0 : (channel[c] * 255 + a / 2) / a;
          // With alpha 128 a stored 64 gives (64 * 255 + 64) / 128 = 128. A channel larger than
          // its alpha is not valid premultiplied data and would pass 255, as 200 over 100 gives
          // 510, so it is clamped before the narrowing cast.
          rgb[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
        if (format == CANVAS_FORMAT_ARGB32) planes.alpha[y * w + x] = static_cast<unsigned char>(a);
      } else if (format == CANVAS_FORMAT_A8) {
        planes.alpha[y * w + x] = row[x];
      }
    }
    // One-bit alpha is copied by the byte, outside the pixel loop, so any padding bits at the end
    // of a row come along.
    if (format == CANVAS_FORMAT_A1)
      for (size_t i = 0; i < a1_row; ++i) planes.alpha[y * a1_row + i] = reverse_bits(row[i]);
  }
  // Stops at the first byte that is not 255. Padding bits of an A1 row take part: a solid row 10
  // pixels wide with clear padding ends in 0xc0, so its mask is kept, which costs space but does
  // not change the picture.
  if (has_alpha)
    for (size_t i = 0; i < planes.alpha_size && planes.opaque; ++i) planes.opaque = planes.alpha[i] == kOpaque;
  return CANVAS_STATUS_SUCCESS;
}

// Writes into the stream the caller has just opened, and closes it. A plane of 2.5 GiB goes out as
// pieces of 1, 1 and 0.5 GiB; a size of zero writes nothing and still closes the stream.
canvas_status_t write_stream(canvas_pdf_document_t *document, const unsigned char *data, size_t size) {
  // Planes can pass the 4 GiB a single write takes.
  constexpr size_t kPiece = 1u << 30;
  for (size_t done = 0; done < size; done += kPiece)
    _canvas_output_stream_write(document->output, data + done,
                                static_cast<unsigned int>(std::min(kPiece, size - done)));
  return _canvas_pdf_document_close_stream(document);
}

// Writes the soft mask first and the colour image second, because the image's dictionary has to
// name the mask's object number. On success image_res holds the colour image, the object a pattern
// should draw.
canvas_status_t emit_image(canvas_pdf_document_t *document, const canvas_image_surface_t *image,
                           canvas_pdf_resource_t *image_res) {
  if (image->format != CANVAS_FORMAT_ARGB32 && image->format != CANVAS_FORMAT_RGB24 &&
      image->format != CANVAS_FORMAT_A8 && image->format != CANVAS_FORMAT_A1)
    return _canvas_error(CANVAS_STATUS_INVALID_FORMAT);
  image_planes planes;
  canvas_status_t status = split_image(image, planes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t smask = {0};
  // A mask of nothing but 255 would have no effect, so an opaque image is written without one.
  if (planes.alpha != nullptr && !planes.opaque) {
    status = _canvas_pdf_document_open_stream(document, nullptr, true,
                                              "   /Type /XObject\n"
                                              "   /Subtype /Image\n"
                                              "   /Width %d\n"
                                              "   /Height %d\n"
                                              "   /ColorSpace /DeviceGray\n"
                                              "   /BitsPerComponent %d\n",
                                              image->width, image->height, image->format == CANVAS_FORMAT_A1 ? 1 : 8);
    // The number has to be taken while the mask's stream is the current one, because opening the
    // colour stream below replaces it.
    smask = document->pdf_stream.self;
    if (status == CANVAS_STATUS_SUCCESS) status = write_stream(document, planes.alpha, planes.alpha_size);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  char extra[32] = "";
  // The longest text, with a ten-digit id, is 25 characters and a terminator, so it fits in 32.
  // Without a mask the string stays empty and the dictionary gets no /SMask entry.
  if (smask.id != 0) std::snprintf(extra, sizeof extra, "   /SMask %u 0 R\n", smask.id);
  status = _canvas_pdf_document_open_stream(document, nullptr, true,
                                            "   /Type /XObject\n"
                                            "   /Subtype /Image\n"
                                            "   /Width %d\n"
                                            "   /Height %d\n"
                                            "   /ColorSpace /DeviceRGB\n"
                                            "   /BitsPerComponent 8\n"
                                            "%s",
                                            image->width, image->height, extra);
  *image_res = document->pdf_stream.self;
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The cast comes first so that the whole product is computed as size_t. It is the same product
  // split_image has already checked for overflow.
  return write_stream(document, planes.rgb, static_cast<size_t>(image->width) * image->height * 3);
}

// The tile's cell size and steps, and its drawing, by the pattern's extend.
canvas_status_t emit_tiling_pattern(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *entry,
                                    canvas_pdf_resource_t xobject, int w, int h, bool is_image) {
  // The document's height is used below to flip the page, so a recording must have put the page
  // size back before this runs.
  canvas_pdf_document_t *document = &surface->document;
  const canvas_pattern_t *pattern = &entry->pattern->base;
  // A pattern's matrix maps user space to pattern space. PDF wants the opposite direction, hence
  // the inverse; a matrix that has none ends the work here.
  canvas_matrix_t pattern_to_user = pattern->matrix;
  canvas_status_t status = canvas_matrix_invert(&pattern_to_user);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  int bbox_w = w, bbox_h = h;
  double x_step = w, y_step = h;
  // A reflected tile is a cell of two by two copies, so that the cell itself repeats without a
  // seam.
  if (pattern->extend == CANVAS_EXTEND_REFLECT) {
    bbox_w = 2 * w;
    bbox_h = 2 * h;
    x_step = bbox_w;
    y_step = bbox_h;
  } else if (pattern->extend != CANVAS_EXTEND_REPEAT) {
    // One copy only: a step past everything the page can show.
    double x1 = 0, y1 = 0, x2 = document->width, y2 = document->height;
    // Takes the page rectangle into pattern space, where the steps are measured. For a 600 by 800
    // page, an identity matrix and a 10 by 20 image, the step becomes 600 + 800 + 10 + 20 = 1430,
    // so the next copy falls off the page.
    _canvas_matrix_transform_bounding_box(&pattern->matrix, &x1, &y1, &x2, &y2, nullptr);
    x_step = y_step = std::ceil((x2 - x1) + (y2 - y1) + w + h);
  }
  // Tile space is y-up within the cell; the page is y-up with its origin at the bottom.
  canvas_matrix_t tile_flip, page_flip, m;
  canvas_matrix_init(&tile_flip, 1, 0, 0, -1, 0, h);
  canvas_matrix_init(&page_flip, 1, 0, 0, -1, 0, document->height);
  // The order is the path of a point: out of the y-up cell, through the pattern into user space,
  // and last into the y-up page. Swapping the factors would flip about the wrong origin.
  canvas_matrix_multiply(&m, &tile_flip, &pattern_to_user);
  canvas_matrix_multiply(&m, &m, &page_flip);

  // The pattern's object number was reserved earlier, for content that already refers to it, so
  // the stream is opened on that object and not on a new one.
  status = _canvas_pdf_document_open_stream(document, const_cast<canvas_pdf_resource_t *>(&entry->pattern_res), false,
                                            "   /PatternType 1\n"
                                            "   /BBox [0 0 %d %d]\n"
                                            "   /XStep %f\n"
                                            "   /YStep %f\n"
                                            "   /TilingType 1\n"
                                            "   /PaintType 1\n"
                                            "   /Matrix [ %f %f %f %f %f %f ]\n"
                                            "   /Resources << /XObject << /x%d %d 0 R >> >>\n",
                                            bbox_w, bbox_h, x_step, y_step, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0,
                                            xobject.id, xobject.id);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // An image fills the unit square, so it is scaled to the cell; a form is drawn at its own size.
  char tile[96];
  if (is_image) {
    // The image's or form's object number doubles as its resource name, matching the /XObject
    // entry in the dictionary above.
    std::snprintf(tile, sizeof tile, "q %d 0 0 %d 0 0 cm /x%u Do Q", w, h, xobject.id);
  } else {
    std::snprintf(tile, sizeof tile, "/x%u Do", xobject.id);
  }
  canvas_output_stream_t *out = document->output;
  if (pattern->extend == CANVAS_EXTEND_REFLECT) {
    // Each quadrant is clipped to its own w by h box, so that a drawing reaching past its extents
    // cannot spill into a neighbour.
    _canvas_output_stream_printf(out, "q 0 0 %d %d re W n %s Q\n", w, h, tile);
    // Mirrors x and moves the copy back into the cell: with w = 10, x becomes 20 - x, so 0 to 10
    // lands on 20 to 10 and the shared edge at 10 meets itself. The next two lines do the same for
    // y and for both axes.
    _canvas_output_stream_printf(out, "q -1 0 0 1 %d 0 cm 0 0 %d %d re W n %s Q\n", 2 * w, w, h, tile);
    _canvas_output_stream_printf(out, "q 1 0 0 -1 0 %d cm 0 0 %d %d re W n %s Q\n", 2 * h, w, h, tile);
    _canvas_output_stream_printf(out, "q -1 0 0 -1 %d %d cm 0 0 %d %d re W n %s Q\n", 2 * w, 2 * h, w, h, tile);
  } else {
    _canvas_output_stream_printf(out, " %s \n", tile);
  }
  return _canvas_pdf_document_close_stream(document);
}

// ---- gradients ----

canvas_status_t emit_linear_function(canvas_pdf_surface_t *surface, const canvas_color_stop_t &a,
                                     const canvas_color_stop_t &b, bool is_alpha, canvas_pdf_resource_t *function) {
  canvas_pdf_function_t key = {
      {0}, is_alpha, {a.color[0], a.color[1], a.color[2]}, {b.color[0], b.color[1], b.color[2]}};
  if (is_alpha) {
    key.from[0] = a.color[3];
    key.to[0] = b.color[3];
    // An alpha function has one component. The other two are cleared because the lookup compares
    // all three, and leftover colours would hide a match.
    key.from[1] = key.from[2] = key.to[1] = key.to[2] = 0;
  }
  for (int i = 0; i < _canvas_array_num_elements(&surface->functions); ++i) {
    const auto *known = static_cast<const canvas_pdf_function_t *>(_canvas_array_index(&surface->functions, i));
    // The comparison is by bytes, so values that differ in the last bit get a function of their
    // own. That costs an object and does not change the result.
    if (known->is_alpha == is_alpha && std::memcmp(known->from, key.from, sizeof key.from) == 0 &&
        std::memcmp(known->to, key.to, sizeof key.to) == 0) {
      *function = known->resource;
      return CANVAS_STATUS_SUCCESS;
    }
  }
  canvas_pdf_document_t *document = &surface->document;
  *function = _canvas_pdf_document_new_object(document);
  if (function->id == 0) return CANVAS_STATUS_NO_MEMORY;
  key.resource = *function;
  // The key is stored with its object number filled in, so a later gradient with the same pair can
  // refer to this object.
  canvas_status_t status = _canvas_array_append(&surface->functions, &key);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = document->output;
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /FunctionType 2\n   /Domain [ 0 1 ]\n", function->id);
  if (is_alpha) {
    _canvas_output_stream_printf(out, "   /C0 [ %f ]\n   /C1 [ %f ]\n", key.from[0], key.to[0]);
  } else {
    _canvas_output_stream_printf(out, "   /C0 [ %f %f %f ]\n   /C1 [ %f %f %f ]\n", key.from[0], key.from[1],
                                 key.from[2], key.to[0], key.to[1], key.to[2]);
  }
  _canvas_output_stream_printf(out, "   /N 1\n>>\nendobj\n");
  return _canvas_output_stream_get_status(out);
}

// One function over the stops' offsets: linear between each neighbouring pair.
canvas_status_t emit_color_function(canvas_pdf_surface_t *surface, const canvas_color_stop_t *stops, unsigned int n,
                                    bool is_alpha, canvas_pdf_resource_t *function) {
  canvas_pdf_document_t *document = &surface->document;
  // Two stops need no stitching. The result then has the domain 0 to 1 whatever the offsets are,
  // and emit_gradient sets the shading's domain to suit.
  if (n == 2) return emit_linear_function(surface, stops[0], stops[1], is_alpha, function);
  size_t bytes = 0;
  if (!suite::checked_mul(size_t{n} - 1, sizeof(canvas_pdf_resource_t), bytes))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *pieces = static_cast<canvas_pdf_resource_t *>(std::malloc(bytes));
  if (pieces == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // The pieces are written before the stitching function takes its number, because one PDF object
  // cannot be defined inside another.
  for (unsigned int i = 0; i + 1 < n && status == CANVAS_STATUS_SUCCESS; ++i)
    status = emit_linear_function(surface, stops[i], stops[i + 1], is_alpha, &pieces[i]);
  if (status == CANVAS_STATUS_SUCCESS) {
    *function = _canvas_pdf_document_new_object(document);
    if (function->id == 0) status = CANVAS_STATUS_NO_MEMORY;
  }
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_output_stream_t *out = document->output;
    // A type 3 function of k pieces needs k - 1 bounds and k encode pairs. Stops at 0, 0.25 and 1
    // give two functions, /Bounds [ 0.25 ] and /Encode [ 0 1 0 1 ], so each piece is run over its
    // full 0 to 1.
    _canvas_output_stream_printf(out, "%d 0 obj\n<< /FunctionType 3\n   /Domain [ %f %f ]\n", function->id,
                                 stops[0].offset, stops[n - 1].offset);
    _canvas_output_stream_printf(out, "   /Functions [ ");
    for (unsigned int i = 0; i + 1 < n; ++i) _canvas_output_stream_printf(out, "%d 0 R ", pieces[i].id);
    _canvas_output_stream_printf(out, "]\n   /Bounds [ ");
    for (unsigned int i = 1; i + 1 < n; ++i) _canvas_output_stream_printf(out, "%f ", stops[i].offset);
    _canvas_output_stream_printf(out, "]\n   /Encode [ ");
    for (unsigned int i = 0; i + 1 < n; ++i) _canvas_output_stream_printf(out, "0 1 ");
    _canvas_output_stream_printf(out, "]\n>>\nendobj\n");
    status = _canvas_output_stream_get_status(out);
  }
  std::free(pieces);
  return status;
}

// The function repeated once per unit interval of [begin, end), mirrored in odd intervals for reflect.
canvas_status_t emit_repeating_function(canvas_pdf_document_t *document, bool reflect, int begin, int end,
                                        canvas_pdf_resource_t *function) {
  // Kept before the next line overwrites it; the loop below refers to this inner function once per
  // interval.
  canvas_pdf_resource_t wrapped = *function;
  *function = _canvas_pdf_document_new_object(document);
  if (function->id == 0) return CANVAS_STATUS_NO_MEMORY;
  canvas_output_stream_t *out = document->output;
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /FunctionType 3\n   /Domain [ %d %d ]\n", function->id, begin, end);
  _canvas_output_stream_printf(out, "   /Functions [ ");
  for (int i = begin; i < end; ++i) _canvas_output_stream_printf(out, "%d 0 R ", wrapped.id);
  _canvas_output_stream_printf(out, "]\n   /Bounds [ ");
  for (int i = begin + 1; i < end; ++i) _canvas_output_stream_printf(out, "%d ", i);
  _canvas_output_stream_printf(out, "]\n   /Encode [ ");
  // An encode of 1 0 runs the interval backwards. In C++ a negative odd number leaves a remainder
  // of -1, so the test is for non-zero and not for 1. From -2 to 2 with reflect, the pairs are 0
  // 1, 1 0, 0 1 and 1 0.
  for (int i = begin; i < end; ++i) _canvas_output_stream_printf(out, reflect && (i % 2) != 0 ? "1 0 " : "0 1 ");
  _canvas_output_stream_printf(out, "]\n>>\nendobj\n");
  return _canvas_output_stream_get_status(out);
}

// Where a gradient's shading runs: its coordinates, domain and extend, in pattern space.
struct shading_geometry {
  bool radial;
  // Linear gradients use the first four, as x1 y1 x2 y2. Radial ones use all six, as x1 y1 r1 x2
  // y2 r2.
  double coords[6];
  double first, last;  // the domain (linear only)
  bool extend;
  canvas_matrix_t pattern_to_pdf;
};

// Serves both twins of a gradient: DeviceRGB with the colour function and DeviceGray with the
// alpha function. The function must yield as many components as the colour space has.
canvas_status_t emit_shading_pattern(canvas_pdf_document_t *document, canvas_pdf_resource_t pattern,
                                     const shading_geometry &g, const char *color_space,
                                     canvas_pdf_resource_t function) {
  canvas_output_stream_t *out = document->output;
  const canvas_matrix_t &m = g.pattern_to_pdf;
  // The number was handed out before this point and other objects may have been written since, so
  // the document is told about the object again right before its body goes out.
  _canvas_pdf_document_update_object(document, pattern);
  _canvas_output_stream_printf(out,
                               "%d 0 obj\n"
                               "<< /Type /Pattern\n"
                               "   /PatternType 2\n"
                               "   /Matrix [ %f %f %f %f %f %f ]\n"
                               "   /Shading\n"
                               "      << /ShadingType %d\n"
                               "         /ColorSpace /%s\n",
                               pattern.id, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0, g.radial ? 3 : 2, color_space);
  // No /Domain is written for a radial shading, so PDF's default of 0 to 1 applies and g.first and
  // g.last are not read.
  if (g.radial) {
    _canvas_output_stream_printf(out, "         /Coords [ %f %f %f %f %f %f ]\n", g.coords[0], g.coords[1], g.coords[2],
                                 g.coords[3], g.coords[4], g.coords[5]);
  } else {
    _canvas_output_stream_printf(out, "         /Coords [ %f %f %f %f ]\n         /Domain [ %f %f ]\n", g.coords[0],
                                 g.coords[1], g.coords[2], g.coords[3], g.first, g.last);
  }
  _canvas_output_stream_printf(out, "         /Function %d 0 R\n", function.id);
  _canvas_output_stream_printf(out,
                               g.extend ? "         /Extend [ true true ]\n" : "         /Extend [ false false ]\n");
  _canvas_output_stream_printf(out, "      >>\n>>\nendobj\n");
  return _canvas_output_stream_get_status(out);
}

// The alpha of a translucent gradient as a luminosity soft mask: a form painting the gradient's grey twin
// over the page, the mask over it, and at `gstate` the graphics state that applies it.
canvas_status_t emit_transparency_group(canvas_pdf_surface_t *surface, canvas_pdf_resource_t gstate,
                                        canvas_pdf_resource_t gray_pattern) {
  canvas_pdf_document_t *document = &surface->document;
  // The form covers the whole page, and its group is in DeviceGray, so the grey that the pattern
  // paints is the luminosity the mask reads. A stop with alpha 0.5 paints mid grey and lets half
  // of the colour through.
  canvas_status_t status = _canvas_pdf_document_open_stream(document, nullptr, document->compress_content,
                                                            "   /Type /XObject\n"
                                                            "   /Subtype /Form\n"
                                                            "   /FormType 1\n"
                                                            "   /BBox [ 0 0 %f %f ]\n"
                                                            "   /Resources\n"
                                                            "      << /ExtGState\n"
                                                            "            << /a0 << /ca 1 /CA 1 >>"
                                                            "      >>\n"
                                                            "         /Pattern\n"
                                                            "            << /p%d %d 0 R >>\n"
                                                            "      >>\n"
                                                            "   /Group\n"
                                                            "      << /Type /Group\n"
                                                            "         /S /Transparency\n"
                                                            "         /CS /DeviceGray\n"
                                                            "      >>\n",
                                                            document->width, document->height, gray_pattern.id,
                                                            gray_pattern.id);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Taken while the form's stream is open, since the mask object below has to refer to it.
  canvas_pdf_resource_t form = document->pdf_stream.self;
  _canvas_output_stream_printf(document->output, "q\n/a0 gs\n/Pattern cs /p%d scn\n0 0 %f %f re\nf\nQ\n",
                               gray_pattern.id, document->width, document->height);
  status = _canvas_pdf_document_close_stream(document);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_pdf_resource_t mask = _canvas_pdf_document_new_object(document);
  if (mask.id == 0) return CANVAS_STATUS_NO_MEMORY;
  canvas_output_stream_t *out = document->output;
  _canvas_output_stream_printf(out, "%d 0 obj\n<< /Type /Mask\n   /S /Luminosity\n   /G %d 0 R\n>>\nendobj\n", mask.id,
                               form.id);
  // The page's content already selects this graphics state by number, so that reserved object is
  // filled in here. Its constant alphas stay at 1 because the mask carries all the translucency.
  _canvas_pdf_document_update_object(document, gstate);
  _canvas_output_stream_printf(
      out,
      "%d 0 obj\n<< /Type /ExtGState\n   /SMask %d 0 R\n   /ca 1\n   /CA 1\n   /AIS false\n>>\n"
      "endobj\n",
      gstate.id, mask.id);
  return _canvas_output_stream_get_status(out);
}

// Fills in the objects reserved in the entry: the colour shading at pattern_res and, if gstate_res
// is set, the soft mask that goes with it.
canvas_status_t emit_gradient(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *entry) {
  canvas_pdf_document_t *document = &surface->document;
  const auto *gradient = reinterpret_cast<const canvas_gradient_pattern_t *>(&entry->pattern->base);
  const int extend = gradient->base.extend;
  const bool repeats = extend == CANVAS_EXTEND_REPEAT || extend == CANVAS_EXTEND_REFLECT;
  shading_geometry g = {};
  g.pattern_to_pdf = gradient->base.matrix;
  canvas_status_t status = canvas_matrix_invert(&g.pattern_to_pdf);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_matrix_multiply(&g.pattern_to_pdf, &g.pattern_to_pdf, &surface->canvas_to_pdf);
  // Only pad asks PDF to continue the end colours. A repeating linear gradient gets its copies
  // from extra intervals instead, and with no extend nothing is painted outside the shading.
  g.extend = extend == CANVAS_EXTEND_PAD;
  g.radial = gradient->base.type == CANVAS_PATTERN_TYPE_RADIAL;

  int begin = 0, end = 1;
  if (g.radial) {
    const auto *radial = reinterpret_cast<const canvas_radial_pattern_t *>(gradient);
    const canvas_fixed_t values[6] = {radial->c1.x, radial->c1.y, radial->r1, radial->c2.x, radial->c2.y, radial->r2};
    for (int i = 0; i < 6; ++i) g.coords[i] = _canvas_fixed_to_double(values[i]);
  } else {
    const auto *linear = reinterpret_cast<const canvas_linear_pattern_t *>(gradient);
    double x1 = _canvas_fixed_to_double(linear->p1.x), y1 = _canvas_fixed_to_double(linear->p1.y);
    double x2 = _canvas_fixed_to_double(linear->p2.x), y2 = _canvas_fixed_to_double(linear->p2.y);
    // By default the shading runs from the first stop to the last. With a vector from 0 to 100 and
    // stops at 0.25, 0.5 and 0.75, the coordinates become 25 to 75 and the domain 0.25 to 0.75.
    g.first = gradient->stops[0].offset;
    g.last = gradient->stops[gradient->n_stops - 1].offset;
    if (repeats) {
      // Enough unit intervals either side of the vector to cover the page.
      double ax = x1, ay = y1, bx = x2, by = y2;
      // The vector is measured on the page, after the pattern's scaling, because the page size it
      // is divided into is in those units.
      canvas_matrix_transform_point(&g.pattern_to_pdf, &ax, &ay);
      canvas_matrix_transform_point(&g.pattern_to_pdf, &bx, &by);
      double dx = std::fabs(bx - ax), dy = std::fabs(by - ay);
      // A vector 100 units wide on a page 600 wide needs 6 intervals. A component near zero is
      // left out, since dividing by it would give a huge count, and the larger of the two counts
      // wins.
      int nx = dx > 1e-6 ? static_cast<int>(std::ceil(document->width / dx)) : 0;
      int ny = dy > 1e-6 ? static_cast<int>(std::ceil(document->height / dy)) : 0;
      end = nx > ny ? nx : ny;
      // The same count goes to both sides, because the vector may lie anywhere on the page. A
      // count of 6 gives the domain -6 to 6 and moves the coordinates six vector lengths either
      // way.
      begin = -end;
      g.first = begin;
      g.last = end;
    }
    g.coords[0] = x1 + (x2 - x1) * g.first;
    g.coords[1] = y1 + (y2 - y1) * g.first;
    g.coords[2] = x1 + (x2 - x1) * g.last;
    g.coords[3] = y1 + (y2 - y1) * g.last;
    // This has to follow the coordinates, which still need the real offsets. A two-stop function
    // runs from 0 to 1, so the domain changes while the end points stay at the stops.
    if (!repeats && gradient->n_stops == 2) {
      g.first = 0;
      g.last = 1;
    }
  }

  canvas_color_stop_t *stops = nullptr;
  unsigned int n = 0;
  // The prepared stops belong to this function and are freed below once both functions have been
  // written from them, on success or failure.
  status = _canvas_gradient_prepare_stops(gradient, &stops, &n);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A reserved graphics state is the sign that the gradient needs a soft mask; an opaque one has
  // no such object.
  const bool translucent = entry->gstate_res.id != 0;
  canvas_pdf_resource_t color = {0}, alpha = {0};
  status = emit_color_function(surface, stops, n, false, &color);
  if (status == CANVAS_STATUS_SUCCESS && translucent) status = emit_color_function(surface, stops, n, true, &alpha);
  std::free(stops);
  const bool reflect = extend == CANVAS_EXTEND_REFLECT;
  if (status == CANVAS_STATUS_SUCCESS && repeats && !g.radial) {
    // Colour and alpha are wrapped over the same intervals, so that the mask stays in step with
    // the colours.
    status = emit_repeating_function(document, reflect, begin, end, &color);
    if (status == CANVAS_STATUS_SUCCESS && translucent)
      status = emit_repeating_function(document, reflect, begin, end, &alpha);
  }
  if (status == CANVAS_STATUS_SUCCESS)
    status = emit_shading_pattern(document, entry->pattern_res, g, "DeviceRGB", color);
  if (status != CANVAS_STATUS_SUCCESS || !translucent) return status;
  canvas_pdf_resource_t gray = _canvas_pdf_document_new_object(document);
  if (gray.id == 0) return CANVAS_STATUS_NO_MEMORY;
  // The same geometry is used as for the colour shading, which lines each alpha up with its
  // colour.
  status = emit_shading_pattern(document, gray, g, "DeviceGray", alpha);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return emit_transparency_group(surface, entry->gstate_res, gray);
}

// A recording as a form XObject of its extents: its native commands replayed onto this surface.
canvas_status_t emit_recording(canvas_pdf_surface_t *surface, canvas_surface_t *recording, canvas_pdf_resource_t *form,
                               int *w, int *h) {
  // This runs before any state is changed, so failing here leaves the surface as it was.
  canvas_rectangle_int_t extents;
  canvas_int_status_t got = _canvas_surface_get_extents(recording, &extents);
  if (got != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(got);
  canvas_pdf_document_t *document = &surface->document;
  const double old_width = document->width, old_height = document->height;
  const canvas_paginated_mode_t old_mode = surface->paginated_mode;
  *w = static_cast<int>(extents.width);
  *h = static_cast<int>(extents.height);
  // The form is drawn as if it were a small page, so the surface takes on its size for the replay.
  // Size and mode are put back at the end.
  _canvas_pdf_surface_set_size_internal(surface, *w, *h);
  surface->paginated_mode = CANVAS_PAGINATED_MODE_NATIVE;
  // The form should list just the resources it uses itself. The cleared set is not put back
  // afterwards, so a caller must not count on the earlier contents.
  _canvas_pdf_group_resources_clear(&document->resources);
  // A new content stream starts with PDF's default colour, so the colour remembered from the
  // previous stream must not suppress the first colour operator.
  surface->current_color_valid = false;
  canvas_status_t status = _canvas_pdf_document_open_content_stream(document, true);
  *form = document->content;
  if (status == CANVAS_STATUS_SUCCESS && recording->content == CANVAS_CONTENT_COLOR) {
    // A recording without alpha is opaque everywhere it covers.
    int alpha = _canvas_pdf_document_add_alpha(document, 1.0);
    if (alpha < 0) status = CANVAS_STATUS_NO_MEMORY;
    else _canvas_output_stream_printf(document->output, "q /a%d gs 0 0 0 rg 0 0 %d %d re f Q\n", alpha, *w, *h);
  }
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_meta_surface_replay_region(recording, &surface->base, CANVAS_REPLAY_REGION_NATIVE);
  // The analysis made every command native or left it to the page's fallback images.
  assert(status != static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED));
  // Closed even after a failed replay, so that the stream does not stay open and the size and mode
  // below are restored. The earlier error takes precedence over one from closing.
  canvas_status_t closed = _canvas_pdf_document_close_content_stream(document);
  if (status == CANVAS_STATUS_SUCCESS) status = closed;
  surface->current_color_valid = false;
  // emit_tiling_pattern reads the document's width and height next and needs those of the page,
  // not those of the form.
  _canvas_pdf_surface_set_size_internal(surface, old_width, old_height);
  surface->paginated_mode = old_mode;
  return status;
}

}  // namespace

// Writes the objects behind one pattern entry. Any type other than a surface is read as a
// gradient, so solid colours must not be passed in.
canvas_status_t _canvas_pdf_surface_emit_pattern(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *entry) {
  if (entry->pattern->base.type != CANVAS_PATTERN_TYPE_SURFACE) return emit_gradient(surface, entry);
  canvas_surface_t *source = entry->pattern->surface.surface;
  // A recording is replayed as drawing commands in a form, so it keeps its vectors; other surfaces
  // are turned into pixels.
  if (_canvas_surface_is_meta(source)) {
    canvas_pdf_resource_t form = {0};
    int w = 0, h = 0;
    canvas_status_t status = emit_recording(surface, source, &form, &w, &h);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    return emit_tiling_pattern(surface, entry, form, w, h, false);
  }
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t acquired = _canvas_surface_acquire_source_image(source, &image, &extra);
  if (acquired != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(acquired);
  // The image handed over can carry an error of its own, which is checked before its pixels are
  // read.
  canvas_status_t status = canvas_surface_status(&image->base);
  canvas_pdf_resource_t image_res = {0};
  if (status == CANVAS_STATUS_SUCCESS) status = emit_image(&surface->document, image, &image_res);
  if (status == CANVAS_STATUS_SUCCESS)
    status = emit_tiling_pattern(surface, entry, image_res, image->width, image->height, true);
  // Every path after a successful acquire reaches this line, and it comes after the last use of
  // the image's size and pixels.
  _canvas_surface_release_source_image(source, image, extra);
  return status;
}
