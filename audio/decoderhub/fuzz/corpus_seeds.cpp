// Writes the decode target's seed corpus with the test-side writers (one small file per decoder). Not part
// of the build; run by hand after changing the writers (B is a build directory of the audio area):
//   g++ -std=c++20 -I../tests -I../../../testsupport -I../../corvel/include -I../../lossycodec/include \
//       -I$B/generated/include corpus_seeds.cpp ../tests/support/sound_writers.cpp \
//       ../../../testsupport/vorbis_writer.cpp -L$B/audio/corvel -lcorvel -Wl,-rpath,$B/audio/corvel \
//       -o /tmp/seeds && /tmp/seeds corpus/decode
#include <cstdio>
#include <string>

#include "seed_file.h"
#include "support/sound_writers.h"
#include "vorbis_writer.h"

namespace sw = soundwriters;

static void put(const std::string &dir, const char *name, uint8_t hint, uint8_t desired, const sw::bytes &body) {
  testsupport::write_seed(dir, name, {hint, desired}, body);
}

int main(int argc, char **argv) {
  if (argc != 2) return 1;
  const std::string dir = argv[1];
  sw::bytes pcm(64);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 9);
  put(dir, "wav_pcm", 1, 0, sw::wav_pcm(2, 8000, 16, pcm));
  sw::bytes adpcm(2 * 7 + 8, 0x5A);
  adpcm[0] = adpcm[1] = 0;
  put(dir, "wav_adpcm", 1, 2,
      sw::wav_file({sw::wav_fmt_adpcm(2, 8000, 22, 10, {256, 0, 512, -256}), sw::riff_chunk("data", adpcm)}));
  put(dir, "aiff", 2, 1, sw::aiff_file({2, 16, 8000, pcm}));
  put(dir, "aifc", 2, 3, sw::aiff_file({1, 8, 8000, pcm, true}));
  put(dir, "au_mulaw", 3, 0, sw::au_file(1, 8000, 1, pcm, 28));
  put(dir, "au_headerless", 8, 4, pcm);
  put(dir, "raw", 6, 1, pcm);
  sw::bytes sound{156, 0};
  sound.insert(sound.end(), pcm.begin(), pcm.end());
  put(dir, "voc", 5, 2,
      sw::voc_file({sw::voc_block(8, {0x54, 0xE9, 0, 1}), sw::voc_block(1, sound), sw::voc_block(3, {40, 0, 156}),
                    sw::voc_block(4, {1, 0}), sw::voc_block(2, pcm)}));
  sw::shn_params p;
  p.channels = 2;
  p.block_size = 16;
  p.samples.assign(64, 0);
  for (size_t i = 0; i < p.samples.size(); ++i) p.samples[i] = static_cast<int32_t>(i * 100) - 3000;
  p.mid_verbatim = 2;
  put(dir, "shn", 7, 0, sw::shn_file(p));
  p.version = 0;
  p.samples.assign(512, 7);
  put(dir, "shn_v0", 9, 5, sw::shn_file(p));
  sw::shn_params ulaw;
  ulaw.file_type = 8;
  ulaw.block_size = 16;
  ulaw.bit_shift = 3;
  for (int i = 0; i < 64; ++i) ulaw.samples.push_back(sw::shn_ulaw_value(8, 3, static_cast<uint8_t>(i * 4)));
  put(dir, "shn_ulaw_shift", 7, 0, sw::shn_file(ulaw));
  testsupport::vorbis_stream_params v;
  v.channels = 1;
  v.rate = 8000;
  v.frames = 300;
  v.long_block = 256;
  v.short_block = 64;
  put(dir, "ogg", 4, 2, testsupport::write_vorbis_file(v));
  return 0;
}
