// Random access over a decoding stream against one sequential read of it, for the stream fuzz targets:
// reads at offsets taken from the input, backwards and forwards, must give the same bytes, and the stream
// must close with nothing left allocated.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "quillet_driver.h"
#include "test_memory.h"

namespace quillet_test {

constexpr unsigned long kMaxDecoded = 1 << 20;  // a few bytes of LZW can claim gigabytes

// Opens data through open (GY_Stream_OpenGzip or GY_Stream_OpenLZW); returns what a sequential read gave,
// after checking the random reads.
inline std::vector<uint8_t> check_decoded_stream(GY_Error (*open)(GY_Stream *, GY_Stream *), const uint8_t *data,
                                                 size_t size) {
  TestMemory memory;
  GY_Stream source, stream{};
  GY_Stream_OpenMemory(&source, data, size);
  source.memory = memory.get();
  std::vector<uint8_t> whole;
  if (open(&stream, &source) == 0) {
    whole.resize(kMaxDecoded);
    whole.resize(stream.read(&stream, 0, whole.data(), whole.size()));
    uint32_t seed = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 64; ++i) seed = seed * 31 + data[i];
    for (int k = 0; k < 8 && !whole.empty(); ++k) {
      seed = seed * 1664525 + 1013904223;
      unsigned long at = seed % whole.size(), count = 1 + (seed >> 20) % 5000;
      uint8_t buffer[5000];
      unsigned long got = stream.read(&stream, at, buffer, count);
      unsigned long want = whole.size() - at < count ? whole.size() - at : count;
      if (got < want || std::memcmp(buffer, whole.data() + at, want) != 0) std::abort();
    }
    GY_Stream_Close(&stream);
  }
  if (!memory.live.empty()) std::abort();
  return whole;
}

}  // namespace quillet_test
