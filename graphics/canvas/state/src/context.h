// The drawing context: a stack of graphics states over a target, the current path and the latched status.
#pragma once

#include "array.h"
#include "gstate.h"
#include "path_fixed.h"

struct _canvas_context {
  int ref_count;  // changed atomically; -1 for the static nil context
  canvas_status_t status;  // the first error, latched atomically
  canvas_user_data_array_t user_entries;
  canvas_gstate_t *gstate;  // the top state: base_gstate or a heap state chained down to it
  canvas_gstate_t base_gstate;
  canvas_gstate_t *gstate_free_list;  // states released by restore, reused by save
  canvas_path_fixed_t path;  // in backend space
};

// Latches the first error; success is ignored. Returns the status given.
canvas_status_t _canvas_set_error(canvas_context_t *cr, canvas_status_t status);
