// The test-side FLAC writer: turns PCM into FLAC bytes laid out by hand from the public format (RFC 9639),
// with every subframe kind, residual coding and header code chosen by the test, so that decoder tests have
// streams whose every sample is known. It shares nothing with the library it tests; never part of a library.
//
// Parameters the format cannot carry throw std::invalid_argument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::flac {

enum class subframe_kind { constant, verbatim, fixed, lpc };
enum class assignment { independent = 0, left_side = 1, right_side = 2, mid_side = 3 };

struct subframe_spec {
  subframe_kind kind = subframe_kind::fixed;
  unsigned order = 2;  // FIXED 0-4, LPC 1-32
  unsigned precision = 12;  // LPC coefficient precision, 1-15
  int shift = -100;  // LPC shift; -100 picks one that suits the precision (a damaged stream may ask < 0)
  int partition_order = -1;  // at most this (lowered until it fits the block); -1: at most 6
  bool exact_partition_order = false;  // write partition_order even where it does not fit (a damaged stream)
  bool rice2 = false;
  unsigned escape_every = 0;  // every n-th partition (from the first) is escaped; 0 none
  int escape_width = -1;  // -1: the width the values need (0 for all zeros)
  unsigned wasted = 0;  // low bits every sample has zero, taken out before coding
};

struct frame_spec {
  assignment channels = assignment::independent;
  subframe_spec sub;  // every channel
  std::vector<subframe_spec> per_channel;  // overrides by channel when not empty
};

// One metadata block as it goes on the wire (the is-last bit is set by the writer).
struct block {
  unsigned type = 1;
  std::vector<uint8_t> body;
};

struct params {
  uint32_t rate = 44100;
  unsigned channels = 2;
  unsigned bps = 16;
  std::vector<uint32_t> block_sizes = {4096};  // cycled through; one entry is a fixed block size
  bool variable = false;  // frames carry sample numbers (blocking strategy 1)
  uint64_t first_sample = 0;  // of a variable stream: where its numbering starts
  std::vector<frame_spec> frames = {{}};  // cycled through by frame index
  bool streaminfo = true;
  bool md5 = true;  // STREAMINFO carries the audio's MD5, else zeros
  bool total_known = true;
  bool id3 = false;  // an ID3v2 tag before the marker
  std::vector<block> metadata;  // after STREAMINFO
  unsigned seek_points = 0;  // a SEEKTABLE with this many points at frame starts
  int blocksize_code = -1;  // force code 6 or 7 where the size allows
  int samplerate_code = -1;  // force 0, 12, 13 or 14
  int bps_code = -1;  // force the sample size code (0 = from STREAMINFO)
};

struct stream {
  std::vector<uint8_t> bytes;  // the whole native stream
  std::vector<uint8_t> streaminfo_block;  // header + body, for the Ogg mapping
  std::vector<std::vector<uint8_t>> metadata_blocks;  // the other blocks, header + body
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint64_t> frame_offsets;  // of each frame from the stream's start
  std::vector<uint64_t> frame_first_sample;
  uint8_t md5[16] = {};
};

// pcm[channel][sample], every channel equally long; values within the signed range of bps.
stream write(const params &p, const std::vector<std::vector<int32_t>> &pcm);

// The same stream in Ogg (mapping 1.0): the first packet holds the mapping header, the marker and
// STREAMINFO, one packet per further metadata block, then one per frame; granules are sample counts.
std::vector<uint8_t> ogg_wrap(const stream &s, int32_t serial, uint64_t total_samples);

// Metadata bodies.
block seektable(const std::vector<uint64_t> &samples, const std::vector<uint64_t> &offsets,
                const std::vector<uint32_t> &frame_samples);
block vorbis_comment(const std::string &vendor, const std::vector<std::string> &comments);
block application(const std::string &id, const std::vector<uint8_t> &data);
block padding(uint32_t bytes);
block picture(uint32_t type, const std::string &mime, const std::string &description, uint32_t width, uint32_t height,
              const std::vector<uint8_t> &data);
struct cue_index {
  uint64_t offset;
  uint8_t number;
};
struct cue_track {
  uint64_t offset;
  uint8_t number;
  std::string isrc;
  bool audio = true;
  std::vector<cue_index> indices;
};
block cuesheet(const std::string &catalog, uint64_t lead_in, bool is_cd, const std::vector<cue_track> &tracks);

// The frame header's CRC-8 (polynomial 0x07) and the frame's CRC-16 (polynomial 0x8005), both from zero.
uint8_t crc8(const uint8_t *d, size_t n);
uint16_t crc16(const uint8_t *d, size_t n);

// RFC 1321 MD5 of bytes, and of PCM laid out as the format's STREAMINFO digest defines it.
void md5(const uint8_t *data, size_t n, uint8_t out[16]);
void pcm_md5(const std::vector<std::vector<int32_t>> &pcm, unsigned bps, uint8_t out[16]);

// A deterministic signal: a few sines and some noise, `fraction` of full scale.
std::vector<std::vector<int32_t>> test_signal(unsigned channels, size_t samples, unsigned bps, uint32_t seed,
                                              double fraction = 0.5);

}  // namespace testsupport::flac
