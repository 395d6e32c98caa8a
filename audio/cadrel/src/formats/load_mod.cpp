// MOD modules (15 and 31 samples, 2..32 channels), and the effect converters MOD and XM share with the
// other MOD-like readers.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"

using cadrel::Image;
using namespace cadrel::mod_layout;

namespace {

// ReadMod refuses anything smaller, so its direct reads of the tag and of the 128 orders need no
// bounds check of their own.
constexpr uint32_t kMinModSize = 1536;
constexpr uint32_t kTagOffset = 1080;
constexpr uint32_t kMaxDefaultPanSetup = 0x80000;

// High-nibble rule: a parameter with a high nibble loses its low one.
uint8_t HighNibbleWins(uint8_t param) { return (param & 0xF0) ? (param & 0xF0) : param; }

// Both ends are inclusive. Callers pass narrower bounds than 0 to 9 to keep the channel count
// within what a tag may name.
bool IsDigit(uint8_t c, char low, char high) { return c >= low && c <= high; }

// Channels named by a 31-sample module's tag; 0 when the bytes are not a tag.
uint32_t TagChannels(const uint8_t *t) {
  // Compares exactly four bytes, since a tag in the file has no terminating zero.
  auto is = [&](const char *s) { return memcmp(t, s, 4) == 0; };
  if (is("M.K.") || is("M!K!") || is("M&K!") || is("N.T.")) return 4;
  if (is("CD81") || is("OKTA")) return 8;
  if ((memcmp(t, "FLT", 3) == 0 || memcmp(t, "TDZ", 3) == 0) && IsDigit(t[3], '4', '9')) return t[3] - '0';
  if (IsDigit(t[0], '2', '9') && memcmp(t + 1, "CHN", 3) == 0) return t[0] - '0';
  // Two-digit counts: "28CH" gives 20 + 8 = 28. The last branch stops at '2', so 32 is the highest
  // count a tag can give.
  if (t[2] == 'C' && t[3] == 'H') {
    if (t[0] == '1' && IsDigit(t[1], '0', '9')) return 10 + t[1] - '0';
    if (t[0] == '2' && IsDigit(t[1], '0', '9')) return 20 + t[1] - '0';
    if (t[0] == '3' && IsDigit(t[1], '0', '2')) return 30 + t[1] - '0';
  }
  if (is("16CN")) return 16;
  if (is("32CN")) return 32;
  return 0;
}

}  // namespace

// Works in place: the cell comes in with a raw effect number and leaves with a Cmd value, so it
// must run once per cell. The result also depends on the song's type and sampleCount, which have
// to be set before cells are converted. Numbers from 0x10 up cannot come from a MOD cell, whose
// effect is one nibble; they serve the XM-style readers.
void CSoundFile::ConvertModCommand(_MODCOMMAND *cell) const {
  uint8_t command = cell->command, param = cell->param;
  switch (command) {
    // Effect 0 with parameter 0 is what an empty cell holds, so it must not turn into an arpeggio.
    case 0x00: command = param ? CmdArpeggio : CmdNone; break;
    case 0x01: command = CmdPortamentoUp; break;
    case 0x02: command = CmdPortamentoDown; break;
    case 0x03: command = CmdTonePortamento; break;
    case 0x04: command = CmdVibrato; break;
    case 0x05:
      command = CmdTonePortaVolume;
      // The two nibbles are opposite slide directions, and one has to win: 0x53 becomes 0x50,
      // while 0x03 stays as it is.
      param = HighNibbleWins(param);
      break;
    case 0x06:
      command = CmdVibratoVolume;
      param = HighNibbleWins(param);
      break;
    case 0x07: command = CmdTremolo; break;
    case 0x08: command = CmdPanning; break;
    case 0x09: command = CmdOffset; break;
    case 0x0A:
      command = CmdVolumeSlide;
      param = HighNibbleWins(param);
      break;
    case 0x0B: command = CmdPositionJump; break;
    case 0x0C: command = CmdVolume; break;
    case 0x0D:
      command = CmdPatternBreak;
      // The row is stored as two decimal digits: 0x32 means row 3 * 10 + 2 = 32, not 50.
      // ModSaveCommand does the reverse.
      param = static_cast<uint8_t>((param >> 4) * 10 + (param & 0x0F));
      break;
    case 0x0E: command = CmdModExtended; break;
    case 0x0F: {
      // The two families differ at exactly one value: 0x20 is a tempo for XM and MT2 but still a
      // speed for the others.
      const uint32_t speedLimit = (type & (TypeXm | TypeMt2)) ? 31 : 32;
      command = param <= speedLimit ? CmdSpeed : CmdTempo;
      if (param == 0xFF && sampleCount == 15) command = CmdNone;
      break;
    }
    case 0x10: command = CmdGlobalVolume; break;
    case 0x11:
      command = CmdGlobalVolumeSlide;
      param = HighNibbleWins(param);
      break;
    case 0x14: command = CmdKeyOff; break;
    case 0x15: command = CmdEnvelopePosition; break;
    case 0x16: command = CmdChannelVolume; break;
    case 0x17: command = CmdChannelVolumeSlide; break;
    case 0x19:
      command = CmdPanningSlide;
      param = HighNibbleWins(param);
      break;
    case 0x1B: command = CmdRetrigger; break;
    case 0x1D: command = CmdTremor; break;
    case 0x21: command = CmdExtraFinePorta; break;
    case 0x22: command = CmdPanbrello; break;
    case 0x23: command = CmdMidiMacro; break;
    // An unknown effect loses its number but keeps its parameter in the cell, so a caller that
    // wants neither must test for CmdNone, as ConvertMT2Command does.
    default: command = CmdNone; break;
  }
  cell->command = command;
  cell->param = param;
}

// Packs a cell's effect as the number in the high byte and the parameter in the low one; 0 means
// there is nothing to write. The member type is the format the song came from and decides how
// parameters are read. forXm only alters panning, so effects numbered 0x10 and up are returned
// whatever its value.
uint16_t CSoundFile::ModSaveCommand(const _MODCOMMAND *cell, bool forXm) const {
  uint32_t param = cell->param;
  uint32_t effect;
  const bool s3mLike = type & (TypeS3m | TypeIt | TypeStm);
  switch (cell->command & 0x3F) {
    case CmdArpeggio: effect = 0x000; break;
    case CmdPortamentoUp:
    case CmdPortamentoDown: {
      const uint32_t down = (cell->command & 0x3F) == CmdPortamentoDown;
      effect = down ? 0x200 : 0x100;
      // In these formats a slide of 0xEx is extra fine, a quarter of the fine step, and 0xFx is
      // fine. Both become E1x or E2x: down with 0xE9 gives 0xE20 + (9 >> 2) = 0xE22, down with
      // 0xF9 gives 0xE29. They return at once because the parameter is already part of the sum.
      if (s3mLike && (param & 0xF0) == 0xE0)
        return static_cast<uint16_t>((down ? 0xE20 : 0xE10) + ((param & 0x0F) >> 2));
      if (s3mLike && (param & 0xF0) == 0xF0) return static_cast<uint16_t>((down ? 0xE20 : 0xE10) + (param & 0x0F));
      break;
    }
    case CmdTonePortamento: effect = 0x300; break;
    case CmdVibrato: effect = 0x400; break;
    case CmdTonePortaVolume: effect = 0x500; break;
    case CmdVibratoVolume: effect = 0x600; break;
    case CmdTremolo: effect = 0x700; break;
    case CmdPanning:
      effect = 0x800;
      if (forXm) {
        // Stretches a 0..0x80 pan to a full byte: 0x40 becomes 0x80. The top value is set to 0xFF
        // by hand, since doubling it gives 0x100, which would carry into the effect number.
        if (type != TypeXm && type != TypeIt && param <= 0x80) param = param >= 0x80 ? 0xFF : param * 2;
      } else if (type == TypeXm || type == TypeIt) {
        // A full-byte pan is halved to the 0..0x7F range: 0xFF becomes 0x7F.
        param >>= 1;
      }
      break;
    case CmdOffset: effect = 0x900; break;
    case CmdVolumeSlide: effect = 0xA00; break;
    case CmdPositionJump: effect = 0xB00; break;
    case CmdVolume: effect = 0xC00; break;
    case CmdPatternBreak:
      effect = 0xD00;
      // Back to two decimal digits: row 32 becomes 0x32. The mask keeps rows of 160 and more from
      // spilling into the effect number.
      param = (((param / 10) << 4) | (param % 10)) & 0xFF;
      break;
    case CmdModExtended: effect = 0xE00; break;
    case CmdSpeed:
      effect = 0xF00;
      // A larger parameter would be read back as a tempo, so a slow speed is capped instead.
      if (param > 0x20) param = 0x20;
      break;
    case CmdTempo:
      // F can only say tempos above 0x20; smaller ones have no MOD or XM form.
      if (param <= 0x20) return 0;
      effect = 0xF00;
      break;
    case CmdGlobalVolume: effect = 0x1000; break;
    case CmdGlobalVolumeSlide: effect = 0x1100; break;
    case CmdKeyOff: effect = 0x1400; break;
    case CmdEnvelopePosition: effect = 0x1500; break;
    case CmdChannelVolume: effect = 0x1600; break;
    case CmdChannelVolumeSlide: effect = 0x1700; break;
    case CmdPanningSlide: effect = 0x1900; break;
    case CmdRetrigger: effect = 0x1B00; break;
    case CmdTremor: effect = 0x1D00; break;
    case CmdExtraFinePorta: effect = 0x2100; break;
    case CmdPanbrello: effect = 0x2200; break;
    case CmdMidiMacro: effect = 0x2300; break;
    // The high nibble is a subcommand whose numbering differs from that of effect E, so it is
    // translated: 0xB4 becomes 0xE64. Subcommand 9 moves to effect 0x21 with its whole parameter,
    // 5, 6, 7 and A are dropped, and the rest keep their number under E.
    case CmdS3mExtended: {
      const uint32_t x = param & 0x0F;
      switch (param >> 4) {
        case 0x1: return static_cast<uint16_t>(0xE30 + x);
        case 0x2: return static_cast<uint16_t>(0xE50 + x);
        case 0x3: return static_cast<uint16_t>(0xE40 + x);
        case 0x4: return static_cast<uint16_t>(0xE70 + x);
        case 0xB: return static_cast<uint16_t>(0xE60 + x);
        case 0x9: return static_cast<uint16_t>(0x2100 + param);
        case 0x5:
        case 0x6:
        case 0x7:
        case 0xA: return 0;
        default: return static_cast<uint16_t>(0xE00 + param);
      }
    }
    default: return 0;
  }
  return static_cast<uint16_t>(effect + param);
}

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// A sample header (the name first, 22 bytes); lengths and loops count 16-bit words.
struct ModSample {
  // Held as 32 bits, so doubling a 16-bit word count cannot overflow: 2 * 65535 = 131070.
  uint32_t length, fineTune, volume, loopStart, loopLength;
};
constexpr Field<ModSample> kModSample[] = {
    {22, FieldWidth::Be16, &ModSample::length},     {24, FieldWidth::U8, &ModSample::fineTune},
    {25, FieldWidth::U8, &ModSample::volume},       {26, FieldWidth::Be16, &ModSample::loopStart},
    {28, FieldWidth::Be16, &ModSample::loopLength},
};
constexpr uint32_t kSampleHeaders = 20;

// The sample headers; the total of their lengths, and errors counted for each volume above 64.
uint64_t ReadSampleHeaders(CSoundFile &song, const Image &image, uint32_t &errors) {
  // Counts bytes after the length fixes below. ReadMod compares this sum with the file size to
  // settle the number of patterns.
  uint64_t totalLength = 0;
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    const uint64_t h = kSampleHeaders + kSampleHeaderSize * (i - 1);
    const ModSample r = ReadFields(image, h, kModSample);
    _MODINSTRUMENT &s = song.samples[i];
    cadrel::CopyName(song.names[i], NameLength, image.data + h, 22);
    s.flags = 0;
    s.length = 2u * r.length;
    // Moves the signed nibble to the top of a signed byte: 7 becomes 112 and 0x0F becomes -16.
    s.fineTune = static_cast<int8_t>((r.fineTune & 0x0F) << 4);
    // Scales 0..64 to 0..256.
    s.volume = static_cast<uint16_t>(r.volume * 4);
    if (r.volume > 64) {
      s.volume = 256;
      ++errors;
    }
    s.globalVolume = 64;
    s.pan = 128;
    // With a length of 1000, a loop length of 600 and a doubled start of 800, the loop would end
    // at 1400, past the data. Half the start gives 400 + 600 = 1000, which fits, so the start goes
    // back to 400.
    uint32_t start = 2u * r.loopStart;
    const uint32_t loopLength = 2u * r.loopLength;
    // Some packers stored the loop start in bytes rather than words.
    if (loopLength > 2 && start + loopLength > s.length && start / 2 + loopLength <= s.length) start /= 2;
    s.loopStart = start;
    s.loopEnd = start + loopLength;
    // A sample this short counts as empty, and ReadSampleData then passes over it without reading.
    if (s.length < 4) {
      s.length = 0;
    } else {
      if (s.loopStart >= s.length) s.loopStart = s.length - 1;
      if (s.loopEnd > s.length) s.loopEnd = s.length;
      // Drops loops too short to be meant as such. The usual "no loop" header, start 0 and length
      // one word, ends at 2 and is cleared here.
      if (s.loopEnd < s.loopStart || s.loopEnd <= 8 || s.loopEnd - s.loopStart <= 4) s.loopStart = s.loopEnd = 0;
      if (s.loopEnd > s.loopStart) s.flags |= ChnLoop;
    }
    totalLength += s.length;
  }
  return totalLength;
}

// The patterns from pos, 64 rows of 4-byte cells per channel.
uint64_t ReadPatterns(CSoundFile &song, const Image &image, uint64_t pos, uint32_t patternCount) {
  const uint64_t patternBytes = song.channelCount * 256ull;
  for (uint32_t p = 0; p < patternCount; ++p) {
    // Patterns that cannot be stored are still stepped over, because the sample data begins where
    // the last pattern ends.
    if (p >= MaxPatterns) {
      pos += patternBytes;
      continue;
    }
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(kRows, song.channelCount);
    if (cells == nullptr) break;
    song.patterns[p] = cells;
    song.patternRows[p] = kRows;
    if (pos + patternBytes >= image.size) break;
    const uint8_t *in = image.data + pos;
    for (uint32_t i = 0; i < kRows * song.channelCount; ++i, in += 4) {
      _MODCOMMAND &c = cells[i];
      // The period is 12 bits, its top four in the low nibble of the first byte. Values 0 and
      // 0xFFF set no note.
      const uint32_t period = (in[0] & 0x0F) << 8 | in[1];
      if (period != 0 && period != 0xFFF) c.note = static_cast<uint8_t>(song.GetNoteFromPeriod(period * 4));
      // The sample number is split over two bytes: 0x11 and 0x2C in bytes 0 and 2 give 0x10 | 0x02
      // = 18, with effect 0xC.
      c.instrument = static_cast<uint8_t>((in[0] & 0x10) | in[2] >> 4);
      c.command = in[2] & 0x0F;
      c.param = in[3];
      if (c.command || c.param) song.ConvertModCommand(&c);
    }
    pos += patternBytes;
  }
  return pos;
}

// The sample data from pos, 8-bit or ("ADPCM" first) 4-bit ADPCM; how many samples got data.
uint32_t ReadSampleData(CSoundFile &song, const Image &image, uint64_t pos) {
  uint32_t loaded = 0;
  // Samples lie back to back with no index, so each start depends on how many bytes ReadSample
  // used for the ones before it.
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    _MODINSTRUMENT &s = song.samples[i];
    if (s.length == 0) continue;
    // Ensures that the five-byte marker comparison below stays inside the image.
    if (pos + 5 >= image.size) break;
    uint32_t code = SampPcm8S;
    if (strncasecmp(reinterpret_cast<const char *>(image.data + pos), "ADPCM", 5) == 0) {
      pos += 5;
      code = SampAdpcm4;
    }
    const uint32_t used = song.ReadSample(&s, code, image.data + pos, static_cast<uint32_t>(image.size - pos));
    pos += used;
    loaded += used != 0;
  }
  return loaded;
}

}  // namespace

// Returns false when the data does not look like a module or when no sample got data. By then
// sampleCount, channelCount, the sample slots and the orders may already be changed, so a caller
// must not rely on the song being untouched.
bool CSoundFile::ReadMod(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < kMinModSize) return false;
  sampleCount = 31;
  channelCount = TagChannels(data + kTagOffset);
  const bool tagged = channelCount != 0;
  // The 15-sample form has no signature to test, which is why the plausibility checks below are
  // stricter without a tag.
  if (!tagged) {
    channelCount = 4;
    sampleCount = 15;
  }
  uint32_t errors = 0;
  const uint64_t totalLength = ReadSampleHeaders(*this, image, errors);
  if (!tagged && totalLength > 4ull * size) return false;

  const uint32_t orderBlock = kSampleHeaders + kSampleHeaderSize * sampleCount;
  const uint8_t storedCount = image.u8(orderBlock), restart = image.u8(orderBlock + 1);
  const uint8_t *list = data + orderBlock + 2;
  memset(orders, 0, sizeof(orders));
  memcpy(orders, list, 128);
  uint32_t orderCount = storedCount;
  // An unusable count is replaced by the list's length without its trailing zeros, with at least
  // one order left: 0, 1, 2, 0, 0... gives 3.
  if (orderCount == 0 || orderCount > 128) {
    orderCount = 128;
    while (orderCount > 1 && orders[orderCount - 1] == 0) --orderCount;
  }
  memset(orders + orderCount, OrderEnd, MaxOrders - orderCount);

  // The pattern count: the highest pattern of the list, of the counted orders or of all 128 entries,
  // whichever the file's size agrees with.
  uint32_t patternCount = 0, countedPatterns = 0, allPatterns = 0;
  // Entries past the counted orders may be leftovers. With orders 0, 3, 1 counted and a 9 after
  // them, patternCount is 10 and countedPatterns is 4; the size tests below choose between them.
  for (uint32_t i = 0; i < 128; ++i) {
    const uint32_t p = list[i];
    if (p < 128 && p + 1 > patternCount) patternCount = p + 1;
    if (i < orderCount && p < 128 && p + 1 > countedPatterns) countedPatterns = p + 1;
    if (p + 1 > allPatterns) allPatterns = p + 1;
  }
  restartPos = restart;
  // Restarts at or beyond the last but one order are dropped: with 10 orders, 7 is kept and 8
  // becomes 0.
  if (restart >= 0x78 || restart + 1u >= orderCount - 1) restartPos = 0;
  if (patternCount == 0) return false;
  const uint64_t patternOffset = tagged ? 1084 : 600;
  const uint64_t base = totalLength + patternOffset;
  // Eight-channel modules can carry the four-channel tag. They show by size, as a pattern then
  // takes 64 * 4 * 8 = 2048 bytes. This must come before the calls of fits, which uses
  // channelCount.
  if (image.matches(tagged ? kTagOffset : 600, "M.K.") && base + patternCount * 2048ull == size) channelCount = 8;
  auto fits = [&](uint32_t count) { return base + static_cast<uint64_t>(count) * channelCount * 256 == size; };
  if (patternCount != countedPatterns && !fits(patternCount)) {
    if (fits(countedPatterns)) {
      patternCount = countedPatterns;
    } else {
      errors += 8;
    }
  } else if (allPatterns > patternCount && fits(allPatterns)) {
    patternCount = allPatterns;
  }
  if (base < kMinModSize || base > size) errors += 8;
  // Each size mismatch weighs 8 and each bad volume 1, so an untagged file fails on both
  // mismatches, or on one with eight bad volumes. A tagged file is not refused for errors.
  if (!tagged && errors >= 16) return false;

  // Must be set before ReadPatterns, because ConvertModCommand looks at the type to tell speed
  // from tempo.
  type = TypeMod;
  defaultSpeed = 6;
  defaultTempo = 125;
  minPeriod = 56;
  maxPeriod = 13696;
  cadrel::CopyName(names[0], NameLength, data, 20);
  const bool widePan = gdwSoundSetup & kMaxDefaultPanSetup;
  for (uint32_t i = 0; i < channelCount; ++i) {
    // Amiga panning in groups of four: left, right, right, left. The setup flag picks hard panning
    // (0 and 256) over the softer 0x40 and 0xC0.
    const bool right = (i & 3) == 1 || (i & 3) == 2;
    channelSettings[i].volume = 64;
    channelSettings[i].pan = right ? (widePan ? 256 : 0xC0) : (widePan ? 0 : 0x40);
  }
  const uint64_t pos = ReadPatterns(*this, image, patternOffset, patternCount);
  return ReadSampleData(*this, image, pos) > 0;
}
