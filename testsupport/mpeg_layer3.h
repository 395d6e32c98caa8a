// Test-side Layer III: a writer of hand-made frames (quantised spectra, scale factors, block types, stereo
// modes, the bit reservoir with chosen back references) and the standard's decoding of the same frames in
// double precision (requantisation, stereo processing, reordering, alias butterflies, the IMDCT by its
// formula, overlap, frequency inversion and the synthesis by direct matrixing and the window D).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

namespace mpegtest {

struct L3Granule {
  int block_type = 0;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixed = false;
  int global_gain = 160;
  int scalefac_scale = 0;
  bool preflag = false;
  int scalefac_compress = 0;  // MPEG-1: the slen pair; the lower sampling frequencies: 0 (no scale factors)
  std::array<int, 22> sfl{};
  int sfs[3][13] = {};
  int subblock_gain[3] = {};
  int table = 15;  // big-value table of every region
  int count1_table = 0;
  std::array<int, 576> ix{};  // in bitstream order (short blocks: band, window, line)
};

struct L3Frame {
  L3Granule gr[2][2];  // [granule][channel]
  // MPEG-1, per channel: granule 1 leaves out the long-block scale-factor groups of the set bits (bit 3:
  // bands 0-5, 2: 6-10, 1: 11-15, 0: 16-20), which must then equal granule 0's.
  int scfsi[2] = {0, 0};
};

struct L3Stream {
  int version = 0;  // 0 MPEG-1 (two granules), 1 the lower sampling frequencies (one)
  int kbps = 128;
  int rate = 44100;
  int mode = 0;
  int mode_extension = 0;
  bool crc = false;
  int back_reference = 0;  // how far into earlier frames each frame's main data may begin, in bytes
};

std::vector<uint8_t> encode_layer3(const L3Stream &s, const std::vector<L3Frame> &frames);
// The stream followed by a 128-byte ID3v1 tag ("TAG" and filler), as tagged files end.
std::vector<uint8_t> with_id3v1_tag(std::vector<uint8_t> stream);
// Interleaved 16-bit PCM (channels of the mode), truncated toward zero and clipped like the decoder's.
std::vector<int16_t> reference_layer3(const L3Stream &s, const std::vector<L3Frame> &frames);

// A stream's header fields in one call.
L3Stream layer3_stream(int version, int kbps, int rate, int mode, int mode_extension = 0, int back_reference = 0,
                       bool crc = false);

// How far a decoder's PCM lies from the reference decoding (of the same length): the largest difference and
// the sample where it is, and the reference's mean energy (a fixture near silence shows nothing).
struct PcmDistance {
  int worst = 0;
  size_t where = 0;
  double mean_energy = 0;
};
PcmDistance pcm_distance(const std::vector<int16_t> &got, const std::vector<int16_t> &want);

}  // namespace mpegtest
