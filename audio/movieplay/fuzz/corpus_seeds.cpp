// Writes the open target's seed corpus with the test-side writers. Not part of the build; run by hand after
// changing the writers (B is a build directory with movieplay configured):
//   g++ -std=c++20 -I../tests -I../../../testsupport -I../../../tools/mpegtables/include \
//       -I$B/generated/mpegtables corpus_seeds.cpp ../tests/support/frames.cpp \
//       ../../../testsupport/mpeg_writer.cpp -o /tmp/seeds && /tmp/seeds corpus/open
#include <cstdio>
#include <string>

#include "mpeg_writer.h"
#include "support/frames.h"

static void put(const std::string &dir, const char *name, uint8_t choice, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> b{choice};
  b.insert(b.end(), body.begin(), body.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}

int main(int argc, char **argv) {
  if (argc != 2) return 1;
  const std::string dir = argv[1];
  mpegtest::AudioParams p;
  p.kbps = 64;
  p.mode = 1;
  p.mode_extension = 1;
  p.crc = true;
  put(dir, "layer2_joint", 0x20, mpegtest::encode_audio(p, mpegtest::tone(44100, 2, 1152 * 3, {440.0}, 0.5), 3));
  p.layer = 1;
  p.kbps = 64;
  p.mode = 3;
  p.crc = false;
  put(dir, "layer1_mono", 0x41, mpegtest::encode_audio(p, mpegtest::tone(44100, 1, 384 * 3, {440.0}, 0.5), 3));
  mpegtest::AudioParams lsf;
  lsf.version = 1;
  lsf.kbps = 32;
  lsf.rate = 16000;
  put(dir, "layer2_lsf", 0x06, mpegtest::encode_audio(lsf, mpegtest::tone(16000, 2, 1152 * 2, {300.0}, 0.5), 2));
  put(dir, "layer3_silence", 0x02, mptest::layer3_silence(3, false));
  put(dir, "layer3_lsf_mono", 0x01, mptest::layer3_silence(3, true, true));
  std::vector<uint8_t> tagged = mptest::id3v2_tag(40, true);
  const std::vector<uint8_t> frames = mptest::layer3_silence(2, true);
  tagged.insert(tagged.end(), frames.begin(), frames.end());
  put(dir, "tagged", 0x00, tagged);
  p.layer = 2;
  p.mode = 0;
  p.kbps = 64;
  const std::vector<uint8_t> audio = mpegtest::encode_audio(p, mpegtest::tone(44100, 2, 1152 * 2, {440.0}, 0.5), 2);
  put(dir, "system", 0x00, mpegtest::mux_system(mpegtest::packetize(0xC0, audio, 200, 0.1)));
  return 0;
}
