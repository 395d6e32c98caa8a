// Bytes as a PO file: read through the public interface with handlers, every check run, written back.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "catalogaccess.h"

// The fuzz target links the object code beside the runtime, which holds the same constant plural formula.
extern "C" const char *__asan_default_options() { return "detect_odr_violation=0"; }

namespace {
size_t reports;
void on_xerror(int, po_message_t, const char *, size_t, size_t, int, const char *) { reports++; }
void on_xerror2(int, po_message_t, const char *, size_t, size_t, int, const char *, po_message_t, const char *, size_t,
                size_t, int, const char *) {
  reports++;
}
const struct po_xerror_handler kHandlers = {on_xerror, on_xerror2};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = memfd_create("catalogaccess_po_read_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  po_file_t file = po_file_read_v3(path, &kHandlers);
  close(fd);
  if (file == nullptr) return 0;
  po_file_check_all(file, &kHandlers);
  for (const char *const *domain = po_file_domains(file); *domain != nullptr; ++domain) {
    po_message_iterator_t it = po_message_iterator(file, *domain);
    while (po_message_t m = po_next_message(it)) {
      po_message_check_format_v2(m, &kHandlers);
      const char *comments = po_message_comments(m);
      if (*comments != '\0') free(const_cast<char *>(comments));
    }
    po_message_iterator_free(it);
  }
  po_file_write_v2(file, "/dev/null", &kHandlers);
  po_file_free(file);
  return 0;
}
