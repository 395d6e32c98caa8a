// The common surface header every back end's record begins with, the back-end operation table, and the
// generic layer through which the rest of the core creates, clips, draws on and destroys surfaces.
#pragma once

#include <cstddef>

#include "array.h"
#include "color.h"
#include "fixed.h"
#include "status.h"

// Records of other parts of the core, used here only by pointer.
struct canvas_clip_t;
struct canvas_clip_path_t;
struct canvas_region_t;
struct canvas_path_fixed_t;
struct canvas_stroke_style_t;
struct canvas_scaled_glyph_t;
struct canvas_trapezoid_t;
struct canvas_image_surface_t;
struct canvas_surface_attributes_t;

// The internal surface kinds beside the public ones.
enum {
  // Kept at 0x1000 and above, apart from the public enumeration, and stored in the int type fields
  // of the surface record and the back-end table.
  CANVAS_SURFACE_TYPE_META = 0x1000,
  CANVAS_SURFACE_TYPE_PAGINATED = 0x1001,
  CANVAS_SURFACE_TYPE_ANALYSIS = 0x1002,
  CANVAS_SURFACE_TYPE_NULL = 0x1006,
  CANVAS_SURFACE_TYPE_TYPE3_GLYPH = 0x1007,
};

// Takes an int, so a value can be tested before it is trusted as a canvas_content_t.
// CANVAS_CONTENT_COLOR_ALPHA serves as the mask of permitted bits: 0 fails, a value with a bit
// outside the mask fails, and each non-empty part of the mask passes.
inline bool CANVAS_CONTENT_VALID(int content) { return content != 0 && (content & ~CANVAS_CONTENT_COLOR_ALPHA) == 0; }

// The font options record; its calls belong to the font faces, the header only embeds one.
struct _canvas_font_options {
  // Plain ints without pointers, so a surface copies the record by assignment and has nothing to
  // release.
  int antialias;
  int subpixel_order;
  int hint_style;
  int hint_metrics;
};

// Which mode a surface has is not stored; _canvas_surface_get_clip_mode derives it from the clip
// slots its table fills.
enum canvas_clip_mode_t { CANVAS_CLIP_MODE_PATH = 0, CANVAS_CLIP_MODE_REGION = 1, CANVAS_CLIP_MODE_MASK = 2 };

struct canvas_surface_backend_t;

// A back end's own record must have this as its first member: the slots receive it as a void
// pointer to cast, and canvas_surface_destroy frees that same address. The static surfaces are
// initialised by position, so the order of the fields matters.
struct _canvas_surface {
  const canvas_surface_backend_t *backend;
  // Copied from the table at setup; an int, so that it can hold the internal kinds too.
  int type;
  // Given at setup and kept across a reset.
  canvas_content_t content;
  int ref_count;  // changed atomically; -1 for the static surfaces, which are never changed or freed
  canvas_status_t status;  // the first error, latched atomically
  // Set after the back end has finished and cleared only by setting the record up again. From then
  // on most calls latch CANVAS_STATUS_SURFACE_FINISHED.
  int finished;
  // Outlives finishing: the entries are ended when the last reference goes or when the surface is
  // reset.
  canvas_user_data_array_t user_entries;
  canvas_matrix_t device_transform;  // device space to backend space
  // Always changed together with device_transform, which is refused if it cannot be inverted. For
  // a scale of 2 and an x offset of 10, this one maps backend x 20 back to device x 5.
  canvas_matrix_t device_transform_inverse;
  double x_resolution, y_resolution;
  // Accepted only when positive and finite, since they end up as a scale that must be invertible;
  // 300 until set.
  double x_fallback_resolution, y_fallback_resolution;
  canvas_clip_t *clip;  // not owned: the graphics state that applied it keeps it
  // The last serial handed out, raised before use, so the first clip gets 1. On overflow 0 is
  // skipped.
  uint32_t next_clip_serial;
  // Set to UINT32_MAX after the pixels were changed from outside, so that the clip is applied
  // again before the next drawing.
  uint32_t applied_clip_serial;  // the clip the back end has; 0 for none
  // While it is set, the setters and the rectangle fills assert, because a snapshot's contents
  // must not change.
  int is_snapshot;
  // Tells options that were set from the cleared record, which is four zeros and could not be told
  // apart by its values.
  int has_font_options;
  canvas_font_options_t font_options;
};

// Slots in this order after the type; every operation may be absent (null) or answer
// CANVAS_INT_STATUS_UNSUPPORTED, and the generic layer then falls back.
struct canvas_surface_backend_t {
  // Copied into each surface at setup. Padding rounds it up to the size of a pointer, so the first
  // slot sits at index 1.
  int type;
  canvas_surface_t *(*create_similar)(void *surface, canvas_content_t content, int width, int height);
  // Called once by canvas_surface_finish, even on a surface in error, so it must be able to
  // release a partly failed surface. The status it returns is latched.
  canvas_status_t (*finish)(void *surface);
  // Success obliges the caller to hand the image and image_extra to release_source_image. An
  // unsupported answer is not latched.
  canvas_status_t (*acquire_source_image)(void *abstract_surface, canvas_image_surface_t **image_out,
                                          void **image_extra);
  void (*release_source_image)(void *abstract_surface, canvas_image_surface_t *image, void *image_extra);
  // Pairs with release_dest_image, which gets the same interest_rect, image, image_rect and
  // image_extra back.
  canvas_status_t (*acquire_dest_image)(void *abstract_surface, canvas_rectangle_int_t *interest_rect,
                                        canvas_image_surface_t **image_out, canvas_rectangle_int_t *image_rect,
                                        void **image_extra);
  void (*release_dest_image)(void *abstract_surface, canvas_rectangle_int_t *interest_rect,
                             canvas_image_surface_t *image, canvas_rectangle_int_t *image_rect, void *image_extra);
  canvas_int_status_t (*clone_similar)(void *surface, canvas_surface_t *src, int src_x, int src_y, int width,
                                       int height, int *clone_offset_x, int *clone_offset_y,
                                       canvas_surface_t **clone_out);
  // The destination is the fourth argument here and in old_show_glyphs, and the third in
  // composite_trapezoids, unlike the slots that take the surface first.
  canvas_int_status_t (*composite)(canvas_operator_t op, const canvas_pattern_t *src, const canvas_pattern_t *mask,
                                   void *dst, int src_x, int src_y, int mask_x, int mask_y, int dst_x, int dst_y,
                                   unsigned int width, unsigned int height);
  // Called with at least one rectangle. If it answers unsupported, the same array goes to the
  // image fallback, so a back end must not alter the rectangles before it declines.
  canvas_int_status_t (*fill_rectangles)(void *surface, canvas_operator_t op, const canvas_color_t *color,
                                         canvas_rectangle_int_t *rects, int num_rects);
  canvas_int_status_t (*composite_trapezoids)(canvas_operator_t op, const canvas_pattern_t *pattern, void *dst,
                                              canvas_antialias_t antialias, int src_x, int src_y, int dst_x, int dst_y,
                                              unsigned int width, unsigned int height, canvas_trapezoid_t *traps,
                                              int num_traps);
  canvas_int_status_t (*copy_page)(void *surface);
  // Like copy_page, may be left null: showing a page then succeeds and does nothing.
  canvas_int_status_t (*show_page)(void *surface);
  // A null region removes the clip. Filling this slot but not intersect_clip_path gives the
  // surface CANVAS_CLIP_MODE_REGION.
  canvas_int_status_t (*set_clip_region)(void *surface, canvas_region_t *region);
  // A null path removes the clip; fill rule, tolerance and antialias then carry no meaning. This
  // slot takes precedence over set_clip_region when the clip mode is chosen.
  canvas_int_status_t (*intersect_clip_path)(void *dst, canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule,
                                             double tolerance, canvas_antialias_t antialias);
  // An unsupported answer means that there are no bounds; the generic layer then overwrites the
  // rectangle with its unbounded one.
  canvas_int_status_t (*get_extents)(void *surface, canvas_rectangle_int_t *rectangle);
  canvas_int_status_t (*old_show_glyphs)(canvas_scaled_font_t *font, canvas_operator_t op,
                                         const canvas_pattern_t *pattern, void *surface, int source_x, int source_y,
                                         int dest_x, int dest_y, unsigned int width, unsigned int height,
                                         canvas_glyph_t *glyphs, int num_glyphs);
  void (*get_font_options)(void *surface, canvas_font_options_t *options);
  // Not called on a surface that is finished or in error. Finishing calls it just before the
  // finish slot.
  canvas_status_t (*flush)(void *surface);
  // x and y already include the device offset, cut to integers. Width and height come as the
  // caller gave them, and are -1 when no rectangle was named.
  canvas_status_t (*mark_dirty_rectangle)(void *surface, int x, int y, int width, int height);
  void (*scaled_font_fini)(canvas_scaled_font_t *scaled_font);
  void (*scaled_glyph_fini)(canvas_scaled_glyph_t *scaled_glyph, canvas_scaled_font_t *scaled_font);
  canvas_int_status_t (*paint)(void *surface, canvas_operator_t op, const canvas_pattern_t *source);
  canvas_int_status_t (*mask)(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                              const canvas_pattern_t *mask);
  canvas_int_status_t (*stroke)(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                canvas_path_fixed_t *path, canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                canvas_matrix_t *ctm_inverse, double tolerance, canvas_antialias_t antialias);
  canvas_int_status_t (*fill)(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                              canvas_path_fixed_t *path, canvas_fill_rule_t fill_rule, double tolerance,
                              canvas_antialias_t antialias);
  canvas_int_status_t (*show_glyphs)(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                     int *remaining_glyphs);
  canvas_surface_t *(*snapshot)(void *surface);
  // Asked only about two surfaces with this same table, so both pointers can be cast to the back
  // end's own record. A null slot counts as yes.
  bool (*is_similar)(void *surface_a, void *surface_b, canvas_content_t content);
  // Restores the back end's own part of the record. The common header is set up again afterwards,
  // and only if this succeeds; the user entries are already gone when it runs.
  canvas_status_t (*reset)(void *surface);
  canvas_int_status_t (*fill_stroke)(void *surface, canvas_operator_t fill_op, const canvas_pattern_t *fill_source,
                                     canvas_fill_rule_t fill_rule, double fill_tolerance,
                                     canvas_antialias_t fill_antialias, canvas_path_fixed_t *path,
                                     canvas_operator_t stroke_op, const canvas_pattern_t *stroke_source,
                                     canvas_stroke_style_t *stroke_style, canvas_matrix_t *stroke_ctm,
                                     canvas_matrix_t *stroke_ctm_inverse, double stroke_tolerance,
                                     canvas_antialias_t stroke_antialias);
  canvas_surface_t *(*create_solid_pattern_surface)(void *surface, const canvas_pattern_t *solid_pattern);
  // Needed only when the answer depends on the particular surface; otherwise a filled
  // show_text_glyphs slot is answer enough.
  bool (*has_show_text_glyphs)(void *surface);
  canvas_int_status_t (*show_text_glyphs)(void *surface, canvas_operator_t op, const canvas_pattern_t *source,
                                          const char *utf8, int utf8_len, canvas_glyph_t *glyphs, int num_glyphs,
                                          const canvas_text_cluster_t *clusters, int num_clusters,
                                          canvas_text_cluster_flags_t cluster_flags, canvas_scaled_font_t *scaled_font);
};

// The document back ends fill the same table: its slots stay where they are.
static_assert(offsetof(canvas_surface_backend_t, create_similar) == 1 * sizeof(void *));
// Counting the padded type as index 0, seven slots come before composite. A slot added, removed or
// moved ahead of a checked one breaks the build rather than shifting calls to the wrong function.
static_assert(offsetof(canvas_surface_backend_t, composite) == 8 * sizeof(void *));
static_assert(offsetof(canvas_surface_backend_t, get_extents) == 15 * sizeof(void *));
static_assert(offsetof(canvas_surface_backend_t, paint) == 22 * sizeof(void *));
static_assert(offsetof(canvas_surface_backend_t, snapshot) == 27 * sizeof(void *));
static_assert(offsetof(canvas_surface_backend_t, show_text_glyphs) == 33 * sizeof(void *));
// One type and 33 slots make 34 pointer-sized units, so a slot appended at the end is noticed as
// well.
static_assert(sizeof(canvas_surface_backend_t) == 34 * sizeof(void *));

// The nine static surfaces the creators hand out on failure, one per status. Never written: their count is
// -1 and their status already set.
extern canvas_surface_t _canvas_surface_nil;
extern canvas_surface_t _canvas_surface_nil_read_error;
extern canvas_surface_t _canvas_surface_nil_write_error;
extern canvas_surface_t _canvas_surface_nil_invalid_content;
extern canvas_surface_t _canvas_surface_nil_invalid_format;
extern canvas_surface_t _canvas_surface_nil_invalid_visual;
extern canvas_surface_t _canvas_surface_nil_file_not_found;
extern canvas_surface_t _canvas_surface_nil_temp_file_error;
extern canvas_surface_t _canvas_surface_nil_invalid_stride;

void _canvas_surface_init(canvas_surface_t *surface, const canvas_surface_backend_t *backend, canvas_content_t content);
// Latches real errors only and returns the status it was given, so a back-end call can be wrapped
// directly in a return statement.
canvas_int_status_t _canvas_surface_set_error(canvas_surface_t *surface, canvas_int_status_t status);
canvas_surface_t *_canvas_surface_create_in_error(canvas_status_t status);
// For a record about to be reused by its only owner; null and static surfaces are left alone and
// count as success.
canvas_status_t _canvas_surface_reset(canvas_surface_t *surface);
bool _canvas_surface_is_similar(canvas_surface_t *surface, canvas_surface_t *other, canvas_content_t content);

void _canvas_surface_set_resolution(canvas_surface_t *surface, double x_res, double y_res);
void _canvas_surface_set_device_scale(canvas_surface_t *surface, double sx, double sy);
bool _canvas_surface_has_device_transform(const canvas_surface_t *surface);
void _canvas_surface_set_font_options(canvas_surface_t *surface, const canvas_font_options_t *options);

// The unbounded rectangle and CANVAS_INT_STATUS_UNSUPPORTED when the back end has no bounds.
canvas_int_status_t _canvas_surface_get_extents(canvas_surface_t *surface, canvas_rectangle_int_t *rectangle);

canvas_int_status_t _canvas_surface_acquire_source_image(canvas_surface_t *surface, canvas_image_surface_t **image_out,
                                                         void **image_extra);
// Call it once for each successful acquire, before the surface is finished.
void _canvas_surface_release_source_image(canvas_surface_t *surface, canvas_image_surface_t *image, void *image_extra);
canvas_int_status_t _canvas_surface_acquire_dest_image(canvas_surface_t *surface, canvas_rectangle_int_t *interest_rect,
                                                       canvas_image_surface_t **image_out,
                                                       canvas_rectangle_int_t *image_rect, void **image_extra);
void _canvas_surface_release_dest_image(canvas_surface_t *surface, canvas_rectangle_int_t *interest_rect,
                                        canvas_image_surface_t *image, canvas_rectangle_int_t *image_rect,
                                        void *image_extra);

// A negative width or height draws nothing and succeeds, whatever the state of the surface.
canvas_int_status_t _canvas_surface_fill_rectangle(canvas_surface_t *surface, canvas_operator_t op,
                                                   const canvas_color_t *color, int x, int y, int width, int height);
canvas_int_status_t _canvas_surface_fill_rectangles(canvas_surface_t *surface, canvas_operator_t op,
                                                    const canvas_color_t *color, canvas_rectangle_int_t *rects,
                                                    int num_rects);

// The rectangles filled on the surface's destination image, for back ends that cannot fill them (the image
// fallback in raster).
canvas_int_status_t _canvas_surface_fallback_fill_rectangles(canvas_surface_t *surface, canvas_operator_t op,
                                                             const canvas_color_t *color, canvas_rectangle_int_t *rects,
                                                             int num_rects);

canvas_clip_mode_t _canvas_surface_get_clip_mode(const canvas_surface_t *surface);
// Returns 0, the value for no clip, when the surface is in error.
uint32_t _canvas_surface_allocate_clip_serial(canvas_surface_t *surface);
uint32_t _canvas_surface_get_current_clip_serial(const canvas_surface_t *surface);
canvas_clip_t *_canvas_surface_get_clip(const canvas_surface_t *surface);
canvas_status_t _canvas_surface_reset_clip(canvas_surface_t *surface);
// Only for tables that fill set_clip_region. The serial should be the one allocated for the clip
// that the region stands for.
canvas_status_t _canvas_surface_set_clip_region(canvas_surface_t *surface, canvas_region_t *region, uint32_t serial);

// True exactly when the surface's table is the given one (how code recognises a kind of surface).
inline bool _canvas_surface_has_backend(const canvas_surface_t *surface, const canvas_surface_backend_t *backend) {
  // Compares table addresses, not types. The static surfaces carry the image table and so match as
  // image surfaces, which means that a match says nothing about the status.
  return surface->backend == backend;
}
