// The canonical form in which the XML conformance suite gives its expected outputs: text and attribute
// values with the markup characters, tab, line feed and carriage return written as character references.
#pragma once

#include <stddef.h>

#include <string>

namespace testsupport {

inline void append_canonical_text(std::string &out, const char *s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += s[i];
    }
  }
}

}  // namespace testsupport
