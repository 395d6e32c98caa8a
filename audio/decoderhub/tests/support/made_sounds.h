// One made sound for each decoder of the hub, with the hint that brings it to that decoder, so that a
// property every decoder keeps (a length at any rate, a seek after the end) is checked as one table. The
// MIDI sound needs a hub started with a patch configuration (miditest::Midi); the module is a two-order
// song of 15.4 s, the others last one to three seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hubtest {

struct MadeSound {
  std::string name;
  std::string decoder;  // the description of the decoder that must open it
  std::vector<uint8_t> file;
  const char *hint;
};

std::vector<MadeSound> made_sounds();

// The MPEG-1 Layer II stream of made_sounds() (stereo, 44100 Hz, `frames` frames of 1152), bare or as the
// audio of a system stream with a picture of video.
std::vector<uint8_t> layer2_sound(int frames);
std::vector<uint8_t> layer2_system_stream(int frames);

// A four-channel module of one looped 32-byte sample, a note every four rows on channel 0 (periods 428,
// 381, 339, 320 in turn), of `orders` orders of one 64-row pattern: 7.68 s an order at speed 6, tempo 125.
std::vector<uint8_t> plain_module(int orders);

}  // namespace hubtest
