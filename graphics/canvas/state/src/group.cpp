// Groups: drawing redirected into an intermediate surface, given back as a pattern; and the clip as a
// rectangle list, both calls of the drawing context over its state stack.
#include <cstdlib>

#include "clip.h"
#include "context.h"
#include "surface_ops.h"

namespace {

bool in_error(canvas_context_t *cr) { return canvas_status(cr) != CANVAS_STATUS_SUCCESS; }

// The group's area: the target's extents narrowed by the clip. An unbounded target gives its very large
// rectangle narrowed by the clip, so a clip is what bounds such a group.
canvas_rectangle_int_t group_extents(canvas_gstate_t *gstate, canvas_status_t *status) {
  canvas_rectangle_int_t extents;
  canvas_int_status_t got = _canvas_surface_get_extents(gstate->target, &extents);
  *status = got == CANVAS_INT_STATUS_UNSUPPORTED ? CANVAS_STATUS_SUCCESS : static_cast<canvas_status_t>(got);
  if (*status == CANVAS_STATUS_SUCCESS) *status = _canvas_clip_intersect_to_rectangle(&gstate->clip, &extents);
  return extents;
}

}  // namespace

extern "C" void canvas_push_group(canvas_context_t *cr) {
  canvas_push_group_with_content(cr, CANVAS_CONTENT_COLOR_ALPHA);
}

extern "C" void canvas_push_group_with_content(canvas_context_t *cr, canvas_content_t content) {
  if (in_error(cr)) return;
  canvas_surface_t *parent = cr->gstate->target;
  canvas_status_t status;
  canvas_rectangle_int_t extents = group_extents(cr->gstate, &status);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
    return;
  }
  // Sizes beyond what a surface can hold are refused by the surface.
  auto side = [](uint32_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int>(v); };
  canvas_surface_t *group = _canvas_surface_create_similar(parent, _canvas_enum_value(content), side(extents.width),
                                                           side(extents.height));
  status = canvas_surface_status(group);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
    return;
  }
  // Device coordinates keep their meaning inside the group.
  canvas_surface_set_device_offset(group, parent->device_transform.x0 - extents.x,
                                   parent->device_transform.y0 - extents.y);
  canvas_save(cr);
  if (!in_error(cr)) _canvas_set_error(cr, _canvas_gstate_redirect_target(cr->gstate, group));
  canvas_surface_destroy(group);
}

extern "C" canvas_pattern_t *canvas_pop_group(canvas_context_t *cr) {
  if (in_error(cr)) return &_canvas_pattern_nil.base;
  if (cr->gstate->parent_target == nullptr) {
    _canvas_set_error(cr, CANVAS_STATUS_POP_WITHOUT_PUSH);
    return &_canvas_pattern_nil.base;
  }
  canvas_surface_t *group = canvas_surface_reference(cr->gstate->target);
  canvas_restore(cr);
  if (in_error(cr)) {
    canvas_surface_destroy(group);
    return &_canvas_pattern_nil.base;
  }
  canvas_pattern_t *pattern = canvas_pattern_create_for_surface(group);
  canvas_status_t status = canvas_pattern_status(pattern);
  if (status != CANVAS_STATUS_SUCCESS) {
    _canvas_set_error(cr, status);
  } else if (_canvas_surface_has_device_transform(group)) {
    // The source copy applies the device transform again, so it is taken out here.
    pattern->matrix = group->device_transform;
    _canvas_pattern_transform(pattern, &cr->gstate->ctm);
    _canvas_pattern_transform(pattern, &group->device_transform_inverse);
  } else {
    pattern->matrix = cr->gstate->ctm;
  }
  canvas_surface_destroy(group);
  return pattern;
}

extern "C" void canvas_pop_group_to_source(canvas_context_t *cr) {
  canvas_pattern_t *group = canvas_pop_group(cr);
  canvas_set_source(cr, group);
  canvas_pattern_destroy(group);
}

extern "C" canvas_surface_t *canvas_get_group_target(canvas_context_t *cr) {
  if (in_error(cr)) return _canvas_surface_create_in_error(canvas_status(cr));
  return cr->gstate->target;
}

extern "C" canvas_rectangle_list_t *canvas_copy_clip_rectangle_list(canvas_context_t *cr) {
  canvas_status_t status = canvas_status(cr);
  if (status == CANVAS_STATUS_NO_MEMORY) return &_canvas_rectangles_nil;
  if (status != CANVAS_STATUS_SUCCESS) {
    auto *list = static_cast<canvas_rectangle_list_t *>(std::malloc(sizeof(canvas_rectangle_list_t)));
    if (list == nullptr) return &_canvas_rectangles_nil;
    *list = {status, nullptr, 0};
    return list;
  }
  return _canvas_clip_copy_rectangle_list(&cr->gstate->clip, cr->gstate);
}
