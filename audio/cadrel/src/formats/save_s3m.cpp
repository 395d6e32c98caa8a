// The S3M writer: header, orders and parapointers, packed patterns, sample headers and data, every block on a
// 16-byte boundary. The parapointers and sample headers are written last, once their offsets are known.
#include <string.h>

#include "cadrel_song.h"
#include "module_layouts.h"
#include "save_file.h"
#include "suite/byte_order.h"

using namespace cadrel::s3m_layout;

namespace {

// Writes a song as an S3M module, in which blocks are found by parapointers, that is file offsets
// divided by 16. SaveS3M reserves the pointer table and the sample headers, then writes the
// patterns from PackPattern and the sample data while noting where each begins, and finally seeks
// back to fill both areas. SourceSample reduces an instrument to the one sample that an S3M slot
// can hold.
constexpr uint32_t kS3mChannels = 32;
constexpr uint32_t kMaxS3mInstruments = 99;
constexpr uint32_t kMaxPackedPattern = 5100;
constexpr uint8_t kS3MFiller = 0x80;
constexpr uint8_t kNoNote = 255;

// Octave in the high four bits, semitone in the low four: note 61 gives 48, so 0x40. Notes 1 to 12
// lie below the range and become the lowest note, and everything from NoteValueCut up becomes a
// cut.
uint8_t NoteByte(uint8_t note) {
  if (note == 0) return kNoNote;
  if (note >= NoteValueCut) return NoteValueCut;
  if (note <= 12) return 0;
  const uint32_t n = note - 13u;
  return static_cast<uint8_t>((n / 12) << 4 | n % 12);
}

// Packs the pattern's rows into out; returns the bytes used.
uint32_t PackPattern(const CSoundFile &song, uint32_t p, uint8_t *out) {
  const _MODCOMMAND *cells = song.patterns[p];
  const uint32_t rows = song.patternRows[p] < kRows ? song.patternRows[p] : kRows;
  const uint32_t channels = song.channelCount < kS3mChannels ? song.channelCount : kS3mChannels;
  uint32_t n = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t ch = 0; ch < channels; ++ch) {
      const _MODCOMMAND &c = cells[r * song.channelCount + ch];
      uint8_t b = static_cast<uint8_t>(ch), volume = 0;
      uint32_t command = c.command, param = c.param;
      if (c.note != 0 || c.instrument != 0) b |= 0x20;
      // A volume effect moves to the volume column, which frees the effect slot and takes
      // precedence over the cell's own volume command.
      if (command == CmdVolume) {
        volume = static_cast<uint8_t>(param > 64 ? 64 : param);
        command = CmdNone;
        b |= 0x40;
      } else if (c.volumeCommand == VolSetVolume) {
        volume = c.volume;
        b |= 0x40;
      } else if (c.volumeCommand == VolSetPan) {
        // Pan shares the column with volume, placed from 128 up: pan 64 is written as 192.
        volume = static_cast<uint8_t>(c.volume + 128);
        b |= 0x40;
      }
      if (command != CmdNone && song.S3MSaveConvert(&command, &param, false) != 0) b |= 0x80;
      // The low five bits are the channel; with none of the upper three set, the cell is blank and
      // takes no space.
      if (!(b & 0xE0)) continue;
      out[n++] = b;
      if (b & 0x20) {
        // Note and instrument go as a pair, so an instrument alone is preceded by the no-note byte
        // 255.
        out[n++] = NoteByte(c.note);
        out[n++] = c.instrument;
      }
      if (b & 0x40) out[n++] = volume;
      if (b & 0x80) {
        out[n++] = static_cast<uint8_t>(command);
        out[n++] = static_cast<uint8_t>(param);
      }
      // Leaves the channel loop only; the row is still ended, and the test after it stops the
      // pattern. A cell adds at most 6 bytes, so n reaches 5106 at most, 5107 with the row end,
      // within the caller's 5116.
      if (n > kMaxPackedPattern) break;
    }
    out[n++] = 0;
    if (n > kMaxPackedPattern) break;
  }
  return n;
}

// The sample S3M instrument i stands for.
const _MODINSTRUMENT &SourceSample(const CSoundFile &song, uint32_t i) {
  // Without instruments i is a sample number. Otherwise the first valid sample on the keyboard
  // stands for the instrument, and sample 0 when there is none, so the caller still has to check
  // for data.
  if (song.instrumentCount == 0) return song.samples[i];
  const _INSTRUMENTHEADER *ins = i < MaxInstruments ? song.instruments[i] : nullptr;
  if (ins != nullptr) {
    for (uint8_t s : ins->keyboard) {
      if (s >= 1 && s < MaxSamples) return song.samples[s];
    }
  }
  return song.samples[0];
}

}  // namespace

bool CSoundFile::SaveS3M(const char *path, uint32_t packing) {
  if (path == nullptr || channelCount == 0) return false;
  cadrel::SaveFile out(path);
  if (out.file() == nullptr) return false;

  // Orders go in groups of 16; a song of more than 240 orders keeps them all.
  uint32_t orderCount = (GetNumPatterns() + 15) & ~15u;
  // The rounding turns 17 orders into 32, and an empty list still gets one group.
  if (orderCount == 0) orderCount = 16;
  if (orderCount > MaxOrders) orderCount = MaxOrders;
  uint32_t instrumentTotal = instrumentCount != 0 ? instrumentCount : sampleCount;
  if (instrumentTotal > kMaxS3mInstruments) instrumentTotal = kMaxS3mInstruments;
  uint32_t patternTotal = 0;
  while (patternTotal < MaxPatterns && patterns[patternTotal] != nullptr) ++patternTotal;
  // The count so far stops at the first gap; orders that name later patterns extend it, so that
  // their pointers exist.
  for (uint8_t o : orders) {
    if (o < MaxPatterns && o + 1u > patternTotal) patternTotal = o + 1u;
  }

  uint8_t h[kHeaderSize] = {};
  cadrel::PutText(h, names[0], 27);
  h[28] = 0x1A;
  h[29] = 16;
  suite::store_le16(h + 32, static_cast<uint16_t>(orderCount));
  suite::store_le16(h + 34, static_cast<uint16_t>(instrumentTotal));
  suite::store_le16(h + 36, static_cast<uint16_t>(patternTotal));
  uint16_t flags = 0;
  if (songFlags & SongFastVolumeSlides) flags |= 0x40;
  if (maxPeriod < 20000 || (songFlags & SongAmigaLimits)) flags |= 0x10;
  suite::store_le16(h + 38, flags);
  suite::store_le16(h + 40, 0x1320);
  suite::store_le16(h + 42, 2);
  memcpy(h + 44, "SCRM", 4);
  h[48] = static_cast<uint8_t>(defaultGlobalVolume >> 2);
  h[49] = static_cast<uint8_t>(defaultSpeed);
  h[50] = static_cast<uint8_t>(defaultTempo);
  // Raises low values to 0x20 and sets the top bit, which selects stereo.
  h[51] = static_cast<uint8_t>((songPreAmp < 0x20 ? 0x20 : songPreAmp) | 0x80);
  // Tells readers that the pan bytes after the pointer table are present.
  h[53] = 252;
  for (uint32_t i = 0; i < kS3mChannels; ++i) {
    const uint32_t low = i & 0x0F;
    // Even channels take the left slots 0 to 7 and odd ones the right slots 8 to 15: channel 3
    // becomes 9. 0xFF marks a channel as unused.
    h[64 + i] = i < channelCount ? static_cast<uint8_t>((i & 0x10) | ((i & 1) ? 8 + (low >> 1) : low >> 1)) : 0xFF;
  }
  out.bytes(h, sizeof h);
  out.bytes(orders, orderCount);
  const uint32_t pointerTable = out.tell();
  out.fill(0, 2 * (instrumentTotal + patternTotal));
  for (uint32_t i = 0; i < kS3mChannels; ++i) {
    const uint32_t pan = channelSettings[i].pan >> 4;
    // Pan 256 shifts to 16, which would spill out of the low four bits, hence the limit of 15. Bit
    // 0x20 marks the value as set.
    out.u8(static_cast<uint8_t>(0x20 | (pan > 15 ? 15 : pan)));
  }
  out.align(16, kS3MFiller);
  const uint32_t sampleHeaders = out.tell();
  out.fill(0, kSampleHeaderSize * instrumentTotal);

  // Instrument pointers come first and pattern pointers after them, in the order of the table.
  uint16_t pointers[kMaxS3mInstruments + MaxPatterns] = {};
  uint8_t packed[kMaxPackedPattern + 16];
  for (uint32_t p = 0; p < patternTotal; ++p) {
    // Exact because the preceding block was padded to 16 bytes: offset 0x1230 is stored as 0x123.
    pointers[instrumentTotal + p] = static_cast<uint16_t>(out.tell() >> 4);
    uint32_t length = 62;
    if (patterns[p] != nullptr) {
      length = PackPattern(*this, p, packed);
    } else {
      // A gap is filled with zero bytes, each of which ends a row with nothing in it.
      memset(packed, 0, length);
    }
    out.le16(static_cast<uint16_t>(length));
    out.bytes(packed, length);
    out.align(16, 0);
  }

  // Kept in memory because each header needs the position of its data, which follows all the
  // patterns.
  uint8_t headers[kMaxS3mInstruments][kSampleHeaderSize] = {};
  for (uint32_t i = 1; i <= instrumentTotal; ++i) {
    const _MODINSTRUMENT &s = SourceSample(*this, i);
    uint8_t *sh = headers[i - 1];
    cadrel::PutText(sh + 1, s.name, 12);
    cadrel::PutText(sh + 48, names[i], 27);
    memcpy(sh + 76, "SCRS", 4);
    // A slot without data keeps type 0 but still carries its names.
    if (s.data == nullptr || s.length == 0) continue;
    sh[0] = 1;
    suite::store_le32(sh + 16, s.length);
    suite::store_le32(sh + 20, s.loopStart);
    suite::store_le32(sh + 24, s.loopEnd);
    sh[28] = static_cast<uint8_t>(s.volume >> 2);
    uint8_t sampleFlags = (s.flags & ChnLoop) ? 1 : 0;
    suite::store_le32(sh + 32,
                      s.baseFrequency != 0 ? s.baseFrequency : TransposeToFrequency(s.relativeTone, s.fineTune));
    uint32_t code = SampPcm8U;
    // With packing on, the 16-bit and stereo bits stay clear to match the chosen code.
    if (packing != 0) {
      if (!(s.flags & (Chn16Bit | ChnStereo)) && CanPackSample(s.data, s.length, packing, nullptr)) {
        sh[30] = 4;
        code = SampAdpcm4;
      }
    } else {
      if (s.flags & Chn16Bit) {
        sampleFlags |= 4;
        code = SampPcm16U;
      }
      if (s.flags & ChnStereo) {
        sampleFlags |= 2;
        code = (s.flags & Chn16Bit) ? SampStereo16U : SampStereo8U;
      }
    }
    sh[31] = sampleFlags;
    const uint32_t pointer = out.tell() >> 4;
    // This pointer has 24 bits, high byte first and then the low word: offset 0x123450 gives
    // 0x12345, stored as 0x01 and 0x2345.
    sh[13] = static_cast<uint8_t>(pointer >> 16);
    suite::store_le16(sh + 14, static_cast<uint16_t>(pointer));
    WriteSample(out.file(), &s, code, 0);
    out.align(16, kS3MFiller);
  }
  for (uint32_t i = 0; i < instrumentTotal; ++i)
    pointers[i] = static_cast<uint16_t>((sampleHeaders + kSampleHeaderSize * i) >> 4);

  out.seek(pointerTable);
  for (uint32_t i = 0; i < instrumentTotal + patternTotal; ++i) out.le16(pointers[i]);
  out.seek(sampleHeaders);
  out.bytes(headers, kSampleHeaderSize * instrumentTotal);
  return true;
}
