// The test-side Vorbis writer: turns PCM into valid Ogg Vorbis bytes with one fixed, simple set-up of
// our own, so that decoder tests have fixtures whose every sample is known. Never part of a library.
//
// The set-up: two modes (short and long block), one mapping without coupling, floor 1 with no
// partitions (a flat curve of exactly 1.0, or "unused" for a silent channel), residue 2 over all
// channels interleaved (partition size 8 x channels, two classes: silent, or coded in two cascaded
// stages), and three codebooks (the class book and two 256-entry lattice books, coarse and fine).
// Each coefficient is quantised to a multiple of `step`; `expected_decode` gives the PCM a correct
// decoder returns (to float rounding), and the input is within `expected_tolerance` of it.
//
// The writer caches its transform tables: call it from one thread at a time.
//
// Parameters outside what the set-up supports (1 to 8 channels, block sizes 64 to 8192, a pcm size other
// than frames x channels) throw std::invalid_argument.
//
// Granule positions are exact: the last packet carries the input length, so a decoder that honours
// the end trim returns exactly `frames` samples per channel (0 included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "corvel.h"

namespace testsupport {

enum class block_pattern {
  long_only,  // every block long
  short_only,  // every block short
  mixed,  // long blocks with runs of short ones, so every window transition occurs
};

struct vorbis_stream_params {
  int channels = 2;
  int rate = 44100;
  int64_t frames = 0;  // samples per channel
  std::vector<float> pcm;  // interleaved, frames x channels values in [-1, 1]; empty means test_signal
  uint32_t seed = 1;  // for the generated signal when pcm is empty
  int short_block = 256;  // powers of two, 64 to 8192, short <= long
  int long_block = 2048;
  block_pattern pattern = block_pattern::long_only;
  int32_t serial = 0x5eed;  // Ogg stream serial number
  std::vector<std::string> comments = {"TITLE=test tone"};
  std::string vendor = "testsupport vorbis writer";
  int32_t bitrate_nominal = 0;
  float step = 1.f / 16384;  // quantiser step of the MDCT coefficients (a power of two)
};

// A deterministic test signal: a few sines per channel plus a little noise, within [-0.5, 0.5].
std::vector<float> test_signal(int channels, int64_t frames, int rate, uint32_t seed);

// The PCM the writer encodes for these parameters (the given pcm, or the generated signal).
std::vector<float> input_pcm(const vorbis_stream_params &params);

// The largest per-sample difference between input_pcm and a correct decode that the quantiser allows
// (a worst-case bound: long block / 2 x step / 2).
float expected_tolerance(const vorbis_stream_params &params);

// What a correct decoder returns for these parameters: interleaved, frames x channels values, computed
// by a direct inverse transform and overlap-add of the quantised blocks. Agrees with a float decoder
// to about 1e-4. Costs about as much as encoding.
std::vector<float> expected_decode(const vorbis_stream_params &params);

// The raw packets of one stream: three headers, then audio packets with their granule positions.
struct vorbis_packet {
  std::vector<uint8_t> data;
  int64_t granulepos = 0;
  bool eos = false;
  bool bos = false;
  int64_t packetno = 0;
};
std::vector<vorbis_packet> encode_vorbis_packets(const vorbis_stream_params &params);

// A packet as the decoder takes it; it points into `p`, which must outlive it.
inline ogg_packet as_ogg_packet(vorbis_packet &p) {
  ogg_packet op{};
  op.packet = p.data.data();
  op.bytes = static_cast<int32_t>(p.data.size());
  op.b_o_s = p.bos;
  op.e_o_s = p.eos;
  op.granulepos = p.granulepos;
  op.packetno = p.packetno;
  return op;
}

// A copy of a packet an encoder returned (its data lives in the encoder until the next call).
inline vorbis_packet packet_of(const ogg_packet &op) {
  vorbis_packet p;
  p.data.assign(op.packet, op.packet + op.bytes);
  p.granulepos = op.granulepos;
  p.eos = op.e_o_s != 0;
  p.bos = op.b_o_s != 0;
  p.packetno = op.packetno;
  return p;
}

// One complete Ogg Vorbis stream (a one-link file).
std::vector<uint8_t> write_vorbis_file(const vorbis_stream_params &params);

// Links one after another: a chained file (give each link its own serial).
std::vector<uint8_t> write_chained_file(const std::vector<vorbis_stream_params> &links);

// Several logical streams in one link, their pages interleaved: the beginning-of-stream pages first,
// then the other pages in turn.
std::vector<uint8_t> write_multiplexed_file(const std::vector<vorbis_stream_params> &streams);

}  // namespace testsupport
