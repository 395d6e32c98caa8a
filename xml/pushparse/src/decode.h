// The input side: the document's encoding, and its bytes turned into the UTF-8 the scanner reads, with line
// ends normalised to LF and every character checked against XML's Char production.
#pragma once

#include <cstddef>
#include <cstdint>

#include "buffer.h"
#include "pushparse.h"

namespace pushparse {

// Char ::= #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
constexpr bool is_xml_char(uint32_t c) {
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c < 0x10000) return c != 0xFFFE && c != 0xFFFF;
  return c < 0x110000;
}

enum class Encoding { utf8, utf16le, utf16be, latin1, ascii };

// The encoding a name stands for (case-insensitive); false when it is none we read. "UTF-16" reads as
// big-endian unless a byte-order mark says otherwise.
bool encoding_from_name(const char *name, size_t length, Encoding &out);

struct Decoder {
  Encoding encoding = Encoding::utf8;
  uint8_t pending[4] = {};  // an incomplete character at the end of the last chunk
  int pending_length = 0;
  bool after_cr = false;  // the last character was a CR, so a LF right after it is dropped

  // Appends the characters of `in` to `out`. Answers XML_ERROR_NONE, XML_ERROR_INVALID_TOKEN at the first
  // byte that is no XML character (out then holds everything before it) or XML_ERROR_NO_MEMORY.
  XML_Error decode(const uint8_t *in, size_t length, ByteBuffer &out);
};

}  // namespace pushparse
