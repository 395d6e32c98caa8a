// A test-side writer of Amiga Oktalyzer files from the format's layout: "OKTASONG", then the chunks CMOD,
// SAMP (32-byte records), SPEE, SLEN, PLEN, PATT, one PBOD a pattern and one SBOD a non-empty sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace okt_writer {

struct cell {
  uint8_t note = 0, sample = 0, command = 0, data = 0;
};

struct pattern {
  uint16_t rows = 64;
  std::vector<cell> cells;  // rows x channels, row by row; missing cells are empty
};

struct sample {
  std::string name;
  std::vector<int8_t> data;
  uint16_t loop_start = 0, loop_length = 0;  // words
  uint8_t volume = 64;
  uint32_t stated_length = 0;  // 0: the data's size
};

struct module {
  uint16_t split[4] = {0, 0, 0, 0};  // CMOD: non-zero splits a hardware channel in two
  uint16_t speed = 6;
  std::vector<uint8_t> orders = {0};
  int song_length = -1, pattern_count = -1;  // overrides of PLEN and SLEN
  std::vector<pattern> patterns;
  std::vector<sample> samples;
  // The chunks in file order; PBOD and SBOD stand for the next pattern and the next non-empty sample.
  // Empty: every chunk in the usual order.
  std::vector<std::string> order;
};

int channels(const module &m);
std::vector<uint8_t> write(const module &m);

}  // namespace okt_writer
