// Any bytes as a NeXTstep strings table: reports only, and what was read written back and read again.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "catalogtools.h"

// The plural-formula code is built into both vernac and catalogtools, which the ODR check would flag.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

namespace {

void quiet_xerror(int, const message_ty *, const char *, size_t, size_t, int, const char *) {}
void quiet_xerror2(int, const message_ty *, const char *, size_t, size_t, int, const char *, const message_ty *,
                   const char *, size_t, size_t, int, const char *) {}

msgdomain_list_ty *read_bytes(const void *data, size_t size) {
  FILE *fp = size > 0 ? fmemopen(const_cast<void *>(data), size, "r") : fopen("/dev/null", "r");
  msgdomain_list_ty *mdlp = read_catalog_stream(fp, "fuzz", "fuzz", &input_format_stringtable);
  fclose(fp);
  return mdlp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  po_xerror = quiet_xerror;
  po_xerror2 = quiet_xerror2;
  gram_max_allowed_errors = ~0u;
  error_message_count = 0;
  msgdomain_list_ty *mdlp = read_bytes(data, size);
  char *buf = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&buf, &length);
  ostream_t stream = reinterpret_cast<ostream_t>(file_ostream_create(out));
  msgdomain_list_print_stringtable(mdlp, stream, 79, false);
  ostream_free(stream);
  fclose(out);
  msgdomain_list_free(mdlp);
  msgdomain_list_free(read_bytes(buf, length));
  free(buf);
  return 0;
}
