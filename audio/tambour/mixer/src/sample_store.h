// What both software mixers keep the same way: samples as signed 16-bit values in a table of 384 slots, with
// guard values after each, and the reverb's eight delay lines per channel.
#pragma once

#include <cstdint>

#include "tambour.h"

namespace tambour {

struct sample_slot {
  int16_t *data;
  uint32_t length;  // frames the buffer holds before its guard values
};

class sample_store {
 public:
  static constexpr int slots = 384;
  bool open();
  // Releases every buffer still loaded with the table: no handle reaches them afterwards.
  void close();
  bool is_open() const { return slots_ != nullptr; }
  int16_t load(Tambour_SampleLoader *loader, int kind);
  void unload(int16_t handle);
  // The slot of a handle, or null for an empty or invalid one.
  const sample_slot *find(int16_t handle) const;
  uint32_t held(int16_t handle) const;
  // Peak-to-peak of up to 64 values ending at `frame`, the window kept inside the sample.
  uint32_t real_volume(int16_t handle, int64_t frame) const;

 private:
  sample_slot *slots_ = nullptr;
};

class reverb_lines {
 public:
  // Lines of rate x (5000 ... 8828) / 110000 frames for both channels; false when memory runs out.
  bool open(uint32_t rate);
  void close();
  // Silence in every line, as open leaves them.
  void clear();
  bool is_open() const { return lines_[0][0] != nullptr; }
  void run(int32_t *mix, uint32_t frames, int channels, int32_t feedback);

 private:
  static constexpr int count = 8;
  static constexpr uint32_t block = 256;  // frames a stretch takes at most
  // One frame the plain way, the lines' indices wrapping.
  void run_frame(int32_t *mix, int channels, int32_t feedback);
  int32_t *lines_[2][count] = {};
  uint32_t length_[count] = {};
  uint32_t at_[count] = {};  // the running index modulo each line's length
};

}  // namespace tambour
