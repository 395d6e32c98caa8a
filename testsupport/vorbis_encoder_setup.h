// A small Vorbis encoder set-up of our own for lossycodec's analysis side, written straight into the codec
// set-up record (as lossyenc does with its templates), so the encoder can be tested end to end before any
// template exists: short and long modes, a coupled stereo mapping (residue 2) or an uncoupled one
// (residue 1), floor 1 with a few posts in two partition classes (one with a master book), residue books
// that are lattices with threshold hints in up to three cascaded stages, and psychoacoustic settings with
// round values. Plus an encode loop, an Ogg muxer (over the test-side page writer) and a decode loop through
// lossycodec's own synthesis.
// Never part of a library.
#pragma once

#include <cstdint>
#include <vector>

#include "lossycodec.h"
#include "vorbis_writer.h"

namespace testsupport {

struct encoder_setup_options {
  int channels = 2;
  int rate = 44100;
  bool coupled = true;  // two channels only: one coupling step over residue 2
  int short_block = 256;
  int long_block = 2048;
  // Bitrate management, in bits per second; a reservoir of 0 leaves it off.
  int32_t avg_bitrate = 0;
  int32_t min_bitrate = 0;
  int32_t max_bitrate = 0;
  int32_t reservoir_bits = 0;
  double reservoir_bias = .1;
  double slew_damp = 1.5;
};

// Fills a fresh info (after vorbis_info_init) with the whole set-up; false for options it cannot build.
bool setup_test_encoder(vorbis_info *vi, const encoder_setup_options &o);

struct encode_options {
  int chunk = 1024;  // samples per channel per vorbis_analysis_buffer call
  std::vector<int> chunks;  // when given, these chunk sizes in turn (each above 0)
  bool take_packet_directly = false;  // vorbis_analysis with a packet instead of the bitrate calls
};

// Encodes interleaved PCM (frames x channels) and returns the three headers and every audio packet;
// empty when a call failed.
std::vector<vorbis_packet> encode_pcm(const encoder_setup_options &setup, const std::vector<float> &pcm,
                                      const encode_options &how = {});

// Decodes packets (headers first) with lossycodec's synthesis, trimming by granule position as a file
// reader does: interleaved frames x channels. `ok` is false when a header or packet was refused.
std::vector<float> decode_packets(std::vector<vorbis_packet> &packets, int *channels, bool *ok);

// One Ogg stream of the packets, each audio packet on its own page with its granule position.
std::vector<uint8_t> ogg_stream_of(std::vector<vorbis_packet> &packets, int32_t serial = 0x5eed);

}  // namespace testsupport
