/* Calls of the state and pattern setters with values no enumerator names, which C allows and C++ does not. */
#include "support/enum_c_calls.h"

void set_operator_to(canvas_context_t *cr, int value) { canvas_set_operator(cr, (canvas_operator_t)value); }

void set_antialias_to(canvas_context_t *cr, int value) { canvas_set_antialias(cr, (canvas_antialias_t)value); }

void set_fill_rule_to(canvas_context_t *cr, int value) { canvas_set_fill_rule(cr, (canvas_fill_rule_t)value); }

void set_line_cap_to(canvas_context_t *cr, int value) { canvas_set_line_cap(cr, (canvas_line_cap_t)value); }

void set_line_join_to(canvas_context_t *cr, int value) { canvas_set_line_join(cr, (canvas_line_join_t)value); }

void set_extend_to(canvas_pattern_t *pattern, int value) { canvas_pattern_set_extend(pattern, (canvas_extend_t)value); }

void set_filter_to(canvas_pattern_t *pattern, int value) { canvas_pattern_set_filter(pattern, (canvas_filter_t)value); }
