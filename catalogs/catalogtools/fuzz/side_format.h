// The body of the side formats' fuzz targets: any bytes read as the format give reports only, and what was
// read is written back and read again.
#pragma once

#include <stdint.h>

#include "support/side_formats.h"

// The plural-formula code is built into both vernac and catalogtools, which the ODR check would flag.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

inline void quiet_xerror(int, const message_ty *, const char *, size_t, size_t, int, const char *) {}
inline void quiet_xerror2(int, const message_ty *, const char *, size_t, size_t, int, const char *, const message_ty *,
                          const char *, size_t, size_t, int, const char *) {}

inline int fuzz_side_format(const uint8_t *data, size_t size, catalog_input_format_ty format,
                            cttest::catalog_writer *print) {
  po_xerror = quiet_xerror;
  po_xerror2 = quiet_xerror2;
  gram_max_allowed_errors = ~0u;
  error_message_count = 0;
  msgdomain_list_ty *mdlp = cttest::read_side_bytes(data, size, format);
  size_t length = 0;
  char *written = cttest::write_side_bytes(mdlp, print, &length);
  msgdomain_list_free(mdlp);
  msgdomain_list_free(cttest::read_side_bytes(written, length, format));
  free(written);
  return 0;
}
