// Decoding speed through ov_read: 44.1 kHz stereo from memory, as a multiple of real time on one core.
#include <cstring>
#include <vector>

#include "lossyfile.h"
#include "suite_bench.h"
#include "vorbis_writer.h"

namespace {

// The bytes are borrowed, and pos must not pass their size: src_read subtracts it from the size
// without a check.
struct source {
  const std::vector<uint8_t> *bytes;
  size_t pos;
};

size_t src_read(void *ptr, size_t size, size_t nmemb, void *s) {
  auto *src = static_cast<source *>(s);
  size_t n = size * nmemb;
  // Once pos reaches the end this cuts n to 0, which the library takes as the end of the source,
  // so ov_read answers 0 and the loop below stops.
  if (n > src->bytes->size() - src->pos) n = src->bytes->size() - src->pos;
  std::memcpy(ptr, src->bytes->data() + src->pos, n);
  src->pos += n;
  return n / size;
}

int src_seek(void *s, int64_t offset, int whence) {
  auto *src = static_cast<source *>(s);
  const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(src->pos) : int64_t(src->bytes->size());
  src->pos = size_t(base + offset);
  return 0;
}

int64_t src_tell(void *s) { return int64_t(static_cast<source *>(s)->pos); }

}  // namespace

int main() {
  constexpr int kRate = 44100;
  constexpr int64_t kFrames = int64_t(kRate) * 20;
  const struct {
    const char *name;
    testsupport::block_pattern pattern;
  } cases[] = {{"lossyfile ov_read 44.1 kHz stereo, long blocks", testsupport::block_pattern::long_only},
               {"lossyfile ov_read 44.1 kHz stereo, mixed blocks", testsupport::block_pattern::mixed}};
  for (const auto &c : cases) {
    testsupport::vorbis_stream_params p;
    p.channels = 2;
    p.rate = kRate;
    p.frames = kFrames;
    p.pattern = c.pattern;
    const std::vector<uint8_t> file = testsupport::write_vorbis_file(p);
    // Allocated once outside the timed lambda, so the measurement leaves it out.
    std::vector<char> buf(4096);
    const double seconds = suite_bench::seconds_per_call(
        [&] {
          // A new source and ov_file for each call start again at byte 0, so the measured time
          // includes opening and clearing as well as decoding.
          source src{&file, 0};
          ov_file vf;
          ov_open_callbacks(&src, &vf, nullptr, 0, {src_read, src_seek, nullptr, src_tell});
          int64_t bytes = 0;
          int32_t n;
          while ((n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr)) > 0) bytes += n;
          suite_bench::keep(bytes);
          ov_clear(&vf);
        },
        0.5, 3);
    // 882,000 frames at 44,100 a second are 20 seconds of sound, so a call of 0.1 seconds is
    // reported as 200.
    suite_bench::report(c.name, double(kFrames) / kRate / seconds, "x real time");
  }
  return 0;
}
