// Writes the seed corpora of the decode fuzz targets (sorvane's and the hub's), of the editors' readers and
// of the encoder with the test-side FLAC writer. Not part of the build; run by hand after changing the
// writer (B is a build directory of the audio area):
//   g++ -std=c++20 -I../../../testsupport -I../../corvel/include -I$B/generated/include corpus_seeds.cpp \
//       ../../../testsupport/flac_writer.cpp -L$B/audio/corvel -lcorvel -Wl,-rpath,$B/audio/corvel \
//       -o /tmp/seeds && /tmp/seeds corpus/decode ../../decoderhub/fuzz/corpus/decode corpus/chain \
//       corpus/iterator corpus/encode
#include <cstdio>
#include <string>
#include <utility>

#include "flac_writer.h"
#include "seed_file.h"

namespace tf = testsupport::flac;

static void put(const std::string &dir, const char *name, std::vector<uint8_t> prefix,
                const std::vector<uint8_t> &body) {
  testsupport::write_seed(dir, name, std::move(prefix), body);
}

// A file with one block of every kind, for the editors' readers.
static tf::stream every_block() {
  tf::params p;
  p.channels = 1;
  p.block_sizes = {256};
  p.seek_points = 3;
  p.metadata = {tf::vorbis_comment("v", {"TITLE=x", "A=1"}),
                tf::padding(40),
                tf::picture(3, "image/png", "cover", 2, 2, {1, 2, 3}),
                tf::cuesheet("", 0, false, {{0, 1, "", true, {{0, 1}}}, {700, 170, "", true, {}}}),
                tf::application("abcd", {1, 2}),
                tf::padding(10)};
  return tf::write(p, tf::test_signal(1, 700, 16, 4));
}

static void editor_seeds(const std::string &chain, const std::string &iterator) {
  const tf::stream s = every_block();
  put(chain, "native", {0x00}, s.bytes);
  put(chain, "native_padding_added", {0x5A}, s.bytes);
  put(chain, "native_padding_merged", {0x06}, s.bytes);
  put(chain, "ogg", {0x01}, tf::ogg_wrap(s, 7, 700));
  put(iterator, "every_block", {}, s.bytes);
  tf::params bare;
  bare.channels = 2;
  bare.block_sizes = {64};
  put(iterator, "streaminfo_only", {}, tf::write(bare, tf::test_signal(2, 100, 16, 2)).bytes);
}

// Encoder settings (channels, depth, block size, level, windows, flags, repeat) and then sample bytes.
static void encode_seeds(const std::string &dir) {
  std::vector<uint8_t> ramp;
  for (int i = 0; i < 400; ++i) ramp.push_back(static_cast<uint8_t>(static_cast<int>(40 * __builtin_sin(i * 0.05))));
  put(dir, "stereo16_level5", {1, 12, 0x04, 0x70, 5, 0, 0x08, 7}, ramp);
  put(dir, "stereo16_level5_ogg", {1, 12, 0x04, 0x70, 5, 0, 0x48, 7}, ramp);
  put(dir, "mono24_level8_verify", {0, 20, 0x00, 0xF0, 8, 2, 0x0D, 3}, ramp);
  put(dir, "six12_level0_raw", {5, 8, 0x00, 0x30, 0, 0, 0x00, 1}, ramp);
  put(dir, "stereo8_loose_windows", {1, 4, 0x01, 0x00, 7, 7, 0x3A, 15}, ramp);
}

int main(int argc, char **argv) {
  if (argc != 6) return 1;
  const std::string dir = argv[1], hub = argv[2];
  editor_seeds(argv[3], argv[4]);
  encode_seeds(argv[5]);
  tf::params p;
  p.block_sizes = {64};
  p.channels = 2;
  p.bps = 16;
  p.seek_points = 2;
  p.metadata = {tf::vorbis_comment("v", {"A=1"}), tf::picture(3, "image/png", "d", 1, 1, {1}),
                tf::cuesheet("", 0, false, {{0, 1, "", true, {{0, 1}}}, {200, 170, "", true, {}}}),
                tf::application("abcd", {1})};
  p.frames = {tf::frame_spec{tf::assignment::mid_side, {tf::subframe_kind::lpc, 8}, {}},
              tf::frame_spec{tf::assignment::left_side, {tf::subframe_kind::fixed, 2}, {}},
              tf::frame_spec{tf::assignment::independent, {tf::subframe_kind::verbatim}, {}}};
  const auto pcm = tf::test_signal(2, 200, 16, 1);
  const tf::stream s = tf::write(p, pcm);
  put(dir, "native", {0x02, 0x00, 0x80}, s.bytes);
  put(dir, "native_bytewise", {0x06, 0x10, 0x00}, s.bytes);
  put(dir, "ogg", {0x03, 0x00, 0x40}, tf::ogg_wrap(s, 1, 200));
  tf::params v;
  v.variable = true;
  v.block_sizes = {17, 50};
  v.channels = 1;
  v.bps = 12;
  v.id3 = true;
  auto rice = tf::subframe_spec{tf::subframe_kind::fixed, 1};
  rice.rice2 = true;
  rice.escape_every = 2;
  rice.partition_order = 1;
  rice.wasted = 1;
  v.frames = {tf::frame_spec{tf::assignment::independent, rice, {}}};
  auto mono = tf::test_signal(1, 150, 12, 2);
  for (auto &x : mono[0]) x &= ~1;
  put(dir, "variable_id3", {0x00, 0x00, 0x10}, tf::write(v, mono).bytes);
  // Seek points far past the data, and a length callback overstating the stream 2^24 times: seeks
  // that must still end.
  tf::params far = p;
  far.seek_points = 0;
  far.metadata = {
      tf::seektable({0, 64, 128}, {uint64_t{5} << 32, (uint64_t{5} << 32) + 9, ~uint64_t{0}}, {64, 64, 64})};
  put(dir, "seek_points_past_the_end", {0x80, 0x00, 0x80}, tf::write(far, pcm).bytes);
  put(dir, "length_overstated", {0x80, 0x00, 0xC0}, s.bytes);
  put(dir, "ogg_length_overstated", {0x81, 0x00, 0x40}, tf::ogg_wrap(s, 1, 200));
  put(hub, "flac", {10, 0}, s.bytes);
  put(hub, "flac_unhinted_8bit", {0, 1}, [] {
    tf::params e;
    e.bps = 8;
    e.channels = 1;
    e.block_sizes = {100};
    return tf::write(e, tf::test_signal(1, 300, 8, 3)).bytes;
  }());
  return 0;
}
