// UTF-8 validation, decoding and conversion to UCS-4 and UTF-16, and encoding of single code points.
#pragma once

#include <cstdint>

#include "status.h"

// len -1 means up to the zero byte. Outputs are written only on success; arrays are the caller's to free().
canvas_status_t _canvas_utf8_to_ucs4(const char *str, int len, uint32_t **result, int *items_written);
canvas_status_t _canvas_utf8_to_utf16(const char *str, int len, uint16_t **result, int *items_written);

// The bytes of unicode in UTF-8 (up to 0x1FFFFF), 0 above; with a null buffer only the length.
int _canvas_ucs4_to_utf8(uint32_t unicode, char *utf8);

// The length of the sequence at utf8 from its first byte, and its code point (0xFFFFFFFF when malformed).
int _canvas_utf8_get_char_validated(const char *utf8, uint32_t *unicode);
