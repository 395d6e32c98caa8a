// The test-side FLAC reader: decodes a native FLAC stream laid out by the public format (RFC 9639) and
// reports what it found frame by frame, so that encoder tests judge the encoder's output with a reader that
// shares nothing with the library. Also splits Ogg pages (RFC 3533) with their own CRC check and unwraps
// the Ogg FLAC mapping 1.0. Damaged input throws std::runtime_error; never part of a library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport::flac {

struct metadata_block {
  unsigned type = 0;
  bool is_last = false;
  uint64_t offset = 0;  // of its header in the stream
  std::vector<uint8_t> body;
};

struct streaminfo_fields {
  uint32_t min_blocksize = 0, max_blocksize = 0;
  uint32_t min_framesize = 0, max_framesize = 0;
  uint32_t sample_rate = 0;
  unsigned channels = 0, bps = 0;
  uint64_t total_samples = 0;
  uint8_t md5[16] = {};
};

struct subframe_info {
  unsigned kind = 0;  // 0 constant, 1 verbatim, 2 fixed, 3 lpc (the RFC's order)
  unsigned order = 0;
  unsigned wasted = 0;
  unsigned bps = 0;  // width of its sample fields
  unsigned precision = 0;
  int shift = 0;
  bool rice2 = false;
  unsigned partition_order = 0;
  unsigned max_parameter = 0;
  bool escaped = false;
};

struct frame_info {
  uint64_t offset = 0;  // from the stream's start
  uint32_t bytes = 0;
  uint32_t blocksize = 0;
  bool variable = false;
  uint64_t number = 0;  // frame number, or first sample when variable
  unsigned assignment = 0;  // 0-7 independent channels - 1, 8 left/side, 9 right/side, 10 mid/side
  std::vector<subframe_info> subframes;
};

struct decoded_stream {
  streaminfo_fields streaminfo;
  std::vector<metadata_block> metadata;  // STREAMINFO included
  std::vector<frame_info> frames;
  std::vector<std::vector<int32_t>> pcm;  // per channel
  uint8_t md5[16] = {};  // of the decoded samples
  uint64_t audio_offset = 0;  // of the first frame
};

decoded_stream read(const std::vector<uint8_t> &bytes);

struct ogg_page_view {
  uint64_t offset = 0;
  unsigned header_type = 0;  // 1 continued, 2 first, 4 last
  int64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  bool crc_ok = false;
  std::vector<unsigned> lacing;
  std::vector<uint8_t> body;
  uint32_t size = 0;  // header and body
};

// Every page of the bytes (which must be nothing but pages).
std::vector<ogg_page_view> ogg_pages(const std::vector<uint8_t> &bytes);
// The packets of one logical stream in order.
std::vector<std::vector<uint8_t>> ogg_packets(const std::vector<ogg_page_view> &pages);

struct ogg_flac {
  unsigned major = 0, minor = 0;
  unsigned header_packets = 0;  // as the first packet announces them
  std::vector<uint8_t> native;  // "fLaC", STREAMINFO and every further packet, in order
};
ogg_flac ogg_unwrap(const std::vector<std::vector<uint8_t>> &packets);

}  // namespace testsupport::flac
