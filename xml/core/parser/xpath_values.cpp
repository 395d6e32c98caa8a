// The XPath special values the parser's initialisation sets up, until the XPath code exists. The
// definitions are weak so that the XPath code's own replace them.
#include <limits>

#include "parser/parser_internal.h"

extern "C" {

[[gnu::weak]] double xmlXPathNAN = 0.0;
[[gnu::weak]] double xmlXPathPINF = 0.0;
[[gnu::weak]] double xmlXPathNINF = 0.0;

[[gnu::weak]] void xmlXPathInit(void) {
  static bool initialized = false;
  if (initialized) return;
  xmlXPathNAN = std::numeric_limits<double>::quiet_NaN();
  xmlXPathPINF = std::numeric_limits<double>::infinity();
  xmlXPathNINF = -std::numeric_limits<double>::infinity();
  initialized = true;
}

}  // extern "C"
