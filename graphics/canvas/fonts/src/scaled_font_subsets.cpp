// The font-subset collector. Outline glyphs are filed per face (all sizes share one sub-font, written later
// as a scalable font), the rest per scaled font; each sub-font hands out subsets of a fixed size. Every
// subset of a face that is not a user font begins with glyph 0, the .notdef glyph, at index 0.
#include "scaled_font_subsets.h"

#include <cassert>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glyph_list_table.h"
#include "gy_private.h"
#include "quillet_driver.h"
#include "suite/checked.h"
#include "twin.h"
#include "utf8.h"

namespace {

// Glyph 0 counts towards these limits. In a simple sub-font of a face that is not a user font, 255
// other glyphs fill a subset, so 600 of them take three: 255, 255 and 90.
constexpr int kSimpleLimit = 256;
constexpr int kCompositeLimit = 65536;
// Large enough that the scaled kind keeps all the glyphs of a scaled font in subset 0.
constexpr int kScaledKindLimit = INT_MAX;
constexpr uint32_t kNoUnicode = 0xFFFFFFFFu;

struct sub_font_t;

}  // namespace

// Each sub-font sits in one table, by which it is found and freed, and in the matching list, which
// keeps creation order for the walk. The list pointers own nothing.
struct canvas_scaled_font_subsets_t {
  canvas_subsets_kind_t kind;
  // The largest glyph count reached by a subset on this side. foreach_internal sizes its arrays
  // from it, so it must not fall below a real count.
  int max_glyphs_per_unscaled_subset_used;
  canvas_hash_table_t *unscaled_sub_fonts;
  sub_font_t *unscaled_sub_fonts_list;
  sub_font_t *unscaled_sub_fonts_list_end;
  int max_glyphs_per_scaled_subset_used;
  canvas_hash_table_t *scaled_sub_fonts;
  sub_font_t *scaled_sub_fonts_list;
  sub_font_t *scaled_sub_fonts_list_end;
  // Also the next font_id. Both tables draw from it, so a scaled and an unscaled sub-font cannot
  // share an id.
  int num_sub_fonts;
};

namespace {

// The hash entry must stay the first member: the lookups cast an entry pointer straight back to
// the whole record, here and in sub_font_glyph_t.
struct sub_font_t {
  canvas_hash_entry_t base;  // the identity of the face (unscaled) or of the scaled font (scaled)
  bool is_scaled;
  bool is_composite;
  bool is_user;
  canvas_scaled_font_subsets_t *parent;
  // Also the source of the metrics and the Unicode values of the glyphs. In an unscaled sub-font
  // it is the unit-size font, not the one the caller drew with.
  canvas_scaled_font_t *scaled_font;  // counted
  unsigned int font_id;
  // Id of the subset being filled, starting at 0. Earlier subsets are full and take no more
  // glyphs, but their records still answer lookups.
  int current_subset;
  // Doubles as the index the next new glyph will get.
  int num_glyphs_in_current_subset;
  int max_glyphs_per_subset;
  canvas_hash_table_t *sub_font_glyphs;
  sub_font_t *next;
};

// Records are keyed by font glyph index; glyph 0 of a face that is not a user font has one record per
// subset, as every subset reserves index 0 for it, so its key holds the subset too.
struct sub_font_glyph_t {
  canvas_hash_entry_t base;
  unsigned long font_glyph_index;
  bool keyed_by_subset;
  unsigned int subset_id;
  unsigned int subset_glyph_index;
  // The advances come from the scaled font of the sub-font, so they are at unit size when the
  // sub-font is unscaled.
  double x_advance;
  double y_advance;
  // The code the font itself gives, or kNoUnicode. Text passed in by a caller goes to utf8 and
  // leaves this field as it is.
  uint32_t unicode;
  char *utf8;  // owned, nul-terminated, or null
  int utf8_len;
};

uint32_t hash_pointer(const void *p) {
  auto v = reinterpret_cast<uintptr_t>(p);
  return static_cast<uint32_t>(v ^ (v >> 32));
}

uint32_t glyph_hash(unsigned long index) { return static_cast<uint32_t>(index ^ (index >> 32)); }

// Must agree with the hashes set in sub_font_create and find_sub_font: a scaled sub-font is
// matched by the scaled font pointer, an unscaled one by the face pointer, whatever the size.
bool sub_fonts_equal(const void *key_a, const void *key_b) {
  auto *a = static_cast<const sub_font_t *>(key_a);
  auto *b = static_cast<const sub_font_t *>(key_b);
  if (a->is_scaled != b->is_scaled) return false;
  if (a->is_scaled) return a->scaled_font == b->scaled_font;
  return a->scaled_font->font_face == b->scaled_font->font_face;
}

// The subset id counts for glyph 0 of a face that is not a user font and is ignored for the rest,
// so a glyph filed in subset 0 is still found while subset 3 is being filled.
bool sub_font_glyphs_equal(const void *key_a, const void *key_b) {
  auto *a = static_cast<const sub_font_glyph_t *>(key_a);
  auto *b = static_cast<const sub_font_glyph_t *>(key_b);
  if (a->font_glyph_index != b->font_glyph_index) return false;
  return !a->keyed_by_subset || a->subset_id == b->subset_id;
}

void sub_font_glyph_destroy(sub_font_glyph_t *glyph) {
  std::free(glyph->utf8);
  std::free(glyph);
}

// Takes the record out of the table before freeing it, so the table is left with no pointer to
// freed memory. The closure is the table being walked.
void sub_font_glyph_pluck(void *entry, void *closure) {
  auto *glyph = static_cast<sub_font_glyph_t *>(entry);
  _canvas_hash_table_remove(static_cast<canvas_hash_table_t *>(closure), &glyph->base);
  sub_font_glyph_destroy(glyph);
}

// Also drops the sub-font's reference to its scaled font. The sub-font must already be out of its
// table, or have never got in, as this does not remove it.
void sub_font_destroy(sub_font_t *sub_font) {
  _canvas_hash_table_foreach(sub_font->sub_font_glyphs, sub_font_glyph_pluck, sub_font->sub_font_glyphs);
  _canvas_hash_table_destroy(sub_font->sub_font_glyphs);
  canvas_scaled_font_destroy(sub_font->scaled_font);
  std::free(sub_font);
}

void sub_font_pluck(void *entry, void *closure) {
  auto *sub_font = static_cast<sub_font_t *>(entry);
  _canvas_hash_table_remove(static_cast<canvas_hash_table_t *>(closure), &sub_font->base);
  sub_font_destroy(sub_font);
}

// Fills in just the hash and the fields that sub_font_glyphs_equal reads; a new field in that
// comparison has to be set here too. For glyph 0 the current subset is part of the key, so the
// answer is the .notdef of the subset now being filled.
sub_font_glyph_t *sub_font_lookup_glyph(sub_font_t *sub_font, unsigned long index) {
  sub_font_glyph_t key;
  key.base.hash = glyph_hash(index);
  key.font_glyph_index = index;
  key.keyed_by_subset = index == 0 && !sub_font->is_user;
  key.subset_id = static_cast<unsigned int>(sub_font->current_subset);
  canvas_hash_entry_t *found = nullptr;
  if (!_canvas_hash_table_lookup(sub_font->sub_font_glyphs, &key.base, &found)) return nullptr;
  return reinterpret_cast<sub_font_glyph_t *>(found);
}

// The first text that reaches a glyph sticks; a later one is mapped only when it is the same.
bool sub_font_glyph_map_to_unicode(sub_font_glyph_t *glyph, const char *utf8, int utf8_len) {
  if (utf8_len < 0 || utf8 == nullptr || utf8_len == 0) return false;
  // A length that counts the closing nul is accepted: "A" passed with length 2 becomes length 1. A
  // text of a lone nul becomes empty and is not mapped.
  if (utf8[utf8_len - 1] == '\0') --utf8_len;
  if (utf8_len == 0) return false;
  if (glyph->utf8 == nullptr) {
    auto *copy = static_cast<char *>(std::malloc(static_cast<size_t>(utf8_len) + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, utf8, static_cast<size_t>(utf8_len));
    copy[utf8_len] = '\0';
    glyph->utf8 = copy;
    glyph->utf8_len = utf8_len;
    return true;
  }
  return glyph->utf8_len == utf8_len && std::memcmp(glyph->utf8, utf8, static_cast<size_t>(utf8_len)) == 0;
}

// Fills the caller's result from the record. This is not a pure read: the mapping step may store
// the caller's text in a record that had none.
void answer(const sub_font_t *sub_font, sub_font_glyph_t *glyph, const char *utf8, int utf8_len,
            canvas_scaled_font_subsets_glyph_t *out) {
  out->font_id = sub_font->font_id;
  out->subset_id = glyph->subset_id;
  out->subset_glyph_index = glyph->subset_glyph_index;
  out->is_scaled = sub_font->is_scaled;
  out->is_composite = sub_font->is_composite;
  out->x_advance = glyph->x_advance;
  out->y_advance = glyph->y_advance;
  out->utf8_is_mapped = sub_font_glyph_map_to_unicode(glyph, utf8, utf8_len);
  out->unicode = glyph->unicode;
}

// Asks the font's cmap first, then the backend when the cmap gave no code. An unsupported cmap is
// no error here. Success can still leave kNoUnicode in *unicode, so callers have to test for it.
canvas_int_status_t glyph_unicode(canvas_scaled_font_t *scaled_font, unsigned long index, uint32_t *unicode) {
  *unicode = kNoUnicode;
  canvas_int_status_t status = _canvas_truetype_index_to_ucs4(scaled_font, index, unicode);
  if (status != CANVAS_STATUS_SUCCESS && status != CANVAS_INT_STATUS_UNSUPPORTED) return status;
  if (*unicode == kNoUnicode && scaled_font->backend->index_to_ucs4 != nullptr) {
    status = scaled_font->backend->index_to_ucs4(scaled_font, index, unicode);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  return CANVAS_STATUS_SUCCESS;
}

// Makes the record of a glyph new to the sub-font in its current subset.
canvas_status_t sub_font_add_glyph(sub_font_t *sub_font, unsigned long index, sub_font_glyph_t **glyph_out) {
  canvas_scaled_glyph_t *scaled_glyph = nullptr;
  // scaled_glyph belongs to the font's glyph cache, so the advances are copied out between freeze
  // and thaw. The status is tested after the thaw, which keeps the pair balanced on failure too.
  _canvas_scaled_font_freeze_cache(sub_font->scaled_font);
  canvas_int_status_t status = _canvas_scaled_glyph_lookup(sub_font->scaled_font, index,
                                                           CANVAS_SCALED_GLYPH_INFO_METRICS, &scaled_glyph);
  double x_advance = 0, y_advance = 0;
  if (status == CANVAS_STATUS_SUCCESS) {
    x_advance = scaled_glyph->metrics.x_advance;
    y_advance = scaled_glyph->metrics.y_advance;
  }
  _canvas_scaled_font_thaw_cache(sub_font->scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);

  auto *glyph = static_cast<sub_font_glyph_t *>(std::calloc(1, sizeof(sub_font_glyph_t)));
  if (glyph == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  glyph->base.hash = glyph_hash(index);
  glyph->font_glyph_index = index;
  glyph->keyed_by_subset = index == 0 && !sub_font->is_user;
  glyph->subset_id = static_cast<unsigned int>(sub_font->current_subset);
  // The running count is the index: the first glyph of a subset gets 0, the next 1. The count goes
  // up once the record is in the table, so a failed add uses up no index and leaves no hole.
  glyph->subset_glyph_index = static_cast<unsigned int>(sub_font->num_glyphs_in_current_subset);
  glyph->x_advance = x_advance;
  glyph->y_advance = y_advance;

  status = glyph_unicode(sub_font->scaled_font, index, &glyph->unicode);
  // The font's own text is stored first, so it wins over whatever the caller passes to the same
  // glyph later.
  if (status == CANVAS_STATUS_SUCCESS && glyph->unicode != kNoUnicode) {
    char buffer[8];
    int length = _canvas_ucs4_to_utf8(glyph->unicode, buffer);
    if (length > 0) sub_font_glyph_map_to_unicode(glyph, buffer, length);
  }
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_hash_table_insert(sub_font->sub_font_glyphs, &glyph->base);
  if (status != CANVAS_STATUS_SUCCESS) {
    sub_font_glyph_destroy(glyph);
    return static_cast<canvas_status_t>(status);
  }

  ++sub_font->num_glyphs_in_current_subset;
  // The high-water mark is kept apart for the two sides because a walk covers one of them, and one
  // scaled-kind subset can be far larger than 256.
  int *used = sub_font->is_scaled ? &sub_font->parent->max_glyphs_per_scaled_subset_used
                                  : &sub_font->parent->max_glyphs_per_unscaled_subset_used;
  if (sub_font->num_glyphs_in_current_subset > *used) *used = sub_font->num_glyphs_in_current_subset;
  *glyph_out = glyph;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t sub_font_map_glyph(sub_font_t *sub_font, unsigned long index, const char *utf8, int utf8_len,
                                   canvas_scaled_font_subsets_glyph_t *out) {
  // Looked up again because the sub-font may have been created a moment ago: glyph 0 of a new
  // sub-font is then already there and must not be added a second time.
  sub_font_glyph_t *glyph = sub_font_lookup_glyph(sub_font, index);
  if (glyph == nullptr) {
    canvas_status_t status;
    // With a limit of 256, the new glyph that finds 256 glyphs in subset 0 opens subset 1. There
    // .notdef takes index 0 and the new glyph index 1; in a user font the new glyph takes index 0
    // itself.
    if (sub_font->num_glyphs_in_current_subset == sub_font->max_glyphs_per_subset) {
      ++sub_font->current_subset;
      sub_font->num_glyphs_in_current_subset = 0;
      // Index 0 of the new subset is .notdef too.
      if (!sub_font->is_user) {
        sub_font_glyph_t *notdef = nullptr;
        status = sub_font_add_glyph(sub_font, 0, &notdef);
        if (status != CANVAS_STATUS_SUCCESS) return status;
        if (index == 0) glyph = notdef;
      }
    }
    if (glyph == nullptr) {
      status = sub_font_add_glyph(sub_font, index, &glyph);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
  }
  answer(sub_font, glyph, utf8, utf8_len, out);
  return CANVAS_STATUS_SUCCESS;
}

// Does not release scaled_font on failure; add_sub_font does that. On success the sub-font holds
// the reference it was handed.
canvas_status_t sub_font_create(canvas_scaled_font_subsets_t *parent, canvas_scaled_font_t *scaled_font,
                                unsigned int font_id, int max_glyphs_per_subset, bool is_scaled, bool is_composite,
                                sub_font_t **sub_font_out) {
  auto *sub_font = static_cast<sub_font_t *>(std::calloc(1, sizeof(sub_font_t)));
  if (sub_font == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  sub_font->is_scaled = is_scaled;
  sub_font->is_composite = is_composite;
  sub_font->is_user = _canvas_font_face_is_user(scaled_font->font_face);
  // The same choice of pointer as in find_sub_font; if the two differed, a filed sub-font would
  // not be found again and its face would be filed twice.
  sub_font->base.hash = is_scaled ? hash_pointer(scaled_font) : hash_pointer(scaled_font->font_face);
  sub_font->parent = parent;
  sub_font->scaled_font = scaled_font;
  sub_font->font_id = font_id;
  sub_font->max_glyphs_per_subset = max_glyphs_per_subset;
  // The table has to exist before .notdef is added below, as have the parent and the limit,
  // because sub_font_add_glyph uses the table and the parent's high-water mark.
  sub_font->sub_font_glyphs = _canvas_hash_table_create(sub_font_glyphs_equal);
  if (sub_font->sub_font_glyphs == nullptr) {
    std::free(sub_font);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // Glyph 0, the .notdef glyph, takes index 0 of subset 0.
  if (!sub_font->is_user) {
    sub_font_glyph_t *notdef = nullptr;
    canvas_status_t status = sub_font_add_glyph(sub_font, 0, &notdef);
    if (status != CANVAS_STATUS_SUCCESS) {
      // Taken apart by hand rather than through sub_font_destroy, which would also release the
      // scaled font and so release it twice once add_sub_font handles the failure.
      _canvas_hash_table_foreach(sub_font->sub_font_glyphs, sub_font_glyph_pluck, sub_font->sub_font_glyphs);
      _canvas_hash_table_destroy(sub_font->sub_font_glyphs);
      std::free(sub_font);
      return status;
    }
  }
  *sub_font_out = sub_font;
  return CANVAS_STATUS_SUCCESS;
}

// Files a new sub-font under its table and list; it takes over its scaled font, released on failure.
canvas_status_t add_sub_font(canvas_scaled_font_subsets_t *subsets, canvas_scaled_font_t *font, int limit,
                             bool is_scaled, bool is_composite, sub_font_t **sub_font_out) {
  sub_font_t *sub_font = nullptr;
  // The id is the present count, and the count goes up at the very end, so a sub-font that fails
  // to be filed uses up no id.
  canvas_status_t status = sub_font_create(subsets, font, static_cast<unsigned int>(subsets->num_sub_fonts), limit,
                                           is_scaled, is_composite, &sub_font);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_scaled_font_destroy(font);
    return status;
  }
  canvas_hash_table_t *table = is_scaled ? subsets->scaled_sub_fonts : subsets->unscaled_sub_fonts;
  status = _canvas_hash_table_insert(table, &sub_font->base);
  if (status != CANVAS_STATUS_SUCCESS) {
    // The sub-font owns the scaled font by now, so destroying it releases both; a separate release
    // here would be one too many.
    sub_font_destroy(sub_font);
    return status;
  }
  // Appended at the tail, so walks see sub-fonts in order of creation and not in the order of the
  // hash table.
  sub_font_t **head = is_scaled ? &subsets->scaled_sub_fonts_list : &subsets->unscaled_sub_fonts_list;
  sub_font_t **tail = is_scaled ? &subsets->scaled_sub_fonts_list_end : &subsets->unscaled_sub_fonts_list_end;
  if (*head == nullptr) *head = sub_font;
  else (*tail)->next = sub_font;
  *tail = sub_font;
  ++subsets->num_sub_fonts;
  *sub_font_out = sub_font;
  return CANVAS_STATUS_SUCCESS;
}

// The key is a stack record with just the hash, the scaled flag and the font set, which is all
// sub_fonts_equal reads. For the unscaled table any size of a face will do as scaled_font, since
// the face pointer alone is compared.
sub_font_t *find_sub_font(canvas_hash_table_t *table, canvas_scaled_font_t *scaled_font, bool is_scaled) {
  sub_font_t key;
  key.is_scaled = is_scaled;
  key.scaled_font = scaled_font;
  key.base.hash = is_scaled ? hash_pointer(scaled_font) : hash_pointer(scaled_font->font_face);
  canvas_hash_entry_t *found = nullptr;
  if (!_canvas_hash_table_lookup(table, &key.base, &found)) return nullptr;
  return reinterpret_cast<sub_font_t *>(found);
}

canvas_scaled_font_subsets_t *subsets_create_internal(canvas_subsets_kind_t kind) {
  // Zeroed memory gives empty lists, zero high-water marks and a first font_id of 0.
  auto *subsets = static_cast<canvas_scaled_font_subsets_t *>(std::calloc(1, sizeof(canvas_scaled_font_subsets_t)));
  if (subsets == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  subsets->kind = kind;
  subsets->unscaled_sub_fonts = _canvas_hash_table_create(sub_fonts_equal);
  subsets->scaled_sub_fonts = _canvas_hash_table_create(sub_fonts_equal);
  if (subsets->unscaled_sub_fonts == nullptr || subsets->scaled_sub_fonts == nullptr) {
    // Either table may have been made without the other, so each is tested before it is destroyed.
    if (subsets->unscaled_sub_fonts != nullptr) _canvas_hash_table_destroy(subsets->unscaled_sub_fonts);
    if (subsets->scaled_sub_fonts != nullptr) _canvas_hash_table_destroy(subsets->scaled_sub_fonts);
    std::free(subsets);
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  return subsets;
}

// The face alone at unit size, unhinted, so every size and transform of it shares one outline font.
canvas_status_t unscaled_font_for(canvas_scaled_font_t *scaled_font, canvas_scaled_font_t **unscaled_out) {
  canvas_matrix_t identity;
  canvas_matrix_init_identity(&identity);
  canvas_font_options_t options;
  _canvas_font_options_init_default(&options);
  canvas_font_options_set_hint_style(&options, CANVAS_HINT_STYLE_NONE);
  canvas_font_options_set_hint_metrics(&options, CANVAS_HINT_METRICS_OFF);
  canvas_scaled_font_t *unscaled = canvas_scaled_font_create(canvas_scaled_font_get_font_face(scaled_font), &identity,
                                                             &identity, &options);
  if (unscaled->status != CANVAS_STATUS_SUCCESS) {
    // A failed creation comes back as a font in error status, which is read before the font is let
    // go.
    canvas_status_t status = unscaled->status;
    canvas_scaled_font_destroy(unscaled);
    return status;
  }
  *unscaled_out = unscaled;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_scaled() {
  return subsets_create_internal(CANVAS_SUBSETS_SCALED);
}

canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_simple() {
  return subsets_create_internal(CANVAS_SUBSETS_SIMPLE);
}

canvas_scaled_font_subsets_t *_canvas_scaled_font_subsets_create_composite() {
  return subsets_create_internal(CANVAS_SUBSETS_COMPOSITE);
}

// Accepts null. Frees sub-fonts through the tables alone, as the lists link the same objects and a
// second pass over them would free each one twice.
void _canvas_scaled_font_subsets_destroy(canvas_scaled_font_subsets_t *subsets) {
  if (subsets == nullptr) return;
  _canvas_hash_table_foreach(subsets->scaled_sub_fonts, sub_font_pluck, subsets->scaled_sub_fonts);
  _canvas_hash_table_destroy(subsets->scaled_sub_fonts);
  _canvas_hash_table_foreach(subsets->unscaled_sub_fonts, sub_font_pluck, subsets->unscaled_sub_fonts);
  _canvas_hash_table_destroy(subsets->unscaled_sub_fonts);
  std::free(subsets);
}

// Finds or makes the sub-font for a glyph and answers its place there. The same glyph asked for
// again gets the same place, except glyph 0 of a face that is not a user font, whose answer moves
// on with the current subset.
canvas_status_t _canvas_scaled_font_subsets_map_glyph(canvas_scaled_font_subsets_t *subsets,
                                                      canvas_scaled_font_t *scaled_font,
                                                      unsigned long scaled_font_glyph_index, const char *utf8,
                                                      int utf8_len, canvas_scaled_font_subsets_glyph_t *out) {
  if (scaled_font->status != CANVAS_STATUS_SUCCESS) return scaled_font->status;
  unsigned long index = scaled_font_glyph_index;
  // Glyphs already known are answered without a lookup or an allocation.
  sub_font_t *sub_font = nullptr;
  // The scaled kind files nothing in the unscaled table, so that search is skipped.
  if (subsets->kind != CANVAS_SUBSETS_SCALED) {
    sub_font = find_sub_font(subsets->unscaled_sub_fonts, scaled_font, false);
    if (sub_font != nullptr) {
      sub_font_glyph_t *glyph = sub_font_lookup_glyph(sub_font, index);
      if (glyph != nullptr) {
        answer(sub_font, glyph, utf8, utf8_len, out);
        return CANVAS_STATUS_SUCCESS;
      }
    }
  }
  // Found here are glyphs filed per size earlier: those without an outline, those of user fonts
  // and, for the scaled kind, all of them.
  sub_font = find_sub_font(subsets->scaled_sub_fonts, scaled_font, true);
  if (sub_font != nullptr) {
    sub_font_glyph_t *glyph = sub_font_lookup_glyph(sub_font, index);
    if (glyph != nullptr) {
      answer(sub_font, glyph, utf8, utf8_len, out);
      return CANVAS_STATUS_SUCCESS;
    }
  }

  bool is_user = _canvas_font_face_is_user(scaled_font->font_face);
  bool has_outline = true;
  // Glyph 0 is not probed and counts as having an outline. User fonts are not probed either,
  // because they go to the scaled side in any case.
  if (index != 0 && !is_user) {
    canvas_scaled_glyph_t *scaled_glyph = nullptr;
    _canvas_scaled_font_freeze_cache(scaled_font);
    // Just the status matters here: unsupported means the glyph has no path, for instance a bitmap
    // glyph, and sends it to the scaled side. Other failures end the call before a sub-font is
    // made.
    canvas_int_status_t status = _canvas_scaled_glyph_lookup(scaled_font, index, CANVAS_SCALED_GLYPH_INFO_PATH,
                                                             &scaled_glyph);
    _canvas_scaled_font_thaw_cache(scaled_font);
    if (status == CANVAS_INT_STATUS_UNSUPPORTED) has_outline = false;
    else if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
  }

  canvas_status_t status;
  // One face can end up on both sides: its outline glyphs share an unscaled sub-font, while a
  // glyph without a path goes to a sub-font of its exact scaled font.
  if (subsets->kind != CANVAS_SUBSETS_SCALED && !is_user && has_outline) {
    sub_font = find_sub_font(subsets->unscaled_sub_fonts, scaled_font, false);
    if (sub_font == nullptr) {
      canvas_scaled_font_t *unscaled = nullptr;
      status = unscaled_font_for(scaled_font, &unscaled);
      if (status != CANVAS_STATUS_SUCCESS) return status;
      // Type 1 fonts stay simple even for the composite kind, so they get 256 glyphs per subset
      // where other faces get 65536.
      bool composite = subsets->kind == CANVAS_SUBSETS_COMPOSITE && !_canvas_type1_scaled_font_is_type1(unscaled);
      status = add_sub_font(subsets, unscaled, composite ? kCompositeLimit : kSimpleLimit, false, composite, &sub_font);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
  } else {
    sub_font = find_sub_font(subsets->scaled_sub_fonts, scaled_font, true);
    if (sub_font == nullptr) {
      // Outside the scaled kind, bitmap and user glyphs are cut into subsets of 256.
      int limit = subsets->kind == CANVAS_SUBSETS_SCALED ? kScaledKindLimit : kSimpleLimit;
      // add_sub_font takes over a reference, so the caller's font is referenced first; the
      // unit-size font above needs no such step because it was just created.
      status = add_sub_font(subsets, canvas_scaled_font_reference(scaled_font), limit, true, false, &sub_font);
      if (status != CANVAS_STATUS_SUCCESS) return status;
    }
  }
  return sub_font_map_glyph(sub_font, index, utf8, utf8_len, out);
}

// ---- walking the subsets ----

namespace {

// Scaled and user walks go over the same list and differ in which sub-fonts they pass over.
enum foreach_kind { FOREACH_UNSCALED, FOREACH_SCALED, FOREACH_USER };

struct collect_closure {
  unsigned int subset_id;
  uint32_t *glyphs;
  char **utf8;
  unsigned int glyphs_size;
  unsigned int num_glyphs;
  unsigned int max_glyph;
};

// Run for every record of the sub-font, it keeps those of one subset and puts each in the slot of
// its subset index, so the hash table's order has no effect on the result. The texts are borrowed
// from the records, not copied.
void sub_font_glyph_collect(void *entry, void *closure) {
  auto *glyph = static_cast<sub_font_glyph_t *>(entry);
  auto *collection = static_cast<collect_closure *>(closure);
  if (glyph->subset_id != collection->subset_id) return;
  unsigned int i = glyph->subset_glyph_index;
  assert(i < collection->glyphs_size);
  // Still keeps the write inside the arrays when assertions are compiled out.
  if (i >= collection->glyphs_size) return;
  collection->glyphs[i] = static_cast<uint32_t>(glyph->font_glyph_index);
  collection->utf8[i] = glyph->utf8;
  ++collection->num_glyphs;
  if (i > collection->max_glyph) collection->max_glyph = i;
}

// Relies on num_glyphs being the count the names were made for, so a callback must leave that
// field alone.
void free_glyph_names(canvas_scaled_font_subset_t *subset) {
  if (subset->glyph_names == nullptr) return;
  for (unsigned int i = 0; i < subset->num_glyphs; ++i) std::free(subset->glyph_names[i]);
  std::free(subset->glyph_names);
  subset->glyph_names = nullptr;
}

// Calls back once per subset that has glyphs, sub-fonts in creation order and subset ids rising. A
// callback that fails ends the walk, and its status is the result.
canvas_status_t foreach_internal(canvas_scaled_font_subsets_t *subsets,
                                 canvas_scaled_font_subset_callback_func_t callback, void *closure, foreach_kind kind) {
  bool scaled_list = kind != FOREACH_UNSCALED;
  int used = scaled_list ? subsets->max_glyphs_per_scaled_subset_used : subsets->max_glyphs_per_unscaled_subset_used;
  if (used == 0) return CANVAS_STATUS_SUCCESS;
  auto size = static_cast<unsigned int>(used);
  size_t glyph_bytes = 0, text_bytes = 0;
  if (!suite::checked_mul(static_cast<size_t>(size), sizeof(uint32_t), glyph_bytes) ||
      !suite::checked_mul(static_cast<size_t>(size), sizeof(char *), text_bytes))
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // One pair of arrays, as big as the largest subset, is refilled for each callback, so a callback
  // must copy what it wants to keep.
  auto *glyphs = static_cast<uint32_t *>(std::malloc(glyph_bytes));
  auto *utf8 = static_cast<char **>(std::malloc(text_bytes));
  if (glyphs == nullptr || utf8 == nullptr) {
    std::free(glyphs);
    std::free(utf8);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }

  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (sub_font_t *sub_font = scaled_list ? subsets->scaled_sub_fonts_list : subsets->unscaled_sub_fonts_list;
       sub_font != nullptr && status == CANVAS_STATUS_SUCCESS; sub_font = sub_font->next) {
    if (sub_font->is_user != (kind == FOREACH_USER)) continue;
    for (int subset_id = 0; subset_id <= sub_font->current_subset && status == CANVAS_STATUS_SUCCESS; ++subset_id) {
      collect_closure collection{static_cast<unsigned int>(subset_id), glyphs, utf8, size, 0, 0};
      _canvas_hash_table_foreach(sub_font->sub_font_glyphs, sub_font_glyph_collect, &collection);
      // A user sub-font is filed before its first glyph is added, so a failure in between can
      // leave it with an empty subset.
      if (collection.num_glyphs == 0) continue;
      // Indices are handed out densely from 0, so the subset has no holes.
      assert(collection.num_glyphs == collection.max_glyph + 1);

      canvas_scaled_font_subset_t subset{};
      subset.scaled_font = sub_font->scaled_font;
      subset.font_id = sub_font->font_id;
      subset.subset_id = static_cast<unsigned int>(subset_id);
      subset.glyphs = glyphs;
      subset.utf8 = utf8;
      subset.num_glyphs = collection.num_glyphs;
      subset.is_composite = sub_font->is_composite;
      size_t to_unicode_bytes = 0;
      if (suite::checked_mul(static_cast<size_t>(collection.num_glyphs), sizeof(uint32_t), to_unicode_bytes))
        subset.to_unicode = static_cast<uint32_t *>(std::malloc(to_unicode_bytes));
      // Each entry starts as U+FFFD, the replacement character, and stays so unless the callback
      // writes a better code. The array is freed right after the callback.
      if (subset.to_unicode != nullptr)
        for (unsigned int i = 0; i < collection.num_glyphs; ++i) subset.to_unicode[i] = 0xFFFD;
      status = callback(&subset, closure);
      std::free(subset.to_unicode);
      // Names exist here if the callback asked for them through
      // _canvas_scaled_font_subset_create_glyph_names.
      free_glyph_names(&subset);
    }
  }
  std::free(glyphs);
  std::free(utf8);
  return status;
}

}  // namespace

canvas_status_t _canvas_scaled_font_subsets_foreach_unscaled(canvas_scaled_font_subsets_t *subsets,
                                                             canvas_scaled_font_subset_callback_func_t callback,
                                                             void *closure) {
  return foreach_internal(subsets, callback, closure, FOREACH_UNSCALED);
}

canvas_status_t _canvas_scaled_font_subsets_foreach_scaled(canvas_scaled_font_subsets_t *subsets,
                                                           canvas_scaled_font_subset_callback_func_t callback,
                                                           void *closure) {
  return foreach_internal(subsets, callback, closure, FOREACH_SCALED);
}

canvas_status_t _canvas_scaled_font_subsets_foreach_user(canvas_scaled_font_subsets_t *subsets,
                                                         canvas_scaled_font_subset_callback_func_t callback,
                                                         void *closure) {
  return foreach_internal(subsets, callback, closure, FOREACH_USER);
}

// ---- glyph names ----

const char *_canvas_glyph_list_name(uint32_t unicode) {
  unsigned lo = 0, hi = kGlyphListSize;
  while (lo < hi) {
    unsigned mid = lo + (hi - lo) / 2;
    if (kGlyphListCodes[mid] < unicode) lo = mid + 1;
    else hi = mid;
  }
  if (lo == kGlyphListSize || kGlyphListCodes[lo] != unicode) return nullptr;
  return kGlyphListNames + kGlyphListNameOffsets[lo];
}

namespace {

struct name_entry {
  canvas_hash_entry_t base;
  char *name;  // not owned: the subset's name array holds it
};

// Settles hash collisions, which are common with a plain sum of bytes: "AB" and "BA" both hash to
// 131.
bool names_equal(const void *a, const void *b) {
  return std::strcmp(static_cast<const name_entry *>(a)->name, static_cast<const name_entry *>(b)->name) == 0;
}

// The sum of the bytes taken as signed chars.
uint32_t name_hash(const char *s) {
  uint32_t hash = 0;
  // The cast to signed char gives the same sum whether plain char is signed or not: byte 0xE9 adds
  // -23, wrapped to 32 bits.
  for (; *s != '\0'; ++s) hash += static_cast<uint32_t>(static_cast<int>(static_cast<signed char>(*s)));
  return hash;
}

void name_entry_pluck(void *entry, void *closure) {
  _canvas_hash_table_remove(static_cast<canvas_hash_table_t *>(closure), static_cast<canvas_hash_entry_t *>(entry));
  std::free(entry);
}

// The set of names already used in one subset. It owns its entries but not the strings, which have
// to outlive it.
class name_table {
 public:
  name_table() : table_(_canvas_hash_table_create(names_equal)) {}
  ~name_table() {
    if (table_ == nullptr) return;
    _canvas_hash_table_foreach(table_, name_entry_pluck, table_);
    _canvas_hash_table_destroy(table_);
  }
  name_table(const name_table &) = delete;
  name_table &operator=(const name_table &) = delete;
  bool ok() const { return table_ != nullptr; }

  bool contains(const char *name) {
    // The cast drops const just to fill the key; the lookup only compares the string.
    name_entry key{{name_hash(name)}, const_cast<char *>(name)};
    canvas_hash_entry_t *found = nullptr;
    return _canvas_hash_table_lookup(table_, &key.base, &found);
  }
  // Does not look for a duplicate, so callers test contains first. On failure the entry is freed
  // and the name is left with the caller.
  canvas_status_t add(char *name) {
    auto *entry = static_cast<name_entry *>(std::malloc(sizeof(name_entry)));
    if (entry == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    *entry = {{name_hash(name)}, name};
    canvas_status_t status = _canvas_hash_table_insert(table_, &entry->base);
    if (status != CANVAS_STATUS_SUCCESS) std::free(entry);
    return status;
  }

 private:
  canvas_hash_table_t *table_;
};

// The glyph's name in its face, when the face has names; empty otherwise.
void face_glyph_name(GY_Face *face, uint32_t glyph, char *buffer, uint32_t size) {
  buffer[0] = '\0';
  if (face == nullptr || !(face->face_flags & GY_FACE_FLAG_GLYPH_NAMES)) return;
  if (GY_Get_Glyph_Name(face, glyph, buffer, size) != 0) buffer[0] = '\0';
}

// Names each glyph of the subset into `names`: the face's own name, else the glyph list's or "uniXXXX" for
// a text of one UTF-16 unit, else "g<index>"; the table keeps them unique and goes before the names do.
canvas_status_t name_glyphs(const canvas_scaled_font_subset_t *subset, GY_Face *face, bool is_user, char **names) {
  name_table table;
  if (!table.ok()) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  unsigned int first = 0;
  if (!is_user && subset->num_glyphs > 0) {
    names[0] = strdup(".notdef");
    status = names[0] != nullptr ? table.add(names[0]) : _canvas_error(CANVAS_STATUS_NO_MEMORY);
    first = 1;
  }
  for (unsigned int i = first; i < subset->num_glyphs && status == CANVAS_STATUS_SUCCESS; ++i) {
    char buffer[128];
    face_glyph_name(face, subset->glyphs[i], buffer, sizeof buffer);
    // A face name is refused when it is taken, and also when it is ".notdef", which is kept for
    // index 0 of a face that is not a user font.
    if (buffer[0] == '\0' || std::strcmp(buffer, ".notdef") == 0 || table.contains(buffer)) {
      // Drops the refused name, so that it cannot pass for a result when the text below gives
      // none.
      buffer[0] = '\0';
      const char *text = subset->utf8 != nullptr ? subset->utf8[i] : nullptr;
      if (text != nullptr && text[0] != '\0') {
        uint16_t *utf16 = nullptr;
        int units = 0;
        status = _canvas_utf8_to_utf16(text, -1, &utf16, &units);
        if (status != CANVAS_STATUS_SUCCESS) break;
        // A character beyond U+FFFF takes two units, and so does a text such as "fi"; both fall
        // through to the "g" form.
        if (units == 1) {
          const char *listed = _canvas_glyph_list_name(utf16[0]);
          if (listed != nullptr && !table.contains(listed)) std::snprintf(buffer, sizeof buffer, "%s", listed);
          else std::snprintf(buffer, sizeof buffer, "uni%04X", utf16[0]);
        }
        std::free(utf16);
      }
      // For a glyph at subset index 5 with text U+0041 the order is the listed name, "uni0041",
      // "g5", then "g5.1", "g5.2" and so on until one is free. The number is the index in the
      // subset, not the glyph index of the font.
      if (buffer[0] == '\0' || table.contains(buffer)) std::snprintf(buffer, sizeof buffer, "g%u", i);
      // A face may itself use a name of that form.
      for (unsigned int k = 1; table.contains(buffer); ++k) std::snprintf(buffer, sizeof buffer, "g%u.%u", i, k);
    }
    names[i] = strdup(buffer);
    // The name is in the array before it is added to the table, so if the add fails the caller's
    // cleanup still frees it.
    status = names[i] != nullptr ? table.add(names[i]) : _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  return status;
}

}  // namespace

// Meant for use inside a walk callback: foreach_internal frees the names once the callback
// returns. On failure glyph_names is left as it was.
canvas_status_t _canvas_scaled_font_subset_create_glyph_names(canvas_scaled_font_subset_t *subset) {
  // Zeroed, so the cleanup below can free every slot even when naming stopped halfway. An empty
  // subset still asks for one slot, since calloc of zero elements may return null and would look
  // like a lack of memory.
  auto **names = static_cast<char **>(std::calloc(subset->num_glyphs != 0 ? subset->num_glyphs : 1, sizeof(char *)));
  if (names == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);

  canvas_gy_unscaled_font_t *unscaled = nullptr;
  GY_Face *face = nullptr;
  if (_canvas_scaled_font_is_gy(subset->scaled_font)) {
    unscaled = reinterpret_cast<canvas_gy_scaled_font_t *>(subset->scaled_font)->unscaled;
    canvas_status_t lock_status = CANVAS_STATUS_SUCCESS;
    face = _canvas_gy_unscaled_font_lock_face(unscaled, &lock_status);
  }
  // The face stays locked while its names are read. With no face, names come from the text or the
  // index.
  canvas_status_t status = name_glyphs(subset, face, _canvas_font_face_is_user(subset->scaled_font->font_face), names);
  // Comes before the status test, so a failed naming does not leave the face locked.
  if (face != nullptr) _canvas_gy_unscaled_font_unlock_face(unscaled);

  if (status != CANVAS_STATUS_SUCCESS) {
    for (unsigned int i = 0; i < subset->num_glyphs; ++i) std::free(names[i]);
    std::free(names);
    return status;
  }
  subset->glyph_names = names;
  return CANVAS_STATUS_SUCCESS;
}

// ---- font probes ----

namespace {

// Font tables are big-endian: bytes 0x01 0x02 give 258. The bytes are joined by shifts, so neither
// host order nor alignment matters.
uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t be32(const unsigned char *p) {
  // Widened before the shift, as a byte of 0x80 or more moved up 24 bits would not fit a signed
  // int.
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

constexpr unsigned long kCmapTag = 0x636d6170;  // 'cmap'

// Reads `length` bytes of the cmap at `offset` into a new block, or answers the load's status.
canvas_int_status_t load_cmap(canvas_scaled_font_t *font, long offset, unsigned long length, unsigned char **out) {
  auto *buffer = static_cast<unsigned char *>(std::malloc(length != 0 ? length : 1));
  if (buffer == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  unsigned long got = length;
  canvas_int_status_t status = font->backend->load_truetype_table(font, kCmapTag, offset, buffer, &got);
  if (status == CANVAS_STATUS_SUCCESS && got != length) status = CANVAS_INT_STATUS_UNSUPPORTED;
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(buffer);
    return status;
  }
  *out = buffer;
  return CANVAS_STATUS_SUCCESS;
}

// One (3, 1) subtable of format 4: success with the answer (found or 0xFFFFFFFF), or unsupported.
canvas_int_status_t map_format4(canvas_scaled_font_t *font, uint32_t offset, unsigned long index, uint32_t *ucs4) {
  unsigned char *head = nullptr;
  // The first four bytes hold the format and the length, which says how much to load the second
  // time.
  canvas_int_status_t status = load_cmap(font, offset, 4, &head);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  uint16_t format = be16(head), length = be16(head + 2);
  std::free(head);
  if (format != 4 || length < 16) return CANVAS_INT_STATUS_UNSUPPORTED;
  unsigned char *table = nullptr;
  status = load_cmap(font, offset, length, &table);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  unsigned int num_segments = be16(table + 6) / 2u;
  // The fixed parts take 16 bytes and each segment 8, two in each of four arrays. This test keeps
  // all four arrays inside the block before they are read.
  if (length < 16 + 8 * num_segments) {
    std::free(table);
    return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  // For two segments the end codes start at byte 14, the start codes at 20 after a two-byte pad,
  // the deltas at 24 and the range offsets at 28, ending at 32, which is 16 + 8 * 2.
  const unsigned char *end_codes = table + 14;
  const unsigned char *start_codes = end_codes + 2 * num_segments + 2;
  const unsigned char *deltas = start_codes + 2 * num_segments;
  const unsigned char *range_offsets = deltas + 2 * num_segments;

  *ucs4 = kNoUnicode;
  // First the segments without a glyph array, which can be inverted by arithmetic. With delta
  // 0xFFE3, that is -29, glyph 36 gives 65, accepted if it lies between the segment's start and
  // end codes.
  for (unsigned int i = 0; i < num_segments; ++i) {
    if (be16(range_offsets + 2 * i) != 0) continue;
    unsigned int c = static_cast<uint16_t>(index - be16(deltas + 2 * i));
    if (be16(start_codes + 2 * i) <= c && c <= be16(end_codes + 2 * i)) {
      *ucs4 = c;
      std::free(table);
      return CANVAS_STATUS_SUCCESS;
    }
  }
  // The other segments have to be searched code by code. They come second, so a match in the first
  // pass wins even when its segment stands later in the table.
  for (unsigned int i = 0; i < num_segments; ++i) {
    uint16_t range_offset = be16(range_offsets + 2 * i);
    if (range_offset == 0) continue;
    int start = be16(start_codes + 2 * i), end = be16(end_codes + 2 * i);
    int n = end - start + 1;
    // A reversed segment is skipped; its negative count would turn into a huge size in the bounds
    // test below.
    if (n <= 0) continue;
    // A range offset counts from its own position in the table. With two segments, entry 0 sits at
    // byte 28, so an offset of 4 puts the glyph array at byte 32.
    size_t array_at = static_cast<size_t>(range_offsets + 2 * i - table) + range_offset;
    // The whole array is tested against the loaded length before any of it is read: three codes
    // from byte 32 need a length of at least 38.
    if (array_at + 2 * static_cast<size_t>(n) > length) {
      std::free(table);
      return CANVAS_INT_STATUS_UNSUPPORTED;
    }
    uint16_t delta = be16(deltas + 2 * i);
    for (int l = 0; l < n; ++l) {
      if (static_cast<uint16_t>(be16(table + array_at + 2 * l) + delta) == index) {
        *ucs4 = static_cast<uint32_t>(start + l);
        std::free(table);
        return CANVAS_STATUS_SUCCESS;
      }
    }
  }
  std::free(table);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Maps a glyph back to a character through the cmap. When no record is for (3, 1), Windows
// Unicode, it answers success without writing *ucs4, so callers must preset it, as glyph_unicode
// does.
canvas_int_status_t _canvas_truetype_index_to_ucs4(canvas_scaled_font_t *scaled_font, unsigned long index,
                                                   uint32_t *ucs4) {
  if (scaled_font->backend->load_truetype_table == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  unsigned char *header = nullptr;
  canvas_int_status_t status = load_cmap(scaled_font, 0, 4, &header);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  unsigned int num_records = be16(header + 2);
  std::free(header);
  // Read again at full size now that the record count is known: 4 bytes of header and 8 per
  // record, so three records take 28 bytes.
  status = load_cmap(scaled_font, 0, 4 + 8ul * num_records, &header);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  status = CANVAS_STATUS_SUCCESS;
  for (unsigned int i = 0; i < num_records; ++i) {
    const unsigned char *record = header + 4 + 8 * i;
    if (be16(record) != 3 || be16(record + 2) != 1) continue;
    // The offset in a record counts from the start of the cmap, which is also what load_cmap
    // expects.
    status = map_format4(scaled_font, be32(record + 4), index, ucs4);
    // An unsupported subtable lets the next (3, 1) record try. Success ends the search even if the
    // glyph was not found, and so does a real error.
    if (status != CANVAS_INT_STATUS_UNSUPPORTED) break;
  }
  std::free(header);
  return status;
}

// True for a face that gives PS font info and is not wrapped in SFNT. A font of another backend,
// or a face that cannot be locked, answers false.
bool _canvas_type1_scaled_font_is_type1(canvas_scaled_font_t *scaled_font) {
  if (!_canvas_scaled_font_is_gy(scaled_font)) return false;
  canvas_gy_unscaled_font_t *unscaled = reinterpret_cast<canvas_gy_scaled_font_t *>(scaled_font)->unscaled;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(unscaled, &status);
  if (face == nullptr) return false;
  PsFontInfo info;
  // Only the return code is of use, zero being success; the info itself is dropped. The result is
  // worked out before the unlock because it reads the face.
  bool is_type1 = GY_Get_PS_Font_Info(face, &info) == 0 && !(face->face_flags & GY_FACE_FLAG_SFNT);
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  return is_type1;
}
