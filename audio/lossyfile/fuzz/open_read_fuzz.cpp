// Fuzzes opening and decoding: arbitrary bytes behind seekable or unseekable callbacks, read to the end,
// with a seek or two on seekable sources. The first byte picks the mode: bit 0 seekable, bits 1-3 the
// output format, bit 4 reseals every page's checksum first, so that mutations inside header packets get
// past the page check and reach the header readers and the decoder's set-up.
#include <cstdint>
#include <cstring>
#include <vector>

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

constexpr size_t kPageHeaderBytes = 27;

// Gives every well-formed page header its correct checksum, whatever its contents.
void reseal_pages(std::vector<uint8_t> &bytes) {
  size_t at = 0;
  while (at + kPageHeaderBytes <= bytes.size()) {
    uint8_t *page = bytes.data() + at;
    const size_t segments = page[kPageHeaderBytes - 1];
    if (std::memcmp(page, "OggS", 4) != 0 || at + kPageHeaderBytes + segments > bytes.size()) {
      ++at;
      continue;
    }
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[kPageHeaderBytes + i];
    const size_t header = kPageHeaderBytes + segments;
    if (at + header + body > bytes.size()) {
      ++at;
      continue;
    }
    ogg_page og{page, int32_t(header), page + header, int32_t(body)};
    ogg_page_checksum_set(&og);
    at += header + body;
  }
}

// The usual loop reads on after negative answers; a file gives fewer of them than it has pages (27 bytes
// at least each), else the loop is not progressing.
size_t most_errors(size_t bytes) { return bytes / 27 + 16; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode & 16) reseal_pages(bytes);
  source src{bytes.data(), bytes.size(), 0};
  const bool seekable = mode & 1;
  ov_io_callbacks cb{src_read, seekable ? src_seek : nullptr, nullptr, seekable ? src_tell : nullptr};
  ov_file vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return 0;

  char buf[4096];
  const int word = (mode & 2) ? 1 : 2;
  for (size_t errors = 0;;) {
    const int32_t n = ov_read(&vf, buf, sizeof(buf), mode & 4, word, mode & 8, nullptr);
    if (n == 0) break;
    if (n < 0 && ++errors > most_errors(bytes.size())) __builtin_trap();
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
