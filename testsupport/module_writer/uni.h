// A test-side writer of UNI files (versions 4, 5 and 6) and APUN files (0x0101 to 0x0106) from the format's
// layout: the header of the version, the counted strings, orders, samples, instruments, the pattern table and
// the tracks as stored UNI streams, then sample data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uni_writer {

struct envelope {
  uint8_t flags = 0, points = 0, sustain_start = 0, sustain_end = 0, loop_start = 0, loop_end = 0;
  std::vector<int16_t> nodes;  // position, value pairs; the writer pads to the count the version stores
};

struct sample {
  uint16_t flags = 0;  // the file's bits, as the version numbers them
  uint32_t rate = 8363;
  uint8_t volume = 64;
  uint16_t panning = 128;
  uint32_t length = 0, loop_start = 0, loop_end = 0, sustain_start = 0, sustain_end = 0;
  uint8_t global_volume = 64, vibrato_flags = 0, vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0,
          vibrato_rate = 0;
  int8_t transpose = 0;  // the older layout only
  std::string name;
  std::vector<uint8_t> data;  // the stored bytes
};

struct instrument {
  uint8_t flags = 0, nna = 0, duplicate_action = 0, duplicate_check = 0, global_volume = 64;
  uint16_t panning = 128;
  uint8_t pitch_pan_separation = 0, pitch_pan_center = 0, random_volume = 0, random_panning = 0;
  uint16_t fadeout = 0;
  envelope volume, panning_envelope, pitch;
  std::vector<uint16_t> note_sample = std::vector<uint16_t>(120, 0);  // older layout: relative, 96 used
  std::vector<uint8_t> note_map;  // newer layout; empty: the notes themselves
  std::string name;
  std::vector<sample> samples;  // the older layout keeps each instrument's samples with it
  uint8_t vibrato[4] = {};  // older layout: type, sweep, depth, rate
};

struct module {
  uint16_t version = 6;
  uint16_t flags = 0;  // newer: the header word; older: the flag byte
  uint8_t channels = 4, voices = 0;
  uint16_t restart = 0;
  uint8_t speed = 6, tempo = 125, global_volume = 128;
  uint16_t threshold = 0;  // APUN 0x0106
  std::string title = "uni song", former_type, comment;
  std::vector<uint16_t> positions = {0};
  std::vector<uint16_t> panning;  // per channel; empty: 128 each
  std::vector<uint8_t> channel_volume;  // newer layout; empty: 64 each
  std::vector<sample> samples;  // newer layout
  std::vector<instrument> instruments;
  std::vector<uint16_t> pattern_rows = {64};
  std::vector<uint16_t> pattern_table = {0, 0, 0, 0};  // channels entries a pattern
  std::vector<std::vector<uint8_t>> tracks = {{0}};
  int channels_field = -1, tracks_field = -1, patterns_field = -1, instruments_field = -1;  // stored counts
};

// A track from rows of opcode bytes: each row gets its header (length, no repeat), the track its end.
std::vector<uint8_t> track(const std::vector<std::vector<uint8_t>> &rows);
// The bytes of a stored track, up to and with its end marker.
std::vector<uint8_t> stored_track(const uint8_t *track);
std::vector<uint8_t> write(const module &m);

}  // namespace uni_writer
