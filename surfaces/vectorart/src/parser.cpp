// The document parser: the XML core's push parser with a SAX record of our own, the table of the 19 elements
// kept, the stack of open elements, internal entities under a budget, and the load entry points.
#include <libgen.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <quorle/entities.h>
#include <quorle/hash.h>
#include <quorle/memory.h>
#include <quorle/parser.h>
#include <quorle/sax_handler.h>
#include <quorle/strings.h>

#include "document.h"
#include "suite/regular_file.h"

namespace {

using StartHandler = svg_status_t (*)(svg_parser_t *, const char **, svg_element_t **);
using CharsHandler = svg_status_t (*)(svg_parser_t *, const char *, int);

// start runs at the opening tag and may leave its out pointer null, in which case no attributes
// are applied. Where chars is null, character data met while this is the innermost known element
// is dropped.
struct ElementRow {
  const char *name;
  StartHandler start;
  CharsHandler chars;
};

}  // namespace

// One entry per open element found in the table. It begins as a copy of its parent's targets and a
// start handler changes only its own entry, so popping it brings the parent's group and text back.
struct svg_parser_state {
  const ElementRow *row;
  svg_element_t *group;  // receives new elements
  svg_text_t *text;  // receives character data
  svg_parser_state_t *next;
};

namespace {

constexpr int kReadSize = 8192;
constexpr int kHashBuckets = 100;
constexpr unsigned long kEntityFloor = 1ul << 20;  // replacement text always allowed, in bytes
constexpr unsigned long kEntityRatio = 16;  // else this many times the document's bytes
constexpr unsigned long kBudgetSpent = ~0ul;  // entity_bytes once a parse has run past its budget

svg_document_t *doc(svg_parser_t *p) { return p->document; }

// Kinds whose e.group is used as a child list. A gradient can also be a state's group, to receive
// its stops, but it is not in this set, so a shape placed inside a gradient is not kept.
bool is_container(const svg_element_t *e) {
  return e != nullptr &&
         (e->kind == SVG_ELEMENT_KIND_SVG || e->kind == SVG_ELEMENT_KIND_G || e->kind == SVG_ELEMENT_KIND_DEFS ||
          e->kind == SVG_ELEMENT_KIND_USE || e->kind == SVG_ELEMENT_KIND_SYMBOL);
}

// A new element under the current group; one arriving where no group can hold it is not kept (1002).
svg_status_t new_element(svg_parser_t *p, svg_element_kind_t kind, svg_element_t **out) {
  *out = nullptr;
  svg_element_t *group = p->state->group;
  if (!is_container(group)) return SVGSTAT_NOT_APPLICABLE;
  // The count runs over the whole document, not one group. The truncated flag tells this limit
  // from a failed allocation, since both return SVGSTAT_NO_MEMORY.
  if (doc(p)->element_count >= vectorart::kMaxElements) {
    doc(p)->truncated = 1;
    return SVGSTAT_NO_MEMORY;
  }
  svg_element_t *e;
  svg_status_t status = _svg_element_create(&e, kind, group, doc(p));
  if (status != SVGSTAT_OK) return status;
  // Until the group has taken the element it is owned here, hence the destroy on failure;
  // afterwards it belongs to the tree.
  if ((status = _svg_group_add_element(&group->e.group, e)) != SVGSTAT_OK) {
    _svg_element_destroy(e);
    return status;
  }
  ++doc(p)->element_count;
  *out = e;
  return SVGSTAT_OK;
}

// Relies on sax_start_element having pushed the element's own state already: the group is set in
// that entry, so it receives this element's children and is dropped when the element ends.
svg_status_t new_group(svg_parser_t *p, svg_element_kind_t kind, svg_element_t **out) {
  const svg_status_t status = new_element(p, kind, out);
  if (status == SVGSTAT_OK) p->state->group = *out;
  return status;
}

// Known to the table but not kept. Unlike an unknown element, whose whole subtree is skipped, its
// children are still read and go to the enclosing group: a rect inside an a inside a g is added to
// the g.
svg_status_t parse_anchor(svg_parser_t *, const char **, svg_element_t **) { return SVGSTAT_NOT_APPLICABLE; }
svg_status_t parse_image(svg_parser_t *, const char **, svg_element_t **) { return SVGSTAT_NOT_APPLICABLE; }

// A null group means that no kept root encloses this element, so it may become the root itself;
// otherwise it is an ordinary nested group.
svg_status_t parse_svg(svg_parser_t *p, const char **, svg_element_t **out) {
  if (p->state->group != nullptr) return new_group(p, SVG_ELEMENT_KIND_SVG, out);
  if (doc(p)->element != nullptr) return SVGSTAT_NOT_APPLICABLE;  // a second root is not kept
  svg_element_t *e;
  svg_status_t status = _svg_element_create(&e, SVG_ELEMENT_KIND_SVG, nullptr, doc(p));
  if (status != SVGSTAT_OK) return status;
  // The document takes the root before its style is set up, so if that last call fails the element
  // is still released by svg_destroy.
  doc(p)->element = e;
  ++doc(p)->element_count;
  p->state->group = e;
  *out = e;
  return _svg_style_init_defaults(&e->style, doc(p));
}

svg_status_t parse_group(svg_parser_t *p, const char **, svg_element_t **out) {
  return new_group(p, SVG_ELEMENT_KIND_G, out);
}
svg_status_t parse_defs(svg_parser_t *p, const char **, svg_element_t **out) {
  return new_group(p, SVG_ELEMENT_KIND_DEFS, out);
}
svg_status_t parse_use(svg_parser_t *p, const char **, svg_element_t **out) {
  return new_group(p, SVG_ELEMENT_KIND_USE, out);
}
svg_status_t parse_symbol(svg_parser_t *p, const char **, svg_element_t **out) {
  return new_group(p, SVG_ELEMENT_KIND_SYMBOL, out);
}
svg_status_t parse_path(svg_parser_t *p, const char **, svg_element_t **out) {
  return new_element(p, SVG_ELEMENT_KIND_PATH, out);
}

svg_status_t parse_line(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  const svg_status_t status = new_element(p, SVG_ELEMENT_KIND_LINE, out);
  if (status != SVGSTAT_OK) return status;
  svg_line_t &l = (*out)->e.line;
  _svg_attribute_get_length(attrs, "x1", &l.x1, "0");
  _svg_attribute_get_length(attrs, "y1", &l.y1, "0");
  _svg_attribute_get_length(attrs, "x2", &l.x2, "0");
  _svg_attribute_get_length(attrs, "y2", &l.y2, "0");
  return SVGSTAT_OK;
}

svg_status_t parse_rect(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  svg_status_t status = new_element(p, SVG_ELEMENT_KIND_RECT, out);
  // Failures other than not-applicable are folded into bad syntax, so a rect that meets the
  // element limit shows as bad syntax together with the document's truncated flag.
  if (status != SVGSTAT_OK) return status == SVGSTAT_NOT_APPLICABLE ? status : SVGSTAT_BAD_SYNTAX;
  svg_rect_t &r = (*out)->e.rect;
  _svg_attribute_get_length(attrs, "x", &r.x, "0");
  _svg_attribute_get_length(attrs, "y", &r.y, "0");
  _svg_attribute_get_length(attrs, "width", &r.width, "0");
  _svg_attribute_get_length(attrs, "height", &r.height, "0");
  // The return value tells a given radius from the default, which the stored 0 could not: rx 5
  // alone makes ry 5 as well, while rx 5 with ry 0 keeps both as written.
  const bool has_rx = _svg_attribute_get_length(attrs, "rx", &r.rx, "0") == SVGSTAT_OK;
  const bool has_ry = _svg_attribute_get_length(attrs, "ry", &r.ry, "0") == SVGSTAT_OK;
  if (has_rx && !has_ry) r.ry = r.rx;
  if (has_ry && !has_rx) r.rx = r.ry;
  return SVGSTAT_OK;
}

svg_status_t parse_circle(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  svg_status_t status = new_element(p, SVG_ELEMENT_KIND_CIRCLE, out);
  if (status != SVGSTAT_OK) return status == SVGSTAT_NOT_APPLICABLE ? status : SVGSTAT_BAD_SYNTAX;
  svg_ellipse_t &e = (*out)->e.ellipse;
  _svg_attribute_get_length(attrs, "cx", &e.cx, "0");
  _svg_attribute_get_length(attrs, "cy", &e.cy, "0");
  _svg_attribute_get_length(attrs, "r", &e.rx, "100%");
  e.ry = e.rx;
  // The radius is judged after the element has joined its group, so a refused circle stays in the
  // tree, without its common attributes applied.
  return e.rx.value < 0 ? SVGSTAT_BAD_SYNTAX : SVGSTAT_OK;
}

svg_status_t parse_ellipse(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  svg_status_t status = new_element(p, SVG_ELEMENT_KIND_ELLIPSE, out);
  if (status != SVGSTAT_OK) return status;
  svg_ellipse_t &e = (*out)->e.ellipse;
  _svg_attribute_get_length(attrs, "cx", &e.cx, "0");
  _svg_attribute_get_length(attrs, "cy", &e.cy, "0");
  _svg_attribute_get_length(attrs, "rx", &e.rx, "100%");
  _svg_attribute_get_length(attrs, "ry", &e.ry, "100%");
  return e.rx.value < 0 || e.ry.value < 0 ? SVGSTAT_BAD_SYNTAX : SVGSTAT_OK;
}

// The points are fetched before an element is made, so a missing attribute adds nothing to the
// tree. "0,0 10,0 10,10" becomes one move and two lines; an odd count such as "0,0 10" is bad
// syntax, with the move already stored.
svg_status_t parse_polyline(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  const char *points;
  if (_svg_attribute_get_string(attrs, "points", &points, nullptr) != SVGSTAT_OK) return SVGSTAT_BAD_SYNTAX;
  svg_status_t status = new_element(p, SVG_ELEMENT_KIND_PATH, out);
  if (status != SVGSTAT_OK) return status;
  svg_path_t *path = &(*out)->e.path;
  const char *s = points;
  for (bool first = true;; first = false) {
    _svg_str_skip_space(&s);
    if (*s == '\0') return SVGSTAT_OK;
    double xy[2];
    const char *end;
    if (_svg_str_parse_csv_doubles(s, xy, 2, &end) != SVGSTAT_OK) return SVGSTAT_BAD_SYNTAX;
    s = end;
    status = first ? _svg_path_move_to(path, xy[0], xy[1]) : _svg_path_line_to(path, xy[0], xy[1]);
    if (status != SVGSTAT_OK) return status;
  }
}

svg_status_t parse_polygon(svg_parser_t *p, const char **attrs, svg_element_t **out) {
  const svg_status_t status = parse_polyline(p, attrs, out);
  if (status != SVGSTAT_OK) return status;
  return _svg_path_close_path(&(*out)->e.path);
}

// The state's text pointer refers into the new element, so parse_text_characters can append
// however many pieces the character data arrives in.
svg_status_t parse_text(svg_parser_t *p, const char **, svg_element_t **out) {
  const svg_status_t status = new_element(p, SVG_ELEMENT_KIND_TEXT, out);
  if (status == SVGSTAT_OK) p->state->text = &(*out)->e.text;
  return status;
}

svg_status_t parse_text_characters(svg_parser_t *p, const char *chars, int len) {
  // The pointer is null when the text element itself was not kept, for instance outside the root.
  if (p->state->text == nullptr) return SVGSTAT_BAD_SYNTAX;
  return _svg_text_append_chars(p->state->text, chars, len);
}

// The gradient becomes the state's group so that parse_stop can find it there.
svg_status_t parse_gradient(svg_parser_t *p, svg_gradient_type_t type, svg_element_t **out) {
  const svg_status_t status = new_group(p, SVG_ELEMENT_KIND_GRADIENT, out);
  if (status == SVGSTAT_OK) _svg_gradient_set_type(&(*out)->e.gradient, type);
  return status;
}
svg_status_t parse_linear_gradient(svg_parser_t *p, const char **, svg_element_t **out) {
  return parse_gradient(p, SVG_GRADIENT_LINEAR, out);
}
svg_status_t parse_radial_gradient(svg_parser_t *p, const char **, svg_element_t **out) {
  return parse_gradient(p, SVG_GRADIENT_RADIAL, out);
}

// An offset or stop-opacity: a number, a percentage when the percent sign follows it, clamped to 0..1.
double unit_fraction(const char *text, double fallback) {
  // "25%" gives 0.25, "140%" gives 1, "-3" gives 0, and text without a leading number gives the
  // fallback.
  const char *end;
  double v = _svg_ascii_strtod(text, &end);
  if (end == text) return fallback;
  if (*end == '%') v /= 100;
  return v < 0 ? 0 : v > 1 ? 1 : v;  // NaN never arises: the reader takes decimal numbers only
}

// A stop makes no element: it is added to the gradient that is the current group. Success is
// returned as SVGSTAT_NOT_APPLICABLE, which sax_start_element turns into OK.
svg_status_t parse_stop(svg_parser_t *p, const char **attrs, svg_element_t **) {
  svg_element_t *group = p->state->group;
  if (group == nullptr || group->kind != SVG_ELEMENT_KIND_GRADIENT) return SVGSTAT_BAD_SYNTAX;
  svg_gradient_t *g = &group->e.gradient;
  svg_style_t style;
  _svg_style_init_empty(&style, doc(p));
  // With the flags cleared, a bit set after the next call means that the stop's own attributes
  // gave that property.
  style.flags = 0;
  _svg_style_apply_attributes(&style, attrs);
  svg_color_t color = {0, 0};
  if ((style.flags & SVG_STYLE_FLAG_COLOR) != 0) color = style.color;
  const double style_opacity = (style.flags & SVG_STYLE_FLAG_OPACITY) != 0 ? style.opacity : 1.0;
  _svg_style_deinit(&style);
  const char *text;
  // The clamped style opacity is the default; a stop-opacity attribute replaces it only when a
  // number can be read from it.
  double offset = 0, opacity = style_opacity < 0 ? 0 : style_opacity > 1 ? 1 : style_opacity;
  if (_svg_attribute_get_string(attrs, "offset", &text, nullptr) == SVGSTAT_OK) offset = unit_fraction(text, 0);
  if (_svg_attribute_get_string(attrs, "stop-opacity", &text, nullptr) == SVGSTAT_OK)
    opacity = unit_fraction(text, opacity);
  // Offsets never decrease along a gradient (SVG 1.1, 13.2.4).
  if (g->num_stops > 0 && offset < g->stops[g->num_stops - 1].offset) offset = g->stops[g->num_stops - 1].offset;
  if (_svg_attribute_get_string(attrs, "stop-color", &text, nullptr) == SVGSTAT_OK) {
    svg_color_t parsed;
    if (_svg_color_init_from_str(&parsed, text) == SVGSTAT_OK) color = parsed;
  }
  // The current colour is resolved now, against the gradient, whose own attributes were applied
  // when it opened. Without a colour there the stop gets {0, 0}. Clearing the mark leaves a plain
  // colour in the stored stop.
  if (color.is_current_color) {
    color = (group->style.flags & SVG_STYLE_FLAG_COLOR) != 0 ? group->style.color : svg_color_t{0, 0};
    color.is_current_color = 0;
  }
  const svg_status_t status = _svg_gradient_add_stop(g, offset, &color, opacity);
  return status != SVGSTAT_OK ? status : SVGSTAT_NOT_APPLICABLE;
}

svg_status_t parse_pattern(svg_parser_t *p, const char **, svg_element_t **out) {
  const svg_status_t status = new_element(p, SVG_ELEMENT_KIND_PATTERN, out);
  if (status == SVGSTAT_OK) {
    // Children go into the pattern's content group, not the pattern itself. That group did not
    // pass through new_element, so it is counted here.
    p->state->group = (*out)->e.pattern.group_element;
    ++doc(p)->element_count;  // the content group
  }
  return status;
}

constexpr ElementRow kElements[] = {
    {"a", parse_anchor, nullptr},
    {"svg", parse_svg, nullptr},
    {"g", parse_group, nullptr},
    {"path", parse_path, nullptr},
    {"line", parse_line, nullptr},
    {"rect", parse_rect, nullptr},
    {"circle", parse_circle, nullptr},
    {"ellipse", parse_ellipse, nullptr},
    {"defs", parse_defs, nullptr},
    {"use", parse_use, nullptr},
    {"symbol", parse_symbol, nullptr},
    {"polygon", parse_polygon, nullptr},
    {"polyline", parse_polyline, nullptr},
    {"text", parse_text, parse_text_characters},
    {"image", parse_image, nullptr},
    {"linearGradient", parse_linear_gradient, nullptr},
    {"radialGradient", parse_radial_gradient, nullptr},
    {"stop", parse_stop, nullptr},
    {"pattern", parse_pattern, nullptr},
};

svg_parser_t *parser_of(void *ctx) { return static_cast<svg_parser_t *>(ctx); }

// Replacement text a parse may substitute, given the bytes pushed so far (entity_budget holds those).
unsigned long entity_budget(const svg_parser_t *p) {
  // The product is capped instead of wrapping. Scaling overtakes the floor beyond 65,536 bytes:
  // 10,000 bytes pushed allow 1,048,576 bytes of replacement text, 100,000 allow 1,600,000.
  const unsigned long scaled = p->entity_budget > ~0ul / kEntityRatio ? ~0ul : p->entity_budget * kEntityRatio;
  return scaled > kEntityFloor ? scaled : kEntityFloor;
}

// An element missing from the table is skipped with everything inside it by counting depth: for a
// rect inside an unknown element the depth goes 1, 2, then back to 1 and 0 at the two ends. Names
// inside a skipped subtree are not looked up, and no state is pushed for them.
void sax_start_element(void *ctx, const xmlChar *name, const xmlChar **atts) {
  svg_parser_t *p = parser_of(ctx);
  if (p->unknown_element_depth > 0) {
    ++p->unknown_element_depth;
    return;
  }
  const ElementRow *row = nullptr;
  for (const auto &r : kElements) {
    if (std::strcmp(r.name, reinterpret_cast<const char *>(name)) == 0) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) {
    p->unknown_element_depth = 1;
    return;
  }
  auto *state = static_cast<svg_parser_state_t *>(std::malloc(sizeof(svg_parser_state_t)));
  if (state == nullptr) {
    // Nothing is pushed: the element is skipped like an unknown one, so its end balances.
    p->status = SVGSTAT_NO_MEMORY;
    p->unknown_element_depth = 1;
    return;
  }
  *state = {row, p->state ? p->state->group : nullptr, p->state ? p->state->text : nullptr, p->state};
  // The state is pushed before the start handler runs, because handlers set the group or text of
  // p->state and must change this element's entry, not its parent's.
  p->state = state;
  const char **attrs = reinterpret_cast<const char **>(atts);
  svg_element_t *element = nullptr;
  svg_status_t status = row->start(p, attrs, &element);
  // The element is null when the handler kept nothing. The id is registered after the attributes
  // have been applied, since that is what fills it in.
  if (status == SVGSTAT_OK && element != nullptr) {
    status = _svg_element_apply_attributes(element, attrs);
    if (status == SVGSTAT_OK && element->id != nullptr) _svg_store_element_by_id(doc(p), element);
  }
  // An element that is not kept is no error. Whatever the result, the state stays pushed and the
  // matching end pops it.
  p->status = status == SVGSTAT_NOT_APPLICABLE ? SVGSTAT_OK : status;
}

void sax_end_element(void *ctx, const xmlChar *) {
  svg_parser_t *p = parser_of(ctx);
  if (p->unknown_element_depth > 0) {
    --p->unknown_element_depth;
    return;
  }
  svg_parser_state_t *top = p->state;
  if (top == nullptr) return;
  p->state = top->next;
  std::free(top);
  // Ending a known element puts the status back to OK, so an error that must outlast it needs a
  // mark of its own, as the entity budget has in entity_bytes.
  p->status = SVGSTAT_OK;
}

// Squeezes each run of spaces and tabs to one space and drops newlines, which do not break a run:
// "a \n b" becomes "a b", but "a\nb" becomes "ab". The run is tracked within one call only. Output
// never outgrows input, so len bytes are enough.
void sax_characters(void *ctx, const xmlChar *ch, int len) {
  svg_parser_t *p = parser_of(ctx);
  if (len <= 0) return;
  auto *buf = static_cast<char *>(std::malloc(static_cast<size_t>(len)));
  if (buf == nullptr) {
    p->status = SVGSTAT_NO_MEMORY;
    return;
  }
  int n = 0;
  bool in_space = false;
  for (int i = 0; i < len; ++i) {
    const char c = static_cast<char>(ch[i]);
    if (c == ' ' || c == '\t') {
      if (!in_space) buf[n++] = ' ';
      in_space = true;
    } else if (c != '\n') {
      buf[n++] = c;
      in_space = false;
    }
  }
  // The receiver is the innermost known element. Unknown depth is not consulted, so characters in
  // an unknown element inside a text still go to that text.
  if (p->state != nullptr && p->state->row->chars != nullptr) p->status = p->state->row->chars(p, buf, n);
  std::free(buf);
}

void free_entity(void *payload, xmlChar *) {
  auto *e = static_cast<xmlEntity *>(payload);
  xmlFree(const_cast<xmlChar *>(e->name));
  xmlFree(e->content);
  xmlFree(e->unexpandedValue);  // the XML core hands a declaration's original text to its record
  xmlFree(const_cast<xmlChar *>(e->ExternalID));
  xmlFree(const_cast<xmlChar *>(e->SystemID));
  xmlFree(e);
}

// Only internal general entities are kept: an external or parameter entity is never fetched, its
// references are dropped.
void sax_entity_decl(void *ctx, const xmlChar *name, int type, const xmlChar *, const xmlChar *, xmlChar *content) {
  svg_parser_t *p = parser_of(ctx);
  if (type != XML_INTERNAL_GENERAL_ENTITY || p->entities == nullptr) return;
  auto *e = static_cast<xmlEntity *>(xmlMalloc(sizeof(xmlEntity)));
  if (e == nullptr) return;
  // Zeroing first lets free_entity release a record that was only partly filled.
  std::memset(e, 0, sizeof *e);
  e->type = XML_ENTITY_DECL;
  e->entityType = XML_INTERNAL_GENERAL_ENTITY;
  e->name = reinterpret_cast<xmlChar *>(xmlMemStrdup(reinterpret_cast<const char *>(name)));
  e->contentLength = xmlStrlen(content);
  e->content = xmlStrndup(content, e->contentLength);
  // A null content is accepted as an empty entity; only a failed copy of real content counts as an
  // error. Adding a name that is already present fails, and the new record is freed.
  if (e->name == nullptr || (content != nullptr && e->content == nullptr) ||
      xmlHashAddEntry(static_cast<xmlHashTablePtr>(p->entities), name, e) != 0)
    free_entity(e, nullptr);  // the first declaration wins
}

// Each reference hands out its replacement text; their sum is bounded so nested entities cannot expand
// without limit. Past the budget no reference is replaced, and the parse ends with bad syntax at its next
// chunk or its end.
xmlEntityPtr sax_get_entity(void *ctx, const xmlChar *name) {
  svg_parser_t *p = parser_of(ctx);
  if (p->entities == nullptr || p->entity_bytes == kBudgetSpent) return nullptr;
  auto *e = static_cast<xmlEntity *>(xmlHashLookup(static_cast<xmlHashTablePtr>(p->entities), name));
  if (e == nullptr) return nullptr;
  const unsigned long budget = entity_budget(p);
  const auto length = static_cast<unsigned long>(e->contentLength);
  // Testing length against the budget first keeps the subtraction from wrapping. With the budget
  // at its floor of 1,048,576, an entity of 1,000 bytes is replaced 1,048 times; at the next
  // reference 1,048,000 exceeds 1,047,576 and it is refused.
  if (length > budget || p->entity_bytes > budget - length) {
    // The mark lasts until the next parser_begin, so every later lookup fails at once and
    // parser_chunk and parser_end still see the overrun after the status has been reset.
    p->entity_bytes = kBudgetSpent;
    p->status = SVGSTAT_BAD_SYNTAX;
    return nullptr;
  }
  p->entity_bytes += length;
  return e;
}

// Only prints. Whether the document is well formed is read from the core's own flag in parser_end.
void sax_message(void *, const char *msg, ...) {
  va_list args;
  va_start(args, msg);
  std::vfprintf(stderr, msg, args);
  va_end(args);
}

xmlSAXHandler make_sax_handler() {
  xmlSAXHandler h{};
  h.getEntity = sax_get_entity;
  h.entityDecl = sax_entity_decl;
  h.startElement = sax_start_element;
  h.endElement = sax_end_element;
  h.characters = sax_characters;
  // Whitespace that the core classes as ignorable takes the same way as other characters, so it
  // can still reach a text element.
  h.ignorableWhitespace = sax_characters;
  h.warning = sax_message;
  h.error = sax_message;
  h.fatalError = sax_message;
  h.initialized = 0;  // the version-1 layout: elements with qualified names and plain attribute pairs
  return h;
}

xmlSAXHandler svg_sax_handler = make_sax_handler();

// Ends a parse by any route. Both pointers are nulled, so svg_destroy can call this again after a
// finished parse. The element states are left alone.
void close_parse(svg_parser_t *p) {
  if (p->ctxt != nullptr) xmlFreeParserCtxt(static_cast<xmlParserCtxtPtr>(p->ctxt));
  p->ctxt = nullptr;
  xmlHashFree(static_cast<xmlHashTablePtr>(p->entities), free_entity);
  p->entities = nullptr;
}

svg_status_t parser_begin(svg_parser_t *p) {
  p->status = SVGSTAT_OK;
  // One parse at a time per document. A second begin leaves its BAD_CALL in the shared status, so
  // further chunks of the running parse are refused too.
  if (p->ctxt != nullptr) {
    p->status = SVGSTAT_BAD_CALL;
    return p->status;
  }
  xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&svg_sax_handler, p, nullptr, 0, nullptr);
  if (ctxt == nullptr) return p->status = SVGSTAT_NO_MEMORY;
  // The core substitutes entity text itself, asking sax_get_entity for each record.
  ctxt->replaceEntities = 1;
  p->ctxt = ctxt;
  p->entities = xmlHashCreate(kHashBuckets);
  p->entity_bytes = 0;
  p->entity_budget = 0;
  if (p->entities == nullptr) {
    close_parse(p);
    return p->status = SVGSTAT_NO_MEMORY;
  }
  return SVGSTAT_OK;
}

svg_status_t parser_chunk(svg_parser_t *p, const char *buf, unsigned long count) {
  if (p->status != SVGSTAT_OK) return p->status;
  if (p->ctxt == nullptr) return SVGSTAT_BAD_CALL;
  // The whole chunk is counted before it is parsed, so references in it already benefit from its
  // size. The sum saturates instead of wrapping.
  p->entity_budget = count > ~0ul - p->entity_budget ? ~0ul : p->entity_budget + count;
  for (unsigned long done = 0; done < count && p->status == SVGSTAT_OK;) {
    // The core takes an int length, so larger input is fed in slices.
    const unsigned long n = count - done > INT32_MAX ? INT32_MAX : count - done;
    xmlParseChunk(static_cast<xmlParserCtxtPtr>(p->ctxt), buf + done, static_cast<int>(n), 0);
    done += n;
  }
  return p->entity_bytes == kBudgetSpent ? SVGSTAT_BAD_SYNTAX : p->status;
}

svg_status_t parser_end(svg_parser_t *p) {
  if (p->ctxt == nullptr) return SVGSTAT_BAD_CALL;
  if (!static_cast<xmlParserCtxtPtr>(p->ctxt)->wellFormed || p->entity_bytes == kBudgetSpent)
    p->status = SVGSTAT_BAD_SYNTAX;
  close_parse(p);
  return p->status;
}

}  // namespace

extern "C" {

// The zeroed block lets svg_destroy clean up a half-built document. The parser lives inside the
// document and points back to it, so the document must not be moved or copied bytewise.
svg_status_t svg_create(svg_document_t **document) {
  *document = static_cast<svg_document_t *>(std::calloc(1, sizeof(svg_document_t)));
  if (*document == nullptr) return SVGSTAT_NO_MEMORY;
  svg_document_t *d = *document;
  d->dir_name = strdup(".");
  d->element_ids = xmlHashCreate(kHashBuckets);
  if (d->dir_name == nullptr || d->element_ids == nullptr) {
    svg_destroy(d);
    *document = nullptr;
    return SVGSTAT_NO_MEMORY;
  }
  d->parser.document = d;
  return SVGSTAT_OK;
}

svg_status_t svg_destroy(svg_document_t *d) {
  svg_parser_t *p = &d->parser;
  close_parse(p);
  while (p->state != nullptr) {  // left over by a truncated parse
    svg_parser_state_t *next = p->state->next;
    std::free(p->state);
    p->state = next;
  }
  // The root releases the whole tree. The id table only refers to elements of that tree, hence no
  // deallocator for its entries.
  if (d->element != nullptr) _svg_element_destroy(d->element);
  xmlHashFree(static_cast<xmlHashTablePtr>(d->element_ids), nullptr);
  std::free(d->dir_name);
  std::free(d);
  return SVGSTAT_OK;
}

// Call begin, any number of chunks, then end. A failed chunk leaves the parse open here, unlike in
// svg_parse_file and svg_parse_buffer, which close it before returning.
svg_status_t svg_parse_chunk_begin(svg_document_t *d) { return parser_begin(&d->parser); }

svg_status_t svg_parse_chunk(svg_document_t *d, const char *buf, unsigned long count) {
  return parser_chunk(&d->parser, buf, count);
}

svg_status_t svg_parse_chunk_end(svg_document_t *d) { return parser_end(&d->parser); }

// The file stays open and belongs to the caller.
svg_status_t svg_parse_file(svg_document_t *d, FILE *file) {
  svg_status_t status = parser_begin(&d->parser);
  if (status != SVGSTAT_OK) return status;
  char buf[kReadSize];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, file);
    if (n == 0) return parser_end(&d->parser);
    if ((status = parser_chunk(&d->parser, buf, n)) != SVGSTAT_OK) {
      close_parse(&d->parser);
      return status;
    }
  }
}

svg_status_t svg_parse_buffer(svg_document_t *d, const char *buf, unsigned long count) {
  svg_status_t status = parser_begin(&d->parser);
  if (status != SVGSTAT_OK) return status;
  if ((status = parser_chunk(&d->parser, buf, count)) != SVGSTAT_OK) {
    close_parse(&d->parser);
    return status;
  }
  return parser_end(&d->parser);
}

svg_status_t svg_parse(svg_document_t *d, const char *filename) {
  char *copy = strdup(filename);
  if (copy == nullptr) return SVGSTAT_NO_MEMORY;
  // dirname may change its argument or return a pointer into it, so it works on a copy, and its
  // result is duplicated before that copy is freed. "art/a.svg" gives "art" and "a.svg" gives ".".
  char *dir = strdup(dirname(copy));
  std::free(copy);
  if (dir == nullptr) return SVGSTAT_NO_MEMORY;
  // The directory is replaced before the file is opened, so it has changed even when the open
  // fails.
  std::free(d->dir_name);
  d->dir_name = dir;
  // A directory, a pipe (whose open would block for ever) or a device is refused as a file that cannot be read.
  FILE *file = suite::fopen_regular_file(filename, "r");
  if (file == nullptr)
    return errno == ENOENT ? SVGSTAT_FILE_MISSING : errno == ENOMEM ? SVGSTAT_NO_MEMORY : SVGSTAT_READ_ERROR;
  const svg_status_t status = svg_parse_file(d, file);
  std::fclose(file);
  return status;
}

}  // extern "C"
