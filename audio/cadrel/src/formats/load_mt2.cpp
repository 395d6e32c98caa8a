// MT2 (MadTracker 2) modules: plain or packed patterns of 7-byte cells with XM-style effects, instruments
// with up to four envelopes and a sample-group map, and delta-coded samples. Drum patterns and
// automation are stepped over.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

// A cell's bytes are note, instrument, volume, one that is not read here, then three for the
// effect; ConvertMT2Command takes them in this order.
constexpr uint32_t kMt2Cell = 7;
constexpr uint32_t kMaxMessage = 32000;

using cadrel::Field;
using cadrel::FieldWidth;

// Header values as stored, not yet checked: ReadMT2 tests the version and channel count, and the
// counts are limited where they are used.
struct Mt2Header {
  uint32_t version, orderCount, restartPos, patternCount, channels, samplesPerTick, speed, flags;
  uint32_t instruments, samples;
};
constexpr Field<Mt2Header> kMt2Header[] = {
    {8, FieldWidth::Le16, &Mt2Header::version},       {106, FieldWidth::Le16, &Mt2Header::orderCount},
    {108, FieldWidth::Le16, &Mt2Header::restartPos},  {110, FieldWidth::Le16, &Mt2Header::patternCount},
    {112, FieldWidth::Le16, &Mt2Header::channels},    {114, FieldWidth::Le16, &Mt2Header::samplesPerTick},
    {116, FieldWidth::U8, &Mt2Header::speed},         {118, FieldWidth::Le32, &Mt2Header::flags},
    {122, FieldWidth::Le16, &Mt2Header::instruments}, {124, FieldWidth::Le16, &Mt2Header::samples},
};
// The order list has one byte per entry and 256 entries, so it ends at 126 + 256 = 382, where the
// drum length word begins.
constexpr uint32_t kOrderList = 126, kDrumLength = 382;
// Bits of Mt2Header::flags.
constexpr uint32_t kPackedPatterns = 1, kAutomation = 2, kDrumAutomation = 8, kMasterAutomation = 0x10;

// An instrument's head; the keymap (a sample group per note) starts at 38, the envelopes at 144.
struct Mt2Instrument {
  // The envelopes word is a mask only from version 2.02; in older files the first envelope itself
  // starts at that offset. dataLength does not include the head's first 36 bytes.
  uint32_t dataLength, groups, vibratoType, vibratoSweep, vibratoDepth, vibratoRate, fadeOut, actions, envelopes;
};
constexpr Field<Mt2Instrument> kMt2Instrument[] = {
    {32, FieldWidth::Le32, &Mt2Instrument::dataLength},  {36, FieldWidth::Le16, &Mt2Instrument::groups},
    {134, FieldWidth::U8, &Mt2Instrument::vibratoType},  {135, FieldWidth::U8, &Mt2Instrument::vibratoSweep},
    {136, FieldWidth::U8, &Mt2Instrument::vibratoDepth}, {137, FieldWidth::U8, &Mt2Instrument::vibratoRate},
    {138, FieldWidth::Le16, &Mt2Instrument::fadeOut},    {140, FieldWidth::Le16, &Mt2Instrument::actions},
    {144, FieldWidth::Le16, &Mt2Instrument::envelopes},
};
constexpr uint32_t kKeymap = 38;

struct Mt2Sample {
  // length is in bytes for all channels together, and ReadSampleHeaders turns it into sample
  // frames. dataLength counts what follows the first 36 bytes of the header, not the audio.
  uint32_t dataLength, length, rate, bytesPerFrame, channels, dataFlags, loop, loopStart, loopEnd, volume, pan;
  uint32_t relativeNote;
};
constexpr Field<Mt2Sample> kMt2Sample[] = {
    {32, FieldWidth::Le32, &Mt2Sample::dataLength}, {36, FieldWidth::Le32, &Mt2Sample::length},
    {40, FieldWidth::Le32, &Mt2Sample::rate},       {44, FieldWidth::U8, &Mt2Sample::bytesPerFrame},
    {45, FieldWidth::U8, &Mt2Sample::channels},     {46, FieldWidth::U8, &Mt2Sample::dataFlags},
    {47, FieldWidth::U8, &Mt2Sample::loop},         {48, FieldWidth::Le32, &Mt2Sample::loopStart},
    {52, FieldWidth::Le32, &Mt2Sample::loopEnd},    {56, FieldWidth::Le16, &Mt2Sample::volume},
    {58, FieldWidth::U8, &Mt2Sample::pan},          {59, FieldWidth::U8, &Mt2Sample::relativeNote},
};

// The extra data block after the drum data (its length is the first non-zero of three words): the song
// message is taken from it. pos ends past it; false when it does not fit.
bool ReadExtra(CSoundFile &song, const Image &image, uint64_t &pos) {
  // Zero words are passed over: 0, 0, 300 leaves pos 12 bytes on with a block of 300. If all three
  // are zero, the block is empty.
  uint64_t extra = 0;
  for (int k = 0; k < 3 && extra == 0; ++k) {
    extra = image.le32(pos);
    pos += 4;
  }
  if (pos + 12 > image.size || pos + extra > image.size) return false;
  const uint64_t extraEnd = pos + extra;
  // The block is a chain of chunks, each with a four-byte tag, a 32-bit length and that many
  // bytes. Unknown chunks are stepped over by their length.
  for (uint64_t q = pos; q + 8 <= extraEnd;) {
    const uint64_t length = image.le32(q + 4);
    if (q + 8 + length > image.size) return false;
    // The tag's fourth byte must be zero. Only the first message is kept, so the buffer is not
    // replaced and lost.
    if (image.matches(q, "MSG") && image.u8(q + 3) == 0 && length > 3 && song.songMessage == nullptr) {
      // The chunk's first data byte is not text, hence the copy from q + 9. For a length of 100, n
      // is 99: the buffer has 100 zeroed bytes and 98 are copied, so the text is always
      // terminated. Since length is above 3, n - 1 cannot wrap.
      const uint64_t n = length - 1 < kMaxMessage ? length - 1 : kMaxMessage;
      song.songMessage = static_cast<char *>(calloc(n + 1, 1));
      if (song.songMessage) image.copy(song.songMessage, q + 9, n - 1);
    }
    q += 8 + length;
  }
  pos = extraEnd;
  return true;
}

// A packed pattern, channel by channel: each cell an optional repeat, a mask and the fields it names.
void UnpackPattern(const CSoundFile &song, const uint8_t *data, uint64_t q, uint64_t end, _MODCOMMAND *cells,
                   uint32_t rows) {
  const uint32_t channelCount = song.channelCount;
  // The stream runs down the rows of one channel before the next, while the cells array is stored
  // row by row, hence the index row * channelCount + channel.
  uint32_t row = 0, channel = 0;
  while (channel < channelCount && q < end) {
    uint32_t repeat = 0;
    if (data[q] == 0xFF && q + 1 < end) {
      repeat = data[q + 1];
      q += 2;
    }
    if (q >= end) break;
    const uint8_t info = data[q++];
    uint8_t in[kMt2Cell] = {};
    for (uint32_t f = 0; f < kMt2Cell; ++f) {
      // A field past the end of the data reads as 0 and does not move q.
      if (info & (1 << f)) in[f] = q < end ? data[q++] : 0;
    }
    if (info & 0x7F) song.ConvertMT2Command(&cells[row * channelCount + channel], in);
    row += repeat + 1;
    // Carries the row into the next channel: with 64 rows, row 62 and a repeat of 3 give 66, which
    // is row 2 one channel on. It is a loop because a repeat of up to 255 can cross several
    // channels of a short pattern; the channel test ends it at the last one.
    while (row >= rows && channel < channelCount) {
      row -= rows;
      ++channel;
    }
  }
}

// The patterns from pos, plain or packed; false when the image ends first.
bool ReadPatterns(CSoundFile &song, const Image &image, uint64_t &pos, const Mt2Header &h) {
  for (uint32_t p = 0; p < h.patternCount; ++p) {
    if (!image.has(pos, 6)) return false;
    const uint32_t rows = image.le16(pos);
    const uint64_t length = image.le32(pos + 2), start = pos + 6;
    if (!image.has(start, length)) return false;
    // Pattern data is padded to an even length: 7 bytes take 8. pos moves on before the checks
    // below, so a skipped pattern does not shift the ones after it.
    pos = start + ((length + 1) & ~uint64_t(1));
    if (p >= MaxPatterns || rows < 1 || rows > 256) continue;
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, song.channelCount);
    if (cells == nullptr) return false;
    song.patterns[p] = cells;
    song.patternRows[p] = static_cast<uint16_t>(rows);
    const uint64_t end = start + length;
    if (h.flags & kPackedPatterns) {
      UnpackPattern(song, image.data, start, end, cells, rows);
      continue;
    }
    // Plain cells are in the same row-by-row order as the cells array, so one index serves both.
    for (uint64_t k = 0; k < static_cast<uint64_t>(rows) * song.channelCount && start + kMt2Cell * k + 8 <= end; ++k) {
      song.ConvertMT2Command(&cells[k], image.data + start + kMt2Cell * k);
    }
  }
  return true;
}

// Steps over the drum patterns and the automation blocks.
void SkipDrumsAndAutomation(const CSoundFile &song, const Image &image, uint64_t &pos, const Mt2Header &h,
                            uint32_t drumLength, uint32_t drumPatterns) {
  if (drumLength > 1 && drumPatterns != 0) {
    // Each drum pattern is a 16-bit count followed by 32 bytes per unit: a count of 64 takes 2 +
    // 2048 bytes.
    for (uint32_t d = 0; d < drumPatterns; ++d) pos += 2 + 32ull * image.le16(pos);
  }
  if (!(h.flags & kAutomation)) return;
  // Every pattern has one block per channel, plus one for the master and eight for the drums when
  // the flags say so. A wrong count here would misplace everything that follows.
  const uint32_t blocks = song.channelCount + ((h.flags & kMasterAutomation) ? 1 : 0) +
                          ((h.flags & kDrumAutomation) && drumLength > 1 ? 8 : 0);
  for (uint32_t p = 0; p < h.patternCount; ++p) {
    for (uint32_t b = 0; b < blocks; ++b) {
      // Each of the low 14 mask bits stands for 260 bytes after the block's head: mask 5 in
      // version 2.02 takes 8 + 2 * 260 = 528 bytes.
      const uint32_t mask = image.le32(pos);
      pos += h.version >= 0x202 ? 8 : 4;
      for (uint32_t bit = 0; bit < 14; ++bit) pos += (mask >> bit & 1) ? 260 : 0;
    }
  }
}

// The instrument's envelopes: up to four (volume, pan, pitch, filter) by a mask from version 2.02, the
// volume and pan envelopes at fixed places before.
void ReadEnvelopes(const Image &image, uint64_t pos, uint32_t version, const Mt2Instrument &head,
                   _INSTRUMENTHEADER *ins) {
  // Pointers into the instrument and flag values for one envelope, so that a single lambda can
  // fill any of the four.
  struct Target {
    uint32_t on, sustain, loop;
    uint16_t *points;
    uint8_t *values, *count, *sustainStart, *sustainEnd, *loopStart, *loopEnd;
  };
  // The order follows the mask bits. Pitch and filter share the same storage, so if both are
  // present the filter, read last, replaces the pitch points and the flags of both stay set.
  const Target targets[4] = {
      {EnvVolume, EnvVolumeSustain, EnvVolumeLoop, ins->volumePoints, ins->volumeValues, &ins->volumeCount,
       &ins->volumeSustainStart, &ins->volumeSustainEnd, &ins->volumeLoopStart, &ins->volumeLoopEnd},
      {EnvPan, EnvPanSustain, EnvPanLoop, ins->panPoints, ins->panValues, &ins->panCount, &ins->panSustainStart,
       &ins->panSustainEnd, &ins->panLoopStart, &ins->panLoopEnd},
      {EnvPitch, EnvPitchSustain, EnvPitchLoop, ins->pitchPoints, ins->pitchValues, &ins->pitchCount,
       &ins->pitchSustainStart, &ins->pitchSustainEnd, &ins->pitchLoopStart, &ins->pitchLoopEnd},
      {EnvPitch | EnvFilter, EnvPitchSustain, EnvPitchLoop, ins->pitchPoints, ins->pitchValues, &ins->pitchCount,
       &ins->pitchSustainStart, &ins->pitchSustainEnd, &ins->pitchLoopStart, &ins->pitchLoopEnd},
  };
  // The head at "at" holds flags, point count, sustain point, loop start and loop end, one byte
  // each. The points may lie elsewhere, so their place is passed separately.
  auto envelope = [&](const Target &t, uint64_t at, uint64_t points) {
    const uint8_t f = image.u8(at);
    if (f & 1) ins->flags |= t.on;
    if (f & 2) ins->flags |= t.sustain;
    if (f & 4) ins->flags |= t.loop;
    const uint8_t count = image.u8(at + 1);
    *t.count = count > 16 ? 16 : count;
    *t.sustainStart = *t.sustainEnd = image.u8(at + 2);
    *t.loopStart = image.u8(at + 3);
    *t.loopEnd = image.u8(at + 4);
    // All 16 slots are copied whatever the count. A point takes four bytes: a 16-bit position, a
    // value and one byte that is not read.
    for (uint32_t k = 0; k < 16; ++k) {
      t.points[k] = image.le16(points + 4ull * k);
      t.values[k] = image.u8(points + 4ull * k + 2);
    }
  };
  if (version >= 0x202) {
    // Absent envelopes take no space. A present one takes 8 + 16 * 4 = 72 bytes, so with mask 5
    // the volume envelope is at pos + 148 and the pitch envelope at pos + 220.
    uint64_t env = pos + 148;
    for (int k = 0; k < 4; ++k) {
      if (!(head.envelopes >> k & 1)) continue;
      envelope(targets[k], env, env + 8);
      env += 72;
    }
  } else {
    // Here the two heads come first, 8 bytes each, then the two sets of points, 64 bytes each: 160
    // + 64 = 224.
    envelope(targets[0], pos + 144, pos + 160);
    envelope(targets[1], pos + 152, pos + 224);
  }
}

// Where each instrument's data lies (0 when it has none) and how many sample groups follow the sample
// headers for it.
struct InstrumentData {
  // Indexed from 1 like the song's instruments. Offset 0 can mean "none" because the file header
  // lies there.
  uint64_t at[256] = {};
  uint32_t groups[256] = {};
};

// The instruments from pos; false when the image ends first.
bool ReadInstruments(CSoundFile &song, const Image &image, uint64_t &pos, const Mt2Header &h, InstrumentData &out) {
  // Instruments beyond what the song can hold get no header, but the loop still walks them so that
  // pos and the group counts stay right.
  song.instrumentCount = h.instruments > MaxInstruments - 1 ? MaxInstruments - 1 : h.instruments;
  for (uint32_t i = 1; i <= 255 && i <= h.instruments; ++i) {
    if (!image.has(pos, 36)) return false;
    const Mt2Instrument head = ReadFields(image, pos, kMt2Instrument);
    const uint64_t length = head.dataLength;
    _INSTRUMENTHEADER *ins = nullptr;
    if (i <= song.instrumentCount) {
      ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
      if (ins == nullptr) return false;
      song.instruments[i] = ins;
      image.name(ins->name, sizeof(ins->name), pos, 31);
      ins->globalVolume = 64;
      ins->pan = 128;
      // The identity map: notes count from 1, the table from 0.
      for (uint32_t n = 0; n < 120; ++n) ins->noteMap[n] = static_cast<uint8_t>(n + 1);
    }
    const uint64_t step = (h.version >= 0x202 ? 40 : 36) + length;
    // An instrument without usable data takes just its 36-byte head. Its entry in out.at stays 0,
    // and ReadGroups then expects no groups for it.
    if (length == 0 || !image.has(pos, step)) {
      pos += 36;
      continue;
    }
    out.at[i] = pos;
    out.groups[i] = head.groups;
    if (ins != nullptr) {
      ins->fadeOut = head.fadeOut;
      // Three two-bit fields in one word: 0x2101 gives new-note action 1, duplicate check 1 and
      // duplicate action 2.
      ins->newNoteAction = head.actions & 3;
      ins->duplicateCheck = (head.actions >> 8) & 3;
      ins->duplicateAction = (head.actions >> 12) & 3;
      ReadEnvelopes(image, pos, h.version, head, ins);
    }
    pos += step;
  }
  return true;
}

// The sample headers from pos; headerOf[s] is where sample s's header lies, 0 when it has no data.
bool ReadSampleHeaders(CSoundFile &song, const Image &image, uint64_t &pos, const Mt2Header &h,
                       uint64_t (&headerOf)[257]) {
  song.sampleCount = h.samples > MaxSamples - 1 ? MaxSamples - 1 : h.samples;
  for (uint32_t s = 1; s <= 256 && s <= h.samples; ++s) {
    if (!image.has(pos, 36)) return false;
    const Mt2Sample r = ReadFields(image, pos, kMt2Sample);
    // The name is kept even for a sample without data.
    if (s < MaxSamples) image.name(song.names[s], NameLength, pos, 31);
    if (r.dataLength != 0 && s < MaxSamples) {
      headerOf[s] = pos;
      _MODINSTRUMENT &smp = song.samples[s];
      smp.globalVolume = 64;
      // Scales the stored volume so that 32768 becomes 256.
      smp.volume = static_cast<uint16_t>(r.volume >> 7);
      const uint8_t pan = static_cast<uint8_t>(r.pan);
      // The stored pan is a signed byte around 0: 0 becomes 128, 0x7F becomes 255 and 0xC0 (-64)
      // becomes 64. The odd value 0x80 is taken as centre instead of 0.
      smp.pan = pan == 0x80 ? 128 : static_cast<uint16_t>((pan - 0x80) & 0xFF);
      smp.length = r.length;
      smp.baseFrequency = r.rate;
      smp.loopStart = r.loopStart;
      smp.loopEnd = r.loopEnd;
      CSoundFile::FrequencyToTranspose(&smp);
      // The rate is first split into tone and fine tune, then shifted by the stored note, where 49
      // means no change, and turned back into a frequency. The three steps depend on this order.
      smp.relativeTone = static_cast<int8_t>(smp.relativeTone - static_cast<int8_t>(r.relativeNote) + 49);
      smp.baseFrequency = CSoundFile::TransposeToFrequency(smp.relativeTone, smp.fineTune);
      // Bytes become frames in two halvings: 40000 bytes of 16-bit stereo are 10000 frames. The
      // loop points are used as stored.
      if (r.bytesPerFrame == 2) {
        smp.flags |= Chn16Bit;
        smp.length /= 2;
      }
      if (r.channels == 2) {
        smp.flags |= ChnStereo;
        smp.length /= 2;
      }
      if (r.loop == 1) smp.flags |= ChnLoop;
      if (r.loop == 2) smp.flags |= ChnLoop | ChnPingPongLoop;
    }
    pos += 36ull + r.dataLength;
  }
  return true;
}

// The sample groups: each maps the instrument's notes of that group to a sample and gives it the
// instrument's auto-vibrato.
bool ReadGroups(CSoundFile &song, const Image &image, uint64_t &pos, const Mt2Header &h, const InstrumentData &d) {
  for (uint32_t i = 1; i <= 255 && i <= h.instruments; ++i) {
    // Groups are stored only for instruments with data, in instrument order, so skipping any other
    // one must not move pos.
    if (d.at[i] == 0) continue;
    const Mt2Instrument head = ReadFields(image, d.at[i], kMt2Instrument);
    for (uint32_t g = 0; g < d.groups[i]; ++g) {
      if (!image.has(pos, 8)) return false;
      // The file counts samples from 0, the song from 1.
      const uint32_t sample = image.u8(pos) + 1u;
      _INSTRUMENTHEADER *ins = i < MaxInstruments ? song.instruments[i] : nullptr;
      if (ins != nullptr) {
        // The 96 keymap notes start an octave up in the keyboard table, matching the 12 that
        // ConvertMT2Command adds to each note.
        for (uint32_t n = 0; n < 96; ++n) {
          if (image.u8(d.at[i] + kKeymap + n) == g) ins->keyboard[n + 12] = static_cast<uint8_t>(sample);
        }
      }
      // The vibrato belongs to the sample here, so if several instruments use one sample, the last
      // of them sets it.
      if (sample <= song.sampleCount && ins != nullptr) {
        _MODINSTRUMENT &smp = song.samples[sample];
        smp.vibratoType = static_cast<uint8_t>(head.vibratoType);
        smp.vibratoSweep = static_cast<uint8_t>(head.vibratoSweep);
        smp.vibratoDepth = static_cast<uint8_t>(head.vibratoDepth);
        smp.vibratoRate = static_cast<uint8_t>(head.vibratoRate);
      }
      pos += 8;
    }
  }
  return true;
}

// The sample data in sample order; data kept outside the file is stepped over.
void ReadSampleData(CSoundFile &song, const Image &image, uint64_t pos, const uint64_t (&headerOf)[257]) {
  for (uint32_t s = 1; s <= 256 && s <= song.sampleCount; ++s) {
    if (headerOf[s] == 0) continue;
    if (image.left(pos) < 5) break;
    // The header is read again because the data flags are not kept in the song.
    const Mt2Sample r = ReadFields(image, headerOf[s], kMt2Sample);
    if (r.dataFlags & 5) {
      // In place of the audio there are 16 bytes plus as many as the leading 32-bit word says.
      pos += 16ull + image.le32(pos);
      continue;
    }
    _MODINSTRUMENT &smp = song.samples[s];
    if (smp.length == 0) continue;
    const bool wide = smp.flags & Chn16Bit, stereo = smp.flags & ChnStereo;
    const uint32_t code = stereo ? (wide ? SampStereo16D : SampStereo8D) : (wide ? SampPcm16D : SampPcm8D);
    // Data follows in sample order with no offsets, so the next sample starts where ReadSample
    // stopped.
    pos += song.ReadSample(&smp, code, image.data + pos, static_cast<uint32_t>(image.size - pos));
  }
}

}  // namespace

// Serves both plain and packed patterns; in must hold seven bytes. Fields without a value are left
// alone, so the cell should come in empty.
void CSoundFile::ConvertMT2Command(_MODCOMMAND *cell, const uint8_t *in) const {
  const uint8_t note = in[0];
  // Notes 1..96 become 13..108, an octave up, and anything higher is a note off.
  cell->note = note == 0 ? 0 : note <= 96 ? static_cast<uint8_t>(note + 12) : uint8_t{NoteValueOff};
  cell->instrument = in[1];
  const uint8_t v = in[2];
  if (v >= 0x10 && v <= 0x90) {
    cell->volumeCommand = VolSetVolume;
    // Maps 0x10..0x90 to 0..64: 0x50 gives 32.
    cell->volume = static_cast<uint8_t>((v - 0x10) >> 1);
  } else if (v >= 0xA0 && v <= 0xDF) {
    static const uint8_t kCommands[4] = {VolSlideDown, VolSlideUp, VolFineDown, VolFineUp};
    // The high nibble picks the slide and the low one is its amount: 0xB3 is a slide up by 3.
    cell->volumeCommand = kCommands[(v - 0xA0) >> 4];
    cell->volume = v & 0x0F;
  }
  // Only effects with a zero in[4] are XM's; others are ignored. The note, instrument and volume
  // set above stay.
  if (in[4] != 0 || (in[5] == 0 && in[6] == 0)) return;
  // The effects are XM's: the MOD converter maps them (a cell keeps no parameter of an unknown one).
  _MODCOMMAND effect = {};
  effect.command = in[6];
  effect.param = in[5];
  ConvertModCommand(&effect);
  if (effect.command == CmdNone) return;
  cell->command = effect.command;
  cell->param = effect.param;
}

// Returns false only while the header is being checked. After that a file that ends early still
// returns true with whatever was read so far, and no sample data is required, unlike in ReadMod.
bool CSoundFile::ReadMT2(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 382 || !image.matches(0, "MT20")) return false;
  const Mt2Header h = ReadFields(image, 0, kMt2Header);
  if (h.version < 0x200 || h.version > 0x2FF || h.channels < 4 || h.channels > 64) return false;
  // Type and channelCount must be set before the patterns are read: the first makes
  // ConvertModCommand treat 0x20 as a tempo, the second sizes the patterns.
  type = TypeMt2;
  channelCount = h.channels;
  restartPos = h.restartPos;
  defaultSpeed = h.speed;
  // Samples per tick at 44100 Hz to beats per minute, 44100 * 2.5 = 110250: 882 gives 125. Values
  // outside the range fall back to 125.
  defaultTempo = h.samplesPerTick > 100 && h.samplesPerTick < 5000 ? 110250 / h.samplesPerTick : 125;
  for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i < h.orderCount ? image.u8(kOrderList + i) : uint8_t{OrderEnd};
  image.name(names[0], NameLength, 42, 31);

  const uint32_t drumLength = image.le16(kDrumLength);
  const uint32_t drumPatterns = drumLength > 1 ? image.le16(kDrumLength + 2) : 0;
  // The sections have no directory; each reader leaves pos at the start of the next one, so the
  // calls below must keep the file's order.
  uint64_t pos = kDrumLength + 2 + drumLength;
  if (!ReadExtra(*this, image, pos) || !ReadPatterns(*this, image, pos, h)) return true;
  SkipDrumsAndAutomation(*this, image, pos, h, drumLength, drumPatterns);
  InstrumentData instrumentData;
  // Indexed from 1 to 256. It links ReadSampleHeaders to ReadSampleData, because the groups lie
  // between the headers and the audio.
  uint64_t headerOf[257] = {};
  if (!ReadInstruments(*this, image, pos, h, instrumentData) || !ReadSampleHeaders(*this, image, pos, h, headerOf) ||
      !ReadGroups(*this, image, pos, h, instrumentData))
    return true;
  ReadSampleData(*this, image, pos, headerOf);
  return true;
}
