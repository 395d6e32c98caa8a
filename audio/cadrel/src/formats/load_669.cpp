// 669 modules ("if" and the extended "JN"): 8 channels, per-pattern tempo and break rows, unsigned samples.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {
// Loads a 669 image into the song: settings, sample headers, orders, patterns and sample data.
// Read669 first checks the signature and counts, then adds up the bytes that the sample records,
// patterns and sample lengths claim, and refuses the image before the song is changed. The layout
// tables below describe fixed records for ReadFields, which returns each field widened to 32 bits.
// One position, pos, then runs from the first pattern to the last sample, so the patterns must be
// read before the sample data.
constexpr uint32_t kSampleRecords = 497;
// 64 rows of 8 cells at 3 bytes each: 64 * 8 * 3 = 1536.
constexpr uint32_t kPatternBytes = 1536;
using cadrel::Field;
using cadrel::FieldWidth;

struct Header669 {
  uint32_t samples, patterns, restart;
};
constexpr Field<Header669> kHeader669[] = {
    {110, FieldWidth::U8, &Header669::samples},
    {111, FieldWidth::U8, &Header669::patterns},
    {112, FieldWidth::U8, &Header669::restart},
};

// A sample record: the name (13 bytes), then these.
struct Sample669 {
  uint32_t length, loopStart, loopEnd;
};
constexpr Field<Sample669> kSample669[] = {
    {13, FieldWidth::Le32, &Sample669::length},
    {17, FieldWidth::Le32, &Sample669::loopStart},
    {21, FieldWidth::Le32, &Sample669::loopEnd},
};
// 13 name bytes plus three 32-bit fields: 13 + 12 = 25.
constexpr uint32_t kSampleRecord = 25;

}  // namespace

bool CSoundFile::Read669(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  // The size test also covers the raw table reads below: with at most 128 patterns the last break
  // row lies at 369 + 127 = 496.
  if (data == nullptr || size <= kSampleRecords || !(image.matches(0, "if") || image.matches(0, "JN"))) return false;
  const Header669 h = ReadFields(image, 0, kHeader669);
  const uint32_t samplesInFile = h.samples, patternCount = h.patterns, restart = h.restart;
  // The limits of 128 match the 128 orders copied later, so orders[restart] stays inside them.
  if (samplesInFile == 0 || samplesInFile > 64 || patternCount == 0 || patternCount > 128 || restart >= 128)
    return false;
  // Summed in 64 bits, because 64 lengths of 32 bits each would wrap a 32-bit total.
  uint64_t need = kSampleRecords + static_cast<uint64_t>(kSampleRecord) * samplesInFile +
                  static_cast<uint64_t>(kPatternBytes) * patternCount;
  for (uint32_t i = 0; i < samplesInFile; ++i)
    need += ReadFields(image, kSampleRecords + kSampleRecord * i, kSample669).length;
  if (need > size) return false;

  songFlags |= SongLinearSlides;
  type = Type669;
  minPeriod = 112;
  maxPeriod = 13696;
  defaultTempo = 125;
  defaultSpeed = 6;
  channelCount = 8;
  cadrel::CopyName(names[0], NameLength, data + 2, 16);
  songMessage = static_cast<char *>(calloc(109, 1));
  if (songMessage != nullptr) memcpy(songMessage, data + 2, 108);
  sampleCount = samplesInFile;
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const uint64_t r = kSampleRecords + kSampleRecord * (i - 1);
    _MODINSTRUMENT &s = samples[i];
    const Sample669 record = ReadFields(image, r, kSample669);
    s.length = record.length > 16000000 ? 16000000 : record.length;
    cadrel::CopyName(names[i], NameLength, data + r, 13);
    s.volume = 256;
    s.globalVolume = 64;
    s.pan = 128;
    const uint32_t loopStart = record.loopStart;
    uint32_t loopEnd = record.loopEnd;
    // An end past the sample is cut to its length when the loop starts inside, but drops the loop
    // when the start is 0.
    if (loopEnd > s.length) loopEnd = loopStart ? s.length : 0;
    // The start is widened before 4 is added, so a start near the 32-bit limit cannot wrap and
    // pass as a loop.
    if (static_cast<uint64_t>(loopStart) + 4 < loopEnd) {
      s.flags |= ChnLoop;
      s.loopStart = loopStart;
      s.loopEnd = loopEnd;
    }
  }
  memcpy(orders, data + 113, 128);
  restartPos = orders[restart] < patternCount ? restart : 0;
  for (uint32_t i = 0; i < 8; ++i) {
    channelSettings[i].pan = (i & 1) ? 48 : 208;
    channelSettings[i].volume = 64;
  }
  uint64_t pos = kSampleRecords + static_cast<uint64_t>(kSampleRecord) * samplesInFile;
  for (uint32_t p = 0; p < patternCount; ++p, pos += kPatternBytes) {
    _MODCOMMAND *cells = AllocatePattern(64, 8);
    if (cells == nullptr) break;
    patterns[p] = cells;
    patternRows[p] = 64;
    const uint8_t tempo = data[241 + p], breakRow = data[369 + p];
    for (uint32_t row = 0; row < 64; ++row) {
      _MODCOMMAND *line = cells + row * 8;
      // Every cell of the row gets the break first; a cell with an effect of its own overwrites it
      // below, and the others keep it. Row 63 needs none, as the pattern ends there.
      if (row != 63 && row == breakRow) {
        for (uint32_t c = 0; c < 8; ++c) line[c].command = CmdPatternBreak;
      }
      bool speedSet = false;
      for (uint32_t c = 0; c < 8; ++c) {
        const uint8_t *b = data + pos + row * 24 + c * 3;
        _MODCOMMAND &cell = line[c];
        // 0xFE carries a volume but no note, and 0xFF carries neither. Bytes 0x31 0x2F give note
        // 12 + 37 = 49, instrument (1 << 4 | 2) + 1 = 19 and volume 15 * 4 + 2 = 62.
        if (b[0] < 0xFE) {
          cell.note = static_cast<uint8_t>((b[0] >> 2) + 37);
          cell.instrument = static_cast<uint8_t>(((b[0] & 3) << 4 | b[1] >> 4) + 1);
        }
        if (b[0] != 0xFF) {
          cell.volumeCommand = VolSetVolume;
          cell.volume = static_cast<uint8_t>((b[1] & 0x0F) * 4 + 2);
        }
        if (b[2] == 0xFF) continue;
        const uint8_t effect = b[2] >> 4, value = b[2] & 0x0F;
        switch (effect) {
          case 0:
            cell.command = CmdPortamentoUp;
            cell.param = value;
            break;
          case 1:
            cell.command = CmdPortamentoDown;
            cell.param = value;
            break;
          case 2:
            cell.command = CmdTonePortamento;
            cell.param = value;
            break;
          case 3:
            cell.command = CmdModExtended;
            cell.param = 0x50 | value;
            break;
          case 4:
            cell.command = CmdVibrato;
            cell.param = 0x40 | value;
            break;
          case 5:
            if (value) {
              cell.command = CmdSpeed;
              cell.param = value + 2;
            }
            // A value of 0 sets no command, yet it still keeps the pattern's own tempo from being
            // added to row 0.
            speedSet = true;
            break;
          case 6:
            if (value <= 1) {
              cell.command = CmdPanningSlide;
              cell.param = value ? 0xEF : 0xFE;
            }
            break;
          default: break;
        }
      }
      if (row == 0 && !speedSet) {
        for (uint32_t c = 0; c < 8; ++c) {
          if (line[c].command != CmdNone) continue;
          line[c].command = CmdSpeed;
          line[c].param = static_cast<uint8_t>(tempo + 2);
          break;
        }
      }
    }
  }
  for (uint32_t i = 1; i <= sampleCount && pos < size; ++i) {
    _MODINSTRUMENT &s = samples[i];
    const uint32_t length = s.length;
    // A sample of 4 bytes or fewer is not read, but pos still moves past it.
    if (length > 4) ReadSample(&s, SampPcm8U, data + pos, static_cast<uint32_t>(size - pos));
    pos += length;
  }
  return true;
}
