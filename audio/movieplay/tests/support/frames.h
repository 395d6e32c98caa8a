// Small hand-made MPEG audio streams for movieplay's tests.
#pragma once

#include <stdint.h>

#include <vector>

namespace mptest {

// Layer III frames of silence (zero side information and main data): MPEG-1 at 44100 Hz, 128 kbit/s
// (417 bytes, "FF FB 90 xx"), or the lower-sampling-frequency form at 22050 Hz, 64 kbit/s (208 bytes).
std::vector<uint8_t> layer3_silence(int frames, bool mono, bool lsf = false);

// Layer II stereo frames at 44100 Hz and 192 kbit/s of a 1 kHz tone.
std::vector<uint8_t> layer2_tone(int frames, int mode = 0);

// An ID3v2 tag of `size` body bytes (with sync-like bytes inside) and an ID3v1 block.
std::vector<uint8_t> id3v2_tag(uint32_t size, bool footer = false);
std::vector<uint8_t> id3v1_block();

}  // namespace mptest
