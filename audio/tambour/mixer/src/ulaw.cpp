// Unsigned 8-bit samples to G.711 mu-law codes, in place.
#include <array>

#include "tambour.h"

namespace {

// The 14-bit mu-law encoder: sign and magnitude, magnitude clipped, biased, segment and mantissa, inverted.
constexpr uint8_t mulaw_of(int value) {
  constexpr int bias = 33;
  constexpr int clip = 8158;
  int mask = value < 0 ? 0x7F : 0xFF;
  int magnitude = value < 0 ? -value : value;
  if (magnitude > clip) magnitude = clip;
  magnitude += bias;
  int segment = 0;
  while (segment < 7 && magnitude > (0x3F << segment)) ++segment;
  int code = segment << 4 | ((magnitude >> (segment + 1)) & 0xF);
  return static_cast<uint8_t>(code ^ mask);
}

constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (int u = 0; u < 256; ++u) t[u] = mulaw_of((u - 128) * 64 + 2);
  return t;
}

constexpr std::array<uint8_t, 256> ulaw_table = make_table();

}  // namespace

extern "C" void unsignedtoulaw(char *buffer, int count) {
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<char>(ulaw_table[static_cast<uint8_t>(buffer[i])]);
}
