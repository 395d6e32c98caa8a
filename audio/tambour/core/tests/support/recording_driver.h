// A Tambour_Driver of the tests that records every call it gets, loads samples as signed 16-bit values into
// its own store and answers voice queries from what it was told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tambour.h"

namespace recording {

struct voice_state {
  uint16_t volume = 0;
  uint32_t frequency = 0;
  uint32_t panning = 0;
  bool playing = false;
  int16_t handle = -1;
  uint32_t start = 0, length = 0, loop_start = 0, loop_end = 0;
  uint16_t flags = 0;
};

struct state {
  std::vector<std::string> calls;  // "Init", "VoiceSetVolume 3 256" ...
  std::vector<voice_state> voices = std::vector<voice_state>(256);
  std::vector<std::vector<int16_t>> samples;  // by handle
  std::string options;  // the last text ParseOptions got
  int detect = 1;
  int init_result = 0;
  int set_voices_result = 0;
  uint32_t sample_space = 0;  // in 1024-byte units; 0 = no limit
  uint32_t bytes_per_sample = 16;  // what SampleLength adds to the data
  bool load_as_16bit = true;
};

// The one recorder all drivers of this file share; reset() clears what it recorded.
state &recorder();
void reset();

// A driver record with the recording operations; `name` also serves as version and alias.
Tambour_Driver make_driver(const char *name, uint8_t hard_limit, uint8_t soft_limit);

bool called(const std::string &call);

}  // namespace recording
