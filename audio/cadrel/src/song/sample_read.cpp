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

  const uint64_t n = sample->length, L = srcLen;
  int8_t *d8 = sample->data;
  int16_t *d16 = reinterpret_cast<int16_t *>(sample->data);
  uint64_t used = 0;
  // A stored form too short for its decoder: nothing is decoded and `need` bytes count as used.
  auto silent = [&](uint64_t need) { used = need <= L ? need : L + 1; };

  switch (code) {
    case SampPcm8U:
    case SampPcm8S:
    default: {
      if (L < n) sample->length = srcLen;
      const uint8_t delta = code == SampPcm8U ? 0x80 : 0;
      for (uint32_t i = 0; i < sample->length; ++i) d8[i] = static_cast<int8_t>(src[i] - delta);
      used = sample->length;
      break;
    }
    case SampPcm8D: {
      if (L < n) {
        used = L + 1;
        break;
      }
      uint8_t acc = 0;
      for (uint64_t i = 0; i < n; ++i) d8[i] = static_cast<int8_t>(acc = static_cast<uint8_t>(acc + src[i]));
      used = n;
      break;
    }
    case SampAdpcm4: {
      const uint64_t packed = (n + 1) / 2;
      if (16 + packed > L) {
        silent(packed);
        break;
      }
      memcpy(compressionTable, src, 16);
      int8_t acc = 0;
      for (uint64_t i = 0; i < packed; ++i) {
        const uint8_t b = src[16 + i];
        acc = static_cast<int8_t>(acc + compressionTable[b & 0x0F]);
        d8[2 * i] = acc;
        acc = static_cast<int8_t>(acc + compressionTable[b >> 4]);
        d8[2 * i + 1] = acc;
      }
      used = packed + 16;
      break;
    }
    case SampPcm16D:
    case SampPcm16S:
    case SampPcm16U: {
      if (L < 2 * n) {
        used = L + 1;
        break;
      }
      uint16_t acc = 0;
      for (uint64_t i = 0; i < n; ++i) {
        uint16_t v = static_cast<uint16_t>(Le16(src + 2 * i));
        if (code == SampPcm16D) v = acc = static_cast<uint16_t>(acc + v);
        if (code == SampPcm16U) v = static_cast<uint16_t>(v - 0x8000);
        d16[i] = static_cast<int16_t>(v);
      }
      used = 2 * n;
      break;
    }
    case SampPcm16M: {
      const uint64_t count = 2 * n < (L & ~uint64_t(1)) ? 2 * n : (L & ~uint64_t(1));
      for (uint64_t i = 0; i < count / 2; ++i) d16[i] = Be16(src + 2 * i);
      used = count;
      break;
    }
    case SampStereo8S:
    case SampStereo8U:
    case SampStereo8D: {
      if (L < 2 * n) {
        silent(n);
        break;
      }
      const uint8_t delta = code == SampStereo8U ? 0x80 : 0;
      uint8_t left = 0, right = 0;
      for (uint64_t i = 0; i < n; ++i) {
        uint8_t l = static_cast<uint8_t>(src[i] - delta), r = static_cast<uint8_t>(src[n + i] - delta);
        if (code == SampStereo8D) {
          l = left = static_cast<uint8_t>(left + src[i]);
          r = right = static_cast<uint8_t>(right + src[n + i]);
        }
        d8[2 * i] = static_cast<int8_t>(l);
        d8[2 * i + 1] = static_cast<int8_t>(r);
      }
      used = 2 * n;
      break;
    }
    case SampStereo16D:
    case SampStereo16S:
    case SampStereo16U:
    case SampStereo16M: {
      if (L < 4 * n) {
        silent(code == SampStereo16M ? 2 * n : n);
        break;
      }
      uint16_t left = 0, right = 0;
      for (uint64_t i = 0; i < n; ++i) {
        const uint8_t *pl = src + 2 * i, *pr = src + 2 * (n + i);
        uint16_t l = static_cast<uint16_t>(code == SampStereo16M ? Be16(pl) : Le16(pl));
        uint16_t r = static_cast<uint16_t>(code == SampStereo16M ? Be16(pr) : Le16(pr));
        if (code == SampStereo16U) {
          l = static_cast<uint16_t>(l - 0x8000);
          r = static_cast<uint16_t>(r - 0x8000);
        } else if (code == SampStereo16D) {
          l = left = static_cast<uint16_t>(left + l);
          r = right = static_cast<uint16_t>(right + r);
        }
        d16[2 * i] = static_cast<int16_t>(l);
        d16[2 * i + 1] = static_cast<int16_t>(r);
      }
      used = 4 * n;
      break;
    }
    case SampIt214_8:
    case SampIt215_8:
    case SampIt214_16:
    case SampIt215_16: {
      if (L > 3) {
        const bool it215 = code == SampIt215_8 || code == SampIt215_16;
        if (code & 4) {
          cadrel::ITUnpack16Bit(d16, sample->length, src, srcLen, it215);
        } else {
          cadrel::ITUnpack8Bit(d8, sample->length, src, srcLen, it215);
        }
      }
      used = L;
      break;
    }
    case SampAms8:
    case SampAms16: {
      if (L < 10) {
        used = 9;
        break;
      }
      const uint64_t packedSize = static_cast<uint64_t>(src[4] | src[5] << 8 | src[6] << 16) |
                                  static_cast<uint64_t>(src[7]) << 24;
      used = packedSize + 9 < L ? packedSize + 9 : L;
      cadrel::AMSUnpack(src + 9, static_cast<uint32_t>(used - 9), reinterpret_cast<uint8_t *>(d8),
                        static_cast<uint32_t>((code & 4) ? 2 * n : n), static_cast<int8_t>(src[8]));
      break;
    }
    case SampDmf8:
    case SampDmf16:
      used = L < 4 ? L
                   : cadrel::DMFUnpack(reinterpret_cast<uint8_t *>(d8), src, src + L,
                                       static_cast<uint32_t>((code & 4) ? 2 * n : n));
      break;
    case SampMdl8:
    case SampMdl16:
      if (L >= 4) cadrel::MDLUnpack(d8, sample->length, src, srcLen, code == SampMdl16);
      used = L;
      break;
    case SampPtm8To16: {
      if (L < 2 * n) {
        used = L + 1;
        break;
      }
      uint8_t acc = 0;
      for (uint64_t i = 0; i < 2 * n; ++i) d8[i] = static_cast<int8_t>(acc = static_cast<uint8_t>(acc + src[i]));
      used = 2 * n;
      break;
    }
    case SampStereoI8S:
    case SampStereoI8U: {
      const uint64_t pairs = n < L / 2 ? n : L / 2;
      const uint8_t delta = code == SampStereoI8U ? 0x80 : 0;
      for (uint64_t i = 0; i < 2 * pairs; ++i) d8[i] = static_cast<int8_t>(src[i] - delta);
      used = 2 * pairs;
      break;
    }
    case SampStereoI16S:
    case SampStereoI16U: {
      const uint64_t pairs = n < L / 4 ? n : L / 4;
      const uint16_t delta = code == SampStereoI16U ? 0x8000 : 0;
      for (uint64_t i = 0; i < 2 * pairs; ++i) {
        d16[i] = static_cast<int16_t>(static_cast<uint16_t>(Le16(src + 2 * i)) - delta);
      }
      used = 4 * pairs;
      break;
    }
  }

  if (used > L) {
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
