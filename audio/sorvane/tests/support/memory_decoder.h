// Test-side harness: runs sorvane's stream decoder over bytes in memory and records what it hands out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sorvane.h"

namespace sorvane_test {

struct source {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  size_t chunk = 0;  // 0: as much as asked; else at most this many bytes per read
  bool seekable = true;
  uint64_t reported_length = 0;  // what the length callback answers; 0: the true length
  bool seeks_past_the_end = false;  // as a file does: reads there find the end
  size_t seeks = 0;  // seek callbacks made
};

struct decoded {
  std::vector<std::vector<int32_t>> pcm;  // per channel
  std::vector<FLAC__StreamDecoderErrorStatus> errors;
  std::vector<FLAC__MetadataType> metadata;  // types handed to the metadata callback
  std::vector<uint32_t> metadata_lengths;  // and their lengths
  std::vector<uint64_t> frame_samples;  // first sample of every frame written
  std::vector<uint32_t> frame_bits;  // bits per sample of every frame written
  bool have_streaminfo = false;
  FLAC__StreamMetadata_StreamInfo streaminfo{};
  std::vector<std::string> comments;  // of VORBIS_COMMENT blocks
  unsigned abort_after_frames = 0;  // write callback aborts at this frame (0: never)
};

struct harness {
  source src;
  decoded out;
  FLAC__StreamDecoder *decoder = nullptr;

  explicit harness(std::vector<uint8_t> bytes, size_t chunk = 0);
  ~harness();
  harness(const harness &) = delete;
  harness &operator=(const harness &) = delete;

  FLAC__StreamDecoderInitStatus init(bool ogg = false, bool md5 = true, bool respond_all = true);
  // The same over the stdio variants: an open stream, or a path (src is not used; the decoder reads the file).
  FLAC__StreamDecoderInitStatus init_FILE(FILE *file, bool ogg = false);
  FLAC__StreamDecoderInitStatus init_file(const char *path, bool ogg = false);
  // Decodes to the end; returns what process_until_end_of_stream returned.
  bool run();
  // The samples decoded so far, channel by channel, as one interleaved list.
  std::vector<int32_t> interleaved() const;
};

// Interleaves per-channel PCM (the writer's layout) from `from` for `count` samples.
std::vector<int32_t> interleave(const std::vector<std::vector<int32_t>> &pcm, size_t from = 0, size_t count = SIZE_MAX);

}  // namespace sorvane_test
