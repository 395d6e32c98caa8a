// Writes the layerdec target's seed corpus with the shared MPEG audio writer (the first byte of each seed is
// the piece size code). Not part of the build; run by hand after changing the writer (B: a build of the audio area):
//   g++ -std=c++20 -I../../../testsupport -I../../../tools/mpegtables/include -I$B/generated/mpegtables \
//       layerdec_seeds.cpp ../../../testsupport/mpeg_writer.cpp -o /tmp/seeds && /tmp/seeds corpus/layerdec
#include <cstdio>
#include <string>
#include "mpeg_writer.h"
static void put(const std::string &dir, const char *name, uint8_t piece, const std::vector<uint8_t> &body) {
  std::vector<uint8_t> b{piece};
  b.insert(b.end(), body.begin(), body.end());
  FILE *f = fopen((dir + "/" + name).c_str(), "wb");
  fwrite(b.data(), 1, b.size(), f);
  fclose(f);
}
int main(int, char **argv) {
  auto enc = [](int version, int layer, int kbps, int rate, int mode, int ext, bool crc) {
    mpegtest::AudioParams p;
    p.version = version, p.layer = layer, p.kbps = kbps, p.rate = rate, p.mode = mode, p.mode_extension = ext, p.crc = crc;
    int ch = mpegtest::channels_of(p);
    return mpegtest::encode_audio(p, mpegtest::tone(rate, ch, 3 * 1152, {700.0, 1900.0}, 0.5), 3);
  };
  put(argv[1], "layer2_stereo", 255, enc(0, 2, 128, 44100, 0, 0, false));
  put(argv[1], "layer2_joint_crc", 3, enc(0, 2, 160, 48000, 1, 2, true));
  put(argv[1], "layer2_lsf_mono", 0, enc(1, 2, 32, 16000, 3, 0, false));
  put(argv[1], "layer1_joint", 9, enc(0, 1, 256, 32000, 1, 1, false));
  auto tagged = enc(0, 2, 64, 32000, 3, 0, false);
  std::vector<uint8_t> t = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  t.resize(30, 0xFF);
  tagged.insert(tagged.begin(), t.begin(), t.end());
  tagged.insert(tagged.begin() + 30 + 200, {0xFF, 0xFD, 0x12, 0x34, 0x56});
  put(argv[1], "tagged_with_junk", 1, tagged);
}
