// User fonts: the application draws each glyph with ordinary drawing calls. The callback draws a glyph once,
// onto a recording kept with the glyph in the cache; its ink is measured from that recording when the callback
// gives none, and its mask and outline are replays of it. The built-in stroke font rides on the same code.
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "document.h"
#include "font.h"
#include "twin.h"

namespace {

// base has to stay the first member, because a pointer to it is cast to the whole struct and back.
// A null callback means it was not set, and each user of a callback tests for that before calling
// it.
struct user_font_face_t {
  canvas_font_face_t base;
  bool immutable;  // set by the first scaled font
  canvas_user_scaled_font_init_func_t init;
  canvas_user_scaled_font_render_glyph_func_t render_glyph;
  canvas_user_scaled_font_unicode_to_glyph_func_t unicode_to_glyph;
  canvas_user_scaled_font_text_to_glyphs_func_t text_to_glyphs;
};

// base comes first here too: the backend receives the font as a void pointer and casts it to this
// type, while create_font hands out the address of base.
struct user_scaled_font_t {
  canvas_scaled_font_t base;
  user_font_face_t *face;  // whose callbacks draw; the key's face is a toy face for the stroke font
  // What a glyph's extents start from before its callback runs. The width is zero, which
  // record_glyph takes as "not given".
  canvas_text_extents_t default_glyph_extents;
  double snap_x_scale, snap_y_scale;  // device pixels per font unit along each axis
};

canvas_status_t face_scaled_font_create(void *face, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                        const canvas_font_options_t *options, canvas_scaled_font_t **out);

// The address of this table also serves as the type tag of user faces: as_user and
// _canvas_font_face_is_user compare against it before any cast.
const canvas_font_face_backend_t user_face_backend = {CANVAS_FONT_TYPE_USER, nullptr, nullptr, face_scaled_font_create};

// The checked way from a public face to the user struct. A face already in error gives null and
// keeps its status; a face of another kind gives null and has the wrong-type error recorded on it.
user_font_face_t *as_user(canvas_font_face_t *face) {
  if (canvas_font_face_status(face) != CANVAS_STATUS_SUCCESS) return nullptr;
  if (face->backend != &user_face_backend) {
    _canvas_font_face_set_error(face, CANVAS_STATUS_WRONG_FONT_TYPE);
    return nullptr;
  }
  return reinterpret_cast<user_font_face_t *>(face);
}

// Used by the setters only. Fonts and their cached glyphs depend on the callbacks, so these may
// not change once create_font has seen the face; a late attempt is recorded as an error on the
// face itself.
user_font_face_t *mutable_user(canvas_font_face_t *face) {
  user_font_face_t *user = as_user(face);
  if (user != nullptr && user->immutable) {
    _canvas_font_face_set_error(face, CANVAS_STATUS_USER_FONT_IMMUTABLE);
    return nullptr;
  }
  return user;
}

// The context a callback draws on: an unbounded recording in the glyph's device space, whose user space is
// the font's space.
canvas_context_t *create_meta_context(user_scaled_font_t *font) {
  // Subpixel masks hold separate coverage per colour channel, so their recording needs colour as
  // well as alpha. This goes with the ARGB32 format that make_mask picks for the same option.
  const bool subpixel = _canvas_font_options_antialias(&font->base.options) == CANVAS_ANTIALIAS_SUBPIXEL;
  canvas_surface_t *recording = _canvas_meta_surface_create(
      subpixel ? CANVAS_CONTENT_COLOR_ALPHA : CANVAS_CONTENT_ALPHA, -1, -1);
  canvas_context_t *cr = canvas_create(recording);
  canvas_surface_destroy(recording);  // the context holds the only reference
  canvas_set_matrix(cr, &font->base.scale);
  canvas_set_font_size(cr, 1.0);
  canvas_set_font_options(cr, &font->base.options);
  return cr;
}

// The glyph drawn once by its callback, kept as the glyph's recording, with its metrics.
canvas_status_t record_glyph(user_scaled_font_t *font, canvas_scaled_glyph_t *glyph) {
  user_font_face_t *face = font->face;
  if (face->render_glyph == nullptr) return _canvas_error(CANVAS_STATUS_USER_FONT_ERROR);
  // A copy, so what the callback writes for one glyph does not leak into the next. A callback that
  // sets nothing keeps the font's maximum advance.
  canvas_text_extents_t extents = font->default_glyph_extents;
  canvas_context_t *cr = create_meta_context(font);
  canvas_status_t status = face->render_glyph(&font->base, glyph->index, cr, &extents);
  // The callback can report success although a drawing call failed, so the context's own status
  // counts too.
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_status(cr);
  // The context holds the only reference to the recording, so one is taken before the context goes
  // away. Each path below either passes this reference on to the glyph or drops it.
  canvas_surface_t *recording = canvas_surface_reference(canvas_get_target(cr));
  canvas_destroy(cr);
  if (status == CANVAS_STATUS_SUCCESS) status = canvas_surface_status(recording);
  if (status == CANVAS_STATUS_SUCCESS && extents.width == 0) {
    // No ink box given: measure what was recorded, in device space, and take it back to font space.
    canvas_box_t ink;
    status = _canvas_meta_surface_get_ink_extents(recording, &ink);
    double x1 = _canvas_fixed_to_double(ink.p1.x), y1 = _canvas_fixed_to_double(ink.p1.y);
    double x2 = _canvas_fixed_to_double(ink.p2.x), y2 = _canvas_fixed_to_double(ink.p2.y);
    // At 20 pixels per em, ink 10 pixels wide comes back as 0.5. An empty box, as a space leaves,
    // is not transformed.
    if (x1 != x2 && y1 != y2)
      _canvas_matrix_transform_bounding_box(&font->base.scale_inverse, &x1, &y1, &x2, &y2, nullptr);
    extents.x_bearing = x1;
    extents.y_bearing = y1;
    extents.width = x2 - x1;
    extents.height = y2 - y1;
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(recording);
    return status;
  }
  // With metrics hinting the advance is rounded to whole device pixels and taken back to font
  // space: 0.62 at 12 pixels per em is 7.44 pixels, becomes 7, and is stored as 7/12. Dividing is
  // fine because create_font never leaves a snap scale at zero.
  if (_canvas_font_options_hint_metrics(&font->base.options) != CANVAS_HINT_METRICS_OFF) {
    extents.x_advance = _canvas_lround(extents.x_advance * font->snap_x_scale) / font->snap_x_scale;
    extents.y_advance = _canvas_lround(extents.y_advance * font->snap_y_scale) / font->snap_y_scale;
  }
  _canvas_scaled_glyph_set_metrics(glyph, &font->base, &extents);
  // Setting the recording marks the glyph as drawn, since glyph_init calls the callback only while
  // it is null. It is set last, after every step that can fail.
  _canvas_scaled_glyph_set_meta_surface(glyph, &font->base, recording);
  return CANVAS_STATUS_SUCCESS;
}

// The glyph's mask: its recording replayed onto an image over the glyph's device box.
canvas_status_t make_mask(user_scaled_font_t *font, canvas_scaled_glyph_t *glyph) {
  canvas_format_t format = CANVAS_FORMAT_A8;
  switch (_canvas_font_options_antialias(&font->base.options)) {
    case CANVAS_ANTIALIAS_NONE: format = CANVAS_FORMAT_A1; break;
    case CANVAS_ANTIALIAS_SUBPIXEL: format = CANVAS_FORMAT_ARGB32; break;
    default: break;
  }
  // The box is widened outwards to whole pixels: from 1.25 to 4.5 it starts at 1 and is 5 - 1 = 4
  // wide. The 64-bit sizes keep the subtraction from wrapping before the limit is tested.
  const int x1 = _canvas_fixed_integer_floor(glyph->bbox.p1.x), y1 = _canvas_fixed_integer_floor(glyph->bbox.p1.y);
  const int64_t width = int64_t{_canvas_fixed_integer_ceil(glyph->bbox.p2.x)} - x1;
  const int64_t height = int64_t{_canvas_fixed_integer_ceil(glyph->bbox.p2.y)} - y1;
  // A box beyond an image's size draws nothing rather than asking for a huge mask.
  const bool drawable = width > 0 && height > 0 && width <= 32767 && height <= 32767;
  // An empty or oversized box still gets an image, of size 0 by 0. The glyph thus has a surface,
  // and glyph_init does not try again.
  canvas_surface_t *mask = canvas_image_surface_create(format, drawable ? int(width) : 0, drawable ? int(height) : 0);
  canvas_status_t status = canvas_surface_status(mask);
  if (status == CANVAS_STATUS_SUCCESS) {
    // Moves the corner of the glyph's box to the image's first pixel: with x1 = -2, device column
    // -2 lands in column 0. It must be in place before the replay.
    canvas_surface_set_device_offset(mask, -x1, -y1);
    if (drawable) status = _canvas_meta_surface_replay(glyph->meta_surface, mask);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    canvas_surface_destroy(mask);
    return status;
  }
  _canvas_scaled_glyph_set_surface(glyph, &font->base, reinterpret_cast<canvas_image_surface_t *>(mask));
  return CANVAS_STATUS_SUCCESS;
}

// The glyph's outline: the recording's own geometry where every command has one (fills, strokes, text),
// else the mask traced pixel by pixel.
canvas_status_t make_path(user_scaled_font_t *font, canvas_scaled_glyph_t *glyph) {
  canvas_path_fixed_t *path = _canvas_path_fixed_create();
  if (path == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_int_status_t status = _canvas_meta_surface_get_path(glyph->meta_surface, path);
  // The path may be partly filled by now, so it is thrown away. Setting it to null keeps the error
  // branch below from destroying it a second time if tracing fails.
  if (status == CANVAS_INT_STATUS_UNSUPPORTED) {
    _canvas_path_fixed_destroy(path);
    path = nullptr;
    // A mask already there is reused. One made here stays on the glyph and also answers a later
    // request for its surface.
    status = glyph->surface != nullptr ? CANVAS_STATUS_SUCCESS : make_mask(font, glyph);
    if (status == CANVAS_STATUS_SUCCESS) status = _canvas_scaled_glyph_trace_mask(glyph->surface, &path);
  }
  if (status != CANVAS_STATUS_SUCCESS) {
    if (path != nullptr) _canvas_path_fixed_destroy(path);
    return static_cast<canvas_status_t>(status);
  }
  _canvas_scaled_glyph_set_path(glyph, &font->base, path);
  return CANVAS_STATUS_SUCCESS;
}

// Every part is made from the one recording: the callback runs once per glyph, whatever is asked later.
canvas_int_status_t glyph_init(void *abstract_font, canvas_scaled_glyph_t *glyph, int info) {
  auto *font = static_cast<user_scaled_font_t *>(abstract_font);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Runs whatever info asks for, as the metrics, the mask and the outline all derive from the
  // recording. The mask is made before the outline, so that tracing finds it ready when both are
  // wanted.
  if (glyph->meta_surface == nullptr) status = record_glyph(font, glyph);
  if (status == CANVAS_STATUS_SUCCESS && (info & CANVAS_SCALED_GLYPH_INFO_SURFACE) && glyph->surface == nullptr)
    status = make_mask(font, glyph);
  if (status == CANVAS_STATUS_SUCCESS && (info & CANVAS_SCALED_GLYPH_INFO_PATH) && glyph->path == nullptr)
    status = make_path(font, glyph);
  return status;
}

unsigned long ucs4_to_index(void *abstract_font, uint32_t ucs4) {
  auto *font = static_cast<user_scaled_font_t *>(abstract_font);
  user_font_face_t *face = font->face;
  // Without a callback the code point itself is the glyph index, so U+0041 asks render_glyph for
  // glyph 65.
  if (face->unicode_to_glyph == nullptr) return ucs4;
  // Preset so that a callback that succeeds without storing an index yields glyph 0. This function
  // has no status to return, so a failure is recorded on the scaled font instead.
  unsigned long index = 0;
  canvas_status_t status = face->unicode_to_glyph(&font->base, ucs4, &index);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_scaled_font_set_error(&font->base, status);
    return 0;
  }
  return index;
}

canvas_int_status_t text_to_glyphs(void *abstract_font, double x, double y, const char *utf8, int utf8_len,
                                   canvas_glyph_t **glyphs, int *num_glyphs, canvas_text_cluster_t **clusters,
                                   int *num_clusters, canvas_text_cluster_flags_t *cluster_flags) {
  auto *font = static_cast<user_scaled_font_t *>(abstract_font);
  user_font_face_t *face = font->face;
  if (face->text_to_glyphs == nullptr) return CANVAS_INT_STATUS_UNSUPPORTED;
  // The callback may replace the caller's array with one of its own. Both values are kept so that
  // a declined call can hand back exactly what came in.
  canvas_glyph_t *caller_glyphs = *glyphs;
  const int caller_count = *num_glyphs;
  canvas_status_t status = face->text_to_glyphs(&font->base, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters,
                                                cluster_flags);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // A negative count is how the callback declines; zero is a valid answer and means no glyphs.
  if (*num_glyphs < 0) {
    // Declined: the generic per-character mapping takes over.
    if (*glyphs != caller_glyphs) canvas_glyph_free(*glyphs);
    *glyphs = caller_glyphs;
    *num_glyphs = caller_count;
    return CANVAS_INT_STATUS_UNSUPPORTED;
  }
  for (int i = 0; i < *num_glyphs && *glyphs != nullptr; i++) {
    double gx = (*glyphs)[i].x, gy = (*glyphs)[i].y;
    // The callback places glyphs in font space around the origin. With a 12-unit font matrix and x
    // = 100, a glyph at 0.5 ends up at 106.
    canvas_matrix_transform_point(&font->base.font_matrix, &gx, &gy);
    (*glyphs)[i].x = gx + x;
    (*glyphs)[i].y = gy + y;
  }
  return CANVAS_STATUS_SUCCESS;
}

// A font drawn by face's callbacks and found in the map under key_face.
canvas_status_t create_font(user_font_face_t *face, canvas_font_face_t *key_face, const canvas_matrix_t *font_matrix,
                            const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                            canvas_scaled_font_t **out) {
  // Ascent 1, descent 0, height 1 and a maximum advance of 1 by 0, in em. They hold for a face
  // without an init callback and for any field the callback leaves alone.
  canvas_font_extents_t extents = {1.0, 0.0, 1.0, 1.0, 0.0};
  // Set before anything can fail, so even an unsuccessful attempt freezes the face's callbacks.
  face->immutable = true;
  auto *font = static_cast<user_scaled_font_t *>(std::calloc(1, sizeof(user_scaled_font_t)));
  if (font == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // Must precede the init callback below, since that may already use the font and so reach the
  // face's other callbacks through it.
  font->face = face;
  canvas_status_t status = _canvas_scaled_font_init(&font->base, key_face, font_matrix, ctm, options,
                                                    &_canvas_user_scaled_font_backend);
  // The base was not set up, so only the memory is freed. Failures further down have to call
  // _canvas_scaled_font_fini first.
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(font);
    return status;
  }
  double x_scale = 1, y_scale = 1;
  status = _canvas_matrix_compute_basis_scale_factors(&font->base.scale, &x_scale, &y_scale, true);
  if (status == CANVAS_STATUS_SUCCESS) {
    // record_glyph divides by these, so a collapsed axis gets 1 instead of 0.
    font->snap_x_scale = x_scale != 0 ? x_scale : 1;
    font->snap_y_scale = y_scale != 0 ? y_scale : 1;
  }
  if (status == CANVAS_STATUS_SUCCESS && face->init != nullptr) {
    // The init callback is application code and may ask for scaled fonts itself, so it runs with
    // the font map unlocked, while a placeholder stands in for this unfinished font. The map is
    // locked again only if registering had succeeded, whereas the font's mutex is released either
    // way.
    _canvas_mutex_lock(&font->base.mutex);
    status = _canvas_scaled_font_register_placeholder_and_unlock_font_map(&font->base);
    if (status == CANVAS_STATUS_SUCCESS) {
      // Only the extents and the status are used: whatever init draws goes away with this context.
      canvas_context_t *cr = create_meta_context(font);
      status = face->init(&font->base, cr, &extents);
      if (status == CANVAS_STATUS_SUCCESS) status = canvas_status(cr);
      canvas_destroy(cr);
      _canvas_scaled_font_unregister_placeholder_and_lock_font_map(&font->base);
    }
    _canvas_mutex_unlock(&font->base.mutex);
  }
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_scaled_font_set_metrics(&font->base, &extents);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_scaled_font_fini(&font->base);
    std::free(font);
    return status;
  }
  // For the stroke font this gives a bearing of -0.78125, a height of 1 and an advance of 1. The
  // zero width makes record_glyph measure the ink unless the callback supplies a box.
  font->default_glyph_extents = {0, -extents.ascent, 0, extents.ascent + extents.descent, extents.max_x_advance, 0};
  *out = &font->base;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t face_scaled_font_create(void *abstract_face, const canvas_matrix_t *font_matrix,
                                        const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                        canvas_scaled_font_t **out) {
  auto *face = static_cast<user_font_face_t *>(abstract_face);
  // An ordinary user face plays both roles: its callbacks draw, and the font is found under it.
  return create_font(face, &face->base, font_matrix, ctm, options, out);
}

// Only the address matters, as the key of the user data slot; the value is never read.
const canvas_user_data_key_t twin_font_face_key = {0};

// The stroke font that serves a toy face, kept on the toy face.
canvas_status_t get_implementation(canvas_toy_font_face_t *toy, canvas_font_face_t **face_out) {
  // Created on first use and then shared by every font made from this toy face. The user data slot
  // owns it, and its destroy function releases it along with the toy face.
  auto *twin = static_cast<canvas_font_face_t *>(canvas_font_face_get_user_data(&toy->base, &twin_font_face_key));
  if (twin == nullptr) {
    twin = _canvas_font_face_twin_create(toy->slant, toy->weight);
    canvas_status_t status = canvas_font_face_status(twin);
    if (status != CANVAS_STATUS_SUCCESS) return status;
    status = canvas_font_face_set_user_data(&toy->base, &twin_font_face_key, twin,
                                            reinterpret_cast<canvas_destroy_func_t>(canvas_font_face_destroy));
    // The slot did not take the stroke face, so the reference is still held here and has to be
    // dropped.
    if (status != CANVAS_STATUS_SUCCESS) {
      canvas_font_face_destroy(twin);
      return status;
    }
  }
  *face_out = twin;
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t create_toy(canvas_toy_font_face_t *toy, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                           const canvas_font_options_t *options, canvas_scaled_font_t **out) {
  canvas_font_face_t *twin;
  // What comes back is made by canvas_user_font_face_create, which is what makes the cast below
  // valid. Keying by the toy face lets later lookups with that face find the font.
  canvas_status_t status = get_implementation(toy, &twin);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  // The toy face keeps the stroke face alive as long as the font holds the toy face.
  return create_font(reinterpret_cast<user_font_face_t *>(twin), &toy->base, font_matrix, ctm, options, out);
}

}  // namespace

// Filled by position, so the order must match the struct. Both toy fonts and user faces end up
// with this backend.
const canvas_scaled_font_backend_t _canvas_user_scaled_font_backend = {
    CANVAS_FONT_TYPE_USER,
    get_implementation,
    create_toy,
    nullptr,  // fini
    glyph_init,
    text_to_glyphs,
    ucs4_to_index,
    nullptr,  // show_glyphs
    nullptr,  // load_truetype_table
    nullptr,  // index_to_ucs4
};

extern "C" canvas_font_face_t *canvas_user_font_face_create(void) {
  // Zeroed memory leaves the callbacks null and the face open to the setters. Without memory the
  // shared nil face is returned instead of null, so callers check the status, not the pointer.
  auto *face = static_cast<user_font_face_t *>(std::calloc(1, sizeof(user_font_face_t)));
  if (face == nullptr) {
    _canvas_error(CANVAS_STATUS_NO_MEMORY);
    return &_canvas_font_face_nil.base;
  }
  _canvas_font_face_init(&face->base, &user_face_backend);
  return &face->base;
}

// Also true for the stroke font's own face, which is created as a user face. Unlike as_user it
// records no error.
bool _canvas_font_face_is_user(const canvas_font_face_t *face) { return face->backend == &user_face_backend; }

extern "C" void canvas_user_font_face_set_init_func(canvas_font_face_t *font_face,
                                                    canvas_user_scaled_font_init_func_t init_func) {
  if (user_font_face_t *face = mutable_user(font_face)) face->init = init_func;
}

// The one callback without a fallback: while it is null, record_glyph fails with the user-font
// error.
extern "C" void canvas_user_font_face_set_render_glyph_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_render_glyph_func_t render_glyph_func) {
  if (user_font_face_t *face = mutable_user(font_face)) face->render_glyph = render_glyph_func;
}

// Optional: with null, text goes through the generic per-character mapping.
extern "C" void canvas_user_font_face_set_text_to_glyphs_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_text_to_glyphs_func_t text_to_glyphs_func) {
  if (user_font_face_t *face = mutable_user(font_face)) face->text_to_glyphs = text_to_glyphs_func;
}

extern "C" void canvas_user_font_face_set_unicode_to_glyph_func(
    canvas_font_face_t *font_face, canvas_user_scaled_font_unicode_to_glyph_func_t unicode_to_glyph_func) {
  if (user_font_face_t *face = mutable_user(font_face)) face->unicode_to_glyph = unicode_to_glyph_func;
}

// The getters go through as_user, so they still work once the face is immutable. Null means either
// that no callback is set or that the face was refused; its status tells which.
extern "C" canvas_user_scaled_font_init_func_t canvas_user_font_face_get_init_func(canvas_font_face_t *font_face) {
  user_font_face_t *face = as_user(font_face);
  return face != nullptr ? face->init : nullptr;
}

extern "C" canvas_user_scaled_font_render_glyph_func_t canvas_user_font_face_get_render_glyph_func(
    canvas_font_face_t *font_face) {
  user_font_face_t *face = as_user(font_face);
  return face != nullptr ? face->render_glyph : nullptr;
}

extern "C" canvas_user_scaled_font_text_to_glyphs_func_t canvas_user_font_face_get_text_to_glyphs_func(
    canvas_font_face_t *font_face) {
  user_font_face_t *face = as_user(font_face);
  return face != nullptr ? face->text_to_glyphs : nullptr;
}

extern "C" canvas_user_scaled_font_unicode_to_glyph_func_t canvas_user_font_face_get_unicode_to_glyph_func(
    canvas_font_face_t *font_face) {
  user_font_face_t *face = as_user(font_face);
  return face != nullptr ? face->unicode_to_glyph : nullptr;
}
