// S3M modules, and the letter-effect converters S3M and IT share.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"

using cadrel::Image;
using namespace cadrel::s3m_layout;

namespace {

// Sizes the per-sample arrays and the pointer list, so ReadS3M must clamp its sample count to this
// before filling either.
constexpr uint32_t kMaxS3mSamples = 239;
constexpr uint32_t kPanTableFlag = 252;
constexpr uint32_t kMaxLength = 16000000;

// Letters A..Z to model commands.
constexpr uint8_t kLetterCommands[27] = {
    CmdNone,           CmdSpeed,         CmdPositionJump,    CmdPatternBreak,      CmdVolumeSlide,
    CmdPortamentoDown, CmdPortamentoUp,  CmdTonePortamento,  CmdVibrato,           CmdTremor,
    CmdArpeggio,       CmdVibratoVolume, CmdTonePortaVolume, CmdChannelVolume,     CmdChannelVolumeSlide,
    CmdOffset,         CmdPanningSlide,  CmdRetrigger,       CmdTremolo,           CmdS3mExtended,
    CmdTempo,          CmdFineVibrato,   CmdGlobalVolume,    CmdGlobalVolumeSlide, CmdPanning,
    CmdPanbrello,      CmdMidiMacro,
};

// Numbers the letters from 1, so 'A' is 1 and 'Z' is 26, matching the indices of kLetterCommands
// and leaving 0 for no effect.
constexpr uint32_t Letter(char c) { return static_cast<uint32_t>(c - 'A' + 1); }

}  // namespace

// Rewrites the cell in place, from a letter number to a model command, so it must run once per
// cell: a second pass would take the command for a letter. Numbers above 26 become CmdNone.
void CSoundFile::S3MConvert(_MODCOMMAND *cell, bool it) const {
  const uint8_t letter = cell->command;
  cell->command = letter <= 26 ? kLetterCommands[letter] : static_cast<uint8_t>(CmdNone);
  // S3M stores the break row as two decimal digits in nibbles, so 0x32 means row 32. IT stores the
  // plain number, which is kept.
  if (letter == Letter('C') && !it) cell->param = static_cast<uint8_t>((cell->param >> 4) * 10 + (cell->param & 0x0F));
}

// Goes the other way from S3MConvert, for writing S3M or, with it set, IT. Both arguments are
// replaced and the letter number is also returned. The result depends on the song's type as well,
// since some parameters have different ranges in different formats.
uint32_t CSoundFile::S3MSaveConvert(uint32_t *command, uint32_t *param, bool it) const {
  uint32_t p = *param, letter = 0;
  const bool exactItOrXm = type == TypeIt || type == TypeXm;
  switch (*command) {
    case CmdArpeggio: letter = Letter('J'); break;
    case CmdPortamentoUp:
    case CmdPortamentoDown:
      letter = *command == CmdPortamentoUp ? Letter('F') : Letter('E');
      // From 0xE0 up, S3M and IT read E and F parameters as fine slides. MOD and XM mean ordinary
      // fast slides there, so these stop at 0xDF.
      if (p >= 0xE0 && (type & (TypeMod | TypeXm))) p = 0xDF;
      break;
    case CmdTonePortamento: letter = Letter('G'); break;
    case CmdVibrato: letter = Letter('H'); break;
    case CmdTonePortaVolume: letter = Letter('L'); break;
    case CmdVibratoVolume: letter = Letter('K'); break;
    case CmdTremolo: letter = Letter('R'); break;
    case CmdPanning:
      letter = Letter('X');
      // Songs of types other than IT and XM pan from 0 to 0x80, which is doubled for IT: 0x40
      // becomes 0x80, and 0x80 is held at 0xFF. The special value 0xA4 becomes S91, surround, and
      // must be tested before the range check that drops everything else above 0x80.
      if (it && !exactItOrXm) {
        if (p == 0xA4) {
          letter = Letter('S');
          p = 0x91;
        } else if (p > 0x80) {
          letter = 0;
        } else {
          p = p * 2 > 0xFF ? 0xFF : p * 2;
        }
      } else if (!it && exactItOrXm) {
        p >>= 1;
      }
      break;
    case CmdOffset: letter = Letter('O'); break;
    case CmdVolumeSlide: letter = Letter('D'); break;
    case CmdPositionJump: letter = Letter('B'); break;
    case CmdPatternBreak:
      letter = Letter('C');
      // Packs the row back into decimal nibbles, the inverse of the step in S3MConvert: row 32
      // becomes 0x32.
      if (!it) p = ((p / 10) << 4) + p % 10;
      break;
    case CmdRetrigger: letter = Letter('Q'); break;
    case CmdSpeed: letter = Letter('A'); break;
    case CmdTempo: letter = Letter('T'); break;
    case CmdTremor: letter = Letter('I'); break;
    // The high nibble selects the MOD sub-effect and x is its value. Each is moved to the letter
    // with the same meaning, for instance 0x13, a fine slide up, becomes FF3.
    case CmdModExtended: {
      const uint32_t x = p & 0x0F;
      switch (p >> 4) {
        case 0x0: letter = 0; break;
        case 0x1:
          letter = Letter('F');
          p = 0xF0 + x;
          break;
        case 0x2:
          letter = Letter('E');
          p = 0xF0 + x;
          break;
        case 0x3:
          letter = Letter('S');
          p = 0x10 + x;
          break;
        case 0x4:
          letter = Letter('S');
          p = 0x30 + x;
          break;
        case 0x5:
          letter = Letter('S');
          p = 0x20 + x;
          break;
        case 0x6:
          letter = Letter('S');
          p = 0xB0 + x;
          break;
        case 0x7:
          letter = Letter('S');
          p = 0x40 + x;
          break;
        case 0x9:
          letter = Letter('Q');
          p = x;
          break;
        // Fine volume slides put x in the nibble for their direction and F in the other, so 0xA3
        // becomes D3F and 0xB3 becomes DF3. With x zero the effect is dropped, as D0F and DF0
        // would be slides of another kind.
        case 0xA:
          letter = x ? Letter('D') : 0;
          p = (x << 4) + 0x0F;
          break;
        case 0xB:
          letter = x ? Letter('D') : 0;
          p = 0xF0 + x;
          break;
        // The remaining sub-effects keep their parameter under S, so 0xC3 is written as SC3.
        default: letter = Letter('S'); break;
      }
      break;
    }
    case CmdS3mExtended: letter = Letter('S'); break;
    case CmdChannelVolume: letter = Letter('M'); break;
    case CmdChannelVolumeSlide: letter = Letter('N'); break;
    case CmdGlobalVolume: letter = Letter('V'); break;
    case CmdGlobalVolumeSlide: letter = Letter('W'); break;
    case CmdFineVibrato: letter = Letter('U'); break;
    case CmdPanbrello: letter = Letter('Y'); break;
    // Extra fine slides use the 0xE0 range of E and F, so 0x13 becomes FE3. Without a value, or
    // with a high nibble not listed, the letter stays 0 and the effect is dropped.
    case CmdExtraFinePorta: {
      const uint32_t x = p & 0x0F;
      if (x == 0) break;
      switch (p >> 4) {
        case 0x1:
          letter = Letter('F');
          p = 0xE0 + x;
          break;
        case 0x2:
          letter = Letter('E');
          p = 0xE0 + x;
          break;
        case 0x9: letter = Letter('S'); break;
        default: break;
      }
      break;
    }
    case CmdPanningSlide: letter = Letter('P'); break;
    case CmdMidiMacro: letter = Letter('Z'); break;
    default: break;
  }
  // A dropped effect must not leave a stray parameter behind.
  if (letter == 0) p = 0;
  *command = letter;
  *param = p;
  return letter;
}

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

struct S3mHeader {
  uint32_t orderCount, samples, patterns, flags, version, sampleFormat, globalVolume, speed, tempo, masterVolume;
  uint32_t panTable;
};
constexpr Field<S3mHeader> kS3mHeader[] = {
    {32, FieldWidth::Le16, &S3mHeader::orderCount}, {34, FieldWidth::Le16, &S3mHeader::samples},
    {36, FieldWidth::Le16, &S3mHeader::patterns},   {38, FieldWidth::Le16, &S3mHeader::flags},
    {40, FieldWidth::Le16, &S3mHeader::version},    {42, FieldWidth::Le16, &S3mHeader::sampleFormat},
    {48, FieldWidth::U8, &S3mHeader::globalVolume}, {49, FieldWidth::U8, &S3mHeader::speed},
    {50, FieldWidth::U8, &S3mHeader::tempo},        {51, FieldWidth::U8, &S3mHeader::masterVolume},
    {53, FieldWidth::U8, &S3mHeader::panTable},
};
constexpr uint32_t kChannelSettings = 64;

// A sample header: the file name at 1 (12 bytes), the sample name at 48 (28), "SCRS" at 76.
struct S3mSample {
  uint32_t type, pointerHigh, pointerLow, length, loopStart, loopEnd, volume, packing, flags, rate;
};
constexpr Field<S3mSample> kS3mSample[] = {
    {0, FieldWidth::U8, &S3mSample::type},          {13, FieldWidth::U8, &S3mSample::pointerHigh},
    {14, FieldWidth::Le16, &S3mSample::pointerLow}, {16, FieldWidth::Le32, &S3mSample::length},
    {20, FieldWidth::Le32, &S3mSample::loopStart},  {24, FieldWidth::Le32, &S3mSample::loopEnd},
    {28, FieldWidth::U8, &S3mSample::volume},       {30, FieldWidth::U8, &S3mSample::packing},
    {31, FieldWidth::U8, &S3mSample::flags},        {32, FieldWidth::Le32, &S3mSample::rate},
};

// What the sample headers leave for the sample data: packing, flags and where the data lies.
struct S3mSampleData {
  uint8_t packing[kMaxS3mSamples + 1] = {}, flags[kMaxS3mSamples + 1] = {};
  uint64_t offset[kMaxS3mSamples + 1] = {};
};

// Brings the header's values into the player's ranges. A speed of 0 becomes 6, and the 0 to 64
// global volume is scaled by 4, so 48 gives 192, while 0 or anything above 64 counts as full, 256.
void SetSong(CSoundFile &song, const S3mHeader &h) {
  song.defaultSpeed = h.speed == 0 ? 6 : h.speed > 31 ? 31 : h.speed;
  song.defaultTempo = h.tempo < 40 ? 40 : h.tempo > 240 ? 240 : h.tempo;
  song.defaultGlobalVolume = (h.globalVolume == 0 || h.globalVolume > 64) ? 256 : h.globalVolume * 4u;
  song.songPreAmp = h.masterVolume & 0x7F;
}

// The channel settings: 0xFF is an unused channel, bit 3 a right one; the last used one sets the count.
void ReadChannels(CSoundFile &song, const Image &image) {
  song.channelCount = 4;
  for (uint32_t i = 0; i < 32; ++i) {
    ChannelSettings &c = song.channelSettings[i];
    c.pan = 128;
    c.volume = 64;
    c.flags = ChnMute;
    const uint8_t b = image.u8(kChannelSettings + i);
    if (b == 0xFF) continue;
    // The count reaches to the last used channel, so with only channels 0 and 9 in use it is 10,
    // and those between stay muted but keep their place in the patterns.
    song.channelCount = i + 1;
    c.flags = 0;
    c.pan = (b & 8) ? 0xC0 : 0x40;
  }
  if (song.channelCount < 4) song.channelCount = 4;
}

// Sample k's header at its parapointer, and where its data lies.
void ReadSampleHeader(CSoundFile &song, const Image &image, uint32_t k, uint16_t pointer, S3mSampleData &d) {
  const uint64_t at = 16ull * pointer;
  if (pointer == 0 || !image.has(at, kSampleHeaderSize)) return;
  const uint8_t *h = image.data + at;
  const S3mSample r = ReadFields(image, at, kS3mSample);
  _MODINSTRUMENT &s = song.samples[k];
  cadrel::CopyName(s.name, sizeof(s.name), h + 1, 12);
  cadrel::CopyName(song.names[k], NameLength, h + 48, 28);
  d.packing[k] = static_cast<uint8_t>(r.packing);
  d.flags[k] = static_cast<uint8_t>(r.flags);
  // Anything but a sampled instrument with the right signature stops here. Its names are kept, but
  // its offset stays zero, so ReadSampleData passes over it.
  if (r.type != 1 || h[78] != 'R' || h[79] != 'S') return;
  // The length is settled first because both loop points are then limited by it.
  s.length = r.length > kMaxLength ? kMaxLength : r.length;
  if (s.length < 4) s.length = 0;
  s.loopStart = r.loopStart;
  if (s.length > 0 && s.loopStart > s.length - 1) s.loopStart = s.length - 1;
  s.loopEnd = r.loopEnd > kMaxLength ? kMaxLength : r.loopEnd;
  if (s.loopEnd < 4) s.loopEnd = 0;
  if (s.loopEnd > s.length) s.loopEnd = s.length;
  s.volume = static_cast<uint16_t>(4 * (r.volume > 64 ? 64 : r.volume));
  s.globalVolume = 64;
  if (r.flags & 1) s.flags |= ChnLoop;
  uint32_t rate = r.rate;
  if (rate == 0) rate = 8363;
  s.baseFrequency = rate < 1024 ? 1024 : rate;
  s.pan = 128;
  // The data pointer has 24 bits, in units of 16 bytes. If it lands past the end of the file, the
  // high byte is ignored: 0x010200 means 0x102000, or 0x2000 on the second try.
  const uint32_t dataPointer = r.pointerHigh << 16 | r.pointerLow;
  d.offset[k] = 16ull * dataPointer;
  if (d.offset[k] > image.size) d.offset[k] = 16ull * (dataPointer & 0xFFFF);
  // Loops shorter than 8 points are removed, so 100 to 106 becomes 0 to 0. This has to follow the
  // clamping above, which can itself shorten a loop.
  if (s.loopStart >= s.loopEnd || s.loopEnd - s.loopStart < 8) s.loopStart = s.loopEnd = 0;
}

// Pattern p at offset at: 64 rows of events, each a channel byte whose bits name the fields after it.
void ReadPattern(CSoundFile &song, const Image &image, uint32_t p, uint64_t at) {
  const uint8_t *data = image.data;
  const uint32_t channelCount = song.channelCount;
  if (at + 64 > image.size) return;
  // Set before the packed data is looked at, so a pattern with a packed length of zero still has
  // its 64 rows, just no cells.
  song.patternRows[p] = kRows;
  const uint32_t packed = image.le16(at);
  if (packed == 0 || at + 2 + packed > image.size - 6) return;
  _MODCOMMAND *cells = CSoundFile::AllocatePattern(kRows, channelCount);
  if (cells == nullptr) return;
  song.patterns[p] = cells;
  // Takes the events of channels beyond the song's count, whose bytes must still be consumed to
  // keep q in step.
  _MODCOMMAND ignored;
  uint64_t q = at + 2;
  const uint64_t end = at + 2 + packed;
  uint32_t row = 0;
  while (row < kRows && q < end) {
    const uint8_t b = data[q++];
    if (b == 0) {
      ++row;
      continue;
    }
    const uint32_t channel = b & 0x1F;
    _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : ignored;
    const uint32_t need = ((b & 0x20) ? 2 : 0) + ((b & 0x40) ? 1 : 0) + ((b & 0x80) ? 2 : 0);
    if (q + need > end) break;
    if (b & 0x20) {
      const uint8_t note = data[q++];
      // The high nibble is the octave and the low one the semitone, so 0x40 becomes 48 + 0 + 13 =
      // 61. 255 means no note, and 240 to 254 pass through unchanged as special notes.
      c.note = note <= 239 ? static_cast<uint8_t>(12 * (note >> 4) + (note & 0x0F) + 13) : note == 255 ? 0 : note;
      c.instrument = data[q++];
    }
    if (b & 0x40) {
      const uint8_t v = data[q++];
      // The volume byte doubles as a pan: 128 to 192 become pans 0 to 64, and other values are
      // volumes limited to 64.
      if (v >= 128 && v <= 192) {
        c.volumeCommand = VolSetPan;
        c.volume = static_cast<uint8_t>(v - 128);
      } else {
        c.volumeCommand = VolSetVolume;
        c.volume = v > 64 ? 64 : v;
      }
    }
    if (b & 0x80) {
      c.command = data[q++];
      c.param = data[q++];
      if (c.command) song.S3MConvert(&c, false);
    }
  }
}

// The sample data: signed or unsigned as the header says, 16-bit, stereo or 4-bit ADPCM as each sample's.
void ReadSampleData(CSoundFile &song, const Image &image, bool signedSamples, const S3mSampleData &d) {
  for (uint32_t k = 1; k <= song.sampleCount; ++k) {
    _MODINSTRUMENT &s = song.samples[k];
    if (s.length == 0 || d.offset[k] == 0 || d.offset[k] >= image.size) continue;
    uint32_t code;
    // ADPCM packing overrides the sample's width and stereo flags and the header's signedness.
    if (d.packing[k] == 4) {
      code = SampAdpcm4;
    } else {
      code = signedSamples ? SampPcm8S : SampPcm8U;
      if (d.flags[k] & 4) code += 5;
      if (d.flags[k] & 2) code |= 8;
    }
    song.ReadSample(&s, code, image.data + d.offset[k], static_cast<uint32_t>(image.size - d.offset[k]));
  }
}

}  // namespace

// The channel settings must be read before the patterns, whose cells are laid out by channelCount,
// and the sample headers before the sample data, which needs their lengths and offsets.
bool CSoundFile::ReadS3M(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size <= 240 || !image.matches(44, "SCRM")) return false;
  const S3mHeader h = ReadFields(image, 0, kS3mHeader);
  type = TypeS3m;
  memset(names, 0, sizeof(names));
  cadrel::CopyName(names[0], NameLength, data, 28);
  SetSong(*this, h);
  ReadChannels(*this, image);
  if (h.version < 0x1320 || (h.flags & 0x40)) songFlags |= SongFastVolumeSlides;

  const uint32_t orderCount = h.orderCount == 0 ? 1 : h.orderCount > MaxOrders ? MaxOrders : h.orderCount;
  image.copy(orders, kHeaderSize, orderCount);
  uint64_t pos = kHeaderSize + orderCount;
  // An odd order count may be followed by a 0xFF filler byte. The pointers start after it, and
  // missing it would shift them all by one byte.
  if ((orderCount & 1) && image.u8(pos) == 0xFF) ++pos;

  // Every parapointer the header names, instruments first; the pattern pointers follow all stored ones.
  sampleCount = h.samples > kMaxS3mSamples ? kMaxS3mSamples : h.samples;
  const uint32_t patternCount = h.patterns > MaxPatterns ? MaxPatterns : h.patterns;
  uint16_t pointers[kMaxS3mSamples + MaxPatterns];
  for (uint32_t i = 0; i < sampleCount; ++i) pointers[i] = image.le16(pos + 2ull * i);
  // Steps over the file's own sample count, not the clamped one: with 300 samples stored and 239
  // kept, the pattern pointers still begin at entry 300.
  for (uint32_t p = 0; p < patternCount; ++p) pointers[sampleCount + p] = image.le16(pos + 2ull * (h.samples + p));
  const uint64_t panTable = pos + 2ull * (h.samples + h.patterns);
  if (sampleCount + patternCount > 0 && h.panTable == kPanTableFlag) {
    for (uint32_t i = 0; i < 32; ++i) {
      const uint8_t b = image.u8(panTable + i);
      // Bit 0x20 marks an entry as set; others keep the left or right pan from ReadChannels. The
      // low nibble gives 8 to 248, so 0x2F becomes 240 + 8 = 248.
      if (b & 0x20) channelSettings[i].pan = ((b & 0x0F) << 4) + 8u;
    }
  }

  S3mSampleData sampleData;
  for (uint32_t k = 1; k <= sampleCount; ++k) ReadSampleHeader(*this, image, k, pointers[k - 1], sampleData);
  for (uint32_t p = 0; p < patternCount; ++p) ReadPattern(*this, image, p, 16ull * pointers[sampleCount + p]);
  ReadSampleData(*this, image, h.sampleFormat == 1, sampleData);
  minPeriod = 64;
  maxPeriod = 0x7FFF;
  if (h.flags & 0x10) songFlags |= SongAmigaLimits;
  return true;
}
