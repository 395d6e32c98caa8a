// Fuzz target: the raw decoders (MMCMP, PP20, IT, AMS, DMF, MDL, IMA ADPCM, every ReadSample code). The
// first byte picks the decoder and the frame count's scale; the rest is its input, given exactly (so any
// read past it is caught).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cadrel_song.h"
#include "unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t pick = data[0];
  const uint8_t *in = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  const uint32_t frames = 1 + (pick >> 3) * 997 % 70000;
  std::vector<uint8_t> input(in, in + length);
  switch (pick & 7) {
    case 0: {  // MMCMP and PP20 images
      const uint8_t *image = input.data();
      uint32_t n = length;
      if (cadrel::MMCMP_Unpack(&image, &n)) CSoundFile::FreeSample(const_cast<uint8_t *>(image));
      break;
    }
    case 1: {
      std::vector<uint8_t> out(frames);
      cadrel::PP20_DoUnpack(input.data(), length, out.data(), frames);
      break;
    }
    case 2:
    case 3: {
      std::vector<int8_t> out8(frames);
      std::vector<int16_t> out16(frames);
      cadrel::ITUnpack8Bit(out8.data(), frames, input.data(), length, pick & 1);
      cadrel::ITUnpack16Bit(out16.data(), frames, input.data(), length, pick & 1);
      break;
    }
    case 4: {
      std::vector<uint8_t> out(frames, 0);
      cadrel::AMSUnpack(input.data(), length, out.data(), frames, static_cast<int8_t>(pick));
      break;
    }
    case 5: {
      std::vector<uint8_t> out(frames);
      cadrel::DMFUnpack(out.data(), input.data(), input.data() + length, frames);
      break;
    }
    case 6: {
      std::vector<int8_t> out(2 * frames);
      cadrel::MDLUnpack(out.data(), frames, input.data(), length, pick & 8);
      break;
    }
    case 7: {  // IMA ADPCM blocks, and every ReadSample code over the same bytes
      std::vector<int16_t> pcm(frames);
      IMAADPCMUnpack16(pcm.data(), frames, input.data(), length, frames % 4096);
      CSoundFile song;
      static const uint32_t codes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 32, 36, 37, 72, 73, 77, 78, 99};
      for (uint32_t code : codes) {
        _MODINSTRUMENT s{};
        s.length = frames;
        s.loopStart = frames / 3;
        s.loopEnd = frames;
        s.flags = ChnLoop;
        song.ReadSample(&s, code, input.data(), length);
        CSoundFile::FreeSample(s.data);
      }
      break;
    }
  }
  return 0;
}
