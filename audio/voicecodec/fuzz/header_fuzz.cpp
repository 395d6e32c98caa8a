// Fuzzes the stream header parser: any bytes give null or a record whose checked fields are in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "voicecodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  speex_header *h = speex_packet_to_header(reinterpret_cast<const char *>(data), static_cast<int>(size));
  if (h == nullptr) return 0;
  if (h->mode_id < 0 || h->mode_id > 2 || h->channel_count < 1 || h->channel_count > 2 || h->sample_rate <= 0 ||
      h->frames_per_packet < 0 || h->frames_per_packet > 10)
    abort();
  speex_header_free(h);
  return 0;
}
