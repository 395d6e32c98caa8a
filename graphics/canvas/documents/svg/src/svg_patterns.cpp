// SVG paint: solid colours as style properties; linear and radial gradients, repeated surfaces and recordings
// as definitions referred to by id; images as base64 PNG data; each recording written once as a nested
// surface and used wherever it is drawn; and the glyphs of the font subsets as symbols.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "font.h"
#include "image_surface.h"
#include "meta_surface.h"
#include "surface_ops.h"
#include "svg_surface.h"

namespace {

// Base64 (RFC 4648) over an output stream, buffered so that each write of the PNG writer costs one stream
// write per 4 KiB of text.
struct base64_writer {
  canvas_output_stream_t *output;
  // Bytes left over from one write to the next. Between calls num_pending is 0, 1 or 2, as a third
  // byte is encoded at once.
  unsigned char pending[3];
  unsigned int num_pending;
  // The size is a multiple of 4, so groups fill the buffer exactly, 1024 to a flush, and no group
  // is split between two writes.
  char text[4096];
  unsigned int text_length;
};

// Indexed by six-bit values, 0 to 63. The "=" of the padding is not in the table, so base64_group
// writes it separately.
constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Hands the gathered text to the stream and empties the buffer. No error is returned here:
// base64_write_func reads the stream's status after its groups.
void base64_flush(base64_writer *writer) {
  _canvas_output_stream_write(writer->output, writer->text, writer->text_length);
  writer->text_length = 0;
}

// Turns three bytes into four characters of six bits each. `padding` counts the missing bytes,
// which the caller must have set to zero, because the second character mixes bits of the first two
// bytes. The bytes 4D 61 6E give "TWFu"; 4D alone, with padding 2, gives "TQ==".
void base64_group(base64_writer *writer, const unsigned char *group, unsigned int padding) {
  if (writer->text_length + 4 > sizeof writer->text) base64_flush(writer);
  char *out = writer->text + writer->text_length;
  out[0] = base64_alphabet[group[0] >> 2];
  out[1] = base64_alphabet[(group[0] & 0x03) << 4 | group[1] >> 4];
  out[2] = padding >= 2 ? '=' : base64_alphabet[(group[1] & 0x0f) << 2 | group[2] >> 6];
  out[3] = padding >= 1 ? '=' : base64_alphabet[group[2] & 0x3f];
  writer->text_length += 4;
}

// Takes the PNG writer's output in pieces of whatever length and encodes it in groups of three,
// independent of where the pieces end. With one byte pending and six arriving, two complete the
// pending group, three form a group of their own and one is kept for the next call.
canvas_status_t base64_write_func(void *closure, const unsigned char *data, unsigned int length) {
  auto *writer = static_cast<base64_writer *>(closure);
  // Only a group already begun is topped up here. With nothing pending, the bytes are encoded
  // straight from `data` without a copy.
  while (writer->num_pending > 0 && writer->num_pending < 3 && length > 0) {
    writer->pending[writer->num_pending++] = *data++;
    --length;
  }
  if (writer->num_pending == 3) {
    base64_group(writer, writer->pending, 0);
    writer->num_pending = 0;
  }
  for (; length >= 3; data += 3, length -= 3) base64_group(writer, data, 0);
  // At most two bytes are left. If the pending group is still incomplete, the first loop has used
  // up the input and this one does nothing, so `pending` can't overflow.
  while (length > 0) {
    writer->pending[writer->num_pending++] = *data++;
    --length;
  }
  // A failure of the output stream goes back to the PNG writer as the result of its write.
  return _canvas_output_stream_get_status(writer->output);
}

// The last one or two bytes, padded with "=".
void base64_finish(base64_writer *writer) {
  if (writer->num_pending > 0) {
    // The unused bytes still hold data of an earlier group, and their bits would leak into the
    // last character before the padding. One pending byte gives padding 2, two give padding 1.
    std::memset(writer->pending + writer->num_pending, 0, 3 - writer->num_pending);
    base64_group(writer, writer->pending, 3 - writer->num_pending);
    writer->num_pending = 0;
  }
  // Needed even when no byte was pending, since whole groups may still be waiting in the text
  // buffer.
  base64_flush(writer);
}

// A pattern's matrix leads from user space to pattern space, while SVG's gradientTransform,
// patternTransform and transform lead the other way, so the inverse is what gets written.
canvas_matrix_t pattern_to_user(const canvas_pattern_t *pattern) {
  canvas_matrix_t p2u = pattern->matrix;
  // Patterns with a singular matrix never reach a surface.
  canvas_status_t status = canvas_matrix_invert(&p2u);
  assert(status == CANVAS_STATUS_SUCCESS);
  (void)status;
  return p2u;
}

const char *paint_property(bool is_stroke) { return is_stroke ? "stroke" : "fill"; }

void emit_stop(canvas_output_stream_t *output, double offset, const canvas_color_t &color) {
  _canvas_output_stream_printf(output,
                               "<stop offset=\"%f\" style=\"stop-color:rgb(%f%%,%f%%,%f%%);stop-opacity:%f;\"/>\n",
                               offset, color.red * 100.0, color.green * 100.0, color.blue * 100.0, color.alpha);
}

// A fully transparent stop. Placed at the same offset as a coloured one it makes a hard edge,
// which is how the gradients without an extend end.
void emit_clear_stop(canvas_output_stream_t *output, double offset) {
  _canvas_output_stream_printf(output, "<stop offset=\"%f\" style=\"stop-color:rgb(0%%,0%%,0%%);stop-opacity:0;\"/>\n",
                               offset);
}

// Blends the four components linearly, `t` = 0 giving `a` and `t` = 1 giving `b`. It finds the
// colour at a point where emit_pattern_stops cuts the stop list between two stops.
canvas_color_t interpolate(const canvas_color_t &a, const canvas_color_t &b, double t) {
  canvas_color_t c = a;
  c.red = a.red + (b.red - a.red) * t;
  c.green = a.green + (b.green - a.green) * t;
  c.blue = a.blue + (b.blue - a.blue) * t;
  c.alpha = a.alpha + (b.alpha - a.alpha) * t;
  return c;
}

// The gradient's stops from `start_offset` to 1, reversed when the circles were swapped. Reflection is
// emulated by one repeat of twice the length: the stops squeezed into the first half and mirrored into the
// second. A negative start offset (a repeat emulated from the inner circle) rotates the stop list so that the
// colour at the inner circle comes first.
canvas_status_t emit_pattern_stops(canvas_output_stream_t *output, const canvas_gradient_pattern_t *pattern,
                                   double start_offset, bool reverse_stops, bool emulate_reflect) {
  const unsigned int n = pattern->n_stops;
  if (n == 0) return CANVAS_STATUS_SUCCESS;
  // One stop means one colour throughout, so neither the start offset nor the flags are applied to
  // it.
  if (n == 1) {
    emit_stop(output, pattern->stops[0].offset, pattern->stops[0].color);
    return _canvas_output_stream_get_status(output);
  }
  const canvas_gradient_stop_t *stops = pattern->stops;
  unsigned int count = n;
  canvas_gradient_stop_t *work = nullptr;
  // The pattern is const, so changed stops go into a copy; otherwise the pattern's own list is
  // read directly and `work` stays null, which free accepts.
  if (reverse_stops || emulate_reflect) {
    // The last stop is the centre of the mirror image and occurs once, hence 2n - 1. Stops at 0,
    // 0.4 and 1 become 0, 0.2, 0.5, 0.8 and 1.
    count = emulate_reflect ? 2 * n - 1 : n;
    work = static_cast<canvas_gradient_stop_t *>(std::malloc(count * sizeof(canvas_gradient_stop_t)));
    if (work == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    for (unsigned int i = 0; i < n; ++i) {
      // Reversal turns round both the order and the offsets, so the list still ascends: a last
      // stop at 0.75 becomes a first one at 0.25. The halving for reflection must come after this,
      // as the flip assumes offsets over the full range.
      work[i] = reverse_stops ? pattern->stops[n - 1 - i] : pattern->stops[i];
      if (reverse_stops) work[i].offset = 1.0 - work[i].offset;
      if (emulate_reflect) work[i].offset *= 0.5;
    }
    if (emulate_reflect)
      for (unsigned int i = 0; i + 1 < n; ++i) {
        work[2 * n - 2 - i] = work[i];
        work[2 * n - 2 - i].offset = 1.0 - work[i].offset;
      }
    stops = work;
  }

  // The stops are squeezed into the part beyond the inner circle. With a start offset of 0.25, a
  // stop at 0.5 lands at 0.25 + 0.75 * 0.5 = 0.625.
  if (start_offset >= 0) {
    for (unsigned int i = 0; i < count; ++i)
      emit_stop(output, start_offset + (1 - start_offset) * stops[i].offset, stops[i].color);
  } else {
    // The repeat is cut at `at` and the two parts change places. Red at 0 and blue at 1 with a
    // start offset of -0.25 give a quarter-way mix at 0, blue at 0.75, red at 0.75 and the same
    // mix at 1. The jump from blue to red, where one period meets the next, has moved inside the
    // list.
    const double at = -start_offset;
    // Becomes the first stop at or after the cut: stops from `i` on are written first, those
    // before it after them.
    unsigned int i = 0;
    while (i < count && stops[i].offset < at) ++i;
    canvas_color_t start_color, end_color;
    if (i == count) {
      i = count - 1;
      start_color = end_color = stops[i].color;
    } else if (i == 0) {
      start_color = end_color = stops[0].color;
    } else if (stops[i].offset != stops[i - 1].offset) {
      // The cut falls between two stops, so its colour is worked out and used at both ends, which
      // makes successive repeats join without a seam.
      const double t = (at - stops[i - 1].offset) / (stops[i].offset - stops[i - 1].offset);
      start_color = end_color = interpolate(stops[i - 1].color, stops[i].color, t);
    } else {
      start_color = stops[i].color;
      end_color = stops[i - 1].color;
    }
    emit_stop(output, 0, start_color);
    // The stops after the cut move down by `at`; those before it, in the next loop, move down by
    // `at` and up by one whole period, so they follow on.
    for (unsigned int j = i; j < count; ++j) emit_stop(output, stops[j].offset + start_offset, stops[j].color);
    for (unsigned int j = 0; j < i; ++j) emit_stop(output, 1 + stops[j].offset + start_offset, stops[j].color);
    emit_stop(output, 1, end_color);
  }
  std::free(work);
  return _canvas_output_stream_get_status(output);
}

// Writes an attribute only for repeat and reflect. For the others SVG's default, pad, applies, and
// the callers add clear stops where there is no extend.
void emit_pattern_extend(canvas_output_stream_t *output, const canvas_pattern_t *pattern) {
  if (pattern->extend == CANVAS_EXTEND_REPEAT) _canvas_output_stream_printf(output, "spreadMethod=\"repeat\" ");
  else if (pattern->extend == CANVAS_EXTEND_REFLECT) _canvas_output_stream_printf(output, "spreadMethod=\"reflect\" ");
}

// Writes the colour directly into the style, with no definition or id. Components from 0 to 1
// become percentages, so 0.5 is written as 50, while the opacity stays a fraction.
canvas_status_t emit_solid(const canvas_solid_pattern_t *pattern, canvas_output_stream_t *output, bool is_stroke) {
  const canvas_color_t &c = pattern->color;
  canvas_svg_text_t line;
  line.output = output;
  line.used = 0;
  if (is_stroke) line.literal("stroke:rgb(");
  else line.literal("fill:rgb(");
  line.number(c.red * 100.0);
  line.literal("%,");
  line.number(c.green * 100.0);
  line.literal("%,");
  line.number(c.blue * 100.0);
  if (is_stroke) line.literal("%);stroke-opacity:");
  else line.literal("%);fill-opacity:");
  line.number(c.alpha);
  line.literal(";");
  // The flush has to come before the status is read, so that the result covers the text it writes.
  line.flush();
  return _canvas_output_stream_get_status(output);
}

// Puts the image or recording into the definitions as a pattern element and refers to it from the
// style. The operator passed on has no effect here, since it is written only when the pattern id
// is -1.
canvas_status_t emit_surface_pattern(canvas_svg_surface_t *surface, const canvas_surface_pattern_t *pattern,
                                     canvas_output_stream_t *output, bool is_stroke,
                                     const canvas_matrix_t *parent_matrix) {
  canvas_svg_document_t *document = surface->document;
  const int pattern_id = static_cast<int>(document->pattern_id++);
  // The definition goes first, and a failure returns before the style can refer to a pattern that
  // was not completed.
  canvas_status_t status = _canvas_svg_surface_emit_composite_pattern(
      document->xml_node_defs, surface, CANVAS_OPERATOR_SOURCE, pattern, pattern_id, parent_matrix, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(output, "%s:url(#pattern%d);", paint_property(is_stroke), pattern_id);
  return _canvas_output_stream_get_status(output);
}

// Writes the gradient into the document's definitions and only its reference into `output`. The
// end points stay in pattern space; the gradientTransform carries them to user space.
canvas_status_t emit_linear(canvas_svg_surface_t *surface, const canvas_linear_pattern_t *pattern,
                            canvas_output_stream_t *output, bool is_stroke, const canvas_matrix_t *parent_matrix) {
  canvas_svg_document_t *document = surface->document;
  canvas_output_stream_t *defs = document->xml_node_defs;
  const canvas_matrix_t p2u = pattern_to_user(&pattern->base.base);
  // The counter belongs to the document, so surfaces that share the document don't give two
  // gradients the same id.
  const unsigned int id = document->linear_pattern_id++;
  _canvas_output_stream_printf(defs,
                               "<linearGradient id=\"linear%d\" gradientUnits=\"userSpaceOnUse\" "
                               "x1=\"%f\" y1=\"%f\" x2=\"%f\" y2=\"%f\" ",
                               id, _canvas_fixed_to_double(pattern->p1.x), _canvas_fixed_to_double(pattern->p1.y),
                               _canvas_fixed_to_double(pattern->p2.x), _canvas_fixed_to_double(pattern->p2.y));
  emit_pattern_extend(defs, &pattern->base.base);
  _canvas_svg_surface_emit_transform(defs, "gradientTransform", &p2u, parent_matrix);
  _canvas_output_stream_printf(defs, ">\n");
  // SVG pads a gradient beyond its ends: without an extend it is clear there, as at a radial one's circles.
  const bool clear_ends = pattern->base.base.extend == CANVAS_EXTEND_NONE && pattern->base.n_stops >= 2;
  // The order matters where offsets are equal: this clear stop must precede a colour at 0, and the
  // one at 1 must follow the colours, so that the clear colour holds outside the line and the
  // gradient's own inside.
  if (clear_ends) emit_clear_stop(defs, 0);
  canvas_status_t status = emit_pattern_stops(defs, &pattern->base, 0.0, false, false);
  if (clear_ends) emit_clear_stop(defs, 1);
  // The element is closed before the status is looked at, so the definitions stay well formed when
  // the stops fail.
  _canvas_output_stream_printf(defs, "</linearGradient>\n");
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(output, "%s:url(#linear%d);", paint_property(is_stroke), id);
  return _canvas_output_stream_get_status(output);
}

// Leaves the start tag open, because the callers still add the spread method and the transform
// before closing it.
void emit_radial_head(canvas_output_stream_t *defs, unsigned int id, double cx, double cy, double fx, double fy,
                      double r) {
  _canvas_output_stream_printf(defs,
                               "<radialGradient id=\"radial%d\" gradientUnits=\"userSpaceOnUse\" "
                               "cx=\"%f\" cy=\"%f\" fx=\"%f\" fy=\"%f\" r=\"%f\" ",
                               id, cx, cy, fx, fy, r);
}

// SVG's radial gradient runs from a focus point to one circle. The smaller circle becomes the start: a
// focus where the cone through both circles has its apex, and the offset of the inner circle along it.
canvas_status_t emit_radial(canvas_svg_surface_t *surface, const canvas_radial_pattern_t *pattern,
                            canvas_output_stream_t *output, bool is_stroke, const canvas_matrix_t *parent_matrix) {
  canvas_svg_document_t *document = surface->document;
  canvas_output_stream_t *defs = document->xml_node_defs;
  const canvas_gradient_pattern_t *gradient = &pattern->base;
  const int extend = gradient->base.extend;
  // Equal radii count as reversed too, but their branch writes the stops itself and ignores the
  // flag. After the swap r0 <= r1 holds, which the divisions below depend on.
  const bool reverse_stops = !(pattern->r1 < pattern->r2);
  const canvas_point_t &c0 = reverse_stops ? pattern->c2 : pattern->c1;
  const canvas_point_t &c1 = reverse_stops ? pattern->c1 : pattern->c2;
  double x0 = _canvas_fixed_to_double(c0.x), y0 = _canvas_fixed_to_double(c0.y);
  double r0 = _canvas_fixed_to_double(reverse_stops ? pattern->r2 : pattern->r1);
  double x1 = _canvas_fixed_to_double(c1.x), y1 = _canvas_fixed_to_double(c1.y);
  double r1 = _canvas_fixed_to_double(reverse_stops ? pattern->r1 : pattern->r2);
  const canvas_matrix_t p2u = pattern_to_user(&gradient->base);
  const unsigned int id = document->radial_pattern_id++;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;

  // Equal radii have no apex and would divide by zero below. The first and last colours are both
  // put at offset 0, where the later one governs everything beyond; without an extend or without
  // stops the gradient is clear.
  if (r0 == r1) {
    emit_radial_head(defs, id, x1, y1, x1, y1, r1);
    _canvas_svg_surface_emit_transform(defs, "gradientTransform", &p2u, parent_matrix);
    _canvas_output_stream_printf(defs, ">\n");
    if (extend == CANVAS_EXTEND_NONE || gradient->n_stops == 0) {
      emit_clear_stop(defs, 0);
    } else {
      emit_stop(defs, 0, gradient->stops[0].color);
      if (gradient->n_stops >= 2) emit_stop(defs, 0, gradient->stops[gradient->n_stops - 1].color);
    }
  } else {
    // The point on the line through both centres where the radius shrinks to zero. For circles of
    // radius 10 at x = 0 and 30 at x = 20 it is (30 * 0 - 10 * 20) / 20 = -10, which is 10 from
    // the first centre and 30 from the second. With r0 = 0 it is the inner centre itself.
    const double fx = (r1 * x0 - r0 * x1) / (r1 - r0);
    const double fy = (r1 * y0 - r0 * y1) / (r1 - r0);
    double start_offset;
    bool emulate_reflect = false;
    // With r0 = 0 the gradient already begins at the focus, so SVG's own spread methods serve and
    // the other branch is taken.
    if ((extend == CANVAS_EXTEND_REPEAT || extend == CANVAS_EXTEND_REFLECT) && r0 > 0) {
      // The repeat starts at the focus: the gradient is stretched to begin there, its period kept.
      const double r_org = r1;
      if (extend == CANVAS_EXTEND_REFLECT) {
        // Doubles the period: radii 10 and 30 become 10 and 50, so one repeat spans 40, the way
        // out and back. `r_org` must be saved before this, as it belongs to the centre still held
        // in x1 and y1.
        r1 = 2 * r1 - r0;
        emulate_reflect = true;
      }
      // Lies from -1 up to but not including 0, which selects the rotation in emit_pattern_stops.
      // Radii 10 and 30 give 10 / 20 - 1 = -0.5, so the stop at 0 is written at 0.5 of the new
      // radius 20: at radius 10, the inner circle.
      start_offset = std::fmod(r1, r1 - r0) / (r1 - r0) - 1.0;
      const double r = r1 - r0;
      // Slides the centre along the line from the focus in proportion to the new radius, so the
      // circle stays on the same cone. Radius 20 in place of 30 puts it two thirds of the way from
      // focus to old centre.
      x1 = (x1 - fx) * r / r_org + fx;
      y1 = (y1 - fy) * r / r_org + fy;
      emit_radial_head(defs, id, x1, y1, fx, fy, r);
      // The mirrored half is already among the stops, so writing the pattern's own reflect would
      // mirror it a second time.
      if (emulate_reflect) _canvas_output_stream_printf(defs, "spreadMethod=\"repeat\" ");
      else emit_pattern_extend(defs, &gradient->base);
      _canvas_svg_surface_emit_transform(defs, "gradientTransform", &p2u, parent_matrix);
      _canvas_output_stream_printf(defs, ">\n");
    } else {
      // The inner circle's place between focus and outer circle. r1 is greater than r0 here, so it
      // isn't zero and the result stays below 1.
      start_offset = r0 / r1;
      emit_radial_head(defs, id, x1, y1, fx, fy, r1);
      emit_pattern_extend(defs, &gradient->base);
      _canvas_svg_surface_emit_transform(defs, "gradientTransform", &p2u, parent_matrix);
      _canvas_output_stream_printf(defs, ">\n");
      if (extend == CANVAS_EXTEND_NONE) {
        // Clear from the focus to the inner circle: radii 10 and 40 give clear stops at 0 and
        // 0.25, and the colours begin at 0.25 with a hard edge. With r0 = 0 one clear stop
        // suffices, as there is no inner disc to leave empty.
        emit_clear_stop(defs, 0);
        if (r0 != 0) emit_clear_stop(defs, r0 / r1);
      }
    }
    status = emit_pattern_stops(defs, gradient, start_offset, reverse_stops, emulate_reflect);
    // Comes after the colours so that padding beyond the outer circle continues the clear stop and
    // not the last colour.
    if (extend == CANVAS_EXTEND_NONE) emit_clear_stop(defs, 1.0);
  }
  _canvas_output_stream_printf(defs, "</radialGradient>\n");
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_output_stream_printf(output, "%s:url(#radial%d);", paint_property(is_stroke), id);
  return _canvas_output_stream_get_status(output);
}

// ---- images and recordings ----

canvas_status_t emit_image(canvas_output_stream_t *output, canvas_svg_surface_t *surface, canvas_operator_t op,
                           const canvas_surface_pattern_t *pattern, int pattern_id,
                           const canvas_matrix_t *parent_matrix, const char *extra_attributes) {
  canvas_rectangle_int_t extents;
  canvas_int_status_t got = _canvas_surface_get_extents(pattern->surface, &extents);
  if (got != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(got);
  const canvas_matrix_t p2u = pattern_to_user(&pattern->base);
  // An id of -1 means the image is drawn in place, with operator and transform on the image
  // element itself. Any other id wraps it in a pattern element, which carries the transform
  // instead.
  if (pattern_id != -1) {
    _canvas_output_stream_printf(output,
                                 "<pattern id=\"pattern%d\" patternUnits=\"userSpaceOnUse\" width=\"%d\" "
                                 "height=\"%d\"",
                                 pattern_id, extents.width, extents.height);
    _canvas_svg_surface_emit_transform(output, " patternTransform", &p2u, parent_matrix);
    _canvas_output_stream_printf(output, ">\n");
  }
  _canvas_output_stream_printf(output, "  <image width=\"%d\" height=\"%d\"", extents.width, extents.height);
  if (pattern_id == -1) {
    _canvas_svg_surface_emit_operator(output, surface, op);
    _canvas_svg_surface_emit_transform(output, " transform", &p2u, parent_matrix);
  }
  if (extra_attributes != nullptr) _canvas_output_stream_printf(output, " %s", extra_attributes);
  _canvas_output_stream_printf(output, " xlink:href=\"data:image/png;base64,");
  // Lives only for this one image; its text goes straight into the attribute value just opened, so
  // nothing else may be written to `output` until it is flushed.
  base64_writer writer = {output, {0, 0, 0}, 0, {}, 0};
  canvas_status_t status = canvas_surface_write_to_png_stream(pattern->surface, base64_write_func, &writer);
  // After a failure the bytes of an incomplete group are dropped, but the text already encoded is
  // still flushed, ahead of the closing quote.
  if (status == CANVAS_STATUS_SUCCESS) base64_finish(&writer);
  else base64_flush(&writer);
  // The element is closed whatever the PNG writer answered, so the text stays well formed.
  _canvas_output_stream_printf(output, "\"/>\n");
  if (pattern_id != -1) _canvas_output_stream_printf(output, "</pattern>\n");
  return status;
}

// The id of the nested surface already holding this recording, or -1.
int find_meta_snapshot(canvas_svg_document_t *document, canvas_surface_t *recording) {
  const int count = _canvas_meta_surface_num_commands(recording);
  const int num_snapshots = _canvas_array_num_elements(&document->meta_snapshots);
  for (int i = 0; i < num_snapshots; ++i) {
    const auto *entry = static_cast<const canvas_svg_meta_snapshot_t *>(
        _canvas_array_index(&document->meta_snapshots, i));
    // A recording that has gained commands since its snapshot no longer matches and is written
    // anew. Equal counts also ensure that, past the test for zero, both sides have a command 0 to
    // compare.
    if (_canvas_meta_surface_num_commands(entry->meta) != count) continue;
    // A recording and its snapshots share their command records.
    if (count == 0 || _canvas_meta_surface_command(entry->meta, 0) == _canvas_meta_surface_command(recording, 0))
      return static_cast<int>(entry->id);
  }
  return -1;
}

// The recording drawn through a nested SVG surface of the document (native where it can be, fallback images
// elsewhere) and written into the definitions as a group "surface<id>" clipped to its size.
canvas_status_t emit_recording_surface(canvas_svg_surface_t *surface, canvas_surface_t *recording,
                                       unsigned int *id_out) {
  canvas_svg_document_t *document = surface->document;
  const auto *meta = reinterpret_cast<const canvas_meta_surface_t *>(recording);
  // The snapshot, not the recording, is replayed and kept, so later drawing on the recording does
  // not alter the entry that find_meta_snapshot compares with.
  canvas_surface_t *snapshot = _canvas_surface_snapshot(recording);
  canvas_status_t status = canvas_surface_status(snapshot);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(snapshot);
    return status;
  }
  canvas_surface_t *nested = _canvas_svg_surface_create_for_document(document, snapshot->content, meta->width,
                                                                     meta->height);
  status = canvas_surface_status(nested);
  if (status == CANVAS_STATUS_SUCCESS) {
    // Fallback images inside the recording take the resolution of the document's owner, or of the
    // surface at hand if there is none.
    canvas_surface_t *owner = document->owner != nullptr ? document->owner : &surface->base;
    canvas_surface_set_fallback_resolution(nested, owner->x_fallback_resolution, owner->y_fallback_resolution);
    status = _canvas_meta_surface_replay(snapshot, nested);
    if (status == CANVAS_STATUS_SUCCESS) {
      // The nested surface is paginated: ending its page brings the replayed drawing to the SVG
      // target, whose content is copied below.
      canvas_surface_show_page(nested);
      status = canvas_surface_status(nested);
    }
  }
  // The target is reached through `nested` and is used until that is destroyed, so the destroy has
  // to wait until the group is written and the id copied.
  auto *nested_svg = status == CANVAS_STATUS_SUCCESS
                         ? reinterpret_cast<canvas_svg_surface_t *>(_canvas_paginated_surface_get_target(nested))
                         : nullptr;
  canvas_svg_meta_snapshot_t entry = {snapshot, nested_svg != nullptr ? nested_svg->id : 0};
  // Once appended, the snapshot is held by the document's list, so the successful path destroys
  // only `nested`. Until then a failure has to release both here.
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_array_append(&document->meta_snapshots, &entry);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(snapshot);
    canvas_surface_destroy(nested);
    return status;
  }

  // The group is opened only now, with the replay finished, because a recording drawn inside this
  // one writes its own group to the same stream and would otherwise end up within it.
  canvas_output_stream_t *defs = document->xml_node_defs;
  // The flag keeps the clip path from being defined twice under one id.
  if (!nested_svg->is_base_clip_emitted) {
    _canvas_output_stream_printf(defs, "<clipPath id=\"clip%d\">\n  <rect width=\"%f\" height=\"%f\"/>\n</clipPath>\n",
                                 nested_svg->base_clip, nested_svg->width, nested_svg->height);
    nested_svg->is_base_clip_emitted = true;
  }
  if (snapshot->content == CANVAS_CONTENT_ALPHA) {
    // Requested before the group, so that the filter it refers to has been asked for by then.
    _canvas_svg_document_emit_alpha_filter(document);
    _canvas_output_stream_printf(defs, "<g id=\"surface%d\" clip-path=\"url(#clip%d)\" filter=\"url(#alpha)\">\n",
                                 nested_svg->id, nested_svg->base_clip);
  } else {
    _canvas_output_stream_printf(defs, "<g id=\"surface%d\" clip-path=\"url(#clip%d)\">\n", nested_svg->id,
                                 nested_svg->base_clip);
  }
  // Content not yet stored as a page is stored first, since the copy below reads from the page
  // set. A failure is only noted, so that the group is still closed.
  if (nested_svg->xml_node != nullptr && _canvas_memory_stream_length(nested_svg->xml_node) > 0 &&
      _canvas_svg_surface_store_page(nested_svg) != CANVAS_STATUS_SUCCESS)
    status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  const int num_pages = _canvas_array_num_elements(&nested_svg->page_set);
  // Only the last page is copied. Without a page the group stays empty, but its id exists and can
  // be referred to.
  if (num_pages > 0) {
    const auto *page = static_cast<const canvas_svg_page_t *>(
        _canvas_array_index(&nested_svg->page_set, num_pages - 1));
    _canvas_memory_stream_copy(page->xml_node, defs);
  }
  _canvas_output_stream_printf(defs, "</g>\n");
  *id_out = nested_svg->id;
  // Read before the surface is destroyed. An earlier error takes precedence over the nested
  // surface's own.
  canvas_status_t nested_status = canvas_surface_status(nested);
  if (status == CANVAS_STATUS_SUCCESS) status = nested_status;
  canvas_surface_destroy(nested);
  return status;
}

// Makes sure the recording exists as a group in the definitions, then draws it with a use element.
// As in emit_image, an id of -1 draws in place and any other id wraps the element in a pattern.
canvas_status_t emit_recording(canvas_output_stream_t *output, canvas_svg_surface_t *surface, canvas_operator_t op,
                               const canvas_surface_pattern_t *pattern, int pattern_id,
                               const canvas_matrix_t *parent_matrix, const char *extra_attributes) {
  const canvas_matrix_t p2u = pattern_to_user(&pattern->base);
  canvas_surface_t *recording = pattern->surface;
  int found = find_meta_snapshot(surface->document, recording);
  unsigned int id = 0;
  if (found >= 0) {
    id = static_cast<unsigned int>(found);
  } else {
    // Must come before anything is written to `output`, which is the definitions stream itself
    // when emit_surface_pattern is the caller: the group would otherwise land inside the open
    // pattern element.
    canvas_status_t status = emit_recording_surface(surface, recording, &id);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  const auto *meta = reinterpret_cast<const canvas_meta_surface_t *>(recording);
  if (pattern_id != -1) {
    _canvas_output_stream_printf(output,
                                 "<pattern id=\"pattern%d\" patternUnits=\"userSpaceOnUse\" width=\"%d\" "
                                 "height=\"%d\"",
                                 pattern_id, meta->width, meta->height);
    _canvas_svg_surface_emit_transform(output, " patternTransform", &p2u, parent_matrix);
    _canvas_output_stream_printf(output, ">\n");
  }
  _canvas_output_stream_printf(output, "<use xlink:href=\"#surface%d\"", id);
  if (pattern_id == -1) {
    _canvas_svg_surface_emit_operator(output, surface, op);
    _canvas_svg_surface_emit_transform(output, " transform", &p2u, parent_matrix);
  }
  if (extra_attributes != nullptr) _canvas_output_stream_printf(output, " %s", extra_attributes);
  _canvas_output_stream_printf(output, "/>\n");
  if (pattern_id != -1) _canvas_output_stream_printf(output, "</pattern>\n");
  return _canvas_output_stream_get_status(output);
}

// ---- glyph symbols ----

canvas_status_t emit_bitmap_glyph(canvas_output_stream_t *output, canvas_scaled_glyph_t *glyph) {
  canvas_image_surface_t *image = glyph->surface;
  canvas_image_surface_t *converted = nullptr;
  // The loop below tests single bits, so a glyph image of any other format is first converted to
  // one bit per pixel.
  if (image->format != CANVAS_FORMAT_A1) {
    converted = _canvas_image_surface_clone(image, CANVAS_FORMAT_A1);
    canvas_status_t status = canvas_surface_status(&converted->base);
    if (status != CANVAS_STATUS_SUCCESS) {
      canvas_surface_destroy(&converted->base);
      return status;
    }
    image = converted;
  }
  _canvas_output_stream_printf(output, "<g");
  // Takes the image's pixel grid to the glyph's own coordinates, so the squares below can use
  // plain pixel positions.
  _canvas_svg_surface_emit_transform(output, " transform", &image->base.device_transform_inverse, nullptr);
  _canvas_output_stream_printf(output, ">\n");
  for (int y = 0; y < image->height; ++y) {
    const unsigned char *row = image->data + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
    // The lowest bit of a byte is its leftmost pixel: x = 10 tests bit 2 of byte 1. Clear pixels
    // write nothing.
    for (int x = 0; x < image->width; ++x)
      if (row[x / 8] >> (x % 8) & 1)
        _canvas_output_stream_printf(output, "<rect x=\"%d\" y=\"%d\" width=\"1\" height=\"1\"/>\n", x, y);
  }
  _canvas_output_stream_printf(output, "</g>\n");
  // Only the converted copy is released; the original image belongs to the glyph.
  if (converted != nullptr) canvas_surface_destroy(&converted->base);
  return _canvas_output_stream_get_status(output);
}

// Asks for the outline first and falls back to the bitmap only when the font answers that it has
// none. Any other failure is returned as it is.
canvas_status_t emit_glyph(canvas_output_stream_t *output, canvas_scaled_font_t *font, unsigned long index) {
  canvas_scaled_glyph_t *glyph = nullptr;
  canvas_int_status_t status = _canvas_scaled_glyph_lookup(
      font, index, CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_PATH, &glyph);
  if (status == CANVAS_STATUS_SUCCESS) {
    _canvas_output_stream_printf(output, "<path style=\"stroke:none;\" ");
    canvas_status_t emitted = _canvas_svg_surface_emit_path(output, glyph->path, nullptr);
    _canvas_output_stream_printf(output, "/>\n");
    return emitted;
  }
  if (status != CANVAS_INT_STATUS_UNSUPPORTED) return static_cast<canvas_status_t>(status);
  // A bitmap glyph: its set pixels as unit squares.
  status = _canvas_scaled_glyph_lookup(font, index, CANVAS_SCALED_GLYPH_INFO_METRICS | CANVAS_SCALED_GLYPH_INFO_SURFACE,
                                       &glyph);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  return emit_bitmap_glyph(output, glyph);
}

}  // namespace

// Writes the fill or stroke properties for a pattern to `output`. Gradients and surfaces also add
// a definition to the document, a solid colour does not. The casts rely on `type` agreeing with
// the actual structure.
canvas_status_t _canvas_svg_surface_emit_pattern(canvas_svg_surface_t *surface, const canvas_pattern_t *pattern,
                                                 canvas_output_stream_t *output, bool is_stroke,
                                                 const canvas_matrix_t *parent_matrix) {
  switch (pattern->type) {
    case CANVAS_PATTERN_TYPE_SOLID:
      return emit_solid(reinterpret_cast<const canvas_solid_pattern_t *>(pattern), output, is_stroke);
    case CANVAS_PATTERN_TYPE_SURFACE:
      return emit_surface_pattern(surface, reinterpret_cast<const canvas_surface_pattern_t *>(pattern), output,
                                  is_stroke, parent_matrix);
    case CANVAS_PATTERN_TYPE_LINEAR:
      return emit_linear(surface, reinterpret_cast<const canvas_linear_pattern_t *>(pattern), output, is_stroke,
                         parent_matrix);
    case CANVAS_PATTERN_TYPE_RADIAL:
      return emit_radial(surface, reinterpret_cast<const canvas_radial_pattern_t *>(pattern), output, is_stroke,
                         parent_matrix);
    default: return _canvas_error(CANVAS_STATUS_WRONG_PATTERN_TYPE);
  }
}

// A recording stays vector drawing through a shared group; every other surface is embedded as
// pixels. Pass -1 as the id to draw in place, or a fresh id to define a pattern.
canvas_status_t _canvas_svg_surface_emit_composite_pattern(canvas_output_stream_t *output,
                                                           canvas_svg_surface_t *surface, canvas_operator_t op,
                                                           const canvas_surface_pattern_t *pattern, int pattern_id,
                                                           const canvas_matrix_t *parent_matrix,
                                                           const char *extra_attributes) {
  if (_canvas_surface_is_meta(pattern->surface))
    return emit_recording(output, surface, op, pattern, pattern_id, parent_matrix, extra_attributes);
  return emit_image(output, surface, op, pattern, pattern_id, parent_matrix, extra_attributes);
}

canvas_status_t _canvas_svg_document_emit_font_subset(canvas_scaled_font_subset_t *font_subset, void *closure) {
  auto *document = static_cast<canvas_svg_document_t *>(closure);
  canvas_output_stream_t *output = document->xml_node_glyphs;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Held for the whole loop because emit_glyph uses glyphs that belong to the font's cache. The
  // loop ends through its condition and not by a return, so the thaw below is reached after a
  // failure too.
  _canvas_scaled_font_freeze_cache(font_subset->scaled_font);
  for (unsigned int i = 0; i < font_subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    // The id uses the position in the subset, not the font's glyph index: glyph 72 in position 3
    // of subset 1 becomes "glyph1-3".
    _canvas_output_stream_printf(output, "<symbol overflow=\"visible\" id=\"glyph%d-%d\">\n", font_subset->font_id, i);
    status = emit_glyph(output, font_subset->scaled_font, font_subset->glyphs[i]);
    // Closed even when the glyph failed, before the loop's condition ends it.
    _canvas_output_stream_printf(output, "</symbol>\n");
  }
  _canvas_scaled_font_thaw_cache(font_subset->scaled_font);
  return status != CANVAS_STATUS_SUCCESS ? status : _canvas_output_stream_get_status(output);
}
