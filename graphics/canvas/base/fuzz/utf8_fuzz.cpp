// Validates and converts the input bytes as UTF-8 with the explicit length and up to a zero byte: both
// converters must agree on validity and on the character count, and decoding what the encoder writes must
// give the same code points back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 1 << 16) return 0;
  const char *text = reinterpret_cast<const char *>(data);
  const int len = static_cast<int>(size);
  uint32_t *ucs4 = nullptr;
  uint16_t *utf16 = nullptr;
  int n4 = 0, n16 = 0;
  canvas_status_t s4 = _canvas_utf8_to_ucs4(text, len, &ucs4, &n4);
  canvas_status_t s16 = _canvas_utf8_to_utf16(text, len, &utf16, &n16);
  if ((s4 == CANVAS_STATUS_SUCCESS) != (s16 == CANVAS_STATUS_SUCCESS)) abort();
  if (s4 == CANVAS_STATUS_SUCCESS) {
    std::vector<char> again;
    int units = 0;
    for (int i = 0; i < n4; i++) {
      char buf[4];
      int k = _canvas_ucs4_to_utf8(ucs4[i], buf);
      again.insert(again.end(), buf, buf + k);
      units += ucs4[i] > 0xffff ? 2 : 1;
    }
    if (units != n16) abort();
    uint32_t *back = nullptr;
    int nb = 0;
    if (_canvas_utf8_to_ucs4(again.data(), static_cast<int>(again.size()), &back, &nb) != CANVAS_STATUS_SUCCESS ||
        nb != n4 || std::memcmp(back, ucs4, static_cast<size_t>(n4) * sizeof(uint32_t)) != 0)
      abort();
    std::free(back);
  }
  std::free(ucs4);
  std::free(utf16);
  // Up to the zero byte, reading no further than it.
  std::vector<char> terminated(text, text + size);
  terminated.push_back('\0');
  int count = 0;
  _canvas_utf8_to_ucs4(terminated.data(), -1, nullptr, &count);
  return 0;
}
