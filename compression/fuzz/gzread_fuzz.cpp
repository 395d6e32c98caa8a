// Reads arbitrary bytes as a gzip file through an in-memory descriptor, with mixed read sizes, character
// and line reads, push-back and seeks. Nothing may crash, hang or leak.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "squeeze.h"

namespace {
constexpr int32_t output_limit = 1 << 20;  // stops decompression bombs from slowing the fuzzer
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int fd = memfd_create("gzread_fuzz", 0);
  if (fd < 0) return 0;
  if (size != 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  lseek(fd, 0, SEEK_SET);
  gzhandle *h = gzdopen(fd, "rb");
  if (h == nullptr) {
    close(fd);
    return 0;
  }
  uint8_t buf[4096];
  char line[64];
  uint32_t pick = size != 0 ? data[size - 1] : 0;
  for (int round = 0; round < 4096 && gztell(h) < output_limit; round++) {
    int n;
    switch ((pick + static_cast<uint32_t>(round)) % 6) {
      case 0:
        n = gzgetc(h);
        if (n >= 0 && round % 7 == 0) gzungetc(n, h);
        break;
      case 1: n = gzgets(h, line, sizeof line) != nullptr ? 1 : 0; break;
      case 2: n = gzread(h, buf, 1 + (pick * 31 + static_cast<uint32_t>(round)) % sizeof buf); break;
      default: n = gzread(h, buf, sizeof buf); break;
    }
    if (n <= 0 && gzeof(h)) break;
    if (n < 0) {
      int code;
      gzerror(h, &code);
      break;
    }
  }
  if (pick & 1) {
    gzseek(h, static_cast<int32_t>(pick * 97 % 5000), SEEK_SET);
    gzread(h, buf, sizeof buf);
  }
  gzclose(h);
  return 0;
}
