// Surface patterns of a page as PDF objects: the surface's image as an image XObject (with a soft mask for
// its alpha), drawn by a tiling pattern whose cell and step follow the pattern's extend.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas-image-surface.h"
#include "canvas-pdf-surface.h"
#include "suite/checked.h"

namespace {

constexpr int kOpaque = 255;

// A1 rows keep the leftmost pixel in the lowest bit, while PDF reads samples from the highest bit
// down. Halves, pairs and single bits are swapped in turn: 0x01 becomes 0x10, then 0x40, then
// 0x80.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = static_cast<uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

// Pixel planes of an image as PDF wants them: straight RGB, and one alpha byte per pixel (or bit, for A1).
struct image_planes {
  unsigned char *rgb = nullptr;
  // Stays null for RGB24, which has no alpha.
  unsigned char *alpha = nullptr;
  size_t alpha_size = 0;
  // Turns false at the first alpha byte below 255; emit_image then writes a soft mask.
  bool opaque = true;
  // Frees the planes on the early error returns of split_image and emit_image too. A copy would
  // free them twice, so the struct is passed by reference.
  ~image_planes() {
    std::free(rgb);
    std::free(alpha);
  }
};

// Fills `planes` with tightly packed rows. The format must be one of the four that emit_image lets
// through. A8 and A1 images carry no colour, so their RGB plane keeps the zeros of calloc, which
// is black, and the shape lies in the alpha alone.
canvas_status_t split_image(const canvas_image_surface_t *image, image_planes &planes) {
  const size_t w = static_cast<size_t>(image->width), h = static_cast<size_t>(image->height);
  size_t pixels = 0, rgb_size = 0;
  // Products that overflow are reported as no memory, since such a plane could not be allocated
  // either.
  if (!suite::checked_mul(w, h, pixels) || !suite::checked_mul(pixels, size_t{3}, rgb_size))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const canvas_format_t format = image->format;
  const bool has_alpha = format != CANVAS_FORMAT_RGB24;
  // Mask rows start on a byte boundary, so the width is rounded up: 10 pixels take 2 bytes.
  const size_t a1_row = (w + 7) / 8;
  if (has_alpha && !suite::checked_mul(format == CANVAS_FORMAT_A1 ? a1_row : w, h, planes.alpha_size))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // At least one byte is asked for, because calloc may answer null for zero bytes and that would
  // look like a failure.
  planes.rgb = static_cast<unsigned char *>(std::calloc(rgb_size != 0 ? rgb_size : 1, 1));
  if (has_alpha)
    planes.alpha = static_cast<unsigned char *>(std::calloc(planes.alpha_size != 0 ? planes.alpha_size : 1, 1));
  if (planes.rgb == nullptr || (has_alpha && planes.alpha == nullptr)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  for (size_t y = 0; y < h; ++y) {
    // Source rows lie `stride` bytes apart, which can be more than the pixels take.
    const unsigned char *row = image->data + y * static_cast<size_t>(image->stride);
    for (size_t x = 0; x < w; ++x) {
      unsigned char *rgb = planes.rgb + (y * w + x) * 3;
      if (format == CANVAS_FORMAT_ARGB32 || format == CANVAS_FORMAT_RGB24) {
        uint32_t pixel;
        // Read as a 32-bit value in the machine's own byte order, so the shifts below find alpha
        // on top on any machine.
        std::memcpy(&pixel, row + 4 * x, 4);
        // The top byte of an RGB24 pixel is not alpha and is ignored.
        uint32_t a = format == CANVAS_FORMAT_ARGB32 ? pixel >> 24 : kOpaque;
        uint32_t channel[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
        // A channel of 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128. Alpha 0 is taken
        // apart to avoid dividing by zero.
        for (int c = 0; c < 3; ++c) {
          // Undo the premultiplication, rounding to nearest.
          uint32_t v = a == kOpaque ? channel[c] : a == 0 ? 0 : (channel[c] * 255 + a / 2) / a;
          // A channel larger than its alpha would pass the range: 200 under alpha 100 comes to 510
          // and is held at 255.
          rgb[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
        if (format == CANVAS_FORMAT_ARGB32) planes.alpha[y * w + x] = static_cast<unsigned char>(a);
      } else if (format == CANVAS_FORMAT_A8) {
        planes.alpha[y * w + x] = row[x];
      }
    }
    // A1 rows are copied by whole bytes after the pixel loop, which does nothing for this format.
    if (format == CANVAS_FORMAT_A1)
      for (size_t i = 0; i < a1_row; ++i) planes.alpha[y * a1_row + i] = reverse_bits(row[i]);
  }
  // For A1 a byte counts as opaque when all its eight bits are set. Unused bits at the end of a
  // row count too; zeros there merely bring a mask that shows the same picture.
  if (has_alpha)
    for (size_t i = 0; i < planes.alpha_size && planes.opaque; ++i) planes.opaque = planes.alpha[i] == kOpaque;
  return CANVAS_STATUS_SUCCESS;
}

// Writes the body of the stream that is open on the document and closes it, so each successful
// open is matched by one call here, even for zero bytes.
canvas_status_t write_stream(canvas_pdf_document_t *document, const unsigned char *data, size_t size) {
  // Planes can pass the 4 GiB a single write takes.
  constexpr size_t kPiece = 1u << 30;
  for (size_t done = 0; done < size; done += kPiece)
    _canvas_output_stream_write(document->output, data + done,
                                static_cast<unsigned int>(std::min(kPiece, size - done)));
  return _canvas_pdf_document_close_stream(document);
}

// Writes the soft mask, if one is needed, as an object of its own before the colour image, whose
// dictionary has to name the mask's number. The mask's stream is closed before the image's is
// opened.
canvas_status_t emit_image(canvas_pdf_document_t *document, const canvas_image_surface_t *image,
                           canvas_pdf_resource_t *image_res) {
  if (image->format != CANVAS_FORMAT_ARGB32 && image->format != CANVAS_FORMAT_RGB24 &&
      image->format != CANVAS_FORMAT_A8 && image->format != CANVAS_FORMAT_A1)
    return _canvas_error(CANVAS_STATUS_INVALID_FORMAT);
  image_planes planes;
  canvas_status_t status = split_image(image, planes);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // PDF gives no usable object the number 0, so an id of 0 means no mask.
  canvas_pdf_resource_t smask = {0};
  if (planes.alpha != nullptr && !planes.opaque) {
    status = _canvas_pdf_document_open_stream(document, nullptr, true,
                                              "   /Type /XObject\n"
                                              "   /Subtype /Image\n"
                                              "   /Width %d\n"
                                              "   /Height %d\n"
                                              "   /ColorSpace /DeviceGray\n"
                                              "   /BitsPerComponent %d\n",
                                              image->width, image->height, image->format == CANVAS_FORMAT_A1 ? 1 : 8);
    // Copied now, because document->pdf_stream describes the colour image once that stream is
    // opened.
    smask = document->pdf_stream.self;
    if (status == CANVAS_STATUS_SUCCESS) status = write_stream(document, planes.alpha, planes.alpha_size);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // Stays empty for an opaque image, leaving its dictionary without an /SMask entry. The entry
  // takes at most 25 characters even with a ten-digit number.
  char extra[32] = "";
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
  // The product fits in size_t: split_image has checked the same one.
  return write_stream(document, planes.rgb, static_cast<size_t>(image->width) * image->height * 3);
}

// The tile's cell size and steps, and its drawing, by the pattern's extend.
canvas_status_t emit_tiling_pattern(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *entry,
                                    canvas_pdf_resource_t image_res, int w, int h) {
  canvas_pdf_document_t *document = &surface->document;
  const canvas_pattern_t *pattern = &entry->pattern->base;
  // The pattern's matrix leads from the page to the pattern, while /Matrix needs the opposite way.
  // A matrix without an inverse ends the call with its error, before any pattern object is opened.
  canvas_matrix_t pattern_to_user = pattern->matrix;
  canvas_status_t status = canvas_matrix_invert(&pattern_to_user);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  int bbox_w = w, bbox_h = h;
  double x_step = w, y_step = h;
  // The cell holds the image and its three mirror images, so it is twice as wide and high, and
  // plain repetition of it gives the reflection.
  if (pattern->extend == CANVAS_EXTEND_REFLECT) {
    bbox_w = 2 * w;
    bbox_h = 2 * h;
    x_step = bbox_w;
    y_step = bbox_h;
  } else if (pattern->extend != CANVAS_EXTEND_REPEAT) {
    // One copy only: a step past everything the page can show.
    double x1 = 0, y1 = 0, x2 = document->width, y2 = document->height;
    // Carries the page into pattern space, where the steps are measured. With an identity matrix,
    // a 600 by 800 page and a 100 by 50 image, the step is 600 + 800 + 100 + 50 = 1550, so the
    // neighbouring copies fall outside the page.
    _canvas_matrix_transform_bounding_box(&pattern->matrix, &x1, &y1, &x2, &y2, nullptr);
    x_step = y_step = std::ceil((x2 - x1) + (y2 - y1) + w + h);
  }
  // Tile space is y-up within the cell; the page is y-up with its origin at the bottom.
  canvas_matrix_t tile_flip, page_flip, m;
  canvas_matrix_init(&tile_flip, 1, 0, 0, -1, 0, h);
  canvas_matrix_init(&page_flip, 1, 0, 0, -1, 0, document->height);
  // Applied in the order tile, pattern, page. With an identity pattern matrix, an image 50 high
  // and a page 800 high, the tile's y = 0 becomes 50 in the pattern and 750 on the page, and its y
  // = 50 becomes 800, the top edge.
  canvas_matrix_multiply(&m, &tile_flip, &pattern_to_user);
  canvas_matrix_multiply(&m, &m, &page_flip);

  // The object is written under the number the entry already holds, whereas the image streams pass
  // null and have theirs read back from pdf_stream.self.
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
                                            image_res.id, image_res.id);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  char tile[96];
  // An image XObject fills the unit square, so the matrix scales it to w by h. The name after the
  // slash must match the one in /Resources above; both are made from the image's object number.
  std::snprintf(tile, sizeof tile, "q %d 0 0 %d 0 0 cm /x%d Do Q", w, h, image_res.id);
  canvas_output_stream_t *out = document->output;
  if (pattern->extend == CANVAS_EXTEND_REFLECT) {
    // The upright copy sits at the cell's origin, where tile_flip expects it. Each copy is clipped
    // to its own quarter, and q and Q keep its matrix and clip from the next.
    _canvas_output_stream_printf(out, "q 0 0 %d %d re W n %s Q\n", w, h, tile);
    // Mirrors x to 2w - x: with w = 100 the right edge stays at 100 and the left edge moves to
    // 200, so equal edges meet at the seam. The next two lines do the same for y, then for both.
    _canvas_output_stream_printf(out, "q -1 0 0 1 %d 0 cm 0 0 %d %d re W n %s Q\n", 2 * w, w, h, tile);
    _canvas_output_stream_printf(out, "q 1 0 0 -1 0 %d cm 0 0 %d %d re W n %s Q\n", 2 * h, w, h, tile);
    _canvas_output_stream_printf(out, "q -1 0 0 -1 %d %d cm 0 0 %d %d re W n %s Q\n", 2 * w, 2 * h, w, h, tile);
  } else {
    _canvas_output_stream_printf(out, " %s \n", tile);
  }
  return _canvas_pdf_document_close_stream(document);
}

}  // namespace

// Writes the image first and the pattern after it, since the pattern's resources name the image's
// number. `entry` must hold a surface pattern, as its surface is read without a check.
canvas_status_t _canvas_pdf_surface_emit_pattern(canvas_pdf_surface_t *surface, const canvas_pdf_pattern_t *entry) {
  canvas_surface_t *source = entry->pattern->surface.surface;
  canvas_image_surface_t *image = nullptr;
  void *extra = nullptr;
  canvas_int_status_t acquired = _canvas_surface_acquire_source_image(source, &image, &extra);
  // Nothing was acquired on this path, so there is nothing to release.
  if (acquired != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(acquired);
  // The acquired image may itself be in error; then nothing is written, but it is still released
  // below.
  canvas_status_t status = canvas_surface_status(&image->base);
  canvas_pdf_resource_t image_res = {0};
  if (status == CANVAS_STATUS_SUCCESS) status = emit_image(&surface->document, image, &image_res);
  if (status == CANVAS_STATUS_SUCCESS)
    status = emit_tiling_pattern(surface, entry, image_res, image->width, image->height);
  // Reached whatever the status, so that each successful acquire has its release. The image's size
  // and pixels are not used after this.
  _canvas_surface_release_source_image(source, image, extra);
  return status;
}
