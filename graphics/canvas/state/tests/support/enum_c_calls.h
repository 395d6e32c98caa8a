/* Calls of the state and pattern setters with values no enumerator names, which C allows and C++ does not. */
#pragma once

#include "canvas.h"

#ifdef __cplusplus
extern "C" {
#endif

void set_operator_to(canvas_context_t *cr, int value);
void set_antialias_to(canvas_context_t *cr, int value);
void set_fill_rule_to(canvas_context_t *cr, int value);
void set_line_cap_to(canvas_context_t *cr, int value);
void set_line_join_to(canvas_context_t *cr, int value);
void set_extend_to(canvas_pattern_t *pattern, int value);
void set_filter_to(canvas_pattern_t *pattern, int value);

#ifdef __cplusplus
}
#endif
