// gzip data through the inflating stream: random reads agree with a sequential one, and what it gives is
// a prefix of what squeeze's raw inflate makes of the data behind the member header (skipped here, since
// the stream does not check the header's own CRC). The face opener's on-demand stream gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gy_base.h"
#include "squeeze.h"
#include "stream_check.h"

namespace {

// Offset of the deflate data behind the member header, or 0 when the header is cut short.
size_t data_start(const uint8_t *data, size_t size) {
  if (size < 10) return 0;
  uint8_t flags = data[3];
  size_t at = 10;
  if (flags & 0x04) {
    if (at + 2 > size) return 0;
    at += 2 + (data[at] | data[at + 1] << 8);
  }
  for (uint8_t flag : {0x08, 0x10})
    if (flags & flag) {
      while (at < size && data[at]) ++at;
      ++at;
    }
  if (flags & 0x02) at += 2;
  return at <= size ? at : 0;
}

GY_Error open_font_stream(GY_Stream *stream, GY_Stream *source) {
  return gy_gzip_open_font(stream, source, false, source->memory, GY_GZIP_FONT_LIMIT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> got = quillet_test::check_decoded_stream(GY_Stream_OpenGzip, data, size);
  // The font stream stops at the size the trailer gives, where the other may read on.
  std::vector<uint8_t> font = quillet_test::check_decoded_stream(open_font_stream, data, size);
  if (font.size() > got.size() || !std::equal(font.begin(), font.end(), got.begin())) std::abort();
  size_t start = data_start(data, size);
  if (got.empty() || start == 0) return 0;
  z_stream_rec z{};
  if (inflateInit2_(&z, -15, SQ_VERSION_TEXT, sizeof z) != STATUS_OK) std::abort();
  std::vector<uint8_t> want(got.size());
  z.in_ptr = data + start;
  z.in_left = static_cast<uint32_t>(size - start);
  z.out_ptr = want.data();
  z.out_left = static_cast<uint32_t>(want.size());
  inflate(&z, FLUSH_NONE);
  if (z.out_total != got.size() || std::memcmp(want.data(), got.data(), got.size()) != 0) std::abort();
  inflateEnd(&z);
  return 0;
}
