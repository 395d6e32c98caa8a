/*
 * Builds the byte streams the tests feed to the player: silent Layer III frames written by hand,
 * Layer II tones from the test encoder, and ID3 tags whose bodies imitate frame headers.
 */
#include "support/frames.h"

#include "mpeg_writer.h"

namespace mptest {

std::vector<uint8_t> layer3_silence(int frames, bool mono, bool lsf) {
  std::vector<uint8_t> out;
  const uint8_t mode = mono ? 0xC4 : 0x64;
  // A frame holds 144 * bit rate / sampling rate bytes (72 for the lsf form), cut to a whole
  // number since the padding bit stays clear: 144 * 128000 / 44100 = 417.9.
  const size_t length = lsf ? 208 : 417;
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> frame(length, 0);
    frame[0] = 0xFF;
    frame[1] = lsf ? 0xF3 : 0xFB;
    frame[2] = lsf ? 0x80 : 0x90;
    frame[3] = mode;
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

std::vector<uint8_t> layer2_tone(int frames, int mode) {
  mpegtest::AudioParams p;
  p.mode = mode;
  const int channels = mpegtest::channels_of(p);
  return mpegtest::encode_audio(p, mpegtest::tone(44100, channels, size_t(frames) * 1152, {1000.0, 1500.0}, 0.5),
                                frames);
}

// The size is stored as four groups of 7 bits, so 300 becomes 0, 0, 2, 44. It must stay below 2^28
// and counts neither the header nor the footer.
std::vector<uint8_t> id3v2_tag(uint32_t size, bool footer) {
  std::vector<uint8_t> tag = {'I',
                              'D',
                              '3',
                              4,
                              0,
                              uint8_t(footer ? 0x10 : 0),
                              uint8_t((size >> 21) & 0x7F),
                              uint8_t((size >> 14) & 0x7F),
                              uint8_t((size >> 7) & 0x7F),
                              uint8_t(size & 0x7F)};
  for (uint32_t i = 0; i < size; ++i) {
    // A frame header's look-alike every few bytes.
    static const uint8_t kLookAlike[4] = {0xFF, 0xFB, 0x90, 0x64};
    tag.push_back(kLookAlike[i % 4]);
  }
  if (footer) tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]});
  return tag;
}

std::vector<uint8_t> id3v1_block() {
  std::vector<uint8_t> b = {'T', 'A', 'G'};
  // Odd offsets get 0xFF and even ones 0xFB, so sync pairs fill the block.
  for (int i = 3; i < 128; ++i) b.push_back(i % 2 ? 0xFF : 0xFB);
  return b;
}

}  // namespace mptest
