// A test-side writer of MOD files from the format's layout: 20-byte title, 31 (or 15) sample headers, song
// length, restart byte, 128 orders, the signature (none with 15), 64-row patterns of 4-byte cells, then
// sample data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mod_writer {

struct cell {
  uint16_t period = 0;  // ProTracker period, 0 for none
  uint8_t sample = 0;  // 1..31, 0 for none
  uint8_t effect = 0;
  uint8_t parameter = 0;
};

struct sample {
  std::string name;
  std::vector<int8_t> data;  // an even number of bytes
  uint8_t finetune = 0;
  uint8_t volume = 64;
  uint16_t repeat_start = 0;  // words
  uint16_t repeat_length = 1;  // words; above 1 loops
  bool adpcm = false;  // stored as "ADPCM" and the 4-bit form of the data (cadrel's packed samples)
};

struct module {
  std::string title = "test";
  std::string signature = "M.K.";
  int channels = 4;
  std::vector<uint8_t> orders = {0};
  std::vector<std::vector<cell>> patterns;  // each 64 x channels cells, row-major
  std::vector<sample> samples;  // up to 31
  std::optional<uint8_t> song_length;  // none: the number of orders
  uint8_t restart = 127;
  int sample_headers = 31;  // 15: the Soundtracker layout, whose header ends at the orders (no signature)
};

// A pattern of 64 empty rows.
std::vector<cell> empty_pattern(int channels);
std::vector<uint8_t> write(const module &m);

// A 2 KB song that never ends by itself: one 4-channel pattern that 128 orders play, holding four nested
// pattern loops (E60 on row c and E6F on row 63 - c of channel c) at F1F, F20 and a pattern delay EEF.
std::vector<uint8_t> nested_loops_song();

}  // namespace mod_writer
