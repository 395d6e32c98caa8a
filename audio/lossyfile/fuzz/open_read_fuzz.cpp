// Fuzzes opening and decoding: arbitrary bytes behind seekable or unseekable callbacks, read to the end,
// with a seek or two on seekable sources.
#include <cstdint>
#include <cstring>

#include "lossyfile.h"

namespace {

struct source {
  const uint8_t *data;
  size_t size;
  size_t pos;
};

size_t src_read(void *ptr, size_t size, size_t nmemb, void *s) {
  auto *src = static_cast<source *>(s);
  size_t n = size * nmemb;
  if (n > src->size - src->pos) n = src->size - src->pos;
  std::memcpy(ptr, src->data + src->pos, n);
  src->pos += n;
  return size ? n / size : 0;
}

int src_seek(void *s, int64_t offset, int whence) {
  auto *src = static_cast<source *>(s);
  const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(src->pos) : int64_t(src->size);
  if (base + offset < 0 || base + offset > int64_t(src->size)) return -1;
  src->pos = size_t(base + offset);
  return 0;
}

int64_t src_tell(void *s) { return int64_t(static_cast<source *>(s)->pos); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  source src{data + 1, size - 1, 0};
  const bool seekable = mode & 1;
  ov_io_callbacks cb{src_read, seekable ? src_seek : nullptr, nullptr, seekable ? src_tell : nullptr};
  ov_file vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return 0;

  char buf[4096];
  const int word = (mode & 2) ? 1 : 2;
  for (int calls = 0; calls < 100000; ++calls) {
    const int32_t n = ov_read(&vf, buf, sizeof(buf), mode & 4, word, mode & 8, nullptr);
    if (n <= 0 && n != OV_GAP) break;
  }
  if (seekable) {
    const int64_t total = ov_pcm_total(&vf, -1);
    if (total > 0) {
      ov_pcm_seek(&vf, int64_t(mode) * total / 255);
      ov_read(&vf, buf, sizeof(buf), 0, 2, 1, nullptr);
      ov_pcm_seek_lap(&vf, total / 2);
      float **pcm;
      ov_read_float(&vf, &pcm, 256, nullptr);
    }
    ov_raw_seek(&vf, int64_t(src.size) / 2);
    ov_read(&vf, buf, sizeof(buf), 0, 2, 1, nullptr);
  }
  ov_clear(&vf);
  return 0;
}
