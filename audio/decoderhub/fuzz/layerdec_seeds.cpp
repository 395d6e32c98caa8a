// Writes the layerdec target's seed corpus with the shared MPEG audio writer (the first byte of each seed is
// the piece size code). Not part of the build; run by hand after changing the writer (B: a build of the audio area):
//   g++ -std=c++20 -I../../../testsupport -I../../../tools/mpegtables/include -I$B/generated/mpegtables \
//       layerdec_seeds.cpp ../../../testsupport/mpeg_writer.cpp ../../../testsupport/mpeg_layer3.cpp -o /tmp/seeds &&
//       /tmp/seeds corpus/layerdec
#include <cstdio>
#include <string>
#include "mpeg_layer3.h"
#include "mpeg_writer.h"
#include "seed_file.h"
static void put(const std::string &dir, const char *name, uint8_t piece, const std::vector<uint8_t> &body) {
  testsupport::write_seed(dir, name, {piece}, body);
}
int main(int, char **argv) {
  auto enc = [](int version, int layer, int kbps, int rate, int mode, int ext, bool crc) {
    mpegtest::AudioParams p;
    p.version = version, p.layer = layer, p.kbps = kbps, p.rate = rate, p.mode = mode, p.mode_extension = ext,
    p.crc = crc;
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
  // Layer III: short, mixed and long blocks with middle/side and intensity, back references; and one
  // granule per frame at a lower rate.
  auto layer3 = [](int version, int kbps, int rate, int mode, int ext, int back) {
    mpegtest::L3Stream s;
    s.version = version, s.kbps = kbps, s.rate = rate, s.mode = mode, s.mode_extension = ext;
    s.back_reference = back;
    std::vector<mpegtest::L3Frame> frames(3);
    int k = 0;
    for (auto &f : frames)
      for (auto &gr : f.gr)
        for (auto &g : gr) {
          g.block_type = k % 4;
          g.mixed = k % 5 == 2;
          g.global_gain = 150;
          g.scalefac_compress = version == 0 ? 9 : 0;
          for (int i = 0; i < 120; ++i) g.ix[size_t(i)] = (i * 7 + k) % 9 - 4;
          // The lower rates' intensity stereo: the right channel ends early and carries positions.
          if (version != 0 && (ext & 1) && &g == &gr[1]) {
            for (int i = 30; i < 576; ++i) g.ix[size_t(i)] = 0;
            g.scalefac_compress = 2 * (36 * 4 + 6 * 3 + 2) + (k & 1);
            for (int b = 0; b < 21; ++b) g.sfl[size_t(b)] = b % 4;
            for (int w = 0; w < 3; ++w)
              for (int b = 0; b < 12; ++b) g.sfs[w][b] = (b + w) % 4;
          }
          ++k;
        }
    return mpegtest::encode_layer3(s, frames);
  };
  put(argv[1], "layer3_joint", 7, layer3(0, 128, 44100, 1, 3, 300));
  put(argv[1], "layer3_lsf", 2, layer3(1, 64, 22050, 1, 2, 100));
  put(argv[1], "layer3_lsf_intensity", 5, layer3(1, 64, 24000, 1, 3, 100));
  // Cut from the middle of a file: the first frame's main data begin before the data do.
  auto cut = layer3(0, 128, 44100, 1, 3, 300);
  cut.erase(cut.begin(), cut.begin() + 417);
  put(argv[1], "layer3_cut", 4, cut);
  // Junk right after a frame, a header of the stream's kind inside it, then an ID3v1 tag at the end.
  auto junk = enc(0, 2, 128, 44100, 0, 0, false);
  const std::vector<uint8_t> j = {0xFF, 0xFF, 0xF0, 0x00, 0x12, 0xFF, 0xFD, 0x90, 0x00, 1, 2, 3, 4, 5, 6, 7};
  junk.insert(junk.begin() + 417, j.begin(), j.end());
  std::vector<uint8_t> v1(128, 0x20);
  v1[0] = 'T', v1[1] = 'A', v1[2] = 'G';
  junk.insert(junk.end(), v1.begin(), v1.end());
  put(argv[1], "junk_and_id3v1", 6, junk);
}
