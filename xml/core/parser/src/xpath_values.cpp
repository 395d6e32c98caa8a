// The XPath special values the parser's initialisation sets up. They move to the XPath code when it is
// written.
#include <limits>

#include "parser_internal.h"

extern "C" {

double xmlXPathNAN = 0.0;
double xmlXPathPINF = 0.0;
double xmlXPathNINF = 0.0;

void xmlXPathInit(void) {
  static bool initialized = false;
  if (initialized) return;
  xmlXPathNAN = std::numeric_limits<double>::quiet_NaN();
  xmlXPathPINF = std::numeric_limits<double>::infinity();
  xmlXPathNINF = -std::numeric_limits<double>::infinity();
  initialized = true;
}

}  // extern "C"
