// The fuzz targets' one-time set-up: the parser initialised and both error channels silenced, so that a run
// spends its time in the code under test rather than in printing reports.
#pragma once

#include "quorle/errors.h"
#include "quorle/parser.h"

namespace docio_fuzz {

inline void quiet(void *, const char *, ...) {}
inline void quiet_structured(void *, xmlErrorPtr) {}

inline void set_up_quietly() {
  static bool initialized = false;
  if (initialized) return;
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, quiet_structured);
  initialized = true;
}

}  // namespace docio_fuzz
