// Text in a graphics state: the font selection and the scaled font made from it on demand, glyphs moved
// into backend space with those that cannot show dropped, and the surface layer's text entry with its
// fallback through glyph masks.
#include <cmath>
#include <cstring>

#include "clip.h"
#include "font.h"
#include "gstate_text.h"
#include "surface_draw.h"

namespace {

// Gives up the state's reference on its scaled font, so the next text call has to make a new one.
// The setters below call it when they change something the font was made from.
void unset_scaled_font(canvas_gstate_t *gstate) {
  canvas_scaled_font_destroy(gstate->scaled_font);
  gstate->scaled_font = nullptr;
}

// Exact equality, so even a rounding difference in the CTM counts as a change. x0 and y0 are left
// out: moving the origin from (0, 0) to (100, 50) keeps the font, scaling by 2 does not.
bool same_linear_part(const canvas_matrix_t &a, const canvas_matrix_t &b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
}

// Gives the state a toy face of normal slant and weight if none was chosen. The face is stored
// only once its status is good, so after a failure font_face is still null and the next call tries
// again.
canvas_status_t ensure_font_face(canvas_gstate_t *gstate) {
  if (gstate->font_face != nullptr) return canvas_font_face_status(gstate->font_face);
  canvas_font_face_t *face = canvas_toy_font_face_create("", CANVAS_FONT_SLANT_NORMAL, CANVAS_FONT_WEIGHT_NORMAL);
  canvas_status_t status = canvas_font_face_status(face);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  gstate->font_face = face;
  return CANVAS_STATUS_SUCCESS;
}

}  // namespace

// Must run before anything reads gstate->scaled_font. The setters drop the font themselves when
// the face, font matrix or options change; the CTM is compared here on each call instead.
canvas_status_t _canvas_gstate_ensure_scaled_font(canvas_gstate_t *gstate) {
  // The CTM's translation is no part of a font; the rest of it is, so a changed CTM drops the font here.
  if (gstate->scaled_font != nullptr && !same_linear_part(gstate->scaled_font->ctm, gstate->ctm))
    unset_scaled_font(gstate);
  if (gstate->scaled_font != nullptr) return canvas_scaled_font_status(gstate->scaled_font);
  canvas_status_t status = ensure_font_face(gstate);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  canvas_font_options_t options;
  // The target's options are the base and the state's own are merged into them, so these two calls
  // cannot change places.
  canvas_surface_get_font_options(gstate->target, &options);
  canvas_font_options_merge(&options, &gstate->font_options);
  canvas_scaled_font_t *font = canvas_scaled_font_create(gstate->font_face, &gstate->font_matrix, &gstate->ctm,
                                                         &options);
  // A font in error is not stored: scaled_font stays null, and a later call starts over instead of
  // finding the failure again.
  status = canvas_scaled_font_status(font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  gstate->scaled_font = font;
  return CANVAS_STATUS_SUCCESS;
}

// A face in error is refused before anything changes. Null is accepted and clears the selection,
// after which ensure_font_face supplies the toy face on next use.
canvas_status_t _canvas_gstate_set_font_face(canvas_gstate_t *gstate, canvas_font_face_t *font_face) {
  if (font_face != nullptr) {
    canvas_status_t status = canvas_font_face_status(font_face);
    if (status != CANVAS_STATUS_SUCCESS) return status;
  }
  // Selecting the same face again keeps the scaled font, which would otherwise be rebuilt for
  // nothing.
  if (font_face == gstate->font_face) return CANVAS_STATUS_SUCCESS;
  canvas_font_face_reference(font_face);
  canvas_font_face_destroy(gstate->font_face);
  gstate->font_face = font_face;
  unset_scaled_font(gstate);
  return CANVAS_STATUS_SUCCESS;
}

// Hands out the state's own pointer without taking a reference, so a caller that wants to keep the
// face must reference it. May create the default face on the way.
canvas_status_t _canvas_gstate_get_font_face(canvas_gstate_t *gstate, canvas_font_face_t **font_face) {
  canvas_status_t status = ensure_font_face(gstate);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  *font_face = gstate->font_face;
  return CANVAS_STATUS_SUCCESS;
}

// Replaces the whole font matrix: size 12 gives xx = yy = 12, and any skew, rotation or offset set
// before is lost. There is no comparison, so setting the same size again still drops the scaled
// font.
void _canvas_gstate_set_font_size(canvas_gstate_t *gstate, double size) {
  unset_scaled_font(gstate);
  canvas_matrix_init_scale(&gstate->font_matrix, size, size);
}

canvas_status_t _canvas_gstate_set_font_matrix(canvas_gstate_t *gstate, const canvas_matrix_t *matrix) {
  // A comparison of bytes, not of numbers: 0.0 and -0.0 count as different, which costs no more
  // than a rebuilt font.
  if (std::memcmp(matrix, &gstate->font_matrix, sizeof *matrix) == 0) return CANVAS_STATUS_SUCCESS;
  // A singular matrix is refused before the font is dropped, so the old matrix and scaled font
  // stay in use.
  if (!_canvas_matrix_is_invertible(matrix)) return _canvas_error(CANVAS_STATUS_INVALID_MATRIX);
  unset_scaled_font(gstate);
  gstate->font_matrix = *matrix;
  return CANVAS_STATUS_SUCCESS;
}

// Compared as bytes too; a difference that means nothing merely causes the scaled font to be made
// again.
void _canvas_gstate_set_font_options(canvas_gstate_t *gstate, const canvas_font_options_t *options) {
  if (std::memcmp(options, &gstate->font_options, sizeof *options) == 0) return;
  unset_scaled_font(gstate);
  gstate->font_options = *options;
}

// ---- glyphs into backend space ----

namespace {

// The range of glyph origins, in backend space, worth keeping. While active is false the bounds
// are ignored and every glyph passes.
struct cull_box_t {
  bool active;
  double x1, y1, x2, y2;
};

// The edges belong to the box. A NaN coordinate fails the comparisons, so such a glyph is dropped
// when the box is active.
bool visible(const cull_box_t &box, double x, double y) {
  return !box.active || (x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2);
}

enum class placement { copy, translate, full };

// The way to move one run of glyphs, chosen once and applied to each. dx and dy are read for
// translate alone, matrix for full alone; whatever is not used stays zero.
struct glyph_mover_t {
  placement kind;
  double dx, dy;
  canvas_matrix_t matrix;

  void move(const canvas_glyph_t &in, canvas_glyph_t *out) const {
    out->index = in.index;
    out->x = in.x;
    out->y = in.y;
    if (kind == placement::translate) {
      out->x += dx;
      out->y += dy;
    } else if (kind == placement::full) {
      canvas_matrix_transform_point(&matrix, &out->x, &out->y);
    }
  }
};

// Positions take only x0 and y0 from the font matrix, since its other entries shape the glyphs
// through the scaled font. With no font offset, a CTM translation of (10, 20) and a device
// translation of (3, 4), a glyph at (5, 5) lands at (18, 29).
glyph_mover_t mover_for(const canvas_gstate_t *gstate) {
  const canvas_matrix_t &ctm = gstate->ctm, &device = gstate->target->device_transform;
  const canvas_matrix_t &font = gstate->font_matrix;
  glyph_mover_t m{};
  if (_canvas_matrix_is_identity(&ctm) && _canvas_matrix_is_identity(&device) && font.x0 == 0 && font.y0 == 0) {
    m.kind = placement::copy;
  } else if (_canvas_matrix_is_translation(&ctm) && _canvas_matrix_is_translation(&device)) {
    m.kind = placement::translate;
    m.dx = font.x0 + ctm.x0 + device.x0;
    m.dy = font.y0 + ctm.y0 + device.y0;
  } else {
    m.kind = placement::full;
    // The font offset is in user space, so it goes in first, then the CTM, then the device
    // transform. With an offset of (1, 0) and a CTM scaling by 2, a glyph at x 5 goes to 6 and
    // then to 12.
    canvas_matrix_init_translate(&m.matrix, font.x0, font.y0);
    canvas_matrix_multiply(&m.matrix, &m.matrix, &ctm);
    canvas_matrix_multiply(&m.matrix, &m.matrix, &device);
  }
  return m;
}

}  // namespace

// out needs room for num_glyphs even if fewer are kept. A null out_count turns culling off, and
// out[i] then matches glyphs[i]. With out_count set, the scaled font must already exist, since its
// scale sizes the margins.
canvas_status_t _canvas_gstate_transform_glyphs_to_backend(canvas_gstate_t *gstate, const canvas_glyph_t *glyphs,
                                                           int num_glyphs, canvas_glyph_t *out, int *out_count) {
  cull_box_t box = {false, 0, 0, 0, 0};
  if (out_count != nullptr) {
    canvas_rectangle_int_t extents;
    canvas_int_status_t status = _canvas_surface_get_extents(gstate->target, &extents);
    if (status == CANVAS_STATUS_SUCCESS) {
      _canvas_clip_intersect_to_rectangle(&gstate->clip, &extents);
      // Nothing can show through an empty intersection, so the call ends with a count of 0 and out
      // unwritten.
      if (extents.width == 0 || extents.height == 0) {
        *out_count = 0;
        return CANVAS_STATUS_SUCCESS;
      }
      const double scale = _canvas_scaled_font_get_max_scale(gstate->scaled_font);
      // The test is on glyph origins, not on ink, so the box is widened by multiples of the font's
      // scale for ink that reaches in from outside. For extents of width 100 at x 0 and a scale of
      // 12, origins from -24 to 112 are kept.
      box = {true, extents.x - 2 * scale, extents.y - 2 * scale, extents.x + double(extents.width) + scale,
             extents.y + double(extents.height) + scale};
    } else if (status != CANVAS_INT_STATUS_UNSUPPORTED) {
      // UNSUPPORTED is no failure here: there are no extents to cull against, so the box stays
      // inactive and all glyphs are kept.
      return static_cast<canvas_status_t>(status);
    }
  }
  const glyph_mover_t mover = mover_for(gstate);
  int kept = 0;
  for (int i = 0; i < num_glyphs; i++) {
    // The glyph is written to its slot before it is tested; if it fails, kept does not advance and
    // the next glyph overwrites it. kept is at most i, so the slot is always within the array.
    mover.move(glyphs[i], &out[kept]);
    if (visible(box, out[kept].x, out[kept].y)) kept++;
  }
  if (out_count != nullptr) *out_count = kept;
  return CANVAS_STATUS_SUCCESS;
}

// The clip goes to the target and the scaled font is made before any glyph is moved, as the
// culling and both ways of drawing depend on them.
canvas_status_t _canvas_gstate_show_text_glyphs(canvas_gstate_t *gstate, const char *utf8, int utf8_len,
                                                const canvas_glyph_t *glyphs, int num_glyphs,
                                                const canvas_text_cluster_t *clusters, int num_clusters,
                                                canvas_text_cluster_flags_t cluster_flags) {
  canvas_status_t status = canvas_pattern_status(gstate->source);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_surface_set_clip(gstate->target, &gstate->clip);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_gstate_ensure_scaled_font(gstate);
  if (status != CANVAS_STATUS_SUCCESS) return status;

  constexpr int stack_glyphs = 85;
  canvas_glyph_t stack[stack_glyphs];
  // Runs of up to 85 glyphs use the stack array; longer ones go to the heap and are freed at the
  // end, whatever the drawing returned.
  canvas_glyph_t *moved = stack;
  if (num_glyphs > stack_glyphs) {
    moved = canvas_glyph_allocate(num_glyphs);
    if (moved == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // Clusters count whole glyph runs: glyphs are culled only when no clusters ride along.
  int kept = num_glyphs;
  status = _canvas_gstate_transform_glyphs_to_backend(gstate, glyphs, num_glyphs, moved,
                                                      num_clusters == 0 ? &kept : nullptr);
  // If every glyph was culled, the call succeeds without touching the target.
  if (status == CANVAS_STATUS_SUCCESS && kept > 0) {
    canvas_pattern_union_t source;
    // Works on a copy because the transforms below change the pattern, while the state's source
    // has to stay as it was set.
    status = _canvas_pattern_init_copy(&source.base, gstate->source);
    if (status == CANVAS_STATUS_SUCCESS) {
      if (source.base.type == CANVAS_PATTERN_TYPE_SURFACE &&
          _canvas_surface_has_device_transform(source.surface.surface))
        _canvas_pattern_transform(&source.base, &source.surface.surface->device_transform);
      _canvas_pattern_transform(&source.base, &gstate->source_ctm_inverse);
      const double max_scale = _canvas_scaled_font_get_max_scale(gstate->scaled_font);
      // Written as a negation so that a NaN scale takes the outline branch too. A target with its
      // own text operation gets the glyphs at any size.
      if (!canvas_surface_has_show_text_glyphs(gstate->target) && !(max_scale <= 10240)) {
        // Masks that large would not fit an image: the outlines are filled instead.
        canvas_path_fixed_t path;
        _canvas_path_fixed_init(&path);
        status = _canvas_scaled_font_glyph_path(gstate->scaled_font, moved, kept, &path);
        if (status == CANVAS_STATUS_SUCCESS)
          status = _canvas_surface_fill(gstate->target, gstate->op, &source.base, &path, CANVAS_FILL_RULE_WINDING,
                                        gstate->tolerance,
                                        _canvas_font_options_antialias(&gstate->scaled_font->options));
        _canvas_path_fixed_fini(&path);
      } else {
        status = _canvas_surface_show_text_glyphs(gstate->target, gstate->op, &source.base, utf8, utf8_len, moved, kept,
                                                  clusters, num_clusters, cluster_flags, gstate->scaled_font);
      }
      _canvas_pattern_fini(&source.base);
    }
  }
  if (moved != stack) canvas_glyph_free(moved);
  return status;
}

// Passes no out_count, so nothing is culled and the path also holds outlines that lie outside the
// clip.
canvas_status_t _canvas_gstate_glyph_path(canvas_gstate_t *gstate, const canvas_glyph_t *glyphs, int num_glyphs,
                                          canvas_path_fixed_t *path) {
  canvas_status_t status = _canvas_gstate_ensure_scaled_font(gstate);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  constexpr int stack_glyphs = 84;
  canvas_glyph_t stack[stack_glyphs];
  canvas_glyph_t *moved = stack;
  if (num_glyphs > stack_glyphs) {
    moved = canvas_glyph_allocate(num_glyphs);
    if (moved == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  status = _canvas_gstate_transform_glyphs_to_backend(gstate, glyphs, num_glyphs, moved, nullptr);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_scaled_font_glyph_path(gstate->scaled_font, moved, num_glyphs, path);
  if (moved != stack) canvas_glyph_free(moved);
  return status;
}

// ---- the surface layer ----

extern "C" void canvas_surface_get_font_options(canvas_surface_t *surface, canvas_font_options_t *options) {
  if (canvas_font_options_status(options) != CANVAS_STATUS_SUCCESS) return;
  // Options set on the surface win, then those of the back end if the surface is in good order;
  // defaults cover the rest. Nothing is stored, so the back end is asked each time.
  if (surface->has_font_options) {
    *options = surface->font_options;
  } else if (canvas_surface_status(surface) == CANVAS_STATUS_SUCCESS && surface->backend != nullptr &&
             surface->backend->get_font_options != nullptr) {
    surface->backend->get_font_options(surface, options);
  } else {
    _canvas_font_options_init_default(options);
  }
}

canvas_status_t _canvas_surface_show_text_glyphs(canvas_surface_t *surface, canvas_operator_t op,
                                                 const canvas_pattern_t *source, const char *utf8, int utf8_len,
                                                 canvas_glyph_t *glyphs, int num_glyphs,
                                                 const canvas_text_cluster_t *clusters, int num_clusters,
                                                 canvas_text_cluster_flags_t cluster_flags,
                                                 canvas_scaled_font_t *scaled_font) {
  canvas_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  if (surface->finished)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, CANVAS_STATUS_SURFACE_FINISHED));
  // Both must be empty to skip the call: text that comes without glyphs still goes on to the back
  // end.
  if (num_glyphs == 0 && utf8_len == 0) return CANVAS_STATUS_SUCCESS;
  status = canvas_scaled_font_status(scaled_font);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // Starting from UNSUPPORTED lets each step run only if nothing before it took the job. The
  // cluster operation is tried only with clusters, then plain glyphs, then masks; a real error
  // ends the chain at once.
  canvas_int_status_t result = CANVAS_INT_STATUS_UNSUPPORTED;
  if (clusters != nullptr && surface->backend->show_text_glyphs != nullptr)
    result = surface->backend->show_text_glyphs(surface, op, source, utf8, utf8_len, glyphs, num_glyphs, clusters,
                                                num_clusters, cluster_flags, scaled_font);
  if (result == CANVAS_INT_STATUS_UNSUPPORTED && surface->backend->show_glyphs != nullptr) {
    int remaining = 0;
    result = surface->backend->show_glyphs(surface, op, source, glyphs, num_glyphs, scaled_font, &remaining);
  }
  if (result == CANVAS_INT_STATUS_UNSUPPORTED)
    result = _canvas_scaled_font_show_glyphs(scaled_font, op, source, surface, glyphs, num_glyphs);
  // Codes from UNSUPPORTED up are turned into success first, so they do not put the surface into
  // an error state.
  if (result >= CANVAS_INT_STATUS_UNSUPPORTED) result = CANVAS_STATUS_SUCCESS;
  return static_cast<canvas_status_t>(_canvas_surface_set_error(surface, result));
}
