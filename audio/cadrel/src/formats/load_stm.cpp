// STM (Scream Tracker 2) modules: 31 samples, 4-channel patterns of packed 4-byte cells, sample data at
// paragraph offsets.
#include <strings.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

// The pattern area begins where the 128 order bytes at 1040 end, so 1040 + 128 = 1168.
constexpr uint32_t kPatternStart = 1168;
// One pattern takes 64 rows of 4 channels at 4 bytes a cell, 1024 bytes.
constexpr uint32_t kPatternBytes = 1024;
// Indexed by the low nibble of a cell's third byte, so it needs all 16 entries; nibbles without an
// effect map to CmdNone.
constexpr uint8_t kStmCommands[16] = {CmdNone,
                                      CmdSpeed,
                                      CmdPositionJump,
                                      CmdPatternBreak,
                                      CmdVolumeSlide,
                                      CmdPortamentoDown,
                                      CmdPortamentoUp,
                                      CmdTonePortamento,
                                      CmdVibrato,
                                      CmdTremor,
                                      CmdArpeggio,
                                      CmdVibratoVolume,
                                      CmdTonePortaVolume,
                                      CmdNone,
                                      CmdNone,
                                      CmdNone};

using cadrel::Field;
using cadrel::FieldWidth;

struct StmHeader {
  uint32_t type, version, tempo, patterns, globalVolume;
};
constexpr Field<StmHeader> kStmHeader[] = {
    {28, FieldWidth::U8, &StmHeader::type},         {29, FieldWidth::U8, &StmHeader::version},
    {32, FieldWidth::U8, &StmHeader::tempo},        {33, FieldWidth::U8, &StmHeader::patterns},
    {34, FieldWidth::U8, &StmHeader::globalVolume},
};
// 31 records of 32 bytes from offset 48 end at 1040, where the orders start.
constexpr uint32_t kSampleRecords = 48, kSampleRecord = 32, kOrders = 1040;

// A sample record: the file name (12 bytes), then these; the data lies at paragraph offset.
struct StmSample {
  uint32_t paragraph, length, loopStart, loopEnd, volume, rate;
};
constexpr Field<StmSample> kStmSample[] = {
    {14, FieldWidth::Le16, &StmSample::paragraph}, {16, FieldWidth::Le16, &StmSample::length},
    {18, FieldWidth::Le16, &StmSample::loopStart}, {20, FieldWidth::Le16, &StmSample::loopEnd},
    {22, FieldWidth::U8, &StmSample::volume},      {24, FieldWidth::Le16, &StmSample::rate},
};

}  // namespace

bool CSoundFile::ReadSTM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  // At least 1168 bytes must be there, which covers the header, the sample records and the orders,
  // so the direct reads from data below stay inside the image.
  if (data == nullptr || size <= 1167) return false;
  if (strncasecmp(reinterpret_cast<const char *>(data + 20), "!SCREAM!", 8) != 0 &&
      strncasecmp(reinterpret_cast<const char *>(data + 20), "BMOD2STM", 8) != 0)
    return false;
  const StmHeader h = ReadFields(image, 0, kStmHeader);
  if (h.type != 0x1A || h.version != 2) return false;
  type = TypeStm;
  sampleCount = 31;
  channelCount = 4;
  instrumentCount = 0;
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  defaultTempo = 125;
  // The speed is the high nibble, so 0x60 gives 6; a zero nibble becomes 1.
  defaultSpeed = h.tempo >> 4 ? h.tempo >> 4 : 1;
  // The file's volumes run to 64 and the song's to 256, hence the factor 4 and the cap.
  defaultGlobalVolume = h.globalVolume * 4u > 256 ? 256 : h.globalVolume * 4u;
  cadrel::CopyName(names[0], NameLength, data, 20);
  uint32_t offsets[32] = {};
  for (uint32_t i = 1; i <= 31; ++i) {
    const uint64_t r = kSampleRecords + static_cast<uint64_t>(kSampleRecord) * (i - 1);
    const StmSample record = ReadFields(image, r, kStmSample);
    _MODINSTRUMENT &s = samples[i];
    cadrel::CopyName(names[i], NameLength, data + r, 12);
    cadrel::CopyName(s.name, sizeof(s.name), data + r, 13);
    // A paragraph is 16 bytes; the largest 16-bit value gives 1048560, so the product cannot
    // overflow.
    offsets[i] = record.paragraph * 16u;
    s.length = record.length;
    const uint32_t volume = record.volume;
    // A length of zero makes the data loop at the end pass over the sample.
    if (s.length < 4 || volume == 0) s.length = 0;
    s.loopStart = record.loopStart;
    s.loopEnd = record.loopEnd;
    // A loop end of 0xFFFF means that the sample has no loop.
    if (s.loopEnd > s.loopStart && s.loopEnd != 0xFFFF) s.flags |= ChnLoop;
    s.volume = static_cast<uint16_t>(volume * 4 > 256 ? 256 : volume * 4);
    s.baseFrequency = record.rate;
    s.globalVolume = 64;
  }
  image.copy(orders, kOrders, 128);
  for (uint8_t &o : orders) {
    if (o > 98) o = OrderEnd;
  }
  static const uint32_t kPans[4] = {192, 64, 192, 64};
  for (uint32_t i = 0; i < 4; ++i) {
    channelSettings[i].pan = kPans[i];
    channelSettings[i].volume = 64;
    channelSettings[i].flags = 0;
  }

  const uint32_t patternCount = h.patterns;
  uint64_t pos = kPatternStart;
  // The song's fields are already set here, so a file cut short still counts as loaded, with the
  // patterns read so far.
  if (patternCount != 0 && size < kPatternStart + kPatternBytes) return true;
  for (uint32_t p = 0; p < patternCount && p < MaxPatterns; ++p) {
    if (pos + kPatternBytes > size) return true;
    patternRows[p] = 64;
    _MODCOMMAND *cells = AllocatePattern(64, 4);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    const uint8_t *in = data + pos;
    for (uint32_t i = 0; i < 256; ++i, in += 4) {
      _MODCOMMAND &c = cells[i];
      // The upper five bits hold the instrument and the lower three belong to the volume.
      if (in[1] >> 3) c.instrument = in[1] >> 3;
      if (in[0] <= 0xFB) {
        // Octave in the high nibble, semitone in the low one: 0x42 gives 4 * 12 + 2 + 37 = 87.
        c.note = static_cast<uint8_t>((in[0] >> 4) * 12 + (in[0] & 0x0F) + 37);
      } else if (in[0] == 0xFC || in[0] == 0xFE) {
        c.note = NoteValueCut;
      }
      // The volume is split: its low three bits lie in byte 1, the rest in the high nibble of byte
      // 2. Nibble 5 and low bits 3 give 40 + 3 = 43. A sum above 64 means that the cell sets no
      // volume.
      const uint32_t volume = (in[1] & 7) + ((in[2] & 0xF0) >> 1);
      if (volume <= 64) {
        c.volumeCommand = VolSetVolume;
        c.volume = static_cast<uint8_t>(volume);
      }
      c.command = kStmCommands[in[2] & 0x0F];
      c.param = c.command == CmdNone ? 0 : in[3];
      // As in the header, the speed is the high nibble of the parameter.
      if (c.command == CmdSpeed) c.param = in[3] >> 4;
      // The row is stored in decimal digits, so 0x32 means row 32 and not 50.
      if (c.command == CmdPatternBreak) c.param = static_cast<uint8_t>((in[3] >> 4) * 10 + (in[3] & 0x0F));
    }
    pos += kPatternBytes;
  }

  for (uint32_t i = 1; i <= 31; ++i) {
    // Sample data starts on a 16-byte boundary, so the fallback position is rounded up before each
    // sample.
    pos = (pos + 15) & ~uint64_t(15);
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0) continue;
    // The record's own offset counts only if it lies past the header area and the whole sample
    // fits; otherwise the data is taken to follow the previous sample.
    if (offsets[i] >= kPatternStart && static_cast<uint64_t>(offsets[i]) + s.length <= size) pos = offsets[i];
    if (pos < size) pos += ReadSample(&s, SampPcm8S, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}
