// Decoding speed through ov_read from memory, as a multiple of real time on one core: 44.1 kHz stereo from
// the test writer (a high bitrate) and, where installed, real files at ordinary bitrates.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lossyfile.h"
#include "sound_files.h"
#include "suite_bench.h"
#include "vorbis_writer.h"

namespace {

struct source {
  const std::vector<uint8_t> *bytes;
  size_t pos;
};

size_t src_read(void *ptr, size_t size, size_t nmemb, void *s) {
  auto *src = static_cast<source *>(s);
  size_t n = size * nmemb;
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

// Seconds of audio in `file` and the time ov_read takes to decode all of it to 16-bit samples.
struct timing {
  double audio_seconds;
  double decode_seconds;
};

timing time_decode(const std::vector<uint8_t> &file) {
  std::vector<char> buf(4096);
  double audio_seconds = 0;
  const double seconds = suite_bench::seconds_per_call(
      [&] {
        source src{&file, 0};
        ov_file vf;
        ov_open_callbacks(&src, &vf, nullptr, 0, {src_read, src_seek, nullptr, src_tell});
        int64_t bytes = 0;
        int32_t n;
        while ((n = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, nullptr)) > 0) bytes += n;
        suite_bench::keep(bytes);
        audio_seconds = ov_time_total(&vf, -1);
        ov_clear(&vf);
      },
      0.2, 3);
  return {audio_seconds, seconds};
}

// Opening maps every link of the file, so its time grows with the file's length.
double time_open(const std::vector<uint8_t> &file) {
  return suite_bench::seconds_per_call(
      [&] {
        source src{&file, 0};
        ov_file vf;
        suite_bench::keep(ov_open_callbacks(&src, &vf, nullptr, 0, {src_read, src_seek, nullptr, src_tell}));
        ov_clear(&vf);
      },
      0.2, 3);
}

// Files made by other encoders at ordinary bitrates: the Ogg Vorbis sounds Debian ships, if installed.
void report_real_files() {
  if (testsound::sound_files().empty()) return;
  double audio = 0, decode = 0, bytes = 0;
  for (const std::string &path : testsound::sound_files()) {
    const std::vector<uint8_t> file = testsound::read_file(path);
    const timing t = time_decode(file);
    audio += t.audio_seconds;
    decode += t.decode_seconds;
    bytes += double(file.size());
  }
  suite_bench::report("lossyfile ov_read, Debian's freedesktop sounds", audio / decode, "x real time");
  suite_bench::report("lossyfile freedesktop sounds bitrate", bytes * 8 / audio / 1000, "kbit/s");
}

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
    const timing t = time_decode(file);
    suite_bench::report(c.name, t.audio_seconds / t.decode_seconds, "x real time");
    suite_bench::report("  its bitrate", double(file.size()) * 8 / t.audio_seconds / 1000, "kbit/s");
    const double open = time_open(file);
    suite_bench::report("  ov_open of it", open * 1e3, "ms");
    suite_bench::report("  ov_open against decoding it all", open / t.decode_seconds * 100, "%");
  }
  report_real_files();
  return 0;
}
