// Text helpers of the tree tests: literals as xmlChar text, and library strings as std::string.
#pragma once

#include <string>

#include "quorle/memory.h"
#include "quorle/strings.h"

namespace tree_test {

inline const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// "(null)" stands for no string.
inline std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : "(null)"; }

// The string, which the library handed over and which is freed here.
inline std::string take(xmlChar *s) {
  std::string out = S(s);
  xmlFree(s);
  return out;
}

}  // namespace tree_test
