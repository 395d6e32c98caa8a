// Test-side writer of Ogg Speex files: the stream header, a comment packet and audio packets of voicecodec
// frames, framed with corvel. Never part of a library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace speexwriter {

using bytes = std::vector<uint8_t>;

struct Options {
  int frames_per_packet = 1;
  int packets = 20;
  int channels = 1;
  int quality = 8;
  bool end_of_stream = true;  // the last packet carries the flag
  int mode = 0;  // 0 narrowband (8 kHz), 1 wideband (16 kHz), 2 ultra-wideband (32 kHz)
  bool page_per_packet = false;  // flush a page after every audio packet, as stream encoders write them
  bool terminator = false;  // end every packet's bits with the terminator code
  int last_packet_frames = 0;  // frames in the last packet when not 0; a terminator then ends it early
};

struct File {
  bytes ogg;
  std::vector<float> decoded;  // what speex_decode gives for every frame, in order, with the enhancer on
  std::vector<int16_t> decoded_int;  // what speex_decode_int gives for the same frames
};

// Speech-like test material: a pitched, formant-shaped signal whose pitch and loudness move.
std::vector<float> speech_like(size_t samples);

// Encodes frames of `speech_like` in the mode into an Ogg Speex file; `patch_header` may alter the header
// record before it is written.
File write(const Options &options, void (*patch_header)(void *header) = nullptr);

}  // namespace speexwriter
