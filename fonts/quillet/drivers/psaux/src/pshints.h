// The PostScript hinter's module interface as the PostScript drivers call it: per-size globals built from a
// font's private dictionary, and the Type 2 hint recorder a charstring feeds while it runs. The drivers
// work without the "pshinter" module; when it is registered they find these records through it.
#pragma once

#include "gy_base.h"

typedef struct PSH_Globals_ *PSH_Globals;

typedef struct PSH_Globals_Funcs_ {
  GY_Error (*create)(GY_Memory *memory, PsPrivate *private_dict, PSH_Globals *aglobals);
  GY_Error (*set_scale)(PSH_Globals globals, GY_Fixed x_scale, GY_Fixed y_scale, GY_Fixed x_delta, GY_Fixed y_delta);
  void (*destroy)(PSH_Globals globals);
} PSH_Globals_Funcs;

typedef struct PS_Hints_ *PS_Hints;

// Positions are 16.16 font units; end points are the outline's point count at the call.
typedef struct PSH_T2_Hints_Funcs_ {
  PS_Hints hints;
  void (*open)(PS_Hints hints);
  GY_Error (*close)(PS_Hints hints, uint32_t end_point);
  void (*stems)(PS_Hints hints, uint32_t dimension, int32_t count, const GY_Fixed *coordinates);
  void (*hintmask)(PS_Hints hints, uint32_t end_point, uint32_t bit_count, const uint8_t *bytes);
  void (*counter)(PS_Hints hints, uint32_t bit_count, const uint8_t *bytes);
  GY_Error (*apply)(PS_Hints hints, GY_Outline *outline, PSH_Globals globals, int32_t hint_mode);
} PSH_T2_Hints_Funcs;

// The Type 1 hint recorder: stems as (position, length) pairs and stem3 triples of them.
typedef struct PSH_T1_Hints_Funcs_ {
  PS_Hints hints;
  void (*open)(PS_Hints hints);
  GY_Error (*close)(PS_Hints hints, uint32_t end_point);
  void (*stem)(PS_Hints hints, uint32_t dimension, const GY_Fixed *coordinates);
  void (*stem3)(PS_Hints hints, uint32_t dimension, const GY_Fixed *coordinates);
  void (*reset)(PS_Hints hints, uint32_t end_point);
  GY_Error (*apply)(PS_Hints hints, GY_Outline *outline, PSH_Globals globals, int32_t hint_mode);
} PSH_T1_Hints_Funcs;

// The module interface record of "pshinter".
typedef struct PSHinter_Interface_ {
  const PSH_Globals_Funcs *(*get_globals_funcs)(GY_Module *module);
  const void *(*get_t1_funcs)(GY_Module *module);  // a PSH_T1_Hints_Funcs
  const PSH_T2_Hints_Funcs *(*get_t2_funcs)(GY_Module *module);
  // A recorder of the caller's own, for a copy of the records above: each glyph slot keeps one, so that
  // slots of one library can load at the same time. Null in hinters that share one recorder.
  GY_Error (*new_hints)(GY_Module *module, PS_Hints *ahints);
  void (*done_hints)(PS_Hints hints);
} PSHinter_Interface;
