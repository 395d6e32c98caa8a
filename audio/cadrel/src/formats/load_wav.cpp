// RIFF WAVE files played as songs: each file channel becomes a sample started on row 0 of a generated
// pattern, with a speed and a run of empty orders that make the song about as long as the sound. Also the
// IMA ADPCM block decoder.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Field;
using cadrel::FieldWidth;
using cadrel::Image;

namespace {

// The RIFF header and the fmt chunk that must follow it.
struct WavHeader {
  uint32_t fmtLength, tag, channels, rate, bits;
};
constexpr Field<WavHeader> kWavHeader[] = {
    {16, FieldWidth::Le32, &WavHeader::fmtLength}, {20, FieldWidth::Le16, &WavHeader::tag},
    {22, FieldWidth::Le16, &WavHeader::channels},  {24, FieldWidth::Le32, &WavHeader::rate},
    {34, FieldWidth::Le16, &WavHeader::bits},
};

// With this cap the buffer size of 2 bytes a frame plus 8 stays far within 32 bits.
constexpr uint32_t kMaxFrames = 16000000;
constexpr uint32_t kTicksPerSecond = 50;  // tempo 125

// The IMA ADPCM standard's step sizes and index adjustments.
constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a nibble: small differences shrink the step slowly, large ones
// widen it fast.
constexpr int8_t kImaIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

// Each block has a 4-byte header, with the first sample as 16 bits, the step index and a byte that
// is skipped, then two samples per byte. A block of 256 bytes thus yields 1 + 252 * 2 = 505
// samples. The result is true even if the source ends before count samples are made; the rest of
// out is then left untouched.
bool IMAADPCMUnpack16(int16_t *out, uint32_t count, const uint8_t *src, uint32_t srcLen, uint32_t blockSize) {
  // A block under 5 bytes would hold no data after its header, and under 4 the unsigned blockSize
  // - 4 would wrap.
  if (count < 4 || out == nullptr || src == nullptr || blockSize < 5 || srcLen < blockSize) return false;
  uint32_t produced = 0, pos = 0;
  while (pos + 5 <= srcLen && produced < count) {
    int32_t predictor = static_cast<int16_t>(src[pos] | src[pos + 1] << 8);
    int32_t index = src[pos + 2] > 88 ? 88 : src[pos + 2];  // an index past the table counts as its last
    out[produced++] = static_cast<int16_t>(predictor);
    const uint32_t start = pos + 4;
    // The last block may be short, so each nibble's byte is checked against the end of the source.
    for (uint32_t k = 0; k < (blockSize - 4) * 2 && produced < count && start + k / 2 < srcLen; ++k) {
      // The low nibble comes first.
      const uint8_t nibble = (k & 1) ? src[start + k / 2] >> 4 : src[start + k / 2] & 0x0F;
      const int32_t step = kImaSteps[index];
      // Bits 0 to 2 add a quarter, a half and the whole step to a fixed eighth, and bit 3 is the
      // sign. At index 8 the step is 16, so nibble 0xD gives -(2 + 4 + 16) = -22, and the index
      // rises by 4 to 12, where the step is 23.
      int32_t diff = step >> 3;
      if (nibble & 1) diff += step >> 2;
      if (nibble & 2) diff += step >> 1;
      if (nibble & 4) diff += step;
      predictor += (nibble & 8) ? -diff : diff;
      // The limited value is also the base of the next difference, so clamping only the output
      // would let the decoder drift.
      predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
      out[produced++] = static_cast<int16_t>(predictor);
      index += kImaIndexAdjust[nibble & 7];
      index = index < 0 ? 0 : index > 88 ? 88 : index;
    }
    pos += blockSize;
  }
  return true;
}

bool CSoundFile::ReadWav(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || !image.matches(0, "RIFF") || !image.matches(8, "WAVE") || !image.matches(12, "fmt "))
    return false;
  const WavHeader h = ReadFields(image, 0, kWavHeader);
  const uint64_t fmtLength = h.fmtLength;  // the sums with it below must not wrap
  const uint32_t fileChannels = h.channels, bits = h.bits, rate = h.rate;
  // Only whole-byte samples of 8 to 32 bits and one to four channels pass, so frameSize and rate
  // can be divided by below.
  if (size <= fmtLength + 28 || (h.tag != 1 && h.tag != 0xFFFE) || fileChannels == 0 || fileChannels > 4 || rate == 0 ||
      bits < 8 || bits > 32 || (bits & 7))
    return false;
  uint64_t chunk = 20 + fmtLength;
  // Steps over other chunks until the data chunk. The position has 64 bits, so a huge chunk length
  // ends the search instead of wrapping back.
  for (;;) {
    if (chunk + 8 >= size) return false;
    if (image.matches(chunk, "data")) break;
    chunk += 8ull + image.le32(chunk + 4);
  }

  type = TypeWav;
  songFlags |= SongLinearSlides;
  instrumentCount = 0;
  channelCount = 4;
  defaultTempo = 125;
  defaultSpeed = 8;
  for (uint32_t i = 0; i < 4; ++i) {
    channelSettings[i].pan = (i & 1) ? 256 : 0;
    channelSettings[i].volume = 64;
    channelSettings[i].flags = 0;
  }
  patterns[0] = AllocatePattern(64, 4);
  patterns[1] = AllocatePattern(64, 4);
  if (patterns[0] == nullptr || patterns[1] == nullptr) return true;
  patternRows[0] = patternRows[1] = 64;
  orders[0] = 0;
  orders[1] = OrderEnd;

  const uint32_t frameSize = bits * fileChannels / 8u;
  uint64_t dataLength = image.le32(chunk + 4);
  // A length past the end of the file is cut to what is there; the search above ensured that chunk
  // + 8 is below size, so the difference is positive.
  if (dataLength > size - 8 - chunk) dataLength = size - 8 - chunk;
  uint64_t frames = dataLength / frameSize;
  uint64_t ticks;
  if (frames > kMaxFrames) {
    frames = kMaxFrames;
    ticks = static_cast<uint64_t>(kMaxFrames) * kTicksPerSecond;
  } else if (frames == 0) {
    return true;
  } else {
    ticks = frames * kTicksPerSecond;
  }
  ticks /= rate;
  // The speed is the number of ticks per row that lets one 64-row pattern cover the sound. Ten
  // seconds are 500 ticks, (500 + 64) / 63 = 8, and 64 rows of 8 ticks last 512.
  uint64_t speed = (ticks + 64) / 63;
  if (speed < 4) speed = 4;
  // Too long for one pattern at speed 31: the empty pattern 1 is appended so that the sound rings
  // on, and the speed is worked out again for 128 rows. One minute is 3000 ticks, and 3128 >> 7
  // gives 24.
  if (speed > 31) {
    orders[1] = 1;
    orders[2] = OrderEnd;
    speed = (ticks + 128) >> 7;
    uint32_t order = 2;
    // Each further order adds 64 rows until the speed is 31 or less. Two minutes are 6000 ticks:
    // 192 rows give 32, 256 rows give 24. The bound on order leaves room for the end mark.
    for (uint64_t d = 192; speed > 31 && d < 16384 && order + 1 < MaxOrders; d += 64) {
      orders[order++] = 1;
      orders[order] = OrderEnd;
      speed = (ticks + d) / d;
    }
  }
  defaultSpeed = static_cast<uint32_t>(speed);

  _MODCOMMAND *row0 = patterns[0];
  row0[0].note = 61;
  row0[0].instrument = 1;
  row0[0].command = CmdSpeed;
  row0[0].param = static_cast<uint8_t>(speed);
  // A mono file keeps this second note, so sample 1 plays on two channels; with more channels the
  // loop below overwrites it.
  row0[1].note = 61;
  row0[1].instrument = 1;
  for (uint32_t i = 0; i < fileChannels; ++i) {
    row0[i].note = 61;
    row0[i].instrument = static_cast<uint8_t>(i + 1);
    if (i >= 2 && fileChannels >= 3) {
      row0[i].command = CmdS3mExtended;
      row0[i].param = 0x91;
    }
  }

  sampleCount = fileChannels;
  const uint8_t *pcm = data + chunk + 8;
  for (uint32_t i = 0; i < fileChannels; ++i) {
    _MODINSTRUMENT &s = samples[i + 1];
    const bool wide = bits > 15;
    s.length = static_cast<uint32_t>(frames);
    s.baseFrequency = rate;
    s.volume = 256;
    s.globalVolume = 64;
    s.flags = static_cast<uint16_t>(ChnHasPan | (wide ? uint32_t{Chn16Bit} : 0u));
    static const uint16_t kPans[4] = {0, 256, 128, 192};
    // Mono sits in the centre at 128. Two channels lie at 0 and 256, a third at 128, and four are
    // spread over 0, 256, 64 and 192.
    s.pan = fileChannels == 1 ? 128 : (i == 2 && fileChannels == 4) ? 64 : kPans[i];
    s.data = AllocateSample(static_cast<uint32_t>((wide ? 2 : 1) * frames + 8));
    if (s.data == nullptr) return true;
    if (wide) {
      int16_t *out = reinterpret_cast<int16_t *>(s.data);
      // Values are little-endian, so the two highest bytes come last: for 24 bits top is 1 and the
      // lowest byte is dropped.
      const uint32_t bytes = bits / 8u, top = bytes - 2;
      for (uint64_t n = 0; n < frames; ++n) {
        const uint8_t *v = pcm + top + i * bytes + n * frameSize;
        out[n] = static_cast<int16_t>(v[0] | v[1] << 8);
      }
      // The last frame is repeated past the end, within the 8 spare bytes allocated, so a read
      // just beyond the sound finds a steady value. An empty sound has returned earlier, so frames
      // - 1 is valid.
      out[frames] = out[frames + 1] = out[frames - 1];
    } else {
      // WAVE stores 8-bit samples unsigned: 128 becomes 0 and 0 becomes -128.
      for (uint64_t n = 0; n < frames; ++n) s.data[n] = static_cast<int8_t>(pcm[i + n * frameSize] - 128);
      s.data[frames] = s.data[frames + 1] = s.data[frames - 1];
    }
  }
  return true;
}
