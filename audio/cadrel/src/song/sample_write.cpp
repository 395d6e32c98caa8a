// The writers' side of sample data: WriteSample's stored encodings, the 4-bit delta packer with its table
// choice, and the conversions between a sample rate and a transpose.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"

namespace {

// Frame i of channel c as a 16-bit value (8-bit frames in the high byte); a mono sample has one channel.
int32_t Value16(const _MODINSTRUMENT *s, uint64_t i, int c) {
  // A mono sample ignores c, so the stereo encodings write its one channel twice.
  const bool stereo = s->flags & ChnStereo;
  // Stereo frames lie interleaved: the right channel of frame 5 is at index 11.
  const uint64_t at = stereo ? 2 * i + c : i;
  if (s->flags & Chn16Bit) return reinterpret_cast<const int16_t *>(s->data)[at];
  return s->data[at] * 256;
}

// Frame i as one 16-bit value: a stereo frame gives the rounded mean of its channels.
int32_t Mono16(const _MODINSTRUMENT *s, uint64_t i) {
  if (!(s->flags & ChnStereo)) return Value16(s, i, 0);
  // The mask keeps a negative sum as 17 bits so that the shift works on a non-negative number: -3
  // and -4 give -6, masked 131066, halved 65533, which is -3 as int16.
  return static_cast<int16_t>(static_cast<uint16_t>(((Value16(s, i, 0) + Value16(s, i, 1) + 1) & 0x1FFFF) >> 1));
}

// Frame i as one byte (the high byte of 16-bit frames); stereo frames give the rounded mean.
int32_t Mono8(const _MODINSTRUMENT *s, uint64_t i) {
  auto byte = [&](int c) { return Value16(s, i, c) >> 8; };
  if (!(s->flags & ChnStereo)) return byte(0);
  // The same rounding on 9 bits: bytes 10 and 13 give 24 >> 1 = 12.
  return static_cast<int8_t>(static_cast<uint8_t>(((byte(0) + byte(1) + 1) & 0x1FF) >> 1));
}

// Buffered output to a stdio stream.
struct Out {
  // There is no flush on destruction: the user must call flush() after the last put. total also
  // counts bytes still in the buffer.
  explicit Out(FILE *f) : file(f) {}
  FILE *file;
  uint8_t buffer[4096];
  size_t used = 0;
  uint64_t total = 0;

  void put(uint8_t b) {
    buffer[used++] = b;
    ++total;
    if (used == sizeof(buffer)) flush();
  }
  // Low byte first; higher bits are dropped, so deltas wrap modulo 65536 just as the decoder's
  // accumulator does.
  void put16(uint32_t v) {
    put(static_cast<uint8_t>(v));
    put(static_cast<uint8_t>(v >> 8));
  }
  void flush() {
    if (used) fwrite(buffer, 1, used, file);
    used = 0;
  }
};

// PackSample depends on this layout: entries 0 to 7 rise from 0, entries 8 to 15 fall from -1.
constexpr int8_t kPackTables[2][16] = {
    {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -48, -64},
    {0, 1, 2, 3, 5, 7, 12, 19, -1, -2, -3, -5, -7, -12, -19, -31},
};
constexpr uint32_t kMinPackBytes = 1024;
constexpr double kReferenceRate = 8363.0;
constexpr double kTransposeUnitsPerOctave = 1536.0;  // 12 semitones of 128 steps

}  // namespace

// Returns the number of bytes produced, 0 when there is nothing to write. A maxLength of 0 means
// no cap. The stored frames are not changed.
uint32_t CSoundFile::WriteSample(FILE *file, const _MODINSTRUMENT *sample, uint32_t code, uint32_t maxLength) {
  if (file == nullptr || sample == nullptr || sample->data == nullptr) return 0;
  uint64_t count = sample->length;
  if (maxLength != 0 && maxLength < count) count = maxLength;
  if (count == 0) return 0;
  Out out(file);
  switch (code) {
    case SampAdpcm4: {
      // The decoder expects the table ahead of the nibbles. It is whatever compressionTable holds
      // now, so CanPackSample, which chooses one, belongs before this call.
      for (int i = 0; i < 16; ++i) out.put(static_cast<uint8_t>(compressionTable[i]));
      int state = 0;
      // Two frames share a byte, the first in the low nibble. An odd count is rounded up, 5 frames
      // giving 3 bytes, and takes one more byte after the counted frames.
      for (uint64_t i = 0; i < (count + 1) / 2; ++i) {
        int lo = PackSample(state, sample->data[2 * i]);
        int hi = PackSample(state, sample->data[2 * i + 1]);
        out.put(static_cast<uint8_t>(lo | hi << 4));
      }
      break;
    }
    case SampPcm16D:
    case SampPcm16S:
    case SampPcm16U: {
      int32_t previous = 0;
      for (uint64_t i = 0; i < count; ++i) {
        int32_t v = Mono16(sample, i);
        uint32_t w = static_cast<uint32_t>(v);
        // The delta is taken from the true previous frame; summing modulo 65536 restores the
        // frames exactly.
        if (code == SampPcm16D) w = static_cast<uint32_t>(v - previous);
        if (code == SampPcm16U) w += 0x8000;
        previous = v;
        out.put16(w);
      }
      break;
    }
    case SampStereo8S:
    case SampStereo8U:
    case SampStereo8D:
    case SampStereo16D:
    case SampStereo16S:
    case SampStereo16U: {
      // Relies on the numeric order of the codes: the 8-bit ones listed here must lie below
      // SampStereo16D and the 16-bit ones not.
      const bool wide = code >= SampStereo16D;
      // The whole left channel goes out before the right, and the delta starts again from 0 for
      // each, matching DecodeStereo8 and DecodeStereo16.
      for (int c = 0; c < 2; ++c) {
        int32_t previous = 0;
        for (uint64_t i = 0; i < count; ++i) {
          int32_t v = wide ? Value16(sample, i, c) : Value16(sample, i, c) >> 8;
          int32_t w = v;
          if (code == SampStereo8D || code == SampStereo16D) w = v - previous;
          if (code == SampStereo8U) w += 0x80;
          if (code == SampStereo16U) w += 0x8000;
          previous = v;
          if (wide) {
            out.put16(static_cast<uint32_t>(w));
          } else {
            out.put(static_cast<uint8_t>(w));
          }
        }
      }
      break;
    }
    case SampStereoI8S:
    case SampStereoI16S: {
      // The frames as stored; a sample stored narrower than the code says is padded with zeros.
      const uint64_t bytes = count * (code == SampStereoI8S ? 2 : 4);
      // For example, 100 mono 8-bit frames written as SampStereoI16S make 400 bytes: 100 from the
      // sample, then 300 zeros.
      uint64_t stored = static_cast<uint64_t>(sample->length) * ((sample->flags & Chn16Bit) ? 2 : 1) *
                        ((sample->flags & ChnStereo) ? 2 : 1);
      for (uint64_t i = 0; i < bytes; ++i) out.put(i < stored ? static_cast<uint8_t>(sample->data[i]) : 0);
      break;
    }
    // Codes not listed above end here too, as signed bytes; Mono8 folds stereo and 16-bit frames
    // down first.
    default: {
      int32_t previous = 0;
      for (uint64_t i = 0; i < count; ++i) {
        int32_t v = Mono8(sample, i);
        int32_t w = v;
        if (code == SampPcm8D) w = v - previous;
        if (code == SampPcm8U) w += 0x80;
        previous = v;
        out.put(static_cast<uint8_t>(w));
      }
      break;
    }
  }
  // Up to 4095 bytes are still waiting in the buffer at this point.
  out.flush();
  return static_cast<uint32_t>(out.total);
}

// Picks the code whose step moves state towards next without passing it, and advances state by
// that step as the decoder will, so each new difference already includes the earlier error. With
// the first pack table, a difference of 5 gives code 3 (+4) and -5 gives code 10 (-4). Larger
// jumps take code 7 or 15 and catch up over several frames.
int CSoundFile::PackSample(int &state, int next) const {
  const int d = next - state;
  int code;
  if (d >= 0) {
    code = 7;
    for (int i = 0; i < 7; ++i) {
      if (d <= compressionTable[i + 1]) {
        code = i;
        break;
      }
    }
  } else {
    code = 15;
    for (int i = 8; i < 15; ++i) {
      if (d >= compressionTable[i + 1]) {
        code = i;
        break;
      }
    }
  }
  state += compressionTable[code];
  return code;
}

// Runs a trial pack with each table and scores how much of the source's movement survives. The
// better table stays in compressionTable for WriteSample, even when the score misses the
// threshold; a sample that is too short returns earlier and leaves the table alone.
bool CSoundFile::CanPackSample(const int8_t *data, uint32_t length, uint32_t threshold, uint8_t *quality) {
  if (quality != nullptr) *quality = 0;
  if (data == nullptr || length < kMinPackBytes) return false;
  uint64_t best = 0;
  int bestTable = 0;
  for (int t = 0; t < 2; ++t) {
    memcpy(compressionTable, kPackTables[t], 16);
    int state = 0, previousSource = 0;
    uint64_t packedChange = 0, sourceChange = 0;
    for (uint32_t i = 0; i < length; ++i) {
      const int before = state;
      PackSample(state, data[i]);
      packedChange += static_cast<uint64_t>(abs(state - before));
      sourceChange += static_cast<uint64_t>(abs(data[i] - previousSource));
      previousSource = data[i];
    }
    // A percentage: 15000 of packed movement against 20000 in the source gives 1500000 / 20001 =
    // 74. The added 1 keeps a silent sample from dividing by zero.
    const uint64_t score = packedChange * 100 / (1 + sourceChange);
    // On a tie the later table wins.
    if (t == 0 || score >= best) {
      best = score;
      bestTable = t;
    }
  }
  // The loop ends with the second table loaded, so the winner has to be copied back.
  memcpy(compressionTable, kPackTables[bestTable], 16);
  if (quality != nullptr) *quality = static_cast<uint8_t>(best < 100 ? best : 100);
  return best >= threshold;
}

int CSoundFile::FrequencyToTranspose(uint32_t rate) {
  // A rate of 0 counts as the reference rate and gives 0. Doubling the rate adds 1536: 16726 Hz is
  // one octave up.
  const double r = rate ? rate : kReferenceRate;
  return static_cast<int>(kTransposeUnitsPerOctave * log2(r / kReferenceRate));
}

void CSoundFile::FrequencyToTranspose(_MODINSTRUMENT *sample) {
  const int t = FrequencyToTranspose(sample->baseFrequency);
  // The shift rounds down and the mask gives the matching remainder, also below zero: -100 splits
  // into -1 semitone and +28.
  int semitones = t >> 7, fine = t & 127;
  // Fine steps above 80 are counted back from the next semitone, so 100 becomes 1 semitone and
  // -28; fineTune ends between -47 and 80.
  if (fine > 80) {
    ++semitones;
    fine -= 128;
  }
  if (semitones > 127) semitones = 127;
  if (semitones < -127) semitones = -127;
  sample->relativeTone = static_cast<int8_t>(semitones);
  sample->fineTune = static_cast<int8_t>(fine);
}

uint32_t CSoundFile::TransposeToFrequency(int transpose, int fineTune) {
  const double f = kReferenceRate * exp2((transpose * 128.0 + fineTune) / kTransposeUnitsPerOctave);
  if (!(f >= 0)) return 0;
  // Saturates, because converting a double beyond the 32-bit range is undefined. A transpose of 12
  // with no fine tune gives 16726.
  return f >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(f);
}
