// A test-side writer of OctaMED MMD0 and MMD1 files from the format's layout: the 52-byte header of
// absolute pointers, the 788-byte song record, the expansion record with song name, annotation, sample
// extras and instrument names, the sample and block pointer tables, sample heads with data, then blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace med_writer {

struct cell {
  uint8_t note = 0, instrument = 0, command = 0, data = 0;
};

struct block {
  int tracks = 4, lines = 64;
  std::vector<cell> cells;  // lines x tracks, row by row; missing cells are empty
};

struct sample {
  std::vector<int8_t> data;
  uint16_t repeat = 0, repeat_length = 1;  // words
  int16_t type = 0;  // 0 a plain sample; else synthesised or hybrid
  uint8_t finetune = 0;
  std::string name;
  bool present = true;  // false: a pointer of 0
  uint32_t stated_length = 0;  // 0: the data's size
  uint8_t volume = 64;
};

struct module {
  bool mmd1 = false;
  uint16_t tempo = 125;
  uint8_t tempo2 = 6, flags = 0x10, flags2 = 0;  // flags bit 4: hexadecimal volumes; flags2 bit 5: BPM mode
  std::vector<uint8_t> sequence = {0};
  int song_length = -1, block_count = -1, sample_count = -1;  // overrides of the stored counts
  std::vector<block> blocks;
  std::vector<sample> samples;
  bool expansion = true;
  std::string title = "med song", annotation;
  uint16_t extra_size = 4, info_size = 40;
  uint8_t master_volume = 64;
};

std::vector<uint8_t> write(const module &m);

}  // namespace med_writer
