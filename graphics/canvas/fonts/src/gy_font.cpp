// The glyph-library back end: unscaled fonts over quillet faces kept in a process-wide map, faces with load
// flags taken from typeface patterns, scaled fonts with their font-space metrics, and toy faces matched
// through typeface.
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gy_private.h"

namespace {

// One per process, made by lock_map on first use. num_open_faces counts the faces opened here from
// files; faces handed in by callers are not part of it.
struct unscaled_font_map_t {
  canvas_hash_table_t *hash_table;
  GY_Library *library;
  int num_open_faces;
};

unscaled_font_map_t *unscaled_map = nullptr;  // under _canvas_gy_unscaled_font_map_mutex
pthread_mutex_t render_mutex = PTHREAD_MUTEX_INITIALIZER;

// The static face returned when a font file cannot be opened. It belongs to nobody, so its count
// is -1 instead of a number of owners.
constexpr canvas_toy_font_face_t file_not_found_face() {
  canvas_toy_font_face_t face{};
  face.base.status = CANVAS_STATUS_FILE_NOT_FOUND;
  face.base.ref_count = -1;
  face.base.backend = &_canvas_toy_font_face_backend;
  face.family = "Arial";
  face.owns_family = true;
  return face;
}

canvas_toy_font_face_t font_face_file_not_found = file_not_found_face();

// Engine errors: 64 is a failed allocation, anything else a font that cannot be read.
canvas_status_t status_of_engine_error(GY_Error error) {
  return error == GY_Err_Out_Of_Memory ? CANVAS_STATUS_NO_MEMORY : CANVAS_STATUS_FILE_NOT_FOUND;
}

// Takes part of the face pointer, which is null for a font from a file when this runs. The result
// is stored at creation and not computed again, so opening the file later does not move the entry.
// A sum of 0 becomes 1.
uint32_t unscaled_hash(const char *filename, int id, GY_Face *face) {
  uint32_t hash = filename != nullptr ? _canvas_hash_string(filename) : 5381u;
  hash += static_cast<uint32_t>(id) * 1607u;
  hash += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(face)) * 2137u;
  return hash != 0 ? hash : 1;
}

// For fonts over a caller's face, the face pointer is the identity. For fonts from files, file
// name and index decide and face is ignored, because it comes and goes as the file is opened and
// closed while the key in a lookup has none.
bool unscaled_keys_equal(const void *a, const void *b) {
  auto *x = static_cast<const canvas_gy_unscaled_font_t *>(a);
  auto *y = static_cast<const canvas_gy_unscaled_font_t *>(b);
  if (x->id != y->id || x->from_face != y->from_face) return false;
  if (x->from_face) return x->face == y->face;
  if (x->filename == nullptr || y->filename == nullptr) return x->filename == y->filename;
  return std::strcmp(x->filename, y->filename) == 0;
}

// Returns with the map mutex held, and the caller must call unlock_map. On null the mutex has
// already been released, so unlock_map must not follow.
unscaled_font_map_t *lock_map() {
  _canvas_mutex_initialize();
  _canvas_mutex_lock(&_canvas_gy_unscaled_font_map_mutex);
  if (unscaled_map == nullptr) {
    auto *map = static_cast<unscaled_font_map_t *>(std::calloc(1, sizeof(unscaled_font_map_t)));
    if (map != nullptr) map->hash_table = _canvas_hash_table_create(unscaled_keys_equal);
    // The map is published only when the table and the library both exist. A failure frees what
    // was made and leaves unscaled_map null, so the next call tries again.
    if (map != nullptr && map->hash_table != nullptr && GY_Init_Quillet(&map->library) == 0) {
      unscaled_map = map;
    } else {
      if (map != nullptr && map->hash_table != nullptr) _canvas_hash_table_destroy(map->hash_table);
      std::free(map);
      _canvas_mutex_unlock(&_canvas_gy_unscaled_font_map_mutex);
      _canvas_error(CANVAS_STATUS_NO_MEMORY);
      return nullptr;
    }
  }
  return unscaled_map;
}

void unlock_map() { _canvas_mutex_unlock(&_canvas_gy_unscaled_font_map_mutex); }

// Recursive, so a thread that already holds a font's face can lock the same font again without
// blocking itself.
void init_recursive(canvas_mutex_t *mutex) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

// Needs the map mutex for the count. have_scale is cleared because a newly opened face has no size
// yet; otherwise set_scale would see an unchanged scale and skip setting it.
void close_face(unscaled_font_map_t *map, canvas_gy_unscaled_font_t *font) {
  GY_Done_Face(font->face);
  font->face = nullptr;
  font->have_scale = false;
  map->num_open_faces--;
}

void unscaled_destroy(void *abstract_font);
const canvas_unscaled_font_backend_t unscaled_backend = {unscaled_destroy};

void unscaled_destroy(void *abstract_font) {
  auto *font = static_cast<canvas_gy_unscaled_font_t *>(abstract_font);
  // The last release and the removal from the map are one step, so a lookup never revives a dying font.
  _canvas_mutex_lock(&_canvas_gy_unscaled_font_map_mutex);
  unscaled_font_map_t *map = unscaled_map;
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
  int before = std::atomic_ref<int>(font->base.ref_count).fetch_sub(1, std::memory_order_acq_rel);
  assert(before > 0);
  if (before != 1) {
    unlock_map();
    return;
  }
  _canvas_hash_table_remove(map->hash_table, &font->base.hash_entry);
  // A face the caller supplied remains the caller's and is not closed here.
  if (!font->from_face && font->face != nullptr) close_face(map, font);
  unlock_map();
  std::free(font->filename);
  pthread_mutex_destroy(&font->mutex);
  std::free(font);
}

// Returns a font with a reference for the caller, either the one already in the map or a new one;
// null means failure. Equal keys share one font and therefore one open face and one current size.
canvas_gy_unscaled_font_t *unscaled_create(bool from_face, const char *filename, int id, GY_Face *face) {
  unscaled_font_map_t *map = lock_map();
  if (map == nullptr) return nullptr;
  // A stack key for the lookup only. It borrows the caller's file name, which is copied below if a
  // new font is needed.
  canvas_gy_unscaled_font_t key{};
  key.from_face = from_face;
  key.filename = const_cast<char *>(filename);
  key.id = id;
  key.face = face;
  key.base.hash_entry.hash = unscaled_hash(filename, id, face);
  canvas_hash_entry_t *found = nullptr;
  if (_canvas_hash_table_lookup(map->hash_table, &key.base.hash_entry, &found)) {
    auto *font = reinterpret_cast<canvas_gy_unscaled_font_t *>(found);
    // Referenced while the map is still locked, since a release on another thread could otherwise
    // free the font between the lookup and this line.
    _canvas_unscaled_font_reference(&font->base);
    unlock_map();
    return font;
  }
  auto *font = static_cast<canvas_gy_unscaled_font_t *>(std::calloc(1, sizeof(canvas_gy_unscaled_font_t)));
  char *copy = nullptr;
  if (font != nullptr && filename != nullptr) copy = strdup(filename);
  if (font == nullptr || (filename != nullptr && copy == nullptr)) {
    std::free(font);
    unlock_map();
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return nullptr;
  }
  _canvas_unscaled_font_init(&font->base, &unscaled_backend);
  font->base.hash_entry.hash = key.base.hash_entry.hash;
  font->from_face = from_face;
  // Null for a font from a file: the file is opened on the first lock of the face, not here.
  font->face = face;
  font->filename = copy;
  font->id = id;
  init_recursive(&font->mutex);
  // The font is complete before it is inserted, because other threads can find it as soon as the
  // map is unlocked. If the insert fails, nobody else has seen it and it can be freed directly.
  if (_canvas_hash_table_insert(map->hash_table, &font->base.hash_entry) != CANVAS_STATUS_SUCCESS) {
    unlock_map();
    pthread_mutex_destroy(&font->mutex);
    std::free(copy);
    std::free(font);
    return nullptr;
  }
  unlock_map();
  return font;
}

struct close_closure_t {
  unscaled_font_map_t *map;
};

// Closes a face no thread uses; a font whose lock is busy is in use or about to be, and is skipped.
void close_if_idle(void *entry, void *closure) {
  auto *map = static_cast<close_closure_t *>(closure)->map;
  // The walk still visits the remaining entries, but closes nothing more once the count is below
  // the limit.
  if (map->num_open_faces < CANVAS_GY_MAX_OPEN_FACES) return;
  auto *font = static_cast<canvas_gy_unscaled_font_t *>(entry);
  // Must not wait: the caller holds the map mutex, while lock_face takes the font mutex first and
  // the map mutex second. Blocking here could deadlock the two.
  if (font->from_face || pthread_mutex_trylock(&font->mutex) != 0) return;
  // Getting the mutex does not prove the font idle. It is recursive, so the calling thread also
  // gets it for fonts it has locked itself, and canvas_gy_scaled_font_lock_face lets go of it
  // while its caller still uses the face. Only a lock_count of 0 allows closing.
  if (font->lock_count == 0 && font->face != nullptr) close_face(map, font);
  pthread_mutex_unlock(&font->mutex);
}

}  // namespace

GY_Library *_canvas_gy_library() { return unscaled_map->library; }

void _canvas_gy_render_lock() { pthread_mutex_lock(&render_mutex); }

void _canvas_gy_render_unlock() { pthread_mutex_unlock(&render_mutex); }

// Takes the lock through lock_map, so asking for the count creates the map if there is none yet.
int _canvas_gy_open_face_count() {
  unscaled_font_map_t *map = lock_map();
  int count = map != nullptr ? map->num_open_faces : 0;
  if (map != nullptr) unlock_map();
  return count;
}

// On success the font's mutex stays held and lock_count is raised until unlock_face. On failure
// both are undone, null is returned and status is set; status is not written otherwise.
GY_Face *_canvas_gy_unscaled_font_lock_face(canvas_gy_unscaled_font_t *unscaled, canvas_status_t *status) {
  _canvas_mutex_lock(&unscaled->mutex);
  unscaled->lock_count++;
  if (unscaled->face != nullptr) return unscaled->face;
  assert(!unscaled->from_face);
  unscaled_font_map_t *map = lock_map();
  // The value that stands if the map could not be made, so that case is reported as out of memory.
  GY_Error error = GY_Err_Out_Of_Memory;
  if (map != nullptr) {
    close_closure_t closure = {map};
    // The limit is a soft one: when every open face is in use, none is closed and the new one is
    // opened all the same.
    if (map->num_open_faces >= CANVAS_GY_MAX_OPEN_FACES)
      _canvas_hash_table_foreach(map->hash_table, close_if_idle, &closure);
    GY_Face *face = nullptr;
    error = GY_New_Face(map->library, unscaled->filename, unscaled->id, &face);
    if (error == 0) {
      unscaled->face = face;
      map->num_open_faces++;
    }
    unlock_map();
  }
  // The count goes down before the mutex is released, as lock_count is guarded by it.
  if (error != 0) {
    unscaled->lock_count--;
    _canvas_mutex_unlock(&unscaled->mutex);
    *status = _canvas_error(status_of_engine_error(error));
    return nullptr;
  }
  return unscaled->face;
}

// Must run on the thread that holds the font's mutex. The face stays open for the next user until
// the limit or the last release closes it.
void _canvas_gy_unscaled_font_unlock_face(canvas_gy_unscaled_font_t *unscaled) {
  assert(unscaled->lock_count > 0);
  unscaled->lock_count--;
  _canvas_mutex_unlock(&unscaled->mutex);
}

namespace {

// The scale as a size (x and y scale, at least 1) and the shape left when the size is taken out.
canvas_status_t compute_transform(const canvas_matrix_t *scale, double *x_scale, double *y_scale,
                                  canvas_matrix_t *shape) {
  double x, y;
  // The matrix is split so that shape times size gives it back. A plain scale of 12 yields size 12
  // and an identity shape.
  canvas_status_t status = _canvas_matrix_compute_basis_scale_factors(scale, &x, &y, true);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Sizes below 1 are raised to 1 and the shape takes up the difference: a scale of 0.5 gives size
  // 1 and a shape of 0.5. The negated test sends NaN to 1 as well.
  if (!(x >= 1)) x = 1;
  if (!(y >= 1)) y = 1;
  *x_scale = x;
  *y_scale = y;
  if (shape != nullptr) {
    canvas_matrix_init(shape, scale->xx / x, scale->yx / x, scale->xy / y, scale->yy / y, 0, 0);
  }
  return CANVAS_STATUS_SUCCESS;
}

// Doubles into the engine's 16.16 and 26.6, saturated: sizes come from callers' matrices.
int32_t saturate(double v) {
  // NaN is the one value unequal to itself. It needs its own answer because it passes both range
  // tests, and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// Sets the size and transform on the shared face, so the caller must have it locked. Scaled fonts
// of different sizes use the same face, and each must call this before it loads glyphs or reads
// size metrics.
canvas_status_t _canvas_gy_unscaled_font_set_scale(canvas_gy_unscaled_font_t *unscaled, const canvas_matrix_t *scale) {
  const canvas_matrix_t &cur = unscaled->current_scale;
  // The translation is not compared, since neither the size nor the shape uses it.
  if (unscaled->have_scale && scale->xx == cur.xx && scale->yx == cur.yx && scale->xy == cur.xy && scale->yy == cur.yy)
    return CANVAS_STATUS_SUCCESS;
  unscaled->have_scale = true;
  unscaled->current_scale = *scale;
  double x_scale, y_scale;
  canvas_matrix_t shape;
  canvas_status_t status = compute_transform(scale, &x_scale, &y_scale, &shape);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  unscaled->x_scale = x_scale;
  unscaled->y_scale = y_scale;
  // In 16.16, 1.0 is 65536. The mixed terms change sign, which is what flipping the y axis on both
  // sides does to a matrix.
  GY_Matrix matrix = {saturate(shape.xx * 65536.0), saturate(-shape.xy * 65536.0), saturate(-shape.yx * 65536.0),
                      saturate(shape.yy * 65536.0)};
  // Compares the converted integers, so a shape that differs from identity by less than 16.16 can
  // hold counts as no shape.
  unscaled->have_shape = matrix.xx != 0x10000 || matrix.yx != 0 || matrix.xy != 0 || matrix.yy != 0x10000;
  unscaled->current_shape = shape;
  unscaled->current_shape_matrix = matrix;
  GY_Face *face = unscaled->face;
  GY_Set_Transform(face, &matrix, nullptr);
  if (face->face_flags & GY_FACE_FLAG_SCALABLE) {
    // 26.6 counts 64ths, and adding .5 rounds a positive size to the nearest: 12.3 gives 787.2,
    // then 787.7, stored as 787.
    if (GY_Set_Char_Size(face, saturate(x_scale * 64.0 + .5), saturate(y_scale * 64.0 + .5), 0, 0) != 0)
      return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return CANVAS_STATUS_SUCCESS;
  }
  // A bitmap-only face: the strike nearest in height, the later of two as near.
  if (face->num_fixed_sizes <= 0 || face->available_sizes == nullptr)
    return _canvas_error(CANVAS_STATUS_FILE_NOT_FOUND);
  int best = 0;
  double best_distance = INFINITY;
  for (int i = 0; i < face->num_fixed_sizes; i++) {
    double distance = std::fabs(face->available_sizes[i].y_ppem / 64.0 - y_scale);
    // The <= is what lets a later strike win a tie. For a height of 12, strikes with y_ppem 640
    // and 896 are 10 and 14 high, both 2 away, and the second one is taken.
    if (distance <= best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  const GY_Bitmap_Size &size = face->available_sizes[best];
  // The strike's own size is tried first, then its pixel dimensions; it is an error only if both
  // are refused.
  if (GY_Set_Char_Size(face, size.x_ppem, size.y_ppem, 0, 0) != 0 &&
      GY_Set_Pixel_Sizes(face, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)) != 0)
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  return CANVAS_STATUS_SUCCESS;
}

// ---- options ----

namespace {

// Gives the fallback for a value that is missing and also for one that cannot be read as a
// boolean.
bool pattern_bool(TfPattern *pattern, const char *object, bool absent) {
  TfBool value;
  return TfPatternGetBool(pattern, object, 0, &value) == TfResultMatch ? value != 0 : absent;
}

int pattern_int(TfPattern *pattern, const char *object, int absent) {
  int value;
  return TfPatternGetInteger(pattern, object, 0, &value) == TfResultMatch ? value : absent;
}

// Reads a typeface pattern into face options. Without antialiasing, the hint style and subpixel
// order keep their defaults and the embedded bitmap setting has no effect.
void options_from_pattern(TfPattern *pattern, canvas_gy_options_t *out) {
  *out = {};
  bool bitmap = pattern_bool(pattern, TF_EMBEDDED_BITMAP, false);
  if (!pattern_bool(pattern, TF_ANTIALIAS, true)) {
    out->base.antialias = CANVAS_ANTIALIAS_NONE;
  } else {
    bool hinting = pattern_bool(pattern, TF_HINTING, true);
    switch (pattern_int(pattern, TF_RGBA, TF_RGBA_UNKNOWN)) {
      case TF_RGBA_RGB: out->base.subpixel_order = CANVAS_SUBPIXEL_ORDER_RGB; break;
      case TF_RGBA_BGR: out->base.subpixel_order = CANVAS_SUBPIXEL_ORDER_BGR; break;
      case TF_RGBA_VRGB: out->base.subpixel_order = CANVAS_SUBPIXEL_ORDER_VRGB; break;
      case TF_RGBA_VBGR: out->base.subpixel_order = CANVAS_SUBPIXEL_ORDER_VBGR; break;
      default: break;
    }
    // A known subpixel order is what selects subpixel antialiasing; unknown or none leaves the
    // default.
    if (out->base.subpixel_order != CANVAS_SUBPIXEL_ORDER_DEFAULT) out->base.antialias = CANVAS_ANTIALIAS_SUBPIXEL;
    int hintstyle = pattern_int(pattern, TF_HINT_STYLE, TF_HINT_FULL);
    if (!hinting || hintstyle == TF_HINT_NONE) {
      out->base.hint_style = CANVAS_HINT_STYLE_NONE;
      // Without hinting, embedded bitmaps are turned off even if the pattern asks for them.
      bitmap = false;
    } else {
      out->base.hint_style = hintstyle == TF_HINT_SLIGHT ? CANVAS_HINT_STYLE_SLIGHT
                             : hintstyle == TF_HINT_FULL ? CANVAS_HINT_STYLE_FULL
                                                         : CANVAS_HINT_STYLE_MEDIUM;
    }
    if (!bitmap) out->load_flags |= CANVAS_GY_LOAD_NO_BITMAP;
  }
  if (pattern_bool(pattern, TF_AUTOHINT, false)) out->load_flags |= CANVAS_GY_LOAD_FORCE_AUTOHINT;
  if (pattern_bool(pattern, TF_VERTICAL_LAYOUT, false)) out->load_flags |= CANVAS_GY_LOAD_VERTICAL_LAYOUT;
  if (pattern_bool(pattern, TF_EMBOLDEN, false)) out->extra_flags |= CANVAS_GY_OPTIONS_EMBOLDEN;
}

// True only when the pattern has no such entry at all.
bool absent(TfPattern *pattern, const char *object) {
  TfValue value;
  return TfPatternGet(pattern, object, 0, &value) == TfResultNoMatch;
}

// Adds the caller's options to a pattern only where it has no value yet, so what the pattern
// already says wins. Options left at their default add nothing. After a failed add, the pattern
// keeps the entries made so far.
canvas_status_t substitute(const canvas_font_options_t *options, TfPattern *pattern) {
  const canvas_antialias_t antialias = _canvas_font_options_antialias(options);
  if (antialias != CANVAS_ANTIALIAS_DEFAULT) {
    if (absent(pattern, TF_ANTIALIAS)) {
      if (!TfPatternAddBool(pattern, TF_ANTIALIAS, antialias != CANVAS_ANTIALIAS_NONE))
        return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      // Gray or no antialiasing rules out a subpixel order, so an order already present is
      // replaced by none. This happens only when the antialias entry was itself added here.
      if (antialias != CANVAS_ANTIALIAS_SUBPIXEL) {
        TfPatternDel(pattern, TF_RGBA);
        if (!TfPatternAddInteger(pattern, TF_RGBA, TF_RGBA_NONE)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
      }
    }
    if (absent(pattern, TF_RGBA)) {
      int rgba = TF_RGBA_NONE;
      if (antialias == CANVAS_ANTIALIAS_SUBPIXEL) {
        switch (_canvas_font_options_subpixel_order(options)) {
          case CANVAS_SUBPIXEL_ORDER_BGR: rgba = TF_RGBA_BGR; break;
          case CANVAS_SUBPIXEL_ORDER_VRGB: rgba = TF_RGBA_VRGB; break;
          case CANVAS_SUBPIXEL_ORDER_VBGR: rgba = TF_RGBA_VBGR; break;
          default: rgba = TF_RGBA_RGB; break;
        }
      }
      if (!TfPatternAddInteger(pattern, TF_RGBA, rgba)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    }
  }
  const canvas_hint_style_t hint_style = _canvas_font_options_hint_style(options);
  if (hint_style != CANVAS_HINT_STYLE_DEFAULT) {
    if (absent(pattern, TF_HINTING) && !TfPatternAddBool(pattern, TF_HINTING, hint_style != CANVAS_HINT_STYLE_NONE))
      return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    if (absent(pattern, TF_HINT_STYLE)) {
      int style = hint_style == CANVAS_HINT_STYLE_NONE     ? TF_HINT_NONE
                  : hint_style == CANVAS_HINT_STYLE_SLIGHT ? TF_HINT_SLIGHT
                  : hint_style == CANVAS_HINT_STYLE_MEDIUM ? TF_HINT_MEDIUM
                                                           : TF_HINT_FULL;
      if (!TfPatternAddInteger(pattern, TF_HINT_STYLE, style)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
    }
  }
  return CANVAS_STATUS_SUCCESS;
}

// The caller's options over the face's, and the engine load flags they come to.
void merge_options(const canvas_gy_options_t &face, const canvas_font_options_t *caller, canvas_gy_options_t *out) {
  out->base = *caller;
  out->base.antialias = _canvas_font_options_antialias(caller);
  out->base.subpixel_order = _canvas_font_options_subpixel_order(caller);
  out->base.hint_style = _canvas_font_options_hint_style(caller);
  out->base.hint_metrics = _canvas_font_options_hint_metrics(caller);
  // No antialiasing on either side wins over everything else, and the subpixel order loses its
  // meaning with it.
  if (face.base.antialias == CANVAS_ANTIALIAS_NONE || out->base.antialias == CANVAS_ANTIALIAS_NONE) {
    out->base.antialias = CANVAS_ANTIALIAS_NONE;
    out->base.subpixel_order = CANVAS_SUBPIXEL_ORDER_DEFAULT;
  }
  // A face that asks for subpixel rendering raises gray or default to subpixel, with the face's
  // own order. An antialias of none, settled just above, is not affected.
  if (face.base.antialias == CANVAS_ANTIALIAS_SUBPIXEL &&
      (out->base.antialias == CANVAS_ANTIALIAS_GRAY || out->base.antialias == CANVAS_ANTIALIAS_DEFAULT)) {
    out->base.antialias = CANVAS_ANTIALIAS_SUBPIXEL;
    out->base.subpixel_order = face.base.subpixel_order;
  }
  // A face without hinting, through its style or its load flag, forces none. Otherwise the face's
  // style only fills in for a caller who left it at default.
  int face_hint = face.base.hint_style;
  if (face.load_flags & CANVAS_GY_LOAD_NO_HINTING) face_hint = CANVAS_HINT_STYLE_NONE;
  if (out->base.hint_style == CANVAS_HINT_STYLE_DEFAULT) out->base.hint_style = face_hint;
  if (face_hint == CANVAS_HINT_STYLE_NONE) out->base.hint_style = CANVAS_HINT_STYLE_NONE;

  // The face's own target bits are cleared, since the target is worked out again from the merged
  // options. For example, a subpixel BGR face with full hinting and a caller with defaults ends in
  // the LCD target.
  int flags = face.load_flags & ~CANVAS_GY_LOAD_TARGET_MASK;
  int target = CANVAS_GY_LOAD_TARGET_NORMAL;
  if (out->base.antialias == CANVAS_ANTIALIAS_NONE) {
    if (out->base.hint_style == CANVAS_HINT_STYLE_NONE) flags |= CANVAS_GY_LOAD_NO_HINTING;
    else target = CANVAS_GY_LOAD_TARGET_MONO;
    // Set with or without hinting; the MONO target comes on top only when there is hinting.
    flags |= CANVAS_GY_LOAD_MONOCHROME;
  } else {
    switch (out->base.hint_style) {
      case CANVAS_HINT_STYLE_NONE: flags |= CANVAS_GY_LOAD_NO_HINTING; break;
      case CANVAS_HINT_STYLE_SLIGHT: target = CANVAS_GY_LOAD_TARGET_LIGHT; break;
      case CANVAS_HINT_STYLE_MEDIUM: break;
      default:
        if (out->base.antialias == CANVAS_ANTIALIAS_SUBPIXEL) {
          switch (out->base.subpixel_order) {
            case CANVAS_SUBPIXEL_ORDER_VRGB:
            case CANVAS_SUBPIXEL_ORDER_VBGR: target = CANVAS_GY_LOAD_TARGET_LCD_V; break;
            default: target = CANVAS_GY_LOAD_TARGET_LCD; break;
          }
        }
        break;
    }
  }
  out->load_flags = flags | target;
  out->extra_flags = face.extra_flags;
  // Metrics are hinted unless the caller turned that off, so a default counts as on.
  if (out->base.hint_metrics != CANVAS_HINT_METRICS_OFF) out->extra_flags |= CANVAS_GY_OPTIONS_HINT_METRICS;
}

}  // namespace

extern "C" canvas_status_t canvas_gy_font_options_substitute(const canvas_font_options_t *options, TfPattern *pattern) {
  canvas_status_t status = canvas_font_options_status(const_cast<canvas_font_options_t *>(options));
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return substitute(options, pattern);
}

// ---- faces ----

namespace {

void face_destroy(void *abstract_face);
canvas_status_t face_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                        const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                        canvas_scaled_font_t **out);

const canvas_font_face_backend_t gy_face_backend = {CANVAS_FONT_TYPE_GY, face_destroy, nullptr,
                                                    face_scaled_font_create};

bool same_options(const canvas_gy_options_t &a, const canvas_gy_options_t &b) {
  return a.load_flags == b.load_flags && a.extra_flags == b.extra_flags && canvas_font_options_equal(&a.base, &b.base);
}

// Takes a reference only on a face that is still alive: one whose count reached 0 is being destroyed.
bool reference_if_alive(canvas_font_face_t *face) {
  // A plain increment could lift a count from 0 to 1 after destruction has begun. The exchange
  // succeeds only if the count is still n; if not, n is reloaded and checked against 0 again.
  std::atomic_ref<int> count(face->ref_count);
  int n = count.load(std::memory_order_relaxed);
  while (n > 0)
    if (count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return true;
  return false;
}

// Returns the face for this font and these options, shared with earlier callers if one is alive.
// The font's mutex guards the list, and the whole search and insert runs under it, so two threads
// cannot add equal faces.
canvas_font_face_t *face_create(canvas_gy_unscaled_font_t *unscaled, const canvas_gy_options_t &options) {
  _canvas_mutex_lock(&unscaled->mutex);
  for (canvas_gy_font_face_t **link = &unscaled->faces; *link != nullptr; link = &(*link)->next) {
    canvas_gy_font_face_t *face = *link;
    if (!same_options(face->gy_options, options)) continue;
    // A face in error or on its way out may still be in the list; it is passed over and a new one
    // made.
    if (canvas_font_face_status(&face->base) == CANVAS_STATUS_SUCCESS && reference_if_alive(&face->base)) {
      _canvas_mutex_unlock(&unscaled->mutex);
      return &face->base;
    }
  }
  auto *face = static_cast<canvas_gy_font_face_t *>(std::calloc(1, sizeof(canvas_gy_font_face_t)));
  if (face == nullptr) {
    _canvas_mutex_unlock(&unscaled->mutex);
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  face->unscaled = unscaled;
  // The face holds its own reference on the unscaled font, so callers drop theirs after this
  // returns.
  _canvas_unscaled_font_reference(&unscaled->base);
  face->gy_options = options;
  face->next = unscaled->faces;
  unscaled->faces = face;
  _canvas_font_face_init(&face->base, &gy_face_backend);
  _canvas_mutex_unlock(&unscaled->mutex);
  return &face->base;
}

// Until this takes the mutex and unlinks the face, face_create can still meet it in the list with
// a count of 0, which is why that side tests for life.
void face_destroy(void *abstract_face) {
  auto *face = static_cast<canvas_gy_font_face_t *>(abstract_face);
  canvas_gy_unscaled_font_t *unscaled = face->unscaled;
  _canvas_mutex_lock(&unscaled->mutex);
  for (canvas_gy_font_face_t **link = &unscaled->faces; *link != nullptr; link = &(*link)->next) {
    if (*link == face) {
      *link = face->next;
      break;
    }
  }
  _canvas_mutex_unlock(&unscaled->mutex);
  // Comes after the unlock, because giving up the last reference destroys this very mutex.
  _canvas_unscaled_font_destroy(&unscaled->base);
}

// Checks that the font can be read at all, so that a missing file is known when the face is made.
canvas_status_t check_readable(canvas_gy_unscaled_font_t *unscaled) {
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if (_canvas_gy_unscaled_font_lock_face(unscaled, &status) == nullptr) return status;
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  return CANVAS_STATUS_SUCCESS;
}

// A face embedded in the pattern takes precedence over a file name and index. The result carries a
// reference for the caller.
canvas_gy_unscaled_font_t *unscaled_for_pattern(TfPattern *pattern) {
  GY_Face *face = nullptr;
  if (TfPatternGetGYFace(pattern, TF_GYFACE, 0, &face) == TfResultMatch && face != nullptr)
    return unscaled_create(true, nullptr, 0, face);
  const char *file;
  int id;
  if (TfPatternGetString(pattern, TF_FILE, 0, &file) != TfResultMatch ||
      TfPatternGetInteger(pattern, TF_INDEX, 0, &id) != TfResultMatch)
    return nullptr;
  return unscaled_create(false, file, id, nullptr);
}

}  // namespace

extern "C" canvas_font_face_t *canvas_gy_font_face_create_for_pattern(TfPattern *pattern) {
  if (pattern == nullptr) {
    _canvas_error(CANVAS_STATUS_NULL_POINTER);
    return &_canvas_font_face_null_pointer.base;
  }
  canvas_gy_unscaled_font_t *unscaled = unscaled_for_pattern(pattern);
  if (unscaled == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  canvas_status_t status = check_readable(unscaled);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_unscaled_font_destroy(&unscaled->base);
    // Running out of memory is kept apart from a font that cannot be read, since each has its own
    // static face.
    return status == CANVAS_STATUS_NO_MEMORY ? &_canvas_font_face_nil.base : &font_face_file_not_found.base;
  }
  canvas_gy_options_t options;
  options_from_pattern(pattern, &options);
  canvas_font_face_t *face = face_create(unscaled, options);
  _canvas_unscaled_font_destroy(&unscaled->base);
  return face;
}

// The caller's face is used as it is and not closed here, so it has to outlive the fonts made from
// it. load_flags become the face's options, but merge_options later replaces their target bits.
extern "C" canvas_font_face_t *canvas_gy_font_face_create_for_gy_face(GY_Face *gy_face, int load_flags) {
  if (gy_face == nullptr) {
    _canvas_error(CANVAS_STATUS_NULL_POINTER);
    return &_canvas_font_face_null_pointer.base;
  }
  canvas_gy_unscaled_font_t *unscaled = unscaled_create(true, nullptr, 0, gy_face);
  if (unscaled == nullptr) return &_canvas_font_face_nil.base;
  canvas_gy_options_t options = {};
  options.load_flags = load_flags;
  canvas_font_face_t *face = face_create(unscaled, options);
  _canvas_unscaled_font_destroy(&unscaled->base);
  return face;
}

// ---- scaled fonts ----

namespace {

// Releases the reference scaled_font_create took. The rest of the font is left to the general
// layer.
void scaled_font_fini(void *abstract_font) {
  _canvas_unscaled_font_destroy(&static_cast<canvas_gy_scaled_font_t *>(abstract_font)->unscaled->base);
}

canvas_status_t scaled_font_create(canvas_gy_unscaled_font_t *unscaled, canvas_font_face_t *font_face,
                                   const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                   const canvas_font_options_t *options, const canvas_gy_options_t &face_options,
                                   canvas_scaled_font_t **out) {
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Held until the metrics are read: setting the size and reading face->size must not be split by
  // another scaled font setting its own size.
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(unscaled, &status);
  if (face == nullptr) return status;
  auto *font = static_cast<canvas_gy_scaled_font_t *>(std::calloc(1, sizeof(canvas_gy_scaled_font_t)));
  if (font == nullptr) {
    _canvas_gy_unscaled_font_unlock_face(unscaled);
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  font->unscaled = unscaled;
  _canvas_unscaled_font_reference(&unscaled->base);
  merge_options(face_options, options, &font->gy_options);
  status = _canvas_scaled_font_init(&font->base, font_face, font_matrix, ctm, options, &_canvas_gy_scaled_font_backend);
  // Records how far construction got, as the cleanup differs: after a successful init the back
  // end's fini drops the unscaled reference, before that it must be dropped by hand.
  const bool initialised = status == CANVAS_STATUS_SUCCESS;
  if (initialised) status = _canvas_gy_unscaled_font_set_scale(unscaled, &font->base.scale);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_font_extents_t fs;
    const bool vertical = font->gy_options.load_flags & CANVAS_GY_LOAD_VERTICAL_LAYOUT;
    // Unhinted metrics come from the design units, independent of size: an ascender of 1536 with
    // 2048 units per em is 0.75. A face without an em size has to use the branch below.
    if (!(font->gy_options.extra_flags & CANVAS_GY_OPTIONS_HINT_METRICS) && face->units_per_EM != 0) {
      const double em = face->units_per_EM;
      fs.ascent = face->ascender / em;
      // The engine's descender is below zero under the baseline, so it is negated: -512 of 2048
      // gives a descent of 0.25.
      fs.descent = -face->descender / em;
      fs.height = face->height / em;
      fs.max_x_advance = vertical ? 0 : face->max_advance_width / em;
      fs.max_y_advance = vertical ? face->max_advance_height / em : 0;
    } else {
      // Hinted metrics are in 26.6 pixels at the current size, so they are divided by 64 and by
      // the scale to get back to font space. An ascender of 576 at size 12 is 9 pixels, then 0.75.
      const double x_factor = unscaled->x_scale != 0 ? 1 / unscaled->x_scale : 0;
      const double y_factor = unscaled->y_scale != 0 ? 1 / unscaled->y_scale : 0;
      const GY_Size_Metrics &m = face->size->metrics;
      fs.ascent = m.ascender / 64.0 * y_factor;
      fs.descent = -m.descender / 64.0 * y_factor;
      fs.height = m.height / 64.0 * y_factor;
      fs.max_x_advance = vertical ? 0 : m.max_advance / 64.0 * x_factor;
      fs.max_y_advance = vertical ? m.max_advance / 64.0 * y_factor : 0;
    }
    status = _canvas_scaled_font_set_metrics(&font->base, &fs);
  }
  _canvas_gy_unscaled_font_unlock_face(unscaled);
  if (status != CANVAS_STATUS_SUCCESS) {
    if (initialised) _canvas_scaled_font_fini(&font->base);  // drops the unscaled reference through the back end's fini
    else _canvas_unscaled_font_destroy(&unscaled->base);
    std::free(font);
    return status;
  }
  *out = &font->base;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t face_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                        const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                        canvas_scaled_font_t **out) {
  auto *face = static_cast<canvas_gy_font_face_t *>(abstract_face);
  return scaled_font_create(face->unscaled, &face->base, font_matrix, ctm, options, face->gy_options, out);
}

// A toy face through typeface matching; a font that nothing matches or that cannot be read is unsupported,
// so the stroke font serves instead.
canvas_status_t create_toy(canvas_toy_font_face_t *toy, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                           const canvas_font_options_t *options, canvas_scaled_font_t **out) {
  canvas_matrix_t scale;
  // Font space goes through the font matrix and then the CTM; typeface only needs the resulting
  // height, for its pixel size.
  canvas_matrix_multiply(&scale, font_matrix, ctm);
  double x_scale, y_scale;
  canvas_status_t status = compute_transform(&scale, &x_scale, &y_scale, nullptr);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  TfPattern *pattern = TfPatternCreate();
  if (pattern == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Indexed by the toy slant, so the order must follow that enumeration: normal, italic, oblique.
  static constexpr int slants[] = {TF_SLANT_ROMAN, TF_SLANT_ITALIC, TF_SLANT_OBLIQUE};
  bool added = TfPatternAddString(pattern, TF_FAMILY, toy->family) &&
               TfPatternAddInteger(pattern, TF_SLANT, slants[toy->slant]) &&
               TfPatternAddInteger(pattern, TF_WEIGHT,
                                   toy->weight == CANVAS_FONT_WEIGHT_BOLD ? TF_WEIGHT_BOLD : TF_WEIGHT_MEDIUM) &&
               TfPatternAddDouble(pattern, TF_PIXEL_SIZE, y_scale);
  if (!added || !TfConfigSubstitute(nullptr, pattern, TfMatchPattern)) status = _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // The place matters: substitute fills in only what is absent, so typeface's configuration goes
  // first and wins, and the general defaults come last and do not hide the caller's options.
  if (status == CANVAS_STATUS_SUCCESS) status = substitute(options, pattern);
  TfPattern *match = nullptr;
  if (status == CANVAS_STATUS_SUCCESS) {
    TfDefaultSubstitute(pattern);
    TfResult result;
    match = TfFontMatch(nullptr, pattern, &result);
    if (match == nullptr)
      status = result == TfResultOutOfMemory ? _canvas_error(CANVAS_STATUS_NO_MEMORY)
                                             : static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED);
  }
  TfPatternDestroy(pattern);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_gy_unscaled_font_t *unscaled = unscaled_for_pattern(match);
  canvas_gy_options_t face_options;
  // Read before the match is destroyed. The unscaled font has its own copy of the file name.
  options_from_pattern(match, &face_options);
  TfPatternDestroy(match);
  if (unscaled == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  status = scaled_font_create(unscaled, &toy->base, font_matrix, ctm, options, face_options, out);
  _canvas_unscaled_font_destroy(&unscaled->base);
  if (status == CANVAS_STATUS_FILE_NOT_FOUND) return static_cast<canvas_status_t>(CANVAS_INT_STATUS_UNSUPPORTED);
  return status;
}

// Returns 0 when the face cannot be opened, the same value as for a character without a glyph; the
// caller gets no error.
unsigned long ucs4_to_index(void *abstract_font, uint32_t ucs4) {
  auto *font = static_cast<canvas_gy_scaled_font_t *>(abstract_font);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(font->unscaled, &status);
  if (face == nullptr) return 0;
  unsigned long index = TfQuilletCharIndex(face, ucs4);
  _canvas_gy_unscaled_font_unlock_face(font->unscaled);
  return index;
}

canvas_int_status_t index_to_ucs4(void *abstract_font, unsigned long index, uint32_t *ucs4) {
  auto *font = static_cast<canvas_gy_scaled_font_t *>(abstract_font);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(font->unscaled, &status);
  if (face == nullptr) return status;
  *ucs4 = 0xFFFFFFFFu;
  uint32_t glyph = 0;
  // There is no reverse table, so the whole character map may be walked. The first code that leads
  // to the glyph wins. If none does, ucs4 stays at 0xFFFFFFFF and the call still succeeds. Glyph 0
  // marks the end of the walk, so index 0 is not found.
  for (uint32_t code = GY_Get_First_Char(face, &glyph); glyph != 0; code = GY_Get_Next_Char(face, code, &glyph)) {
    if (glyph == index) {
      *ucs4 = code;
      break;
    }
  }
  _canvas_gy_unscaled_font_unlock_face(font->unscaled);
  return CANVAS_STATUS_SUCCESS;
}

canvas_int_status_t load_truetype_table(void *abstract_font, unsigned long tag, long offset, unsigned char *buffer,
                                        unsigned long *length) {
  auto *font = static_cast<canvas_gy_scaled_font_t *>(abstract_font);
  if (font->gy_options.load_flags & CANVAS_GY_LOAD_VERTICAL_LAYOUT) return CANVAS_INT_STATUS_UNSUPPORTED;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(font->unscaled, &status);
  if (face == nullptr) return status;
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  // length goes in as the size wanted and comes back as the size the engine reports. The local
  // copy keeps the caller's value unchanged unless the load succeeds.
  unsigned long wanted = *length;
  if ((face->face_flags & GY_FACE_FLAG_SFNT) &&
      GY_Load_Sfnt_Table(face, static_cast<uint32_t>(tag), offset, buffer, &wanted) == 0) {
    *length = wanted;
    result = CANVAS_STATUS_SUCCESS;
  }
  _canvas_gy_unscaled_font_unlock_face(font->unscaled);
  return result;
}

}  // namespace

const canvas_scaled_font_backend_t _canvas_gy_scaled_font_backend = {
    CANVAS_FONT_TYPE_GY,
    nullptr,  // get_implementation
    create_toy,
    scaled_font_fini,
    _canvas_gy_scaled_glyph_init,
    nullptr,  // text_to_glyphs
    ucs4_to_index,
    nullptr,  // show_glyphs
    load_truetype_table,
    index_to_ucs4,
};

// The address of the back end table serves as the type tag; a match is what makes the casts to
// canvas_gy_scaled_font_t valid.
bool _canvas_scaled_font_is_gy(const canvas_scaled_font_t *scaled_font) {
  return scaled_font->backend == &_canvas_gy_scaled_font_backend;
}

// Gives the face at this font's size to an outside caller, or null. Each success must be paired
// with canvas_gy_scaled_font_unlock_face, because until then the raised lock_count keeps the face
// from being closed.
extern "C" GY_Face *canvas_gy_scaled_font_lock_face(canvas_scaled_font_t *scaled_font) {
  if (!_canvas_scaled_font_is_gy(scaled_font) || canvas_scaled_font_get_reference_count(scaled_font) == 0) {
    if (canvas_scaled_font_status(scaled_font) == CANVAS_STATUS_SUCCESS) _canvas_error(CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  if (canvas_scaled_font_status(scaled_font) != CANVAS_STATUS_SUCCESS) return nullptr;
  auto *font = reinterpret_cast<canvas_gy_scaled_font_t *>(scaled_font);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  GY_Face *face = _canvas_gy_unscaled_font_lock_face(font->unscaled, &status);
  if (face == nullptr) {
    _canvas_scaled_font_set_error(scaled_font, status);
    return nullptr;
  }
  // Needed on each lock, since another scaled font over the same face may have left a different
  // size on it.
  status = _canvas_gy_unscaled_font_set_scale(font->unscaled, &scaled_font->scale);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_gy_unscaled_font_unlock_face(font->unscaled);
    _canvas_scaled_font_set_error(scaled_font, status);
    return nullptr;
  }
  // The count keeps the face open; the mutex goes, the caller serialises its own use.
  _canvas_mutex_unlock(&font->unscaled->mutex);
  return face;
}

extern "C" void canvas_gy_scaled_font_unlock_face(canvas_scaled_font_t *scaled_font) {
  if (!_canvas_scaled_font_is_gy(scaled_font) || canvas_scaled_font_get_reference_count(scaled_font) == 0) {
    if (canvas_scaled_font_status(scaled_font) == CANVAS_STATUS_SUCCESS) _canvas_error(CANVAS_STATUS_WRONG_FONT_TYPE);
    return;
  }
  if (canvas_scaled_font_status(scaled_font) != CANVAS_STATUS_SUCCESS) return;
  auto *font = reinterpret_cast<canvas_gy_scaled_font_t *>(scaled_font);
  // The lock call let go of the mutex but kept the count. It is taken again here because
  // unlock_face lowers the count and then releases the mutex.
  _canvas_mutex_lock(&font->unscaled->mutex);
  _canvas_gy_unscaled_font_unlock_face(font->unscaled);
}

// For use when no fonts remain. unscaled_map is set back to null, so a later lock_map starts
// afresh with a new table and library.
void _canvas_gy_font_reset_static_data() {
  _canvas_mutex_lock(&_canvas_gy_unscaled_font_map_mutex);
  unscaled_font_map_t *map = unscaled_map;
  if (map != nullptr) {
    // Every font must be gone by now: the map is empty, no face is open.
    assert(map->num_open_faces == 0);
    _canvas_hash_table_destroy(map->hash_table);
    GY_Done_Quillet(map->library);
    std::free(map);
    unscaled_map = nullptr;
  }
  unlock_map();
}
