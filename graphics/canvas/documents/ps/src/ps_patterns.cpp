// Paint sources of PostScript drawing: solid colours as "g" or "rg" (translucent ones blended with the page
// colour, as PostScript has no transparency), gradients as level 3 shading patterns over stitched functions,
// images as "image" over LZW and ASCII85 data (with a one-bit mask as ImageType 3), recordings replayed in
// place, and repeated surfaces as tiling patterns whose paint procedure draws them.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "filters.h"
#include "gradient_stops.h"
#include "meta_surface.h"
#include "ps_surface.h"
#include "suite/checked.h"
#include "surface_draw.h"

namespace {

// Alpha is compared as a 16-bit value: 0xfeff (about 0.996) and below is blended, 0xff00 and above
// is written as if opaque.
constexpr uint16_t kMaxTranslucentAlpha = 0xfeff;
// string_array_write closes a string once its count passes this. The count includes the escaping
// backslashes and the line breaks inside the string, so it runs ahead of what the interpreter
// stores.
constexpr int kMaxStringBytes = 65533;  // PostScript strings hold at most 65535
// A line is broken once its count passes this, so at 72 bytes or, after an escape or a "~",
// slightly later.
constexpr int kMaxColumn = 71;
// A repeating gradient covers the page with this many periods at most either way.
constexpr double kMaxPeriods = 32767;

// White under a page with alpha, black under colour-only content.
void blend(const canvas_ps_surface_t *surface, double alpha, double color[3]) {
  // PostScript paint is opaque, so the result over the backdrop is computed here. Black at alpha
  // 0.5 gives 0 * 0.5 + 0.5 = 0.5 on a page with alpha, and stays 0 under colour-only content.
  const double backdrop = surface->content == CANVAS_CONTENT_COLOR_ALPHA ? 1 - alpha : 0;
  for (int c = 0; c < 3; ++c) color[c] = color[c] * alpha + backdrop;
}

// Writes the operator only and leaves current_color alone. The caller decides whether the colour
// may be remembered, and must have flushed pending text first, or that text would come out in the
// new colour.
void emit_solid(canvas_ps_surface_t *surface, const canvas_color_t &color) {
  double c[3] = {color.red, color.green, color.blue};
  if (color.alpha_short <= kMaxTranslucentAlpha) blend(surface, color.alpha, c);
  // Channels within 1e-5 of each other count as grey, and the red one stands for all three. The
  // test follows the blend, so it sees the values that are really written.
  if (std::fabs(c[0] - c[1]) < 1e-5 && std::fabs(c[0] - c[2]) < 1e-5) {
    _canvas_output_stream_printf(surface->stream, "%f g\n", c[0]);
  } else {
    _canvas_output_stream_printf(surface->stream, "%f %f %f rg\n", c[0], c[1], c[2]);
  }
}

// Alpha takes part because it changes the blended result. The page colour takes part in that
// result too but is not compared here, so code that switches the surface's content has to clear
// current_color_valid, as emit_recording does.
bool same_color(const canvas_color_t &a, const canvas_color_t &b) {
  return a.red_short == b.red_short && a.green_short == b.green_short && a.blue_short == b.blue_short &&
         a.alpha_short == b.alpha_short;
}

// PostScript wants the two x-column terms first, so yx comes before xy.
void emit_matrix(canvas_output_stream_t *out, const canvas_matrix_t &m) {
  _canvas_output_stream_printf(out, "[ %f %f %f %f %f %f ]\n", m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
}

// ---- ASCII85 data, optionally as an array of strings ----

// Writes into the surface's stream: inside strings with "(", ")" and "\" escaped, each string closed before
// it outgrows the PostScript limit; otherwise in lines of 72 columns. "~" is never parted from the byte
// after it, so the end mark "~>" stays whole.
struct string_array_stream {
  // Has to stay the first member: the callbacks receive a pointer to it and cast it back to the
  // whole struct.
  canvas_output_stream_t base;
  // Borrowed: closing this stream finishes the last string but leaves the output open.
  canvas_output_stream_t *output;
  bool use_strings;
  bool string_open;
  // Bytes put in the open string so far, restarted at 0 with each new string.
  int string_size;
  // Bytes on the current output line, the opening parenthesis and the escapes included.
  int column;
};

// The encoder may cut its writes anywhere, so the open string, its size and the column live in the
// struct and carry over from one call to the next.
canvas_status_t string_array_write(canvas_output_stream_t *base, const unsigned char *data, unsigned int length) {
  auto *s = reinterpret_cast<string_array_stream *>(base);
  // One input byte gives at most five: "(", "\\", itself, ")" and a line feed.
  constexpr unsigned int kBlock = 800;
  // Sized for the worst case of five output bytes for each input byte, 4,000 for a block of 800,
  // so the inner loop needs no bounds check.
  unsigned char buffer[5 * kBlock];
  for (unsigned int done = 0; done < length;) {
    const unsigned int n = std::min(kBlock, length - done);
    unsigned char *o = buffer;
    for (const unsigned char *p = data + done, *end = p + n; p < end; ++p) {
      const unsigned char c = *p;
      if (s->use_strings) {
        // A string is opened only when a byte arrives for it. Empty data therefore gives no
        // string, and closing a full string leaves no empty one behind at the end of the data.
        if (!s->string_open) {
          *o++ = '(';
          s->string_open = true;
          s->string_size = 0;
          ++s->column;
        }
        // All three characters belong to the ASCII85 alphabet, and inside a PostScript string they
        // would end it, nest it or start an escape.
        if (c == '(' || c == ')' || c == '\\') {
          *o++ = '\\';
          ++s->string_size;
          ++s->column;
        }
      }
      *o++ = c;
      ++s->string_size;
      ++s->column;
      // Skips both breaks below, so a string or line that is due to end does so after the next
      // byte instead.
      if (c == '~') continue;
      // The string limit is tested before the column, since closing a string ends the line as
      // well.
      if (s->use_strings && s->string_size > kMaxStringBytes) {
        *o++ = ')';
        *o++ = '\n';
        s->string_open = false;
        s->column = 0;
      } else if (s->column > kMaxColumn) {
        *o++ = '\n';
        *o++ = ' ';
        // Counts the space just written. It also keeps a continued line from beginning with "%",
        // an ASCII85 digit that could make the line look like a document structure comment.
        s->column = 1;
        // The line feed and the space lie inside the string and take up room there, though
        // ASCII85Decode skips them as white space.
        s->string_size += 2;
      }
    }
    // Each block goes out whole before the next begins, so the buffer never holds more than one
    // block.
    _canvas_output_stream_write(s->output, buffer, static_cast<unsigned int>(o - buffer));
    done += n;
  }
  return _canvas_output_stream_get_status(s->output);
}

// Ends the last string, which is still open unless the data stopped exactly where a full one was
// closed.
canvas_status_t string_array_close(canvas_output_stream_t *base) {
  auto *s = reinterpret_cast<string_array_stream *>(base);
  if (s->use_strings && s->string_open) _canvas_output_stream_write(s->output, ")\n", 2);
  return _canvas_output_stream_get_status(s->output);
}

// Chains two streams: the bytes go through the ASCII85 encoder into the string writer, and from
// there into surface->stream. With use_strings the caller writes the brackets of the array around
// the result.
canvas_status_t emit_base85_string(canvas_ps_surface_t *surface, const unsigned char *data, unsigned long length,
                                   bool use_strings) {
  // Zeroed so that it starts with no open string and column 0. It lives on the stack and is closed
  // below, not destroyed.
  string_array_stream strings = {};
  _canvas_output_stream_init(&strings.base, string_array_write, string_array_close);
  strings.output = surface->stream;
  strings.use_strings = use_strings;
  canvas_output_stream_t *base85 = _canvas_base85_stream_create(&strings.base);
  // A stream write takes an unsigned int length, while the data may be longer where long has 64
  // bits. 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB.
  constexpr unsigned long kPiece = 1ul << 30;
  for (unsigned long done = 0; done < length; done += kPiece)
    _canvas_output_stream_write(base85, data + done, static_cast<unsigned int>(std::min(kPiece, length - done)));
  // The encoder must end first: what it still holds, the end mark included, has to pass through
  // the string writer before the last string is closed. Both are ended even after an error, and
  // the first error is the one returned.
  canvas_status_t status = _canvas_output_stream_destroy(base85);
  canvas_status_t closed = _canvas_output_stream_close(&strings.base);
  return status != CANVAS_STATUS_SUCCESS ? status : closed;
}

// ---- images ----

// A copy of the image composited over the page colour, fully opaque, pixel for pixel: the image's device
// transform placed it on the page already and is no part of its pixels.
canvas_image_surface_t *flatten(canvas_ps_surface_t *surface, canvas_image_surface_t *image) {
  // The caller owns the result and must check its status. A failure is stored on the returned
  // surface, so there is a single place to look and a single surface to destroy.
  canvas_surface_t *opaque = canvas_image_surface_create(CANVAS_FORMAT_RGB24, image->width, image->height);
  canvas_context_t *cr = canvas_create(opaque);
  // The same backdrop rule as in blend: black under colour-only content, white otherwise.
  const double backdrop = surface->content == CANVAS_CONTENT_COLOR ? 0 : 1;
  canvas_set_source_rgb(cr, backdrop, backdrop, backdrop);
  canvas_paint(cr);
  canvas_status_t status = canvas_status(cr);
  canvas_destroy(cr);
  if (status == CANVAS_STATUS_SUCCESS) {
    // The image is painted through an internal pattern instead of the context, so that the device
    // transform of the image plays no part.
    canvas_surface_pattern_t pixels;
    _canvas_pattern_init_for_surface(&pixels, &image->base);
    status = _canvas_surface_paint(opaque, CANVAS_OPERATOR_OVER, &pixels.base);
    _canvas_pattern_fini(&pixels.base);
  }
  if (status != CANVAS_STATUS_SUCCESS) _canvas_surface_set_error(opaque, status);
  return reinterpret_cast<canvas_image_surface_t *>(opaque);
}

// The straight colour and the alpha of one pixel of the four formats.
void read_pixel(const canvas_image_surface_t *image, int x, int y, unsigned char rgb[3], unsigned char *alpha) {
  // Multiplied as size_t, because row times stride can pass the range of int in a large image.
  const unsigned char *row = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
  // A8 and A1 carry no colour, so their pixels read as black with the stored alpha.
  rgb[0] = rgb[1] = rgb[2] = 0;
  switch (image->format) {
    case CANVAS_FORMAT_ARGB32:
    case CANVAS_FORMAT_RGB24: {
      uint32_t pixel;
      // Copied and not cast, so that the row needs no particular alignment. The channels are then
      // picked by shifts from the native-order word.
      std::memcpy(&pixel, row + 4 * x, 4);
      // The top byte of an RGB24 pixel is undefined and must not be taken for alpha.
      const uint32_t a = image->format == CANVAS_FORMAT_ARGB32 ? pixel >> 24 : 255;
      const uint32_t channel[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
      // For a channel of 64 at alpha 128 this is (64 * 255 + 64) / 128 = 128. Alpha 0 is answered
      // with 0 before the division.
      for (int c = 0; c < 3; ++c) {
        // Undo the premultiplication, rounding to nearest.
        uint32_t v = a == 255 ? channel[c] : a == 0 ? 0 : (channel[c] * 255 + a / 2) / a;
        // A channel larger than its alpha, which valid premultiplied data does not hold, would
        // pass 255: 200 at alpha 100 gives 510, written as 255.
        rgb[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
      }
      *alpha = static_cast<unsigned char>(a);
      break;
    }
    case CANVAS_FORMAT_A8: *alpha = row[x]; break;
    default: *alpha = (row[x / 8] >> (x % 8)) & 1 ? 255 : 0; break;  // A1, least significant bit first
  }
}

// read_pixel takes an unlisted format for A1, so emit_image asks here first and flattens the
// others to RGB24 before their pixels are read.
bool format_is_readable(canvas_format_t format) {
  return format == CANVAS_FORMAT_ARGB32 || format == CANVAS_FORMAT_RGB24 || format == CANVAS_FORMAT_A8 ||
         format == CANVAS_FORMAT_A1;
}

// Per row: with a mask, its bits first (most significant first, set where the pixel shows), then R, G, B.
unsigned char *image_data(const canvas_image_surface_t *image, bool with_mask, unsigned long *length) {
  // Both must be positive for the casts to hold; emit_image returns early for an empty image.
  const size_t w = static_cast<size_t>(image->width), h = static_cast<size_t>(image->height);
  // Each mask row is padded to whole bytes. A width of 10 takes 2 mask bytes and 30 colour bytes,
  // so 32 for the row.
  const size_t mask_row = with_mask ? (w + 7) / 8 : 0;
  size_t row = 0, total = 0;
  // Each product and sum is checked, and the total must also fit the unsigned long that the
  // compressor takes. Overflow gives null like a failed allocation, and the caller reports both as
  // out of memory.
  if (!suite::checked_mul(w, size_t{3}, row) || !suite::checked_add(row, mask_row, row) ||
      !suite::checked_mul(row, h, total) || total > ULONG_MAX)
    return nullptr;
  // Zeroed because the loop only ever sets mask bits, so the bits of hidden pixels and the padding
  // stay 0. The caller frees the buffer.
  auto *data = static_cast<unsigned char *>(std::calloc(total, 1));
  if (data == nullptr) return nullptr;
  for (size_t y = 0; y < h; ++y) {
    unsigned char *mask = data + y * row;
    unsigned char *rgb = mask + mask_row;
    for (size_t x = 0; x < w; ++x) {
      unsigned char alpha;
      read_pixel(image, static_cast<int>(x), static_cast<int>(y), rgb + 3 * x, &alpha);
      // Pixel 9 sets 0x80 >> 1 = 0x40 in byte 1. A set bit means "shown", which the mask
      // dictionary's Decode of [ 1 0 ] relies on.
      if (with_mask && alpha > 128) mask[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  *length = total;
  return data;
}

// Writes the entry that supplies the image data, undoing the encodings in reverse order: ASCII85
// first, then LZW.
void emit_data_source(canvas_output_stream_t *out, bool use_strings, const char *indent) {
  if (use_strings) {
    // Each call of this procedure hands the filter the next string and moves the index on. With
    // three strings the index goes 0, 1, 2 and then back to 0, so the image can be drawn again
    // from its start whenever the pattern's cell is repainted.
    _canvas_output_stream_printf(out,
                                 "%s/DataSource {\n"
                                 "%s  CanvasImageData CanvasImageDataIndex get\n"
                                 "%s  /CanvasImageDataIndex CanvasImageDataIndex 1 add def\n"
                                 "%s  CanvasImageDataIndex CanvasImageData length 1 sub gt\n"
                                 "%s   { /CanvasImageDataIndex 0 def } if\n"
                                 "%s} /ASCII85Decode filter /LZWDecode filter def\n",
                                 indent, indent, indent, indent, indent, indent);
  } else {
    // The data is read from the program text itself, so it can be read only once and has to follow
    // the image operator directly.
    _canvas_output_stream_printf(out, "%s/DataSource currentfile /ASCII85Decode filter /LZWDecode filter def\n",
                                 indent);
  }
}

canvas_status_t emit_image(canvas_ps_surface_t *surface, canvas_image_surface_t *image, canvas_operator_t op) {
  // An image surface in error may have no usable pixels, so its status comes before its size and
  // data.
  canvas_status_t status = canvas_surface_status(&image->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (image->width <= 0 || image->height <= 0) return CANVAS_STATUS_SUCCESS;
  // A format that read_pixel cannot read is treated as having real alpha, which sends it through
  // flatten.
  const canvas_image_transparency_t transparency = format_is_readable(image->format)
                                                       ? _canvas_image_analyze_transparency(image)
                                                       : CANVAS_IMAGE_HAS_ALPHA;
  const bool bilevel = transparency == CANVAS_IMAGE_HAS_BILEVEL_ALPHA;
  // An image is composited here in three cases: it has partial alpha, which PostScript cannot
  // show; the operator is SOURCE, where transparent pixels must show the page colour instead of
  // what lies under them; or it has one-bit alpha on level 2, which lacks ImageType 3.
  const bool must_flatten = transparency == CANVAS_IMAGE_HAS_ALPHA || op == CANVAS_OPERATOR_SOURCE ||
                            (bilevel && surface->ps_level == CANVAS_PS_LEVEL_2);
  canvas_image_surface_t *opaque = nullptr;
  if (must_flatten) {
    opaque = flatten(surface, image);
    status = canvas_surface_status(&opaque->base);
    if (status != CANVAS_STATUS_SUCCESS) {
      canvas_surface_destroy(&opaque->base);
      return status;
    }
  }
  const canvas_image_surface_t *source = opaque != nullptr ? opaque : image;
  // Holds only for one-bit alpha on a level with ImageType 3. A flattened image is opaque and
  // needs no mask.
  const bool with_mask = !must_flatten && bilevel;
  unsigned long length = 0;
  unsigned char *data = image_data(source, with_mask, &length);
  // image_data made its own copy of the pixels, so the flattened surface can go before the failure
  // check below.
  if (opaque != nullptr) canvas_surface_destroy(&opaque->base);
  if (data == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Holds the raw size going in and the compressed size coming out.
  unsigned long compressed_length = length;
  unsigned char *compressed = _canvas_lzw_compress(data, &compressed_length);
  std::free(data);
  if (compressed == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  canvas_output_stream_t *out = surface->stream;
  const bool use_strings = surface->use_string_datasource;
  // The array and its index must be defined before the image operator runs, since the data source
  // procedure looks both up by name.
  if (use_strings) {
    _canvas_output_stream_printf(out, "/CanvasImageData [\n");
    status = emit_base85_string(surface, compressed, compressed_length, true);
    _canvas_output_stream_printf(out, "] def\n/CanvasImageDataIndex 0 def\n");
  }
  const int w = image->width, h = image->height;
  if (!with_mask) {
    _canvas_output_stream_printf(out,
                                 "/DeviceRGB setcolorspace\n"
                                 "8 dict dup begin\n"
                                 "  /ImageType 1 def\n"
                                 "  /Width %d def\n"
                                 "  /Height %d def\n"
                                 "  /BitsPerComponent 8 def\n"
                                 "  /Decode [ 0 1 0 1 0 1 ] def\n",
                                 w, h);
    emit_data_source(out, use_strings, "  ");
    // Maps user space to image space, whose first row is the top one. For h = 100, user y = 100
    // gives row 0 and y = 0 gives row 100. The image thus fills 0 0 w h in the current space, one
    // unit a pixel.
    _canvas_output_stream_printf(out, "  /ImageMatrix [ 1 0 0 -1 0 %d ] def\nend\nimage\n", h);
  } else {
    // InterleaveType 2 means that each row's mask bits come ahead of its colour samples in one
    // data stream, the layout image_data builds with a mask.
    _canvas_output_stream_printf(out,
                                 "/DeviceRGB setcolorspace\n"
                                 "5 dict dup begin\n"
                                 "  /ImageType 3 def\n"
                                 "  /InterleaveType 2 def\n"
                                 "  /DataDict 8 dict def\n"
                                 "    DataDict begin\n"
                                 "    /ImageType 1 def\n"
                                 "    /Width %d def\n"
                                 "    /Height %d def\n"
                                 "    /BitsPerComponent 8 def\n"
                                 "    /Decode [ 0 1 0 1 0 1 ] def\n",
                                 w, h);
    emit_data_source(out, use_strings, "    ");
    // The mask dictionary has no DataSource, as its bits come from that of DataDict. In a mask a
    // decoded 0 paints and a 1 does not, so Decode [ 1 0 ] makes the set bits the painted ones.
    _canvas_output_stream_printf(out,
                                 "    /ImageMatrix [ 1 0 0 -1 0 %d ] def\n"
                                 "  end\n"
                                 "  /MaskDict 8 dict def\n"
                                 "     MaskDict begin\n"
                                 "    /ImageType 1 def\n"
                                 "    /Width %d def\n"
                                 "    /Height %d def\n"
                                 "    /BitsPerComponent 1 def\n"
                                 "    /Decode [ 1 0 ] def\n"
                                 "    /ImageMatrix [ 1 0 0 -1 0 %d ] def\n"
                                 "  end\n"
                                 "end\n"
                                 "image\n",
                                 h, w, h, h);
  }
  // Inline data goes right after "image", because the operator starts reading the file at that
  // point.
  if (!use_strings) {
    status = emit_base85_string(surface, compressed, compressed_length, false);
    _canvas_output_stream_printf(out, "\n");
  }
  std::free(compressed);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return _canvas_output_stream_get_status(out);
}

// ---- recordings ----

// The recording's native commands in place, in its own space (y down within its extents).
canvas_status_t emit_recording(canvas_ps_surface_t *surface, canvas_surface_t *recording, int w, int h) {
  // The recording is drawn through the same surface, so whatever describes the page is saved here
  // and put back at the end. As the copies are locals, a recording inside a recording nests
  // correctly.
  const double old_width = surface->width, old_height = surface->height;
  const canvas_content_t old_content = surface->content;
  const canvas_matrix_t old_matrix = surface->canvas_to_ps;
  const canvas_paginated_mode_t old_mode = surface->paginated_mode;
  const uint32_t old_clip_serial = _canvas_surface_get_current_clip_serial(&surface->base);
  // Pending text belongs to the outer matrix and has to be written under it. This runs before the
  // surface is changed, so the early return leaves nothing to restore.
  canvas_status_t status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Drawing inside the recording measures against its own size from here on, for instance when
  // emit_linear counts periods or emit_tiling_pattern picks a step.
  surface->width = w;
  surface->height = h;
  // Maps (x, y) to (x, h - y). With h = 50 the recording's top edge, y = 0, lands on PostScript y
  // = 50.
  canvas_matrix_init(&surface->canvas_to_ps, 1, 0, 0, -1, 0, h);
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &surface->canvas_to_ps);
  // A colour remembered from outside may have been blended over another page colour, so the first
  // solid source inside is written anew.
  surface->current_color_valid = false;
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  // The replay has to write operators, whatever pass the surface was in.
  surface->paginated_mode = CANVAS_PAGINATED_MODE_NATIVE;
  canvas_output_stream_t *out = surface->stream;
  // The inner "q" is what the recording's own clip resets go back to ("Q q"), inside its rectangle.
  _canvas_output_stream_printf(out, "  q\n  0 0 %d %d rectclip\nq\n", w, h);
  // A colour-only recording begins black, and setting the content makes blend and flatten use
  // black for translucent paint inside it as well.
  if (recording->content == CANVAS_CONTENT_COLOR) {
    surface->content = CANVAS_CONTENT_COLOR;
    _canvas_output_stream_printf(out, "  0 g 0 0 %d %d rectfill\n", w, h);
  }
  // The recording starts unclipped within its rectangle.
  surface->base.applied_clip_serial = 0;
  status = _canvas_meta_surface_replay_region(recording, &surface->base, CANVAS_REPLAY_REGION_NATIVE);
  // The analysis made every command native or left it to the page's fallback images.
  assert(status != static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED));
  // Runs even when the replay failed, and before the "Q" operators, so that pending text is
  // written inside the recording's graphics state and not under the page's.
  canvas_status_t flushed = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status == CANVAS_STATUS_SUCCESS) status = flushed;
  // The first "Q" ends the inner state that clip resets return to, the second drops the
  // rectangle's clip.
  _canvas_output_stream_printf(out, "Q\n  Q\n");
  // "Q" brought back the clip in force before.
  surface->base.applied_clip_serial = old_clip_serial;
  // Restored on failure too, since the surface remains in use by the caller.
  surface->width = old_width;
  surface->height = old_height;
  surface->content = old_content;
  surface->canvas_to_ps = old_matrix;
  _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &surface->canvas_to_ps);
  surface->paginated_mode = old_mode;
  // "Q" brought back the outer colour in PostScript, while current_color may hold the last one set
  // inside. Clearing the flag keeps a later solid source from being skipped by mistake.
  surface->current_color_valid = false;
  _canvas_pdf_operators_reset(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return _canvas_output_stream_get_status(out);
}

// A surface pattern's surface, ready to write: a recording with its size, or an acquired image.
struct acquired_surface {
  // Borrowed from the pattern, which must outlive this object.
  canvas_surface_t *source = nullptr;
  // Null for a recording. Both emit_surface and the destructor tell the two kinds apart by it.
  canvas_image_surface_t *image = nullptr;
  // Returned by the acquire call and handed back unchanged on release.
  void *extra = nullptr;
  int width = 0, height = 0;
  // Releases the image on each return path of the functions that hold one. The object must not be
  // copied, or the image would be released twice.
  ~acquired_surface() {
    if (image != nullptr) _canvas_surface_release_source_image(source, image, extra);
  }
};

canvas_status_t acquire_surface(const canvas_surface_pattern_t *pattern, acquired_surface &acquired) {
  acquired.source = pattern->surface;
  if (_canvas_surface_is_meta(pattern->surface)) {
    canvas_rectangle_int_t extents;
    canvas_int_status_t status = _canvas_surface_get_extents(pattern->surface, &extents);
    // Without extents a recording has no size to flip or clip by, so it cannot be written.
    if (status != CANVAS_STATUS_SUCCESS) return _canvas_error(CANVAS_STATUS_INVALID_STATUS);
    acquired.width = static_cast<int>(extents.width);
    acquired.height = static_cast<int>(extents.height);
    return CANVAS_STATUS_SUCCESS;
  }
  canvas_int_status_t status = _canvas_surface_acquire_source_image(pattern->surface, &acquired.image, &acquired.extra);
  if (status != CANVAS_STATUS_SUCCESS) {
    // Nothing was acquired, so the destructor must find nothing to release.
    acquired.image = nullptr;
    return static_cast<canvas_status_t>(status);
  }
  acquired.width = acquired.image->width;
  acquired.height = acquired.image->height;
  return CANVAS_STATUS_SUCCESS;
}

// The operator matters to images only; a recording replays its commands with their own.
canvas_status_t emit_surface(canvas_ps_surface_t *surface, const acquired_surface &acquired, canvas_operator_t op) {
  if (acquired.image == nullptr) return emit_recording(surface, acquired.source, acquired.width, acquired.height);
  return emit_image(surface, acquired.image, op);
}

// Tile space (y down within the cell of height h) to the current PostScript space.
canvas_status_t tile_to_ps(const canvas_ps_surface_t *surface, const canvas_pattern_t *pattern, int h,
                           canvas_matrix_t *m) {
  // A pattern's matrix leads from user space to pattern space, and drawing needs the opposite
  // direction.
  canvas_matrix_t to_user = pattern->matrix;
  canvas_status_t status = canvas_matrix_invert(&to_user);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_t flip;
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, h);
  // The steps apply left to right: flip the cell, go to user space, then to the page. With an
  // identity pattern matrix, h = 10 and a page 100 high, the cell's origin goes to y = 10 in user
  // space and to 90 in PostScript. The cell then covers 90 to 100, the top of the page.
  canvas_matrix_multiply(m, &flip, &to_user);
  canvas_matrix_multiply(m, m, &surface->canvas_to_ps);
  return CANVAS_STATUS_SUCCESS;
}

// Defines the CanvasPattern procedure, then leaves the pattern dictionary and its matrix on the
// operand stack, where the caller's "makepattern" takes them.
canvas_status_t emit_tiling_pattern(canvas_ps_surface_t *surface, const canvas_surface_pattern_t *pattern,
                                    canvas_operator_t op) {
  acquired_surface acquired;
  canvas_status_t status = acquire_surface(pattern, acquired);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const int w = acquired.width, h = acquired.height;
  const int extend = pattern->base.extend;
  double x_step, y_step;
  if (extend == CANVAS_EXTEND_REPEAT) {
    x_step = w;
    y_step = h;
  } else if (extend == CANVAS_EXTEND_REFLECT) {
    // The reflecting cell holds two copies each way, the plain one and its mirror images.
    x_step = 2.0 * w;
    y_step = 2.0 * h;
  } else {
    // One copy only: a step past everything the page can show.
    double x1 = 0, y1 = 0, x2 = surface->width, y2 = surface->height;
    // The pattern matrix takes the page's corners into pattern space, so the step is measured in
    // the tile's units.
    _canvas_matrix_transform_bounding_box(&pattern->base.matrix, &x1, &y1, &x2, &y2, nullptr);
    // For a page of 595 x 842 under an identity matrix and a tile of 100 x 50 this gives 595 + 842
    // + 100 + 50 = 1587.
    x_step = y_step = std::ceil((x2 - x1) + (y2 - y1) + w + h);
  }
  canvas_matrix_t m;
  status = tile_to_ps(surface, &pattern->base, h, &m);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  canvas_output_stream_t *out = surface->stream;
  const bool old_strings = surface->use_string_datasource;
  // The interpreter may run the paint procedure many times and long after this text was read, so
  // image data cannot come from the current file. The old value is saved because a recording's own
  // patterns come back through here.
  surface->use_string_datasource = true;
  _canvas_output_stream_printf(out, "/CanvasPattern {\n");
  if (op == CANVAS_OPERATOR_SOURCE)
    _canvas_output_stream_printf(out, "%d g 0 0 %f %f rectfill\n", surface->content == CANVAS_CONTENT_COLOR ? 0 : 1,
                                 x_step, y_step);
  status = emit_surface(surface, acquired, op);
  // Put back before the status check, so that a failure does not leave later images writing
  // strings.
  surface->use_string_datasource = old_strings;
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "} bind def\n");
  _canvas_output_stream_printf(out,
                               "<< /PatternType 1\n"
                               "   /PaintType 1\n"
                               "   /TilingType 1\n"
                               "   /XStep %f /YStep %f\n",
                               x_step, y_step);
  if (extend == CANVAS_EXTEND_REFLECT) {
    // Each concat adds to the ones before. For w = 10 the first maps x to 20 - x, putting a
    // mirrored copy at 10 to 20. The second flips y, giving the copy mirrored both ways, and the
    // third undoes the x mirror, leaving the one flipped in y alone.
    _canvas_output_stream_printf(out,
                                 "   /BBox [0 0 %d %d]\n"
                                 "   /PaintProc {\n"
                                 "      CanvasPattern\n"
                                 "      [-1 0 0  1 %d 0] concat CanvasPattern\n"
                                 "      [ 1 0 0 -1 0 %d] concat CanvasPattern\n"
                                 "      [-1 0 0  1 %d 0] concat CanvasPattern\n"
                                 "   } bind\n",
                                 2 * w, 2 * h, 2 * w, 2 * h, 2 * w);
  } else {
    // With SOURCE the procedure also fills the cell with the page colour, and a box of the tile's
    // size would clip that fill away outside the image.
    if (op == CANVAS_OPERATOR_SOURCE) {
      _canvas_output_stream_printf(out, "   /BBox [0 0 %f %f]\n", x_step, y_step);
    } else {
      _canvas_output_stream_printf(out, "   /BBox [0 0 %d %d]\n", w, h);
    }
    _canvas_output_stream_printf(out, "   /PaintProc { CanvasPattern }\n");
  }
  _canvas_output_stream_printf(out, ">>\n");
  emit_matrix(out, m);
  return _canvas_output_stream_get_status(out);
}

// ---- gradients ----

canvas_status_t emit_pattern_stops(canvas_ps_surface_t *surface, const canvas_gradient_pattern_t *gradient) {
  // Allocated by the prepare call and freed here once the functions are written.
  canvas_color_stop_t *stops = nullptr;
  unsigned int n = 0;
  canvas_status_t status = _canvas_gradient_prepare_stops(gradient, &stops, &n);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The analysis let only gradients of one alpha through.
  if (gradient->stops[0].color.alpha_short <= kMaxTranslucentAlpha)
    for (unsigned int i = 0; i < n; ++i) blend(surface, stops[i].color[3], stops[i].color);
  canvas_output_stream_t *out = surface->stream;
  // One colour interval as an exponential function; with N 1 it is a straight blend from C0 to C1.
  // Alpha has no place in it, which is why the stops were blended above.
  auto pair = [&](const canvas_color_stop_t &a, const canvas_color_stop_t &b) {
    _canvas_output_stream_printf(out,
                                 "   << /FunctionType 2\n"
                                 "      /Domain [ 0 1 ]\n"
                                 "      /C0 [ %f %f %f ]\n"
                                 "      /C1 [ %f %f %f ]\n"
                                 "      /N 1\n"
                                 "   >>\n",
                                 a.color[0], a.color[1], a.color[2], b.color[0], b.color[1], b.color[2]);
  };
  _canvas_output_stream_printf(out, "/CanvasFunction\n");
  // Two stops need no stitching. Their offsets are not written: the single function runs over 0 to
  // 1, and emit_linear adjusts its domain to match.
  if (n == 2) {
    pair(stops[0], stops[1]);
  } else {
    _canvas_output_stream_printf(out, "<< /FunctionType 3\n   /Domain [ 0 1 ]\n   /Functions [\n");
    // n stops make n - 1 functions, n - 2 inner bounds and n - 1 encode pairs. Four stops give
    // three functions, bounds at the second and third offsets, and "0 1" three times.
    for (unsigned int i = 0; i + 1 < n; ++i) pair(stops[i], stops[i + 1]);
    _canvas_output_stream_printf(out, "   ]\n   /Bounds [ ");
    for (unsigned int i = 1; i + 1 < n; ++i) _canvas_output_stream_printf(out, "%f ", stops[i].offset);
    _canvas_output_stream_printf(out, "]\n   /Encode [ 1 1 %d { pop 0 1 } for ]\n>>\n", n - 1);
  }
  // Defined under a name ahead of the shading dictionary, which refers to it.
  _canvas_output_stream_printf(out, "def\n");
  std::free(stops);
  return _canvas_output_stream_get_status(out);
}

// Unlike tile_to_ps this has no flip of its own: gradient coordinates are written in pattern space
// as they are, and canvas_to_ps turns y over.
canvas_status_t pattern_to_ps(const canvas_ps_surface_t *surface, const canvas_pattern_t *pattern, canvas_matrix_t *m) {
  *m = pattern->matrix;
  if (canvas_matrix_invert(m) != CANVAS_STATUS_SUCCESS) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_multiply(m, m, &surface->canvas_to_ps);
  return CANVAS_STATUS_SUCCESS;
}

// Only PAD continues the end colours outward. A repeating linear gradient covers the page by a
// longer axis instead.
const char *extend_line(const canvas_pattern_t *pattern) {
  return pattern->extend == CANVAS_EXTEND_PAD ? "      /Extend [ true true ]\n" : "      /Extend [ false false ]\n";
}

canvas_status_t emit_linear(canvas_ps_surface_t *surface, const canvas_linear_pattern_t *linear) {
  const canvas_gradient_pattern_t *gradient = &linear->base;
  const int extend = gradient->base.extend;
  const bool repeats = extend == CANVAS_EXTEND_REPEAT || extend == CANVAS_EXTEND_REFLECT;
  canvas_matrix_t m;
  canvas_status_t status = pattern_to_ps(surface, &gradient->base, &m);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const double x1 = _canvas_fixed_to_double(linear->p1.x), y1 = _canvas_fixed_to_double(linear->p1.y);
  const double x2 = _canvas_fixed_to_double(linear->p2.x), y2 = _canvas_fixed_to_double(linear->p2.y);
  int begin = 0, end = 1;
  // Needs at least one stop; _canvas_ps_surface_emit_pattern deals with gradients of none or one
  // before coming here.
  double first = gradient->stops[0].offset, last = gradient->stops[gradient->n_stops - 1].offset;
  if (repeats) {
    // Enough periods either side of the vector to cover the page.
    double ax = x1, ay = y1, bx = x2, by = y2;
    // The vector is measured on the page, since the pattern matrix may scale or turn it.
    canvas_matrix_transform_point(&m, &ax, &ay);
    canvas_matrix_transform_point(&m, &bx, &by);
    const double dx = std::fabs(bx - ax), dy = std::fabs(by - ay);
    // A vector with almost no extent in one direction asks for no periods there, which also avoids
    // dividing by nearly zero. With a width of 595 and dx = 100, nx is 6.
    const double nx = dx > 1e-6 ? std::ceil(surface->width / dx) : 0;
    const double ny = dy > 1e-6 ? std::ceil(surface->height / dy) : 0;
    const double periods = std::max(nx, ny);
    // At least one period is kept, for a vector longer than the page or one with no length. The
    // cap keeps the conversion to int in range and bounds the number of functions.
    end = periods >= 1 ? static_cast<int>(std::min(periods, kMaxPeriods)) : 1;
    begin = -end;
    first = begin;
    last = end;
  }
  // The axis is cut or stretched to the range from first to last. For x from 0 to 100, stops at
  // 0.25 and 0.75 give 25 to 75, while six periods each way give -600 to 600.
  const double coords[4] = {x1 + (x2 - x1) * first, y1 + (y2 - y1) * first, x1 + (x2 - x1) * last,
                            y1 + (y2 - y1) * last};
  // Follows the coordinates on purpose: they keep the stops' positions, while the domain becomes 0
  // to 1 to suit the single function that two stops produce.
  if (!repeats && gradient->n_stops == 2) {
    first = 0;
    last = 1;
  }
  status = emit_pattern_stops(surface, gradient);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = surface->stream;
  if (repeats) {
    // The name is redefined as a function stitched from copies of itself. This works because the
    // array looks up the old CanvasFunction before "def" rebinds the name. For -2 to 2 there are
    // four copies with bounds -1 0 1.
    _canvas_output_stream_printf(out,
                                 "/CanvasFunction\n"
                                 "<< /FunctionType 3\n"
                                 "   /Domain [ %d %d ]\n"
                                 "   /Functions [ %d {CanvasFunction} repeat ]\n"
                                 "   /Bounds [ %d 1 %d {} for ]\n",
                                 begin, end, end - begin, begin + 1, end - 1);
    if (extend == CANVAS_EXTEND_REFLECT) {
      // Even periods run forward and odd ones backward. PostScript's mod keeps the sign, so -1
      // gives -1; comparing with 0 therefore sorts negative periods correctly. From -2 to 1 the
      // pairs are 0 1, 1 0, 0 1, 1 0.
      _canvas_output_stream_printf(out, "   /Encode [ %d 1 %d { 2 mod 0 eq {0 1} {1 0} ifelse } for ]\n", begin,
                                   end - 1);
    } else {
      _canvas_output_stream_printf(out, "   /Encode [ %d 1 %d { pop 0 1 } for ]\n", begin, end - 1);
    }
    _canvas_output_stream_printf(out, ">> def\n");
  }
  _canvas_output_stream_printf(out,
                               "<< /PatternType 2\n"
                               "   /Shading\n"
                               "   << /ShadingType 2\n"
                               "      /ColorSpace /DeviceRGB\n"
                               "      /Coords [ %f %f %f %f ]\n"
                               "      /Domain [ %f %f ]\n"
                               "      /Function CanvasFunction\n",
                               coords[0], coords[1], coords[2], coords[3], first, last);
  _canvas_output_stream_printf(out, "%s   >>\n>>\n", extend_line(&gradient->base));
  emit_matrix(out, m);
  return _canvas_output_stream_get_status(out);
}

// The circles are written as they stand and no domain is given, so the shading uses the default of
// 0 to 1.
canvas_status_t emit_radial(canvas_ps_surface_t *surface, const canvas_radial_pattern_t *radial) {
  canvas_matrix_t m;
  canvas_status_t status = pattern_to_ps(surface, &radial->base.base, &m);
  // The matrix is computed first, so a pattern that cannot be inverted fails before anything is
  // written.
  if (status == CANVAS_STATUS_SUCCESS) status = emit_pattern_stops(surface, &radial->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = surface->stream;
  _canvas_output_stream_printf(out,
                               "<< /PatternType 2\n"
                               "   /Shading\n"
                               "   << /ShadingType 3\n"
                               "      /ColorSpace /DeviceRGB\n"
                               "      /Coords [ %f %f %f %f %f %f ]\n"
                               "      /Function CanvasFunction\n",
                               _canvas_fixed_to_double(radial->c1.x), _canvas_fixed_to_double(radial->c1.y),
                               _canvas_fixed_to_double(radial->r1), _canvas_fixed_to_double(radial->c2.x),
                               _canvas_fixed_to_double(radial->c2.y), _canvas_fixed_to_double(radial->r2));
  _canvas_output_stream_printf(out, "%s   >>\n>>\n", extend_line(&radial->base.base));
  emit_matrix(out, m);
  return _canvas_output_stream_get_status(out);
}

}  // namespace

// REPEAT and REFLECT need many copies and go through a tiling pattern; the other two can be drawn
// once in place by _canvas_ps_surface_paint_surface.
bool _canvas_ps_surface_draws_surface_directly(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SURFACE &&
         (pattern->extend == CANVAS_EXTEND_NONE || pattern->extend == CANVAS_EXTEND_PAD);
}

canvas_int_status_t _canvas_ps_surface_emit_pattern(canvas_ps_surface_t *surface, const canvas_pattern_t *pattern,
                                                    canvas_operator_t op) {
  canvas_status_t status;
  if (pattern->type == CANVAS_PATTERN_TYPE_SOLID) {
    const canvas_color_t &color = reinterpret_cast<const canvas_solid_pattern_t *>(pattern)->color;
    // The colour is already in force, so neither the operator nor the flush is needed and a run of
    // text can go on growing.
    if (surface->current_color_valid && same_color(surface->current_color, color)) return CANVAS_STATUS_SUCCESS;
    // Text gathered so far was shown in the old colour and must be written before the new one is
    // set.
    status = _canvas_pdf_operators_flush(&surface->pdf_operators);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    emit_solid(surface, color);
    surface->current_color = color;
    surface->current_color_valid = true;
    return _canvas_output_stream_get_status(surface->stream);
  }
  // A pattern replaces the current colour in PostScript, so the next solid source must be written
  // even if it equals the last one. Cleared before the steps that can fail.
  surface->current_color_valid = false;
  status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (pattern->type == CANVAS_PATTERN_TYPE_SURFACE) {
    status = emit_tiling_pattern(surface, reinterpret_cast<const canvas_surface_pattern_t *>(pattern), op);
  } else {
    const auto *gradient = reinterpret_cast<const canvas_gradient_pattern_t *>(pattern);
    // Tells the caller that this source paints nothing; no colour has been set for it.
    if (gradient->n_stops == 0) return CANVAS_INT_STATUS_NOTHING_TO_DO;
    // A single stop is one colour everywhere, so no pattern is made. current_color_valid stays
    // false, which at worst costs one repeated operator later.
    if (gradient->n_stops == 1) {
      emit_solid(surface, gradient->stops[0].color);
      return _canvas_output_stream_get_status(surface->stream);
    }
    status = pattern->type == CANVAS_PATTERN_TYPE_LINEAR
                 ? emit_linear(surface, reinterpret_cast<const canvas_linear_pattern_t *>(pattern))
                 : emit_radial(surface, reinterpret_cast<const canvas_radial_pattern_t *>(pattern));
  }
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Takes the dictionary and the matrix that each of the branches above left on the stack.
  _canvas_output_stream_printf(surface->stream, "makepattern setpattern\n");
  return _canvas_output_stream_get_status(surface->stream);
}

// Draws the surface once in place. The concat below is not undone here, so a caller that goes on
// drawing needs its own save and restore around this call.
canvas_status_t _canvas_ps_surface_paint_surface(canvas_ps_surface_t *surface, const canvas_surface_pattern_t *pattern,
                                                 canvas_operator_t op) {
  acquired_surface acquired;
  canvas_status_t status = acquire_surface(pattern, acquired);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_output_stream_t *out = surface->stream;
  const canvas_matrix_t &pm = pattern->base.matrix;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_FALLBACK) {
    // The paginated surface scales its fallback images by the resolution, so xx is at least a little.
    const double xx = pm.xx > 1e-3 ? pm.xx : 1;
    // Only a comment in the output, in points. With xx = 4 and x0 = -100 it reports x = 25, a
    // width of a quarter of the pixels and 72 * 4 = 288 dpi; the size counts three bytes a pixel.
    _canvas_output_stream_printf(out, "%% Fallback Image: x=%f, y=%f, w=%d, h=%d res=%fdpi size=%ld\n", -pm.x0 / xx,
                                 -pm.y0 / xx, static_cast<int>(acquired.width / xx),
                                 static_cast<int>(acquired.height / xx), 72 * xx,
                                 static_cast<long>(acquired.width) * acquired.height * 3);
  } else if (op == CANVAS_OPERATOR_SOURCE) {
    // SOURCE also replaces what lies outside the image, so the whole page is filled. This must
    // precede the concat, as the rectangle is given in page units.
    _canvas_output_stream_printf(out, "%d g 0 0 %f %f rectfill\n", surface->content == CANVAS_CONTENT_COLOR ? 0 : 1,
                                 surface->width, surface->height);
  }
  canvas_matrix_t m;
  status = tile_to_ps(surface, &pattern->base, acquired.height, &m);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (!_canvas_matrix_is_identity(&m))
    _canvas_output_stream_printf(out, "[ %f %f %f %f %f %f ] concat\n", m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
  return emit_surface(surface, acquired, op);
}
