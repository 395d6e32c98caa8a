// Files cut at every byte of their headers: each decoder refuses them with a text or decodes what is
// there, and never reads outside its buffers, hangs or leaks.
#include "support/hub_fixture.h"
#include "support/sound_writers.h"
#include "vorbis_writer.h"

namespace {

using namespace hubtest;
namespace sw = soundwriters;

// Cuts small sound files of several formats at many lengths and opens each cut twice, once with
// the format's hint and once with none. An open that fails must leave an error text; one that
// succeeds is decoded, must end with the end or error flag up, and is freed. The functions below
// build the files, and the instantiation at the end pairs each with its hint and its limit for
// single-byte steps.
struct CutCase {
  const char *name;
  bytes file;
  const char *hint;
  size_t every_byte_up_to;  // then every 61st byte to the end
};
void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class Truncated : public Hub, public ::testing::WithParamInterface<CutCase> {};

TEST_P(Truncated, RefusedWithATextOrDecoded) {
  const CutCase &c = GetParam();
  // The empty file comes first. With a limit of 80 the lengths run 0, 1 and so on to 80, then 141,
  // 202.
  for (size_t n = 0; n <= c.file.size(); n += (n < c.every_byte_up_to ? 1 : 61)) {
    const bytes cut(c.file.begin(), c.file.begin() + static_cast<long>(n));
    for (const char *hint : {c.hint, static_cast<const char *>(nullptr)}) {
      Tone_Sample *s = open_bytes(cut, hint, nullptr, 256);
      if (s == nullptr) {
        EXPECT_NE(error_text(), "") << n;
        continue;
      }
      (void)decode_all(s);
      EXPECT_TRUE(s->flags & (TONE_SAMPLEFLAG_EOF | TONE_SAMPLEFLAG_ERROR)) << n;
      Tone_FreeSample(s);
    }
  }
}

bytes adpcm() {
  // One stereo block: 7 header bytes a channel, then 8 code bytes for the 8 frames beyond the two
  // in the header. The predictor bytes are zeroed because the format lists only two coefficient
  // pairs, and 0x5A would point past them.
  bytes data(2 * 7 + 8, 0x5A);
  data[0] = data[1] = 0;
  return sw::wav_file({sw::wav_fmt_adpcm(2, 8000, 22, 10, {256, 0, 512, -256}), sw::riff_chunk("data", data)});
}

bytes voc() {
  bytes body{156, 0};
  body.insert(body.end(), 20, 0x40);
  return sw::voc_file({sw::voc_block(8, {0x54, 0xE9, 0, 1}), sw::voc_block(1, body), sw::voc_block(3, {9, 0, 156})});
}

bytes shn() {
  sw::shn_params p;
  p.channels = 2;
  p.block_size = 8;
  p.samples.assign(32, 3);
  return sw::shn_file(p);
}

bytes ogg() {
  testsupport::vorbis_stream_params p;
  p.channels = 1;
  p.rate = 8000;
  p.frames = 600;
  return testsupport::write_vorbis_file(p);
}

INSTANTIATE_TEST_SUITE_P(Files, Truncated,
                         ::testing::Values(CutCase{"wav_pcm", sw::wav_pcm(2, 8000, 16, bytes(40, 1)), "WAV", 80},
                                           CutCase{"wav_adpcm", adpcm(), "WAV", 90},
                                           CutCase{"aiff", sw::aiff_file({2, 16, 8000, bytes(40, 1)}), "AIFF", 100},
                                           CutCase{"aifc", sw::aiff_file({1, 8, 8000, bytes(9, 1), true}), "AIFF", 100},
                                           CutCase{"au", sw::au_file(1, 8000, 1, bytes(30, 0x33), 32), "AU", 70},
                                           CutCase{"voc", voc(), "VOC", 80}, CutCase{"shn", shn(), "SHN", 120},
                                           CutCase{"ogg", ogg(), "OGG", 300}),
                         [](const ::testing::TestParamInfo<CutCase> &i) { return std::string(i.param.name); });

}  // namespace
