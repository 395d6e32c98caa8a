// The glyph cache of each scaled font (256 glyphs, each made part by part when asked for) and the text
// operations on it: text to glyphs, extents, glyph outlines and drawing glyph masks onto surfaces.
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clip.h"
#include "font.h"
#include "surface_draw.h"
#include "utf8.h"

namespace {

canvas_status_t load_status(const canvas_scaled_font_t *font) {
  // The status getter takes a non-const font, so the const is cast away here; that lets functions
  // holding a const font check its status too.
  return canvas_scaled_font_status(const_cast<canvas_scaled_font_t *>(font));
}

// Each part the glyph lacks among those asked for.
int missing_parts(const canvas_scaled_glyph_t *glyph, int info) {
  // Metrics are not looked at, so a request for metrics alone gives 0. A glyph that has its path
  // but no surface, asked for both, gives just the surface bit.
  int missing = 0;
  if ((info & CANVAS_SCALED_GLYPH_INFO_SURFACE) && glyph->surface == nullptr)
    missing |= CANVAS_SCALED_GLYPH_INFO_SURFACE;
  if ((info & CANVAS_SCALED_GLYPH_INFO_PATH) && glyph->path == nullptr) missing |= CANVAS_SCALED_GLYPH_INFO_PATH;
  if ((info & CANVAS_SCALED_GLYPH_INFO_META_SURFACE) && glyph->meta_surface == nullptr)
    missing |= CANVAS_SCALED_GLYPH_INFO_META_SURFACE;
  return missing;
}

}  // namespace

bool _canvas_scaled_glyph_keys_equal(const void *a, const void *b) {
  // The full index is compared, not the hash: the hash keeps 32 bits of an unsigned long, so two
  // indices can share one where unsigned long is 64 bits wide.
  return static_cast<const canvas_scaled_glyph_t *>(a)->index == static_cast<const canvas_scaled_glyph_t *>(b)->index;
}

// Given to the cache as its entry destructor, and called directly by the lookup for a glyph that
// never got into the cache. In that second case some parts may not have been made, hence the null
// test before each release.
void _canvas_scaled_glyph_destroy(void *abstract_glyph) {
  auto *glyph = static_cast<canvas_scaled_glyph_t *>(abstract_glyph);
  canvas_scaled_font_t *font = glyph->scaled_font;
  // The backend's hook runs first, while the surface, path and meta surface are still there for it
  // to look at. It is optional, as is the backend itself.
  if (font->surface_backend != nullptr && font->surface_backend->scaled_glyph_fini != nullptr)
    font->surface_backend->scaled_glyph_fini(glyph, font);
  if (glyph->surface != nullptr) canvas_surface_destroy(&glyph->surface->base);
  if (glyph->path != nullptr) _canvas_path_fixed_destroy(glyph->path);
  if (glyph->meta_surface != nullptr) canvas_surface_destroy(glyph->meta_surface);
  std::free(glyph);
}

// Takes the font's mutex and keeps it until the matching thaw, so each way out of a function that
// has called this must pass through the thaw. Glyph pointers from the lookup are to be used
// between the two calls. The font must be free of errors: check its status first, as the callers
// here do.
void _canvas_scaled_font_freeze_cache(canvas_scaled_font_t *scaled_font) {
  assert(load_status(scaled_font) == CANVAS_STATUS_SUCCESS);
  _canvas_mutex_lock(&scaled_font->mutex);
  _canvas_cache_freeze(scaled_font->glyphs);
}

void _canvas_scaled_font_thaw_cache(canvas_scaled_font_t *scaled_font) {
  // The reverse order of the freeze: the cache is thawed while the mutex is still held, so no
  // other thread can get at it halfway.
  _canvas_cache_thaw(scaled_font->glyphs);
  _canvas_mutex_unlock(&scaled_font->mutex);
}

// Swaps in an empty cache, which destroys each cached glyph together with its parts. Glyph
// pointers kept from before the call are dead afterwards.
canvas_status_t _canvas_scaled_font_reset_cache(canvas_scaled_font_t *scaled_font) {
  // Made before the lock is taken and before the old cache goes, so running out of memory leaves
  // the font with the glyphs it had.
  canvas_cache_t *fresh = _canvas_cache_create(_canvas_scaled_glyph_keys_equal, _canvas_scaled_glyph_destroy,
                                               CANVAS_SCALED_FONT_GLYPH_CACHE_SIZE);
  if (fresh == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  _canvas_mutex_lock(&scaled_font->mutex);
  _canvas_cache_destroy(scaled_font->glyphs);
  scaled_font->glyphs = fresh;
  _canvas_mutex_unlock(&scaled_font->mutex);
  return CANVAS_STATUS_SUCCESS;
}

// Finds the glyph in the cache or creates it, then has the backend make whichever requested parts
// are absent. The cache must be frozen by the caller. The glyph handed out belongs to the cache
// and must not be freed. On any failure glyph_out is null, and CANVAS_INT_STATUS_UNSUPPORTED means
// that the backend can't supply a part, which a caller may answer by asking for another one.
canvas_int_status_t _canvas_scaled_glyph_lookup(canvas_scaled_font_t *scaled_font, unsigned long index, int info,
                                                canvas_scaled_glyph_t **glyph_out) {
  *glyph_out = nullptr;
  canvas_status_t font_status = load_status(scaled_font);
  if (font_status != CANVAS_STATUS_SUCCESS) return font_status;
  assert(scaled_font->glyphs->freeze_count > 0);
  // Metrics are part of each request, so a glyph is created with them whatever else was wanted,
  // and later users of a cached glyph needn't test for them.
  info |= CANVAS_SCALED_GLYPH_INFO_METRICS;

  // A search key on the stack: just the hash and the index are filled in, the index being the
  // field that the equality function reads. It is never inserted.
  canvas_scaled_glyph_t key;
  key.cache_entry.hash = static_cast<uint32_t>(index);
  key.index = index;
  canvas_cache_entry_t *entry = nullptr;
  canvas_scaled_glyph_t *glyph = nullptr;
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  if (_canvas_cache_lookup(scaled_font->glyphs, &key.cache_entry, &entry)) {
    // The cast from entry to glyph relies on cache_entry being at the very start of the glyph
    // structure.
    glyph = reinterpret_cast<canvas_scaled_glyph_t *>(entry);
  } else {
    // Zeroed memory matters: the null part pointers tell missing_parts what is still to be made
    // and tell the destructor what there is to release.
    glyph = static_cast<canvas_scaled_glyph_t *>(std::calloc(1, sizeof(canvas_scaled_glyph_t)));
    if (glyph == nullptr) return _canvas_scaled_font_set_error(scaled_font, _canvas_error(CANVAS_STATUS_NO_MEMORY));
    glyph->cache_entry.hash = key.cache_entry.hash;
    // Each glyph counts as one unit, so the size given when the cache was created is a number of
    // glyphs, not bytes.
    glyph->cache_entry.size = 1;
    glyph->index = index;
    glyph->scaled_font = scaled_font;
    status = scaled_font->backend->scaled_glyph_init(scaled_font, glyph, info);
    // Inserted after the backend has succeeded, so a half-made glyph can't be found by a later
    // lookup.
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_cache_insert(scaled_font->glyphs, &glyph->cache_entry);
    if (status != CANVAS_STATUS_SUCCESS) {
      // The cache doesn't own the glyph at this point, so it is destroyed by hand. Unsupported is
      // returned without marking the font as failed: _canvas_scaled_font_glyph_path goes on from
      // there to ask for the mask instead of the outline.
      _canvas_scaled_glyph_destroy(glyph);
      return status == CANVAS_INT_STATUS_UNSUPPORTED
                 ? status
                 : _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(status));
    }
  }
  // Serves both a cached glyph that was made for a smaller request and a new one whose backend
  // reported success but left a part out. For example, a glyph first measured for its advance has
  // no surface until something draws it.
  int missing = missing_parts(glyph, info);
  if (missing != 0) {
    // Just the absent parts are requested. If this fails, the glyph stays in the cache with the
    // parts it already had.
    status = scaled_font->backend->scaled_glyph_init(scaled_font, glyph, missing);
    if (status != CANVAS_STATUS_SUCCESS)
      return status == CANVAS_INT_STATUS_UNSUPPORTED
                 ? status
                 : _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(status));
    // Success from the backend is not enough: a part that is still null after this second request
    // is reported as unsupported, so callers can use the requested pointer without testing it.
    if (missing_parts(glyph, info) != 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  *glyph_out = glyph;
  return CANVAS_STATUS_SUCCESS;
}

// Turns font-space extents into two sets of numbers: metrics, through font_matrix, for text
// layout, and bbox with the whole-pixel advances, through scale, for device pixels. All four
// corners are transformed and the smallest upright box around them is kept, because a rotation or
// flip can make any corner the extreme one. With y_bearing -0.7, height 0.7 and a matrix scaling y
// by -10, the corners land at 7 and 0, so the new y_bearing is 0 and the height 7.
void _canvas_scaled_glyph_set_metrics(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *scaled_font,
                                      const canvas_text_extents_t *fs) {
  bool first = true;
  double ux1 = 0, uy1 = 0, ux2 = 0, uy2 = 0, dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
  for (int i = 0; i < 2; i++) {
    for (int j = 0; j < 2; j++) {
      double x = fs->x_bearing + fs->width * i, y = fs->y_bearing + fs->height * j;
      double ux = x, uy = y, dx = x, dy = y;
      canvas_matrix_transform_point(&scaled_font->font_matrix, &ux, &uy);
      // Transformed as a distance, so a translation in scale is left out: bbox is relative to the
      // glyph's origin, and the glyph's position is added when it is used.
      canvas_matrix_transform_distance(&scaled_font->scale, &dx, &dy);
      // The first corner seeds the box. Starting from the zeros instead would stretch the box of a
      // glyph lying away from the origin back to the origin.
      if (first) {
        ux1 = ux2 = ux;
        uy1 = uy2 = uy;
        dx1 = dx2 = dx;
        dy1 = dy2 = dy;
        first = false;
      } else {
        ux1 = std::fmin(ux1, ux), ux2 = std::fmax(ux2, ux), uy1 = std::fmin(uy1, uy), uy2 = std::fmax(uy2, uy);
        dx1 = std::fmin(dx1, dx), dx2 = std::fmax(dx2, dx), dy1 = std::fmin(dy1, dy), dy2 = std::fmax(dy2, dy);
      }
    }
  }
  glyph->metrics.x_bearing = ux1;
  glyph->metrics.y_bearing = uy1;
  glyph->metrics.width = ux2 - ux1;
  glyph->metrics.height = uy2 - uy1;
  double ax = fs->x_advance, ay = fs->y_advance;
  canvas_matrix_transform_distance(&scaled_font->font_matrix, &ax, &ay);
  glyph->metrics.x_advance = ax;
  glyph->metrics.y_advance = ay;
  glyph->bbox.p1 = {_canvas_fixed_from_double(dx1), _canvas_fixed_from_double(dy1)};
  glyph->bbox.p2 = {_canvas_fixed_from_double(dx2), _canvas_fixed_from_double(dy2)};
  double device_ax = fs->x_advance, device_ay = fs->y_advance;
  canvas_matrix_transform_distance(&scaled_font->scale, &device_ax, &device_ay);
  // These advances are rounded to whole pixels, while metrics.x_advance and y_advance keep their
  // fractions. An advance of 0.56 at a scale of 12 is 6.72 and is stored as 7.
  glyph->x_advance = _canvas_lround(device_ax);
  glyph->y_advance = _canvas_lround(device_ay);
}

// The glyph takes over the surface it is given and releases it on replacement or in
// _canvas_scaled_glyph_destroy, so the caller must not destroy it afterwards. Null just drops the
// current one.
void _canvas_scaled_glyph_set_surface(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *,
                                      canvas_image_surface_t *surface) {
  if (glyph->surface != nullptr) canvas_surface_destroy(&glyph->surface->base);
  glyph->surface = surface;
}

// Ownership passes to the glyph in the same way; the path is later read by
// _canvas_scaled_font_glyph_path, which copies its points and leaves it in place.
void _canvas_scaled_glyph_set_path(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *, canvas_path_fixed_t *path) {
  if (glyph->path != nullptr) _canvas_path_fixed_destroy(glyph->path);
  glyph->path = path;
}

void _canvas_scaled_glyph_set_meta_surface(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *,
                                           canvas_surface_t *meta_surface) {
  if (glyph->meta_surface != nullptr) canvas_surface_destroy(glyph->meta_surface);
  glyph->meta_surface = meta_surface;
}

// ---- text to glyphs and extents ----

extern "C" canvas_status_t canvas_scaled_font_text_to_glyphs(canvas_scaled_font_t *scaled_font, double x, double y,
                                                             const char *utf8, int utf8_len, canvas_glyph_t **glyphs,
                                                             int *num_glyphs, canvas_text_cluster_t **clusters,
                                                             int *num_clusters,
                                                             canvas_text_cluster_flags_t *cluster_flags) {
  // On entry *glyphs and *clusters may be arrays of the caller's, with *num_glyphs and
  // *num_clusters giving their room. On success they may point to newly allocated arrays instead,
  // which the caller tells by comparing pointers and must free. On failure the caller's own
  // pointers are back and the counts are 0.
  canvas_status_t status = load_status(scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const bool want_clusters = clusters != nullptr;
  // Used for bad arguments and bad text. The counts are tested for null because a null count can
  // be the very reason for failing. The font itself is not put into an error state by these.
  auto fail_early = [&](canvas_status_t s) {
    if (num_glyphs != nullptr) *num_glyphs = 0;
    if (want_clusters && num_clusters != nullptr) *num_clusters = 0;
    return _canvas_error(s);
  };
  if (glyphs == nullptr || num_glyphs == nullptr) return fail_early(CANVAS_STATUS_NULL_POINTER);
  // Null text with length -1 or 0 counts as empty text and succeeds with no glyphs; null text with
  // any other length is an error.
  if (utf8 == nullptr && utf8_len == -1) utf8_len = 0;
  if (utf8 == nullptr && utf8_len != 0) return fail_early(CANVAS_STATUS_NULL_POINTER);
  if (want_clusters && (num_clusters == nullptr || cluster_flags == nullptr))
    return fail_early(CANVAS_STATUS_NULL_POINTER);
  if (utf8_len == -1) utf8_len = static_cast<int>(std::strlen(utf8));
  // A null array has no room, whatever count came with it. Setting the count to 0 makes the
  // comparisons with num_chars further down allocate an array.
  if (*glyphs == nullptr) *num_glyphs = 0;
  if (want_clusters && *clusters == nullptr) *num_clusters = 0;
  if (cluster_flags != nullptr) *cluster_flags = static_cast<canvas_text_cluster_flags_t>(0);
  // A length of -1 has been replaced by now, so a length that is still negative is a mistake.
  if (utf8_len < 0 || *num_glyphs < 0 || (want_clusters && *num_clusters < 0))
    return fail_early(CANVAS_STATUS_NEGATIVE_COUNT);
  if (utf8_len == 0) {
    *num_glyphs = 0;
    if (want_clusters) *num_clusters = 0;
    return CANVAS_STATUS_SUCCESS;
  }
  int num_chars = 0;
  // Checks the whole text and counts its characters without storing them. The loop further down
  // depends on this check, since it decodes with a function that expects valid text.
  status = _canvas_utf8_to_ucs4(utf8, utf8_len, nullptr, &num_chars);
  if (status != CANVAS_STATUS_SUCCESS) return fail_early(status);

  _canvas_scaled_font_freeze_cache(scaled_font);
  // Kept so that the error path can tell the caller's arrays from ones allocated during this call,
  // and frees just the latter.
  canvas_glyph_t *const caller_glyphs = *glyphs;
  canvas_text_cluster_t *const caller_clusters = want_clusters ? *clusters : nullptr;
  // Starting as unsupported sends a backend without the hook down the same fallback as one whose
  // hook declines the text.
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (scaled_font->backend->text_to_glyphs != nullptr) {
    result = scaled_font->backend->text_to_glyphs(scaled_font, x, y, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                                  num_clusters, cluster_flags);
    // What the backend hands back is checked before anyone indexes with it: negative counts and
    // null arrays become errors, and clusters are validated against the text and the glyph count.
    if (result == CANVAS_STATUS_SUCCESS) {
      if (*num_glyphs < 0) result = _canvas_error(CANVAS_STATUS_NEGATIVE_COUNT);
      else if (*glyphs == nullptr) result = _canvas_error(CANVAS_STATUS_NULL_POINTER);
      else if (want_clusters && *num_clusters < 0) result = _canvas_error(CANVAS_STATUS_NEGATIVE_COUNT);
      else if (want_clusters && *clusters == nullptr) result = _canvas_error(CANVAS_STATUS_NULL_POINTER);
      else if (want_clusters)
        result = _canvas_validate_text_clusters(utf8, utf8_len, *glyphs, *num_glyphs, *clusters, *num_clusters,
                                                *cluster_flags);
    }
  }
  // The fallback maps each character to one glyph and sets them one after another, moving the pen
  // by each glyph's own advance.
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
    result = CANVAS_STATUS_SUCCESS;
    // The caller's array is kept if it is large enough. With room for 85 glyphs, a text of 85
    // characters fits and one of 86 gets a new array.
    if (*num_glyphs < num_chars) {
      *glyphs = canvas_glyph_allocate(num_chars);
      if (*glyphs == nullptr) result = _canvas_error(CANVAS_STATUS_NO_MEMORY);
    }
    *num_glyphs = num_chars;
    if (result == CANVAS_STATUS_SUCCESS && want_clusters) {
      if (*num_clusters < num_chars) {
        *clusters = canvas_text_cluster_allocate(num_chars);
        if (*clusters == nullptr) result = _canvas_error(CANVAS_STATUS_NO_MEMORY);
      }
      *num_clusters = num_chars;
    }
    const char *p = utf8;
    for (int i = 0; result == CANVAS_STATUS_SUCCESS && i < num_chars; i++) {
      uint32_t unicode;
      int bytes = _canvas_utf8_get_char_validated(p, &unicode);
      p += bytes;
      (*glyphs)[i].index = scaled_font->backend->ucs4_to_index(scaled_font, unicode);
      (*glyphs)[i].x = x;
      (*glyphs)[i].y = y;
      // One cluster for each character, spanning its bytes and one glyph: the text "aé" in UTF-8
      // gives {1, 1} and then {2, 1}.
      if (want_clusters) (*clusters)[i] = {bytes, 1};
      canvas_scaled_glyph_t *glyph;
      result = _canvas_scaled_glyph_lookup(scaled_font, (*glyphs)[i].index, CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph);
      if (result == CANVAS_STATUS_SUCCESS) {
        // The unrounded advances are added, so rounding errors don't pile up along the line. Glyph
        // i has its position already; this moves the pen for glyph i + 1.
        x += glyph->metrics.x_advance;
        y += glyph->metrics.y_advance;
      }
    }
  }
  // Both outcomes pass through here, as nothing returns between the freeze and this line.
  _canvas_scaled_font_thaw_cache(scaled_font);
  if (result != CANVAS_STATUS_SUCCESS) {
    *num_glyphs = 0;
    if (*glyphs != caller_glyphs) {
      canvas_glyph_free(*glyphs);
      *glyphs = caller_glyphs;
    }
    if (want_clusters) {
      *num_clusters = 0;
      // Glyphs and clusters are compared separately, as one of them may have been allocated while
      // the other still is the caller's.
      if (*clusters != caller_clusters) {
        canvas_text_cluster_free(*clusters);
        *clusters = caller_clusters;
      }
    }
    // Unsupported is an internal status, so it is turned into a public one before it is recorded
    // on the font and returned.
    if (result == CANVAS_INT_STATUS_UNSUPPORTED) result = CANVAS_STATUS_USER_FONT_ERROR;
    return _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(result));
  }
  return CANVAS_STATUS_SUCCESS;
}

extern "C" void canvas_scaled_font_glyph_extents(canvas_scaled_font_t *scaled_font, const canvas_glyph_t *glyphs,
                                                 int num_glyphs, canvas_text_extents_t *extents) {
  *extents = {};
  // Extents are cleared first, so each early return, and a failed lookup too, leaves them all
  // zero.
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS || num_glyphs == 0) return;
  if (num_glyphs < 0) {
    _canvas_error(CANVAS_STATUS_NEGATIVE_COUNT);
    return;
  }
  if (glyphs == nullptr) {
    _canvas_error(CANVAS_STATUS_NULL_POINTER);
    return;
  }
  _canvas_scaled_font_freeze_cache(scaled_font);
  bool any_ink = false;
  double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  canvas_scaled_glyph_t *glyph = nullptr;
  for (int i = 0; i < num_glyphs; i++) {
    canvas_int_status_t status = _canvas_scaled_glyph_lookup(scaled_font, glyphs[i].index,
                                                             CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph);
    if (status != CANVAS_STATUS_SUCCESS) {
      // The lookup has already recorded other errors on the font; unsupported is the one it leaves
      // to its caller.
      if (status == CANVAS_INT_STATUS_UNSUPPORTED)
        _canvas_scaled_font_set_error(scaled_font, CANVAS_STATUS_USER_FONT_ERROR);
      _canvas_scaled_font_thaw_cache(scaled_font);
      return;
    }
    // A blank glyph such as a space adds no ink to the box. It still counts for the advance if it
    // comes last.
    if (glyph->metrics.width == 0 || glyph->metrics.height == 0) continue;
    double x1 = glyphs[i].x + glyph->metrics.x_bearing, y1 = glyphs[i].y + glyph->metrics.y_bearing;
    double x2 = x1 + glyph->metrics.width, y2 = y1 + glyph->metrics.height;
    if (!any_ink) {
      min_x = x1, min_y = y1, max_x = x2, max_y = y2;
      any_ink = true;
    } else {
      min_x = std::fmin(min_x, x1), min_y = std::fmin(min_y, y1);
      max_x = std::fmax(max_x, x2), max_y = std::fmax(max_y, y2);
    }
  }
  if (any_ink) {
    // Bearings are measured from the first glyph's origin, even if that glyph is blank and the ink
    // starts with a later one.
    extents->x_bearing = min_x - glyphs[0].x;
    extents->y_bearing = min_y - glyphs[0].y;
    extents->width = max_x - min_x;
    extents->height = max_y - min_y;
  }
  // The count is above 0 here, so the loop has run and glyph still points to the last glyph looked
  // up. It belongs to the cache, so it is read before the thaw.
  const canvas_glyph_t &last = glyphs[num_glyphs - 1];
  // The distance from the first origin to the pen after the last glyph. Glyphs at x 10 and 18, the
  // last with an advance of 6, give 18 + 6 - 10 = 14.
  extents->x_advance = last.x + glyph->metrics.x_advance - glyphs[0].x;
  extents->y_advance = last.y + glyph->metrics.y_advance - glyphs[0].y;
  _canvas_scaled_font_thaw_cache(scaled_font);
}

extern "C" void canvas_scaled_font_text_extents(canvas_scaled_font_t *scaled_font, const char *utf8,
                                                canvas_text_extents_t *extents) {
  *extents = {};
  if (load_status(scaled_font) != CANVAS_STATUS_SUCCESS || utf8 == nullptr) return;
  // Short texts are measured without a heap allocation; a longer one makes
  // canvas_scaled_font_text_to_glyphs allocate its own array.
  constexpr int stack_glyphs = 85;
  canvas_glyph_t stack[stack_glyphs];
  canvas_glyph_t *glyphs = stack;
  int num_glyphs = stack_glyphs;
  canvas_status_t status = canvas_scaled_font_text_to_glyphs(scaled_font, 0, 0, utf8, -1, &glyphs, &num_glyphs, nullptr,
                                                             nullptr, nullptr);
  if (status == CANVAS_STATUS_SUCCESS) canvas_scaled_font_glyph_extents(scaled_font, glyphs, num_glyphs, extents);
  // This test also holds after a failure, because the conversion then puts the pointer to the
  // stack array back.
  if (glyphs != stack) canvas_glyph_free(glyphs);
}

// Finds the whole-pixel box covering the glyphs' boxes at their rounded positions. On error
// extents is left unwritten, so callers must look at the status first.
canvas_status_t _canvas_scaled_font_glyph_device_extents(canvas_scaled_font_t *scaled_font,
                                                         const canvas_glyph_t *glyphs, int num_glyphs,
                                                         canvas_rectangle_int_t *extents) {
  canvas_status_t status = load_status(scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_scaled_font_freeze_cache(scaled_font);
  // The box starts inside out, so the first glyph sets all four sides, and a call without glyphs
  // ends up empty. The sums are 64-bit, so a far-off position plus a glyph's box can't wrap round.
  int64_t min_x = 0x7FFFFF, min_y = 0x7FFFFF, max_x = -0x800000, max_y = -0x800000;
  for (int i = 0; i < num_glyphs; i++) {
    canvas_scaled_glyph_t *glyph;
    canvas_int_status_t result = _canvas_scaled_glyph_lookup(scaled_font, glyphs[i].index,
                                                             CANVAS_SCALED_GLYPH_INFO_METRICS, &glyph);
    if (result != CANVAS_STATUS_SUCCESS) {
      _canvas_scaled_font_thaw_cache(scaled_font);
      if (result == CANVAS_INT_STATUS_UNSUPPORTED) result = CANVAS_STATUS_USER_FONT_ERROR;
      return _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(result));
    }
    int64_t x = _canvas_lround(glyphs[i].x), y = _canvas_lround(glyphs[i].y);
    // The low sides round down and the high sides up, so partly covered pixels are included. A
    // glyph at x 10.6 with a box from 0.25 to 7.5 is placed at 11 and covers 11 to 19.
    min_x = std::min(min_x, x + _canvas_fixed_integer_floor(glyph->bbox.p1.x));
    min_y = std::min(min_y, y + _canvas_fixed_integer_floor(glyph->bbox.p1.y));
    max_x = std::max(max_x, x + _canvas_fixed_integer_ceil(glyph->bbox.p2.x));
    max_y = std::max(max_y, y + _canvas_fixed_integer_ceil(glyph->bbox.p2.y));
  }
  _canvas_scaled_font_thaw_cache(scaled_font);
  // Kept inside the 16-bit device space that images and clips work in.
  min_x = std::max<int64_t>(min_x, INT16_MIN), min_y = std::max<int64_t>(min_y, INT16_MIN);
  max_x = std::min<int64_t>(max_x, INT16_MAX), max_y = std::min<int64_t>(max_y, INT16_MAX);
  // Glyphs wholly outside the range come out inside out and thus empty: a span of 40000 to 40010
  // has its end cut to 32767, which is below its start.
  if (min_x < max_x && min_y < max_y)
    *extents = {static_cast<int32_t>(min_x), static_cast<int32_t>(min_y), static_cast<uint32_t>(max_x - min_x),
                static_cast<uint32_t>(max_y - min_y)};
  else *extents = {0, 0, 0, 0};
  return CANVAS_STATUS_SUCCESS;
}

// ---- glyph outlines ----

namespace {

// The closure for the four callbacks below: the path being added to, which it doesn't own, and the
// shift for each point in fixed-point units.
struct offset_path_t {
  canvas_path_fixed_t *path;
  canvas_fixed_t dx, dy;
};

// A glyph placed at the edge of the 24.8 range keeps its points there instead of wrapping round.
canvas_fixed_t offset(canvas_fixed_t v, canvas_fixed_t d) {
  // Widened before adding, as the sum of two values near the limit wouldn't fit canvas_fixed_t,
  // and signed overflow is undefined in C++.
  const int64_t sum = int64_t{v} + d;
  return sum > CANVAS_FIXED_MAX   ? CANVAS_FIXED_MAX
         : sum < CANVAS_FIXED_MIN ? CANVAS_FIXED_MIN
                                  : static_cast<canvas_fixed_t>(sum);
}

canvas_status_t offset_move_to(void *closure, const canvas_point_t *p) {
  auto *c = static_cast<offset_path_t *>(closure);
  return _canvas_path_fixed_move_to(c->path, offset(p->x, c->dx), offset(p->y, c->dy));
}

canvas_status_t offset_line_to(void *closure, const canvas_point_t *p) {
  auto *c = static_cast<offset_path_t *>(closure);
  return _canvas_path_fixed_line_to(c->path, offset(p->x, c->dx), offset(p->y, c->dy));
}

// Both control points and the end point get the same shift, so the curve keeps its shape unless a
// point meets the limit.
canvas_status_t offset_curve_to(void *closure, const canvas_point_t *p0, const canvas_point_t *p1,
                                const canvas_point_t *p2) {
  auto *c = static_cast<offset_path_t *>(closure);
  return _canvas_path_fixed_curve_to(c->path, offset(p0->x, c->dx), offset(p0->y, c->dy), offset(p1->x, c->dx),
                                     offset(p1->y, c->dy), offset(p2->x, c->dx), offset(p2->y, c->dy));
}

canvas_status_t offset_close_path(void *closure) {
  return _canvas_path_fixed_close_path(static_cast<offset_path_t *>(closure)->path);
}

}  // namespace

// Builds an outline from a bitmap by adding one closed unit square for each set pixel;
// neighbouring squares are not merged. The new path belongs to the caller, and path_out is written
// on success alone.
canvas_status_t _canvas_scaled_glyph_trace_mask(canvas_image_surface_t *mask, canvas_path_fixed_t **path_out) {
  canvas_path_fixed_t *path = _canvas_path_fixed_create();
  if (path == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // The offsets relate mask pixels to the glyph's origin. With x0 at -1, pixel column 0 becomes
  // the square from 1 to 2.
  const double xoff = mask->base.device_transform.x0, yoff = mask->base.device_transform.y0;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  for (int y = 0; status == CANVAS_STATUS_SUCCESS && y < mask->height; y++) {
    const unsigned char *row = mask->data + static_cast<ptrdiff_t>(y) * mask->stride;
    for (int x = 0; status == CANVAS_STATUS_SUCCESS && x < mask->width; x++) {
      bool set = false;
      switch (mask->format) {
        // Each 32-bit word holds 32 pixels, lowest bit first: pixel 37 is bit 5 of word 1. The
        // other formats count a pixel as set from a value of 0x80, about half coverage, with the
        // 32-bit ones using the top byte.
        case CANVAS_FORMAT_A1: set = (reinterpret_cast<const uint32_t *>(row)[x >> 5] >> (x & 31)) & 1; break;
        case CANVAS_FORMAT_A8: set = row[x] >= 0x80; break;
        default: set = (reinterpret_cast<const uint32_t *>(row)[x] >> 24) >= 0x80; break;
      }
      if (!set) continue;
      canvas_fixed_t px = _canvas_fixed_from_int(static_cast<int>(x - xoff));
      canvas_fixed_t py = _canvas_fixed_from_int(static_cast<int>(y - yoff));
      status = _canvas_path_fixed_move_to(path, px, py);
      if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_rel_line_to(path, CANVAS_FIXED_ONE, 0);
      if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_rel_line_to(path, 0, CANVAS_FIXED_ONE);
      if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_rel_line_to(path, -CANVAS_FIXED_ONE, 0);
      // Closing the path draws the fourth side, back to the starting corner.
      if (status == CANVAS_STATUS_SUCCESS) status = _canvas_path_fixed_close_path(path);
    }
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_path_fixed_destroy(path);
    return status;
  }
  *path_out = path;
  return CANVAS_STATUS_SUCCESS;
}

// Appends the outlines of the glyphs to path, each shifted to its position. A failure partway
// leaves the outlines of the earlier glyphs in the path.
canvas_status_t _canvas_scaled_font_glyph_path(canvas_scaled_font_t *scaled_font, const canvas_glyph_t *glyphs,
                                               int num_glyphs, canvas_path_fixed_t *path) {
  canvas_status_t status = load_status(scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  _canvas_scaled_font_freeze_cache(scaled_font);
  canvas_int_status_t result = CANVAS_STATUS_SUCCESS;
  for (int i = 0; result == CANVAS_STATUS_SUCCESS && i < num_glyphs; i++) {
    canvas_scaled_glyph_t *glyph;
    canvas_path_fixed_t *glyph_path = nullptr, *traced = nullptr;
    result = _canvas_scaled_glyph_lookup(scaled_font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_PATH, &glyph);
    if (result == CANVAS_STATUS_SUCCESS) {
      glyph_path = glyph->path;
    } else if (result == CANVAS_INT_STATUS_UNSUPPORTED) {
      // No outline to be had, as with a bitmap glyph: its mask is fetched instead and traced into
      // a temporary path.
      result = _canvas_scaled_glyph_lookup(scaled_font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph);
      if (result == CANVAS_STATUS_SUCCESS) result = _canvas_scaled_glyph_trace_mask(glyph->surface, &traced);
      glyph_path = traced;
    }
    // Leaves before glyph_path is used, since it may still be null here.
    if (result != CANVAS_STATUS_SUCCESS) break;
    // The position keeps its fraction, down to the fixed-point step, whereas drawn masks are
    // placed on whole pixels.
    offset_path_t closure = {path, _canvas_fixed_from_double(glyphs[i].x), _canvas_fixed_from_double(glyphs[i].y)};
    result = _canvas_path_fixed_interpret(glyph_path, CANVAS_DIRECTION_FORWARD, offset_move_to, offset_line_to,
                                          offset_curve_to, offset_close_path, &closure);
    // Just the traced path is freed; glyph->path belongs to the cached glyph.
    if (traced != nullptr) _canvas_path_fixed_destroy(traced);
  }
  _canvas_scaled_font_thaw_cache(scaled_font);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED) result = CANVAS_STATUS_USER_FONT_ERROR;
  return _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(result));
}

// ---- drawing glyph masks ----

namespace {

canvas_image_surface_t *image_of(canvas_surface_t *surface) {
  // There is no check of the surface's type, so this is for surfaces known to be images, such as
  // the masks that combined_mask creates itself.
  return reinterpret_cast<canvas_image_surface_t *>(surface);
}

// Where the glyph's mask lands in device pixels.
void mask_origin(const canvas_glyph_t &g, const canvas_scaled_glyph_t *glyph, int *x, int *y) {
  *x = _canvas_lround(g.x - glyph->surface->base.device_transform.x0);
  *y = _canvas_lround(g.y - glyph->surface->base.device_transform.y0);
}

// A solid colour as the font's own one-pixel repeating image; null for other sources (or without memory).
mondrel_image_t *solid_source(canvas_scaled_font_t *font, const canvas_pattern_t *source) {
  if (source->type != CANVAS_PATTERN_TYPE_SOLID) return nullptr;
  // The image is made once and wraps the font's solid_pixel directly, so a new colour needs no new
  // image, just a write to that pixel. Since both are shared through the font, this has to run
  // while the font's mutex is held, as it does between freeze and thaw.
  if (font->solid_source == nullptr) {
    font->solid_source = mondrel_image_create_bits(MONDREL_a8r8g8b8, 1, 1, &font->solid_pixel, 4);
    if (font->solid_source == nullptr) return nullptr;
    mondrel_image_set_repeat(font->solid_source, MONDREL_REPEAT_NORMAL);
  }
  const canvas_color_t &c = reinterpret_cast<const canvas_solid_pattern_t *>(source)->color;
  // Keeps the top 8 of 16 bits, so 0xFFFF becomes 0xFF. Alpha 0xFFFF with red 0xFFFF and no green
  // or blue packs to 0xFFFF0000.
  auto byte = [](uint16_t component) { return static_cast<uint32_t>(component) >> 8; };
  font->solid_pixel = byte(c.alpha_short) << 24 | byte(c.red_short) << 16 | byte(c.green_short) << 8 |
                      byte(c.blue_short);
  return font->solid_source;
}

// The source through each glyph's mask, glyph after glyph, straight onto the destination image: operators
// bounded by the mask leave everything outside the glyphs alone, so no combined mask is needed.
canvas_int_status_t composite_each(canvas_scaled_font_t *font, canvas_operator_t op, const canvas_pattern_t *source,
                                   canvas_surface_t *surface, const canvas_rectangle_int_t &rect,
                                   const canvas_glyph_t *glyphs, int num_glyphs) {
  canvas_rectangle_int_t interest = rect, image_rect;
  canvas_image_surface_t *dst;
  void *extra;
  canvas_int_status_t status = _canvas_surface_acquire_dest_image(surface, &interest, &dst, &image_rect, &extra);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_image_surface_t *src = nullptr;
  // Zeroed because the solid image skips the acquisition below, and its offsets then have to be 0
  // in the composite call.
  canvas_surface_attributes_t attr = {};
  mondrel_image_t *src_image = solid_source(font, source);
  // Also taken if the one-pixel image couldn't be made: the colour then goes the general way of
  // any pattern.
  if (src_image == nullptr) {
    status = _canvas_pattern_acquire_surface(source, &dst->base, rect.x, rect.y, rect.width, rect.height, &src, &attr);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_image_surface_set_attributes(src, &attr);
    if (status == CANVAS_STATUS_SUCCESS) src_image = src->mondrel_image;
  }
  const mondrel_op_t mop = _canvas_operator_to_mondrel(op);
  for (int i = 0; status == CANVAS_STATUS_SUCCESS && i < num_glyphs; i++) {
    canvas_scaled_glyph_t *glyph;
    status = _canvas_scaled_glyph_lookup(font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph);
    if (status != CANVAS_STATUS_SUCCESS) break;
    canvas_image_surface_t *mask = glyph->surface;
    if (mask->width == 0 || mask->height == 0) continue;
    int x, y;
    mask_origin(glyphs[i], glyph, &x, &y);
    // Only the part inside rect is drawn: positions stay in mondrel's 16-bit range.
    int x1 = std::max<int>(x, rect.x), y1 = std::max<int>(y, rect.y);
    // Added up in 64 bits before the minimum is taken, so a far-off glyph can't overflow. With
    // rect from 0 to 100 and a 10-pixel-wide mask at x -3, x1 is 0 and x2 is 7.
    int x2 = std::min<int64_t>(int64_t{x} + mask->width, int64_t{rect.x} + rect.width);
    int y2 = std::min<int64_t>(int64_t{y} + mask->height, int64_t{rect.y} + rect.height);
    if (x1 >= x2 || y1 >= y2) continue;
    // Three coordinate systems meet here: the source is read at its own offset, the mask from the
    // first column and row inside rect (3 for a mask at x -3 cut at 0), and the destination
    // relative to the corner of the acquired image.
    mondrel_image_composite(mop, src_image, mask->mondrel_image, dst->mondrel_image,
                            static_cast<int16_t>(x1 + attr.x_offset), static_cast<int16_t>(y1 + attr.y_offset),
                            static_cast<int16_t>(x1 - x), static_cast<int16_t>(y1 - y),
                            static_cast<int16_t>(x1 - image_rect.x), static_cast<int16_t>(y1 - image_rect.y),
                            static_cast<uint16_t>(x2 - x1), static_cast<uint16_t>(y2 - y1));
  }
  // Null if the font's solid image was used, which stays with the font and must not be released
  // here.
  if (src != nullptr) _canvas_pattern_release_surface(source, src, &attr);
  // Reached on errors as well, so an acquired image is given back whatever happened in the loop;
  // glyphs drawn before the error stay drawn.
  _canvas_surface_release_dest_image(surface, &interest, dst, &image_rect, extra);
  return status;
}

// All the glyphs' coverage added up on one mask over rect: A8, or ARGB32 once a subpixel glyph comes.
canvas_int_status_t combined_mask(canvas_scaled_font_t *font, const canvas_rectangle_int_t &rect,
                                  const canvas_glyph_t *glyphs, int num_glyphs, canvas_surface_t **mask_out) {
  canvas_surface_t *mask = nullptr;
  canvas_solid_pattern_t white;
  // White is the source for each glyph, so what gets added to the mask is the bare coverage.
  _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
  canvas_int_status_t status = CANVAS_STATUS_SUCCESS;
  for (int i = 0; status == CANVAS_STATUS_SUCCESS && i < num_glyphs; i++) {
    canvas_scaled_glyph_t *glyph;
    status = _canvas_scaled_glyph_lookup(font, glyphs[i].index, CANVAS_SCALED_GLYPH_INFO_SURFACE, &glyph);
    if (status != CANVAS_STATUS_SUCCESS) break;
    canvas_image_surface_t *glyph_mask = glyph->surface;
    const canvas_format_t wanted = glyph_mask->format == CANVAS_FORMAT_ARGB32 ? CANVAS_FORMAT_ARGB32 : CANVAS_FORMAT_A8;
    // True for the first glyph, and at most once more, when the first ARGB32 glyph meets an A8
    // mask. Later A8 glyphs are added to the ARGB32 mask as it is.
    if (mask == nullptr || (wanted == CANVAS_FORMAT_ARGB32 && image_of(mask)->format != CANVAS_FORMAT_ARGB32)) {
      canvas_surface_t *fresh = canvas_image_surface_create(wanted, static_cast<int>(rect.width),
                                                            static_cast<int>(rect.height));
      status = canvas_surface_status(fresh);
      if (status == CANVAS_STATUS_SUCCESS && mask != nullptr) {
        canvas_surface_pattern_t old;
        _canvas_pattern_init_for_surface(&old, mask);
        // Carries over the coverage gathered so far by painting white through the old mask, which
        // puts the same value into each channel of the new one.
        status = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_ADD, &white.base, &old.base, fresh, 0, 0, 0, 0,
                                                         0, 0, rect.width, rect.height);
        _canvas_pattern_fini(&old.base);
      }
      canvas_surface_destroy(mask);
      // Taken over even if creating or filling it failed, so the single destroy after the loop
      // covers that case too.
      mask = fresh;
      if (status != CANVAS_STATUS_SUCCESS) break;
    }
    // Tested after the mask has been made, so a run of nothing but blank glyphs still yields a
    // mask, which operators not bounded by it need.
    if (glyph_mask->width == 0 || glyph_mask->height == 0) continue;
    int x, y;
    mask_origin(glyphs[i], glyph, &x, &y);
    canvas_surface_pattern_t glyph_pattern;
    _canvas_pattern_init_for_surface(&glyph_pattern, &glyph_mask->base);
    // The pattern matrix maps mask pixels to glyph pixels, hence the minus signs. With rect.x 100
    // and the glyph at x 104, mask column 4 reads glyph column 0.
    canvas_matrix_init_translate(&glyph_pattern.base.matrix, -(x - rect.x), -(y - rect.y));
    status = _canvas_image_surface_backend.composite(CANVAS_OPERATOR_ADD, &white.base, &glyph_pattern.base, mask, 0, 0,
                                                     0, 0, 0, 0, rect.width, rect.height);
    _canvas_pattern_fini(&glyph_pattern.base);
  }
  _canvas_pattern_fini(&white.base);
  // Makes red, green and blue act as separate coverage for their own channels, which subpixel
  // glyphs need, once the mask is finished.
  if (status == CANVAS_STATUS_SUCCESS && mask != nullptr && image_of(mask)->format == CANVAS_FORMAT_ARGB32)
    mondrel_image_set_component_alpha(image_of(mask)->mondrel_image, true);
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(mask);
    return status;
  }
  *mask_out = mask;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Draws the glyphs in one of two ways: one by one onto the destination image where the operator
// and clip allow it, otherwise through one combined mask and the surface's own mask operation. The
// glyph positions are in backend space, while the source is in device space.
canvas_status_t _canvas_scaled_font_show_glyphs(canvas_scaled_font_t *scaled_font, canvas_operator_t op,
                                                const canvas_pattern_t *source, canvas_surface_t *surface,
                                                const canvas_glyph_t *glyphs, int num_glyphs) {
  canvas_status_t font_status = load_status(scaled_font);
  if (font_status != CANVAS_STATUS_SUCCESS) return font_status;
  if (num_glyphs == 0) return CANVAS_STATUS_SUCCESS;
  const canvas_clip_t *clip = surface->clip;
  if (clip != nullptr && clip->all_clipped) return CANVAS_STATUS_SUCCESS;
  canvas_rectangle_int_t rect;
  canvas_int_status_t status = _canvas_surface_get_extents(surface, &rect);
  if (status != CANVAS_STATUS_SUCCESS)
    return static_cast<canvas_status_t>(status == CANVAS_INT_STATUS_UNSUPPORTED ? CANVAS_STATUS_SUCCESS : status);
  _canvas_clip_intersect_to_rectangle(clip, &rect);
  // A bounded operator changes nothing outside the glyphs, so the area shrinks to their ink. An
  // unbounded one affects pixels beyond them too and has to keep the whole clipped area.
  const bool bounded = _canvas_operator_bounded_by_mask(op);
  if (bounded) {
    canvas_rectangle_int_t ink;
    // Done before this function freezes the cache, as the extents function freezes and thaws it by
    // itself.
    status = _canvas_scaled_font_glyph_device_extents(scaled_font, glyphs, num_glyphs, &ink);
    if (status != CANVAS_STATUS_SUCCESS) return static_cast<canvas_status_t>(status);
    if (!_canvas_rectangle_intersect(&rect, &ink)) return CANVAS_STATUS_SUCCESS;
  }
  if (rect.width == 0 || rect.height == 0) return CANVAS_STATUS_SUCCESS;

  _canvas_scaled_font_freeze_cache(scaled_font);
  // Glyph by glyph works if there is no clip surface to apply along with the masks, and not for
  // CLEAR and SOURCE, which need the two-step treatment below.
  if (bounded && op != CANVAS_OPERATOR_CLEAR && op != CANVAS_OPERATOR_SOURCE &&
      (clip == nullptr || clip->surface == nullptr)) {
    // The source arrives in device space; the glyphs and the image are in backend space.
    canvas_pattern_union_t backend_source;
    // The caller's source is const and is used as it was given in the other branch, so the
    // transform is applied to a copy.
    status = _canvas_pattern_init_copy(&backend_source.base, source);
    if (status == CANVAS_STATUS_SUCCESS) {
      if (_canvas_surface_has_device_transform(surface))
        _canvas_pattern_transform(&backend_source.base, &surface->device_transform_inverse);
      status = composite_each(scaled_font, op, &backend_source.base, surface, rect, glyphs, num_glyphs);
      _canvas_pattern_fini(&backend_source.base);
    }
  } else {
    canvas_surface_t *mask = nullptr;
    status = combined_mask(scaled_font, rect, glyphs, num_glyphs, &mask);
    if (status == CANVAS_STATUS_SUCCESS) {
      canvas_surface_pattern_t mask_pattern;
      _canvas_pattern_init_for_surface(&mask_pattern, mask);
      // The surface layer takes patterns in device space.
      canvas_matrix_t to_mask;
      canvas_matrix_init_translate(&to_mask, -rect.x, -rect.y);
      // Applied from left to right: device space to backend space, then to pixels of the mask,
      // whose corner is at rect. With a device offset of 5 and rect.x 40, device x 35 becomes 40
      // and then mask column 0.
      canvas_matrix_multiply(&mask_pattern.base.matrix, &surface->device_transform, &to_mask);
      if (op == CANVAS_OPERATOR_CLEAR || op == CANVAS_OPERATOR_SOURCE) {
        // Through a mask these would wipe everything the mask leaves out: take the coverage out, then add.
        canvas_solid_pattern_t white;
        _canvas_pattern_init_solid(&white, _canvas_stock_color(CANVAS_STOCK_WHITE), CANVAS_CONTENT_COLOR);
        // Where coverage is a quarter, the destination keeps three quarters of its value; for
        // SOURCE the next step adds a quarter of the source. CLEAR is finished after this step.
        status = _canvas_surface_mask(surface, CANVAS_OPERATOR_DEST_OUT, &white.base, &mask_pattern.base);
        _canvas_pattern_fini(&white.base);
        if (status == CANVAS_STATUS_SUCCESS && op == CANVAS_OPERATOR_SOURCE)
          status = _canvas_surface_mask(surface, CANVAS_OPERATOR_ADD, source, &mask_pattern.base);
      } else {
        status = _canvas_surface_mask(surface, op, source, &mask_pattern.base);
      }
      _canvas_pattern_fini(&mask_pattern.base);
      canvas_surface_destroy(mask);
    }
  }
  // The cache stays frozen through all the drawing, because the masks in use belong to cached
  // glyphs.
  _canvas_scaled_font_thaw_cache(scaled_font);
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) status = CANVAS_STATUS_USER_FONT_ERROR;
  // Reached on success too, so the status passed on here may be CANVAS_STATUS_SUCCESS.
  return _canvas_scaled_font_set_error(scaled_font, static_cast<canvas_status_t>(status));
}
