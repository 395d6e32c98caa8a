// AMS modules of both kinds: version 1 ("Extreme") and version 2 ("AMShdr"); samples mostly packed at
// the end of the file. Every field is read through the bounded image, so a record cut by the end of the
// file reads as zeros past it and the reader stops at the next size check.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

// Extended effect 0x0E of version 1 files into a model command; false when it gives nothing.
bool AmsExtended(_MODCOMMAND &c, uint8_t p) {
  // The high nibble picks the effect and the low one is its value: 0x13 is effect 1 with value 3,
  // a fine slide up stored as 0xF3.
  const uint8_t h = p >> 4, x = p & 0x0F;
  switch (h) {
    case 0x0:
      if (!(x & 8)) return false;
      c.command = CmdS3mExtended;
      c.param = 0x90 | (x & 7);
      return true;
    case 0x1:
      c.command = CmdPortamentoUp;
      c.param = 0xF0 | x;
      return true;
    case 0x2:
      c.command = CmdPortamentoDown;
      c.param = 0xF0 | x;
      return true;
    // Cases 3 to 7 renumber MOD's extended effects to S3M's: glissando 3 to 1, vibrato waveform 4
    // to 3, fine tune 5 to 2, pattern loop 6 to B and tremolo waveform 7 to 4.
    case 0x3:
      c.command = CmdS3mExtended;
      c.param = 0x10 | x;
      return true;
    case 0x4:
      c.command = CmdS3mExtended;
      c.param = 0x30 | x;
      return true;
    case 0x5:
      c.command = CmdS3mExtended;
      c.param = 0x20 | x;
      return true;
    case 0x6:
      c.command = CmdS3mExtended;
      c.param = 0xB0 | x;
      return true;
    case 0x7:
      c.command = CmdS3mExtended;
      c.param = 0x40 | x;
      return true;
    case 0x9:
      c.command = CmdRetrigger;
      c.param = x;
      return true;
    case 0xA:
      // A zero amount gives nothing, as 0x0F would have no amount in its high nibble. Otherwise 5
      // becomes 0x5F here, a fine slide up, and 0xF5 in the next case, a fine slide down.
      if (!x) return false;
      c.command = CmdVolumeSlide;
      c.param = static_cast<uint8_t>(x << 4 | 0x0F);
      return true;
    case 0xB:
      if (!x) return false;
      c.command = CmdVolumeSlide;
      c.param = 0xF0 | x;
      return true;
    // The remaining numbers pass through unchanged; 0xC3, for example, is a note cut at tick 3 in
    // both MOD and S3M numbering.
    default:
      c.command = CmdS3mExtended;
      c.param = p;
      return true;
  }
}

// Puts a MOD effect number straight into the cell, then has ConvertModCommand translate it there.
// Whatever effect the cell had before is overwritten.
void ModEffect(const CSoundFile *song, _MODCOMMAND &c, uint8_t effect, uint8_t param) {
  c.command = effect;
  c.param = param;
  song->ConvertModCommand(&c);
}

// One effect byte e of either version; param reads its parameter byte when it has one.
template <class Param> void AmsEffect(const CSoundFile *song, _MODCOMMAND &c, uint8_t e, Param &&param, bool version2) {
  // Bit 6 marks a volume held in the effect byte itself: 0x60 sets volume 32. There is no
  // parameter byte, so the function must return before param() moves the read position.
  if (e & 0x40) {
    c.volumeCommand = VolSetVolume;
    c.volume = e & 0x3F;
    return;
  }
  // Called once for each effect without bit 6, even one that is dropped below; otherwise the next
  // effect would be read from this one's parameter. Bit 7 is masked off here, as it tells the
  // caller whether more effects follow.
  const uint8_t p = param(), code = e & 0x3F;
  if (code == 0x0C) {
    c.volumeCommand = VolSetVolume;
    c.volume = p >> 1;
  } else if (version2) {
    if (code < 0x10) ModEffect(song, c, code, p);
  } else if (code == 0x0E) {
    // An extended effect gives way to one already in the cell, while an ordinary effect replaces
    // it.
    if (c.command == CmdNone) AmsExtended(c, p);
  } else {
    ModEffect(song, c, code, p);
  }
}

// extraLength is the number of bytes between the 18-byte header and the first sample record.
struct Ams1Header {
  uint32_t version, channels, samples, patterns, orders, extraLength;
};
constexpr cadrel::Field<Ams1Header> kAms1Header[] = {
    {8, cadrel::FieldWidth::U8, &Ams1Header::version},   {9, cadrel::FieldWidth::U8, &Ams1Header::channels},
    {10, cadrel::FieldWidth::U8, &Ams1Header::samples},  {11, cadrel::FieldWidth::Le16, &Ams1Header::patterns},
    {13, cadrel::FieldWidth::Le16, &Ams1Header::orders}, {16, cadrel::FieldWidth::Le16, &Ams1Header::extraLength},
};
constexpr uint32_t kAms1HeaderSize = 18;

// A version 1 sample record (17 bytes).
struct Ams1Sample {
  // panTune holds two values: the pan in its high nibble and the fine tune in its low one.
  uint32_t length, loopStart, loopEnd, panTune, rate, volume, flags;
};
constexpr cadrel::Field<Ams1Sample> kAms1Sample[] = {
    {0, cadrel::FieldWidth::Le32, &Ams1Sample::length},  {4, cadrel::FieldWidth::Le32, &Ams1Sample::loopStart},
    {8, cadrel::FieldWidth::Le32, &Ams1Sample::loopEnd}, {12, cadrel::FieldWidth::U8, &Ams1Sample::panTune},
    {13, cadrel::FieldWidth::Le16, &Ams1Sample::rate},   {15, cadrel::FieldWidth::U8, &Ams1Sample::volume},
    {16, cadrel::FieldWidth::U8, &Ams1Sample::flags},
};
constexpr uint32_t kAms1SampleRecord = 17;

}  // namespace

bool CSoundFile::ReadAMS(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 1024) return false;
  // Without the version 1 mark the data go to ReadAMS2, which checks for its own.
  if (!image.matches(0, "Extreme")) return ReadAMS2(data, size);
  const Ams1Header h = ReadFields(image, 0, kAms1Header);
  const uint32_t samplesInFile = h.samples, patternCount = h.patterns, orderCount = h.orders;
  if (h.version != 1 || samplesInFile < 1 || samplesInFile > 240 || patternCount < 1 || patternCount > 240 ||
      orderCount < 1 || orderCount > 256)
    return false;
  const uint64_t start = kAms1HeaderSize + static_cast<uint64_t>(h.extraLength);
  if (size <= start + static_cast<uint64_t>(kAms1SampleRecord) * samplesInFile + 256) return false;
  type = TypeAms;
  instrumentCount = 0;
  // The low five bits hold the channel count less one, so the result is between 1 and 32.
  channelCount = (h.channels & 0x1F) + 1u;
  sampleCount = samplesInFile > MaxSamples - 1 ? MaxSamples - 1 : samplesInFile;
  uint8_t packed[MaxSamples] = {};
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const Ams1Sample r = ReadFields(image, start + static_cast<uint64_t>(kAms1SampleRecord) * (i - 1), kAms1Sample);
    _MODINSTRUMENT &s = samples[i];
    s.globalVolume = 64;
    s.length = r.length;
    s.loopStart = r.loopStart;
    s.loopEnd = r.loopEnd;
    const uint8_t panTune = static_cast<uint8_t>(r.panTune);
    s.volume = static_cast<uint16_t>(r.volume * 2);
    s.baseFrequency = r.rate;
    // The halves of the range meet in the middle: 0x00 gives 16, 0x70 and 0x80 both give 128, and
    // 0xF0 gives 240.
    s.pan = static_cast<uint16_t>((panTune >> 4) * 16 + (panTune < 0x80 ? 16 : 0));
    s.fineTune = static_cast<int8_t>((panTune & 0x0F) * 16);
    if (r.flags & 0x80) s.flags |= Chn16Bit;
    // Loops shorter than 4, or ending past the sample, are left unflagged. The 64-bit sum keeps a
    // start near the 32-bit limit from wrapping.
    if (s.loopEnd <= s.length && static_cast<uint64_t>(s.loopStart) + 4 <= s.loopEnd) s.flags |= ChnLoop;
    packed[i] = 1;
  }
  // Steps over every record in the file, not just the sampleCount ones that were kept, because the
  // names begin after the last record.
  uint64_t pos = start + static_cast<uint64_t>(kAms1SampleRecord) * samplesInFile;
  // Length-prefixed names; fewer than 32 bytes after one's position end the reading.
  auto name = [&](char *dst, size_t dstSize) {
    // When this fails, the callers below return true: a file cut among the names is still accepted
    // with what has been read so far.
    if (image.left(pos) < 32) return false;
    const uint32_t n = image.u8(pos);
    // Stores up to 31 characters but moves on by the full stored length, so a long name does not
    // shift the next one.
    if (dst) image.name(dst, dstSize, pos + 1, n < 31 ? n : 31);
    pos += 1 + n;
    return true;
  };
  if (image.left(pos) >= 2) {
    if (!name(names[0], NameLength)) return true;
  }
  for (uint32_t i = 1; i <= samplesInFile; ++i) {
    // Names of samples beyond the table are read without being stored, to keep pos in step. The
    // channel names below are passed over in the same way.
    if (!name(i <= sampleCount ? names[i] : nullptr, NameLength)) return true;
  }
  for (uint32_t c = 0; c < channelCount; ++c) {
    if (!name(nullptr, 0)) return true;
  }
  for (uint32_t p = 0; p < patternCount; ++p) {
    char text[NameLength];
    if (!name(text, sizeof(text))) return true;
    SetPatternName(p, text);
  }
  const uint32_t messageLength = image.le16(pos);
  pos += 2;
  if (!image.has(pos, messageLength)) return true;
  if (messageLength) {
    // The extra zeroed byte ends the text. If the allocation fails the message is lost, but pos
    // still moves past it and loading goes on.
    songMessage = static_cast<char *>(calloc(messageLength + 1u, 1));
    if (songMessage) memcpy(songMessage, data + pos, messageLength);
  }
  pos += messageLength;
  // Orders take two bytes in the file and the low byte is kept, so a stored 0x0103 becomes 3.
  for (uint32_t i = 0; i < orderCount; ++i) orders[i] = static_cast<uint8_t>(image.le16(pos + 2ull * i));
  pos += 2ull * orderCount;
  for (uint32_t p = 0; p < patternCount; ++p) {
    const uint64_t length = image.le32(pos);
    pos += 4;
    if (!image.has(pos, length)) return true;
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    patternRows[p] = 64;
    // The stored length, not the decoder, decides where the next pattern starts, so a block whose
    // rows fill up early does not upset the ones after it.
    const uint64_t end = pos + length;
    uint64_t q = pos;
    uint32_t row = 0;
    // The test leaves two bytes for the direct reads from data; the bytes after those are optional
    // and go through image.u8.
    while (row < 64 && q + 2 <= end) {
      const uint8_t b = data[q++];
      uint8_t n = data[q++];
      // The first byte holds the channel in bits 0 to 5. Bit 6 means effects without a note, and
      // bit 7 marks the last event of the row, so 0x83 is a note on channel 3 that ends its row.
      const uint32_t channel = b & 0x3F;
      // Events for a channel the song lacks are decoded into this throwaway cell, because their
      // bytes must be consumed to find the next event.
      _MODCOMMAND scratch{};
      _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : scratch;
      bool effects;
      if (!(b & 0x40)) {
        // Bit 7 of the note byte says that effects follow, so the note is in the low seven bits:
        // 0xA4 is 36, giving note 61, with effects after it.
        if (n & 0x7F) c.note = static_cast<uint8_t>((n & 0x7F) + 25);
        c.instrument = image.u8(q++);
        effects = n & 0x80;
        if (effects) n = image.u8(q++);
      } else {
        // In this form the second byte was no note but the first effect, which is already in n.
        effects = true;
      }
      while (effects && q <= end) {
        const uint8_t e = n;
        AmsEffect(
            this, c, e, [&] { return image.u8(q++); }, false);
        // Each effect byte has bit 7 set when another follows. It is tested after AmsEffect, which
        // has by then consumed this effect's parameter.
        effects = e & 0x80;
        if (effects) n = image.u8(q++);
      }
      if (b & 0x80) ++row;
    }
    pos = end;
  }
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0 || !packed[i]) continue;
    // With fewer than 9 bytes left the loading ends, and this sample and the later ones stay
    // without data. The song still counts as loaded.
    if (image.left(pos) < 9) break;
    // The samples are packed one after another without a table of positions, so the next start
    // comes from the byte count ReadSample returns.
    pos += ReadSample(&s, (s.flags & Chn16Bit) ? SampAms16 : SampAms8, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// The version 2 header after the title.
struct Ams2Header {
  // Offsets in the table below count from the end of the title, whose length varies, so ReadAMS2
  // must work out that position first.
  uint32_t version, instruments, patterns, orders, tempo, speed, flags;
};
constexpr Field<Ams2Header> kAms2Header[] = {
    {0, FieldWidth::Le16, &Ams2Header::version},  {2, FieldWidth::U8, &Ams2Header::instruments},
    {3, FieldWidth::Le16, &Ams2Header::patterns}, {5, FieldWidth::Le16, &Ams2Header::orders},
    {8, FieldWidth::U8, &Ams2Header::tempo},      {9, FieldWidth::U8, &Ams2Header::speed},
    {13, FieldWidth::U8, &Ams2Header::flags},
};
constexpr uint32_t kAms2HeaderSize = 15;

// A version 2 sample record after its name.
struct Ams2Sample {
  // Offsets start after the sample's name. Bits 0 and 1 of flags tell the packing, bit 2 is 16-bit
  // data, bit 3 a loop and bit 4 a ping-pong loop.
  uint32_t length, loopStart, loopEnd, rate, relativeTone, volume, flags;
};
constexpr Field<Ams2Sample> kAms2Sample[] = {
    {0, FieldWidth::Le32, &Ams2Sample::length},      {4, FieldWidth::Le32, &Ams2Sample::loopStart},
    {8, FieldWidth::Le32, &Ams2Sample::loopEnd},     {15, FieldWidth::Le16, &Ams2Sample::rate},
    {17, FieldWidth::U8, &Ams2Sample::relativeTone}, {18, FieldWidth::U8, &Ams2Sample::volume},
    {19, FieldWidth::U8, &Ams2Sample::flags},
};
constexpr uint32_t kAms2SampleRecord = 20;

// The three envelopes from pos (only the volume one is kept), then the fade-out and envelope flags.
void ReadAms2Envelopes(const Image &image, uint64_t &pos, _INSTRUMENTHEADER *ins) {
  for (int env = 0; env < 3; ++env) {
    const uint32_t points = image.u8(pos + 4);
    if (env == 0) {
      // At most 16 points are kept, but the step at the end of the loop uses the full count, so a
      // longer envelope does not misplace the next one.
      ins->volumeCount = static_cast<uint8_t>(points < 16 ? points : 16);
      ins->volumeSustainStart = ins->volumeSustainEnd = image.u8(pos + 1);
      ins->volumeLoopStart = image.u8(pos + 2);
      ins->volumeLoopEnd = image.u8(pos + 3);
      uint32_t x = 0;
      for (uint32_t k = 0; k < ins->volumeCount; ++k) {
        const uint64_t at = pos + 5 + 3ull * k;
        // Each point stores its distance from the one before, in 9 bits: distances 0, 10 and 20
        // give positions 0, 10 and 30.
        x += image.u8(at) | (image.u8(at + 1) & 1) << 8;
        ins->volumePoints[k] = static_cast<uint16_t>(x);
        // Scales the file's 0 to 127 down to 0 to 63.
        ins->volumeValues[k] = (image.u8(at + 2) & 0x7F) >> 1;
      }
    }
    pos += 5 + 3ull * points;
  }
  // The fade-out has 12 bits, its low byte first: 0x34 with 0x02 is 0x234, or 564, and is stored
  // as 4512.
  ins->fadeOut = ((image.u8(pos + 1) | (image.u8(pos + 2) & 0x0F) << 8)) * 8u;
  const uint8_t envelopeFlags = image.u8(pos + 3);
  if (envelopeFlags & 1) ins->flags |= EnvVolumeLoop;
  if (envelopeFlags & 2) ins->flags |= EnvVolumeSustain;
  if (envelopeFlags & 4) ins->flags |= EnvVolume;
  pos += 5;
}

// Instrument i at pos with its keyboard, envelopes and sample records; false when loading stops there.
bool ReadAms2Instrument(CSoundFile &song, const Image &image, uint64_t &pos, uint32_t i,
                        uint8_t (&packing)[MaxSamples]) {
  const uint32_t nameLength = image.u8(pos);
  if (image.left(pos + 1 + nameLength) <= 1145) return false;
  _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
  if (ins == nullptr) return false;
  // The song holds the instrument from here on, before the rest of it is read, so the code below
  // has nothing to free.
  song.instruments[i] = ins;
  image.name(ins->name, sizeof(ins->name), pos + 1, nameLength < 31 ? nameLength : 31);
  pos += 1 + nameLength;
  const uint32_t sampleTotal = image.u8(pos++);
  ins->globalVolume = 64;
  ins->pan = 128;
  ins->pitchPanCentre = 60;
  // Maps the instrument's own sample numbers to the song's. With 5 samples loaded so far, an
  // instrument with two gets 6 and 7. An entry stays 0 when the instrument has no such sample or
  // the song's table is full.
  uint8_t numbers[16] = {};
  for (uint32_t k = 0; k < sampleTotal && k < 16; ++k) {
    if (song.sampleCount + 1 < MaxSamples) numbers[k] = static_cast<uint8_t>(++song.sampleCount);
  }
  for (uint32_t n = 1; n <= 120; ++n) {
    ins->noteMap[n - 1] = static_cast<uint8_t>(n);
    // The key's byte is an index into numbers: with the samples 6 and 7 above, 1 picks sample 7
    // and 3 gives 0, no sample.
    ins->keyboard[n - 1] = numbers[image.u8(pos + n - 1) & 0x0F];
  }
  pos += 120;
  ReadAms2Envelopes(image, pos, ins);
  // Runs over all records in the file, even those past 16 or past the song's table; they are not
  // stored, but pos has to pass them.
  for (uint32_t k = 0; k < sampleTotal; ++k) {
    const uint32_t sampleNameLength = image.u8(pos);
    const uint64_t at = pos + 1 + sampleNameLength;
    const uint32_t n = k < 16 ? numbers[k] : 0;
    if (n != 0) {
      const Ams2Sample r = ReadFields(image, at, kAms2Sample);
      _MODINSTRUMENT &s = song.samples[n];
      if (sampleNameLength >= 1 && sampleNameLength <= 22)
        image.name(song.names[n], NameLength, pos + 1, sampleNameLength);
      s.globalVolume = 64;
      s.pan = 128;
      s.length = r.length;
      s.loopStart = r.loopStart;
      s.loopEnd = r.loopEnd;
      s.baseFrequency = r.rate;
      s.relativeTone = static_cast<int8_t>(r.relativeTone);
      s.volume = static_cast<uint16_t>(r.volume >> 1);
      if (r.flags & 4) s.flags |= Chn16Bit;
      if (r.flags & 8) s.flags |= ChnLoop;
      if (r.flags & 16) s.flags |= ChnPingPongLoop;
      // Kept aside because the data come after all patterns; ReadAMS2 uses it then to choose how
      // to read the sample.
      packing[n] = r.flags & 3;
    }
    pos = at + kAms2SampleRecord;
  }
  return true;
}

// The composer as the message and the 32 channel names; false when the image ends first.
bool ReadAms2Names(CSoundFile &song, const Image &image, uint64_t &pos) {
  const uint32_t composerLength = image.u8(pos);
  if (composerLength) {
    song.songMessage = static_cast<char *>(calloc(composerLength + 1u, 1));
    if (song.songMessage) image.copy(song.songMessage, pos + 1, composerLength);
  }
  pos += 1 + composerLength;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t n = image.u8(pos);
    // The test needs room for this name and 256 bytes more, so it stops the loading a little
    // before the image really ends.
    if (image.left(pos) < 256ull + n) return false;
    // Names that are empty or longer than 19 characters are not stored, though their bytes are
    // still skipped.
    if (n >= 1 && n <= 19) image.name(song.channelSettings[c].name, sizeof(song.channelSettings[c].name), pos + 1, n);
    pos += 1 + n;
  }
  return true;
}

// Pattern k's block at pos: rows, name and events (channel, note, instrument, then effects while the
// last byte has bit 7); pos ends past the block. False when loading stops there.
bool ReadAms2Pattern(CSoundFile &song, const Image &image, uint64_t &pos, uint32_t k) {
  const uint64_t length = image.le32(pos);
  const uint64_t block = pos + 4;
  // Moved to the end of the block before anything is decoded, so each later return leaves pos at
  // the next pattern. It also serves as the limit for the event loops below.
  pos = block + length;
  if (pos > image.size) return false;
  const uint32_t rows = image.u8(block) + 1u;
  // A pattern outside the table or shorter than 8 rows is skipped, not an error: true lets the
  // caller go on to the next block.
  if (k >= MaxPatterns || rows < 8) return true;
  const uint32_t nameLength = image.u8(block + 2);
  if (nameLength >= 1 && nameLength <= 31) {
    char text[NameLength];
    image.name(text, sizeof(text), block + 3, nameLength);
    song.SetPatternName(k, text);
  }
  _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, 32);
  if (cells == nullptr) return false;
  song.patterns[k] = cells;
  song.patternRows[k] = static_cast<uint16_t>(rows);
  // The name's full length is skipped even when it was too long to be stored; the events start
  // right after it.
  uint64_t q = block + 3 + nameLength;
  uint32_t row = 0;
  while (row < rows && q < pos) {
    const uint8_t b = image.data[q++];
    if (!(b & 0x40)) {
      _MODCOMMAND &c = cells[row * 32 + (b & 0x1F)];
      const uint8_t n = image.u8(q++);
      c.instrument = image.u8(q++);
      // The low seven bits are 0 for no note and 1 for note off; from 2 up they are the note plus
      // one, so 61 gives note 60.
      if ((n & 0x7F) == 1) {
        c.note = NoteValueOff;
      } else if (n & 0x7F) {
        c.note = static_cast<uint8_t>((n & 0x7F) - 1);
      }
      uint8_t last = n;
      // The note byte starts the chain: its bit 7 announces the first effect, and each effect
      // byte's bit 7 the next one.
      while ((last & 0x80) && q < pos) {
        const uint8_t e = image.u8(q++);
        last = e;
        AmsEffect(
            &song, c, e, [&] { return image.u8(q++); }, true);
      }
    }
    // A row takes as many events as needed; the one with bit 7 set closes it.
    if (b & 0x80) ++row;
  }
  return true;
}

}  // namespace

bool CSoundFile::ReadAMS2(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || !image.matches(0, "AMShdr\x1A")) return false;
  const uint32_t titleLength = image.u8(7);
  // The title starts at 8, after the 7-byte mark and its length byte. A title of 10 characters
  // puts the header at 18 and the first instrument at 33.
  const uint64_t p = 8 + titleLength;
  const Ams2Header h = ReadFields(image, p, kAms2Header);
  if (titleLength >= 31 || (h.version >> 8) != 2 || h.instruments < 1 || h.instruments > 240 || h.patterns == 0 ||
      h.orders == 0)
    return false;
  image.name(names[0], NameLength, 8, titleLength);
  type = TypeAms;
  channelCount = 32;
  defaultTempo = h.tempo;
  defaultSpeed = h.speed;
  if (h.flags & 0x40) songFlags |= SongLinearSlides;
  // Must be 0 before the instruments are read, since ReadAms2Instrument numbers each new sample by
  // counting this up.
  sampleCount = 0;
  instrumentCount = h.instruments > MaxInstruments - 1 ? MaxInstruments - 1 : h.instruments;
  uint8_t packing[MaxSamples] = {};
  uint64_t pos = p + kAms2HeaderSize;
  for (uint32_t i = 1; i <= instrumentCount; ++i) {
    // From here on a cut file returns true and keeps what was loaded, while a bad header above
    // returns false.
    if (!ReadAms2Instrument(*this, image, pos, i, packing)) return true;
  }
  if (image.left(pos) < 256 || !ReadAms2Names(*this, image, pos)) return true;
  // Skips a block by the length in its first four bytes, which are counted in that length.
  pos += image.le32(pos);
  for (uint32_t i = 0; i < MaxOrders; ++i) {
    if (i >= h.orders) {
      // Entries after the stored orders are filled with the end mark, up to the end of the table.
      orders[i] = OrderEnd;
      continue;
    }
    if (image.left(pos) < 2) return true;
    orders[i] = static_cast<uint8_t>(image.le16(pos));
    pos += 2;
  }
  for (uint32_t k = 0; k < h.patterns; ++k) {
    if (!ReadAms2Pattern(*this, image, pos, k)) return true;
  }
  // The data follow the patterns in the order the samples were numbered, instrument by instrument.
  // Samples of length 0 take no bytes.
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0) continue;
    if (image.left(pos) < 9) break;
    const bool wide = s.flags & Chn16Bit;
    // Any non-zero packing value selects the AMS unpacker and zero means plain signed PCM; in both
    // cases the width comes from the flag set with the sample record.
    const uint32_t code = packing[i] ? (wide ? SampAms16 : SampAms8) : (wide ? SampPcm16S : SampPcm8S);
    pos += ReadSample(&s, code, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}
