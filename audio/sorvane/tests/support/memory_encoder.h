// Test-side harness: runs sorvane's stream encoder into bytes in memory, fed in chosen pieces, with
// optional faults in the client callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sorvane.h"

namespace sorvane_test {

struct encode_settings {
  unsigned channels = 2;
  unsigned bps = 16;
  unsigned rate = 44100;
  unsigned blocksize = 0;  // 0: the encoder's choice
  int level = -1;  // -1: the defaults of new
  bool verify = false;
  bool subset = true;
  bool ogg = false;
  const char *apodization = nullptr;
  std::vector<FLAC__StreamMetadata *> metadata;
  std::function<void(FLAC__StreamEncoder *)> tweak;  // further settings, after the ones above
};

enum class feed { whole, planar_chunks, interleaved_chunks };

struct encode_client {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  bool seekable = true;  // a seek and a tell callback are given
  bool readable = true;  // Ogg: a read callback is given
  bool seek_unsupported = false;
  bool read_stalls = false;  // reads answer CONTINUE with nothing
  long fail_write_at = -1;  // the n-th write (from 0) fails
  long writes = 0;
  std::vector<unsigned> write_samples;  // samples of every write
  bool have_streaminfo = false;
  FLAC__StreamMetadata_StreamInfo streaminfo{};
};

struct encoded {
  FLAC__StreamEncoderInitStatus init = FLAC__STREAM_ENCODER_INIT_STATUS_OK;
  bool processed = false;
  bool finished = false;
  FLAC__StreamEncoderState state_before_finish = FLAC__STREAM_ENCODER_OK;
  encode_client client;
};

// Applies the settings to an encoder in UNINITIALIZED.
void apply(FLAC__StreamEncoder *encoder, const encode_settings &settings);
// Initialises over memory callbacks (native or Ogg as the settings say).
FLAC__StreamEncoderInitStatus init_memory(FLAC__StreamEncoder *encoder, const encode_settings &settings,
                                          encode_client *client);

// pcm[channel][sample]; chunk is the samples per call for the chunked feeds.
encoded encode(const encode_settings &settings, const std::vector<std::vector<int32_t>> &pcm, feed how = feed::whole,
               size_t chunk = 0, encode_client client = {});

}  // namespace sorvane_test
