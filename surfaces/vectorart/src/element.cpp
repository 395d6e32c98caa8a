// Elements: creation, deep copies (for use), teardown, the attribute step every element goes through, the
// container attributes (viewports, view boxes, use references), the id table and the render walk.
#include <cstdlib>
#include <cstring>

#include <quorle/hash.h>
#include <quorle/memory.h>

#include "document.h"

namespace {

// A group's children live in a counted block, the count just before the child pointers. A copy made for a
// use shares its source's children instead of copying the subtree: a use names only closed elements, which
// gain no children, so a shared block is only read. Blocks grow by doubling.
struct alignas(svg_element_t *) ChildBlock {
  // Number of groups that hold this block. grow_children starts it at 1, _svg_group_init_copy adds
  // one, and _svg_group_deinit takes one off and destroys the children when it reaches zero.
  size_t references;
};
// Capacity of a group's first block; later ones double it to 8, 16 and so on.
constexpr int kFirstChildren = 4;

// Steps back from the first child pointer to the count in front of it. The pointer must come from
// grow_children and must not be null, so callers test for null first.
ChildBlock *block_of(svg_element_t **children) { return reinterpret_cast<ChildBlock *>(children) - 1; }

// Room for `size` children in a new block (or the group's own, grown), one reference; null when out of memory.
svg_element_t **grow_children(svg_element_t **children, int size) {
  // Keeps the whole block, header included, within INT32_MAX bytes. With 8-byte pointers and an
  // 8-byte header the most children is (2147483647 - 8) / 8 = 268435454.
  if (size > (INT32_MAX - static_cast<int>(sizeof(ChildBlock))) / static_cast<int>(sizeof(svg_element_t *)))
    return nullptr;
  const size_t bytes = sizeof(ChildBlock) + sizeof(svg_element_t *) * static_cast<size_t>(size);
  // On failure realloc leaves the old block as it was, still owned by the group, so the caller can
  // report the error and keep its children.
  auto *block = static_cast<ChildBlock *>(std::realloc(children != nullptr ? block_of(children) : nullptr, bytes));
  if (block == nullptr) return nullptr;
  // This holds for a grown block too, because _svg_group_add_element grows a block only once the
  // group is its sole holder.
  block->references = 1;
  return reinterpret_cast<svg_element_t **>(block + 1);
}

// The kinds whose data is the e.group member of the union. Init, copy, count and teardown all
// choose the member by this test, so a kind added here changes all of them together. A use is one
// because the copy it makes becomes its child.
bool is_group_kind(svg_element_kind_t k) {
  return k == SVG_ELEMENT_KIND_SVG || k == SVG_ELEMENT_KIND_G || k == SVG_ELEMENT_KIND_DEFS ||
         k == SVG_ELEMENT_KIND_USE || k == SVG_ELEMENT_KIND_SYMBOL;
}

// Relies on the order of the enumeration: kinds from SVG to PATTERN are accepted, image excepted.
bool is_known_kind(svg_element_kind_t k) {
  return k >= SVG_ELEMENT_KIND_SVG && k <= SVG_ELEMENT_KIND_PATTERN && k != SVG_ELEMENT_KIND_IMAGE;
}

// The order carries meaning: the index is added to SVG_ASPECT_XMINYMIN, and apply_view_box later
// splits the sum into column and row. xMidYMid at index 4 gives 2 + 4 = 6, which is
// SVG_ASPECT_XMIDYMID.
constexpr const char *kAlignments[] = {"xMinYMin", "xMidYMin", "xMaxYMin", "xMinYMid", "xMidYMid",
                                       "xMaxYMid", "xMinYMax", "xMidYMax", "xMaxYMax"};
// The names all have this length, so what follows the alignment starts at one fixed offset.
constexpr int kAlignmentLength = 8;

svg_status_t apply_svg_attributes(svg_group_t *group, const char **attributes) {
  _svg_attribute_get_length(attributes, "width", &group->width, "100%");
  _svg_attribute_get_length(attributes, "height", &group->height, "100%");
  _svg_attribute_get_length(attributes, "x", &group->x, "0");
  _svg_attribute_get_length(attributes, "y", &group->y, "0");
  const char *text;
  // Without a viewBox the aspect bits keep the zero from _svg_group_init, and svg_element_render
  // then applies no view box.
  if (_svg_attribute_get_string(attributes, "viewBox", &text, nullptr) == SVGSTAT_OK) {
    svg_view_box_t &vb = group->view_box;
    _svg_element_parse_view_box(text, &vb.x, &vb.y, &vb.width, &vb.height);
    // Without preserveAspectRatio a view box means xMidYMid meet, as SVG 1.1 says, not a stretch.
    vb.aspect_ratio = (vb.aspect_ratio & ~SVG_ASPECT_MASK) | SVG_ASPECT_XMIDYMID | SVG_ASPECT_MEET;
    vb.aspect_ratio &= ~SVG_ASPECT_SLICE;
    // Read after the default has been set, so that the attribute overrides it.
    if (_svg_attribute_get_string(attributes, "preserveAspectRatio", &text, nullptr) == SVGSTAT_OK)
      _svg_element_parse_aspect_ratio(text, &vb);
  }
  return SVGSTAT_OK;
}

// Climbs the parent links from the element itself to the root, so an element counts as its own
// ancestor.
bool is_ancestor_or_self(const svg_element_t *candidate, const svg_element_t *element) {
  for (const svg_element_t *e = element; e != nullptr; e = e->parent) {
    if (e == candidate) return true;
  }
  return false;
}

// Elements in a subtree, the root included, counted no further than `limit` + 1: a use whose copy would pass
// the bound costs no more to refuse than the room left. A subtree nested more than `depth` levels deep counts
// as `limit` + 1 too, so that the walks that draw it stay within the stack.
unsigned long count_elements(const svg_element_t *e, unsigned long limit, int depth) {
  if (depth <= 0) return limit + 1;
  unsigned long n = 1;
  if (is_group_kind(e->kind)) {
    // Testing n <= limit before each child stops the count at limit + 1 and keeps the unsigned
    // limit - n from wrapping. A group of ten leaves with limit 3 counts 1, 2, 3, 4 and stops
    // there.
    for (int i = 0; i < e->e.group.num_elements && n <= limit; ++i)
      n += count_elements(e->e.group.element[i], limit - n, depth - 1);
  } else if (e->kind == SVG_ELEMENT_KIND_PATTERN && e->e.pattern.group_element != nullptr && n <= limit) {
    n += count_elements(e->e.pattern.group_element, limit - n, depth - 1);
  }
  return n;
}

// The element itself is included, so the root has nesting 1.
int nesting_of(const svg_element_t *element) {
  int levels = 0;
  for (const svg_element_t *e = element; e != nullptr; e = e->parent) ++levels;
  return levels;
}

// Whether the document's walk reaches the element where it stands: defs and symbols are drawn only through
// use, while a pattern's content is drawn each time the pattern paints.
bool walked_in_place(const svg_element_t *element) {
  // The nearest such ancestor decides: content of a pattern that itself stands in defs counts as
  // walked, since the pattern is met first.
  for (const svg_element_t *e = element->parent; e != nullptr; e = e->parent) {
    if (e->kind == SVG_ELEMENT_KIND_PATTERN) return true;
    if (e->kind == SVG_ELEMENT_KIND_DEFS || e->kind == SVG_ELEMENT_KIND_SYMBOL) return false;
  }
  return true;
}

// Makes the use's single child, a copy of the element it names. An unresolved reference is no
// error: the use stays empty and draws nothing.
svg_status_t apply_use_attributes(svg_element_t *use, const char **attributes) {
  svg_group_t *group = &use->e.group;
  const char *href;
  _svg_attribute_get_string(attributes, "xlink:href", &href, "");
  svg_element_t *ref = nullptr;
  // The first character, normally '#', is skipped without being looked at; the test for an empty
  // string keeps href + 1 within the text.
  if (href[0] != '\0') _svg_fetch_element_by_id(use->document, href + 1, &ref);
  if (ref == nullptr) return SVGSTAT_OK;
  _svg_attribute_get_length(attributes, "width", &group->width, "100%");
  _svg_attribute_get_length(attributes, "height", &group->height, "100%");
  // A use inside what it refers to would copy itself without end.
  if (is_ancestor_or_self(ref, use)) return SVGSTAT_BAD_SYNTAX;
  // The copy shares its source's children, so it holds one element more; but drawing walks every element it
  // stands for, and uses multiply per level. A use the walk reaches counts all it stands for against the
  // document's bound before it is made; one in definitions counts its copy, and what it stands for is counted
  // by the use that draws it, once each time it is drawn.
  const unsigned long room = vectorart::kMaxElements - use->document->element_count;
  // The levels above the use are taken off the nesting allowance: a use with nesting 3 may refer
  // to a subtree of at most 4093 levels. The subtraction for room is unsigned and relies on
  // element_count not being above kMaxElements, which the check below preserves for what is added
  // here.
  const unsigned long added = walked_in_place(use) ? count_elements(ref, room, vectorart::kMaxNesting - nesting_of(use))
                                                   : 1;
  if (added > room) {
    // The flag outlasts this call: svg_render reports SVGSTAT_NO_MEMORY for the document even when
    // drawing what it does hold succeeds.
    use->document->truncated = 1;
    return SVGSTAT_NO_MEMORY;
  }
  svg_element_t *clone;
  const svg_status_t status = _svg_element_clone(&clone, ref);
  if (status != SVGSTAT_OK) return status;
  use->document->element_count += added;
  // The copy starts with its source's parent. Linking it to the use makes searches up the tree
  // from the copy pass through the place where it is drawn; the shared children still point to the
  // source.
  clone->parent = use;
  // A symbol takes its size from the use. With a view box it also turns into a g, because
  // render_part passes over symbols while a g has its view box applied and its children drawn.
  if (clone->kind == SVG_ELEMENT_KIND_SYMBOL) {
    clone->e.group.width = group->width;
    clone->e.group.height = group->height;
    if ((clone->e.group.view_box.aspect_ratio & SVG_ASPECT_MASK) != 0) clone->kind = SVG_ELEMENT_KIND_G;
  }
  const svg_status_t added_status = _svg_group_add_element(group, clone);
  if (added_status != SVGSTAT_OK) {
    // The group did not take the copy, so it is released here. This drops one reference to the
    // shared children, and the source keeps them.
    _svg_element_destroy(clone);
    return added_status;
  }
  // For a use these become a translation in svg_element_render; they stay zero when an earlier
  // step returned.
  _svg_attribute_get_length(attributes, "x", &group->x, "0");
  _svg_attribute_get_length(attributes, "y", &group->y, "0");
  return SVGSTAT_OK;
}

// Picks the drawing function by kind. For containers this closes the recursion: _svg_group_render
// calls svg_element_render for each child, which comes back here.
svg_status_t render_part(svg_element_t *element, const svg_render_engine_t *engine, void *closure) {
  switch (element->kind) {
    case SVG_ELEMENT_KIND_SVG:
    case SVG_ELEMENT_KIND_G:
    case SVG_ELEMENT_KIND_USE: return _svg_group_render(&element->e.group, engine, closure);
    case SVG_ELEMENT_KIND_PATH: return _svg_path_render(&element->e.path, engine, closure);
    case SVG_ELEMENT_KIND_CIRCLE:
    case SVG_ELEMENT_KIND_ELLIPSE:
    case SVG_ELEMENT_KIND_LINE:
    case SVG_ELEMENT_KIND_RECT:
    case SVG_ELEMENT_KIND_TEXT: return vectorart::render_shape(element, engine, closure);
    default: return SVGSTAT_OK;  // symbol (drawn through use only), defs, gradients and patterns
  }
}

}  // namespace

extern "C" {

// The zeroed record has no child block, and its zero aspect byte means that there is no view box.
svg_status_t _svg_group_init(svg_group_t *group) {
  std::memset(group, 0, sizeof *group);
  _svg_length_init_unit(&group->width, 0, SVG_LENGTH_UNIT_PX, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  _svg_length_init_unit(&group->x, 0, SVG_LENGTH_UNIT_PX, SVG_LENGTH_ORIENTATION_HORIZONTAL);
  _svg_length_init_unit(&group->height, 0, SVG_LENGTH_UNIT_PX, SVG_LENGTH_ORIENTATION_VERTICAL);
  _svg_length_init_unit(&group->y, 0, SVG_LENGTH_UNIT_PX, SVG_LENGTH_ORIENTATION_VERTICAL);
  return SVGSTAT_OK;
}

// On success the group owns the element and destroys it with the block; on failure ownership stays
// with the caller, which must destroy it, as apply_use_attributes does.
svg_status_t _svg_group_add_element(svg_group_t *group, svg_element_t *element) {
  if (group->element != nullptr && block_of(group->element)->references > 1) {
    // Adding to a shared group gives it copies of its own first, so the other sharers keep theirs.
    svg_element_t **own = grow_children(nullptr, group->element_size);
    if (own == nullptr) return SVGSTAT_NO_MEMORY;
    for (int i = 0; i < group->num_elements; ++i) {
      // The new children are clones too, so their own subtrees stay shared: separating a group
      // copies one level, not everything below it.
      const svg_status_t status = _svg_element_clone(&own[i], group->element[i]);
      // A failed clone has already released itself, so only the earlier ones are destroyed: a
      // failure at index 2 destroys 1 and then 0. The group still holds the shared block,
      // unchanged.
      if (status != SVGSTAT_OK) {
        while (i-- > 0) _svg_element_destroy(own[i]);
        std::free(block_of(own));
        return status;
      }
    }
    // The count was above one, so another holder remains and the old block is not freed here.
    --block_of(group->element)->references;
    group->element = own;
  }
  // Also true of an empty group, where both are 0 and no block exists yet.
  if (group->num_elements == group->element_size) {
    // The test against INT32_MAX / 2 keeps the doubling from overflowing; the INT32_MAX chosen
    // instead is a size that grow_children refuses.
    const int size = group->num_elements < kFirstChildren  ? kFirstChildren
                     : group->num_elements > INT32_MAX / 2 ? INT32_MAX
                                                           : 2 * group->num_elements;
    svg_element_t **grown = grow_children(group->element, size);
    if (grown == nullptr) return SVGSTAT_NO_MEMORY;
    group->element = grown;
    group->element_size = size;
  }
  group->element[group->num_elements++] = element;
  return SVGSTAT_OK;
}

// The target must hold no block of its own, because the assignment overwrites its pointer without
// releasing anything. It cannot fail, and its cost does not depend on how many children there are.
svg_status_t _svg_group_init_copy(svg_group_t *group, const svg_group_t *other) {
  *group = *other;
  if (group->element != nullptr) ++block_of(group->element)->references;
  return SVGSTAT_OK;
}

svg_status_t _svg_group_deinit(svg_group_t *group) {
  // Only the last holder destroys the children; the others just give up their reference.
  if (group->element != nullptr && --block_of(group->element)->references == 0) {
    for (int i = 0; i < group->num_elements; ++i) _svg_element_destroy(group->element[i]);
    std::free(block_of(group->element));
  }
  // Clearing the pointer and counts makes a second call do nothing, and leaves an empty group that
  // can be filled again.
  group->element = nullptr;
  group->num_elements = group->element_size = 0;
  return SVGSTAT_OK;
}

// A child that fails does not stop its siblings from being drawn. The first status other than
// SVGSTAT_OK is what the caller gets.
svg_status_t _svg_group_render(svg_group_t *group, const svg_render_engine_t *engine, void *closure) {
  svg_status_t first = SVGSTAT_OK;
  for (int i = 0; i < group->num_elements; ++i) {
    const svg_status_t status = svg_element_render(group->element[i], engine, closure);
    if (first == SVGSTAT_OK) first = status;
  }
  return first;
}

svg_status_t _svg_group_get_size(const svg_group_t *group, svg_length_t *width, svg_length_t *height) {
  *width = group->width;
  *height = group->height;
  return SVGSTAT_OK;
}

svg_status_t _svg_element_init(svg_element_t *element, svg_element_kind_t kind, svg_element_t *parent,
                               svg_document_t *document) {
  // Refused before the record is written, so the caller must free the memory without running
  // _svg_element_deinit on it.
  if (!is_known_kind(kind)) return SVGSTAT_NOT_APPLICABLE;
  std::memset(element, 0, sizeof *element);
  element->kind = kind;
  element->parent = parent;
  element->document = document;
  _svg_transform_init(&element->transform);
  _svg_style_init_empty(&element->style, document);
  if (is_group_kind(kind)) return _svg_group_init(&element->e.group);
  switch (kind) {
    case SVG_ELEMENT_KIND_PATH: return _svg_path_init(&element->e.path);
    case SVG_ELEMENT_KIND_CIRCLE:
    case SVG_ELEMENT_KIND_ELLIPSE: return _svg_ellipse_init(&element->e.ellipse);
    case SVG_ELEMENT_KIND_LINE: return _svg_line_init(&element->e.line);
    case SVG_ELEMENT_KIND_RECT: return _svg_rect_init(&element->e.rect);
    case SVG_ELEMENT_KIND_TEXT: return _svg_text_init(&element->e.text);
    case SVG_ELEMENT_KIND_GRADIENT: return _svg_gradient_init(&element->e.gradient);
    // An image kind was refused at the top, so it cannot end up here and be set up as a pattern.
    default: return _svg_pattern_init(&element->e.pattern, parent, document);
  }
}

svg_status_t _svg_element_create(svg_element_t **element, svg_element_kind_t kind, svg_element_t *parent,
                                 svg_document_t *document) {
  *element = static_cast<svg_element_t *>(std::malloc(sizeof(svg_element_t)));
  if (*element == nullptr) return SVGSTAT_NO_MEMORY;
  // Initialisation failed, so the memory is given back and the caller gets null rather than a
  // half-built element.
  const svg_status_t status = _svg_element_init(*element, kind, parent, document);
  if (status != SVGSTAT_OK) {
    std::free(*element);
    *element = nullptr;
  }
  return status;
}

// Works in two passes: first an empty but valid record of the same kind, then the parts that
// allocate. Both the order and the zeroing matter, because _svg_element_clone tears the record
// down after a failure in the second pass.
svg_status_t _svg_element_init_copy(svg_element_t *element, const svg_element_t *other) {
  if (!is_known_kind(other->kind)) return SVGSTAT_NOT_APPLICABLE;
  std::memset(element, 0, sizeof *element);
  element->kind = other->kind;
  element->parent = other->parent;
  element->document = other->document;
  element->transform = other->transform;
  // Whatever fails below leaves a record that _svg_element_deinit can release.
  _svg_style_init_empty(&element->style, other->document);
  if (is_group_kind(other->kind)) _svg_group_init(&element->e.group);
  else if (other->kind == SVG_ELEMENT_KIND_PATH) _svg_path_init(&element->e.path);
  else if (other->kind == SVG_ELEMENT_KIND_TEXT) _svg_text_init(&element->e.text);
  else if (other->kind == SVG_ELEMENT_KIND_GRADIENT) _svg_gradient_init(&element->e.gradient);
  // The copy owns its own string, since _svg_element_deinit frees it. The copy is not entered in
  // the id table here, so looking up the id still finds the source.
  if (other->id != nullptr && (element->id = xmlMemStrdup(other->id)) == nullptr) return SVGSTAT_NO_MEMORY;
  svg_status_t status = _svg_style_init_copy(&element->style, &other->style);
  if (status != SVGSTAT_OK) return status;
  if (is_group_kind(other->kind)) return _svg_group_init_copy(&element->e.group, &other->e.group);
  switch (other->kind) {
    case SVG_ELEMENT_KIND_PATH: return _svg_path_init_copy(&element->e.path, &other->e.path);
    case SVG_ELEMENT_KIND_TEXT: return _svg_text_init_copy(&element->e.text, &other->e.text);
    case SVG_ELEMENT_KIND_GRADIENT: return _svg_gradient_init_copy(&element->e.gradient, &other->e.gradient);
    case SVG_ELEMENT_KIND_PATTERN: return _svg_pattern_init_copy(&element->e.pattern, &other->e.pattern);
    default: element->e = other->e; return SVGSTAT_OK;  // circle, ellipse, line, rect own nothing
  }
}

svg_status_t _svg_element_clone(svg_element_t **element, const svg_element_t *other) {
  *element = static_cast<svg_element_t *>(std::malloc(sizeof(svg_element_t)));
  if (*element == nullptr) return SVGSTAT_NO_MEMORY;
  const svg_status_t status = _svg_element_init_copy(*element, other);
  if (status != SVGSTAT_OK) {
    // An unknown kind is refused before the new memory is written, so there is nothing valid for
    // _svg_element_deinit to read; after other failures it releases what had been copied.
    if (status != SVGSTAT_NOT_APPLICABLE) _svg_element_deinit(*element);
    std::free(*element);
    *element = nullptr;
  }
  return status;
}

svg_status_t _svg_element_deinit(svg_element_t *element) {
  if (!is_known_kind(element->kind)) return SVGSTAT_NOT_APPLICABLE;
  _svg_transform_init(&element->transform);
  _svg_style_deinit(&element->style);
  // The string came from xmlMemStrdup, so it goes back through libxml2's xmlFree and not
  // std::free.
  if (element->id != nullptr) xmlFree(element->id);
  element->id = nullptr;
  if (is_group_kind(element->kind)) return _svg_group_deinit(&element->e.group);
  switch (element->kind) {
    case SVG_ELEMENT_KIND_PATH: return _svg_path_deinit(&element->e.path);
    case SVG_ELEMENT_KIND_TEXT: return _svg_text_deinit(&element->e.text);
    case SVG_ELEMENT_KIND_GRADIENT: return _svg_gradient_deinit(&element->e.gradient);
    case SVG_ELEMENT_KIND_PATTERN: return _svg_pattern_deinit(&element->e.pattern);
    default: return SVGSTAT_OK;
  }
}

// The element must have come from _svg_element_create or _svg_element_clone, because its own
// memory is freed as well as its contents.
svg_status_t _svg_element_destroy(svg_element_t *element) {
  const svg_status_t status = _svg_element_deinit(element);
  std::free(element);
  return status;
}

svg_status_t _svg_element_parse_view_box(const char *text, double *x, double *y, double *width, double *height) {
  double *out[] = {x, y, width, height};
  const char *p = text;
  svg_status_t status = SVGSTAT_OK;
  // The loop goes on after a number that cannot be read, so all four outputs are written even when
  // the result is SVGSTAT_BAD_SYNTAX. Commas are optional: "0 0 100 50" and "0,0,100,50" read
  // alike.
  for (double *o : out) {
    const char *end;
    *o = _svg_ascii_strtod(p, &end);
    if (end == p) status = SVGSTAT_BAD_SYNTAX;
    p = end;
    _svg_str_skip_space_or_char(&p, ',');
  }
  return status;
}

svg_status_t _svg_element_parse_aspect_ratio(const char *text, svg_view_box_t *vb) {
  // Text shorter than an alignment name can only be "none"; other short text leaves the earlier
  // value in place. The test also guarantees that text + kAlignmentLength below stays within the
  // string.
  if (std::strlen(text) < kAlignmentLength) {
    if (std::strcmp(text, "none") == 0) vb->aspect_ratio = (vb->aspect_ratio & ~SVG_ASPECT_MASK) | SVG_ASPECT_NONE;
    return SVGSTAT_OK;
  }
  // Eight or more characters that match no name leave the alignment at none, which apply_view_box
  // treats as a stretch to the viewport.
  int align = SVG_ASPECT_NONE;
  for (int i = 0; i < 9; ++i) {
    if (std::strncmp(text, kAlignments[i], kAlignmentLength) == 0) align = SVG_ASPECT_XMINYMIN + i;
  }
  vb->aspect_ratio = static_cast<unsigned char>((vb->aspect_ratio & ~SVG_ASPECT_MASK) | align);
  const char *rest = text + kAlignmentLength;
  _svg_str_skip_space(&rest);
  // Both bits are cleared first, so that exactly one is set afterwards; apply_view_box compares
  // them for equality. "xMidYMid slice" ends as 6 plus the slice bit.
  const unsigned char keep = vb->aspect_ratio & ~(SVG_ASPECT_MEET | SVG_ASPECT_SLICE);
  if (std::strcmp(rest, "slice") == 0) vb->aspect_ratio = keep | SVG_ASPECT_SLICE;
  else vb->aspect_ratio = keep | SVG_ASPECT_MEET;  // meet, also when neither is given (SVG 1.1's default)
  return SVGSTAT_OK;
}

// Transform, style and id are read for every kind, then the attributes of the kind itself. The
// first failure ends the step, with the earlier parts already applied.
svg_status_t _svg_element_apply_attributes(svg_element_t *element, const char **attributes) {
  svg_status_t status = _svg_transform_apply_attributes(&element->transform, attributes);
  if (status != SVGSTAT_OK) return status;
  if ((status = _svg_style_apply_attributes(&element->style, attributes)) != SVGSTAT_OK) return status;
  const char *id;
  if (_svg_attribute_get_string(attributes, "id", &id, nullptr) == SVGSTAT_OK) {
    // Copied before the old id is freed, so that running out of memory leaves the element with the
    // id it had.
    char *copy = xmlMemStrdup(id);
    if (copy == nullptr) return SVGSTAT_NO_MEMORY;
    if (element->id != nullptr) xmlFree(element->id);
    element->id = copy;
  }
  switch (element->kind) {
    case SVG_ELEMENT_KIND_SVG:
    case SVG_ELEMENT_KIND_SYMBOL: return apply_svg_attributes(&element->e.group, attributes);
    case SVG_ELEMENT_KIND_USE: return apply_use_attributes(element, attributes);
    case SVG_ELEMENT_KIND_PATH: return _svg_path_apply_attributes(&element->e.path, attributes);
    case SVG_ELEMENT_KIND_TEXT: return _svg_text_apply_attributes(&element->e.text, attributes);
    case SVG_ELEMENT_KIND_GRADIENT:
      return _svg_gradient_apply_attributes(&element->e.gradient, element->document, attributes);
    case SVG_ELEMENT_KIND_PATTERN: return _svg_pattern_apply_attributes(&element->e.pattern, attributes);
    default: return SVGSTAT_OK;
  }
}

svg_status_t svg_element_render(svg_element_t *element, const svg_render_engine_t *engine, void *closure) {
  // A local copy, because x and y are added to it below: adding them to the element itself would
  // move it further on each render, and shared children are drawn more than once.
  svg_transform_t transform = element->transform;
  // Returns before the engine is told of the element, so there is nothing to end.
  if (_svg_style_get_display(&element->style) != SVGSTAT_OK) return SVGSTAT_BAD_VALUE;
  const bool group = element->kind == SVG_ELEMENT_KIND_SVG || element->kind == SVG_ELEMENT_KIND_G;
  const double opacity = element->style.opacity;
  svg_status_t status = group ? engine->begin_group(closure, opacity) : engine->begin_element(closure);
  if (status != SVGSTAT_OK) return status;
  svg_group_t *g = &element->e.group;
  // Once begun, an element is always ended, so that a failure inside it leaves the engine's stacks balanced.
  const auto end = [&](svg_status_t drawn) {
    const svg_status_t ended = group ? engine->end_group(closure, opacity) : engine->end_element(closure);
    return drawn == SVGSTAT_OK ? ended : drawn;
  };
  if (element->kind == SVG_ELEMENT_KIND_SVG &&
      (status = engine->set_viewport_dimension(closure, &g->width, &g->height)) != SVGSTAT_OK)
    return end(status);
  // A zero size in the view box makes apply_view_box fail, and the element is then ended without
  // drawing its children.
  if (group && (g->view_box.aspect_ratio & SVG_ASPECT_MASK) != 0 &&
      (status = engine->apply_view_box(closure, g->view_box, &g->width, &g->height)) != SVGSTAT_OK)
    return end(status);
  if (element->kind == SVG_ELEMENT_KIND_SVG || element->kind == SVG_ELEMENT_KIND_USE)
    _svg_transform_add_translate(&transform, g->x.value, g->y.value);
  const double *m = transform.m;
  if ((status = engine->transform(closure, m[0], m[1], m[2], m[3], m[4], m[5])) != SVGSTAT_OK) return end(status);
  // Comes after begin has saved the fill state and before the children are drawn, so they inherit
  // what the style sets and the end call takes it back.
  if ((status = _svg_style_render(&element->style, engine, closure)) != SVGSTAT_OK) return end(status);
  const bool container = group || element->kind == SVG_ELEMENT_KIND_USE;
  // Visibility is not tested on containers, so a visible child inside a hidden group can still be
  // drawn; display, tested above, removes the whole subtree.
  if (!container && _svg_style_get_visibility(&element->style) != SVGSTAT_OK) status = SVGSTAT_BAD_VALUE;
  else status = render_part(element, engine, closure);
  return end(status);
}

// The search starts at the element itself, so an svg element is its own nearest viewport. With no
// svg above, *viewport is null and the status is still SVGSTAT_OK.
svg_status_t _svg_element_get_nearest_viewport(svg_element_t *element, svg_element_t **viewport) {
  *viewport = nullptr;
  for (svg_element_t *e = element; e != nullptr; e = e->parent) {
    if (e->kind == SVG_ELEMENT_KIND_SVG) {
      *viewport = e;
      break;
    }
  }
  return SVGSTAT_OK;
}

// The kind test guards the union: for other kinds the same bytes hold different data, so the
// answer is null.
svg_pattern_t *svg_element_pattern(svg_element_t *element) {
  return element->kind == SVG_ELEMENT_KIND_PATTERN ? &element->e.pattern : nullptr;
}

// The status is SVGSTAT_OK whether or not the id is known, so callers must test *element for null.
// The pointer is borrowed from the document and not to be destroyed.
svg_status_t _svg_fetch_element_by_id(svg_document_t *document, const char *id, svg_element_t **element) {
  *element = document->element_ids == nullptr
                 ? nullptr
                 : static_cast<svg_element_t *>(xmlHashLookup(static_cast<xmlHashTablePtr>(document->element_ids),
                                                              reinterpret_cast<const xmlChar *>(id)));
  return SVGSTAT_OK;
}

// Must run after the attributes have been applied, because the id is null until then and the
// element would be passed over.
svg_status_t _svg_store_element_by_id(svg_document_t *document, svg_element_t *element) {
  if (document->element_ids != nullptr && element->id != nullptr)  // a second element of an id is not stored
    xmlHashAddEntry(static_cast<xmlHashTablePtr>(document->element_ids), reinterpret_cast<const xmlChar *>(element->id),
                    element);
  return SVGSTAT_OK;
}

svg_status_t svg_get_size(const svg_document_t *document, svg_length_t *width, svg_length_t *height) {
  if (document->element == nullptr) {
    _svg_length_init(width, 0);
    _svg_length_init(height, 0);
    return SVGSTAT_OK;
  }
  // Reads the group member without testing the kind, so the root must be one of the group kinds.
  return _svg_group_get_size(&document->element->e.group, width, height);
}

svg_status_t svg_render(svg_document_t *document, const svg_render_engine_t *engine, void *closure) {
  // The document's directory stays in the record: nothing drawn reads files, so the process's current
  // directory is never changed.
  if (document->element == nullptr) return document->truncated ? SVGSTAT_NO_MEMORY : SVGSTAT_OK;
  const svg_status_t status = svg_element_render(document->element, engine, closure);
  // A truncated document is still drawn as far as it goes, and then reported as incomplete; an
  // error from the drawing itself takes precedence.
  return status == SVGSTAT_OK && document->truncated ? SVGSTAT_NO_MEMORY : status;
}

}  // extern "C"
