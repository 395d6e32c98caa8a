// Test-side writers for the synthesiser's inputs: Standard MIDI Files (SMF 1.0), GF1 patches and DLS Level 1
// collections, a probe sine patch, and the 16.16 tick-to-frame rule the reader times events by. Also a
// per-test scratch folder and a synthesiser fixture with bank 0 set up from patch files written there.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "byte_writer.h"
#include "patchsynth.h"

namespace midiw {

using bytes = std::vector<uint8_t>;

void put_vlq(bytes &out, uint32_t v);
using testsupport::put_be16;
using testsupport::put_be32;
using testsupport::put_le16;
using testsupport::put_le32;

// One track: events with their delta times, ended by end().
struct Track {
  bytes data;
  Track &ev(uint32_t delta, std::initializer_list<uint8_t> b);
  Track &tempo(uint32_t delta, uint32_t us_per_quarter);
  Track &end(uint32_t delta = 0);
};

// Header and track chunks; `announced` overrides the track count in the header.
bytes smf(int format, uint16_t division, const std::vector<Track> &tracks, int announced = -1);

struct Gf1Sample {
  bytes data;  // as stored in the file
  uint8_t modes = PATCH_16BIT;
  uint32_t loop_start = 0, loop_end = 0;  // bytes
  uint8_t fractions = 0;
  uint16_t rate = 44100;
  uint32_t low = 0, high = 0x7FFFFFFF, root = 440000;
  uint8_t balance = 7;
  uint8_t rates[6] = {63, 63, 63, 63, 63, 63};
  uint8_t levels[6] = {255, 255, 255, 0, 0, 0};
  uint8_t tremolo[3] = {0, 0, 0};  // sweep, rate, depth
  uint8_t vibrato[3] = {0, 0, 0};
  int32_t size_override = -1;  // data size written in the header
};
bytes gf1(const std::vector<Gf1Sample> &samples, const char *magic = "GF1PATCH110", int count_override = -1);
bytes pcm16(const std::vector<int16_t> &v);

// A looped 16-bit sine of 100-sample period at 44100 Hz (root 441 Hz), `periods` long, peak `amplitude`.
Gf1Sample sine_sample(int periods = 100, int amplitude = 16384);

// RIFF chunks: a leaf with data, or a list ("RIFF"/"LIST") with a type and children.
struct Chunk {
  std::string id;
  bytes data;
  std::string type;
  std::vector<Chunk> kids;
  static Chunk leaf(const std::string &id, bytes data) { return {id, std::move(data), "", {}}; }
  static Chunk list(const std::string &type, std::vector<Chunk> kids, const std::string &id = "LIST") {
    return {id, {}, type, std::move(kids)};
  }
};
bytes riff(const Chunk &c);

// A DLS collection with one 16-bit mono wave and one instrument of one region over it.
struct DlsSpec {
  uint32_t bank = 0;  // ulBank as stored (bit 31 the drum flag)
  uint32_t program = 0;
  std::vector<int16_t> wave;
  bool looped = true;
  uint32_t loop_start = 0, loop_length = 0;
  std::vector<std::array<int32_t, 3>> connections;  // destination, scale, and 0 for no source/transform
  uint16_t unity = 60;
  uint16_t bits = 16;  // 8: the wave holds the low bytes of `wave` as unsigned 8-bit samples
};
bytes dls(const std::vector<DlsSpec> &instruments);

// Frames of `tick` at a fixed tempo and division, by the reader's 16.16 rule.
int64_t frames_at_tick(int64_t tick, int rate, double us_per_quarter, int division);

// A folder of its own for the running test, removed when it goes.
struct Scratch {
  std::filesystem::path dir;
  Scratch();
  ~Scratch();
  std::filesystem::path write(const std::string &name, const bytes &data) const;
  std::filesystem::path write_text(const std::string &name, const std::string &text) const;
};

// Runs each test between Patchsynth_Init_NoConfig and Patchsynth_Exit.
class Synth : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Names a patch file for program (or drum) n of bank 0.
  void configure(bool drum, int n, const std::filesystem::path &patch, int32_t note = -1, int32_t amp = -1,
                 int32_t pan = -1, int32_t strip_envelope = -1);
  SynthSong *load(const bytes &midi, int rate = 44100, int channels = 2, uint16_t format = AUDIO_S16LSB,
                  uint16_t block = 4096);
  // Renders the whole song as int16 frames (stereo interleaved), `step` bytes a request.
  std::vector<int16_t> render(SynthSong *song, int step = 65536);
  Scratch scratch;
  std::vector<bytes> held;
  std::vector<SynthSong *> songs;
};

}  // namespace midiw
