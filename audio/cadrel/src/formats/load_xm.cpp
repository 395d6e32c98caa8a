// XM modules: packed patterns, instruments with envelopes and their samples (more than 239 samples reuse
// free and unused slots), the extension chunks and the mix plug-in chunks that follow, which the XM and IT
// writers also write from here.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"
#include "suite/byte_order.h"

using cadrel::Image;
using namespace cadrel::xm_layout;

namespace {

// The bytes up to and including the sample count, which is all that an instrument without samples
// needs.
constexpr uint32_t kInstrumentHead = 29;
constexpr uint32_t kSampleBlock = 234;
constexpr uint32_t kMaxXmSamplesPerInstrument = 32;
constexpr uint32_t kMaxLength = 16000000;
constexpr uint32_t kMaxMessage = 0x3FFF;
constexpr uint32_t kMaxPatternNames = MaxPatterns * NameLength;

// Splits an XM volume byte into a volume command and its value. Bytes 0x10 to 0x50 set the volume,
// so 0x40 gives 48; from 0x60 up the high nibble picks the command. A byte that means nothing
// leaves the cell unchanged.
void XmVolume(_MODCOMMAND &c, uint8_t v) {
  const uint8_t low = v & 0x0F;
  if (v >= 0x10 && v <= 0x50) {
    c.volumeCommand = VolSetVolume;
    c.volume = static_cast<uint8_t>(v - 0x10);
    return;
  }
  static const uint8_t kByHighNibble[16] = {VolNone,     VolNone,         VolNone,          VolNone,
                                            VolNone,     VolNone,         VolSlideDown,     VolSlideUp,
                                            VolFineDown, VolFineUp,       VolVibratoSpeed,  VolVibratoDepth,
                                            VolSetPan,   VolPanSlideLeft, VolPanSlideRight, VolTonePortamento};
  const uint8_t command = kByHighNibble[v >> 4];
  if (command == VolNone) return;
  c.volumeCommand = command;
  // The 4-bit pan is scaled to the middle of its step: 8 gives 34, and the range is 2 to 62.
  c.volume = command == VolSetPan ? static_cast<uint8_t>((low << 2) + 2) : low;
}

// Positions stored as 16 bits that run backwards were written modulo 256 by some trackers.
uint16_t Unwrap(uint16_t position, uint16_t previous) {
  // Only a position lower than the one before is rebuilt, from the previous high byte and its own
  // low byte. After 300, a stored 64 becomes 256 + 64 = 320, while 16 gives 272, still too low,
  // and so becomes 528.
  if (position >= previous) return position;
  uint32_t p = (previous & 0xFF00u) | (position & 0xFFu);
  if (p < previous) p += 256;
  return static_cast<uint16_t>(p > 0xFFFF ? 0xFFFF : p);
}

using cadrel::Field;
using cadrel::FieldWidth;

// The file header's fields from offset 60.
struct XmHeader {
  // headerSize counts from offset 60, where it is stored itself, so the patterns start at 60 +
  // headerSize.
  uint32_t headerSize, orderCount, restartPos, channels, patterns, instruments, flags, speed, tempo;
};
constexpr Field<XmHeader> kXmHeader[] = {
    {60, FieldWidth::Le32, &XmHeader::headerSize}, {64, FieldWidth::Le16, &XmHeader::orderCount},
    {66, FieldWidth::Le16, &XmHeader::restartPos}, {68, FieldWidth::Le16, &XmHeader::channels},
    {70, FieldWidth::Le16, &XmHeader::patterns},   {72, FieldWidth::Le16, &XmHeader::instruments},
    {74, FieldWidth::Le16, &XmHeader::flags},      {76, FieldWidth::Le16, &XmHeader::speed},
    {78, FieldWidth::Le16, &XmHeader::tempo},
};

struct XmPatternHeader {
  // packedSize does not include the header; the next pattern starts after both.
  uint32_t headerLength, rows, packedSize;
};
constexpr Field<XmPatternHeader> kXmPatternHeader[] = {
    {0, FieldWidth::Le32, &XmPatternHeader::headerLength},
    {5, FieldWidth::Le16, &XmPatternHeader::rows},
    {7, FieldWidth::Le16, &XmPatternHeader::packedSize},
};

// An instrument's head and sample block (the envelopes are read by their own table).
struct XmInstrument {
  uint32_t headerSize, type, sampleCount, sampleHeaderSize, volumeType, panType;
  uint32_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate, fadeOut;
};
constexpr Field<XmInstrument> kXmInstrument[] = {
    {0, FieldWidth::Le32, &XmInstrument::headerSize},   {26, FieldWidth::U8, &XmInstrument::type},
    {27, FieldWidth::U8, &XmInstrument::sampleCount},   {29, FieldWidth::Le32, &XmInstrument::sampleHeaderSize},
    {233, FieldWidth::U8, &XmInstrument::volumeType},   {234, FieldWidth::U8, &XmInstrument::panType},
    {235, FieldWidth::U8, &XmInstrument::vibratoType},  {236, FieldWidth::U8, &XmInstrument::vibratoSweep},
    {237, FieldWidth::U8, &XmInstrument::vibratoDepth}, {238, FieldWidth::U8, &XmInstrument::vibratoRate},
    {239, FieldWidth::Le16, &XmInstrument::fadeOut},
};

struct XmSample {
  // Lengths and loop points count bytes whatever the sample format, and the loop is given by its
  // length, not its end.
  uint32_t length, loopStart, loopLength, volume, fineTune, type, pan, relativeTone, reserved;
};
constexpr Field<XmSample> kXmSample[] = {
    {0, FieldWidth::Le32, &XmSample::length},     {4, FieldWidth::Le32, &XmSample::loopStart},
    {8, FieldWidth::Le32, &XmSample::loopLength}, {12, FieldWidth::U8, &XmSample::volume},
    {13, FieldWidth::U8, &XmSample::fineTune},    {14, FieldWidth::U8, &XmSample::type},
    {15, FieldWidth::U8, &XmSample::pan},         {16, FieldWidth::U8, &XmSample::relativeTone},
    {17, FieldWidth::U8, &XmSample::reserved},
};
constexpr uint32_t kSampleNameOffset = 18;

// Pattern numbers: more than 240 patterns are renumbered, those the orders use first.
void MapPatterns(CSoundFile &song, uint32_t orderCount, uint32_t patternCount, uint8_t (&patternMap)[256]) {
  // With few enough patterns each one keeps its number. Numbers the song has no room for map to
  // OrderSkip.
  for (uint32_t p = 0; p < 256; ++p) patternMap[p] = static_cast<uint8_t>(p < MaxPatterns ? p : uint32_t{OrderSkip});
  if (patternCount <= MaxPatterns) return;
  bool used[256] = {};
  for (uint32_t i = 0; i < orderCount; ++i) {
    // Entries at or above patternCount name no pattern and stay as they are.
    if (song.orders[i] < patternCount) used[song.orders[i]] = true;
  }
  uint32_t next = 0;
  // The first pass numbers the patterns in use, the second the others, so unused ones are the
  // first to be dropped. If the orders use only 3 and 245, then 3 becomes 0, 245 becomes 1 and
  // pattern 0 becomes 2.
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t p = 0; p < patternCount; ++p) {
      if (used[p] != (pass == 0)) continue;
      patternMap[p] = static_cast<uint8_t>(next < MaxPatterns ? next : uint32_t{OrderSkip});
      ++next;
    }
  }
  // The orders are rewritten only once the map is complete, and ReadPatterns must store the
  // patterns under the same map.
  for (uint32_t i = 0; i < orderCount; ++i) {
    if (song.orders[i] < patternCount) song.orders[i] = patternMap[song.orders[i]];
  }
}

// One pattern's packed cells from start to end: five bytes, or a flag byte and the fields it names.
void UnpackPattern(const CSoundFile &song, const uint8_t *data, uint64_t start, uint64_t end, _MODCOMMAND *cells,
                   uint64_t cellCount) {
  uint64_t q = start;
  for (uint64_t i = 0; i < cellCount && q < end; ++i) {
    uint8_t field[5] = {};
    const uint8_t b = data[q];
    // Bits 0 to 4 stand for note, instrument, volume, command and parameter, so 0x83 is followed
    // by a note and an instrument. Without the top bit the byte is the note itself, which is why q
    // is not advanced in that case. Fields beyond the end read as 0.
    if (b & 0x80) {
      ++q;
      for (int f = 0; f < 5; ++f) {
        if (b & (1 << f)) field[f] = q < end ? data[q++] : 0;
      }
    } else {
      for (int f = 0; f < 5; ++f) field[f] = q < end ? data[q++] : 0;
    }
    _MODCOMMAND &c = cells[i];
    // Notes move up an octave, so 49 becomes 61; SetInstrument shifts the keyboard by the same 12.
    // 97 is the key-off.
    c.note = field[0] == 97                      ? static_cast<uint8_t>(NoteValueOff)
             : (field[0] >= 1 && field[0] <= 96) ? static_cast<uint8_t>(field[0] + 12)
                                                 : field[0];
    c.instrument = field[1] == 0xFF ? 0 : field[1];
    XmVolume(c, field[2]);
    // Command 0 with a parameter is still an effect, so a cell counts as empty only when both are
    // zero.
    if (field[3] || field[4]) {
      c.command = field[3];
      c.param = field[4];
      song.ConvertModCommand(&c);
    }
  }
}

// The patterns in file order from pos; false when the image ends first (loading stops there).
bool ReadPatterns(CSoundFile &song, const Image &image, uint64_t &pos, uint32_t patternCount,
                  const uint8_t (&patternMap)[256]) {
  const uint64_t size = image.size;
  for (uint32_t ipat = 0; ipat < patternCount; ++ipat) {
    XmPatternHeader h = ReadFields(image, pos, kXmPatternHeader);
    // A header length that cannot be right: the header is looked for one byte further on.
    while ((pos + h.headerLength >= size || h.headerLength > 255) && pos + 4 < size) {
      ++pos;
      h = ReadFields(image, pos, kXmPatternHeader);
    }
    const uint64_t headerLength = h.headerLength;
    uint32_t rows = h.rows;
    // A row count of 0 or above 256 falls back to 64.
    if (rows == 0 || rows > 256) rows = 64;
    // The sums have 64 bits, so sizes from the file cannot wrap past this check. Patterns already
    // read stay in the song.
    if (pos + headerLength + 4 > size || pos + headerLength + h.packedSize + 4 > size) return false;
    const uint8_t number = patternMap[ipat];
    const uint64_t start = pos + headerLength;
    // The position moves on before the number is tested, so the data of a dropped pattern is
    // skipped and the next header is found.
    pos = start + h.packedSize;
    if (number >= MaxPatterns) continue;
    song.patternRows[number] = static_cast<uint16_t>(rows);
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, song.channelCount);
    if (cells == nullptr) return false;
    // The old pattern is released only once its replacement exists, so a failed allocation leaves
    // it in place.
    CSoundFile::FreePattern(song.patterns[number]);
    song.patterns[number] = cells;
    UnpackPattern(song, image.data, start, start + h.packedSize, cells,
                  static_cast<uint64_t>(rows) * song.channelCount);
  }
  return true;
}

// Sample numbers past 239: empty slots first, then samples no pattern reaches, counted once and used up in
// turn over all instruments.
struct SampleNumbers {
  // The pool lives across all instruments. unusedExhausted is set once a count finds no sample to
  // give up, and then no further search is made.
  bool unusedExhausted = false;
  uint32_t unusedLeft = 0;
  // True for samples that must be kept: those DetectUnusedSamples marks and those already handed
  // out again.
  bool used[MaxSamples] = {};
};

// The sample numbers of instrument i's sampleTotal samples into numbers: the next free ones, then reused
// slots, whose numbers the earlier instruments' keyboards lose.
void NumberSamples(CSoundFile &song, uint32_t i, uint32_t sampleTotal, SampleNumbers &pool,
                   uint8_t (&numbers)[kMaxXmSamplesPerInstrument]) {
  // The slots just given to this instrument have no data until ReadSamples runs, so they still
  // look empty; without this test two of its samples could get the same number.
  auto taken = [&](uint32_t n, uint32_t upto) {
    for (uint32_t j = 0; j < upto; ++j) {
      if (numbers[j] == n) return true;
    }
    return false;
  };
  // An earlier instrument whose keys still point at a reused slot would play the new sample, so
  // those keys are set to 0, no sample.
  auto dropFromEarlier = [&](uint32_t n) {
    for (uint32_t k = 1; k < i; ++k) {
      if (song.instruments[k] == nullptr) continue;
      for (uint8_t &key : song.instruments[k]->keyboard) {
        if (key == n) key = 0;
      }
    }
  };
  for (uint32_t j = 0; j < sampleTotal; ++j) {
    // While numbers last, samples are simply appended; the search for slots starts only when the
    // table is full.
    uint32_t n = song.sampleCount + 1;
    if (n >= MaxSamples) {
      n = 0;
      for (uint32_t k = song.sampleCount; k >= 1 && n == 0; --k) {
        if (song.samples[k].data == nullptr && !taken(k, j)) n = k;
      }
      if (n != 0) {
        dropFromEarlier(n);
      } else if (!pool.unusedExhausted) {
        // Unused samples are counted only when none is left to hand out, and a count of zero ends
        // the counting for good.
        if (pool.unusedLeft == 0) {
          pool.unusedLeft = song.DetectUnusedSamples(pool.used);
          if (pool.unusedLeft == 0) pool.unusedExhausted = true;
        }
        for (uint32_t k = MaxSamples - 1; k >= 1 && n == 0 && pool.unusedLeft > 0; --k) {
          if (song.samples[k].data != nullptr && !pool.used[k] && !taken(k, j)) n = k;
        }
        if (n != 0) {
          // The slot is marked as used, so that it is not given away again, then its data is
          // released and its record cleared. Clearing matters because SetSample only adds flags
          // and would otherwise keep the old sample's loop or format.
          --pool.unusedLeft;
          pool.used[n] = true;
          song.DestroySample(n);
          memset(&song.samples[n], 0, sizeof(song.samples[n]));
          for (uint32_t k = 0; k < j; ++k) {
            if (numbers[k] == n) numbers[k] = 0;
          }
          dropFromEarlier(n);
        }
      }
    }
    // Zero means that no slot was found. ReadSamples then skips the sample's contents but still
    // steps over its bytes.
    numbers[j] = static_cast<uint8_t>(n);
    if (n > song.sampleCount) song.sampleCount = n;
  }
}

// The volume and pan envelopes of the instrument at base.
void ReadEnvelopes(const Image &image, uint64_t base, _INSTRUMENTHEADER *ins) {
  // The offsets are relative to the instrument and the pointers name the target fields, so one
  // loop can read both envelopes.
  struct Envelope {
    uint64_t points, count, sustain, loopStart, loopEnd;
    uint32_t on, sustainFlag, loopFlag;
    uint16_t *positions;
    uint8_t *values;
    uint8_t *countOut, *sustainStart, *sustainEnd, *loopStartOut, *loopEndOut;
  };
  // Each envelope has 48 bytes of points, 4 bytes each: the volume from 129 to 176 and the pan
  // from 177 to 224.
  const Envelope envelopes[2] = {
      {129, 225, 227, 228, 229, EnvVolume, EnvVolumeSustain, EnvVolumeLoop, ins->volumePoints, ins->volumeValues,
       &ins->volumeCount, &ins->volumeSustainStart, &ins->volumeSustainEnd, &ins->volumeLoopStart, &ins->volumeLoopEnd},
      {177, 226, 230, 231, 232, EnvPan, EnvPanSustain, EnvPanLoop, ins->panPoints, ins->panValues, &ins->panCount,
       &ins->panSustainStart, &ins->panSustainEnd, &ins->panLoopStart, &ins->panLoopEnd},
  };
  for (const Envelope &e : envelopes) {
    uint8_t count = image.u8(base + e.count);
    if (count > kEnvelopePoints) count = kEnvelopePoints;
    // The flags come from SetInstrument, which must set them before calling here; this function
    // only takes away those the data cannot support.
    if (count == 0) ins->flags &= ~e.on;
    *e.countOut = count;
    // XM has a single sustain point, so the sustain range starts and ends on it.
    const uint8_t sustain = image.u8(base + e.sustain);
    *e.sustainStart = *e.sustainEnd = sustain;
    if (sustain > kEnvelopePoints - 1) ins->flags &= ~e.sustainFlag;
    *e.loopStartOut = image.u8(base + e.loopStart);
    *e.loopEndOut = image.u8(base + e.loopEnd);
    if (*e.loopEndOut > kEnvelopePoints - 1) {
      *e.loopEndOut = 0;
      ins->flags &= ~e.loopFlag;
    }
    // A loop has to span at least two points; one that starts at or after its end is switched off.
    if (*e.loopStartOut >= *e.loopEndOut) ins->flags &= ~e.loopFlag;
    for (uint32_t k = 0; k < kEnvelopePoints; ++k) {
      uint16_t position = image.le16(base + e.points + 4 * k);
      // Each position is compared with the corrected one before it, so a correction carries on to
      // the points that follow.
      if (k > 0) position = Unwrap(position, e.positions[k - 1]);
      e.positions[k] = position;
      e.values[k] = image.u8(base + e.points + 4 * k + 2);
    }
  }
}

// The instrument's fields, envelopes and keyboard; numbers are its samples' numbers.
void SetInstrument(const Image &image, uint64_t base, const XmInstrument &head, _INSTRUMENTHEADER *ins,
                   const uint8_t (&numbers)[kMaxXmSamplesPerInstrument]) {
  ins->midiProgram = static_cast<uint8_t>(head.type);
  ins->fadeOut = head.fadeOut;
  if (head.volumeType & 1) ins->flags |= EnvVolume;
  if (head.volumeType & 2) ins->flags |= EnvVolumeSustain;
  if (head.volumeType & 4) ins->flags |= EnvVolumeLoop;
  if (head.panType & 1) ins->flags |= EnvPan;
  if (head.panType & 2) ins->flags |= EnvPanSustain;
  if (head.panType & 4) ins->flags |= EnvPanLoop;
  ReadEnvelopes(image, base, ins);
  // The file's 96 keys fill entries 12 to 107, matching the octave shift in UnpackPattern. Notes
  // count from 1, so j + 1 maps each key to its own pitch. A key that names a sample the
  // instrument lacks stays at 0 from the calloc.
  for (uint32_t j = 12; j < 108; ++j) {
    ins->noteMap[j] = static_cast<uint8_t>(j + 1);
    const uint8_t entry = image.u8(base + 33 + j - 12);
    if (entry < head.sampleCount) ins->keyboard[j] = numbers[entry];
  }
}

// A sample's length, loop, volume, pitch, pan and auto-vibrato from its header r and the name at name.
void SetSample(CSoundFile &song, uint32_t n, const XmSample &r, const uint8_t *name, const XmInstrument &head) {
  _MODINSTRUMENT &s = song.samples[n];
  uint32_t length = r.length, loopStart = r.loopStart, loopLength = r.loopLength;
  // The header counts bytes. 16-bit data halves them and stereo halves them again: 4000 bytes of
  // 16-bit stereo are 1000 frames.
  if (r.type & 0x10) {
    length /= 2;
    loopStart /= 2;
    loopLength /= 2;
  }
  if (r.type & 0x20) {
    length /= 2;
    loopStart /= 2;
    loopLength /= 2;
  }
  uint32_t loopType = r.type & 3;
  s.length = length > kMaxLength ? kMaxLength : length;
  if (loopStart >= s.length) loopType = 0;
  // Added in 64 bits so that a huge loop length is cut to the sample's end instead of wrapping to
  // a small value.
  const uint64_t loopEnd = static_cast<uint64_t>(loopStart) + loopLength;
  s.loopEnd = static_cast<uint32_t>(loopEnd < s.length ? loopEnd : s.length);
  s.loopStart = loopStart;
  if (s.loopEnd == 0) {
    loopType = 0;
    s.loopStart = 0;
  }
  if (s.loopStart >= s.loopEnd) s.loopStart = s.loopEnd = 0;
  cadrel::CopyName(song.names[n], NameLength, name, 22);
  // Type 1 loops forward and type 2 back and forth; the latter needs both flags.
  if (loopType == 1 || loopType == 2) s.flags |= ChnLoop;
  if (loopType == 2) s.flags |= ChnPingPongLoop;
  s.volume = static_cast<uint16_t>(r.volume > 64 ? 256 : r.volume * 4);
  s.globalVolume = 64;
  // The raw byte is signed, so 0xF4 means -12.
  s.fineTune = static_cast<int8_t>(r.fineTune);
  s.relativeTone = static_cast<int8_t>(r.relativeTone);
  s.pan = static_cast<uint16_t>(r.pan);
  s.flags |= ChnHasPan;
  // XM keeps auto-vibrato per instrument but the song keeps it per sample, so each sample gets a
  // copy.
  s.vibratoType = static_cast<uint8_t>(head.vibratoType);
  s.vibratoSweep = static_cast<uint8_t>(head.vibratoSweep);
  s.vibratoDepth = static_cast<uint8_t>(head.vibratoDepth);
  s.vibratoRate = static_cast<uint8_t>(head.vibratoRate);
  cadrel::CopyName(s.name, sizeof(s.name), name, 21);
}

// The sample headers from pos, then the samples' data in the same order; false when the image ends
// inside the headers.
bool ReadSamples(CSoundFile &song, const Image &image, uint64_t &pos, const XmInstrument &head,
                 const uint8_t (&numbers)[kMaxXmSamplesPerInstrument]) {
  const uint64_t size = image.size;
  // All sample headers come before the first sample's data, so what the second loop needs is
  // remembered here.
  uint32_t codes[kMaxXmSamplesPerInstrument], dataSizes[kMaxXmSamplesPerInstrument];
  for (uint32_t j = 0; j < head.sampleCount; ++j) {
    if (pos + kSampleHeaderSize > size || pos + head.sampleHeaderSize > size) return false;
    const XmSample r = ReadFields(image, pos, kXmSample);
    const uint8_t *name = image.data + pos + kSampleNameOffset;
    pos += head.sampleHeaderSize;
    codes[j] = ((r.type & 0x10) ? SampPcm16D : SampPcm8D) + ((r.type & 0x20) ? 8 : 0);
    dataSizes[j] = r.length;
    // Packed data takes a 16-byte table and half a byte per sample: a length of 1001 occupies 501
    // + 16 = 517 bytes.
    if (r.reserved == kAdpcmMark && !(r.type & 0x30)) {
      codes[j] = SampAdpcm4;
      dataSizes[j] = (r.length + 1) / 2 + 16;
    }
    if (numbers[j] != 0) SetSample(song, numbers[j], r, name, head);
  }
  for (uint32_t j = 0; j < head.sampleCount; ++j) {
    const uint32_t n = numbers[j];
    if (n != 0 && dataSizes[j] != 0 && pos < size) {
      song.ReadSample(&song.samples[n], codes[j], image.data + pos, static_cast<uint32_t>(size - pos));
    }
    // The position advances by the size from the header, not by what ReadSample returns, so a
    // sample without a number or with odd data does not displace those after it.
    pos += dataSizes[j];
    if (pos >= size) break;
  }
  return true;
}

// Instrument i at pos with its samples; false when loading stops there.
bool ReadInstrument(CSoundFile &song, const Image &image, uint64_t &pos, uint32_t i, SampleNumbers &pool) {
  // The field offsets count from the instrument's start, so base stays fixed while pos moves on.
  const uint64_t size = image.size, base = pos;
  const XmInstrument head = ReadFields(image, base, kXmInstrument);
  if (base + kInstrumentHead >= size || base + head.headerSize > size) return false;
  _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
  if (ins == nullptr) return false;
  // The song holds the instrument before it is filled, so the early returns below leave it in the
  // table.
  song.instruments[i] = ins;
  cadrel::CopyName(ins->name, sizeof(ins->name), image.data + base + 4, 22);
  ins->pan = 128;
  ins->globalVolume = 64;
  ins->pitchPanCentre = 60;
  if (head.sampleCount == 0) {
    // A header size of 0 would leave pos in place and read the same bytes for each later
    // instrument, so the 29-byte head is used instead.
    pos += head.headerSize ? head.headerSize : kInstrumentHead;
    return true;
  }
  // The limit on samples protects the fixed arrays here and in ReadSamples.
  if (base + kSampleBlock > size || head.sampleCount > kMaxXmSamplesPerInstrument) return false;
  pos += head.headerSize;
  uint8_t numbers[kMaxXmSamplesPerInstrument] = {};
  // The numbers must be settled first, because both the keyboard and the sample headers are stored
  // through them.
  NumberSamples(song, i, head.sampleCount, pool, numbers);
  SetInstrument(image, base, head, ins, numbers);
  return ReadSamples(song, image, pos, head, numbers);
}

// Extension chunks, each optional, in their fixed order; a refused one leaves the position at its data.
void ReadChunks(CSoundFile &song, const Image &image, uint64_t pos) {
  const uint64_t size = image.size;
  const uint8_t *data = image.data;
  // Tests for a chunk at pos and reads its length, but leaves pos alone; the caller moves it.
  auto chunk = [&](const char *id, uint64_t &length) {
    if (pos + 8 >= size || !image.matches(pos, id)) return false;
    length = image.le32(pos + 4);
    return true;
  };
  auto fits = [&](uint64_t length) { return pos + 8 + length <= size; };
  uint64_t length;
  if (chunk("text", length)) {
    if (length <= kMaxMessage && fits(length)) {
      // The extra zero byte ends the text, which need not be terminated in the file.
      song.songMessage = static_cast<char *>(calloc(length + 1, 1));
      if (song.songMessage) memcpy(song.songMessage, data + pos + 8, length);
      pos += length;
    }
    pos += 8;
  }
  if (chunk("MIDI", length)) {
    // The block is copied as a whole, so only one of exactly the structure's size is accepted.
    if (length == sizeof(song.midiConfig) && fits(length)) {
      memcpy(&song.midiConfig, data + pos + 8, sizeof(song.midiConfig));
      song.songFlags |= SongEmbeddedMidiConfig;
      pos += length;
    }
    pos += 8;
  }
  if (chunk("PNAM", length)) {
    if (length >= NameLength && length <= kMaxPatternNames && fits(length)) {
      // A trailing part of a name is not kept, but pos still moves by the full length.
      const uint32_t count = static_cast<uint32_t>(length / NameLength);
      song.patternNames = static_cast<char *>(calloc(count, NameLength));
      if (song.patternNames) {
        memcpy(song.patternNames, data + pos + 8, static_cast<size_t>(count) * NameLength);
        song.patternNameCount = count;
      }
      pos += length;
    }
    pos += 8;
  }
  if (chunk("CNAM", length)) {
    if (length <= MaxPatternChannels * kChannelNameLength && fits(length)) {
      for (uint32_t c = 0; c < length / kChannelNameLength; ++c) {
        cadrel::CopyName(song.channelSettings[c].name, sizeof(song.channelSettings[c].name),
                         data + pos + 8 + c * kChannelNameLength, kChannelNameLength - 1);
      }
      pos += length;
    }
    pos += 8;
  }
  if (pos < size) song.LoadMixPlugins(data + pos, static_cast<uint32_t>(size - pos));
}

}  // namespace

// Reads plug-in chunks one after another and returns how many bytes they took. It stops at the
// first unknown id or at a chunk that does not fit, so the result is also the offset of whatever
// follows.
uint32_t CSoundFile::LoadMixPlugins(const uint8_t *data, uint32_t length) {
  const Image image(data, length);
  if (data == nullptr || length <= 8 || image.le32(4) > length - 8) return 0;
  uint64_t p = 0;
  for (;;) {
    // Here the chunk at p is known to lie within length, from the test before the loop and from
    // the one at its end.
    const uint64_t chunk = image.le32(p + 4);
    const uint8_t *id = data + p;
    if (memcmp(id, "CHFX", 4) == 0) {
      // One 32-bit plug-in number per channel; a short chunk leaves the remaining channels
      // unchanged.
      for (uint32_t c = 0; c < MaxPatternChannels && 4ull * c + 4 <= chunk; ++c) {
        channelSettings[c].mixPlugin = image.le32(p + 8 + 4ull * c);
      }
    } else if (id[0] == 'F' && id[1] == 'X' && id[2] >= '0' && id[3] >= '0') {
      // The slot is a two-digit decimal number, so FX07 fills slot 7.
      const uint32_t n = 10u * (id[2] - '0') + (id[3] - '0');
      if (n < MaxMixPlugins && chunk >= 132) {
        MixPluginSlot &slot = mixPlugins[n];
        image.copy(&slot.info, p + 8, sizeof(slot.info));
        // The fixed part of 132 bytes ends with the size of the plug-in's own data, which starts
        // at 140 and may take at most the rest of the chunk.
        const uint32_t parameters = image.le32(p + 136);
        if (parameters != 0 && parameters <= chunk - 132) {
          // A second chunk for the same slot replaces the first one's data. The size is zeroed
          // first, so it never describes data that could not be allocated.
          free(slot.data);
          slot.dataSize = 0;
          slot.data = static_cast<uint8_t *>(malloc(parameters));
          if (slot.data != nullptr) {
            image.copy(slot.data, p + 140, parameters);
            slot.dataSize = parameters;
          }
        }
      }
    } else {
      return static_cast<uint32_t>(p);
    }
    const uint64_t next = p + 8 + chunk;
    // Another round needs more than a bare header after this chunk, and the next chunk's length
    // must fit in the rest.
    if (p + chunk + 16 >= length || image.le32(next + 4) > length - 8 - next) return static_cast<uint32_t>(next);
    p = next;
  }
}

// Writes the chunks that LoadMixPlugins reads and returns their size in bytes. With a null file
// nothing is written, which gives the size alone.
uint32_t CSoundFile::SaveMixPlugins(FILE *file, bool update) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < MaxMixPlugins; ++i) {
    MixPluginSlot &slot = mixPlugins[i];
    // A slot counts as empty when the first eight bytes of its info are all zero.
    uint8_t used = 0;
    for (size_t k = 0; k < 8; ++k) used |= reinterpret_cast<const uint8_t *>(&slot.info)[k];
    if (used == 0) continue;
    // This comes before the length is taken, because the length and the data written below both
    // depend on slot.data and slot.dataSize.
    if (update && slot.plugin != nullptr && slot.plugin->ops != nullptr && slot.plugin->ops->saveParameters != nullptr)
      slot.plugin->ops->saveParameters(slot.plugin);
    // 132 covers the info block and the 4-byte data size, as on loading.
    const uint32_t length = 132 + (slot.data != nullptr ? slot.dataSize : 0);
    if (file != nullptr) {
      uint8_t head[12] = {'F', 'X', '0', static_cast<uint8_t>('0' + i)};
      suite::store_le32(head + 4, length);
      fwrite(head, 1, 8, file);
      fwrite(&slot.info, 1, sizeof(slot.info), file);
      suite::store_le32(head + 8, slot.dataSize);
      fwrite(head + 8, 1, 4, file);
      if (slot.data != nullptr) fwrite(slot.data, 1, slot.dataSize, file);
    }
    total += length + 8;
  }
  const uint32_t channels = channelCount < MaxPatternChannels ? channelCount : MaxPatternChannels;
  // One past the last channel with a plug-in. With plug-ins on channels 0 and 5 it is 6, so six
  // numbers are written, zeros included, and the chunk adds 24 + 8 = 32 bytes.
  uint32_t used = 0;
  for (uint32_t c = 0; c < channels; ++c) {
    if (channelSettings[c].mixPlugin != 0) used = c + 1;
  }
  if (used > 0) {
    if (file != nullptr) {
      uint8_t b[8] = {'C', 'H', 'F', 'X'};
      suite::store_le32(b + 4, 4 * used);
      fwrite(b, 1, 8, file);
      for (uint32_t c = 0; c < used; ++c) {
        suite::store_le32(b, channelSettings[c].mixPlugin);
        fwrite(b, 1, 4, file);
      }
    }
    total += 4 * used + 8;
  }
  return total;
}

bool CSoundFile::ReadXM(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  // Reset before the tests, so a refused file leaves no channels behind.
  channelCount = 0;
  if (data == nullptr || size < kMinSize ||
      strncasecmp(reinterpret_cast<const char *>(data), "Extended Module", 15) != 0)
    return false;
  const XmHeader h = ReadFields(image, 0, kXmHeader);
  if (h.orderCount == 0 || h.orderCount > MaxOrders || h.channels == 0 || h.channels > MaxPatternChannels) return false;

  cadrel::CopyName(names[0], NameLength, data + 17, 20);
  type = TypeXm;
  minPeriod = 27;
  maxPeriod = 54784;
  channelCount = h.channels;
  // A restart position outside the orders is ignored.
  if (h.restartPos < h.orderCount) restartPos = h.restartPos;
  // Orders are single bytes and the map has 256 entries, so patterns beyond 256 could not be
  // reached.
  const uint32_t patternCount = h.patterns > 256 ? 256 : h.patterns;
  instrumentCount = h.instruments > MaxInstruments - 1 ? MaxInstruments - 1 : h.instruments;
  sampleCount = 0;
  if (h.flags & 0x0001) songFlags |= SongLinearSlides;
  if (h.flags & 0x1000) songFlags |= SongExtendedFilterRange;
  // A tempo or speed out of range leaves the default as it was.
  if (h.tempo >= 32 && h.tempo <= 255) defaultTempo = h.tempo;
  if (h.speed >= 1 && h.speed <= 39) defaultSpeed = h.speed;
  image.copy(orders, 80, h.orderCount);
  uint8_t patternMap[256];
  // The orders must be in place by now, since they decide the numbering and are rewritten by it.
  MapPatterns(*this, h.orderCount, patternCount, patternMap);

  uint64_t pos = 60ull + h.headerSize;
  // From here on a file that ends early still counts as loaded, with what was read so far.
  if (pos + 8 >= size) return true;
  if (!ReadPatterns(*this, image, pos, patternCount, patternMap)) return true;
  // An instrument header size of 0x300 or more cannot be right: the instrument is looked for further on.
  while (image.le32(pos) >= 0x300 && pos + 4 < size) ++pos;
  SampleNumbers pool;
  for (uint32_t i = 1; i <= instrumentCount; ++i) {
    // The extension chunks follow the last sample, so after a failed instrument their position is
    // unknown and they are not looked for.
    if (!ReadInstrument(*this, image, pos, i, pool)) return true;
  }
  ReadChunks(*this, image, pos);
  return true;
}
