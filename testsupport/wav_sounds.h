// The WAV sounds of the deepin sound theme Debian ships (16-bit stereo 44.1 kHz, one 24-bit 48 kHz), made
// by other programs than ours: real material for the encoder's tests and benchmarks. Reads plain PCM WAV
// only (format 1, 8/16/24 bits); anything else reads as empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "real_files.h"

namespace testsound {

inline constexpr const char *kWavDir = "/usr/share/sounds/deepin/stereo";

struct pcm_sound {
  unsigned channels = 0, bps = 0, rate = 0;
  std::vector<int32_t> interleaved;
  size_t frames() const { return channels == 0 ? 0 : interleaved.size() / channels; }
};

// The theme's .wav files in name order; empty when the theme is not installed.
inline const std::vector<std::string> &wav_files() {
  static const std::vector<std::string> files = testfiles::files_under(kWavDir, ".wav");
  return files;
}

inline pcm_sound read_wav(const std::vector<uint8_t> &f) {
  auto le = [&](size_t at, unsigned n) {
    uint32_t v = 0;
    for (unsigned i = n; i-- > 0;) v = (v << 8) | f[at + i];
    return v;
  };
  pcm_sound s;
  if (f.size() < 12 || memcmp(f.data(), "RIFF", 4) != 0 || memcmp(f.data() + 8, "WAVE", 4) != 0) return s;
  unsigned channels = 0, bps = 0, rate = 0;
  for (size_t at = 12; at + 8 <= f.size();) {
    const uint32_t size = le(at + 4, 4);
    const size_t body = at + 8, end = body + size < f.size() ? body + size : f.size();
    if (memcmp(&f[at], "fmt ", 4) == 0 && size >= 16 && body + 16 <= f.size() && le(body, 2) == 1) {
      channels = le(body + 2, 2);
      rate = le(body + 4, 4);
      bps = le(body + 14, 2);
    } else if (memcmp(&f[at], "data", 4) == 0 && channels != 0 && (bps == 8 || bps == 16 || bps == 24)) {
      const unsigned width = bps / 8;
      s.channels = channels, s.bps = bps, s.rate = rate;
      for (size_t p = body; p + width <= end; p += width) {
        const uint32_t v = le(p, width);
        s.interleaved.push_back(bps == 8 ? static_cast<int32_t>(v) - 128
                                         : static_cast<int32_t>(v << (32 - bps)) >> (32 - bps));
      }
      s.interleaved.resize(s.interleaved.size() / channels * channels);
      return s;
    }
    at = body + size + (size & 1);
  }
  return s;
}

inline pcm_sound read_wav_file(const std::string &path) { return read_wav(testfiles::read_file(path)); }

}  // namespace testsound
