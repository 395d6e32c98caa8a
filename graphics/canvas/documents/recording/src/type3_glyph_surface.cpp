// The Type 3 glyph surface. Type 3 glyphs drawn after "d1" carry no colour of their own, so operators and
// source colours are ignored: what a glyph draws is only its shape.
#include "type3_glyph_surface.h"

#include <cstdlib>
#include <cstring>

#include "document.h"
#include "pattern.h"
#include "twin.h"

namespace {

// The pointer must belong to a surface made by _canvas_type3_glyph_surface_create. A cast through
// void * adjusts nothing, so the base surface has to stay at the very start of
// canvas_type3_glyph_surface_t.
canvas_type3_glyph_surface_t *type3(void *surface) { return static_cast<canvas_type3_glyph_surface_t *>(surface); }

// Image placements and clip resets are printed to surface->stream, while paths and text go through
// the pointer held in pdf_operators. Both have to change together, or one glyph's procedure would
// be split over two streams.
void set_stream(canvas_type3_glyph_surface_t *surface, canvas_output_stream_t *stream) {
  surface->stream = stream;
  _canvas_pdf_operators_set_stream(&surface->pdf_operators, stream);
}

// A1 pixels in the order the page formats want: the first pixel in the highest bit.
unsigned char reversed_bits(unsigned char b) {
  // Swaps the nibbles, then the bit pairs within each nibble, then the bits within each pair: 0x01
  // becomes 0x10, then 0x40, then 0x80.
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A new A1 image whose set pixels are those at least half covered.
canvas_image_surface_t *to_a1(canvas_image_surface_t *image) {
  auto *mask = reinterpret_cast<canvas_image_surface_t *>(
      canvas_image_surface_create(CANVAS_FORMAT_A1, image->width, image->height));
  // A failed image is handed back rather than null, so the caller reads its status and destroys it
  // in either case.
  if (mask->base.status != CANVAS_STATUS_SUCCESS) return mask;
  for (int y = 0; y < image->height; ++y) {
    const unsigned char *row = image->data + static_cast<ptrdiff_t>(y) * image->stride;
    unsigned char *out = mask->data + static_cast<ptrdiff_t>(y) * mask->stride;
    for (int x = 0; x < image->width; ++x) {
      bool set;
      // The threshold is 0x80: an alpha of 0x7f leaves the bit clear and 0x80 sets it. ARGB32
      // pixels are read as whole 32-bit words, which puts alpha in the top eight bits whatever the
      // byte order in memory.
      switch (image->format) {
        case CANVAS_FORMAT_A8: set = row[x] >= 0x80; break;
        case CANVAS_FORMAT_ARGB32: set = (reinterpret_cast<const uint32_t *>(row)[x] >> 24) >= 0x80; break;
        default: set = true; break;  // colour without alpha covers everything
      }
      // Pixels fill a byte from its lowest bit up: pixel 10 is bit 2 of byte 1. Bits are set here
      // and not cleared, so the loop relies on the new image starting out all clear.
      if (set) out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | 1u << (x & 7));
    }
  }
  return mask;
}

// The flag repeats what the return value says, so that replay() can still report the fallback if
// the recording's replay itself ends in success.
canvas_int_status_t needs_image(canvas_type3_glyph_surface_t *surface) {
  surface->needs_image = true;
  return CANVAS_INT_STATUS_IMAGE_FALLBACK;
}

// The matrix takes the unit square to glyph space, and the callback paints its mask into that
// square. An A1 image is passed on as it is; other formats go through a temporary mask that is
// destroyed here. The image itself stays the caller's.
canvas_status_t emit_image(canvas_type3_glyph_surface_t *surface, canvas_image_surface_t *image,
                           const canvas_matrix_t *image_matrix) {
  canvas_image_surface_t *mask = image;
  if (image->format != CANVAS_FORMAT_A1) {
    mask = to_a1(image);
    if (mask->base.status != CANVAS_STATUS_SUCCESS) {
      canvas_status_t status = mask->base.status;
      canvas_surface_destroy(&mask->base);
      return status;
    }
  }
  const canvas_matrix_t &m = *image_matrix;
  _canvas_output_stream_printf(surface->stream, "q %f %f %f %f %f %f cm\n", m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
  canvas_status_t status = surface->emit_image(mask, surface->stream);
  // Written even when the callback failed, so that each q above has its Q.
  _canvas_output_stream_printf(surface->stream, "Q\n");
  if (mask != image) canvas_surface_destroy(&mask->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return _canvas_output_stream_get_status(surface->stream);
}

canvas_status_t finish(void *abstract_surface) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  // The outline font was created for this surface, which therefore releases it. The surface's
  // scaled_font is borrowed and is left alone.
  if (surface->outline_font != nullptr) canvas_scaled_font_destroy(surface->outline_font);
  surface->outline_font = nullptr;
  return _canvas_pdf_operators_fini(&surface->pdf_operators);
}

canvas_int_status_t intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                        double, canvas_antialias_t) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  if (path == nullptr) {
    // Back to the state the procedure began with, saved again for the next reset.
    _canvas_output_stream_printf(surface->stream, "Q q\n");
    return _canvas_output_stream_get_status(surface->stream);
  }
  return _canvas_pdf_operators_clip(&surface->pdf_operators, path, fill_rule);
}

// An image contributes its coverage, not its colours, since emit_image reduces it to one bit per
// pixel. Solid colours and gradients cannot be expressed that way here and send the whole glyph to
// the image fallback.
canvas_int_status_t paint(void *abstract_surface, canvas_operator_t, const canvas_pattern_t *source) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  if (source->type != CANVAS_PATTERN_TYPE_SURFACE) return needs_image(surface);
  auto *pattern = reinterpret_cast<const canvas_surface_pattern_t *>(source);
  canvas_image_surface_t *image = nullptr;
  void *image_extra = nullptr;
  canvas_int_status_t status = _canvas_surface_acquire_source_image(pattern->surface, &image, &image_extra);
  // Nothing has been acquired yet at this point. From here on there is no early return, so the
  // release at the end is reached on success and on failure alike.
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // An empty image draws nothing and still counts as success.
  if (image->width != 0 && image->height != 0) {
    // A pattern matrix leads from the surface to image pixels, so its inverse places the pixels on
    // the surface, and canvas_to_pdf carries them on into glyph space. The scale is applied before
    // both: for an image of 10 by 20, the corner (1, 1) of the unit square becomes the pixel
    // corner (10, 20).
    canvas_matrix_t placement = source->matrix;
    if (canvas_matrix_invert(&placement) != CANVAS_STATUS_SUCCESS) {
      status = _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
    } else {
      canvas_matrix_multiply(&placement, &placement, &surface->canvas_to_pdf);
      canvas_matrix_scale(&placement, image->width, image->height);
      // Image rows run down from the top of the unit square.
      canvas_matrix_t flip;
      // Applied ahead of the rest of the placement, this sends (x, y) to (x, 1 - y), so the top
      // edge of the unit square, y = 1, lands on image row 0.
      canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 1);
      canvas_matrix_multiply(&placement, &flip, &placement);
      status = emit_image(surface, image, &placement);
    }
  }
  _canvas_surface_release_source_image(pattern->surface, image, image_extra);
  return status;
}

canvas_int_status_t mask(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *,
                         const canvas_pattern_t *mask_pattern) {
  // The source pattern is dropped and the mask is drawn as if it were painted, because its
  // coverage is the shape. A mask that is not a surface pattern ends in the image fallback.
  return paint(abstract_surface, op, mask_pattern);
}

canvas_int_status_t stroke(void *abstract_surface, canvas_operator_t, const canvas_pattern_t *,
                           canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                           canvas_matrix_t *ctm_inverse, double, canvas_antialias_t) {
  // The path is already in device space, but the pen is defined in user space, so the ctm and its
  // inverse go along with it.
  return _canvas_pdf_operators_stroke(&type3(abstract_surface)->pdf_operators, path, style, ctm, ctm_inverse);
}

canvas_int_status_t fill(void *abstract_surface, canvas_operator_t, const canvas_pattern_t *, canvas_path_fixed_t *path,
                         canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  return _canvas_pdf_operators_fill(&type3(abstract_surface)->pdf_operators, path, fill_rule);
}

// Glyphs drawn inside a glyph: their positions go through the glyph space like every other point, and
// their font is taken at its own size, its transform being that of the enclosing glyph's space.
canvas_int_status_t show_glyphs(void *abstract_surface, canvas_operator_t, const canvas_pattern_t *,
                                canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                int *remaining_glyphs) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  canvas_matrix_t ctm_inverse = scaled_font->ctm;
  // Checked before a font is created. A singular ctm has no inverse, and without a collector the
  // text call would answer CANVAS_INT_STATUS_UNSUPPORTED, which is not the status that makes
  // write_glyph fall back to an image.
  if (!_canvas_matrix_is_invertible(&ctm_inverse) || surface->pdf_operators.font_subsets == nullptr)
    return needs_image(surface);
  canvas_matrix_invert(&ctm_inverse);
  canvas_matrix_t new_ctm;
  canvas_matrix_multiply(&new_ctm, &scaled_font->ctm, &ctm_inverse);
  canvas_scaled_font_t *font = canvas_scaled_font_create(scaled_font->font_face, &scaled_font->font_matrix, &new_ctm,
                                                         &scaled_font->options);
  canvas_int_status_t status = font->status;
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_pdf_operators_show_text_glyphs(&surface->pdf_operators, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                                    static_cast<canvas_text_cluster_flags_t>(0), font);
  canvas_scaled_font_destroy(font);
  // Set on failure too: no glyphs are left over for the caller to draw in another way.
  if (remaining_glyphs != nullptr) *remaining_glyphs = 0;
  return status;
}

// The entries are matched by position, so the order must follow canvas_surface_backend_t exactly.
// A null entry is an operation this surface does not provide.
const canvas_surface_backend_t type3_glyph_surface_backend = {
    CANVAS_SURFACE_TYPE_TYPE3_GLYPH,
    nullptr,  // create_similar
    finish,
    nullptr,  // acquire_source_image
    nullptr,  // release_source_image
    nullptr,  // acquire_dest_image
    nullptr,  // release_dest_image
    nullptr,  // clone_similar
    nullptr,  // composite
    nullptr,  // fill_rectangles
    nullptr,  // composite_trapezoids
    nullptr,  // copy_page
    nullptr,  // show_page
    nullptr,  // set_clip_region
    intersect_clip_path,
    nullptr,  // get_extents
    nullptr,  // old_show_glyphs
    nullptr,  // get_font_options
    nullptr,  // flush
    nullptr,  // mark_dirty_rectangle
    nullptr,  // scaled_font_fini
    nullptr,  // scaled_glyph_fini
    paint,
    mask,
    stroke,
    fill,
    show_glyphs,
    nullptr,  // snapshot
    nullptr,  // is_similar
    nullptr,  // reset
    nullptr,  // fill_stroke
    nullptr,  // create_solid_pattern_surface
    nullptr,  // has_show_text_glyphs
    nullptr,  // show_text_glyphs
};

// Plays a recording into whichever stream is current. The flag is cleared first because one
// surface serves many glyphs, and a fallback needed by one must not be charged to the next.
canvas_int_status_t replay(canvas_type3_glyph_surface_t *surface, canvas_surface_t *recording) {
  surface->needs_image = false;
  canvas_int_status_t status = _canvas_meta_surface_replay(recording, &surface->base);
  // The flush runs whatever the replay returned: glyphs may still be buffered in an open text
  // object, and they belong in this stream, not in the one set next. If both calls fail, the
  // replay's status is the one kept.
  canvas_int_status_t close_status = _canvas_pdf_operators_flush(&surface->pdf_operators);
  if (status == CANVAS_STATUS_SUCCESS) status = close_status;
  if (status == CANVAS_STATUS_SUCCESS && surface->needs_image) status = CANVAS_INT_STATUS_IMAGE_FALLBACK;
  return status;
}

constexpr double kOutlineUnitsPerEm = 1000;

// The same font at 1000 device units per em when it is smaller, so that its outlines keep their detail;
// none for larger fonts and user fonts, whose glyphs have no outlines.
canvas_status_t outline_font_for(canvas_scaled_font_t *scaled_font, canvas_scaled_font_t **out) {
  *out = nullptr;
  double scale = _canvas_scaled_font_get_max_scale(scaled_font);
  // The negated comparison also catches a scale that is not a number, and like zero it would spoil
  // the division below. A font at exactly 1000 units is already large enough.
  if (_canvas_font_face_is_user(scaled_font->font_face) || !(scale > 0) || scale >= kOutlineUnitsPerEm)
    return CANVAS_STATUS_SUCCESS;
  canvas_matrix_t enlarge, ctm;
  // A font at 12 units per em is enlarged by 1000 / 12, about 83.33. The enlargement comes after
  // the ctm and the font matrix is unchanged, so device sizes grow while user-space measures stay
  // the same.
  canvas_matrix_init_scale(&enlarge, kOutlineUnitsPerEm / scale, kOutlineUnitsPerEm / scale);
  canvas_matrix_multiply(&ctm, &scaled_font->ctm, &enlarge);
  canvas_scaled_font_t *font = canvas_scaled_font_create(scaled_font->font_face, &scaled_font->font_matrix, &ctm,
                                                         &scaled_font->options);
  canvas_status_t status = font->status;
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_scaled_font_destroy(font);
    return status;
  }
  *out = font;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// No reference to scaled_font is taken, so it must stay alive for as long as glyphs are analyzed
// or emitted. A failure yields a surface in error, not null, and the glyph functions below return
// that status before doing anything else.
canvas_surface_t *_canvas_type3_glyph_surface_create(canvas_scaled_font_t *scaled_font, canvas_output_stream_t *stream,
                                                     canvas_type3_glyph_surface_emit_image_t emit_image,
                                                     canvas_scaled_font_subsets_t *font_subsets) {
  canvas_scaled_font_t *outline_font = nullptr;
  canvas_status_t status = outline_font_for(scaled_font, &outline_font);
  if (status != CANVAS_STATUS_SUCCESS) return _canvas_surface_create_in_error(status);
  auto *surface = static_cast<canvas_type3_glyph_surface_t *>(std::calloc(1, sizeof(canvas_type3_glyph_surface_t)));
  if (surface == nullptr) {
    // Ownership of the outline font passes to the surface only once the surface exists; until then
    // it has to be released here.
    if (outline_font != nullptr) canvas_scaled_font_destroy(outline_font);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  surface->outline_font = outline_font;
  _canvas_surface_init(&surface->base, &type3_glyph_surface_backend, CANVAS_CONTENT_COLOR_ALPHA);
  surface->scaled_font = scaled_font;
  surface->stream = stream;
  surface->emit_image = emit_image;
  // Device units of the glyph to font units, with y up.
  canvas_matrix_t flip;
  canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 0);
  // The inverse scale brings device units back to an em of 1, and the flip then turns y upwards.
  // At 20 device units per em, the point (10, -20) becomes (0.5, -1) and then (0.5, 1).
  canvas_matrix_multiply(&surface->canvas_to_pdf, &scaled_font->scale_inverse, &flip);
  _canvas_pdf_operators_init(&surface->pdf_operators, stream, &surface->canvas_to_pdf, font_subsets);
  return &surface->base;
}

void _canvas_type3_glyph_surface_set_font_subsets_callback(canvas_surface_t *abstract_surface,
                                                           canvas_pdf_operators_use_font_subset_t use_font_subset,
                                                           void *closure) {
  _canvas_pdf_operators_set_font_subsets_callback(&type3(abstract_surface)->pdf_operators, use_font_subset, closure);
}

// A trial run whose output is thrown away. What remains is that the glyph runs inside the
// recording have gone through the font subset collector. The glyph and its recording are used only
// between the freeze and the thaw.
canvas_status_t _canvas_type3_glyph_surface_analyze_glyph(canvas_surface_t *abstract_surface,
                                                          unsigned long glyph_index) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  if (surface->base.status != CANVAS_STATUS_SUCCESS) return surface->base.status;
  canvas_output_stream_t *null_stream = _canvas_null_stream_create();
  canvas_status_t null_status = _canvas_output_stream_get_status(null_stream);
  if (null_status != CANVAS_STATUS_SUCCESS) return null_status;
  canvas_output_stream_t *previous = surface->stream;
  set_stream(surface, null_stream);

  _canvas_scaled_font_freeze_cache(surface->scaled_font);
  canvas_scaled_glyph_t *glyph = nullptr;
  canvas_int_status_t status = _canvas_scaled_glyph_lookup(
      surface->scaled_font, glyph_index, CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_META_SURFACE,
      &glyph);
  // Only a recording can show other fonts.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) {
    status = CANVAS_STATUS_SUCCESS;
  } else if (status == CANVAS_STATUS_SUCCESS) {
    status = replay(surface, glyph->meta_surface);
    // A glyph that will need an image is no failure for the analysis; emit_glyph deals with it
    // when the procedure is written.
    if (status == CANVAS_INT_STATUS_IMAGE_FALLBACK) status = CANVAS_STATUS_SUCCESS;
  }
  _canvas_scaled_font_thaw_cache(surface->scaled_font);

  // Restored before the null stream is destroyed, so that neither stream pointer is left on a dead
  // object.
  set_stream(surface, previous);
  null_status = _canvas_output_stream_destroy(null_stream);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  return null_status;
}

namespace {

// The body of emit_glyph, with the glyph caches frozen. The procedure is made from the glyph's recording,
// else from its outline, else (CANVAS_INT_STATUS_IMAGE_FALLBACK) from its image.
canvas_int_status_t write_glyph(canvas_type3_glyph_surface_t *surface, canvas_output_stream_t *stream,
                                unsigned long glyph_index, canvas_type3_glyph_box_t *bbox, double *width) {
  canvas_scaled_font_t *font = surface->scaled_font;
  canvas_scaled_glyph_t *glyph = nullptr;
  canvas_int_status_t status = _canvas_scaled_glyph_lookup(
      font, glyph_index, CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_META_SURFACE, &glyph);
  // A font without recordings answers UNSUPPORTED. Asking again for the metrics alone gives a
  // glyph to measure, and its null meta_surface then leads to the outline.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED)
    status = _canvas_scaled_glyph_lookup(font, glyph_index, CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_matrix_t font_matrix_inverse = font->font_matrix;
  if (!_canvas_matrix_is_invertible(&font_matrix_inverse)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  canvas_matrix_invert(&font_matrix_inverse);

  canvas_scaled_font_t *outline_font = surface->outline_font != nullptr ? surface->outline_font : font;
  canvas_scaled_glyph_t *outline = nullptr;
  canvas_box_t device_box = glyph->bbox;
  const canvas_matrix_t *to_font_space = &font->scale_inverse;
  const canvas_text_extents_t *metrics = &glyph->metrics;
  if (glyph->meta_surface == nullptr) {
    status = _canvas_scaled_glyph_lookup(outline_font, glyph_index,
                                         CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_PATH, &outline);
    if (status == CANVAS_INT_STATUS_UNSUPPORTED) {
      // Not returned yet: the status is carried past the measuring and the d1 line, which an image
      // glyph needs as well, to the image branch at the end.
      status = CANVAS_INT_STATUS_IMAGE_FALLBACK;
    } else if (status != CANVAS_STATUS_SUCCESS) {
      return status;
    } else {
      // The larger copy measures finer too; its user space is the same.
      device_box = outline->bbox;
      to_font_space = &outline_font->scale_inverse;
      metrics = &outline->metrics;
    }
  }

  double x_advance = metrics->x_advance, y_advance = metrics->y_advance;
  // Metrics are in user space, and the inverse font matrix brings them to an em of 1: an advance
  // of 6 at size 12 becomes 0.5. The vertical part is not used, and d1 gets 0 in its place.
  canvas_matrix_transform_distance(&font_matrix_inverse, &x_advance, &y_advance);
  *width = x_advance;
  double x1 = _canvas_fixed_to_double(device_box.p1.x), y1 = _canvas_fixed_to_double(device_box.p1.y);
  double x2 = _canvas_fixed_to_double(device_box.p2.x), y2 = _canvas_fixed_to_double(device_box.p2.y);
  // Leaves the box in font units with y still pointing down. Negating y swaps its ends: a box from
  // -0.7 to 0.2 becomes -0.2 to 0.7, which keeps y1 the lower edge.
  _canvas_matrix_transform_bounding_box(to_font_space, &x1, &y1, &x2, &y2, nullptr);
  *bbox = {x1, -y2, x2, -y1};
  // A glyph procedure has to begin with its d1 operator, so the measuring is complete before
  // anything is drawn.
  _canvas_output_stream_printf(stream, "%f 0 %f %f %f %f d1\n", *width, bbox->x1, bbox->y1, bbox->x2, bbox->y2);

  if (status == CANVAS_STATUS_SUCCESS && glyph->meta_surface != nullptr) {
    // Drawn aside, so that a glyph whose replay fails leaves only its d1 line.
    canvas_output_stream_t *memory = _canvas_memory_stream_create();
    status = _canvas_output_stream_get_status(memory);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    set_stream(surface, memory);
    status = replay(surface, glyph->meta_surface);
    // Back on the real stream whatever the replay returned, since the image fallback below prints
    // through surface->stream.
    set_stream(surface, stream);
    // A glyph that draws nothing is its d1 line alone.
    if (status == CANVAS_STATUS_SUCCESS && _canvas_memory_stream_length(memory) != 0) {
      // The pair also serves clip resets inside the recording: their "Q q" returns to the state
      // saved here and saves it again, and the closing Q matches whichever q was last.
      _canvas_output_stream_printf(stream, "q\n");
      _canvas_memory_stream_copy(memory, stream);
      _canvas_output_stream_printf(stream, "Q\n");
    }
    canvas_status_t memory_status = _canvas_output_stream_destroy(memory);
    if (status == CANVAS_STATUS_SUCCESS) status = memory_status;
  } else if (status == CANVAS_STATUS_SUCCESS && !_canvas_path_fixed_is_empty(outline->path)) {
    // The outline in the outline font's device units, to the same glyph space.
    canvas_matrix_t outline_to_pdf, flip;
    // Success without a recording means that the outline lookup succeeded, so outline is set. Its
    // path is in the outline font's device units, not the surface's: at 1000 units per em, a y of
    // -500 must become 0.5. That calls for a matrix of its own during the fill.
    canvas_matrix_init(&flip, 1, 0, 0, -1, 0, 0);
    canvas_matrix_multiply(&outline_to_pdf, &outline_font->scale_inverse, &flip);
    _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &outline_to_pdf);
    status = _canvas_pdf_operators_fill(&surface->pdf_operators, outline->path, CANVAS_FILL_RULE_WINDING);
    // Put back even if the fill failed, because later recordings are drawn in the units of the
    // surface's own font.
    _canvas_pdf_operators_set_canvas_to_pdf_matrix(&surface->pdf_operators, &surface->canvas_to_pdf);
  }
  if (status != CANVAS_INT_STATUS_IMAGE_FALLBACK) return status;

  // The image comes from the surface's own font, not the larger copy. The box still matches it, as
  // device_box is replaced only when an outline was found.
  status = _canvas_scaled_glyph_lookup(font, glyph_index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_image_surface_t *image = glyph->surface;
  if (image->width == 0 || image->height == 0) return CANVAS_STATUS_SUCCESS;
  canvas_matrix_t placement;
  // The unit square is placed with its origin at the lower left of the device box. For an upright
  // font at 10 units per em, an image 10 high whose box ends at y = 2 gets a height of 1 and an
  // offset of 0.2, negated below to -0.2; it then reaches from -0.2 up to 0.8.
  canvas_matrix_init(&placement, image->width, 0, 0, image->height, _canvas_fixed_to_double(device_box.p1.x),
                     _canvas_fixed_to_double(device_box.p2.y));
  canvas_matrix_multiply(&placement, &placement, &font->scale_inverse);
  placement.y0 = -placement.y0;
  return emit_image(surface, image, &placement);
}

}  // namespace

// The box and width are written once the glyph has been measured; an earlier failure leaves them
// untouched.
canvas_status_t _canvas_type3_glyph_surface_emit_glyph(canvas_surface_t *abstract_surface,
                                                       canvas_output_stream_t *stream, unsigned long glyph_index,
                                                       canvas_type3_glyph_box_t *bbox, double *width) {
  canvas_type3_glyph_surface_t *surface = type3(abstract_surface);
  if (surface->base.status != CANVAS_STATUS_SUCCESS) return surface->base.status;
  // The stream is current only for the call: callers free it long before they finish the surface.
  canvas_output_stream_t *previous = surface->stream;
  set_stream(surface, stream);
  // The outline font is this surface's own and at least 1000 units per em: it never takes another
  // font's lock while it holds its own, so taking both here cannot deadlock.
  _canvas_scaled_font_freeze_cache(surface->scaled_font);
  if (surface->outline_font != nullptr) _canvas_scaled_font_freeze_cache(surface->outline_font);
  // The status is held until both caches are thawed and the old stream is back; returning sooner
  // would leave them frozen and the surface on the caller's stream.
  canvas_int_status_t status = write_glyph(surface, stream, glyph_index, bbox, width);
  if (surface->outline_font != nullptr) _canvas_scaled_font_thaw_cache(surface->outline_font);
  _canvas_scaled_font_thaw_cache(surface->scaled_font);
  set_stream(surface, previous);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  // The print calls above report nothing themselves, so a failed write shows up here.
  return _canvas_output_stream_get_status(stream);
}

// ---- the back ends' image-mask writers ----

canvas_status_t _canvas_pdf_emit_imagemask(canvas_image_surface_t *image, canvas_output_stream_t *stream) {
  if (image->format != CANVAS_FORMAT_A1) return _canvas_error(CANVAS_STATUS_INVALID_FORMAT);
  // By default an image mask paints where a sample is 0. The decode array [1 0] turns that round,
  // so the set bits of the A1 image are the ones painted.
  _canvas_output_stream_printf(stream, "BI\n/IM true\n/W %d\n/H %d\n/BPC 1\n/D [1 0]\n", image->width, image->height);
  _canvas_output_stream_printf(stream, "ID ");
  unsigned char row[(CANVAS_IMAGE_MAX_SIDE + 7) / 8];
  // Rounds up to whole bytes: 10 pixels take 2. Only these are written for each row, since the
  // stride may include padding that a reader of the mask would take for pixels.
  int row_bytes = (image->width + 7) / 8;
  for (int y = 0; y < image->height; ++y) {
    const unsigned char *bits = image->data + static_cast<ptrdiff_t>(y) * image->stride;
    for (int i = 0; i < row_bytes; ++i) row[i] = reversed_bits(bits[i]);
    _canvas_output_stream_write(stream, row, static_cast<unsigned int>(row_bytes));
  }
  _canvas_output_stream_printf(stream, "\nEI\n");
  return _canvas_output_stream_get_status(stream);
}

canvas_status_t _canvas_ps_emit_imagemask(canvas_image_surface_t *image, canvas_output_stream_t *stream) {
  if (image->format != CANVAS_FORMAT_A1) return _canvas_error(CANVAS_STATUS_INVALID_FORMAT);
  // The image matrix takes the unit square to image pixels: for a height of 20, y = 1 gives -20 +
  // 20 = 0, the first row, and y = 0 gives 20, the bottom. The rows can thus be sent from the top
  // down, as they are stored.
  _canvas_output_stream_printf(stream,
                               "<<\n"
                               "   /ImageType 1\n"
                               "   /Width %d\n"
                               "   /Height %d\n"
                               "   /ImageMatrix [%d 0 0 %d 0 %d]\n"
                               "   /Decode [1 0]\n"
                               "   /BitsPerComponent 1\n",
                               image->width, image->height, image->width, -image->height, image->height);
  _canvas_output_stream_printf(stream, "   /DataSource {<\n   ");
  int row_bytes = (image->width + 7) / 8;
  for (int y = 0; y < image->height; ++y) {
    const unsigned char *bits = image->data + static_cast<ptrdiff_t>(y) * image->stride;
    // White space inside a PostScript hex string is ignored, so the spaces and line breaks add no
    // data. Each byte is reversed as in the PDF writer, to put the first pixel in the highest bit.
    for (int i = 0; i < row_bytes; ++i) _canvas_output_stream_printf(stream, "%02x ", reversed_bits(bits[i]));
    _canvas_output_stream_printf(stream, "\n   ");
  }
  _canvas_output_stream_printf(stream, ">}\n>>\n");
  _canvas_output_stream_printf(stream, "imagemask\n");
  return _canvas_output_stream_get_status(stream);
}
