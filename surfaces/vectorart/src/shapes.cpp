// The basic shapes and text: their records, copies and what each hands to the engine.
#include <cstdlib>
#include <cstring>

#include "document.h"

namespace {

// Gives shape and text records zero pixel lengths tagged horizontal or vertical, and passes their
// geometry to the engine callback that fits the element kind. A record is initialised first, then
// filled, then rendered. Text is the one record here that owns memory, so its copy, append and
// release functions must keep the character buffer and its length consistent.
void zero(svg_length_t *l, svg_length_orientation_t o) { _svg_length_init_unit(l, 0, SVG_LENGTH_UNIT_PX, o); }

}  // namespace

namespace vectorart {

svg_status_t render_shape(svg_element_t *element, const svg_render_engine_t *engine, void *closure) {
  auto &e = element->e;
  switch (element->kind) {
    case SVG_ELEMENT_KIND_RECT:
      return engine->render_rect(closure, &e.rect.x, &e.rect.y, &e.rect.width, &e.rect.height, &e.rect.rx, &e.rect.ry);
    // A circle lives in the ellipse record with its radius in rx, so rx is passed for both radii
    // and ry is not read. A zero radius succeeds without drawing.
    case SVG_ELEMENT_KIND_CIRCLE:
      if (e.ellipse.rx.value == 0) return SVGSTAT_OK;
      return engine->render_ellipse(closure, &e.ellipse.cx, &e.ellipse.cy, &e.ellipse.rx, &e.ellipse.rx);
    case SVG_ELEMENT_KIND_ELLIPSE:
      if (e.ellipse.rx.value == 0 || e.ellipse.ry.value == 0) return SVGSTAT_OK;
      return engine->render_ellipse(closure, &e.ellipse.cx, &e.ellipse.cy, &e.ellipse.rx, &e.ellipse.ry);
    case SVG_ELEMENT_KIND_LINE: return engine->render_line(closure, &e.line.x1, &e.line.y1, &e.line.x2, &e.line.y2);
    default: return engine->render_text(closure, &e.text.x, &e.text.y, e.text.chars);
  }
}

}  // namespace vectorart

extern "C" {

svg_status_t _svg_rect_init(svg_rect_t *r) {
  zero(&r->x, SVG_LENGTH_ORIENTATION_HORIZONTAL), zero(&r->width, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  zero(&r->rx, SVG_LENGTH_ORIENTATION_HORIZONTAL), zero(&r->y, SVG_LENGTH_ORIENTATION_VERTICAL);
  zero(&r->height, SVG_LENGTH_ORIENTATION_VERTICAL), zero(&r->ry, SVG_LENGTH_ORIENTATION_VERTICAL);
  return SVGSTAT_OK;
}

svg_status_t _svg_ellipse_init(svg_ellipse_t *e) {
  zero(&e->cx, SVG_LENGTH_ORIENTATION_HORIZONTAL), zero(&e->rx, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  zero(&e->cy, SVG_LENGTH_ORIENTATION_VERTICAL), zero(&e->ry, SVG_LENGTH_ORIENTATION_VERTICAL);
  return SVGSTAT_OK;
}

svg_status_t _svg_line_init(svg_line_t *l) {
  zero(&l->x1, SVG_LENGTH_ORIENTATION_HORIZONTAL), zero(&l->x2, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  zero(&l->y1, SVG_LENGTH_ORIENTATION_VERTICAL), zero(&l->y2, SVG_LENGTH_ORIENTATION_VERTICAL);
  return SVGSTAT_OK;
}

svg_status_t _svg_text_init(svg_text_t *t) {
  zero(&t->x, SVG_LENGTH_ORIENTATION_HORIZONTAL), zero(&t->y, SVG_LENGTH_ORIENTATION_VERTICAL);
  t->chars = nullptr;
  t->len = 0;
  return SVGSTAT_OK;
}

svg_status_t _svg_text_init_copy(svg_text_t *t, const svg_text_t *other) {
  *t = *other;
  // The struct copy made both records point at one buffer. Clearing the pointer first means that a
  // failed strdup leaves null, and releasing this copy cannot free the other's characters.
  t->chars = nullptr;
  if (other->chars != nullptr && (t->chars = strdup(other->chars)) == nullptr) {
    t->len = 0;
    return SVGSTAT_NO_MEMORY;
  }
  return SVGSTAT_OK;
}

svg_status_t _svg_text_deinit(svg_text_t *t) {
  std::free(t->chars);
  t->chars = nullptr;
  t->len = 0;
  return SVGSTAT_OK;
}

// len sums the byte counts passed in, so it may exceed strlen(chars) but still gives enough room.
// Appending the 4 bytes "ab\0c" stores "ab" with len 4; appending "xy" then allocates 7 bytes,
// writes at offset 2 and gives "abxy" with len 6.
svg_status_t _svg_text_append_chars(svg_text_t *t, const char *chars, int len) {
  if (len < 0 || t->len > INT32_MAX - 1 - len) return SVGSTAT_NO_MEMORY;
  auto *grown = static_cast<char *>(std::realloc(t->chars, static_cast<size_t>(t->len) + len + 1));
  // A failed realloc keeps the old block, so t stays valid and unchanged.
  if (grown == nullptr) return SVGSTAT_NO_MEMORY;
  const size_t used = t->chars == nullptr ? 0 : std::strlen(grown);
  t->chars = grown;
  const size_t take = strnlen(chars, static_cast<size_t>(len));  // a zero byte ends the characters early
  std::memcpy(grown + used, chars, take);
  grown[used + take] = '\0';
  t->len += len;
  return SVGSTAT_OK;
}

svg_status_t _svg_text_apply_attributes(svg_text_t *t, const char **attributes) {
  _svg_attribute_get_length(attributes, "x", &t->x, "0");
  _svg_attribute_get_length(attributes, "y", &t->y, "0");
  return SVGSTAT_OK;
}

}  // extern "C"
