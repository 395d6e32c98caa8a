// The recording surface: commands with private copies of their arguments, replayed onto any surface whole
// or by region, classified through an analysis surface, measured as a path or rendered as an image.
#include "meta_surface.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "clip.h"
#include "font.h"
#include "gstate_text.h"
#include "suite/checked.h"
#include "surface_draw.h"
#include "surface_ops.h"
#include "traps.h"

// Owns the command records on behalf of a recording and its snapshots, so that they live until the
// last of these surfaces finishes.
struct canvas_meta_commands_t {
  int ref_count;  // the recording and each snapshot of it; changed atomically
  canvas_array_t array;  // empty until the recording finishes while snapshots still read its commands
};

namespace {

// Declared ahead because the back end table below takes their addresses.
canvas_status_t meta_finish(void *abstract_surface);
canvas_surface_t *meta_snapshot(void *abstract_surface);
canvas_status_t meta_acquire_source_image(void *abstract_surface, canvas_image_surface_t **image_out, void **extra);
// The image was made for this one acquisition, so releasing it destroys it.
void meta_release_source_image(void *, canvas_image_surface_t *image, void *) { canvas_surface_destroy(&image->base); }
canvas_int_status_t meta_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle);
bool meta_has_show_text_glyphs(void *) { return true; }
canvas_surface_t *meta_create_similar(void *surface, canvas_content_t content, int width, int height) {
  return _canvas_meta_surface_create_similar(static_cast<canvas_surface_t *>(surface), content, width, height);
}

// Glyph runs without text arrive here from the generic layer; they are recorded like text.
canvas_int_status_t meta_show_glyphs(void *abstract_surface, canvas_operator_t op, const canvas_pattern_t *source,
                                     canvas_glyph_t *glyphs, int num_glyphs, canvas_scaled_font_t *scaled_font,
                                     int *remaining_glyphs) {
  *remaining_glyphs = 0;
  return _canvas_meta_surface_show_text_glyphs(abstract_surface, op, source, nullptr, 0, glyphs, num_glyphs, nullptr, 0,
                                               canvas_text_cluster_flags_t{}, scaled_font);
}

// Slots left out are null: the generic layer falls back for them.
constexpr canvas_surface_backend_t meta_backend = [] {
  // The address of this table also identifies a recording: _canvas_surface_is_meta compares a
  // surface's back end with it.
  canvas_surface_backend_t b{};
  b.type = CANVAS_SURFACE_TYPE_META;
  b.create_similar = meta_create_similar;
  b.finish = meta_finish;
  b.acquire_source_image = meta_acquire_source_image;
  b.release_source_image = meta_release_source_image;
  b.intersect_clip_path = _canvas_meta_surface_intersect_clip_path;
  b.get_extents = meta_get_extents;
  b.paint = _canvas_meta_surface_paint;
  b.mask = _canvas_meta_surface_mask;
  b.stroke = _canvas_meta_surface_stroke;
  b.fill = _canvas_meta_surface_fill;
  b.show_glyphs = meta_show_glyphs;
  b.snapshot = meta_snapshot;
  b.has_show_text_glyphs = meta_has_show_text_glyphs;
  b.show_text_glyphs = _canvas_meta_surface_show_text_glyphs;
  return b;
}();

canvas_meta_surface_t *as_meta(void *surface) {
  // The kind is checked by assertion alone. The cast from void relies on base lying at the start
  // of the record, because surfaces are handed out as a pointer to base.
  assert(_canvas_surface_is_meta(static_cast<canvas_surface_t *>(surface)));
  return static_cast<canvas_meta_surface_t *>(surface);
}

canvas_meta_command_t *command_at(canvas_meta_surface_t *meta, int index) {
  // The array holds pointers, so the returned record stays where it is when the array grows. The
  // index must be in range.
  return *static_cast<canvas_meta_command_t **>(_canvas_array_index(&meta->commands, static_cast<unsigned>(index)));
}

// The record of one kind with room for extra bytes behind it, uninitialised but for its header; null when
// memory runs out or the size overflows.
template <class T> T *new_command(canvas_meta_command_type_t type, size_t extra = 0) {
  size_t bytes = 0;
  if (!suite::checked_add(sizeof(T), extra, bytes)) return nullptr;
  T *command = static_cast<T *>(std::malloc(bytes));
  // The region stays "all" until a classifying replay sets it. Replaying a single region skips
  // such a record, since it compares regions for equality, so classification has to come first.
  if (command != nullptr) command->header = {type, CANVAS_REPLAY_REGION_ALL};
  return command;
}

canvas_int_status_t append(canvas_meta_surface_t *meta, void *command) {
  // The element stored is the pointer itself, hence the address of the local variable. Once this
  // succeeds the array holds the record.
  return _canvas_array_append(&meta->commands, &command);
}

// A private copy of count elements; null for a count of zero. False for a count without elements, and when
// the size overflows or memory runs out.
template <class T> bool copy_array(const T *source, int count, T **out) {
  *out = nullptr;
  // An empty run needs no source, so a null pointer with a count of 0 is accepted.
  if (count == 0) return true;
  size_t bytes = 0;
  if (source == nullptr || count < 0 || !suite::checked_mul(static_cast<size_t>(count), sizeof(T), bytes)) return false;
  *out = static_cast<T *>(std::malloc(bytes));
  if (*out == nullptr) return false;
  std::memcpy(*out, source, bytes);
  return true;
}

// ---- paths kept as data ----

canvas_point_t *path_points(canvas_meta_path_t *path) {
  // A path's data follows its record directly: all points, then one byte for each operation. The
  // path therefore has to be the last member of a command, where new_command's extra bytes begin;
  // any member after it would be overwritten.
  return reinterpret_cast<canvas_point_t *>(reinterpret_cast<char *>(path) + sizeof(canvas_meta_path_t));
}
const canvas_point_t *path_points(const canvas_meta_path_t *path) {
  return reinterpret_cast<const canvas_point_t *>(reinterpret_cast<const char *>(path) + sizeof(canvas_meta_path_t));
}
const uint8_t *path_ops(const canvas_meta_path_t *path) {
  // The operations come last because bytes need no alignment, while the points do.
  return reinterpret_cast<const uint8_t *>(path_points(path) + path->num_points);
}

// The buffers of a path, as the path record chains them.
const canvas_path_buf_t *first_buffer(const canvas_path_fixed_t *path) { return &path->buf_head.base; }

// The bytes the path's data takes behind its record; false when that would overflow.
bool path_data_size(const canvas_path_fixed_t *path, size_t *bytes) {
  // A triangle made of a move, two lines and a close has three points and four operations, so it
  // needs the size of three points plus 4 bytes.
  size_t ops = 0, points = 0;
  for (const canvas_path_buf_t *buf = first_buffer(path); buf != nullptr; buf = buf->next)
    ops += buf->num_ops, points += buf->num_points;
  size_t point_bytes = 0;
  // The totals must also fit 32 bits, the width load_path counts operations with.
  return ops <= UINT32_MAX && points <= UINT32_MAX && suite::checked_mul(points, sizeof(canvas_point_t), point_bytes) &&
         suite::checked_add(point_bytes, ops, *bytes);
}

void store_path(const canvas_path_fixed_t *from, canvas_meta_path_t *to) {
  // The points are counted in a pass of their own because the operations start behind the last
  // point, so their address depends on the total. The record must have been sized by
  // path_data_size from the same, unchanged path.
  to->num_ops = to->num_points = 0;
  for (const canvas_path_buf_t *buf = first_buffer(from); buf != nullptr; buf = buf->next)
    to->num_points += buf->num_points;
  canvas_point_t *points = path_points(to);
  auto *ops = reinterpret_cast<uint8_t *>(points + to->num_points);
  for (const canvas_path_buf_t *buf = first_buffer(from); buf != nullptr; buf = buf->next) {
    std::memcpy(points, buf->points, buf->num_points * sizeof(canvas_point_t));
    points += buf->num_points;
    // num_ops serves as the write offset while copying and ends up as the total.
    std::memcpy(ops + to->num_ops, buf->op, buf->num_ops);
    to->num_ops += buf->num_ops;
  }
}

// Appends the kept path to a path record.
canvas_status_t load_path(const canvas_meta_path_t &from, canvas_path_fixed_t *to) {
  // Points carry no link to their operation: the cursor moves by one for a move or a line, by
  // three for a curve and not at all for a close. Operations and points must therefore be read
  // together from the start.
  const canvas_point_t *p = path_points(&from);
  const uint8_t *ops = path_ops(&from);
  canvas_status_t status = CANVAS_STATUS_SUCCESS;
  // Stops at the first failure with the part added so far left in the target path; the caller
  // finalises that.
  for (uint32_t i = 0; i < from.num_ops && status == CANVAS_STATUS_SUCCESS; i++) {
    switch (ops[i]) {
      case CANVAS_PATH_OP_MOVE_TO: status = _canvas_path_fixed_move_to(to, p[0].x, p[0].y), p += 1; break;
      case CANVAS_PATH_OP_LINE_TO: status = _canvas_path_fixed_line_to(to, p[0].x, p[0].y), p += 1; break;
      case CANVAS_PATH_OP_CURVE_TO:
        status = _canvas_path_fixed_curve_to(to, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3;
        break;
      default: status = _canvas_path_fixed_close_path(to); break;
    }
  }
  return status;
}

bool paths_equal(const canvas_meta_path_t &a, const canvas_meta_path_t &b) {
  // The counts are compared first, so that the byte comparison covers equally long data. Points
  // and operations lie next to each other, so one call compares both. The match is exact: the same
  // outline built from other operations counts as different.
  return a.num_ops == b.num_ops && a.num_points == b.num_points &&
         std::memcmp(path_points(&a), path_points(&b), a.num_points * sizeof(canvas_point_t) + a.num_ops) == 0;
}

// ---- sources ----

canvas_int_status_t store_source(const canvas_pattern_t *from, canvas_meta_source_t *to) {
  // A null pattern marks a solid source, kept as colour and content inside the command without an
  // allocation. _canvas_meta_source_pattern and release_source both decide by this pointer.
  to->pattern = nullptr;
  if (from->type == CANVAS_PATTERN_TYPE_SOLID) {
    const auto *solid = reinterpret_cast<const canvas_solid_pattern_t *>(from);
    to->color = solid->color;
    to->content = solid->content;
    return CANVAS_STATUS_SUCCESS;
  }
  // The union has room for whichever kind of pattern the source is.
  auto *pattern = static_cast<canvas_pattern_union_t *>(std::malloc(sizeof(canvas_pattern_union_t)));
  if (pattern == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  // A snapshot is kept because the caller may change or destroy its pattern long before the
  // command is replayed.
  canvas_int_status_t status = _canvas_pattern_init_snapshot(&pattern->base, from);
  if (status != CANVAS_STATUS_SUCCESS) {
    // Freed without being finalised, since its initialisation failed. The command's pattern is
    // still null then.
    std::free(pattern);
    return status;
  }
  to->pattern = pattern;
  return CANVAS_STATUS_SUCCESS;
}

void release_source(canvas_meta_source_t *source) {
  if (source->pattern == nullptr) return;
  _canvas_pattern_fini(&source->pattern->base);
  std::free(source->pattern);
}

// Expects a record whose owned members are all set, or null where they were not yet copied. Path
// data needs no step of its own, because it shares the allocation of the record.
void release_command(canvas_meta_command_t *command) {
  switch (command->header.type) {
    case CANVAS_COMMAND_PAINT: release_source(&command->paint.source); break;
    case CANVAS_COMMAND_MASK:
      release_source(&command->mask.source);
      release_source(&command->mask.mask);
      break;
    case CANVAS_COMMAND_STROKE:
      release_source(&command->stroke.source);
      _canvas_stroke_style_fini(&command->stroke.style);
      break;
    case CANVAS_COMMAND_FILL: release_source(&command->fill.source); break;
    case CANVAS_COMMAND_SHOW_TEXT_GLYPHS: {
      canvas_command_show_text_glyphs_t &text = command->show_text_glyphs;
      release_source(&text.source);
      std::free(text.utf8);
      std::free(text.glyphs);
      std::free(text.clusters);
      canvas_scaled_font_destroy(text.scaled_font);
      break;
    }
    case CANVAS_COMMAND_INTERSECT_CLIP_PATH: break;
  }
  // Comes last, since the members released above are read from this block.
  std::free(command);
}

// Appends a fully copied record, or releases it when the list cannot grow.
canvas_int_status_t append_or_release(canvas_meta_surface_t *meta, void *command) {
  canvas_int_status_t status = append(meta, command);
  // On failure the record is gone, so callers return the status and do not touch the command
  // again.
  if (status != CANVAS_STATUS_SUCCESS) release_command(static_cast<canvas_meta_command_t *>(command));
  return status;
}

// Frees the records before the array that lists them.
void release_commands(canvas_array_t *array) {
  const int count = _canvas_array_num_elements(array);
  for (int i = 0; i < count; i++)
    release_command(*static_cast<canvas_meta_command_t **>(_canvas_array_index(array, static_cast<unsigned>(i))));
  _canvas_array_fini(array);
}

// Drops one reference to the shared records; the last one frees them.
void release_owner(canvas_meta_commands_t *owner) {
  // The release half makes each surface's earlier use of the records visible to whichever thread
  // drops the last reference, and the acquire half lets that thread free them after such use has
  // ended.
  if (std::atomic_ref<int>(owner->ref_count).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  release_commands(&owner->array);
  std::free(owner);
}

canvas_status_t meta_finish(void *abstract_surface) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  if (meta->base.is_snapshot) {
    // A snapshot drops just its list here; the records belong to the shared owner.
    _canvas_array_fini(&meta->commands);
  } else {
    // Snapshots may outlive this surface: the records move to the shared owner before the reference goes.
    meta->commands_owner->array = meta->commands;
    // The storage now belongs to the owner, so the surface gets an empty list in its place;
    // otherwise both would hold the same records.
    _canvas_array_init(&meta->commands, sizeof(canvas_meta_command_t *));
  }
  // Comes after the hand-over: if this is the last reference, the records are freed right here,
  // through the owner's array.
  release_owner(meta->commands_owner);
  meta->commands_owner = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

// Sets up what a recording and a snapshot have in common. The owner is left null for the caller to
// fill in, which must happen before the surface is finished, because meta_finish follows that
// pointer unchecked.
canvas_meta_surface_t *allocate_meta(canvas_content_t content, int width, int height) {
  auto *meta = static_cast<canvas_meta_surface_t *>(std::malloc(sizeof(canvas_meta_surface_t)));
  if (meta == nullptr) return nullptr;
  _canvas_surface_init(&meta->base, &meta_backend, content);
  meta->content = content;
  meta->width = width;
  meta->height = height;
  _canvas_array_init(&meta->commands, sizeof(canvas_meta_command_t *));
  meta->commands_owner = nullptr;
  meta->clipped = false;
  meta->replay_start_idx = 0;
  return meta;
}

canvas_surface_t *meta_snapshot(void *abstract_surface) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  canvas_meta_surface_t *snapshot = allocate_meta(meta->content, meta->width, meta->height);
  if (snapshot == nullptr) return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
  snapshot->base.is_snapshot = true;
  // The snapshot has to start at the same command, or it would replay what a clear has already
  // made irrelevant.
  snapshot->replay_start_idx = meta->replay_start_idx;
  _canvas_array_init_snapshot(&snapshot->commands, &meta->commands);
  snapshot->commands_owner = meta->commands_owner;
  // Relaxed order is enough to add a reference, because the surface being copied holds one and
  // keeps the owner alive meanwhile.
  std::atomic_ref<int>(meta->commands_owner->ref_count).fetch_add(1, std::memory_order_relaxed);
  return &snapshot->base;
}

canvas_int_status_t meta_get_extents(void *abstract_surface, canvas_rectangle_int_t *rectangle) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  // A negative width or height means the recording is unbounded, so there is no rectangle to give.
  if (meta->width < 0 || meta->height < 0) return CANVAS_INT_STATUS_UNSUPPORTED;
  *rectangle = {0, 0, static_cast<uint32_t>(meta->width), static_cast<uint32_t>(meta->height)};
  return CANVAS_STATUS_SUCCESS;
}

canvas_status_t meta_acquire_source_image(void *abstract_surface, canvas_image_surface_t **image_out, void **extra) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  // The recording is rendered afresh at each acquisition, at its own width and height; no image is
  // kept between calls.
  canvas_surface_t *image = _canvas_image_surface_create_with_content(meta->content, meta->width, meta->height);
  canvas_status_t status = canvas_surface_status(image);
  if (status == CANVAS_STATUS_SUCCESS) status = _canvas_meta_surface_replay(&meta->base, image);
  if (status != CANVAS_STATUS_SUCCESS) {
    // Covers both an image that could not be made and a replay that failed; the outputs are left
    // untouched.
    canvas_surface_destroy(image);
    return status;
  }
  *image_out = reinterpret_cast<canvas_image_surface_t *>(image);
  *extra = nullptr;
  return CANVAS_STATUS_SUCCESS;
}

// ---- replay ----

// Drawing, classifying (each command keeps the region its analysis gave it) and measuring (classifying that
// writes nothing into the commands, so that threads can measure one shared recording at once).
enum replay_type_t { REPLAY_DRAW, REPLAY_CLASSIFY, REPLAY_MEASURE };

// The target's own text operation, for a classifying replay: the generic layer would fold the analysis
// answers into success.
canvas_int_status_t classify_text(canvas_surface_t *target, const canvas_command_show_text_glyphs_t &text,
                                  const canvas_pattern_t *source, canvas_glyph_t *glyphs) {
  // Glyphs and font go in as recorded: the device transform and the rescaled font are for drawing
  // alone.
  return target->backend->show_text_glyphs(target, text.op, source, text.utf8, text.utf8_len, glyphs, text.num_glyphs,
                                           text.clusters, text.num_clusters, text.cluster_flags, text.scaled_font);
}

// Glyph outlines are cached by the scaled font's matrix, so a target that scales its device space (a
// fallback image at another resolution) needs the font made again at the scaled size; one reference.
canvas_status_t font_for_target(canvas_surface_t *target, canvas_scaled_font_t *recorded, canvas_scaled_font_t **out) {
  // A mere shift leaves glyph shapes as they are, so the recorded font will do.
  if (_canvas_matrix_is_translation(&target->device_transform)) {
    *out = canvas_scaled_font_reference(recorded);
    return CANVAS_STATUS_SUCCESS;
  }
  canvas_matrix_t font_matrix, ctm, device = target->device_transform;
  // The shift is dropped because the glyph positions already carry it; the font needs just the
  // scaling part.
  device.x0 = device.y0 = 0;
  canvas_scaled_font_get_font_matrix(recorded, &font_matrix);
  canvas_scaled_font_get_ctm(recorded, &ctm);
  // The device scale applies after the recorded matrix. With a recorded scale of 2 and a device
  // scale of 4 the new font has 8, and a font matrix of size 10 then gives 80 device units.
  canvas_matrix_multiply(&ctm, &ctm, &device);
  canvas_font_options_t options;
  _canvas_font_options_init_default(&options);
  canvas_scaled_font_get_font_options(recorded, &options);
  *out = canvas_scaled_font_create(canvas_scaled_font_get_font_face(recorded), &font_matrix, &ctm, &options);
  return canvas_scaled_font_status(*out);
}

canvas_int_status_t replay_text(canvas_surface_t *target, const canvas_command_show_text_glyphs_t &text,
                                replay_type_t type) {
  // Works on a copy because the positions are changed in place below and the target receives a
  // writable array. The command must keep its recorded positions for the next replay.
  canvas_glyph_t *glyphs = nullptr;
  if (!copy_array(text.glyphs, text.num_glyphs, &glyphs)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  canvas_solid_pattern_t solid;
  const canvas_pattern_t *source = _canvas_meta_source_pattern(&text.source, &solid);
  if (type != REPLAY_DRAW) {
    canvas_int_status_t status = classify_text(target, text, source, glyphs);
    std::free(glyphs);
    return status;
  }
  // Positions move to device space here: under a device scale of 2 a glyph at (10, 20) goes to
  // (20, 40).
  if (_canvas_surface_has_device_transform(target)) {
    for (int i = 0; i < text.num_glyphs; i++)
      canvas_matrix_transform_point(&target->device_transform, &glyphs[i].x, &glyphs[i].y);
  }
  canvas_scaled_font_t *font = nullptr;
  canvas_int_status_t status = font_for_target(target, text.scaled_font, &font);
  if (status == CANVAS_STATUS_SUCCESS)
    status = _canvas_surface_show_text_glyphs(target, text.op, source, text.utf8, text.utf8_len, glyphs,
                                              text.num_glyphs, text.clusters, text.num_clusters, text.cluster_flags,
                                              font);
  // font_for_target fills in the font even when it reports an error, so the reference is dropped
  // on both routes.
  canvas_scaled_font_destroy(font);
  std::free(glyphs);
  return status;
}

// A fill followed by a stroke of the same recorded path draws as one operation when the target can.
bool pairs_with_stroke(canvas_meta_surface_t *meta, int index, int end, canvas_replay_region_t region) {
  // The index must be that of a fill, and the end is the one fixed when the replay began, so a
  // stroke recorded during the replay is not looked at.
  if (index + 1 >= end) return false;
  canvas_meta_command_t *fill = command_at(meta, index);
  canvas_meta_command_t *next = command_at(meta, index + 1);
  // A stroke that belongs to another region must not be drawn in this pass, even when its path
  // matches.
  if (region != CANVAS_REPLAY_REGION_ALL && next->header.region != region) return false;
  if (next->header.type != CANVAS_COMMAND_STROKE) return false;
  // Just the paths have to agree: operator, source, tolerance and antialiasing are passed on
  // separately for each half.
  return paths_equal(fill->fill.path, next->stroke.path);
}

canvas_status_t replay_internal(canvas_meta_surface_t *meta, canvas_surface_t *target, replay_type_t type,
                                canvas_replay_region_t region) {
  // A recording or target already in error is not replayed. The target's error is also set on the
  // recording, which is how the caller learns of it.
  canvas_status_t status = canvas_surface_status(&meta->base);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  status = canvas_surface_status(target);
  if (status != CANVAS_STATUS_SUCCESS)
    return static_cast<canvas_status_t>(_canvas_surface_set_error(&meta->base, status));
  const bool classifying = type != REPLAY_DRAW;
  assert(!classifying || target->type == CANVAS_SURFACE_TYPE_ANALYSIS);

  canvas_clip_t clip;
  // Recorded clips are gathered in a clip of the replay's own. The target's clip is remembered
  // here and put back at the end.
  _canvas_clip_init(&clip, target);
  canvas_clip_t *old_clip = _canvas_surface_get_clip(target);
  const bool has_device_transform = _canvas_surface_has_device_transform(target);
  // The end is fixed here, so that a recording replayed into itself draws what it held once more and stops.
  const int end = _canvas_array_num_elements(&meta->commands);
  canvas_int_status_t result = CANVAS_STATUS_SUCCESS;
  // Starts behind the last unclipped clear and stops at the first command that does not succeed.
  for (int i = meta->replay_start_idx; i < end && result == CANVAS_STATUS_SUCCESS; i++) {
    canvas_meta_command_t *command = command_at(meta, i);
    const bool is_clip = command->header.type == CANVAS_COMMAND_INTERSECT_CLIP_PATH;
    // Clips hold for whatever follows them, in every region.
    if (!is_clip && type == REPLAY_DRAW && region != CANVAS_REPLAY_REGION_ALL && command->header.region != region)
      continue;
    if (!is_clip) {
      // Set before each drawing command, because clip commands in between change the clip without
      // telling the target.
      result = _canvas_surface_set_clip(target, &clip);
      if (result != CANVAS_STATUS_SUCCESS) break;
    }
    // The kept path as a path record, in the target's backend space.
    canvas_path_fixed_t path;
    // From here on each way out of the loop body has to finalise the path; the exits above come
    // before it exists.
    _canvas_path_fixed_init(&path);
    // Unsupported just means that the command has no path, as with a paint or text, and leaves the
    // path empty. Other failures end the replay.
    const canvas_int_status_t has_path = _canvas_command_get_path(command, &path);
    if (has_path != CANVAS_STATUS_SUCCESS && has_path != CANVAS_INT_STATUS_UNSUPPORTED) {
      _canvas_path_fixed_fini(&path);
      result = has_path;
      break;
    }
    // Applies to fills, strokes and clip paths alike. The commands keep their untransformed data,
    // so the same recording can go to targets with different transforms.
    if (has_device_transform) _canvas_path_fixed_transform(&path, &target->device_transform);
    canvas_solid_pattern_t solid, mask_solid;
    switch (command->header.type) {
      case CANVAS_COMMAND_PAINT: {
        const canvas_command_paint_t &c = command->paint;
        const canvas_pattern_t *source = _canvas_meta_source_pattern(&c.source, &solid);
        // Classifying calls the slot of the analysis back end directly, so that its answer arrives
        // unaltered; drawing goes through the generic layer. The other commands below make the
        // same choice.
        result = classifying ? target->backend->paint(target, c.op, source)
                             : _canvas_surface_paint(target, c.op, source);
        break;
      }
      case CANVAS_COMMAND_MASK: {
        const canvas_command_mask_t &c = command->mask;
        const canvas_pattern_t *source = _canvas_meta_source_pattern(&c.source, &solid);
        // Both sources may be solid, and each then needs a record of its own to be built in: with
        // a shared one the mask would overwrite the source.
        const canvas_pattern_t *mask = _canvas_meta_source_pattern(&c.mask, &mask_solid);
        result = classifying ? target->backend->mask(target, c.op, source, mask)
                             : _canvas_surface_mask(target, c.op, source, mask);
        break;
      }
      case CANVAS_COMMAND_STROKE: {
        canvas_command_stroke_t &c = command->stroke;
        const canvas_pattern_t *source = _canvas_meta_source_pattern(&c.source, &solid);
        // The stroker applies the target's device transform to the pen itself: the CTM stays as recorded.
        result = classifying ? target->backend->stroke(target, c.op, source, &path, &c.style, &c.ctm, &c.ctm_inverse,
                                                       c.tolerance, c.antialias)
                             : _canvas_surface_stroke(target, c.op, source, &path, &c.style, &c.ctm, &c.ctm_inverse,
                                                      c.tolerance, c.antialias);
        break;
      }
      case CANVAS_COMMAND_FILL: {
        const canvas_command_fill_t &c = command->fill;
        const canvas_pattern_t *source = _canvas_meta_source_pattern(&c.source, &solid);
        if (classifying) {
          result = target->backend->fill(target, c.op, source, &path, c.fill_rule, c.tolerance, c.antialias);
        } else if (pairs_with_stroke(meta, i, end, region)) {
          // The loaded path serves both halves, since pairs_with_stroke found the recorded paths
          // equal. mask_solid holds the stroke's colour because solid still holds the fill's.
          canvas_command_stroke_t &s = command_at(meta, i + 1)->stroke;
          const canvas_pattern_t *stroke_source = _canvas_meta_source_pattern(&s.source, &mask_solid);
          result = _canvas_surface_fill_stroke(target, c.op, source, c.fill_rule, c.tolerance, c.antialias, &path, s.op,
                                               stroke_source, &s.style, &s.ctm, &s.ctm_inverse, s.tolerance,
                                               s.antialias);
          // The stroke has been drawn with the fill, so the loop must step over it or it would
          // appear twice.
          i++;
        } else {
          result = _canvas_surface_fill(target, c.op, source, &path, c.fill_rule, c.tolerance, c.antialias);
        }
        break;
      }
      case CANVAS_COMMAND_SHOW_TEXT_GLYPHS: result = replay_text(target, command->show_text_glyphs, type); break;
      case CANVAS_COMMAND_INTERSECT_CLIP_PATH: {
        const canvas_command_intersect_clip_path_t &c = command->intersect_clip_path;
        if (!c.has_path) {
          // A clip command without a path lifts the clip, so the commands after it draw unclipped
          // until the next one.
          _canvas_clip_reset(&clip);
        } else {
          result = _canvas_clip_clip(&clip, &path, c.fill_rule, c.tolerance, c.antialias, target);
        }
        break;
      }
    }
    _canvas_path_fixed_fini(&path);
    if (classifying && !is_clip) {
      // A request for an image fallback is an answer and not a failure. It becomes success so that
      // the loop goes on to the next command, and a classifying replay then notes the region in
      // the record.
      const bool fallback = result == CANVAS_INT_STATUS_IMAGE_FALLBACK;
      if (fallback) result = CANVAS_STATUS_SUCCESS;
      if (type == REPLAY_CLASSIFY && result == CANVAS_STATUS_SUCCESS)
        command->header.region = fallback ? CANVAS_REPLAY_REGION_FALLBACK : CANVAS_REPLAY_REGION_NATIVE;
    }
  }
  // Frees what the clip gathered before it goes out of scope; each route out of the loop passes
  // here.
  _canvas_clip_reset(&clip);
  canvas_status_t restored = _canvas_surface_set_clip(target, old_clip);
  // An error from the commands takes precedence over one from restoring the clip.
  if (result == CANVAS_STATUS_SUCCESS) result = restored;
  // An internal answer that escaped a draw (a back end's unsupported) is no error of the recording.
  if (result >= CANVAS_INT_STATUS_UNSUPPORTED) result = CANVAS_STATUS_SUCCESS;
  return static_cast<canvas_status_t>(_canvas_surface_set_error(&meta->base, result));
}

}  // namespace

bool _canvas_surface_is_meta(const canvas_surface_t *surface) {
  // The width, content or type value plays no part: what counts is that the surface uses this very
  // table.
  return _canvas_surface_has_backend(surface, &meta_backend);
}

canvas_surface_t *_canvas_meta_surface_create(canvas_content_t content, int width, int height) {
  canvas_meta_surface_t *meta = allocate_meta(content, width, height);
  if (meta != nullptr) {
    // The owner is allocated on its own because it can outlive the surface when snapshots remain.
    meta->commands_owner = static_cast<canvas_meta_commands_t *>(std::malloc(sizeof(canvas_meta_commands_t)));
    if (meta->commands_owner != nullptr) {
      // The first reference belongs to the recording itself; meta_snapshot adds one for each copy.
      meta->commands_owner->ref_count = 1;
      _canvas_array_init(&meta->commands_owner->array, sizeof(canvas_meta_command_t *));
      return &meta->base;
    }
    std::free(meta);
  }
  return _canvas_surface_create_in_error(_canvas_error(CANVAS_STATUS_NO_MEMORY));
}

// The surface it is modelled on is ignored: content and size are all a recording needs.
canvas_surface_t *_canvas_meta_surface_create_similar(canvas_surface_t *, canvas_content_t content, int width,
                                                      int height) {
  return _canvas_meta_surface_create(content, width, height);
}

// Recording follows one pattern in all these methods: allocate the record, copy the arguments into
// it, then append it, undoing the finished steps when a later one fails. Nothing is drawn until a
// replay.
canvas_int_status_t _canvas_meta_surface_paint(void *abstract_surface, canvas_operator_t op,
                                               const canvas_pattern_t *source) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  auto *command = new_command<canvas_command_paint_t>(CANVAS_COMMAND_PAINT);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->op = op;
  canvas_int_status_t status = store_source(source, &command->source);
  if (status != CANVAS_STATUS_SUCCESS) {
    // A failed store_source leaves nothing to release, so the record alone is freed.
    std::free(command);
    return status;
  }
  // From here the array owns the record, or it has been released; either way this method uses its
  // local op and not the command.
  status = append_or_release(meta, command);
  // Nothing before an unclipped clear can show: replays start after it.
  if (status == CANVAS_STATUS_SUCCESS && op == CANVAS_OPERATOR_CLEAR && !meta->clipped)
    meta->replay_start_idx = _canvas_array_num_elements(&meta->commands);
  return status;
}

canvas_int_status_t _canvas_meta_surface_mask(void *abstract_surface, canvas_operator_t op,
                                              const canvas_pattern_t *source, const canvas_pattern_t *mask) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  auto *command = new_command<canvas_command_mask_t>(CANVAS_COMMAND_MASK);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->op = op;
  // The two sources are copied one after the other, so a failure of the second has to release the
  // first.
  canvas_int_status_t status = store_source(source, &command->source);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(command);
    return status;
  }
  status = store_source(mask, &command->mask);
  if (status != CANVAS_STATUS_SUCCESS) {
    release_source(&command->source);
    std::free(command);
    return status;
  }
  return append_or_release(meta, command);
}

canvas_int_status_t _canvas_meta_surface_stroke(void *abstract_surface, canvas_operator_t op,
                                                const canvas_pattern_t *source, canvas_path_fixed_t *path,
                                                canvas_stroke_style_t *style, canvas_matrix_t *ctm,
                                                canvas_matrix_t *ctm_inverse, double tolerance,
                                                canvas_antialias_t antialias) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  size_t path_bytes = 0;
  // An overflowing path size is reported as lack of memory, before anything is allocated.
  if (!path_data_size(path, &path_bytes)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *command = new_command<canvas_command_stroke_t>(CANVAS_COMMAND_STROKE, path_bytes);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->op = op;
  // The matrices are copied by value, so the caller's may change once this returns.
  command->ctm = *ctm;
  command->ctm_inverse = *ctm_inverse;
  command->tolerance = tolerance;
  command->antialias = antialias;
  store_path(path, &command->path);
  canvas_int_status_t status = store_source(source, &command->source);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(command);
    return status;
  }
  // The style is copied last because it may own memory too. If this fails, the source is the one
  // member to release, and release_command cannot be used because it would also finalise the
  // style.
  status = _canvas_stroke_style_init_copy(&command->style, style);
  if (status != CANVAS_STATUS_SUCCESS) {
    release_source(&command->source);
    std::free(command);
    return status;
  }
  return append_or_release(meta, command);
}

canvas_int_status_t _canvas_meta_surface_fill(void *abstract_surface, canvas_operator_t op,
                                              const canvas_pattern_t *source, canvas_path_fixed_t *path,
                                              canvas_fill_rule_t fill_rule, double tolerance,
                                              canvas_antialias_t antialias) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  size_t path_bytes = 0;
  if (!path_data_size(path, &path_bytes)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *command = new_command<canvas_command_fill_t>(CANVAS_COMMAND_FILL, path_bytes);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->op = op;
  command->fill_rule = fill_rule;
  command->tolerance = tolerance;
  command->antialias = antialias;
  // Fills the extra bytes requested from new_command, so path must not change between sizing and
  // copying.
  store_path(path, &command->path);
  canvas_int_status_t status = store_source(source, &command->source);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(command);
    return status;
  }
  return append_or_release(meta, command);
}

canvas_int_status_t _canvas_meta_surface_show_text_glyphs(void *abstract_surface, canvas_operator_t op,
                                                          const canvas_pattern_t *source, const char *utf8,
                                                          int utf8_len, canvas_glyph_t *glyphs, int num_glyphs,
                                                          const canvas_text_cluster_t *clusters, int num_clusters,
                                                          canvas_text_cluster_flags_t cluster_flags,
                                                          canvas_scaled_font_t *scaled_font) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  auto *command = new_command<canvas_command_show_text_glyphs_t>(CANVAS_COMMAND_SHOW_TEXT_GLYPHS);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->op = op;
  command->cluster_flags = cluster_flags;
  // A count without an array is set to 0, because copy_array refuses a null source with a count.
  // Plain glyph runs from meta_show_glyphs arrive this way, without text or clusters.
  command->utf8_len = utf8 != nullptr ? utf8_len : 0;
  command->num_glyphs = num_glyphs;
  command->num_clusters = clusters != nullptr ? num_clusters : 0;
  // What is not yet copied stays null, so a failure releases the record like any other.
  command->utf8 = nullptr;
  command->glyphs = nullptr;
  command->clusters = nullptr;
  command->scaled_font = nullptr;
  // Until the source is stored its pattern pointer is uninitialised, so a failure here frees just
  // the record; release_command can be used from then on.
  canvas_int_status_t status = store_source(source, &command->source);
  if (status != CANVAS_STATUS_SUCCESS) {
    std::free(command);
    return status;
  }
  if (!copy_array(utf8, command->utf8_len, &command->utf8) ||
      !copy_array(glyphs, command->num_glyphs, &command->glyphs) ||
      !copy_array(clusters, command->num_clusters, &command->clusters)) {
    release_command(reinterpret_cast<canvas_meta_command_t *>(command));
    return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  }
  // Taken after the copies have succeeded; release_command gives the reference back.
  command->scaled_font = canvas_scaled_font_reference(scaled_font);
  return append_or_release(meta, command);
}

canvas_int_status_t _canvas_meta_surface_intersect_clip_path(void *abstract_surface, canvas_path_fixed_t *path,
                                                             canvas_fill_rule_t fill_rule, double tolerance,
                                                             canvas_antialias_t antialias) {
  canvas_meta_surface_t *meta = as_meta(abstract_surface);
  size_t path_bytes = 0;
  // A null path asks for the clip to be lifted. It is recorded as a command like any other, with
  // no path data behind it.
  if (path != nullptr && !path_data_size(path, &path_bytes)) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  auto *command = new_command<canvas_command_intersect_clip_path_t>(CANVAS_COMMAND_INTERSECT_CLIP_PATH, path_bytes);
  if (command == nullptr) return _canvas_error(CANVAS_STATUS_NO_MEMORY);
  command->has_path = path != nullptr;
  command->fill_rule = fill_rule;
  command->tolerance = tolerance;
  command->antialias = antialias;
  // Gives the record valid counts when there is no path to store; store_path overwrites them
  // otherwise.
  command->path = {0, 0};
  if (path != nullptr) store_path(path, &command->path);
  canvas_int_status_t status = append_or_release(meta, command);
  // Updated only once the command is in the list. The paint method reads this to tell whether a
  // clear covers everything: after a clip path it does not move the replay start, and after a null
  // path it may again.
  if (status == CANVAS_STATUS_SUCCESS) meta->clipped = path != nullptr;
  return status;
}

canvas_status_t _canvas_meta_surface_replay(canvas_surface_t *surface, canvas_surface_t *target) {
  return replay_internal(as_meta(surface), target, REPLAY_DRAW, CANVAS_REPLAY_REGION_ALL);
}

// Draws the commands of one region, along with all clips. The regions must have been set by
// _canvas_meta_surface_replay_and_create_regions beforehand.
canvas_status_t _canvas_meta_surface_replay_region(canvas_surface_t *surface, canvas_surface_t *target,
                                                   canvas_replay_region_t region) {
  return replay_internal(as_meta(surface), target, REPLAY_DRAW, region);
}

// Writes the regions into the records themselves, which snapshots share. It must therefore not run
// while another thread replays or classifies the same commands.
canvas_status_t _canvas_meta_surface_replay_and_create_regions(canvas_surface_t *surface, canvas_surface_t *analysis) {
  return replay_internal(as_meta(surface), analysis, REPLAY_CLASSIFY, CANVAS_REPLAY_REGION_ALL);
}

canvas_int_status_t _canvas_meta_surface_get_path(canvas_surface_t *surface, canvas_path_fixed_t *path) {
  canvas_meta_surface_t *meta = as_meta(surface);
  canvas_int_status_t status = canvas_surface_status(surface);
  if (status != CANVAS_STATUS_SUCCESS) return status;
  const int end = _canvas_array_num_elements(&meta->commands);
  // Adds the outlines of all commands from the replay start to the caller's path. On failure the
  // outlines added before it stay in that path.
  for (int i = meta->replay_start_idx; i < end && status == CANVAS_STATUS_SUCCESS; i++) {
    canvas_meta_command_t *command = command_at(meta, i);
    switch (command->header.type) {
      case CANVAS_COMMAND_STROKE: {
        const canvas_command_stroke_t &c = command->stroke;
        // A stroke has no outline of its own: its recorded path is widened by the pen into
        // trapezoids, and the edges of these are then added to the result.
        canvas_path_fixed_t stroked;
        _canvas_path_fixed_init(&stroked);
        status = load_path(c.path, &stroked);
        canvas_traps_t traps;
        // Initialised even when loading failed, so that both cleanups below can run
        // unconditionally.
        _canvas_traps_init(&traps);
        if (status == CANVAS_STATUS_SUCCESS)
          status = _canvas_path_fixed_stroke_to_traps(&stroked, &c.style, &c.ctm, &meta->base.device_transform,
                                                      c.tolerance, &traps);
        if (status == CANVAS_STATUS_SUCCESS) status = _canvas_traps_path(&traps, path);
        _canvas_traps_fini(&traps);
        _canvas_path_fixed_fini(&stroked);
        break;
      }
      case CANVAS_COMMAND_FILL: status = load_path(command->fill.path, path); break;
      case CANVAS_COMMAND_SHOW_TEXT_GLYPHS: {
        const canvas_command_show_text_glyphs_t &c = command->show_text_glyphs;
        status = _canvas_scaled_font_glyph_path(c.scaled_font, c.glyphs, c.num_glyphs, path);
        break;
      }
      // Paints, masks and clips cannot be expressed as an outline to add, so one of them makes the
      // whole request unsupported.
      default: status = CANVAS_INT_STATUS_UNSUPPORTED; break;
    }
  }
  return _canvas_surface_set_error(surface, status);
}

canvas_status_t _canvas_meta_surface_get_ink_extents(canvas_surface_t *surface, canvas_box_t *ink) {
  *ink = {{0, 0}, {0, 0}};
  // The null surface accepts the operations without drawing. The analysis surface in front of it
  // works out their extents, and -1 by -1 keeps a page size from cutting them.
  canvas_surface_t *null_surface = _canvas_null_surface_create(CANVAS_CONTENT_COLOR_ALPHA);
  canvas_surface_t *analysis = _canvas_analysis_surface_create(null_surface, -1, -1);
  canvas_status_t status = canvas_surface_status(analysis);
  if (status == CANVAS_STATUS_SUCCESS)
    status = replay_internal(as_meta(surface), analysis, REPLAY_MEASURE, CANVAS_REPLAY_REGION_ALL);
  // Read on success alone; after an error the result remains the empty box set at the start.
  if (status == CANVAS_STATUS_SUCCESS) _canvas_analysis_surface_get_bounding_box(analysis, ink);
  canvas_surface_destroy(analysis);
  canvas_surface_destroy(null_surface);
  return status;
}

int _canvas_meta_surface_num_commands(canvas_surface_t *surface) {
  // Counts commands before the replay start as well, so it can exceed the number a replay would
  // draw.
  return _canvas_array_num_elements(&as_meta(surface)->commands);
}

canvas_meta_command_t *_canvas_meta_surface_command(canvas_surface_t *surface, int index) {
  // The record still belongs to the recording: the caller must neither free it nor use it after
  // the records are released.
  return command_at(as_meta(surface), index);
}

// Appends the path as recorded, without any device transform. A clip command that lifts the clip
// has no path and answers unsupported, like paints, masks and text.
canvas_int_status_t _canvas_command_get_path(const canvas_meta_command_t *command, canvas_path_fixed_t *path) {
  switch (command->header.type) {
    case CANVAS_COMMAND_STROKE: return load_path(command->stroke.path, path);
    case CANVAS_COMMAND_FILL: return load_path(command->fill.path, path);
    case CANVAS_COMMAND_INTERSECT_CLIP_PATH:
      if (command->intersect_clip_path.has_path) return load_path(command->intersect_clip_path.path, path);
      return CANVAS_INT_STATUS_UNSUPPORTED;
    default: return CANVAS_INT_STATUS_UNSUPPORTED;
  }
}

const canvas_pattern_t *_canvas_meta_source_pattern(const canvas_meta_source_t *source, canvas_solid_pattern_t *solid) {
  // The result points either into the command or into the caller's solid, so both must stay alive
  // while it is used. The solid is written only when the source is a plain colour.
  if (source->pattern != nullptr) return &source->pattern->base;
  _canvas_pattern_init_solid(solid, &source->color, source->content);
  return &solid->base;
}
