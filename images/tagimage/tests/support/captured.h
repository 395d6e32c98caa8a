// Captures what the library reports through its process-wide error and warning handlers.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "tagimage.h"

namespace tifftest {

struct Captured {
  std::vector<std::string> errors, warnings;
  TIFFErrorHandler old_error, old_warning;
  Captured();
  ~Captured();
  bool error_has(const std::string &text) const;
  bool warning_has(const std::string &text) const;
};

}  // namespace tifftest
