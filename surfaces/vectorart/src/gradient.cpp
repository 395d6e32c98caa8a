// Gradients and patterns: their records, xlink:href inheritance between gradients (stops shared, not
// copied), and their attributes.
#include <cstdlib>
#include <cstring>

#include "document.h"

namespace {

// A gradient's stops live in a counted block: gradients that take them through xlink:href share the block,
// and the first stop a sharer adds gives it a copy of its own. The count sits just before the stops.
struct alignas(svg_gradient_stop_t) StopBlock {
  // Counts the gradients that hold this block. The struct's alignment makes its size a multiple of
  // a stop's alignment, so the stops can begin right after it.
  size_t references;
};
constexpr int kFirstStops = 4;

// Undoes the block + 1 step in new_block, so it is valid only for non-null pointers that came from
// there.
StopBlock *block_of(svg_gradient_stop_t *stops) { return reinterpret_cast<StopBlock *>(stops) - 1; }

// A block of room for `size` stops holding the first `count` of `from`, one reference; null when out of memory.
svg_gradient_stop_t *new_block(const svg_gradient_stop_t *from, int count, int size) {
  // Keeps the whole block, header included, within INT32_MAX bytes. A larger request is answered
  // like a failed allocation.
  if (size > (INT32_MAX - static_cast<int>(sizeof(StopBlock))) / static_cast<int>(sizeof(svg_gradient_stop_t)))
    return nullptr;
  auto *block = static_cast<StopBlock *>(
      std::malloc(sizeof(StopBlock) + sizeof(svg_gradient_stop_t) * static_cast<size_t>(size)));
  if (block == nullptr) return nullptr;
  block->references = 1;
  auto *stops = reinterpret_cast<svg_gradient_stop_t *>(block + 1);
  // With no stops yet, from may be null, which memcpy must not be given.
  if (count > 0) std::memcpy(stops, from, sizeof(svg_gradient_stop_t) * static_cast<size_t>(count));
  return stops;
}

// Gives up one reference, and the last holder frees the block. The caller must then drop or
// replace its pointer.
void release(svg_gradient_stop_t *stops) {
  if (stops != nullptr && --block_of(stops)->references == 0) std::free(block_of(stops));
}

// Both enums index the same geometry array, so slot 2 is X2 or R depending on the type. Values may
// therefore pass between gradients only when their types agree.
enum { X1, Y1, X2, Y2 };  // linear geometry
enum { CX, CY, R, FX, FY };  // radial geometry

// The orientation is set before parsing because the text says nothing about the axis a length
// belongs to.
void set_geometry(svg_gradient_t *g, int i, const char *text, svg_length_orientation_t o) {
  _svg_length_init_unit(&g->geometry[i], 0, SVG_LENGTH_UNIT_PX, o);
  _svg_length_init_from_str(&g->geometry[i], text);
}

// The match is exact, case included. An unknown keyword leaves *out as it was.
svg_status_t units_keyword(const char *text, svg_coord_space_t *out) {
  if (std::strcmp(text, "userSpaceOnUse") == 0) *out = SVG_COORD_SPACE_USER;
  else if (std::strcmp(text, "objectBoundingBox") == 0) *out = SVG_COORD_SPACE_BBOX;
  else return SVGSTAT_BAD_VALUE;
  return SVGSTAT_OK;
}

// A geometry attribute: present, parsed; absent, the referenced value when the types agree, else the default.
void read_geometry(svg_gradient_t *g, const char **attributes, const char *name, int i, const char *default_value,
                   svg_length_orientation_t o, const svg_length_t *inherited) {
  const char *text;
  if (_svg_attribute_get_string(attributes, name, &text, nullptr) == SVGSTAT_OK) set_geometry(g, i, text, o);
  else if (inherited != nullptr) g->geometry[i] = *inherited;
  else set_geometry(g, i, default_value, o);
}

}  // namespace

extern "C" {

// Zeroed memory means no stops and no room, the empty state that _svg_gradient_add_stop and
// _svg_gradient_deinit accept. A stop block already held would be lost here, so release it first.
svg_status_t _svg_gradient_init(svg_gradient_t *g) {
  std::memset(g, 0, sizeof *g);
  _svg_gradient_set_type(g, SVG_GRADIENT_LINEAR);
  g->units = SVG_COORD_SPACE_BBOX;
  g->spread = SVG_SPREAD_PAD;
  return _svg_transform_init(&g->transform);
}

// Overwrites the geometry with the new type's defaults, because the same slots mean something else
// in the other type.
svg_status_t _svg_gradient_set_type(svg_gradient_t *g, svg_gradient_type_t type) {
  g->type = type;
  if (type == SVG_GRADIENT_LINEAR) {
    set_geometry(g, X1, "0%", SVG_LENGTH_ORIENTATION_HORIZONTAL);
    set_geometry(g, Y1, "0%", SVG_LENGTH_ORIENTATION_VERTICAL);
    set_geometry(g, X2, "100%", SVG_LENGTH_ORIENTATION_HORIZONTAL);
    set_geometry(g, Y2, "0%", SVG_LENGTH_ORIENTATION_VERTICAL);
  } else {
    set_geometry(g, CX, "50%", SVG_LENGTH_ORIENTATION_HORIZONTAL);
    set_geometry(g, CY, "50%", SVG_LENGTH_ORIENTATION_VERTICAL);
    set_geometry(g, R, "50%", SVG_LENGTH_ORIENTATION_HORIZONTAL);
    set_geometry(g, FX, "50%", SVG_LENGTH_ORIENTATION_HORIZONTAL);
    set_geometry(g, FY, "50%", SVG_LENGTH_ORIENTATION_VERTICAL);
  }
  return SVGSTAT_OK;
}

svg_status_t _svg_gradient_add_stop(svg_gradient_t *g, double offset, const svg_color_t *color, double opacity) {
  // A block with other holders must not be written to, even when it has room left.
  const bool shared = g->stops != nullptr && block_of(g->stops)->references > 1;
  // Room grows 4, 8, 16 as stops are added. A shared block of 3 stops is copied into a new one
  // with room for 4, which leaves space for the stop being added.
  if (g->num_stops == g->stops_size || shared) {
    // Doubling keeps a gradient of many stops linear to build.
    const int size = g->num_stops < kFirstStops     ? kFirstStops
                     : g->num_stops > INT32_MAX / 2 ? INT32_MAX
                                                    : 2 * g->num_stops;
    svg_gradient_stop_t *grown = new_block(g->stops, g->num_stops, size);
    // On failure the gradient still holds its old block and count, so it stays usable.
    if (grown == nullptr) return SVGSTAT_NO_MEMORY;
    // Released only after the copy is made: a sole holder frees the old block here, while a sharer
    // just lowers its count.
    release(g->stops);
    g->stops = grown;
    g->stops_size = size;
  }
  g->stops[g->num_stops++] = {*color, offset, opacity};
  return SVGSTAT_OK;
}

// Copies the record and shares the stops. Whatever g held is overwritten without being released,
// so callers deinitialise it first, as _svg_gradient_apply_attributes does.
svg_status_t _svg_gradient_init_copy(svg_gradient_t *g, const svg_gradient_t *other) {
  *g = *other;
  if (g->stops != nullptr) ++block_of(g->stops)->references;
  return SVGSTAT_OK;
}

// Leaves an empty gradient that can take new stops, and a second call does nothing more.
svg_status_t _svg_gradient_deinit(svg_gradient_t *g) {
  release(g->stops);
  g->stops = nullptr;
  g->num_stops = g->stops_size = 0;
  return SVGSTAT_OK;
}

// Takes over the referenced gradient first and then lays the element's own attributes on top, so
// that order must stay. An error return leaves the attributes handled so far in place.
svg_status_t _svg_gradient_apply_attributes(svg_gradient_t *g, svg_document_t *document, const char **attributes) {
  const char *text;
  const svg_gradient_t *ref = nullptr;
  if (_svg_attribute_get_string(attributes, "xlink:href", &text, nullptr) == SVGSTAT_OK && text[0] != '\0') {
    svg_element_t *e;
    // Skips the leading character of the reference, so "#a" looks up "a". The check for an empty
    // string above keeps this within the text.
    _svg_fetch_element_by_id(document, text + 1, &e);
    // A gradient that refers to itself is ignored, since its stops would be released below before
    // they could be copied. References to other kinds of element are ignored too.
    if (e != nullptr && e->kind == SVG_ELEMENT_KIND_GRADIENT && &e->e.gradient != g) ref = &e->e.gradient;
  }
  bool same_type = false;
  if (ref != nullptr) {
    // The copy below replaces the whole record, so the element's own type and geometry are put
    // aside and restored if the types differ.
    const svg_gradient_type_t type = g->type;
    svg_length_t geometry[5];
    std::memcpy(geometry, g->geometry, sizeof geometry);
    _svg_gradient_deinit(g);
    const svg_status_t status = _svg_gradient_init_copy(g, ref);
    if (status != SVGSTAT_OK) return status;
    same_type = ref->type == type;
    if (!same_type) {
      g->type = type;
      std::memcpy(g->geometry, geometry, sizeof geometry);
    }
  }
  // An absent attribute keeps the inherited value when there is a reference. Without one, the
  // default text is parsed instead.
  if (_svg_attribute_get_string(attributes, "gradientUnits", &text, "objectBoundingBox") == SVGSTAT_OK ||
      ref == nullptr) {
    const svg_status_t status = units_keyword(text, &g->units);
    if (status != SVGSTAT_OK) return status;
  }
  if (_svg_attribute_get_string(attributes, "gradientTransform", &text, nullptr) == SVGSTAT_OK)
    _svg_transform_parse_str(&g->transform, text);  // a malformed list keeps what was combined before it
  if (_svg_attribute_get_string(attributes, "spreadMethod", &text, "pad") == SVGSTAT_OK || ref == nullptr) {
    if (std::strcmp(text, "pad") == 0) g->spread = SVG_SPREAD_PAD;
    else if (std::strcmp(text, "reflect") == 0) g->spread = SVG_SPREAD_REFLECT;
    else if (std::strcmp(text, "repeat") == 0) g->spread = SVG_SPREAD_REPEAT;
    else return SVGSTAT_BAD_VALUE;
  }
  // Null when the types differ or nothing is referenced, which makes read_geometry fall back on
  // the default.
  const auto inherited = [&](int i) { return same_type ? &ref->geometry[i] : nullptr; };
  constexpr auto H = SVG_LENGTH_ORIENTATION_HORIZONTAL, V = SVG_LENGTH_ORIENTATION_VERTICAL;
  if (g->type == SVG_GRADIENT_RADIAL) {
    read_geometry(g, attributes, "cx", CX, "50%", H, inherited(CX));
    read_geometry(g, attributes, "cy", CY, "50%", V, inherited(CY));
    read_geometry(g, attributes, "r", R, "50%", H, inherited(R));
    // An absent fx or fy takes the cx or cy just read, so the centre must come first: cx="20%"
    // alone puts fx at 20% as well.
    read_geometry(g, attributes, "fx", FX, "50%", H, &g->geometry[CX]);
    read_geometry(g, attributes, "fy", FY, "50%", V, &g->geometry[CY]);
  } else {
    read_geometry(g, attributes, "x1", X1, "0%", H, inherited(X1));
    read_geometry(g, attributes, "y1", Y1, "0%", V, inherited(Y1));
    read_geometry(g, attributes, "x2", X2, "100%", H, inherited(X2));
    read_geometry(g, attributes, "y2", Y2, "0%", V, inherited(Y2));
  }
  return SVGSTAT_OK;
}

// The pattern owns the group element created here, and the status returned is that of its
// creation.
svg_status_t _svg_pattern_init(svg_pattern_t *p, svg_element_t *parent, svg_document_t *document) {
  std::memset(p, 0, sizeof *p);
  _svg_length_init_unit(&p->x, 0, SVG_LENGTH_UNIT_PCT, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  _svg_length_init_unit(&p->y, 0, SVG_LENGTH_UNIT_PCT, SVG_LENGTH_ORIENTATION_VERTICAL);
  _svg_length_init_unit(&p->width, 0, SVG_LENGTH_UNIT_PCT, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  _svg_length_init_unit(&p->height, 0, SVG_LENGTH_UNIT_PCT, SVG_LENGTH_ORIENTATION_VERTICAL);
  _svg_transform_init(&p->transform);
  return _svg_element_create(&p->group_element, SVG_ELEMENT_KIND_G, parent, document);
}

svg_status_t _svg_pattern_init_copy(svg_pattern_t *p, const svg_pattern_t *other) {
  *p = *other;
  // Each pattern destroys its own group, so the copied pointer is dropped and the group cloned,
  // unlike gradient stops, which are shared.
  p->group_element = nullptr;
  if (other->group_element == nullptr) return SVGSTAT_OK;
  return _svg_element_clone(&p->group_element, other->group_element);
}

svg_status_t _svg_pattern_deinit(svg_pattern_t *p) {
  if (p->group_element != nullptr) _svg_element_destroy(p->group_element);
  // Clearing the pointer makes a repeated call harmless.
  p->group_element = nullptr;
  return SVGSTAT_OK;
}

svg_status_t _svg_pattern_apply_attributes(svg_pattern_t *p, const char **attributes) {
  const char *text;
  // The result can be ignored because the default text stands in for an absent attribute.
  _svg_attribute_get_string(attributes, "patternUnits", &text, "objectBoundingBox");
  svg_status_t status = units_keyword(text, &p->units);
  if (status != SVGSTAT_OK) return status;
  _svg_attribute_get_string(attributes, "patternContentUnits", &text, "userSpaceOnUse");
  if ((status = units_keyword(text, &p->content_units)) != SVGSTAT_OK) return status;
  _svg_attribute_get_length(attributes, "x", &p->x, "0");
  _svg_attribute_get_length(attributes, "y", &p->y, "0");
  _svg_attribute_get_length(attributes, "width", &p->width, "0");
  _svg_attribute_get_length(attributes, "height", &p->height, "0");
  // Patterns inherit nothing here, so the transform starts afresh and an absent attribute leaves
  // it in its initial state.
  _svg_transform_init(&p->transform);
  if (_svg_attribute_get_string(attributes, "patternTransform", &text, nullptr) == SVGSTAT_OK)
    _svg_transform_parse_str(&p->transform, text);
  return SVGSTAT_OK;
}

}  // extern "C"
