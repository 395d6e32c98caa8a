// The special doubles of XPath numbers. Every NaN, infinity and negative zero the XPath code produces
// is read from these variables, set once by xmlXPathInit.
#include <limits>

#include "values/values_internal.h"

// Before xmlXPathInit the variables hold plain stand-ins.
double xmlXPathNAN = 0.0;
double xmlXPathPINF = 1.0;
double xmlXPathNINF = -1.0;
double xmlXPathNZERO = 0.0;

namespace {

bool set_special_values() {
  xmlXPathPINF = std::numeric_limits<double>::infinity();
  xmlXPathNINF = -xmlXPathPINF;
  xmlXPathNAN = std::numeric_limits<double>::quiet_NaN();
  xmlXPathNZERO = -0.0;
  return true;
}

uint64_t bits_of(double val) {
  uint64_t bits;
  memcpy(&bits, &val, sizeof(bits));
  return bits;
}

constexpr uint64_t EXPONENT_BITS = 0x7FF0000000000000ULL;
constexpr uint64_t MANTISSA_BITS = 0x000FFFFFFFFFFFFFULL;
constexpr uint64_t SIGN_BIT = 0x8000000000000000ULL;

}  // namespace

extern "C" {

void xmlXPathInit(void) {
  // A function-local static is initialised exactly once, also when threads race to the first call.
  static const bool initialized = set_special_values();
  (void)initialized;
}

int xmlXPathIsNaN(double val) {
  uint64_t bits = bits_of(val);
  return (bits & EXPONENT_BITS) == EXPONENT_BITS && (bits & MANTISSA_BITS) != 0;
}

int xmlXPathIsInf(double val) {
  uint64_t bits = bits_of(val);
  if ((bits & ~SIGN_BIT) != EXPONENT_BITS) return 0;
  return (bits & SIGN_BIT) != 0 ? -1 : 1;
}

}  // extern "C"

int xmlXPathGetSign(double val) { return (bits_of(val) & SIGN_BIT) != 0; }
