// The built-in stroke font: 128 glyphs of stroked lines in 1/64 em, drawn through a user font face.
#pragma once

#include <cstdint>

#include "font.h"

// Offsets into the outlines, one per glyph index 0-127; 0 is the missing-glyph box.
extern const uint16_t _canvas_twin_charmap[128];
// Records: six signed bytes left, right, ascent, descent, n snap x, n snap y; the snap lists; then commands
// m/l x y, c x1 y1 x2 y2 x3 y3, M/L/C (closing first), e (stroke), E (close and stroke), X (padding).
extern const int8_t _canvas_twin_outlines[3584];

// A user face drawing the stroke font (slant and weight are not used).
canvas_font_face_t *_canvas_font_face_twin_create(canvas_font_slant_t slant, canvas_font_weight_t weight);
bool _canvas_font_face_is_user(const canvas_font_face_t *face);
