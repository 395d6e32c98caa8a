// The CSS-styled terminal stream: the open classes form a list " outer inner"; each list is resolved once
// against the style sheet into terminal attributes and cached under its text. Each cached nesting knows
// the one it is inside and, by where their names were kept, the ones last begun from it, so ending a
// class is one name comparison and a step out, and beginning a recent class one name comparison and a
// step in.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "css.h"
#include "ostream_classes.h"

namespace {

constexpr size_t kInitialClasses = 60;
constexpr int kNormalLevel = 4;  // font-weight 400
constexpr unsigned kRecentBits = 4;
constexpr size_t kRecentInner = size_t{1} << kRecentBits;
// A nesting keeps its name as the list text spells it, " name", in at least this many bytes, which are
// copied at once onto the list when the name is shorter.
constexpr size_t kSpelledBytes = 32;

// What the cache holds for one class list; curr_attr points at its first member. Its innermost class
// name follows the record in the same block, after a space and before a zero.
struct nesting {
  class_attributes attr;
  term_shown_attributes term;  // attr as the destination keeps it
  nesting *outer;
  nesting *recent_inner[kRecentInner];  // by recent_slot of the names they were begun with
  size_t name_length;
  const char *spelled() const { return reinterpret_cast<const char *>(this + 1); }
  const char *name() const { return spelled() + 1; }
};

nesting *current(term_styled_ostream_t stream) { return reinterpret_cast<nesting *>(stream->curr_attr); }

// A class name's place among the recent inner nestings, by where the caller keeps it: callers name their
// classes with constant strings, so a recent class is found with no byte read, then compared once.
size_t recent_slot(const char *name) {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15u) >> (64 - kRecentBits));
}

term_styled_ostream_t T(ostream_t s) { return reinterpret_cast<term_styled_ostream_t>(s); }

// The colour a style chain gives, COLOR_DEFAULT for none or transparent.
int resolve_color(term_ostream_t dest, const CRStyle *s, CRRgb CRStyle::*which) {
  while (s != nullptr && (s->*which).kind == CR_COLOR_INHERIT) s = s->parent;
  if (s == nullptr || (s->*which).kind == CR_COLOR_TRANSPARENT) return COLOR_DEFAULT;
  CRRgb rgb = s->*which;
  cr_rgb_compute_from_percentage(&rgb);
  return term_ostream_rgb_to_color(dest, static_cast<int>(rgb.red) & 0xFF, static_cast<int>(rgb.green) & 0xFF,
                                   static_cast<int>(rgb.blue) & 0xFF);
}

int resolve_weight(const CRStyle *s) {
  int offset = 0, level = kNormalLevel;
  for (; s != nullptr; s = s->parent) {
    if (s->font_weight == CR_WEIGHT_BOLDER) offset++;
    else if (s->font_weight == CR_WEIGHT_LIGHTER) offset--;
    else if (s->font_weight != CR_WEIGHT_INHERIT) {
      level = s->font_weight - CR_WEIGHT_100 + 1;
      break;
    }
  }
  return level + offset > 5 ? WEIGHT_BOLD : WEIGHT_DEFAULT;
}

int resolve_posture(const CRStyle *s) {
  while (s != nullptr && s->font_style == CR_FONT_STYLE_INHERIT) s = s->parent;
  if (s == nullptr) return POSTURE_DEFAULT;
  return s->font_style == CR_FONT_STYLE_NORMAL ? POSTURE_DEFAULT : POSTURE_ITALIC;
}

int resolve_underline(const CRStyle *s) {
  while (s != nullptr && s->text_decoration == CR_TEXT_DECORATION_INHERIT) s = s->parent;
  return s != nullptr && s->text_decoration == CR_TEXT_DECORATION_UNDERLINE ? UNDERLINE_ON : UNDERLINE_DEFAULT;
}

// Resolves the current class list, caches the result as a nesting inside `outer` and makes it current.
void match_and_cache(term_styled_ostream_t stream, nesting *outer) {
  size_t len = stream->curr_classes_length;
  // The list's names, each ended by a zero in a copy of its text.
  char *names = static_cast<char *>(xmalloc(len + 1));
  memcpy(names, stream->curr_classes, len);
  names[len] = '\0';
  size_t count = 0;
  for (size_t i = 0; i < len; i++) count += names[i] == ' ';
  const char **classes = static_cast<const char **>(xnmalloc(count > 0 ? count : 1, sizeof(char *)));
  for (size_t i = 0, k = 0; i < len; i++)
    if (names[i] == ' ') {
      names[i] = '\0';
      classes[k++] = names + i + 1;
    }

  // One style per element that some rule matches, from the root inward, each under the last.
  CRStyle *styles = static_cast<CRStyle *>(xnmalloc(count + 1, sizeof(CRStyle)));
  size_t nstyles = 0;
  for (size_t e = 0; e <= count; e++) {
    CRPropList *list = cr_sel_eng_get_matched_properties(stream->css, classes, e);
    if (list == nullptr) abort();
    size_t n = cr_prop_list_length(list);
    if (n > 0) {
      CRStyle *style = &styles[nstyles];
      cr_style_init(style, nstyles > 0 ? &styles[nstyles - 1] : nullptr);
      for (size_t i = 0; i < n; i++) cr_style_set_style_from_decl(style, cr_prop_list_at(list, i));
      nstyles++;
    }
    cr_prop_list_destroy(list);
  }

  const char *last_space = static_cast<const char *>(memrchr(stream->curr_classes, ' ', len));
  size_t name_length = last_space != nullptr ? len - static_cast<size_t>(last_space - stream->curr_classes) - 1 : 0;
  size_t spelled = name_length + 2 > kSpelledBytes ? name_length + 2 : kSpelledBytes;
  auto *made = static_cast<nesting *>(xzalloc(sizeof(nesting) + spelled));
  made->outer = outer;
  made->name_length = name_length;
  char *text = reinterpret_cast<char *>(made + 1);
  text[0] = ' ';
  memcpy(text + 1, stream->curr_classes + len - name_length, name_length);
  class_attributes *attr = &made->attr;
  const CRStyle *innermost = nstyles > 0 ? &styles[nstyles - 1] : nullptr;
  if (innermost == nullptr) {
    *attr = {COLOR_DEFAULT, COLOR_DEFAULT, WEIGHT_DEFAULT, POSTURE_DEFAULT, UNDERLINE_DEFAULT};
  } else {
    attr->color = resolve_color(stream->destination, innermost, &CRStyle::color);
    attr->bgcolor = resolve_color(stream->destination, innermost, &CRStyle::background_color);
    attr->weight = resolve_weight(innermost);
    attr->posture = resolve_posture(innermost);
    attr->underline = resolve_underline(innermost);
  }
  made->term = term_ostream_attributes_of(stream->destination, *attr);
  free(styles);
  free(classes);
  free(names);
  if (hash_insert_entry(&stream->cache, stream->curr_classes, len, made) == nullptr) abort();
  stream->curr_attr = attr;
}

void term_styled_ostream__write_mem(ostream_t s, const void *data, size_t len) {
  term_styled_ostream_t stream = T(s);
  term_ostream_write_as(stream->destination, current(stream)->term, static_cast<const char *>(data), len);
}

void term_styled_ostream__flush(ostream_t s) { ostream_flush(reinterpret_cast<ostream_t>(T(s)->destination)); }

void term_styled_ostream__free(ostream_t s) {
  term_styled_ostream_t stream = T(s);
  ostream_free(reinterpret_cast<ostream_t>(stream->destination));
  cr_stylesheet_destroy(stream->css);
  free(stream->curr_classes);
  void *iter = nullptr;
  const void *key;
  size_t keylen;
  void *data;
  while (hash_iterate(&stream->cache, &iter, &key, &keylen, &data) == 0) free(data);
  hash_destroy(&stream->cache);
  free(stream);
}

// Appends " classname" (n bytes) to the class list text.
[[gnu::noinline]] void append_class(term_styled_ostream_t stream, const char *classname, size_t n) {
  size_t len = stream->curr_classes_length;
  if (n > SIZE_MAX - len - 2) xalloc_die();
  if (len + n + 2 > stream->curr_classes_allocated) {
    size_t grown = stream->curr_classes_allocated <= SIZE_MAX / 2 ? 2 * stream->curr_classes_allocated : SIZE_MAX;
    if (grown < len + n + 2) grown = len + n + 2;
    stream->curr_classes = static_cast<char *>(xrealloc(stream->curr_classes, grown));
    stream->curr_classes_allocated = grown;
  }
  stream->curr_classes[len] = ' ';
  memcpy(stream->curr_classes + len + 1, classname, n);
  stream->curr_classes_length = len + n + 1;
}

// Steps into a cached nesting: its name goes onto the list text, a short one copied whole with the
// bytes after it, which lie past the list's end.
inline void enter(term_styled_ostream_t stream, nesting *inner) {
  size_t len = stream->curr_classes_length;
  size_t n = inner->name_length + 1;
  if (n < kSpelledBytes && stream->curr_classes_allocated - len >= kSpelledBytes) {
    memcpy(stream->curr_classes + len, inner->spelled(), kSpelledBytes);
    stream->curr_classes_length = len + n;
  } else {
    append_class(stream, inner->name(), inner->name_length);
  }
  stream->curr_attr = &inner->attr;
}

// Beginning a class not recent in the current nesting: found in the cache or resolved, then recent.
[[gnu::noinline]] void begin_other_class(term_styled_ostream_t stream, const char *classname) {
  nesting *outer = current(stream);
  const char *end = strchrnul(classname, ' ');
  size_t n = static_cast<size_t>(end - classname);
  if (n == 0 || *end != '\0') abort();
  append_class(stream, classname, n);
  void *found;
  if (hash_find_entry(&stream->cache, stream->curr_classes, stream->curr_classes_length, &found) == 0)
    stream->curr_attr = &static_cast<nesting *>(found)->attr;
  else match_and_cache(stream, outer);
  outer->recent_inner[recent_slot(classname)] = current(stream);
}

void term_styled_ostream__begin_use_class(styled_ostream_t s, const char *classname) {
  term_styled_ostream_t stream = T(s);
  // A recent class matches only a valid name: names in the cache hold no space and are not empty.
  nesting *inner = current(stream)->recent_inner[recent_slot(classname)];
  if (inner != nullptr && strcmp(inner->name(), classname) == 0) return enter(stream, inner);
  begin_other_class(stream, classname);
}

// The current nesting's name is the last class of the list text. Stepping out before the comparison
// leaves nothing to keep across its call.
void term_styled_ostream__end_use_class(styled_ostream_t s, const char *classname) {
  term_styled_ostream_t stream = T(s);
  const nesting *inner = current(stream);
  if (inner->outer == nullptr) abort();
  stream->curr_classes_length -= inner->name_length + 1;
  stream->curr_attr = &inner->outer->attr;
  if (strcmp(inner->name(), classname) != 0) abort();
}

const typeinfo_t *const term_styled_ostream_superclasses[4] = {&term_styled_ostream_typeinfo, &styled_ostream_typeinfo,
                                                               &ostream_typeinfo, nullptr};

}  // namespace

extern "C" {

const typeinfo_t term_styled_ostream_typeinfo = {"term_styled_ostream"};

const styled_ostream_implementation term_styled_ostream_vtable = {term_styled_ostream_superclasses,
                                                                  4,
                                                                  sizeof(term_styled_ostream_representation),
                                                                  term_styled_ostream__write_mem,
                                                                  term_styled_ostream__flush,
                                                                  term_styled_ostream__free,
                                                                  term_styled_ostream__begin_use_class,
                                                                  term_styled_ostream__end_use_class};

TOOLBASE_EXPORT term_styled_ostream_t term_styled_ostream_create(int fd, const char *filename,
                                                                 const char *css_filename) {
  auto stream = static_cast<term_styled_ostream_t>(xmalloc(sizeof(term_styled_ostream_representation)));
  stream->vtable = &term_styled_ostream_vtable;
  stream->destination = term_ostream_create(fd, filename);
  // Styled output comes a few bytes at a time: one write per line would cost more than the text.
  stream->destination->hold_lines = true;
  stream->css = cr_om_parser_simply_parse_file(css_filename);
  if (stream->css == nullptr) {
    ostream_free(reinterpret_cast<ostream_t>(stream->destination));
    free(stream);
    return nullptr;
  }
  stream->curr_classes = static_cast<char *>(xmalloc(kInitialClasses));
  stream->curr_classes_length = 0;
  stream->curr_classes_allocated = kInitialClasses;
  hash_init(&stream->cache, 10);
  match_and_cache(stream, nullptr);
  return stream;
}

}  // extern "C"
