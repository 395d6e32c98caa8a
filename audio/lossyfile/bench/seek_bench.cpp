// Seeking from memory, in milliseconds a seek on one core: sample, time and page seeks to scattered
// positions of a sound whose other stream runs on past the sound's end (as in a film whose sound ends
// before its picture), for 16,000 to 128,000 one-byte pages of the other stream; byte seeks alongside.
#include <cstring>
#include <string>
#include <vector>

#include "lossyfile.h"
#include "ogg_page_writer.h"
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

// The sound with a second stream begun right after its first page, whose `count` pages follow its last.
std::vector<uint8_t> sound_ends_first(const std::vector<uint8_t> &vorbis, int count) {
  testsupport::ogg::page_writer picture(0xf11);
  picture.packet({'x'}, 0);
  for (int i = 1; i <= count; ++i) {
    picture.flush();
    picture.packet({'y'}, i, i == count);
  }
  picture.flush();
  const std::vector<std::vector<uint8_t>> pages = picture.take_pages();
  constexpr size_t kHeaderBytes = 27;  // before the segment table; its length is the header's last byte
  const size_t segments = vorbis[kHeaderBytes - 1];
  size_t first = kHeaderBytes + segments;
  for (size_t i = 0; i < segments; ++i) first += vorbis[kHeaderBytes + i];
  std::vector<uint8_t> out(vorbis.begin(), vorbis.begin() + long(first));
  out.insert(out.end(), pages[0].begin(), pages[0].end());
  out.insert(out.end(), vorbis.begin() + long(first), vorbis.end());
  for (size_t i = 1; i < pages.size(); ++i) out.insert(out.end(), pages[i].begin(), pages[i].end());
  return out;
}

// Milliseconds a call of `seek` takes, to positions spread over the file by a fixed sequence.
template <class Seek> double ms_per_seek(const std::vector<uint8_t> &file, Seek seek) {
  source src{&file, 0};
  ov_file vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, {src_read, src_seek, nullptr, src_tell}) != 0) return -1;
  uint64_t state = 12345;
  const double seconds = suite_bench::seconds_per_call(
      [&] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        suite_bench::keep(seek(&vf, double(state >> 11) / double(uint64_t{1} << 53)));
      },
      0.2, 3);
  ov_clear(&vf);
  return seconds * 1e3;
}

}  // namespace

int main() {
  testsupport::vorbis_stream_params p;
  p.channels = 2;
  p.rate = 44100;
  p.frames = 44100 * 5;
  const std::vector<uint8_t> vorbis = testsupport::write_vorbis_file(p);
  for (int count : {16000, 32000, 64000, 128000}) {
    const std::vector<uint8_t> file = sound_ends_first(vorbis, count);
    const std::string name = "lossyfile seeks, a sound ending " + std::to_string(count) + " pages before its picture";
    suite_bench::report(
        (name + ": ov_pcm_seek").c_str(),
        ms_per_seek(file,
                    [](ov_file *vf, double at) { return ov_pcm_seek(vf, int64_t(at * double(ov_pcm_total(vf, -1)))); }),
        "ms");
    suite_bench::report(
        (name + ": ov_time_seek").c_str(),
        ms_per_seek(file, [](ov_file *vf, double at) { return ov_time_seek(vf, at * ov_time_total(vf, -1)); }), "ms");
    suite_bench::report(
        (name + ": ov_pcm_seek_page").c_str(),
        ms_per_seek(file, [](ov_file *vf,
                             double at) { return ov_pcm_seek_page(vf, int64_t(at * double(ov_pcm_total(vf, -1)))); }),
        "ms");
    suite_bench::report(
        (name + ": ov_raw_seek").c_str(),
        ms_per_seek(file,
                    [](ov_file *vf, double at) { return ov_raw_seek(vf, int64_t(at * double(ov_raw_total(vf, -1)))); }),
        "ms");
  }
  return 0;
}
