// Fuzzes the jitter buffer with a fuzzer-chosen sequence of puts, gets, ticks and control requests, in both the
// copying and the callback mode.
#include <cstddef>
#include <cstdint>

#include "voiceproc_jitter.h"

namespace {

struct reader {
  const uint8_t *data;
  size_t size;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, ++data, --size) v = (v << 8) | *data;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  reader r{data, size};
  JitterBuffer *jb = jitter_buffer_init(static_cast<int>(r.take(1)));
  if (!jb) return 0;
  // In callback mode the packets point into a pool the fuzzer owns, so a packet the buffer drops unseen leaks
  // nothing.
  static char pool[256];
  const bool callback = r.take(1) & 1;
  if (callback) jitter_buffer_ctl(jb, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(+[](void *) {}));
  char out[64];
  while (r.size > 0) {
    switch (r.take(1) % 8) {
      case 0:
      case 1: {
        const uint32_t len = r.take(1) % 100;
        JitterBufferPacket p{pool + len, len, r.take(4), r.take(2), static_cast<spx_uint16_t>(r.take(2)), 0};
        jitter_buffer_put(jb, &p);
        break;
      }
      case 2:
      case 3: {
        JitterBufferPacket p{out, sizeof out, 0, 0, 0, 0};
        spx_int32_t offset;
        const spx_int32_t span = static_cast<spx_int32_t>(r.take(2)) - 1000;
        jitter_buffer_get(jb, &p, span, r.take(1) & 1 ? &offset : nullptr);
        p = {out, sizeof out, 0, 0, 0, 0};
        jitter_buffer_get_another(jb, &p);
        break;
      }
      case 4: jitter_buffer_tick(jb); break;
      case 5: jitter_buffer_remaining_span(jb, r.take(2)); break;
      case 6: {
        // Requests other than the callback ones, with a fuzzer-chosen value.
        int request = static_cast<int>(r.take(1) % 16);
        if (request == 4 || request == 5) request = 3;
        spx_int32_t value = static_cast<spx_int32_t>(r.take(4));
        jitter_buffer_ctl(jb, request, &value);
        break;
      }
      default:
        if (r.take(1) == 0) jitter_buffer_update_delay(jb);
        break;
    }
  }
  jitter_buffer_destroy(jb);
  return 0;
}
