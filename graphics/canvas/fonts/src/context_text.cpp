// The drawing context's font and text calls: each returns at once on a context in error, checks its own
// arguments, forwards to the top graphics state and latches the first error.
#include <atomic>
#include <cstring>

#include "context.h"
#include "font.h"
#include "gstate_text.h"
#include "utf8.h"

namespace {

// Turns text or ready-made glyphs into drawing, outlines or measurements by way of the current
// graphics state. A text call takes the current point as its origin, has the state provide a
// scaled font, converts the bytes to glyphs and hands those on; showing text or adding its path
// then moves the current point past the last glyph. Calls that take glyphs use the positions in
// them and leave the current point alone. The scaled font must be ensured before it is read from
// the state. Helpers mostly return a status, and the entry point passes it to _canvas_set_error
// once its buffers are released.
canvas_status_t load_status(const canvas_context_t *cr) {
  // atomic_ref needs a non-const object, hence the cast; the status is only read here.
  return std::atomic_ref<canvas_status_t>(const_cast<canvas_status_t &>(cr->status)).load(std::memory_order_acquire);
}

bool in_error(const canvas_context_t *cr) { return load_status(cr) != CANVAS_STATUS_SUCCESS; }

// Text starts at the current point, in user space, or at the origin without one.
void text_origin(canvas_context_t *cr, double *x, double *y) { canvas_get_current_point(cr, x, y); }

// Room on the stack for glyphs and clusters; longer runs get an allocated array. Where a glyph
// takes 24 bytes and a cluster 8, that is 2040 and 2048 bytes.
constexpr int stack_glyphs = 85;
constexpr int stack_clusters = 256;

}  // namespace

// The clusters must cover the text and the glyphs exactly, in order, and each must be valid UTF-8
// by itself, so no character is split between two. For a two-byte character followed by "a", with
// two glyphs, clusters of 2 and 1 bytes pass, while 1 and 2 fail because the first holds half a
// character. The glyphs themselves and the flags play no part.
canvas_status_t _canvas_validate_text_clusters(const char *utf8, int utf8_len, const canvas_glyph_t *, int num_glyphs,
                                               const canvas_text_cluster_t *clusters, int num_clusters,
                                               canvas_text_cluster_flags_t) {
  // 64-bit totals, so that adding an int count cannot overflow before the bounds are compared.
  int64_t bytes = 0, glyphs = 0;
  for (int i = 0; i < num_clusters; i++) {
    const int cluster_bytes = clusters[i].num_bytes, cluster_glyphs = clusters[i].num_glyphs;
    if (cluster_bytes < 0 || cluster_glyphs < 0) return CANVAS_STATUS_INVALID_CLUSTERS;
    // One of the counts may be zero, as for bytes that have no glyph, but not both.
    if (cluster_bytes == 0 && cluster_glyphs == 0) return CANVAS_STATUS_INVALID_CLUSTERS;
    // Has to come before the decoding below, which reads cluster_bytes from this offset and must
    // stay inside the text.
    if (bytes + cluster_bytes > utf8_len || glyphs + cluster_glyphs > num_glyphs) return CANVAS_STATUS_INVALID_CLUSTERS;
    // With no outputs asked for, the decoder serves only as a check.
    if (_canvas_utf8_to_ucs4(utf8 + bytes, cluster_bytes, nullptr, nullptr) != CANVAS_STATUS_SUCCESS)
      return CANVAS_STATUS_INVALID_CLUSTERS;
    bytes += cluster_bytes;
    glyphs += cluster_glyphs;
  }
  // Catches clusters that stop short. With no clusters at all, only an empty text without glyphs
  // passes.
  if (bytes != utf8_len || glyphs != num_glyphs) return CANVAS_STATUS_INVALID_CLUSTERS;
  return CANVAS_STATUS_SUCCESS;
}

extern "C" void canvas_select_font_face(canvas_context_t *cr, const char *family, canvas_font_slant_t slant,
                                        canvas_font_weight_t weight) {
  if (in_error(cr)) return;
  canvas_font_face_t *face = _canvas_toy_font_face_create(family, _canvas_enum_value(slant),
                                                          _canvas_enum_value(weight));
  canvas_status_t status = canvas_font_face_status(face);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_set_font_face(cr->gstate, face);
  // Drops the local reference on success and failure alike, so the state has to hold its own to
  // keep the face.
  canvas_font_face_destroy(face);
  _canvas_set_error(cr, status);
}

extern "C" void canvas_set_font_face(canvas_context_t *cr, canvas_font_face_t *font_face) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_set_font_face(cr->gstate, font_face));
}

extern "C" canvas_font_face_t *canvas_get_font_face(canvas_context_t *cr) {
  // Errors give the shared nil face instead of a null pointer, so the caller can still ask the
  // result for its status.
  if (in_error(cr)) return &_canvas_font_face_nil.base;
  canvas_font_face_t *face = nullptr;
  canvas_status_t status = _canvas_gstate_get_font_face(cr->gstate, &face);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
    return &_canvas_font_face_nil.base;
  }
  return face;
}

extern "C" void canvas_set_font_size(canvas_context_t *cr, double size) {
  if (in_error(cr)) return;
  // Gives back no status, so setting a size cannot put the context in error here.
  _canvas_gstate_set_font_size(cr->gstate, size);
}

extern "C" void canvas_set_font_matrix(canvas_context_t *cr, const canvas_matrix_t *matrix) {
  if (in_error(cr)) return;
  _canvas_set_error(cr, _canvas_gstate_set_font_matrix(cr->gstate, matrix));
}

extern "C" void canvas_get_font_matrix(canvas_context_t *cr, canvas_matrix_t *matrix) {
  if (in_error(cr)) {
    // The caller's matrix is filled in even on error, so it is never left unset.
    canvas_matrix_init_identity(matrix);
    return;
  }
  *matrix = cr->gstate->font_matrix;
}

extern "C" void canvas_set_font_options(canvas_context_t *cr, const canvas_font_options_t *options) {
  if (in_error(cr)) return;
  canvas_status_t status = canvas_font_options_status(const_cast<canvas_font_options_t *>(options));
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, _canvas_error(status));
    return;
  }
  _canvas_gstate_set_font_options(cr->gstate, options);
}

extern "C" void canvas_get_font_options(canvas_context_t *cr, canvas_font_options_t *options) {
  // Comes before the context check: an options object in error is not written to, whatever state
  // the context is in.
  if (canvas_font_options_status(options) != CANVAS_STATUS_SUCCESS) return;
  if (in_error(cr)) {
    _canvas_font_options_init_default(options);
    return;
  }
  *options = cr->gstate->font_options;
}

extern "C" void canvas_set_scaled_font(canvas_context_t *cr, const canvas_scaled_font_t *scaled_font) {
  if (in_error(cr)) return;
  if (scaled_font == nullptr) {
    _canvas_set_error(cr, _canvas_error(CANVAS_STATUS_NULL_POINTER));
    return;
  }
  // Only the face, font matrix and options are taken over. The font's own CTM is not passed on, so
  // canvas_get_scaled_font need not give back this same object. Each step runs only if those
  // before it succeeded.
  auto *font = const_cast<canvas_scaled_font_t *>(scaled_font);
  canvas_status_t status = canvas_scaled_font_status(font);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_set_font_face(cr->gstate, font->font_face);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_set_font_matrix(cr->gstate, &font->font_matrix);
  if (status == CANVAS_STATUS_SUCCESS) _canvas_gstate_set_font_options(cr->gstate, &font->options);
  _canvas_set_error(cr, status);
}

extern "C" canvas_scaled_font_t *canvas_get_scaled_font(canvas_context_t *cr) {
  if (in_error(cr)) return _canvas_scaled_font_create_in_error(load_status(cr));
  canvas_status_t status = _canvas_gstate_ensure_scaled_font(cr->gstate);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
    return _canvas_scaled_font_create_in_error(status);
  }
  // This is the state's own pointer, with no reference added for the caller, who must take one to
  // keep the font beyond a change of state.
  return cr->gstate->scaled_font;
}

extern "C" void canvas_font_extents(canvas_context_t *cr, canvas_font_extents_t *extents) {
  *extents = {};
  if (in_error(cr)) return;
  canvas_status_t status = _canvas_gstate_ensure_scaled_font(cr->gstate);
  if (status == CANVAS_STATUS_SUCCESS) canvas_scaled_font_extents(cr->gstate->scaled_font, extents);
  _canvas_set_error(cr, status);
}

namespace {

// The text as glyphs at (x, y) in user space; a local array serves short runs.
canvas_status_t text_to_glyphs(canvas_context_t *cr, const char *utf8, int utf8_len, double x, double y,
                               canvas_glyph_t **glyphs, int *num_glyphs, canvas_text_cluster_t **clusters,
                               int *num_clusters, canvas_text_cluster_flags_t *cluster_flags) {
  // On entry `glyphs` and `num_glyphs` describe the caller's array and its room; on return they
  // describe the result. A run that does not fit comes back in a new array, which is why callers
  // compare the pointer with their local array before freeing.
  canvas_status_t status = _canvas_gstate_ensure_scaled_font(cr->gstate);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  return canvas_scaled_font_text_to_glyphs(cr->gstate->scaled_font, x, y, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                           num_clusters, cluster_flags);
}

// After text: the current point moves past the last glyph.
void advance_past(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs) {
  // Needs at least one glyph and a scaled font already ensured, as both callers see to. Only the
  // last glyph is measured because the positions already include the advances before it: a last
  // glyph at x = 30 with an advance of 8.4 moves the point to 38.4.
  canvas_text_extents_t extents;
  canvas_scaled_font_glyph_extents(cr->gstate->scaled_font, &glyphs[num_glyphs - 1], 1, &extents);
  // The measuring call returns nothing, so a failure shows only in the font's status.
  canvas_status_t status = canvas_scaled_font_status(cr->gstate->scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
    return;
  }
  canvas_move_to(cr, glyphs[num_glyphs - 1].x + extents.x_advance, glyphs[num_glyphs - 1].y + extents.y_advance);
}

}  // namespace

extern "C" void canvas_show_text(canvas_context_t *cr, const char *utf8) {
  // A null string is ignored and is not an error.
  if (in_error(cr) || utf8 == nullptr) return;
  double x, y;
  text_origin(cr, &x, &y);
  const int utf8_len = static_cast<int>(std::strlen(utf8));
  canvas_glyph_t glyph_stack[stack_glyphs];
  canvas_text_cluster_t cluster_stack[stack_clusters];
  canvas_glyph_t *glyphs = glyph_stack;
  canvas_text_cluster_t *clusters = cluster_stack;
  int num_glyphs = stack_glyphs, num_clusters = stack_clusters;
  canvas_text_cluster_flags_t flags = static_cast<canvas_text_cluster_flags_t>(0);
  // Clusters are worked out only for a target that can take text along with its glyphs.
  const bool with_clusters = canvas_surface_has_show_text_glyphs(cr->gstate->creation_target);
  // Without clusters `num_clusters` may still hold the size of the local array, so the call below
  // passes 0 in its place.
  canvas_status_t status = text_to_glyphs(cr, utf8, utf8_len, x, y, &glyphs, &num_glyphs,
                                          with_clusters ? &clusters : nullptr, &num_clusters, &flags);
  // Empty text draws nothing and leaves the current point where it was; advance_past could not
  // index a last glyph.
  if (status == CANVAS_STATUS_SUCCESS && num_glyphs > 0) {
    status = _canvas_gstate_show_text_glyphs(cr->gstate, utf8, utf8_len, glyphs, num_glyphs,
                                             with_clusters ? clusters : nullptr, with_clusters ? num_clusters : 0,
                                             flags);
    // advance_past reports its own failure to the context, so `status` does not change here.
    if (status == CANVAS_STATUS_SUCCESS) advance_past(cr, glyphs, num_glyphs);
  }
  // Reached after errors as well. An array is freed only if the conversion put another in place of
  // the local one.
  if (glyphs != glyph_stack) canvas_glyph_free(glyphs);
  if (clusters != cluster_stack) canvas_text_cluster_free(clusters);
  _canvas_set_error(cr, status);
}

extern "C" void canvas_text_path(canvas_context_t *cr, const char *utf8) {
  if (in_error(cr) || utf8 == nullptr) return;
  double x, y;
  text_origin(cr, &x, &y);
  canvas_glyph_t glyph_stack[stack_glyphs];
  canvas_glyph_t *glyphs = glyph_stack;
  int num_glyphs = stack_glyphs;
  canvas_status_t status = text_to_glyphs(cr, utf8, static_cast<int>(std::strlen(utf8)), x, y, &glyphs, &num_glyphs,
                                          nullptr, nullptr, nullptr);
  if (status == CANVAS_STATUS_SUCCESS && num_glyphs > 0) {
    // The outlines go into the context's own path, for a later fill or stroke to use, and nothing
    // is drawn yet.
    status = _canvas_gstate_glyph_path(cr->gstate, glyphs, num_glyphs, &cr->path);
    if (status == CANVAS_STATUS_SUCCESS) advance_past(cr, glyphs, num_glyphs);
  }
  if (glyphs != glyph_stack) canvas_glyph_free(glyphs);
  _canvas_set_error(cr, status);
}

extern "C" void canvas_text_extents(canvas_context_t *cr, const char *utf8, canvas_text_extents_t *extents) {
  *extents = {};
  if (in_error(cr) || utf8 == nullptr) return;
  double x, y;
  text_origin(cr, &x, &y);
  canvas_glyph_t glyph_stack[stack_glyphs];
  canvas_glyph_t *glyphs = glyph_stack;
  int num_glyphs = stack_glyphs;
  canvas_status_t status = text_to_glyphs(cr, utf8, static_cast<int>(std::strlen(utf8)), x, y, &glyphs, &num_glyphs,
                                          nullptr, nullptr, nullptr);
  if (status == CANVAS_STATUS_SUCCESS) {
    // Unlike showing text, this also runs for zero glyphs, and it leaves the current point alone.
    canvas_scaled_font_glyph_extents(cr->gstate->scaled_font, glyphs, num_glyphs, extents);
    status = canvas_scaled_font_status(cr->gstate->scaled_font);
  }
  if (glyphs != glyph_stack) canvas_glyph_free(glyphs);
  _canvas_set_error(cr, status);
}

namespace {

// A negative count is reported ahead of a null array. A null array is accepted when the count is
// 0.
canvas_status_t check_glyphs(const canvas_glyph_t *glyphs, int num_glyphs) {
  if (num_glyphs < 0) return _canvas_error(CANVAS_STATUS_NEGATIVE_COUNT);
  if (num_glyphs > 0 && glyphs == nullptr) return _canvas_error(CANVAS_STATUS_NULL_POINTER);
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

extern "C" void canvas_show_glyphs(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs) {
  // Zero glyphs return before the checks, so a null array with a count of 0 is no error.
  if (in_error(cr) || num_glyphs == 0) return;
  canvas_status_t status = check_glyphs(glyphs, num_glyphs);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_gstate_show_text_glyphs(cr->gstate, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                             static_cast<canvas_text_cluster_flags_t>(0));
  _canvas_set_error(cr, status);
}

extern "C" void canvas_glyph_path(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs) {
  if (in_error(cr) || num_glyphs == 0) return;
  canvas_status_t status = check_glyphs(glyphs, num_glyphs);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_glyph_path(cr->gstate, glyphs, num_glyphs, &cr->path);
  _canvas_set_error(cr, status);
}

extern "C" void canvas_glyph_extents(canvas_context_t *cr, const canvas_glyph_t *glyphs, int num_glyphs,
                                     canvas_text_extents_t *extents) {
  *extents = {};
  // With no glyphs the caller gets the zeros written above, and no scaled font is needed.
  if (in_error(cr) || num_glyphs == 0) return;
  canvas_status_t status = check_glyphs(glyphs, num_glyphs);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_ensure_scaled_font(cr->gstate);
  if (status == CANVAS_STATUS_SUCCESS) {
    canvas_scaled_font_glyph_extents(cr->gstate->scaled_font, glyphs, num_glyphs, extents);
    status = canvas_scaled_font_status(cr->gstate->scaled_font);
  }
  _canvas_set_error(cr, status);
}

extern "C" void canvas_show_text_glyphs(canvas_context_t *cr, const char *utf8, int utf8_len,
                                        const canvas_glyph_t *glyphs, int num_glyphs,
                                        const canvas_text_cluster_t *clusters, int num_clusters,
                                        canvas_text_cluster_flags_t cluster_flags) {
  if (in_error(cr)) return;
  // Only the backward flag means anything; bits no enumerator names are dropped before the flags go on.
  const auto flags = static_cast<canvas_text_cluster_flags_t>(_canvas_enum_value(cluster_flags) &
                                                              CANVAS_TEXT_CLUSTER_FLAG_BACKWARD);
  // A null text with length -1 means no text. This has to come before the null check, which would
  // refuse it.
  if (utf8 == nullptr && utf8_len == -1) utf8_len = 0;
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  if ((num_glyphs != 0 && glyphs == nullptr) || (utf8_len != 0 && utf8 == nullptr) ||
      (num_clusters != 0 && clusters == nullptr))
    status = _canvas_error(CANVAS_STATUS_NULL_POINTER);
  // Only -1 asks for the length to be measured, and only once the pointer is known not to be null.
  // Other negative lengths, such as -2, fail the next check.
  if (status == CANVAS_STATUS_SUCCESS && utf8_len == -1) utf8_len = static_cast<int>(std::strlen(utf8));
  if (status == CANVAS_STATUS_SUCCESS && (utf8_len < 0 || num_glyphs < 0 || num_clusters < 0))
    status = _canvas_error(CANVAS_STATUS_NEGATIVE_COUNT);
  if (status == CANVAS_STATUS_SUCCESS && _canvas_validate_text_clusters(utf8, utf8_len, glyphs, num_glyphs, clusters,
                                                                        num_clusters, flags) != CANVAS_STATUS_SUCCESS) {
    // The validator gives one answer for every fault, so the whole text is decoded again to tell
    // them apart. Bad UTF-8 reports the decoder's status; good text whose clusters cover too few
    // bytes reports invalid clusters.
    status = _canvas_utf8_to_ucs4(utf8, utf8_len, nullptr, nullptr);
    status = _canvas_error(status != CANVAS_STATUS_SUCCESS ? status : CANVAS_STATUS_INVALID_CLUSTERS);
  }
  // Text without glyphs is still passed on, since the target may have a use for it; only when both
  // are empty is there nothing to do. The current point does not move, unlike in canvas_show_text.
  if (status == CANVAS_STATUS_SUCCESS && (num_glyphs != 0 || utf8_len != 0))
    status = _canvas_gstate_show_text_glyphs(cr->gstate, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters,
                                             flags);
  _canvas_set_error(cr, status);
}
