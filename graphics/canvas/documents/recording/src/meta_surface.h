// The recording surface: every drawing operation it receives is kept, with private copies of its arguments,
// so that the list can be replayed onto any surface, whole or by the region a classifying replay gave each
// command. Document back ends replay a page through it several times; user fonts record glyphs into it.
#pragma once

#include "document.h"
#include "pattern.h"
#include "stroke.h"

enum canvas_meta_command_type_t {
  CANVAS_COMMAND_PAINT = 0,
  CANVAS_COMMAND_MASK = 1,
  CANVAS_COMMAND_STROKE = 2,
  CANVAS_COMMAND_FILL = 3,
  CANVAS_COMMAND_SHOW_TEXT_GLYPHS = 4,
  CANVAS_COMMAND_INTERSECT_CLIP_PATH = 5,
};

enum canvas_replay_region_t {
  CANVAS_REPLAY_REGION_ALL = 0,
  CANVAS_REPLAY_REGION_NATIVE = 1,
  CANVAS_REPLAY_REGION_FALLBACK = 2,
};

struct canvas_command_header_t {
  canvas_meta_command_type_t type;
  canvas_replay_region_t region;  // ALL when recorded; set by a classifying replay
};

// A drawing's source: a solid colour kept as the colour alone, any other pattern as a private snapshot.
struct canvas_meta_source_t {
  canvas_pattern_union_t *pattern;  // owned; null for a solid colour
  canvas_color_t color;
  canvas_content_t content;
};

// A path kept as its operations and points alone: the points, then the operation bytes, follow this record
// in the block of the command that ends with it (the drawing core's path record holds room for 25
// operations whatever the path, which would make most commands several times larger than their paths).
struct canvas_meta_path_t {
  uint32_t num_ops, num_points;
};

struct canvas_command_paint_t {
  canvas_command_header_t header;
  canvas_operator_t op;
  canvas_meta_source_t source;
};

struct canvas_command_mask_t {
  canvas_command_header_t header;
  canvas_operator_t op;
  canvas_meta_source_t source;
  canvas_meta_source_t mask;
};

struct canvas_command_stroke_t {
  canvas_command_header_t header;
  canvas_operator_t op;
  canvas_meta_source_t source;
  canvas_stroke_style_t style;
  canvas_matrix_t ctm;
  canvas_matrix_t ctm_inverse;
  double tolerance;
  canvas_antialias_t antialias;
  canvas_meta_path_t path;  // last: its data follows
};

struct canvas_command_fill_t {
  canvas_command_header_t header;
  canvas_operator_t op;
  canvas_meta_source_t source;
  canvas_fill_rule_t fill_rule;
  double tolerance;
  canvas_antialias_t antialias;
  canvas_meta_path_t path;  // last: its data follows
};

struct canvas_command_show_text_glyphs_t {
  canvas_command_header_t header;
  canvas_operator_t op;
  canvas_meta_source_t source;
  char *utf8;  // null when utf8_len is 0
  int utf8_len;
  canvas_glyph_t *glyphs;  // null when num_glyphs is 0
  int num_glyphs;
  canvas_text_cluster_t *clusters;  // null when num_clusters is 0
  int num_clusters;
  canvas_text_cluster_flags_t cluster_flags;
  canvas_scaled_font_t *scaled_font;  // one reference
};

struct canvas_command_intersect_clip_path_t {
  canvas_command_header_t header;
  bool has_path;  // false for a clip reset
  canvas_fill_rule_t fill_rule;
  double tolerance;
  canvas_antialias_t antialias;
  canvas_meta_path_t path;  // last: its data follows
};

union canvas_meta_command_t {
  canvas_command_header_t header;
  canvas_command_paint_t paint;
  canvas_command_mask_t mask;
  canvas_command_stroke_t stroke;
  canvas_command_fill_t fill;
  canvas_command_show_text_glyphs_t show_text_glyphs;
  canvas_command_intersect_clip_path_t intersect_clip_path;
};

// The command records, shared by a recording and its snapshots: the last of them to finish frees them, so a
// snapshot stays readable when the recording it was taken from is finished first.
struct canvas_meta_commands_t;

struct canvas_meta_surface_t {
  canvas_surface_t base;
  canvas_content_t content;
  int width, height;  // -1 x -1: unbounded
  canvas_array_t commands;  // of canvas_meta_command_t *; a read-only view in a snapshot
  canvas_meta_commands_t *commands_owner;  // one reference
  bool clipped;  // the last clip command set a path
  int replay_start_idx;
};

bool _canvas_surface_is_meta(const canvas_surface_t *surface);
canvas_surface_t *_canvas_meta_surface_create_similar(canvas_surface_t *surface, canvas_content_t content, int width,
                                                      int height);

canvas_int_status_t _canvas_meta_surface_paint(void *abstract_surface, canvas_operator_t op,
                                               const canvas_pattern_t *source);
canvas_int_status_t _canvas_meta_surface_mask(void *abstract_surface, canvas_operator_t op,
                                              const canvas_pattern_t *source, const canvas_pattern_t *mask);
canvas_int_status_t _canvas_meta_surface_stroke(void *abstract_surface, canvas_operator_t op,
                                                const canvas_pattern_t *source, canvas_path_fixed_t *path,
                                                canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                                canvas_matrix_t *ctm_inverse, double tolerance,
                                                canvas_antialias_t antialias);
canvas_int_status_t _canvas_meta_surface_fill(void *abstract_surface, canvas_operator_t op,
                                              const canvas_pattern_t *source, canvas_path_fixed_t *path,
                                              canvas_fill_rule_t fill_rule, double tolerance,
                                              canvas_antialias_t antialias);
canvas_int_status_t _canvas_meta_surface_show_text_glyphs(void *abstract_surface, canvas_operator_t op,
                                                          const canvas_pattern_t *source, const char *utf8,
                                                          int utf8_len, canvas_glyph_t *glyphs, int num_glyphs,
                                                          const canvas_text_cluster_t *clusters, int num_clusters,
                                                          canvas_text_cluster_flags_t cluster_flags,
                                                          canvas_scaled_font_t *scaled_font);
canvas_int_status_t _canvas_meta_surface_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                                             canvas_fill_rule_t fill_rule, double tolerance,
                                                             canvas_antialias_t antialias);

// Replays only the drawing a classifying replay put in the region (ALL: every command), under every clip.
canvas_status_t _canvas_meta_surface_replay_region(canvas_surface_t *surface, canvas_surface_t *target,
                                                   canvas_replay_region_t region);
// Replays every command onto an analysis surface and stores the region it gave each command.
canvas_status_t _canvas_meta_surface_replay_and_create_regions(canvas_surface_t *surface, canvas_surface_t *analysis);

// The number of commands recorded, and one of them (index below that number), for back ends that walk a
// recording themselves.
int _canvas_meta_surface_num_commands(canvas_surface_t *surface);
canvas_meta_command_t *_canvas_meta_surface_command(canvas_surface_t *surface, int index);
// Appends the path of a stroke, a fill or a clip to path; CANVAS_INT_STATUS_UNSUPPORTED for the other kinds
// and a clip reset, which have none.
canvas_int_status_t _canvas_command_get_path(const canvas_meta_command_t *command, canvas_path_fixed_t *path);
// The source a command draws with; solid colours are made in the caller's record.
const canvas_pattern_t *_canvas_meta_source_pattern(const canvas_meta_source_t *source, canvas_solid_pattern_t *solid);
