// A test-side writer of Scream Tracker 2 files from the format's layout: the 48-byte header, 31 sample
// headers of 32 bytes, 128 order bytes, 64-row patterns of 4-byte cells, then sample data at 16-byte
// boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stm_writer {

// A cell's four bytes.
struct cell {
  uint8_t b[4] = {255, 0, 0x80, 0};
};
// Note byte (octave << 4 | semitone; 255 none, 254 cut), instrument 1..31, volume 0..63 or -1 for none.
cell make(uint8_t note, uint8_t instrument, int volume, uint8_t command, uint8_t data);

struct sample {
  std::string name;
  std::vector<int8_t> data;
  uint16_t loop_start = 0, loop_end = 0xFFFF;
  uint8_t volume = 64;
  uint16_t rate = 8448;
  int stated_length = -1;  // -1: the data's size
};

struct module {
  std::string title = "stm song", signature = "!Scream!";
  uint8_t file_type = 2, tempo = 0x60;
  int pattern_count = -1;  // -1: the patterns written
  std::vector<uint8_t> orders = {0};  // the rest of the 128 bytes hold 99
  std::vector<std::vector<cell>> patterns;  // 64 rows x 4 channels each, row by row
  std::vector<sample> samples;  // up to 31
  bool scrm = false;  // "SCRM" at offset 60, as STX files have it
  uint8_t global_volume = 64;
};

std::vector<cell> empty_pattern();
std::vector<uint8_t> write(const module &m);

}  // namespace stm_writer
