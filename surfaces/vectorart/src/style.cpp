// Style properties: the 22-row property table (parsing and the root's defaults), the style attribute,
// presentation attributes, paints, and the fixed order in which set properties reach the engine.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vectorart_svg.h"

namespace {

using Handler = svg_status_t (*)(svg_style_t *, const char *);

constexpr int kMinWeight = 100, kMaxWeight = 900, kNormalWeight = 400, kBoldWeight = 700, kWeightStep = 100;
constexpr double kPercent = 0.01;

bool eq(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

// A keyword among names, in order, giving its index; -1 when none matches.
int keyword(const char *value, std::initializer_list<const char *> names) {
  int i = 0;
  for (const char *n : names) {
    if (eq(value, n)) return i;
    ++i;
  }
  return -1;
}

// Reads a leading number and scales it when a percent sign follows directly: "50%" gives 0.5 and
// "0.5" gives the same. Other trailing text is ignored and the result is not clamped to 0..1. The
// output is written only on success.
svg_status_t parse_opacity_value(const char *str, double *value) {
  const char *end;
  double v = _svg_ascii_strtod(str, &end);
  if (end == str) return SVGSTAT_BAD_SYNTAX;
  if (*end == '%') v *= kPercent;
  *value = v;
  return SVGSTAT_OK;
}

svg_status_t parse_color(svg_style_t *s, const char *str) {
  // Success without touching the colour or its flag, so whatever the style already holds stays in
  // force.
  if (eq(str, "inherit")) return SVGSTAT_OK;
  const svg_status_t status = _svg_color_init_from_str(&s->color, str);
  if (status != SVGSTAT_OK) return status;
  s->flags |= SVG_STYLE_FLAG_COLOR;
  return SVGSTAT_OK;
}

// Display is kept as a single flag bit: "none" clears it and any listed keyword sets it, so
// "block" and "table-cell" have the same effect. "inherit" leaves the bit alone, and an unknown
// word is an error that changes nothing.
svg_status_t parse_display(svg_style_t *s, const char *str) {
  if (eq(str, "none")) {
    s->flags &= ~SVG_STYLE_FLAG_DISPLAY;
    return SVGSTAT_OK;
  }
  if (eq(str, "inherit")) return SVGSTAT_OK;
  const int k = keyword(str, {"inline", "block", "list-item", "run-in", "compact", "marker", "table", "inline-table",
                              "table-row-group", "table-header-group", "table-footer-group", "table-row",
                              "table-column-group", "table-column", "table-cell", "table-caption"});
  if (k < 0) return SVGSTAT_BAD_SYNTAX;
  s->flags |= SVG_STYLE_FLAG_DISPLAY;
  return SVGSTAT_OK;
}

// Shared by the three opacity handlers. The flag is raised after a successful parse, so a bad
// value leaves both the field and its flag as they were.
svg_status_t parse_opacity_into(svg_style_t *s, const char *str, double *field, uint64_t flag) {
  const svg_status_t status = parse_opacity_value(str, field);
  if (status != SVGSTAT_OK) return status;
  s->flags |= flag;
  return SVGSTAT_OK;
}

svg_status_t parse_fill_opacity(svg_style_t *s, const char *str) {
  return parse_opacity_into(s, str, &s->fill_opacity, SVG_STYLE_FLAG_FILL_OPACITY);
}

svg_status_t parse_opacity(svg_style_t *s, const char *str) {
  return parse_opacity_into(s, str, &s->opacity, SVG_STYLE_FLAG_OPACITY);
}

svg_status_t parse_stroke_opacity(svg_style_t *s, const char *str) {
  return parse_opacity_into(s, str, &s->stroke_opacity, SVG_STYLE_FLAG_STROKE_OPACITY);
}

svg_status_t parse_paint_into(svg_style_t *s, const char *str, svg_paint_t *paint, uint64_t flag) {
  // Parsed into a local first because _svg_paint_init may have written to the colour by the time
  // it fails. The style's present paint is replaced only by a complete one. The struct copy is
  // enough because a paint owns no memory.
  svg_paint_t parsed;
  const svg_status_t status = _svg_paint_init(&parsed, s->document, str);
  if (status != SVGSTAT_OK) return status;
  *paint = parsed;
  s->flags |= flag;
  return SVGSTAT_OK;
}

svg_status_t parse_fill(svg_style_t *s, const char *str) {
  return parse_paint_into(s, str, &s->fill_paint, SVG_STYLE_FLAG_FILL_PAINT);
}

svg_status_t parse_stroke(svg_style_t *s, const char *str) {
  return parse_paint_into(s, str, &s->stroke_paint, SVG_STYLE_FLAG_STROKE_PAINT);
}

// The position of the matching word in names selects the entry of values to store, so values needs
// at least as many entries as names and in the same order. An unknown word leaves field and flag
// untouched.
svg_status_t parse_keyword_into(svg_style_t *s, const char *str, std::initializer_list<const char *> names,
                                const int *values, int *field, uint64_t flag) {
  const int k = keyword(str, names);
  if (k < 0) return SVGSTAT_BAD_SYNTAX;
  *field = values[k];
  s->flags |= flag;
  return SVGSTAT_OK;
}

// For properties whose stored number equals the keyword's position; it serves lists of up to three
// names.
constexpr int kIdentity[] = {0, 1, 2};

svg_status_t parse_fill_rule(svg_style_t *s, const char *str) {
  // Pairs with the names below: "evenodd" is stored as 1 and "nonzero" as 0.
  constexpr int values[] = {1, 0};
  return parse_keyword_into(s, str, {"evenodd", "nonzero"}, values, &s->fill_rule, SVG_STYLE_FLAG_FILL_RULE);
}

// The style owns this string. The copy is made before the old one is freed, so running out of
// memory keeps the previous family. font_family must already be null or a heap string when this
// runs.
svg_status_t parse_font_family(svg_style_t *s, const char *str) {
  char *copy = strdup(str);
  if (copy == nullptr) return SVGSTAT_NO_MEMORY;
  std::free(s->font_family);
  s->font_family = copy;
  s->flags |= SVG_STYLE_FLAG_FONT_FAMILY;
  return SVGSTAT_OK;
}

// The status is checked before the flag is raised, so a length that fails to parse is not newly
// marked as set.
svg_status_t parse_length_into(svg_style_t *s, const char *str, svg_length_t *field, uint64_t flag) {
  const svg_status_t status = _svg_length_init_from_str(field, str);
  if (status != SVGSTAT_OK) return status;
  s->flags |= flag;
  return SVGSTAT_OK;
}

svg_status_t parse_font_size(svg_style_t *s, const char *str) {
  return parse_length_into(s, str, &s->font_size, SVG_STYLE_FLAG_FONT_SIZE);
}

svg_status_t parse_font_style(svg_style_t *s, const char *str) {
  return parse_keyword_into(s, str, {"normal", "italic", "oblique"}, kIdentity, &s->font_style,
                            SVG_STYLE_FLAG_FONT_STYLE);
}

// "lighter" and "bolder" are relative to the weight the style holds now, so it must be
// initialised: 400 becomes 500 with "bolder", and 900 stays 900 after the clamp. The sums are done
// in double because subtracting from the unsigned weight could wrap around instead of going below
// the minimum. Numbers within the range are not rounded to hundreds, so 450 is kept.
svg_status_t parse_font_weight(svg_style_t *s, const char *str) {
  double weight;
  if (eq(str, "normal")) weight = kNormalWeight;
  else if (eq(str, "bold")) weight = kBoldWeight;
  else if (eq(str, "lighter")) weight = static_cast<double>(s->font_weight) - kWeightStep;
  else if (eq(str, "bolder")) weight = static_cast<double>(s->font_weight) + kWeightStep;
  else weight = _svg_ascii_strtod(str, nullptr);
  // Clamped before the conversion, so that any number (1e300 included) converts defined.
  weight = weight < kMinWeight ? kMinWeight : weight > kMaxWeight ? kMaxWeight : weight;
  s->font_weight = static_cast<unsigned int>(weight);
  s->flags |= SVG_STYLE_FLAG_FONT_WEIGHT;
  return SVGSTAT_OK;
}

// The old array is dropped before parsing, so any error leaves the style with a null array and a
// count of zero. The flag is not cleared on that path.
svg_status_t parse_stroke_dash_array(svg_style_t *s, const char *str) {
  std::free(s->stroke_dash_array);
  s->stroke_dash_array = nullptr;
  s->num_dashes = 0;
  if (!eq(str, "none")) {
    double *dashes;
    int count;
    const svg_status_t status = _svg_str_parse_all_csv_doubles(str, &dashes, &count, nullptr);
    if (status != SVGSTAT_OK) {
      // Relies on the parser setting dashes even when it reports an error.
      std::free(dashes);
      return status;
    }
    // The list "5 3 2" has count 3 and becomes 5 3 2 5 3 2 with count 6, so dashes and gaps pair
    // up. An even list is stored as it is.
    if (count % 2 == 1) {  // an odd list repeats once
      auto *twice = static_cast<double *>(std::realloc(dashes, sizeof(double) * 2 * count));
      // When realloc fails the original block still exists and is not yet owned by the style, so
      // it has to be freed here.
      if (twice == nullptr) {
        std::free(dashes);
        return SVGSTAT_NO_MEMORY;
      }
      std::memcpy(twice + count, twice, sizeof(double) * count);
      dashes = twice;
      count *= 2;
    }
    // Ownership passes to the style; _svg_style_deinit or the next dash array parse frees it.
    s->stroke_dash_array = dashes;
    s->num_dashes = count;
  }
  s->flags |= SVG_STYLE_FLAG_STROKE_DASH_ARRAY;
  return SVGSTAT_OK;
}

svg_status_t parse_stroke_dash_offset(svg_style_t *s, const char *str) {
  return parse_length_into(s, str, &s->stroke_dash_offset, SVG_STYLE_FLAG_STROKE_DASH_OFFSET);
}

svg_status_t parse_stroke_line_cap(svg_style_t *s, const char *str) {
  return parse_keyword_into(s, str, {"butt", "round", "square"}, kIdentity, &s->stroke_line_cap,
                            SVG_STYLE_FLAG_STROKE_LINE_CAP);
}

svg_status_t parse_stroke_line_join(svg_style_t *s, const char *str) {
  // Stored numbers differ from the keyword positions: miter is 1, round is 2 and bevel is 0.
  constexpr int values[] = {1, 2, 0};
  return parse_keyword_into(s, str, {"miter", "round", "bevel"}, values, &s->stroke_line_join,
                            SVG_STYLE_FLAG_STROKE_LINE_JOIN);
}

// Text after the number is ignored and no range is enforced; a value with no number at the front
// is an error that keeps the old limit.
svg_status_t parse_stroke_miter_limit(svg_style_t *s, const char *str) {
  const char *end;
  const double v = _svg_ascii_strtod(str, &end);
  if (end == str) return SVGSTAT_BAD_SYNTAX;
  s->stroke_miter_limit = v;
  s->flags |= SVG_STYLE_FLAG_STROKE_MITER_LIMIT;
  return SVGSTAT_OK;
}

svg_status_t parse_stroke_width(svg_style_t *s, const char *str) {
  return parse_length_into(s, str, &s->stroke_width, SVG_STYLE_FLAG_STROKE_WIDTH);
}

svg_status_t parse_text_anchor(svg_style_t *s, const char *str) {
  const int k = keyword(str, {"start", "middle", "end"});
  if (k < 0) return SVGSTAT_BAD_SYNTAX;
  // The position itself is stored: start is 0, middle is 1 and end is 2.
  s->text_anchor = static_cast<unsigned int>(k);
  s->flags |= SVG_STYLE_FLAG_TEXT_ANCHOR;
  return SVGSTAT_OK;
}

// Like display, this is a flag with no field behind it. "hidden" and "collapse" both clear it, and
// "inherit" keeps the current state.
svg_status_t parse_visibility(svg_style_t *s, const char *str) {
  if (eq(str, "hidden") || eq(str, "collapse")) s->flags &= ~SVG_STYLE_FLAG_VISIBILITY;
  else if (eq(str, "visible")) s->flags |= SVG_STYLE_FLAG_VISIBILITY;
  else if (!eq(str, "inherit")) return SVGSTAT_BAD_SYNTAX;
  return SVGSTAT_OK;
}

// Writes the same field and flag as the color property. Unlike parse_color it does not treat
// "inherit" specially and passes it on to the colour parser.
svg_status_t parse_stop_color(svg_style_t *s, const char *str) {
  const svg_status_t status = _svg_color_init_from_str(&s->color, str);
  if (status != SVGSTAT_OK) return status;
  s->flags |= SVG_STYLE_FLAG_COLOR;
  return SVGSTAT_OK;
}

// A row ties a property name to its handler and to the text that the handler parses for the
// default, so defaults go through the same code as document values.
struct Property {
  const char *name;
  Handler parse;
  const char *default_value;
};

// Row order matters in the loops that walk the whole table. "stop-opacity" and "stop-color" share
// their fields with "opacity" and "color" and come later, so when both of a pair are applied in
// one pass the later row decides the value. A new row needs a default that its own handler
// accepts, or _svg_style_init_defaults stops there.
constexpr Property kProperties[] = {
    {"color", parse_color, "black"},
    {"display", parse_display, "inline"},
    {"fill-opacity", parse_fill_opacity, "1.0"},
    {"fill", parse_fill, "black"},
    {"fill-rule", parse_fill_rule, "nonzero"},
    {"font-family", parse_font_family, "sans-serif"},
    {"font-size", parse_font_size, "10.0"},
    {"font-style", parse_font_style, "normal"},
    {"font-weight", parse_font_weight, "normal"},
    {"opacity", parse_opacity, "1.0"},
    {"stroke-dasharray", parse_stroke_dash_array, "none"},
    {"stroke-dashoffset", parse_stroke_dash_offset, "0.0"},
    {"stroke-linecap", parse_stroke_line_cap, "butt"},
    {"stroke-linejoin", parse_stroke_line_join, "miter"},
    {"stroke-miterlimit", parse_stroke_miter_limit, "4.0"},
    {"stroke-opacity", parse_stroke_opacity, "1.0"},
    {"stroke", parse_stroke, "none"},
    {"stroke-width", parse_stroke_width, "1.0"},
    {"text-anchor", parse_text_anchor, "start"},
    {"visibility", parse_visibility, "visible"},
    {"stop-opacity", parse_opacity, "1.0"},
    {"stop-color", parse_stop_color, "#ffffff"},
};

// One declaration of a style attribute, "name:value"; a declaration without a colon or with an unknown
// name is ignored, and so is its handler's status.
svg_status_t apply_declaration(svg_style_t *s, const char *decl, size_t len) {
  // The search is bounded by len because decl is not terminated at the semicolon; an unbounded one
  // could find a colon in the next declaration.
  const char *colon = static_cast<const char *>(std::memchr(decl, ':', len));
  if (colon == nullptr) return SVGSTAT_OK;
  const size_t name_len = static_cast<size_t>(colon - decl);
  // For "fill: red" with len 9, name_len is 4 and the copy holds the remaining 4 characters, "
  // red". Handlers need a terminated string, which this copy provides. The leading space is
  // skipped below through v, so that value still points at the block to free.
  char *value = strndup(colon + 1, len - name_len - 1);
  if (value == nullptr) return SVGSTAT_NO_MEMORY;
  const char *v = value;
  _svg_str_skip_space(&v);
  for (const auto &p : kProperties) {
    // Lengths are compared first, so "fill" does not match "fill-rule" and memcmp stays inside
    // both strings. The name is matched exactly: "fill :red" has a name of 5 characters and is
    // ignored.
    if (std::strlen(p.name) == name_len && std::memcmp(p.name, decl, name_len) == 0) {
      p.parse(s, v);
      break;
    }
  }
  std::free(value);
  return SVGSTAT_OK;
}

}  // namespace

extern "C" {

// Overwrites the whole record without freeing, so it is for fresh storage or a style already
// released. It also gives the null pointers that the handlers need before they free an old value.
svg_status_t _svg_style_init_empty(svg_style_t *style, svg_document_t *document) {
  std::memset(style, 0, sizeof *style);
  style->document = document;
  style->flags = SVG_STYLE_FLAG_DISPLAY | SVG_STYLE_FLAG_OPACITY | SVG_STYLE_FLAG_VISIBILITY;
  // Size and weight get usable values but no flag, so rendering does not send them. The weight
  // gives "bolder" and "lighter" a base to work from.
  _svg_length_init(&style->font_size, 10);
  style->font_weight = kNormalWeight;
  style->opacity = 1.0;
  return SVGSTAT_OK;
}

// Fills a style that is already initialised: the handlers free the old font family and dash array
// and add to the existing flags, so raw memory must go through _svg_style_init_empty first. The
// document is set before the loop because the paint handlers pass it on.
svg_status_t _svg_style_init_defaults(svg_style_t *style, svg_document_t *document) {
  style->document = document;
  for (const auto &p : kProperties) {
    const svg_status_t status = p.parse(style, p.default_value);
    if (status != SVGSTAT_OK) return status;
  }
  return SVGSTAT_OK;
}

svg_status_t _svg_style_init_copy(svg_style_t *style, const svg_style_t *other) {
  *style = *other;
  // After the struct copy both styles share the owned buffers. Both pointers are cleared before
  // the first allocation, so that releasing a half-made copy cannot free the buffers of other.
  // Paints stay shared because they only refer to elements.
  style->font_family = nullptr;
  style->stroke_dash_array = nullptr;
  if (other->font_family != nullptr && (style->font_family = strdup(other->font_family)) == nullptr)
    return SVGSTAT_NO_MEMORY;
  if (other->num_dashes > 0) {
    style->stroke_dash_array = static_cast<double *>(std::malloc(sizeof(double) * other->num_dashes));
    if (style->stroke_dash_array == nullptr) {
      style->num_dashes = 0;
      return SVGSTAT_NO_MEMORY;
    }
    std::memcpy(style->stroke_dash_array, other->stroke_dash_array, sizeof(double) * other->num_dashes);
  }
  return SVGSTAT_OK;
}

// Frees the two owned buffers and clears the flags, after which rendering this style sends
// nothing. Pointers are nulled, so a second call does no harm.
svg_status_t _svg_style_deinit(svg_style_t *style) {
  std::free(style->font_family);
  style->font_family = nullptr;
  std::free(style->stroke_dash_array);
  style->stroke_dash_array = nullptr;
  style->num_dashes = 0;
  style->flags = 0;
  return SVGSTAT_OK;
}

// Two passes over the same style: the style attribute first, then the presentation attributes. A
// property given in both places ends with the presentation attribute's value. A bad value in the
// style attribute is ignored, while a bad presentation attribute ends the call with its status and
// leaves earlier changes in place.
svg_status_t _svg_style_apply_attributes(svg_style_t *style, const char **attributes) {
  const char *text;
  if (_svg_attribute_get_string(attributes, "style", &text, nullptr) == SVGSTAT_OK) {
    const char *p = text;
    while (*p != '\0') {
      const char *semi = std::strchr(p, ';');
      // The last declaration needs no semicolon. An empty one, as in ";;", has length 0, holds no
      // colon and is skipped.
      const size_t len = semi != nullptr ? static_cast<size_t>(semi - p) : std::strlen(p);
      const svg_status_t status = apply_declaration(style, p, len);
      if (status != SVGSTAT_OK) return status;
      if (semi == nullptr) break;
      p = semi + 1;
      // Names are compared exactly, so the blanks after a semicolon must go: in "fill:red;
      // stroke:blue" the next name has to start at the "s".
      _svg_str_skip_char(&p, ' ');
    }
  }
  for (const auto &prop : kProperties) {
    const char *value;
    if (_svg_attribute_get_string(attributes, prop.name, &value, nullptr) != SVGSTAT_OK) continue;
    const svg_status_t status = prop.parse(style, value);
    if (status != SVGSTAT_OK) return status;
  }
  return SVGSTAT_OK;
}

// Sends the properties whose flag is set, in the fixed order below. Display and visibility are not
// sent; callers ask for them through the getters.
svg_status_t _svg_style_render(const svg_style_t *style, const svg_render_engine_t *engine, void *closure) {
  const uint64_t f = style->flags;
  svg_status_t status = SVGSTAT_OK;
  auto send = [&](uint64_t flag, auto &&call) {
    // The first failing call sets status, which turns the remaining sends into no-ops, so the
    // engine's first error is what the caller gets.
    if (status == SVGSTAT_OK && (f & flag) != 0) status = call();
  };
  // Lengths are handed out as pointers the engine may not keep; copies keep the style read-only.
  svg_length_t dash_offset = style->stroke_dash_offset, stroke_width = style->stroke_width;
  send(SVG_STYLE_FLAG_COLOR, [&] { return engine->set_color(closure, &style->color); });
  send(SVG_STYLE_FLAG_FILL_OPACITY, [&] { return engine->set_fill_opacity(closure, style->fill_opacity); });
  send(SVG_STYLE_FLAG_FILL_PAINT, [&] { return engine->set_fill_paint(closure, &style->fill_paint); });
  send(SVG_STYLE_FLAG_FILL_RULE, [&] { return engine->set_fill_rule(closure, style->fill_rule); });
  send(SVG_STYLE_FLAG_FONT_FAMILY, [&] { return engine->set_font_family(closure, style->font_family); });
  // The engine receives the bare number of the font size, without its unit, unlike the dash offset
  // and stroke width, which go out as whole lengths.
  send(SVG_STYLE_FLAG_FONT_SIZE, [&] { return engine->set_font_size(closure, style->font_size.value); });
  send(SVG_STYLE_FLAG_FONT_STYLE, [&] { return engine->set_font_style(closure, style->font_style); });
  send(SVG_STYLE_FLAG_FONT_WEIGHT, [&] { return engine->set_font_weight(closure, style->font_weight); });
  send(SVG_STYLE_FLAG_OPACITY, [&] { return engine->set_opacity(closure, style->opacity); });
  send(SVG_STYLE_FLAG_STROKE_DASH_ARRAY,
       [&] { return engine->set_stroke_dash_array(closure, style->stroke_dash_array, style->num_dashes); });
  send(SVG_STYLE_FLAG_STROKE_DASH_OFFSET, [&] { return engine->set_stroke_dash_offset(closure, &dash_offset); });
  send(SVG_STYLE_FLAG_STROKE_LINE_CAP, [&] { return engine->set_stroke_line_cap(closure, style->stroke_line_cap); });
  send(SVG_STYLE_FLAG_STROKE_LINE_JOIN, [&] { return engine->set_stroke_line_join(closure, style->stroke_line_join); });
  send(SVG_STYLE_FLAG_STROKE_MITER_LIMIT,
       [&] { return engine->set_stroke_miter_limit(closure, style->stroke_miter_limit); });
  send(SVG_STYLE_FLAG_STROKE_OPACITY, [&] { return engine->set_stroke_opacity(closure, style->stroke_opacity); });
  send(SVG_STYLE_FLAG_STROKE_PAINT, [&] { return engine->set_stroke_paint(closure, &style->stroke_paint); });
  send(SVG_STYLE_FLAG_STROKE_WIDTH, [&] { return engine->set_stroke_width(closure, &stroke_width); });
  send(SVG_STYLE_FLAG_TEXT_ANCHOR, [&] { return engine->set_text_anchor(closure, style->text_anchor); });
  return status;
}

double _svg_style_get_opacity(const svg_style_t *style) { return style->opacity; }

// The status serves as a yes or no: SVGSTAT_BAD_VALUE means that the element is not displayed, not
// that a parse failed.
svg_status_t _svg_style_get_display(const svg_style_t *style) {
  return (style->flags & SVG_STYLE_FLAG_DISPLAY) != 0 ? SVGSTAT_OK : SVGSTAT_BAD_VALUE;
}

svg_status_t _svg_style_get_visibility(const svg_style_t *style) {
  return (style->flags & SVG_STYLE_FLAG_VISIBILITY) != 0 ? SVGSTAT_OK : SVGSTAT_BAD_VALUE;
}

// Accepts "none", a reference of the form url(#id), or a colour. The type is set once the rest has
// succeeded, but a failed colour parse may have touched the union, so callers that keep an old
// paint should parse into a temporary.
svg_status_t _svg_paint_init(svg_paint_t *paint, svg_document_t *document, const char *str) {
  if (eq(str, "none")) {
    paint->type = SVG_PAINT_TYPE_NONE;
    return SVGSTAT_OK;
  }
  const char *close;
  if (std::strncmp(str, "url(#", 5) == 0 && (close = std::strchr(str, ')')) != nullptr) {
    // The id runs from offset 5 to the closing parenthesis: "url(#g1)" has it at offset 7, which
    // gives the 2 characters "g1". Without a closing parenthesis the text is tried as a colour
    // instead.
    char *id = strndup(str + 5, static_cast<size_t>(close - (str + 5)));
    if (id == nullptr) return SVGSTAT_NO_MEMORY;
    svg_element_t *element = nullptr;
    if (document != nullptr) _svg_fetch_element_by_id(document, id, &element);
    std::free(id);
    // The reference is resolved now, not at render time, so the gradient or pattern must already
    // be findable in the document.
    if (element == nullptr) return SVGSTAT_BAD_SYNTAX;
    if (element->kind == SVG_ELEMENT_KIND_GRADIENT) {
      paint->type = SVG_PAINT_TYPE_GRADIENT;
      // A borrowed pointer into the element, which must outlive this paint and any copies of it.
      paint->p.gradient = &element->e.gradient;
      return SVGSTAT_OK;
    }
    if (element->kind == SVG_ELEMENT_KIND_PATTERN) {
      paint->type = SVG_PAINT_TYPE_PATTERN;
      paint->p.pattern_element = element;
      return SVGSTAT_OK;
    }
    return SVGSTAT_BAD_SYNTAX;
  }
  const svg_status_t status = _svg_color_init_from_str(&paint->p.color, str);
  if (status != SVGSTAT_OK) return status;
  paint->type = SVG_PAINT_TYPE_COLOR;
  return SVGSTAT_OK;
}

// Nothing to release: gradients and patterns belong to their elements.
svg_status_t _svg_paint_deinit(svg_paint_t *) { return SVGSTAT_OK; }

}  // extern "C"
