// The four bytes of an MPEG audio frame header, as both the demultiplexer and the decoder read them.
#pragma once

#include <stdint.h>

#include "mpeg_audio_tables.h"

struct MPEGframeheader {
  int version;  // 0 MPEG-1, 1 the lower sampling frequencies
  int layer;  // 1 to 3
  int protection_bit;
  int bitrate_index;
  int sampling_frequency;
  int padding_bit;
  int mode;
  int mode_extension;
  int kbps;
  int rate;
  int frame_length;  // bytes, header included
};

// True when `b` holds a valid header: the 12-bit sync, a layer, a bit-rate index of 1 to 14 and a
// sampling frequency; the fields are filled then.
inline bool parse_frame_header(const uint8_t *b, MPEGframeheader &h) {
  if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0 || (b[1] & 0x06) == 0) return false;
  const int bitrate_index = b[2] >> 4, sampling = (b[2] >> 2) & 3;
  if (bitrate_index == 0 || bitrate_index == 15 || sampling == 3) return false;
  h.version = (b[1] & 0x08) ? 0 : 1;
  h.layer = 4 - ((b[1] >> 1) & 3);
  h.protection_bit = b[1] & 1;
  h.bitrate_index = bitrate_index;
  h.sampling_frequency = sampling;
  h.padding_bit = (b[2] >> 1) & 1;
  h.mode = b[3] >> 6;
  h.mode_extension = (b[3] >> 4) & 3;
  h.kbps = mpegtab::bitrate_kbps(h.version, h.layer, bitrate_index);
  h.rate = mpegtab::sampling_hz(h.version, sampling);
  // A Layer I slot is four bytes at every rate; Layer II frames keep their full length at the lower rates.
  if (h.layer == 1) h.frame_length = (12000 * h.kbps / h.rate + h.padding_bit) * 4;
  else if (h.layer == 2) h.frame_length = 144000 * h.kbps / h.rate + h.padding_bit;
  else h.frame_length = 144000 * h.kbps / (h.rate << h.version) + h.padding_bit;
  return true;
}

// The length of the frame whose header `b` is when it is one the player does not read but a stream may
// start with: MPEG 2.5 (the 11-bit sync with version bits 00) gives its frame length, free format (bit-rate
// index 0, no length in the header) -1; any other bytes 0.
inline int unplayable_frame_length(const uint8_t *b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || (b[1] & 0x06) == 0 || (b[2] >> 4) == 15 || ((b[2] >> 2) & 3) == 3)
    return 0;
  if ((b[1] & 0x10) != 0) return (b[2] >> 4) == 0 ? -1 : 0;
  if ((b[1] & 0x08) != 0 || (b[2] >> 4) == 0) return 0;
  // MPEG 2.5 shares the MPEG-2 bit rates at half its sampling frequencies.
  const uint8_t lsf[4] = {b[0], uint8_t(b[1] | 0x10), b[2], b[3]};
  MPEGframeheader h;
  if (!parse_frame_header(lsf, h)) return 0;
  const int rate = h.rate / 2;
  if (h.layer == 1) return (12000 * h.kbps / rate + h.padding_bit) * 4;
  if (h.layer == 2) return 144000 * h.kbps / rate + h.padding_bit;
  return 144000 * h.kbps / (rate * 2) + h.padding_bit;
}

// Seconds of sound in one frame.
inline double frame_seconds(const MPEGframeheader &h) {
  const int samples = h.layer == 1 ? 384 : h.layer == 3 && h.version == 1 ? 576 : 1152;
  return double(samples) / h.rate;
}

// An ID3v2 tag ("ID3", version, flags, four 7-bit size bytes) at `b`: its whole length with the header and
// a footer, or 0 when `b` holds none. `n` is the bytes available.
inline uint32_t id3v2_length(const uint8_t *b, long n) {
  if (n < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 0xFF || b[4] == 0xFF) return 0;
  if ((b[6] | b[7] | b[8] | b[9]) & 0x80) return 0;
  const uint32_t size = uint32_t(b[6]) << 21 | uint32_t(b[7]) << 14 | uint32_t(b[8]) << 7 | b[9];
  return 10 + size + ((b[5] & 0x10) ? 10 : 0);
}
