// What the width and line-breaking code share.
#pragma once

#include "toolbase.h"

// One of the encodings under which ambiguous characters are wide and break like ideographs.
bool is_cjk_encoding(const char *encoding);

// The width of a character once the encoding's class is known: uc_width without comparing names.
int uc_width_in(ucs4_t uc, bool cjk);

// ASCII widths: controls are unprintable (-1), NUL takes no column, the rest one.
inline int ascii_width(unsigned char c) { return c >= 0x20 && c < 0x7F ? 1 : c == 0 ? 0 : -1; }
