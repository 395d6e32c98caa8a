// Fonts inside the core: options, faces (toy, glyph-library, user), unscaled fonts, scaled fonts with their
// process-wide map, and the glyph cache with the text operations built on it.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "array.h"
#include "fixed.h"
#include "hash.h"
#include "image_surface.h"
#include "matrix.h"
#include "path_fixed.h"
#include "pattern.h"
#include "status.h"
#include "surface.h"

static_assert(sizeof(canvas_glyph_t) == 24, "callers lay glyph arrays out");
static_assert(sizeof(canvas_text_cluster_t) == 8, "callers lay cluster arrays out");
static_assert(sizeof(canvas_text_extents_t) == 6 * sizeof(double), "six doubles");
static_assert(sizeof(canvas_font_extents_t) == 5 * sizeof(double), "five doubles");

// ---- options ----

extern const canvas_font_options_t _canvas_font_options_nil;

void _canvas_font_options_init_default(canvas_font_options_t *options);
// What the vector back ends draw text with: outlines unhinted, metrics unrounded, grey masks for fallbacks.
void _canvas_font_options_init_vector(canvas_font_options_t *options);
void _canvas_font_options_init_copy(canvas_font_options_t *options, const canvas_font_options_t *other);
// The option values that lie outside their enumerations read as the default.
canvas_antialias_t _canvas_font_options_antialias(const canvas_font_options_t *options);
canvas_subpixel_order_t _canvas_font_options_subpixel_order(const canvas_font_options_t *options);
canvas_hint_style_t _canvas_font_options_hint_style(const canvas_font_options_t *options);
canvas_hint_metrics_t _canvas_font_options_hint_metrics(const canvas_font_options_t *options);

// ---- faces ----

struct canvas_font_face_backend_t {
  canvas_font_type_t type;
  void (*destroy)(void *font_face);  // may be absent
  canvas_status_t (*get_implementation)(void *font_face, canvas_font_face_t **face_out);  // may be absent
  canvas_status_t (*scaled_font_create)(void *font_face, const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                        const canvas_font_options_t *options, canvas_scaled_font_t **scaled_font_out);
};

struct _canvas_font_face {
  canvas_hash_entry_t hash_entry;  // 0: in no table
  canvas_status_t status;  // the first error, latched atomically
  int ref_count;  // changed atomically; -1 for the static faces
  canvas_user_data_array_t user_data;
  const canvas_font_face_backend_t *backend;
};

struct canvas_toy_font_face_t {
  canvas_font_face_t base;
  const char *family;
  bool owns_family;
  canvas_font_slant_t slant;
  canvas_font_weight_t weight;
};

extern const canvas_font_face_backend_t _canvas_toy_font_face_backend;
extern canvas_toy_font_face_t _canvas_font_face_nil;
extern canvas_toy_font_face_t _canvas_font_face_null_pointer;
extern canvas_toy_font_face_t _canvas_font_face_invalid_string;
extern canvas_toy_font_face_t _canvas_font_face_invalid_slant;
extern canvas_toy_font_face_t _canvas_font_face_invalid_weight;

void _canvas_font_face_init(canvas_font_face_t *font_face, const canvas_font_face_backend_t *backend);
// canvas_toy_font_face_create with the slant and weight as the ints a caller passed, for the calls that hand
// theirs on.
canvas_font_face_t *_canvas_toy_font_face_create(const char *family, int slant_value, int weight_value);
canvas_status_t _canvas_font_face_set_error(canvas_font_face_t *font_face, canvas_status_t status);
void _canvas_font_face_reset_static_data();

struct canvas_unscaled_font_backend_t {
  // Drops one reference; the back end frees the font when it was the last, under its own map lock.
  void (*destroy)(void *unscaled_font);
};

struct canvas_unscaled_font_t {
  canvas_hash_entry_t hash_entry;
  int ref_count;  // changed atomically
  const canvas_unscaled_font_backend_t *backend;
};

void _canvas_unscaled_font_init(canvas_unscaled_font_t *font, const canvas_unscaled_font_backend_t *backend);
canvas_unscaled_font_t *_canvas_unscaled_font_reference(canvas_unscaled_font_t *font);
void _canvas_unscaled_font_destroy(canvas_unscaled_font_t *font);

// ---- scaled fonts ----

// Parts of a glyph a back end is asked to make.
enum {
  CANVAS_SCALED_GLYPH_INFO_METRICS = 1 << 0,
  CANVAS_SCALED_GLYPH_INFO_SURFACE = 1 << 1,
  CANVAS_SCALED_GLYPH_INFO_PATH = 1 << 2,
  CANVAS_SCALED_GLYPH_INFO_META_SURFACE = 1 << 3,
};

struct canvas_scaled_glyph_t {
  canvas_cache_entry_t cache_entry;  // hash: the index's low 32 bits; size 1
  unsigned long index;
  canvas_scaled_font_t *scaled_font;  // not counted
  canvas_text_extents_t metrics;  // user space
  canvas_box_t bbox;  // device space, from the origin
  int32_t x_advance, y_advance;  // device space, rounded
  canvas_image_surface_t *surface;  // the mask, its device offset placing the origin; null until asked for
  canvas_path_fixed_t *path;  // device space, from the origin; null until asked for
  canvas_surface_t *meta_surface;  // a user font's recording; null until asked for
  void *surface_private;
};

struct canvas_scaled_font_backend_t {
  canvas_font_type_t type;
  canvas_status_t (*get_implementation)(canvas_toy_font_face_t *face, canvas_font_face_t **face_out);
  canvas_status_t (*create_toy)(canvas_toy_font_face_t *face, const canvas_matrix_t *font_matrix,
                                const canvas_matrix_t *ctm, const canvas_font_options_t *options,
                                canvas_scaled_font_t **scaled_font_out);
  void (*fini)(void *scaled_font);
  canvas_int_status_t (*scaled_glyph_init)(void *scaled_font, canvas_scaled_glyph_t *glyph, int info);
  canvas_int_status_t (*text_to_glyphs)(void *scaled_font, double x, double y, const char *utf8, int utf8_len,
                                        canvas_glyph_t **glyphs, int *num_glyphs, canvas_text_cluster_t **clusters,
                                        int *num_clusters, canvas_text_cluster_flags_t *cluster_flags);
  unsigned long (*ucs4_to_index)(void *scaled_font, uint32_t ucs4);
  canvas_int_status_t (*show_glyphs)(void *scaled_font, canvas_operator_t op, const canvas_pattern_t *pattern,
                                     canvas_surface_t *surface, int source_x, int source_y, int dest_x, int dest_y,
                                     unsigned int width, unsigned int height, canvas_glyph_t *glyphs, int num_glyphs,
                                     int *remaining_glyphs);
  canvas_int_status_t (*load_truetype_table)(void *scaled_font, unsigned long tag, long offset, unsigned char *buffer,
                                             unsigned long *length);
  canvas_int_status_t (*index_to_ucs4)(void *scaled_font, unsigned long index, uint32_t *ucs4);
};

struct _canvas_scaled_font {
  canvas_hash_entry_t hash_entry;  // 0: taken out of the map
  canvas_status_t status;
  int ref_count;
  canvas_user_data_array_t user_data;
  canvas_font_face_t *font_face;  // counted
  canvas_matrix_t font_matrix;
  canvas_matrix_t ctm;  // translation always 0
  canvas_font_options_t options;
  bool placeholder;
  bool finished;
  canvas_matrix_t scale;  // font space to device space
  canvas_matrix_t scale_inverse;
  double max_scale;
  canvas_font_extents_t extents;  // user space
  canvas_mutex_t mutex;  // guards the glyph cache
  canvas_cache_t *glyphs;
  const canvas_surface_backend_t *surface_backend;
  void *surface_private;
  const canvas_scaled_font_backend_t *backend;
  pthread_t builder;  // a placeholder's: the thread that builds the real font
  // A one-pixel source for solid text, rewritten under the font's lock, so cached text allocates nothing.
  mondrel_image_t *solid_source;
  uint32_t solid_pixel;
};

// Where toy faces and error fonts go on this system.
extern const canvas_scaled_font_backend_t _canvas_gy_scaled_font_backend;
extern const canvas_scaled_font_backend_t _canvas_user_scaled_font_backend;
#define CANVAS_SCALED_FONT_BACKEND_DEFAULT (&_canvas_gy_scaled_font_backend)

canvas_status_t _canvas_scaled_font_init(canvas_scaled_font_t *scaled_font, canvas_font_face_t *font_face,
                                         const canvas_matrix_t *font_matrix, const canvas_matrix_t *ctm,
                                         const canvas_font_options_t *options,
                                         const canvas_scaled_font_backend_t *backend);
canvas_status_t _canvas_scaled_font_set_metrics(canvas_scaled_font_t *scaled_font, const canvas_font_extents_t *fs);
// Called with the map locked (inside a back end's create); releases it meanwhile.
void _canvas_scaled_font_fini(canvas_scaled_font_t *scaled_font);
canvas_status_t _canvas_scaled_font_set_error(canvas_scaled_font_t *scaled_font, canvas_status_t status);
canvas_scaled_font_t *_canvas_scaled_font_create_in_error(canvas_status_t status);
canvas_status_t _canvas_scaled_font_register_placeholder_and_unlock_font_map(canvas_scaled_font_t *scaled_font);
void _canvas_scaled_font_unregister_placeholder_and_lock_font_map(canvas_scaled_font_t *scaled_font);
double _canvas_scaled_font_get_max_scale(const canvas_scaled_font_t *scaled_font);
void _canvas_scaled_font_map_destroy();
void _canvas_scaled_font_reset_static_data();

// ---- the glyph cache and glyph operations ----

constexpr uint32_t CANVAS_SCALED_FONT_GLYPH_CACHE_SIZE = 256;

void _canvas_scaled_font_freeze_cache(canvas_scaled_font_t *scaled_font);
void _canvas_scaled_font_thaw_cache(canvas_scaled_font_t *scaled_font);
canvas_status_t _canvas_scaled_font_reset_cache(canvas_scaled_font_t *scaled_font);
bool _canvas_scaled_glyph_keys_equal(const void *a, const void *b);
void _canvas_scaled_glyph_destroy(void *glyph);
// Inside a freeze only; the glyph stays valid until the thaw.
canvas_int_status_t _canvas_scaled_glyph_lookup(canvas_scaled_font_t *scaled_font, unsigned long index, int info,
                                                canvas_scaled_glyph_t **glyph_out);

void _canvas_scaled_glyph_set_metrics(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *scaled_font,
                                      const canvas_text_extents_t *fs_metrics);
void _canvas_scaled_glyph_set_surface(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *scaled_font,
                                      canvas_image_surface_t *surface);
void _canvas_scaled_glyph_set_path(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *scaled_font,
                                   canvas_path_fixed_t *path);
void _canvas_scaled_glyph_set_meta_surface(canvas_scaled_glyph_t *glyph, canvas_scaled_font_t *scaled_font,
                                           canvas_surface_t *meta_surface);
// One closed unit square per set pixel of a mask, for glyphs without outlines; device space from the
// glyph's origin, as the mask's device offset places it.
canvas_status_t _canvas_scaled_glyph_trace_mask(canvas_image_surface_t *mask, canvas_path_fixed_t **path_out);

canvas_status_t _canvas_scaled_font_glyph_device_extents(canvas_scaled_font_t *scaled_font,
                                                         const canvas_glyph_t *glyphs, int num_glyphs,
                                                         canvas_rectangle_int_t *extents);
canvas_status_t _canvas_scaled_font_glyph_path(canvas_scaled_font_t *scaled_font, const canvas_glyph_t *glyphs,
                                               int num_glyphs, canvas_path_fixed_t *path);
// Glyphs in the surface's backend space onto it, through their masks: the generic layer's text fallback.
canvas_status_t _canvas_scaled_font_show_glyphs(canvas_scaled_font_t *scaled_font, canvas_operator_t op,
                                                const canvas_pattern_t *source, canvas_surface_t *surface,
                                                const canvas_glyph_t *glyphs, int num_glyphs);

// Checks that the clusters cover the text and the glyphs exactly, each on whole characters.
canvas_status_t _canvas_validate_text_clusters(const char *utf8, int utf8_len, const canvas_glyph_t *glyphs,
                                               int num_glyphs, const canvas_text_cluster_t *clusters, int num_clusters,
                                               canvas_text_cluster_flags_t cluster_flags);

// ---- the glyph-library back end ----

void _canvas_gy_font_reset_static_data();
bool _canvas_scaled_font_is_gy(const canvas_scaled_font_t *scaled_font);
