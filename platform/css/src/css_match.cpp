// Selector matching against a chain of class elements, the cascade of the matched declarations
// (importance, then specificity, then source order), and the styles built from them.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "css_model.h"

// Finds the declarations that apply to the innermost element of a class chain and hands them back
// weakest first. Each rule's selectors are tried against the chain, the declarations of matching
// rules go into a scratch array with their ranks, and the sorted pointers are copied into the
// list. A caller sets up a style and applies the list from front to back, so later entries
// overwrite earlier ones. The list borrows its declarations from the sheet, which must therefore
// outlive it.
struct CRPropList {
  size_t count;
  const CRDeclaration *items[];
};

namespace css {

namespace {

constexpr const char *kRootName = "__root__";

// Element e of the chain: 0 is the root, k > 0 stands for classes[k - 1].
struct chain {
  // Borrowed from the caller, with no length kept: e must not exceed the count. For {"a", "b"},
  // element 2 is "b".
  const char *const *classes;
  const char *name(size_t e) const { return e == 0 ? kRootName : classes[e - 1]; }
  const char *class_attribute(size_t e) const { return e == 0 ? nullptr : classes[e - 1]; }
};

bool has_space(const char *s) {
  for (; *s != '\0'; s++)
    if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f') return true;
  return false;
}

bool attribute_matches(const attr_test *a, const char *value) {
  // Elements carry no attribute but their class.
  if (strcmp(a->name, "class") != 0 || value == nullptr) return false;
  switch (a->op) {
    case attr_op::exists: return true;
    case attr_op::equals: return strcmp(value, a->value) == 0;
    // An empty or spaced value can never equal one word of a list. As an element has a single
    // class, comparing it whole is enough.
    case attr_op::includes: return a->value[0] != '\0' && !has_space(a->value) && strcmp(value, a->value) == 0;
    case attr_op::dashmatch: {
      size_t n = strlen(a->value);
      // Equal prefixes mean value has at least n characters, so value[n] is readable. "log"
      // matches "log" and "log-error" but not "logger".
      return strncmp(value, a->value, n) == 0 && (value[n] == '\0' || value[n] == '-');
    }
  }
  return false;
}

// Every test must hold on the same element. Its name and class are the same string, so a type
// selector and a class selector can both match it, but two different classes cannot.
bool compound_matches(const compound *c, const chain &ch, size_t e) {
  if (c->impossible) return false;
  if (c->element != nullptr && strcmp(c->element, ch.name(e)) != 0) return false;
  const char *cls = ch.class_attribute(e);
  for (const class_test *t = c->classes; t != nullptr; t = t->next)
    if (cls == nullptr || strcmp(cls, t->name) != 0) return false;
  for (const attr_test *a = c->attrs; a != nullptr; a = a->next)
    if (!attribute_matches(a, cls)) return false;
  return true;
}

// Right to left; every compound needs an element of its own, which bounds the search by the chain.
bool matches_at(const compound *c, const chain &ch, size_t e) {
  // The e - 1 below relies on this check: a compound with a prev must have an index of at least 1,
  // or the root would wrap around.
  if (c->index > e || !compound_matches(c, ch, e)) return false;
  if (c->prev == nullptr) return true;
  switch (c->left) {
    case combinator::child: return matches_at(c->prev, ch, e - 1);
    case combinator::descendant:
      // Visits e - 1 down to 0 and keeps trying, since the nearest match may fail further left.
      // For "a > b c" on a, b, b, c the inner b has parent b, but the outer one has parent a.
      for (size_t a = e; a-- > 0;)
        if (matches_at(c->prev, ch, a)) return true;
      return false;
    case combinator::sibling: return false;  // an element of the chain has no siblings
  }
  return false;
}

struct ranked {
  const CRDeclaration *decl;
  bool important;
  uint32_t specificity;
  size_t order;
};

// Sorts ascending, so the strongest comes last. Order is unique per declaration and settles ties,
// which qsort alone would leave in no particular order.
int by_precedence(const void *x, const void *y) {
  const auto *a = static_cast<const ranked *>(x);
  const auto *b = static_cast<const ranked *>(y);
  if (a->important != b->important) return a->important ? 1 : -1;
  if (a->specificity != b->specificity) return a->specificity < b->specificity ? -1 : 1;
  return a->order < b->order ? -1 : a->order > b->order ? 1 : 0;
}

}  // namespace

}  // namespace css

CRPropList *cr_sel_eng_get_matched_properties(const CRStyleSheet *sheet, const char *const *classes, size_t count) {
  // Must be at least the number of declarations in all rules, as it bounds the writes to work and
  // items.
  size_t cap = sheet->declarations;
  // One check covers both allocations, because a ranked contains a pointer and so is at least as
  // large as one.
  if (cap > (SIZE_MAX - sizeof(CRPropList)) / sizeof(css::ranked)) return nullptr;
  auto *list = static_cast<CRPropList *>(malloc(sizeof(CRPropList) + cap * sizeof(const CRDeclaration *)));
  // malloc(0) may return null, which would look like running out of memory for an empty sheet.
  auto *work = static_cast<css::ranked *>(malloc((cap > 0 ? cap : 1) * sizeof(css::ranked)));
  if (list == nullptr || work == nullptr) {
    free(list);
    free(work);
    return nullptr;
  }
  css::chain ch{classes};
  size_t n = 0, order = 0;
  for (const css::rule *r = sheet->rules; r != nullptr; r = r->next) {
    // A rule counts with the highest specificity among its selectors that match.
    bool matched = false;
    uint32_t specificity = 0;
    for (const css::selector *s = r->selectors; s != nullptr; s = s->next)
      if (css::matches_at(s->last, ch, count)) {
        if (!matched || s->specificity > specificity) specificity = s->specificity;
        matched = true;
      }
    // Order advances for unmatched rules as well, so it stays a position in the whole sheet.
    for (const CRDeclaration *d = r->declarations; d != nullptr; d = d->next, order++)
      if (matched) work[n++] = {d, d->important, specificity, order};
  }
  qsort(work, n, sizeof(css::ranked), css::by_precedence);
  for (size_t i = 0; i < n; i++) list->items[i] = work[i].decl;
  list->count = n;
  free(work);
  return list;
}

size_t cr_prop_list_length(const CRPropList *list) { return list->count; }
// Does no range check: i must be below the list's length.
const CRDeclaration *cr_prop_list_at(const CRPropList *list, size_t i) { return list->items[i]; }
void cr_prop_list_destroy(CRPropList *list) { free(list); }

void cr_style_init(CRStyle *style, const CRStyle *parent) {
  style->color = {CR_COLOR_INHERIT, 0, 0, 0, false};
  // Background starts transparent because CSS does not inherit it, unlike the other properties
  // here.
  style->background_color = {CR_COLOR_TRANSPARENT, 0, 0, 0, false};
  style->font_weight = CR_WEIGHT_INHERIT;
  style->font_style = CR_FONT_STYLE_INHERIT;
  style->text_decoration = CR_TEXT_DECORATION_INHERIT;
  style->parent = parent;
}

// Overwrites just the one property named, leaving the rest as earlier declarations set them.
void cr_style_set_style_from_decl(CRStyle *style, const CRDeclaration *decl) {
  switch (decl->prop) {
    case css::property::color: style->color = decl->value.rgb; break;
    case css::property::background_color: style->background_color = decl->value.rgb; break;
    case css::property::font_weight: style->font_weight = decl->value.weight; break;
    case css::property::font_style: style->font_style = decl->value.style; break;
    case css::property::text_decoration: style->text_decoration = decl->value.decoration; break;
  }
}
