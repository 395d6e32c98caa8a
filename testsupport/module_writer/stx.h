// A test-side writer of STMIK (STX) files from the format's layout: the 64-byte header with "SCRM", paragraph
// pointer tables, the channel table and 5-byte order entries, 80-byte sample headers, packed patterns
// (version 1.0 ones after a 2-byte length) and sample data, each part at a 16-byte boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stx_writer {

struct entry {
  int row, channel;
  int note = -1;  // octave << 4 | semitone, 254 cut; -1 none
  int instrument = 0;  // written with the note
  int volume = -1;
  int command = -1, data = 0;
};

struct sample {
  std::string name;
  std::vector<int8_t> data;
  uint32_t loop_start = 0, loop_end = 0;
  bool loop = false;
  uint8_t volume = 64;
  uint32_t rate = 8448;
  uint32_t stated_length = 0;  // 0: the data's size
};

struct module {
  std::string title = "stx song", signature = "!Scream!";
  uint8_t speed = 0x60;
  bool version_10 = false;
  std::vector<uint8_t> orders = {0};  // entries' first bytes: 254 skip, 255 end
  std::vector<std::vector<entry>> patterns = {{}};
  std::vector<sample> samples;
  int pattern_count = -1, sample_count = -1;  // overrides of the stored counts
};

std::vector<uint8_t> write(const module &m);

}  // namespace stx_writer
