// Bytes as up to four PO files (split at "\n--\n"; the first byte picks the selection settings) catenated
// with every report returning: reports only, and the result written out.
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "catalogtools.h"
#include "support/side_formats.h"

// The plural-formula code is built into both vernac and catalogtools, which the ODR check would flag.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

namespace {

void quiet_xerror(int, const message_ty *, const char *, size_t, size_t, int, const char *) {}
void quiet_xerror2(int, const message_ty *, const char *, size_t, size_t, int, const char *, const message_ty *,
                   const char *, size_t, size_t, int, const char *) {}
void quiet_error(int, int, const char *, ...) {}
// The handler owns both strings and has to free them, or each warning would leak.
void quiet_multiline(char *prefix, char *message) {
  free(prefix);
  free(message);
}

constexpr size_t kMaxFiles = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // These settings are globals that outlast a call, so each is assigned anew for every input;
  // otherwise a result would depend on the inputs run before it.
  po_xerror = quiet_xerror;
  po_xerror2 = quiet_xerror2;
  po_error = quiet_error;
  po_multiline_warning = quiet_multiline;
  po_multiline_error = quiet_multiline;
  // The largest unsigned value, so that the number of syntax errors doesn't end the parse early.
  gram_max_allowed_errors = ~0u;
  error_message_count = 0;
  use_first = (data[0] & 1) != 0;
  msgcomm_mode = (data[0] & 2) != 0;
  omit_header = (data[0] & 4) != 0;
  // A first byte of 25 (1 + 8 + 16) sets use_first, more_than 1 and less_than 2.
  more_than = (data[0] & 8) != 0 ? 1 : 0;
  less_than = (data[0] & 16) != 0 ? 2 : INT_MAX;
  // Bit 32 wins over bit 64: with both set the target is UTF-8, with neither it is null.
  const char *to_code = (data[0] & 32) != 0 ? "UTF-8" : (data[0] & 64) != 0 ? "ISO-8859-1" : nullptr;

  int fds[kMaxFiles];
  size_t nfiles = 0;
  string_list_ty names;
  string_list_init(&names);
  const uint8_t *p = data + 1, *end = data + size;
  while (nfiles < kMaxFiles) {
    // The fourth piece isn't searched, so it takes the rest of the data, further separators
    // included.
    const uint8_t *cut = nfiles + 1 < kMaxFiles ? static_cast<const uint8_t *>(memmem(p, end - p, "\n--\n", 4))
                                                : nullptr;
    // The separator's first newline stays with the piece: "a\n--\nb" gives "a\n" and "b".
    const uint8_t *piece_end = cut != nullptr ? cut + 1 : end;
    int fd = memfd_create("catalogtools_catenate_fuzz", MFD_CLOEXEC);
    if (fd < 0) break;
    if (write(fd, p, piece_end - p) != piece_end - p) {
      close(fd);
      break;
    }
    fds[nfiles++] = fd;
    char path[64];
    // Opening this path makes a new descriptor that starts at offset 0, although fd itself stands
    // at the end after the write.
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    string_list_append(&names, path);
    if (cut == nullptr) break;
    p = cut + 4;
  }
  msgdomain_list_ty *result = catenate_msgdomain_list(&names, &input_format_po, to_code);
  if (result != nullptr) {
    size_t length = 0;
    free(cttest::write_side_bytes(result, msgdomain_list_print_po, &length));
    msgdomain_list_free(result);
  }
  // The paths name open descriptors, so these must stay open until the catenation has read them.
  for (size_t i = 0; i < nfiles; ++i) close(fds[i]);
  string_list_destroy(&names);
  return 0;
}
