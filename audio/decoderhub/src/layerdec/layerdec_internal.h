// What the frame assembly, the layer decoders and the synthesis of layerdec share.
#pragma once

#include <cstdint>

#include "layerdec.h"

namespace layerdec {

inline constexpr int kBackArea = 512;  // bytes before each frame body kept for back references
inline constexpr int kMaxBody = LAYERDEC_FRAME_BUFFER - kBackArea;
inline constexpr int kMinOutput = 4608;  // 1152 two-channel 16-bit samples

// The bit reader over the current frame body; reads past the body's end give zero bits and go no further.
void set_reader(unsigned char *start, const unsigned char *end);
unsigned getbits(int n);  // n 0..16
unsigned get1bit();
uint32_t peekbits32();  // the next 32 bits, first bit highest, without moving
long bit_offset();  // bits read since the reader's start
void seek_bits(long offset);  // to that many bits from the start, at most the end

// Fills `frame` from a header word; false (with the text set) when the word is refused.
bool decode_header(MP3Frame *frame, uint32_t header);

// The 32 subband samples of one channel to 32 PCM samples at out + *position bytes; the position advances
// after channel 1 (two channels interleaved) or after a mono call. Both return the number of clipped samples.
// X[16 + k] of the 32-point DCT-II of the samples at out1[16k] (k < 16), X[16 - k] at out0[16k] (k <= 16).
void dct64(float *out0, float *out1, const float *samples);
int synth_1to1(const float *samples, int channel, unsigned char *out, int *position, MP3State *state);
int synth_1to1_mono(const float *samples, unsigned char *out, int *position, MP3State *state);
void make_decode_tables(int scale);

int do_layer1(MP3Frame *frame, unsigned char *out, int *done, MP3State *state);
int do_layer2(MP3Frame *frame, unsigned char *out, int *done, MP3State *state);
void init_layer2();

// Moves the reader `backstep` bytes back into the earlier frames' main data, which it copies in front of
// the current frame's; -1 when there is no earlier frame to take them from.
int set_pointer(long backstep, MP3State *state);
int do_layer3(MP3Frame *frame, unsigned char *out, int *done, MP3State *state);
void init_layer3(int subband_limit);

}  // namespace layerdec
