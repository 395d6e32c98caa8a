// Sample frames in memory: the padded sample allocator, ReadSample's decoding of every stored encoding into
// signed 8- or 16-bit frames, and the loop padding the interpolating mixer reads past the end.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "unpack.h"

namespace {

constexpr uint32_t kMaxSampleLength = 16000000;
// Spare bytes before the frames; at least as many lie after the requested size.
constexpr uint32_t kSampleLead = 16;

inline int16_t Le16(const uint8_t *p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
inline int16_t Be16(const uint8_t *p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

}  // namespace

int8_t *CSoundFile::AllocateSample(uint32_t bytes) {
  const uint64_t total = (static_cast<uint64_t>(bytes) + 39) & ~uint64_t(7);
  uint8_t *block = static_cast<uint8_t *>(calloc(1, total));
  return block ? reinterpret_cast<int8_t *>(block + kSampleLead) : nullptr;
}

void CSoundFile::FreeSample(void *data) {
  if (data != nullptr) free(static_cast<uint8_t *>(data) - kSampleLead);
}

namespace {

// One decode: the stored form, the sample's n frames and where they go. A decoder returns the bytes it
// used, or more than L when the stored form is too short (the sample is then dropped).
struct Decode {
  uint32_t code;
  const uint8_t *src;
  uint64_t L;  // source bytes
  uint64_t n;  // frames
  int8_t *d8;
  int16_t *d16;
};

// A stored form too short for its decoder: nothing is decoded and need bytes count as used.
uint64_t Silent(const Decode &d, uint64_t need) { return need <= d.L ? need : d.L + 1; }

// Plain 8-bit frames, signed or unsigned; a short source shortens the sample.
uint64_t DecodePcm8(const Decode &d, _MODINSTRUMENT *sample) {
  if (d.L < d.n) sample->length = static_cast<uint32_t>(d.L);
  const uint8_t delta = d.code == SampPcm8U ? 0x80 : 0;
  for (uint32_t i = 0; i < sample->length; ++i) d.d8[i] = static_cast<int8_t>(d.src[i] - delta);
  return sample->length;
}

// Delta-coded bytes: 8-bit frames, or (PTM) the bytes of 16-bit frames.
uint64_t DecodeDelta8(const Decode &d, uint64_t bytes) {
  if (d.L < bytes) return d.L + 1;
  uint8_t acc = 0;
  for (uint64_t i = 0; i < bytes; ++i) d.d8[i] = static_cast<int8_t>(acc = static_cast<uint8_t>(acc + d.src[i]));
  return bytes;
}

// 4-bit deltas through the 16-entry table that comes first.
uint64_t DecodeAdpcm4(const Decode &d, int8_t (&table)[16]) {
  const uint64_t packed = (d.n + 1) / 2;
  if (16 + packed > d.L) return Silent(d, packed);
  memcpy(table, d.src, 16);
  int8_t acc = 0;
  for (uint64_t i = 0; i < packed; ++i) {
    const uint8_t b = d.src[16 + i];
    acc = static_cast<int8_t>(acc + table[b & 0x0F]);
    d.d8[2 * i] = acc;
    acc = static_cast<int8_t>(acc + table[b >> 4]);
    d.d8[2 * i + 1] = acc;
  }
  return packed + 16;
}

// Little-endian 16-bit frames: signed, unsigned or delta-coded.
uint64_t DecodePcm16(const Decode &d) {
  if (d.L < 2 * d.n) return d.L + 1;
  uint16_t acc = 0;
  for (uint64_t i = 0; i < d.n; ++i) {
    uint16_t v = static_cast<uint16_t>(Le16(d.src + 2 * i));
    if (d.code == SampPcm16D) v = acc = static_cast<uint16_t>(acc + v);
    if (d.code == SampPcm16U) v = static_cast<uint16_t>(v - 0x8000);
    d.d16[i] = static_cast<int16_t>(v);
  }
  return 2 * d.n;
}

// Big-endian 16-bit frames, as many as the source holds.
uint64_t DecodePcm16Be(const Decode &d) {
  const uint64_t count = 2 * d.n < (d.L & ~uint64_t(1)) ? 2 * d.n : (d.L & ~uint64_t(1));
  for (uint64_t i = 0; i < count / 2; ++i) d.d16[i] = Be16(d.src + 2 * i);
  return count;
}

// 8-bit stereo stored as the left channel, then the right: signed, unsigned or delta-coded.
uint64_t DecodeStereo8(const Decode &d) {
  const uint64_t n = d.n;
  if (d.L < 2 * n) return Silent(d, n);
  const uint8_t delta = d.code == SampStereo8U ? 0x80 : 0;
  uint8_t left = 0, right = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint8_t l = static_cast<uint8_t>(d.src[i] - delta), r = static_cast<uint8_t>(d.src[n + i] - delta);
    if (d.code == SampStereo8D) {
      l = left = static_cast<uint8_t>(left + d.src[i]);
      r = right = static_cast<uint8_t>(right + d.src[n + i]);
    }
    d.d8[2 * i] = static_cast<int8_t>(l);
    d.d8[2 * i + 1] = static_cast<int8_t>(r);
  }
  return 2 * n;
}

// 16-bit stereo stored as the left channel, then the right: signed, unsigned, delta-coded or big-endian.
uint64_t DecodeStereo16(const Decode &d) {
  const uint64_t n = d.n;
  const bool big = d.code == SampStereo16M;
  if (d.L < 4 * n) return Silent(d, big ? 2 * n : n);
  uint16_t left = 0, right = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t *pl = d.src + 2 * i, *pr = d.src + 2 * (n + i);
    uint16_t l = static_cast<uint16_t>(big ? Be16(pl) : Le16(pl));
    uint16_t r = static_cast<uint16_t>(big ? Be16(pr) : Le16(pr));
    if (d.code == SampStereo16U) {
      l = static_cast<uint16_t>(l - 0x8000);
      r = static_cast<uint16_t>(r - 0x8000);
    } else if (d.code == SampStereo16D) {
      l = left = static_cast<uint16_t>(left + l);
      r = right = static_cast<uint16_t>(right + r);
    }
    d.d16[2 * i] = static_cast<int16_t>(l);
    d.d16[2 * i + 1] = static_cast<int16_t>(r);
  }
  return 4 * n;
}

// The packed forms of single formats, through their unpackers.
uint64_t DecodePacked(const Decode &d, uint32_t length) {
  const uint32_t srcLen = static_cast<uint32_t>(d.L);
  const uint64_t n = d.n;
  switch (d.code) {
    case SampIt214_8:
    case SampIt215_8:
    case SampIt214_16:
    case SampIt215_16:
      if (d.L > 3) {
        const bool it215 = d.code == SampIt215_8 || d.code == SampIt215_16;
        if (d.code & 4) {
          cadrel::ITUnpack16Bit(d.d16, length, d.src, srcLen, it215);
        } else {
          cadrel::ITUnpack8Bit(d.d8, length, d.src, srcLen, it215);
        }
      }
      return d.L;
    case SampAms8:
    case SampAms16: {
      if (d.L < 10) return 9;
      const uint8_t *src = d.src;
      const uint64_t packedSize = static_cast<uint64_t>(src[4] | src[5] << 8 | src[6] << 16) |
                                  static_cast<uint64_t>(src[7]) << 24;
      const uint64_t used = packedSize + 9 < d.L ? packedSize + 9 : d.L;
      cadrel::AMSUnpack(src + 9, static_cast<uint32_t>(used - 9), reinterpret_cast<uint8_t *>(d.d8),
                        static_cast<uint32_t>((d.code & 4) ? 2 * n : n), static_cast<int8_t>(src[8]));
      return used;
    }
    case SampDmf8:
    case SampDmf16:
      return d.L < 4 ? d.L
                     : cadrel::DMFUnpack(reinterpret_cast<uint8_t *>(d.d8), d.src, d.src + d.L,
                                         static_cast<uint32_t>((d.code & 4) ? 2 * n : n));
    default:  // MDL
      if (d.L >= 4) cadrel::MDLUnpack(d.d8, length, d.src, srcLen, d.code == SampMdl16);
      return d.L;
  }
}

// Stereo frames stored interleaved, 8 or 16 bits, signed or unsigned; as many as the source holds.
uint64_t DecodeInterleaved(const Decode &d) {
  if (d.code == SampStereoI8S || d.code == SampStereoI8U) {
    const uint64_t pairs = d.n < d.L / 2 ? d.n : d.L / 2;
    const uint8_t delta = d.code == SampStereoI8U ? 0x80 : 0;
    for (uint64_t i = 0; i < 2 * pairs; ++i) d.d8[i] = static_cast<int8_t>(d.src[i] - delta);
    return 2 * pairs;
  }
  const uint64_t pairs = d.n < d.L / 4 ? d.n : d.L / 4;
  const uint16_t delta = d.code == SampStereoI16U ? 0x8000 : 0;
  for (uint64_t i = 0; i < 2 * pairs; ++i) {
    d.d16[i] = static_cast<int16_t>(static_cast<uint16_t>(Le16(d.src + 2 * i)) - delta);
  }
  return 4 * pairs;
}

}  // namespace

uint32_t CSoundFile::ReadSample(_MODINSTRUMENT *sample, uint32_t code, const uint8_t *src, uint32_t srcLen) {
  if (sample == nullptr || src == nullptr || static_cast<int32_t>(sample->length) < 4) return 0;
  if (sample->length > kMaxSampleLength) sample->length = kMaxSampleLength;
  sample->flags &= static_cast<uint16_t>(~(Chn16Bit | ChnStereo));
  uint64_t bytes = static_cast<uint64_t>(sample->length) + 6;
  if (code & 4) {
    bytes *= 2;
    sample->flags |= Chn16Bit;
  }
  if (code & 8) {
    bytes *= 2;
    sample->flags |= ChnStereo;
  }
  FreeSample(sample->data);
  sample->data = AllocateSample(static_cast<uint32_t>(bytes));
  if (sample->data == nullptr) {
    sample->length = 0;
    return 0;
  }

  const Decode d{code, src, srcLen, sample->length, sample->data, reinterpret_cast<int16_t *>(sample->data)};
  uint64_t used = 0;
  switch (code) {
    case SampPcm8D: used = DecodeDelta8(d, d.n); break;
    case SampPtm8To16: used = DecodeDelta8(d, 2 * d.n); break;
    case SampAdpcm4: used = DecodeAdpcm4(d, compressionTable); break;
    case SampPcm16D:
    case SampPcm16S:
    case SampPcm16U: used = DecodePcm16(d); break;
    case SampPcm16M: used = DecodePcm16Be(d); break;
    case SampStereo8S:
    case SampStereo8U:
    case SampStereo8D: used = DecodeStereo8(d); break;
    case SampStereo16D:
    case SampStereo16S:
    case SampStereo16U:
    case SampStereo16M: used = DecodeStereo16(d); break;
    case SampIt214_8:
    case SampIt215_8:
    case SampIt214_16:
    case SampIt215_16:
    case SampAms8:
    case SampAms16:
    case SampDmf8:
    case SampDmf16:
    case SampMdl8:
    case SampMdl16: used = DecodePacked(d, sample->length); break;
    case SampStereoI8S:
    case SampStereoI8U:
    case SampStereoI16S:
    case SampStereoI16U: used = DecodeInterleaved(d); break;
    default: used = DecodePcm8(d, sample); break;  // SampPcm8U, SampPcm8S and unknown codes
  }

  if (used > d.L) {
    FreeSample(sample->data);
    sample->data = nullptr;
    sample->length = 0;
    return 0;
  }
  AdjustSampleLoop(sample);
  return static_cast<uint32_t>(used);
}

void CSoundFile::AdjustSampleLoop(_MODINSTRUMENT *sample) {
  if (sample == nullptr || sample->data == nullptr) return;
  const uint32_t length = sample->length;
  if (sample->loopEnd > length) sample->loopEnd = length;
  if (static_cast<uint64_t>(sample->loopStart) + 2 >= sample->loopEnd) {
    sample->loopStart = sample->loopEnd = 0;
    sample->flags &= static_cast<uint16_t>(~ChnLoop);
  }
  const bool stereo = sample->flags & ChnStereo;
  const bool forwardLoop = (sample->flags & (ChnLoop | ChnPingPongLoop)) == ChnLoop;
  const uint32_t start = sample->loopStart, end = sample->loopEnd;

  if (sample->flags & Chn16Bit) {
    int16_t *p = reinterpret_cast<int16_t *>(sample->data);
    if (stereo) {
      memset(p + 2ull * length, 0, 8 * sizeof(int16_t));
    } else {
      memset(p + length, 0, 5 * sizeof(int16_t));
      if (forwardLoop && (static_cast<uint64_t>(end) + 3 >= length || (type & TypeS3m))) {
        for (int i = 0; i < 5; ++i) p[end + i] = p[start + i];
      }
    }
    return;
  }

  int8_t *p = sample->data;
  const bool modLike = type & (TypeMod | TypeS3m);
  if (length > 256 && modLike && !stereo) {
    // Soften a sample that ends on a jump to a held value: ramp from the last differing byte towards 0.
    const int8_t last = p[length - 1];
    uint32_t k = length - 1;
    while (k > 0 && p[k - 1] == last) --k;
    int v = k > 0 ? p[k - 1] : last;
    const bool loopCoversEnd = (sample->flags & ChnLoop) && end >= k;
    const int jump = v - last;
    if (!loopCoversEnd && (jump > 8 || jump < -8) && k < length) {
      for (uint32_t i = k; i < length; ++i) {
        if (i % 8 == 0) v += v > 0 ? -1 : v < 0 ? 1 : 0;
        p[i] = static_cast<int8_t>(v);
      }
    }
  }
  if (stereo) {
    memset(p + 2ull * length, 0, 8);
  } else {
    memset(p + length, 0, 5);
    if (forwardLoop && (static_cast<uint64_t>(end) + 3 >= length || modLike)) {
      for (int i = 0; i < 5; ++i) p[end + i] = p[start + i];
    }
  }
}
