// OKT (Oktalyzer) modules: big-endian chunks; up to 128 channels are stored, of which the first 64 play.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

// The model command for an Oktalyzer effect, or CmdNone.
void OktEffect(_MODCOMMAND &c, uint8_t effect, uint8_t p) {
  c.param = p;
  switch (effect) {
    case 1:
    case 17:
    case 30: c.command = p ? CmdPortamentoUp : CmdNone; break;
    case 2:
    case 13:
    case 21: c.command = p ? CmdPortamentoDown : CmdNone; break;
    case 10:
    case 11:
    case 12: c.command = CmdArpeggio; break;
    case 15:
      c.command = CmdModExtended;
      c.param = p & 0x0F;
      break;
    case 25: c.command = CmdPositionJump; break;
    case 28: c.command = CmdSpeed; break;
    // The parameter's range picks the meaning: up to 0x40 it sets the volume, then come four bands
    // of 16 values. 0x45 gives a slide of 0x05, 0x53 gives 0x30, 0x65 gives 0xB5 and 0x75 gives
    // 0xA5. The last value of a band has a zero low nibble and takes the largest amount, so 0x50
    // gives 0x0F.
    case 31:
      if (p <= 0x40) {
        c.command = CmdVolume;
      } else if (p <= 0x50) {
        c.command = CmdVolumeSlide;
        c.param = (p & 0x0F) ? (p & 0x0F) : 0x0F;
      } else if (p <= 0x60) {
        c.command = CmdVolumeSlide;
        c.param = (p << 4) & 0xFF ? (p << 4) & 0xFF : 0xF0;
      } else if (p <= 0x70) {
        c.command = CmdModExtended;
        c.param = (p & 0x0F) ? 0xB0 + (p & 0x0F) : 0xBF;
      } else if (p <= 0x80) {
        c.command = CmdModExtended;
        c.param = (p & 0x0F) ? 0xA0 + (p & 0x0F) : 0xAF;
      } else {
        c.command = CmdNone;
      }
      break;
    default: c.command = CmdNone; break;
  }
  // Effects dropped above must not leave their parameter behind in the cell.
  if (c.command == CmdNone) c.param = 0;
}

constexpr uint32_t kMaxOktChannels = 128;

using cadrel::Field;
using cadrel::FieldWidth;

// A sample record of the SAMP chunk (32 bytes, the name first): lengths in bytes, the loop in words.
struct OktSample {
  uint32_t length, loopStart, loopLength, volume;
};
constexpr Field<OktSample> kOktSample[] = {
    {20, FieldWidth::Be32, &OktSample::length},
    {24, FieldWidth::Be16, &OktSample::loopStart},
    {26, FieldWidth::Be16, &OktSample::loopLength},
    {29, FieldWidth::U8, &OktSample::volume},
};

}  // namespace

bool CSoundFile::ReadOKT(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 1023 || !image.matches(0, "OKTASONGCMOD") || image.be32(12) != 8) return false;
  if (data[16] || data[18] || data[20] || data[22] || !image.matches(24, "SAMP")) return false;
  // Four base channels, plus what the low bytes of the four 16-bit flags add: 1, 1, 0, 0 gives 6.
  // rowWidth remains the stride of the stored rows, while channelCount, which may be smaller, is
  // the stride of the song's cells.
  uint32_t rowWidth = 4u + data[17] + data[19] + data[21] + data[23];
  if (rowWidth > kMaxOktChannels) rowWidth = kMaxOktChannels;
  type = TypeOkt;
  channelCount = rowWidth > MaxPatternChannels ? MaxPatternChannels : rowWidth;
  const uint32_t records = image.be32(28) / 32;
  sampleCount = records > MaxSamples - 1 ? MaxSamples - 1 : records;
  for (uint32_t i = 1; i <= records; ++i) {
    const uint64_t r = 32 + 32ull * (i - 1);
    // A file cut off inside the records still loads with what was read so far; the same holds for
    // the early returns below.
    if (r >= size) return true;
    if (i > sampleCount) continue;
    const OktSample record = ReadFields(image, r, kOktSample);
    _MODINSTRUMENT &s = samples[i];
    cadrel::CopyName(names[i], NameLength, data + r, image.left(r) < 20 ? image.left(r) : 20);
    s.length = record.length & ~1u;
    s.loopStart = record.loopStart;
    s.loopEnd = s.loopStart + record.loopLength;
    s.volume = static_cast<uint16_t>(record.volume * 4);
    s.baseFrequency = 8363;
    s.globalVolume = 64;
    s.flags = 0;
    if (s.loopEnd > s.loopStart + 2) s.flags |= ChnLoop;
  }
  // Uses the stored record count, not the clipped sampleCount, or the next chunk would be looked
  // for too early.
  uint64_t pos = 32 + 32ull * records;
  uint32_t orderCount = 0;
  // Steps over the 8-byte chunk header and the data: a chunk at 1000 with length 2 moves pos to
  // 1010. pos is 64-bit, so a huge length runs past the end and does not wrap.
  auto next = [&]() {
    pos += 8ull + image.be32(pos + 4);
    return pos < size;
  };
  if (image.matches(pos, "SPEE")) {
    defaultSpeed = image.u8(pos + 9);
    if (!next()) return true;
  }
  if (image.matches(pos, "SLEN") && !next()) return true;
  if (image.matches(pos, "PLEN")) {
    orderCount = image.u8(pos + 9);
    if (!next()) return true;
  }
  if (image.matches(pos, "PATT")) {
    // The order bytes are the chunk's data.
    image.copy(orders, pos + 8, orderCount);
    // Trailing zero entries become end marks, entry 0 excepted: 0, 1, 2, 0, 0 plays as 0, 1, 2.
    for (uint32_t i = orderCount; i-- > 1 && orders[i] == 0;) orders[i] = OrderEnd;
    if (!next()) return true;
  }
  for (uint32_t k = 0; image.left(pos) > 10 && image.matches(pos, "PBOD"); ++k) {
    const uint64_t chunk = pos;
    // Moves on before the body is read so that the continue below cannot loop on the same chunk;
    // the loop condition then tests the new position.
    next();
    if (k >= MaxPatterns) continue;
    uint32_t rows = image.u8(chunk + 9);
    if (rows == 0) rows = 64;
    _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
    if (cells == nullptr) return true;
    patterns[k] = cells;
    patternRows[k] = static_cast<uint16_t>(rows);
    uint64_t q = chunk + 10;
    for (uint32_t i = 0; i < rows * rowWidth && image.has(q, 4); ++i, q += 4) {
      const uint32_t channel = i % rowWidth;
      if (channel >= channelCount) continue;  // stored, but past the song's channels
      _MODCOMMAND &c = cells[(i / rowWidth) * channelCount + channel];
      // Without a note the instrument byte is ignored too. Stored instruments count from 0 and the
      // song's from 1.
      if (data[q]) {
        c.note = static_cast<uint8_t>(data[q] + 48);
        c.instrument = static_cast<uint8_t>(data[q + 1] + 1);
      }
      OktEffect(c, data[q + 2], data[q + 3]);
    }
  }
  for (uint32_t i = 1; image.left(pos) > 10 && image.matches(pos, "SBOD"); ++i) {
    const uint64_t chunk = pos;
    next();
    // Bodies pair with records by their order, and those past sampleCount are stepped over.
    if (i <= sampleCount) {
      ReadSample(&samples[i], SampPcm8S, data + chunk + 8, static_cast<uint32_t>(size - chunk - 8));
    }
  }
  return true;
}
