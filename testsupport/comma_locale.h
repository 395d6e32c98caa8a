// A locale whose decimal point is a comma (de_DE.UTF-8), made for the test, so tests that number text never
// depend on the C locale run without any locale installed.
#pragma once

#include "made_locales.h"

namespace testsupport {

class comma_locale : public made_locales {
 public:
  comma_locale() : made_locales({{"de_DE", "UTF-8"}}) {}
  // Set LOCPATH to folder() before asking for it.
  static constexpr const char *name = "de_DE.UTF-8";
};

}  // namespace testsupport
