// The SVG surface and its document: creation, the version, what SVG draws natively, paths, strokes, fills,
// clips, masks and glyph uses as elements of the current page, the pages, and the document written whole at
// finish (header, definitions with the glyph symbols, then the pages).
#include "svg_surface.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis_surface.h"
#include "font.h"
#include "meta_surface.h"

namespace {

// Listed in the same order as the two string tables below. canvas_svg_version_to_string and
// document_finish index those tables directly with the enumerator, so 1.1 must have the value 0
// and 1.2 the value 1, and a new version needs an entry in all three.
constexpr canvas_svg_version_t svg_versions[] = {CANVAS_SVG_VERSION_1_1, CANVAS_SVG_VERSION_1_2};
constexpr const char *svg_version_strings[] = {"SVG 1.1", "SVG 1.2"};
constexpr const char *svg_version_attributes[] = {"1.1", "1.2"};

// Indexed by canvas_operator_t, up to add. Saturate has no compositing operator in SVG 1.2 (color-dodge is
// another operation): it is drawn as an image.
constexpr const char *svg_operators[] = {"clear",    "src",    "src-over", "src-in",   "src-out", "src-atop", "dst",
                                         "dst-over", "dst-in", "dst-out",  "dst-atop", "xor",     "plus"};
// Thirteen entries, so the valid indices are 0 to 12. analyze_operation refuses an operator
// outside that range, which is what lets the emitters index the table unchecked.
constexpr int svg_operator_count = static_cast<int>(sizeof svg_operators / sizeof svg_operators[0]);

// A printf format that takes the width and then the height, both as doubles. It is the first
// element of a page whose content is colour without alpha, both at creation and when svg_paint
// starts the page again.
constexpr const char *black_background =
    "<rect width=\"%f\" height=\"%f\" style=\"opacity:1;stroke:none;fill:rgb(0,0,0);\"/>\n";

// Back-end calls hand over the address of the base surface as an untyped pointer, so the cast
// holds only while base sits at the very start of canvas_svg_surface_t.
canvas_svg_surface_t *as_svg(void *abstract_surface) { return static_cast<canvas_svg_surface_t *>(abstract_surface); }

bool is_recording(const canvas_pattern_t *pattern) {
  return pattern->type == CANVAS_PATTERN_TYPE_SURFACE &&
         _canvas_surface_is_meta(reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface);
}

// SVG draws a radial gradient only where one circle lies inside the other: a focus outside the outer circle
// is moved onto it, which would change the picture.
bool radial_is_nested(const canvas_radial_pattern_t *radial) {
  // The differences are taken in fixed point and only then converted. Centres 3 and 4 units apart
  // on the two axes are at distance 5: radii 10 and 4 differ by 6, so the circles are nested,
  // while radii 10 and 6 differ by 4, so they are not.
  const double dx = _canvas_fixed_to_double(radial->c2.x - radial->c1.x);
  const double dy = _canvas_fixed_to_double(radial->c2.y - radial->c1.y);
  return std::sqrt(dx * dx + dy * dy) <= std::fabs(_canvas_fixed_to_double(radial->r2 - radial->r1));
}

// What a source can be in SVG: surface patterns drawn once or repeated (padding and reflection have no
// pattern form), bounded recordings, and radial gradients between nested circles.
bool source_is_supported(const canvas_pattern_t *pattern) {
  // Solid and linear sources match neither type test and fall through to true at the end.
  if (pattern->type == CANVAS_PATTERN_TYPE_SURFACE) {
    if (pattern->extend == CANVAS_EXTEND_REFLECT || pattern->extend == CANVAS_EXTEND_PAD) return false;
    const canvas_surface_t *s = reinterpret_cast<const canvas_surface_pattern_t *>(pattern)->surface;
    // The order of the test matters: the surface may be read as a meta surface only once
    // is_recording has said that it is one. A negative width marks a recording without bounds,
    // which has no size to give to an element.
    return !is_recording(pattern) || reinterpret_cast<const canvas_meta_surface_t *>(s)->width >= 0;
  }
  if (pattern->type == CANVAS_PATTERN_TYPE_RADIAL)
    return radial_is_nested(reinterpret_cast<const canvas_radial_pattern_t *>(pattern));
  return true;
}

// Tells the paginated wrapper how one operation can be drawn. The source is tested before the
// operator, because a source that SVG cannot express needs an image whatever the operator is. The
// drawing methods return this answer in classify mode and rely on it in their assertions
// afterwards.
canvas_int_status_t analyze_operation(const canvas_svg_surface_t *surface, canvas_operator_t op,
                                      const canvas_pattern_t *pattern) {
  if (!source_is_supported(pattern)) return CANVAS_INT_STATUS_UNSUPPORTED;
  // From 1.2 on, every operator with a name in svg_operators is native. Both arms are cast so that
  // the conditional has one type, since the success value and the unsupported value come from
  // different enumerations.
  if (surface->document->svg_version >= CANVAS_SVG_VERSION_1_2)
    return op >= 0 && op < svg_operator_count ? canvas_int_status_t{CANVAS_STATUS_SUCCESS}
                                              : canvas_int_status_t{CANVAS_INT_STATUS_UNSUPPORTED};
  // SVG 1.1 has no compositing operators, so only plain painting over is native there.
  if (op == CANVAS_OPERATOR_OVER) return CANVAS_STATUS_SUCCESS;
  // Source is over where nothing lies beneath.
  if (op == CANVAS_OPERATOR_SOURCE) return CANVAS_INT_STATUS_FLATTEN_TRANSPARENCY;
  // Everything else in 1.1, clear included, goes the image way.
  return CANVAS_INT_STATUS_UNSUPPORTED;
}

// Used only inside assertions, which vanish when NDEBUG is defined; the attribute keeps such a
// build free of an unused-function warning. A flatten-transparency answer counts as supported
// here, because the operation may still be drawn natively.
[[maybe_unused]] bool operation_supported(const canvas_svg_surface_t *surface, canvas_operator_t op,
                                          const canvas_pattern_t *pattern) {
  return analyze_operation(surface, op, pattern) != CANVAS_INT_STATUS_UNSUPPORTED;
}

// ---- paths ----

struct path_info {
  // Collects the text of the path and passes it on to the output. What it still holds must be
  // flushed before anything else is written to the same stream, or the pieces come out in the
  // wrong order.
  canvas_svg_text_t line;
  // Null when the path stays in page space. Otherwise it takes device coordinates back to user
  // space, and the element must then carry the matching transform.
  const canvas_matrix_t *ctm_inverse;
};

// Writes "x y " with a space after each number, so commands and points can follow one another
// without the callbacks knowing what comes next.
void path_point(path_info *info, const canvas_point_t *point) {
  double x = _canvas_fixed_to_double(point->x);
  double y = _canvas_fixed_to_double(point->y);
  if (info->ctm_inverse != nullptr) canvas_matrix_transform_point(info->ctm_inverse, &x, &y);
  info->line.number(x);
  info->line.literal(" ");
  info->line.number(y);
  info->line.literal(" ");
}

// The four callbacks below are called by _canvas_path_fixed_interpret from
// _canvas_svg_surface_emit_path. They report success in every case; an output failure shows up
// later in the status of the stream.
canvas_status_t _canvas_svg_path_move_to(void *closure, const canvas_point_t *point) {
  auto *info = static_cast<path_info *>(closure);
  info->line.literal("M ");
  path_point(info, point);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_svg_path_line_to(void *closure, const canvas_point_t *point) {
  auto *info = static_cast<path_info *>(closure);
  info->line.literal("L ");
  path_point(info, point);
  return CANVAS_STATUS_SUCCESS;
}

// The start point of the curve is implied, being the current point both in the fixed path and in
// SVG, so three points are enough.
canvas_status_t _canvas_svg_path_curve_to(void *closure, const canvas_point_t *b, const canvas_point_t *c,
                                          const canvas_point_t *d) {
  auto *info = static_cast<path_info *>(closure);
  info->line.literal("C ");
  path_point(info, b);
  path_point(info, c);
  path_point(info, d);
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t _canvas_svg_path_close_path(void *closure) {
  static_cast<path_info *>(closure)->line.literal("Z ");
  return CANVAS_STATUS_SUCCESS;
}

// ---- styles ----

canvas_status_t emit_fill_style(canvas_output_stream_t *output, canvas_svg_surface_t *surface, canvas_operator_t op,
                                const canvas_pattern_t *source, canvas_fill_rule_t fill_rule,
                                const canvas_matrix_t *parent_matrix) {
  // Writes declarations only: the caller has already opened the style attribute and closes it
  // afterwards. On a failure the text written so far stays in the stream.
  _canvas_output_stream_printf(output,
                               fill_rule == CANVAS_FILL_RULE_EVEN_ODD ? "fill-rule:evenodd;" : "fill-rule:nonzero;");
  _canvas_svg_surface_emit_operator_for_style(output, surface, op);
  // parent_matrix must undo the transform that the element itself will carry, or be null when it
  // carries none. The false picks the fill form of the pattern; emit_stroke_style passes true.
  return _canvas_svg_surface_emit_pattern(surface, source, output, false, parent_matrix);
}

canvas_status_t emit_stroke_style(canvas_output_stream_t *output, canvas_svg_surface_t *surface, canvas_operator_t op,
                                  const canvas_pattern_t *source, const canvas_stroke_style_t *style,
                                  const canvas_matrix_t *parent_matrix) {
  constexpr const char *caps[] = {"butt", "round", "square"};
  constexpr const char *joins[] = {"miter", "round", "bevel"};
  // A cap or join outside 0 to 2 falls back to butt or miter, the first entries, so the tables are
  // never read past their ends.
  const int cap = style->line_cap >= 0 && style->line_cap <= 2 ? style->line_cap : 0;
  const int join = style->line_join >= 0 && style->line_join <= 2 ? style->line_join : 0;
  _canvas_output_stream_printf(output, "stroke-width:%f;stroke-linecap:%s;stroke-linejoin:%s;",
                               _canvas_output_length(style->line_width, 0), caps[cap], joins[join]);
  canvas_status_t status = _canvas_svg_surface_emit_pattern(surface, source, output, true, parent_matrix);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_svg_surface_emit_operator_for_style(output, surface, op);
  // Values are separated by commas and the last one takes the semicolon that ends the declaration,
  // so a dash list of two comes out as "a,b;". Without dashes nothing is written, and the offset
  // is left out too because it would have no effect.
  if (style->num_dashes > 0) {
    _canvas_output_stream_printf(output, "stroke-dasharray:");
    for (unsigned int i = 0; i < style->num_dashes; ++i)
      _canvas_output_stream_printf(output, "%f%s", _canvas_output_length(style->dash[i], 0),
                                   i + 1 < style->num_dashes ? "," : ";");
    if (style->dash_offset != 0.0)
      _canvas_output_stream_printf(output, "stroke-dashoffset:%f;", _canvas_output_length(style->dash_offset, 0));
  }
  _canvas_output_stream_printf(output, "stroke-miterlimit:%f;", _canvas_output_miter_limit(style->miter_limit));
  return CANVAS_STATUS_SUCCESS;
}

// The source over the whole surface: an image or recording drawn once as its own element, anything else as a
// rectangle of the page filled with it.
canvas_status_t emit_paint(canvas_output_stream_t *output, canvas_svg_surface_t *surface, canvas_operator_t op,
                           const canvas_pattern_t *source, const char *extra_attributes) {
  // These sources leave before the rectangle is opened, as they become an element of their own.
  // The extra attributes are passed along so that they can land on that element instead.
  if (source->type == CANVAS_PATTERN_TYPE_SURFACE && source->extend == CANVAS_EXTEND_NONE)
    return _canvas_svg_surface_emit_composite_pattern(
        output, surface, op, reinterpret_cast<const canvas_surface_pattern_t *>(source), -1, nullptr, extra_attributes);
  _canvas_output_stream_printf(output, "<rect x=\"0\" y=\"0\" width=\"%f\" height=\"%f\" style=\"", surface->width,
                               surface->height);
  _canvas_svg_surface_emit_operator_for_style(output, surface, op);
  // The rectangle has no transform, so the pattern gets no parent matrix.
  canvas_status_t status = _canvas_svg_surface_emit_pattern(surface, source, output, false, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(output, "stroke:none;\"");
  // The attributes come without a leading space, for example mask="url(#mask3)", so the separator
  // is added here.
  if (extra_attributes != nullptr) _canvas_output_stream_printf(output, " %s", extra_attributes);
  _canvas_output_stream_printf(output, "/>\n");
  return _canvas_output_stream_get_status(output);
}

// ---- back-end operations ----

canvas_surface_t *svg_create_similar(void *, canvas_content_t content, int width, int height) {
  return _canvas_meta_surface_create(content, width, height);
}

canvas_int_status_t svg_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  const canvas_svg_surface_t *surface = as_svg(abstract_surface);
  rectangle->x = 0;
  rectangle->y = 0;
  // Rounded up so that a fractional page is covered in full: a width of 595.28 gives 596.
  rectangle->width = static_cast<uint32_t>(std::ceil(surface->width));
  rectangle->height = static_cast<uint32_t>(std::ceil(surface->height));
  return CANVAS_STATUS_SUCCESS;
}

void svg_get_font_options(void *, canvas_font_options_t *options) { _canvas_font_options_init_vector(options); }

// While the page is being classified nothing is written and only the analysis is returned. The
// other drawing operations start the same way, except svg_fill_stroke, so the same call can come
// twice, first as a question and then to draw.
canvas_int_status_t svg_paint(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  assert(operation_supported(surface, op, source));
  // Clearing everything drawn so far is starting the page again.
  if (op == CANVAS_OPERATOR_CLEAR && surface->clip_level == 0) {
    canvas_status_t status = CANVAS_STATUS_SUCCESS;
    // A failure of the old stream is remembered and returned at the end, but the page is still
    // replaced, so the surface remains usable.
    if (surface->xml_node != nullptr) status = _canvas_output_stream_destroy(surface->xml_node);
    surface->xml_node = _canvas_memory_stream_create();
    canvas_status_t made = _canvas_output_stream_get_status(surface->xml_node);
    if (made != CANVAS_STATUS_SUCCESS) {
      _canvas_output_stream_destroy(surface->xml_node);
      // The failed stream is gone, so the pointer must not keep its address. The null is what
      // later operations test before they write.
      surface->xml_node = nullptr;
      return made;
    }
    // The background went away with the old stream and has to be written again before anything
    // else is drawn.
    if (surface->content == CANVAS_CONTENT_COLOR)
      _canvas_output_stream_printf(surface->xml_node, black_background, surface->width, surface->height);
    return status;
  }
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return emit_paint(surface->xml_node, surface, op, source, nullptr);
}

// Writes the mask pattern as a mask element among the document's definitions, then paints the
// source on the page with a reference to it. Both patterns must be drawable for the operation to
// be native.
canvas_int_status_t svg_mask(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                             const canvas_pattern_t *mask) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) {
    canvas_int_status_t source_answer = analyze_operation(surface, op, source);
    // Only real errors leave early. Answers such as unsupported or flatten-transparency are
    // combined by the merge, so that the more demanding of the two patterns decides for the whole
    // operation.
    if (_canvas_status_is_error(source_answer)) return source_answer;
    canvas_int_status_t mask_answer = analyze_operation(surface, op, mask);
    if (_canvas_status_is_error(mask_answer)) return mask_answer;
    return _canvas_analysis_surface_merge_status(source_answer, mask_answer);
  }
  assert(operation_supported(surface, op, source));
  assert(operation_supported(surface, CANVAS_OPERATOR_OVER, mask));
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_svg_document_t *document = surface->document;
  // The type is tested first because only a surface pattern has a surface whose content can be
  // looked at.
  const bool alpha_mask = mask->type == CANVAS_PATTERN_TYPE_SURFACE &&
                          reinterpret_cast<const canvas_surface_pattern_t *>(mask)->surface->content ==
                              CANVAS_CONTENT_ALPHA;
  // Anything but an alpha-only surface masks by its alpha alone through the filter.
  if (!alpha_mask) _canvas_svg_document_emit_alpha_filter(document);

  // The number is taken from the document and not from the surface, as the definitions of all its
  // surfaces share one space of ids.
  const unsigned int mask_id = document->mask_id++;
  // Built in a stream of its own: whatever emit_paint adds to the definitions meanwhile ends up
  // ahead of the mask element and not in the middle of it.
  canvas_output_stream_t *mask_stream = _canvas_memory_stream_create();
  _canvas_output_stream_printf(mask_stream, "<mask id=\"mask%d\">\n%s", mask_id,
                               alpha_mask ? "" : "  <g filter=\"url(#alpha)\">\n");
  // The mask pattern is painted with over whatever op is, since op belongs to the painting of the
  // source and not to the making of the mask.
  canvas_status_t status = emit_paint(mask_stream, surface, CANVAS_OPERATOR_OVER, mask, nullptr);
  _canvas_output_stream_printf(mask_stream, "%s</mask>\n", alpha_mask ? "" : "  </g>\n");
  // Copied even when emit_paint failed; the status checked below then stops the page from
  // referring to the mask.
  _canvas_memory_stream_copy(mask_stream, document->xml_node_defs);
  canvas_status_t destroyed = _canvas_output_stream_destroy(mask_stream);
  if (status == CANVAS_STATUS_SUCCESS) status = destroyed;
  if (status != CANVAS_STATUS_SUCCESS) return status;

  char reference[64];
  std::snprintf(reference, sizeof reference, "mask=\"url(#mask%u)\"", mask_id);
  // The mask's content is in page space: a source drawn as an element with a transform of its own takes the
  // mask on a group around it, whose space is still the page's.
  if (source->type == CANVAS_PATTERN_TYPE_SURFACE && source->extend == CANVAS_EXTEND_NONE) {
    _canvas_output_stream_printf(surface->xml_node, "<g %s>\n", reference);
    // The status is looked at only after the group is closed, so the page stays balanced when the
    // source fails.
    status = emit_paint(surface->xml_node, surface, op, source, nullptr);
    _canvas_output_stream_printf(surface->xml_node, "</g>\n");
    return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(surface->xml_node);
  }
  return emit_paint(surface->xml_node, surface, op, source, reference);
}

// A stroke is written in user space with the matrix as the element's transform, so that SVG also
// applies the matrix to the pen: under an uneven scale a round pen has to become an ellipse. The
// tolerance and the antialias mode have no use here.
canvas_int_status_t svg_stroke(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                               canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                               canvas_matrix_t *ctm_inverse, double, canvas_antialias_t) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  assert(operation_supported(surface, op, source));
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_output_stream_t *out = surface->xml_node;
  _canvas_output_stream_printf(out, "<path style=\"fill:none;");
  // The inverse goes to the pattern for the same reason as to the path: the transform written
  // below applies to the paint as well and would otherwise count twice.
  canvas_status_t status = emit_stroke_style(out, surface, op, source, style, ctm_inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "\" ");
  // With a scale of 2, a device coordinate of 20 is written as 10, and the transform below brings
  // it back to 20.
  status = _canvas_svg_surface_emit_path(out, path, ctm_inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_svg_surface_emit_transform(out, " transform", ctm, nullptr);
  _canvas_output_stream_printf(out, "/>\n");
  return _canvas_output_stream_get_status(out);
}

// Unlike a stroke, a fill has no pen that the matrix could deform, so the path is written as it is
// in page space and neither the pattern nor the element gets a matrix.
canvas_int_status_t svg_fill(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                             canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, source);
  assert(operation_supported(surface, op, source));
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_output_stream_t *out = surface->xml_node;
  _canvas_output_stream_printf(out, "<path style=\" stroke:none;");
  canvas_status_t status = emit_fill_style(out, surface, op, source, fill_rule, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "\" ");
  status = _canvas_svg_surface_emit_path(out, path, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "/>\n");
  return _canvas_output_stream_get_status(out);
}

// Only native replays ask for a fill and a stroke at once; each operator was classified on its own.
canvas_int_status_t svg_fill_stroke(void *abstract_surface, canvas_operator_t fill_op,
                                    const canvas_pattern_t *fill_source, canvas_fill_rule_t fill_rule, double,
                                    canvas_antialias_t, canvas_path_fixed_t *path, canvas_operator_t stroke_op,
                                    const canvas_pattern_t *stroke_source, canvas_stroke_style_t *stroke_style,
                                    canvas_matrix_t *stroke_ctm, canvas_matrix_t *stroke_ctm_inverse, double,
                                    canvas_antialias_t) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_output_stream_t *out = surface->xml_node;
  _canvas_output_stream_printf(out, "<path style=\"");
  // The element carries the transform of the stroke, so the fill pattern needs the inverse too,
  // although svg_fill passes none.
  canvas_status_t status = emit_fill_style(out, surface, fill_op, fill_source, fill_rule, stroke_ctm_inverse);
  if (status == CANVAS_STATUS_SUCCESS)
    status = emit_stroke_style(out, surface, stroke_op, stroke_source, stroke_style, stroke_ctm_inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(out, "\" ");
  status = _canvas_svg_surface_emit_path(out, path, stroke_ctm_inverse);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_svg_surface_emit_transform(out, " transform", stroke_ctm, nullptr);
  _canvas_output_stream_printf(out, "/>\n");
  return _canvas_output_stream_get_status(out);
}

// Draws glyphs as one filled path, for sources and fonts that cannot go through the glyph symbols.
// Winding is the rule used for the combined outline, so overlapping glyphs drawn in the same
// direction do not cut holes in each other.
canvas_int_status_t fill_glyph_outlines(canvas_svg_surface_t *surface, canvas_operator_t op,
                                        const canvas_pattern_t *source, const canvas_glyph_t *glyphs, int num_glyphs,
                                        canvas_scaled_font_t *scaled_font) {
  canvas_path_fixed_t path;
  _canvas_path_fixed_init(&path);
  canvas_int_status_t status = _canvas_scaled_font_glyph_path(scaled_font, glyphs, num_glyphs, &path);
  // svg_fill is called directly with the surface, so its check for a missing page stream holds for
  // this route as well. The path is released whether or not either step succeeded.
  if (status == CANVAS_STATUS_SUCCESS)
    status = svg_fill(surface, op, source, &path, CANVAS_FILL_RULE_WINDING, 0.0, CANVAS_ANTIALIAS_DEFAULT);
  _canvas_path_fixed_fini(&path);
  return status;
}

// Glyphs painted with a solid colour become uses of symbols that document_finish defines, inside
// one group that holds the colour and the operator. Glyphs that cannot be mapped to a symbol are
// filled as outlines. No glyphs are left for the caller, so the remaining count is zero from the
// start.
canvas_int_status_t svg_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *pattern,
                                    canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                    int *remaining_glyphs) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  *remaining_glyphs = 0;
  if (surface->paginated_mode == CANVAS_PAGINATED_MODE_CLASSIFY) return analyze_operation(surface, op, pattern);
  assert(operation_supported(surface, op, pattern));
  // Tested only after classification, so an empty run still gets its proper answer; when drawing,
  // it writes no empty group.
  if (num_glyphs <= 0) return CANVAS_STATUS_SUCCESS;
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Symbols carry no paint of their own: other sources fill the outlines.
  if (pattern->type != CANVAS_PATTERN_TYPE_SOLID)
    return fill_glyph_outlines(surface, op, pattern, glyphs, num_glyphs, scaled_font);

  canvas_output_stream_t *out = surface->xml_node;
  _canvas_output_stream_printf(out, "<g style=\"");
  canvas_status_t status = _canvas_svg_surface_emit_pattern(surface, pattern, out, false, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_svg_surface_emit_operator_for_style(out, surface, op);
  _canvas_output_stream_printf(out, "\">\n");
  int i = 0;
  for (; i < num_glyphs; ++i) {
    canvas_scaled_font_subsets_glyph_t subset_glyph;
    // Registers the glyph with the document's subsets and returns the two numbers that name its
    // symbol. The subsets must therefore live until all pages are drawn, and document_finish
    // writes them out only then.
    status = _canvas_scaled_font_subsets_map_glyph(surface->document->font_subsets, scaled_font, glyphs[i].index,
                                                   nullptr, -1, &subset_glyph);
    // The int status is narrowed into a plain status variable, so the constant has to be cast for
    // the comparison. The loop index stays on the first glyph that could not be mapped.
    if (status == static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED)) break;
    if (status != CANVAS_STATUS_SUCCESS) {
      // The group has been opened by now, so it must be closed before leaving, or the rest of the
      // page would fall inside it.
      _canvas_output_stream_printf(out, "</g>\n");
      return status;
    }
    // Must spell the id exactly as the font subset emitter names its symbols. The position is
    // where the glyph's origin goes on the page.
    _canvas_output_stream_printf(out, "  <use xlink:href=\"#glyph%d-%d\" x=\"%f\" y=\"%f\"/>\n", subset_glyph.font_id,
                                 subset_glyph.subset_glyph_index, glyphs[i].x, glyphs[i].y);
  }
  _canvas_output_stream_printf(out, "</g>\n");
  // With five glyphs and a failure at index 3, the first three stand as uses and the last two are
  // filled here. The group is closed before that because the fill writes its own colour and
  // operator.
  if (i < num_glyphs) return fill_glyph_outlines(surface, op, pattern, glyphs + i, num_glyphs - i, scaled_font);
  return _canvas_output_stream_get_status(out);
}

// Clips are nested groups: each new path opens another group inside the current one, so what is
// drawn there is cut by all of them together. A null path takes every clip away.
canvas_int_status_t svg_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                            canvas_fill_rule_t fill_rule, double, canvas_antialias_t) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  if (surface->xml_node == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (path == nullptr) {
    // One closing tag for each group opened since the last reset. The count must match exactly:
    // one too few leaves later drawing clipped, one too many closes the group of the page itself.
    for (unsigned int i = 0; i < surface->clip_level; ++i) _canvas_output_stream_printf(surface->xml_node, "</g>\n");
    surface->clip_level = 0;
    return _canvas_output_stream_get_status(surface->xml_node);
  }
  canvas_svg_document_t *document = surface->document;
  // The definition goes to the document and the group to the page. The path is in page space,
  // because clip groups carry no transform.
  _canvas_output_stream_printf(document->xml_node_defs, "<clipPath id=\"clip%d\">\n  <path ", document->clip_id);
  canvas_status_t status = _canvas_svg_surface_emit_path(document->xml_node_defs, path, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(document->xml_node_defs, "/>\n</clipPath>\n");
  _canvas_output_stream_printf(surface->xml_node, "<g clip-path=\"url(#clip%d)\" clip-rule=\"%s\">\n",
                               document->clip_id, fill_rule == CANVAS_FILL_RULE_EVEN_ODD ? "evenodd" : "nonzero");
  // Advanced only after both the definition and the reference have used it, so the two agree and
  // the next clip gets a fresh number.
  document->clip_id++;
  surface->clip_level++;
  return _canvas_output_stream_get_status(surface->xml_node);
}

// Whatever made the storing fail, the caller is told that memory ran out.
canvas_int_status_t svg_show_page(void *abstract_surface) {
  return _canvas_svg_surface_store_page(as_svg(abstract_surface)) != CANVAS_STATUS_SUCCESS
             ? _canvas_error(CANVAS_STATUS_NO_MEMORY)
             : CANVAS_STATUS_SUCCESS;
}

// Declared ahead because the back-end table needs its address, while its body needs the document
// functions that come after the table.
canvas_status_t svg_surface_finish(void *abstract_surface);

// Called by the paginated wrapper between its passes. The mode decides whether a drawing call is
// answered with an analysis or written to the page.
void svg_set_paginated_mode(void *abstract_surface, canvas_paginated_mode_t mode) {
  as_svg(abstract_surface)->paginated_mode = mode;
}

// Only SVG 1.2's operators let fallback images lie beside native drawing.
bool svg_supports_fine_grained_fallbacks(void *abstract_surface) {
  return as_svg(abstract_surface)->document->svg_version >= CANVAS_SVG_VERSION_1_2;
}

// The struct is zeroed first, so an operation not assigned here has a null entry in the table. The
// address of the table also identifies SVG surfaces in is_svg.
constexpr canvas_surface_backend_t svg_surface_backend = [] {
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_SVG;
  b.create_similar = svg_create_similar;
  b.finish = svg_surface_finish;
  b.show_page = svg_show_page;
  b.intersect_clip_path = svg_intersect_clip_path;
  b.get_extents = svg_get_extents;
  b.get_font_options = svg_get_font_options;
  b.paint = svg_paint;
  b.mask = svg_mask;
  b.stroke = svg_stroke;
  b.fill = svg_fill;
  b.show_glyphs = svg_show_glyphs;
  b.fill_stroke = svg_fill_stroke;
  return b;
}();

// Initialised by position: the three nulls are hooks this surface does not provide, and the order
// has to follow the members of the struct.
constexpr canvas_paginated_surface_backend_t svg_paginated_backend = {nullptr, svg_set_paginated_mode, nullptr, nullptr,
                                                                      svg_supports_fine_grained_fallbacks};

// Must be true for a surface before as_svg may be used on it;
// canvas_svg_surface_restrict_to_version checks it on a surface handed in by a caller.
bool is_svg(const canvas_surface_t *surface) { return _canvas_surface_has_backend(surface, &svg_surface_backend); }

// ---- the document ----

canvas_status_t destroy_stream(canvas_output_stream_t **stream) {
  canvas_status_t status = *stream != nullptr ? _canvas_output_stream_destroy(*stream) : CANVAS_STATUS_SUCCESS;
  *stream = nullptr;
  return status;
}

// The argument is evaluated before the call whatever the status already is. A release passed as
// next therefore still runs after an earlier failure, and only the first error is reported.
void keep_first(canvas_status_t *status, canvas_status_t next) {
  if (*status == CANVAS_STATUS_SUCCESS) *status = next;
}

// The SVG surface of the document's owner.
canvas_svg_surface_t *owner_surface(canvas_svg_document_t *document) {
  // The owner is the paginated wrapper, and the SVG surface is its target. The owner is null until
  // create_for_stream sets it, so a document whose creation failed has no owner surface.
  return document->owner != nullptr ? as_svg(_canvas_paginated_surface_get_target(document->owner)) : nullptr;
}

// One stored page. Several pages of SVG 1.1 are stacked, each below the one before; every page's group has an
// id of its own.
void emit_page(canvas_output_stream_t *output, const canvas_svg_page_t *page, unsigned int index, bool stacked,
               double page_height) {
  // All pages of a surface share its id, so from the second page on the page number is added:
  // surface 0 gives "surface0" and then "surface0-page2".
  if (index == 0) _canvas_output_stream_printf(output, "<g id=\"surface%d\"", page->surface_id);
  else _canvas_output_stream_printf(output, "<g id=\"surface%d-page%d\"", page->surface_id, index + 1);
  if (stacked && index > 0) {
    canvas_matrix_t below;
    // A shift down by whole pages: with a height of 200, the page at index 2 is moved by 400.
    canvas_matrix_init(&below, 1, 0, 0, 1, 0, page_height * index);
    _canvas_svg_surface_emit_transform(output, " transform", &below, nullptr);
  }
  _canvas_output_stream_printf(output, ">\n");
  _canvas_memory_stream_copy(page->xml_node, output);
  _canvas_output_stream_printf(output, "</g>\n");
}

// Writes the whole document in one go and then releases what the document holds apart from its own
// struct. It may be called again without harm, as the finished flag makes later calls return at
// once. A failure along the way is remembered, but the remaining steps still run so that
// everything is released.
canvas_status_t document_finish(canvas_svg_document_t *document) {
  if (document->finished) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  canvas_output_stream_t *output = document->output_stream;

  // The pages first: their count decides the height of an SVG 1.1 document.
  canvas_svg_surface_t *surface = owner_surface(document);
  // Stores a last page that was drawn on but never shown. The stream left after a final show-page
  // has length zero, so it adds no blank page.
  if (surface != nullptr && surface->xml_node != nullptr && _canvas_memory_stream_length(surface->xml_node) > 0 &&
      _canvas_svg_surface_store_page(surface) != CANVAS_STATUS_SUCCESS)
    status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Counted after the last page was stored. Without an owner surface the count is 0, and the page
  // loops below then never touch the null surface.
  const int num_pages = surface != nullptr ? _canvas_array_num_elements(&surface->page_set) : 0;
  const bool page_set = num_pages > 1 && document->svg_version >= CANVAS_SVG_VERSION_1_2;
  const bool stacked = num_pages > 1 && !page_set;
  // Three pages of 842 points make a stacked document 2526 points high; with a page set each page
  // keeps the document's own height.
  const double height = stacked ? document->height * num_pages : document->height;

  _canvas_output_stream_printf(output, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  _canvas_output_stream_printf(output,
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  _canvas_output_stream_printf(output, " width=\"%fpt\" height=\"%fpt\" viewBox=\"0 0 %f %f\" version=\"%s\">\n",
                               document->width, height, document->width, height,
                               svg_version_attributes[document->svg_version]);

  if (document->font_subsets != nullptr) {
    // The subsets are walked after the last page and before the lengths below are tested, because
    // the glyph set is complete only then and the symbols must be there when the definitions are
    // written. Scaled fonts go first, then user fonts, unless the first walk failed.
    canvas_status_t walked = _canvas_scaled_font_subsets_foreach_scaled(
        document->font_subsets, _canvas_svg_document_emit_font_subset, document);
    if (walked == CANVAS_STATUS_SUCCESS)
      walked = _canvas_scaled_font_subsets_foreach_user(document->font_subsets, _canvas_svg_document_emit_font_subset,
                                                        document);
    keep_first(&status, walked);
    _canvas_scaled_font_subsets_destroy(document->font_subsets);
    document->font_subsets = nullptr;
  }

  const bool has_glyphs = _canvas_memory_stream_length(document->xml_node_glyphs) > 0;
  // With neither symbols nor definitions the element is left out altogether.
  if (has_glyphs || _canvas_memory_stream_length(document->xml_node_defs) > 0) {
    _canvas_output_stream_printf(output, "<defs>\n");
    if (has_glyphs) {
      _canvas_output_stream_printf(output, "<g>\n");
      // The symbols are put ahead of the other definitions.
      _canvas_memory_stream_copy(document->xml_node_glyphs, output);
      _canvas_output_stream_printf(output, "</g>\n");
    }
    _canvas_memory_stream_copy(document->xml_node_defs, output);
    _canvas_output_stream_printf(output, "</defs>\n");
  }

  if (page_set) {
    _canvas_output_stream_printf(output, "<pageSet>\n");
    for (int i = 0; i < num_pages; ++i) {
      _canvas_output_stream_printf(output, "<page>\n");
      emit_page(output, static_cast<const canvas_svg_page_t *>(_canvas_array_index(&surface->page_set, i)), i, false,
                0);
      _canvas_output_stream_printf(output, "</page>\n");
    }
    _canvas_output_stream_printf(output, "</pageSet>\n");
  } else {
    // Also the route for a single page or none. Passing true for stacking does no harm to a single
    // page, since emit_page never moves index 0.
    for (int i = 0; i < num_pages; ++i)
      emit_page(output, static_cast<const canvas_svg_page_t *>(_canvas_array_index(&surface->page_set, i)), i, true,
                document->height);
  }
  _canvas_output_stream_printf(output, "</svg>\n");

  keep_first(&status, destroy_stream(&document->xml_node_glyphs));
  keep_first(&status, destroy_stream(&document->xml_node_defs));
  // Destroyed last of the three, because the copies above wrote into it. Its status is the final
  // word on whether the output arrived.
  keep_first(&status, destroy_stream(&document->output_stream));

  const int num_snapshots = _canvas_array_num_elements(&document->meta_snapshots);
  for (int i = 0; i < num_snapshots; ++i) {
    auto *snapshot = static_cast<canvas_svg_meta_snapshot_t *>(_canvas_array_index(&document->meta_snapshots, i));
    // The status must be read before the destroy, which gives up the document's reference and may
    // free the recording.
    keep_first(&status, canvas_surface_status(snapshot->meta));
    canvas_surface_destroy(snapshot->meta);
  }
  _canvas_array_fini(&document->meta_snapshots);
  document->finished = true;
  return status;
}

// Drops one reference, and the last one finishes and frees the document. Callers must not touch
// the document afterwards.
canvas_status_t document_destroy(canvas_svg_document_t *document) {
  if (--document->refcount > 0) return CANVAS_STATUS_SUCCESS;
  canvas_status_t status = document_finish(document);
  std::free(document);
  return status;
}

canvas_status_t svg_surface_finish(void *abstract_surface) {
  canvas_svg_surface_t *surface = as_svg(abstract_surface);
  canvas_svg_document_t *document = surface->document;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Only the owner's surface writes the document; other surfaces made for it merely give up their
  // reference. This has to come before the releases below, since document_finish still reads this
  // surface's stream and its stored pages.
  if (owner_surface(document) == surface) status = document_finish(document);
  keep_first(&status, destroy_stream(&surface->xml_node));
  const int num_pages = _canvas_array_num_elements(&surface->page_set);
  // Each stored page owns its stream, having taken it from the surface in
  // _canvas_svg_surface_store_page.
  for (int i = 0; i < num_pages; ++i)
    keep_first(&status, _canvas_output_stream_destroy(
                            static_cast<canvas_svg_page_t *>(_canvas_array_index(&surface->page_set, i))->xml_node));
  _canvas_array_fini(&surface->page_set);
  // Comes last because it may free the document. For the owner's surface the document is already
  // finished, so no second copy is written.
  keep_first(&status, document_destroy(document));
  return status;
}

// C callers may pass any int: it is looked at as one, not as an enumerator it may not be.
bool version_is_known(const canvas_svg_version_t &version) {
  return _canvas_enum_in_range(version, CANVAS_SVG_VERSION_1_1, CANVAS_SVG_VERSION_1_2);
}

// A page side in whole device units; sizes no page can have become 0.
int page_side(double points) { return points >= 0 && points < INT_MAX ? static_cast<int>(points) : 0; }

// Takes over the stream on every path: it is destroyed here when creation fails early, and from
// then on it belongs to the document, which destroys it on finishing.
canvas_surface_t *create_for_stream(canvas_output_stream_t *stream, double width, double height) {
  canvas_status_t status = _canvas_output_stream_get_status(stream);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(status);
  }
  auto *document = static_cast<canvas_svg_document_t *>(std::calloc(1, sizeof(canvas_svg_document_t)));
  if (document == nullptr) {
    _canvas_output_stream_destroy(stream);
    return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  }
  document->output_stream = stream;
  // This first reference is the creator's and lasts only to the end of this function. It keeps the
  // document alive if creating the surface fails.
  document->refcount = 1;
  document->width = width;
  document->height = height;
  document->svg_version = CANVAS_SVG_VERSION_1_1;
  _canvas_array_init(&document->meta_snapshots, sizeof(canvas_svg_meta_snapshot_t));
  document->font_subsets = _canvas_scaled_font_subsets_create_scaled();
  document->xml_node_defs = _canvas_memory_stream_create();
  document->xml_node_glyphs = _canvas_memory_stream_create();
  status = document->font_subsets == nullptr ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_SUCCESS;
  keep_first(&status, _canvas_output_stream_get_status(document->xml_node_defs));
  keep_first(&status, _canvas_output_stream_get_status(document->xml_node_glyphs));
  // Either all three parts are there or none is kept. They are released one by one here, because
  // document_finish would write a document into the caller's stream.
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_scaled_font_subsets_destroy(document->font_subsets);
    _canvas_output_stream_destroy(document->xml_node_defs);
    _canvas_output_stream_destroy(document->xml_node_glyphs);
    _canvas_output_stream_destroy(stream);
    std::free(document);
    return _canvas_surface_create_in_error(_canvas_error(status));
  }

  canvas_surface_t *paginated = _canvas_svg_surface_create_for_document(document, CANVAS_CONTENT_COLOR_ALPHA, width,
                                                                        height);
  if (canvas_surface_status(paginated) != CANVAS_STATUS_SUCCESS) {
    // The surface has given back any reference it took, so this drops the last one and frees the
    // document.
    document_destroy(document);
    return paginated;
  }
  // Set without counting a reference: the owner already keeps the document alive through its
  // target, and a counted link back would keep both from ever being released.
  document->owner = paginated;
  // The owner's surface holds the document now.
  status = document_destroy(document);
  // The count goes from 2 to 1, so nothing is finished here and the call cannot fail.
  assert(status == CANVAS_STATUS_SUCCESS);
  (void)status;
  return paginated;
}

}  // namespace

// Writes nothing for an identity matrix. The attribute name comes with its leading space from the
// caller, so leaving it out leaves no stray blank either.
void _canvas_svg_surface_emit_transform(canvas_output_stream_t *output, const char *attribute_str,
                                        const canvas_matrix_t *object_matrix, const canvas_matrix_t *parent_matrix) {
  // A copy, so that the caller's matrix stays as it was. The object matrix is applied first and
  // the parent matrix after it.
  canvas_matrix_t matrix = *object_matrix;
  if (parent_matrix != nullptr) canvas_matrix_multiply(&matrix, &matrix, parent_matrix);
  if (_canvas_matrix_is_identity(&matrix)) return;
  // The order is by columns, as SVG's matrix(a,b,c,d,e,f) wants it: yx comes before xy.
  _canvas_output_stream_printf(output, "%s=\"matrix(%f,%f,%f,%f,%f,%f)\"", attribute_str, matrix.xx, matrix.yx,
                               matrix.xy, matrix.yy, matrix.x0, matrix.y0);
}

// The attribute form, with a leading space before each item; the next function writes the same
// choice as style declarations. The operator must have passed analyze_operation, since it indexes
// the table unchecked. Over is the default and is not written.
void _canvas_svg_surface_emit_operator(canvas_output_stream_t *output, canvas_svg_surface_t *surface,
                                       canvas_operator_t op) {
  if (surface->document->svg_version < CANVAS_SVG_VERSION_1_2 || op == CANVAS_OPERATOR_OVER) return;
  _canvas_output_stream_printf(output, " comp-op=\"%s\"", svg_operators[op]);
  if (!_canvas_operator_bounded_by_source(op)) _canvas_output_stream_printf(output, " clip-to-self=\"true\"");
}

void _canvas_svg_surface_emit_operator_for_style(canvas_output_stream_t *output, canvas_svg_surface_t *surface,
                                                 canvas_operator_t op) {
  if (surface->document->svg_version < CANVAS_SVG_VERSION_1_2 || op == CANVAS_OPERATOR_OVER) return;
  _canvas_output_stream_printf(output, "comp-op:%s;", svg_operators[op]);
  if (!_canvas_operator_bounded_by_source(op)) _canvas_output_stream_printf(output, "clip-to-self:true;");
}

void _canvas_svg_document_emit_alpha_filter(canvas_svg_document_t *document) {
  // The filter has a fixed id, so it may be defined only once in a document however many masks use
  // it.
  if (document->alpha_filter) return;
  // An SVG mask counts luminance times alpha. The matrix sets red, green and blue to 1 and keeps
  // alpha, so a pixel of (0.2, 0.4, 0.6) with alpha 0.5 becomes white with alpha 0.5 and masks by
  // 0.5. The doubled percent signs are for printf.
  _canvas_output_stream_printf(document->xml_node_defs,
                               "<filter id=\"alpha\" filterUnits=\"objectBoundingBox\" x=\"0%%\" y=\"0%%\" "
                               "width=\"100%%\" height=\"100%%\">\n"
                               "  <feColorMatrix type=\"matrix\" in=\"SourceGraphic\" "
                               "values=\"0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 0\"/>\n"
                               "</filter>\n");
  document->alpha_filter = true;
}

// Writes a complete d attribute. The closing quote is added even when the walk over the path
// fails, and the caller gets the status.
canvas_status_t _canvas_svg_surface_emit_path(canvas_output_stream_t *output, const canvas_path_fixed_t *path,
                                              const canvas_matrix_t *ctm_inverse) {
  path_info info;
  info.line.output = output;
  info.line.used = 0;
  info.ctm_inverse = ctm_inverse;
  info.line.literal("d=\"");
  canvas_status_t status = _canvas_path_fixed_interpret(path, CANVAS_DIRECTION_FORWARD, _canvas_svg_path_move_to,
                                                        _canvas_svg_path_line_to, _canvas_svg_path_curve_to,
                                                        _canvas_svg_path_close_path, &info);
  info.line.literal("\"");
  // The caller goes on writing to the same stream directly, so the collected text has to be out
  // before this returns.
  info.line.flush();
  return status;
}

// Moves the current stream into the page set and gives the surface an empty one. The new stream is
// made first and the append comes next, so on failure the surface keeps its page, its stream and
// its clip level unchanged.
canvas_status_t _canvas_svg_surface_store_page(canvas_svg_surface_t *surface) {
  canvas_output_stream_t *next = _canvas_memory_stream_create();
  canvas_status_t status = _canvas_output_stream_get_status(next);
  canvas_svg_page_t page = {surface->id, surface->clip_level, surface->xml_node};
  if (status == CANVAS_STATUS_SUCCESS && surface->xml_node == nullptr) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_array_append(&surface->page_set, &page);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(next);
    return status;
  }
  // Closes the clip groups still open, so that each stored page is balanced by itself and can be
  // wrapped by emit_page. The count is then set to 0, as the new page has no groups to close.
  for (unsigned int i = 0; i < page.clip_level; ++i) _canvas_output_stream_printf(page.xml_node, "</g>\n");
  surface->xml_node = next;
  surface->clip_level = 0;
  return CANVAS_STATUS_SUCCESS;
}

// Returns the paginated wrapper and not the SVG surface itself. The wrapper records drawing and
// replays it to this surface, which is why the surface starts in classify mode.
canvas_surface_t *_canvas_svg_surface_create_for_document(canvas_svg_document_t *document, canvas_content_t content,
                                                          double width, double height) {
  auto *surface = static_cast<canvas_svg_surface_t *>(std::calloc(1, sizeof(canvas_svg_surface_t)));
  if (surface == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  surface->xml_node = _canvas_memory_stream_create();
  canvas_status_t status = _canvas_output_stream_get_status(surface->xml_node);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_destroy(surface->xml_node);
    std::free(surface);
    return _canvas_surface_create_in_error(status);
  }
  _canvas_surface_init(&surface->base, &svg_surface_backend, content);
  surface->content = content;
  surface->width = width;
  surface->height = height;
  surface->document = document;
  // Matched by the document_destroy in svg_surface_finish. Before this point the failure paths
  // free the surface by hand and must leave the count alone.
  document->refcount++;
  surface->id = document->surface_id++;
  // Reserves a clip number for the surface, so that no clip path made later can get the same one.
  surface->base_clip = document->clip_id++;
  _canvas_array_init(&surface->page_set, sizeof(canvas_svg_page_t));
  surface->paginated_mode = CANVAS_PAGINATED_MODE_CLASSIFY;
  if (content == CANVAS_CONTENT_COLOR) _canvas_output_stream_printf(surface->xml_node, black_background, width, height);

  canvas_surface_t *paginated = _canvas_paginated_surface_create(&surface->base, content, page_side(width),
                                                                 page_side(height), &svg_paginated_backend);
  // The wrapper holds the only reference now (or, when it failed, none: this releases the document).
  canvas_surface_destroy(&surface->base);
  return paginated;
}

extern "C" canvas_surface_t *canvas_svg_surface_create(const char *filename, double width_in_points,
                                                       double height_in_points) {
  // An error in opening the file travels in the status of the stream and is turned into an error
  // surface by create_for_stream.
  return create_for_stream(_canvas_output_stream_create_for_filename(filename), width_in_points, height_in_points);
}

// No close function is given to the stream, so whatever stands behind the closure remains the
// caller's to close.
extern "C" canvas_surface_t *canvas_svg_surface_create_for_stream(canvas_write_func_t write_func, void *closure,
                                                                  double width_in_points, double height_in_points) {
  return create_for_stream(_canvas_output_stream_create(write_func, nullptr, closure), width_in_points,
                           height_in_points);
}

// The version belongs to the document and is read when operations are classified, when they are
// drawn and when the header is written. It should be set before the first drawing, so that all of
// them agree.
extern "C" void canvas_svg_surface_restrict_to_version(canvas_surface_t *abstract_surface,
                                                       canvas_svg_version_t version) {
  if (canvas_surface_status(abstract_surface) != CANVAS_STATUS_SUCCESS) return;
  if (!_canvas_surface_is_paginated(abstract_surface) ||
      !is_svg(_canvas_paginated_surface_get_target(abstract_surface))) {
    _canvas_surface_set_error(abstract_surface, _canvas_error(CANVAS_STATUS_WRONG_SURFACE_TYPE));
    return;
  }
  canvas_surface_t *target = _canvas_paginated_surface_get_target(abstract_surface);
  canvas_status_t status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_surface_set_error(abstract_surface, status);
    return;
  }
  // An unknown version is ignored without an error, which also protects the tables indexed by it.
  if (version_is_known(version)) as_svg(target)->document->svg_version = version;
}

// Either pointer may be null when the caller wants only the other value. The table is static, so
// the caller must not free it.
extern "C" void canvas_svg_get_versions(canvas_svg_version_t const **versions, int *num_versions) {
  if (versions != nullptr) *versions = svg_versions;
  if (num_versions != nullptr) *num_versions = static_cast<int>(sizeof svg_versions / sizeof svg_versions[0]);
}

// Returns null for an unknown version, tested before the table is indexed; otherwise the string is
// static and needs no release.
extern "C" const char *canvas_svg_version_to_string(canvas_svg_version_t version) {
  if (!version_is_known(version)) return nullptr;
  return svg_version_strings[version];
}
