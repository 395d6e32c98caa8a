// IT modules: header tables, the optional MIDI configuration and name chunks, instruments of both layouts,
// samples (plain, IT 2.14/2.15 compressed or 4-bit ADPCM) and packed patterns.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"
#include "module_layouts.h"

using cadrel::Image;
using namespace cadrel::it_layout;

namespace {

constexpr uint32_t kMinItSize = 256;
// Stored sample lengths above this are cut down to it before ReadSample is called.
constexpr uint32_t kMaxLength = 16000000;
// Maps the file's waveform number to the song's. It has eight entries because the index is masked
// with 7, so no stored value can read past it.
constexpr uint8_t kVibratoTypes[8] = {0, 3, 1, 4, 2, 0, 0, 0};

// One byte holds both the command and its amount, and the range it falls in tells which command it
// is. 70 lies in 65 to 74 and gives VolFineUp with 5; 160 gives VolSetPan with 32. Values outside
// the ranges, 125 to 127 and 213 upwards, leave the cell as it was.
void ItVolume(_MODCOMMAND &c, uint8_t v) {
  struct Range {
    uint8_t first, last, command;
  };
  static const Range kRanges[] = {
      {0, 64, VolSetVolume},         {65, 74, VolFineUp},           {75, 84, VolFineDown},       {85, 94, VolSlideUp},
      {95, 104, VolSlideDown},       {105, 114, VolPortamentoDown}, {115, 124, VolPortamentoUp}, {128, 192, VolSetPan},
      {193, 202, VolTonePortamento}, {203, 212, VolVibratoSpeed},
  };
  for (const Range &r : kRanges) {
    if (v >= r.first && v <= r.last) {
      c.volumeCommand = r.command;
      c.volume = static_cast<uint8_t>(v - r.first);
      return;
    }
  }
}

// Walks the entries of a packed pattern: for each, its row, channel, mask and the bytes of its fields. An
// entry needing more bytes than remain ends the walk.
template <class Entry> void WalkPattern(const uint8_t *data, uint64_t q, uint64_t end, uint32_t rows, Entry &&entry) {
  // Masks last for the whole pattern, not for one row: an entry may leave its mask out and reuse
  // the last one given for its channel.
  uint8_t masks[64] = {};
  uint32_t row = 0;
  while (row < rows && q < end) {
    const uint8_t b = data[q++];
    if (b == 0) {
      ++row;
      continue;
    }
    // The low seven bits hold the channel plus one, and the & 63 keeps the result inside the
    // 64-entry tables. The byte 0x83 means channel 2 with a new mask following; 0x03 means channel
    // 2 with its old mask.
    const uint32_t channel = (b & 0x7F) ? ((b & 0x7F) - 1u) & 63 : 0;
    if (b & 0x80) {
      if (q >= end) break;
      masks[channel] = data[q++];
    }
    const uint8_t m = masks[channel];
    // Only the low four mask bits bring bytes with them: one each for note, instrument and volume,
    // and two for the effect. The high four repeat earlier values and take none. A mask of 0x0B
    // needs 1 + 1 + 2 = 4 bytes.
    const uint32_t need = ((m & 1) ? 1 : 0) + ((m & 2) ? 1 : 0) + ((m & 4) ? 1 : 0) + ((m & 8) ? 2 : 0);
    if (q + need > end) break;
    entry(row, channel, m, data + q);
    q += need;
  }
}

using cadrel::Field;
using cadrel::FieldWidth;

struct ItHeader {
  uint32_t orderCount, instrumentCount, sampleCount, patternCount, version, flags, special;
  uint32_t globalVolume, mixVolume, speed, tempo, messageLength, messageOffset;
};
constexpr Field<ItHeader> kItHeader[] = {
    {32, FieldWidth::Le16, &ItHeader::orderCount},    {34, FieldWidth::Le16, &ItHeader::instrumentCount},
    {36, FieldWidth::Le16, &ItHeader::sampleCount},   {38, FieldWidth::Le16, &ItHeader::patternCount},
    {42, FieldWidth::Le16, &ItHeader::version},       {44, FieldWidth::Le16, &ItHeader::flags},
    {46, FieldWidth::Le16, &ItHeader::special},       {48, FieldWidth::U8, &ItHeader::globalVolume},
    {49, FieldWidth::U8, &ItHeader::mixVolume},       {50, FieldWidth::U8, &ItHeader::speed},
    {51, FieldWidth::U8, &ItHeader::tempo},           {54, FieldWidth::Le16, &ItHeader::messageLength},
    {56, FieldWidth::Le32, &ItHeader::messageOffset},
};
constexpr uint32_t kChannelPans = 64, kChannelVolumes = 128;

struct ItSample {
  uint32_t globalVolume, flags, volume, conversion, pan, length, loopStart, loopEnd, rate;
  uint32_t sustainStart, sustainEnd, dataOffset, vibratoRate, vibratoDepth, vibratoSweep, vibratoType;
};
// Places count from the start of the sample's header, which ReadItSample cuts out as an image of
// its own.
constexpr Field<ItSample> kItSample[] = {
    {17, FieldWidth::U8, &ItSample::globalVolume}, {18, FieldWidth::U8, &ItSample::flags},
    {19, FieldWidth::U8, &ItSample::volume},       {46, FieldWidth::U8, &ItSample::conversion},
    {47, FieldWidth::U8, &ItSample::pan},          {48, FieldWidth::Le32, &ItSample::length},
    {52, FieldWidth::Le32, &ItSample::loopStart},  {56, FieldWidth::Le32, &ItSample::loopEnd},
    {60, FieldWidth::Le32, &ItSample::rate},       {64, FieldWidth::Le32, &ItSample::sustainStart},
    {68, FieldWidth::Le32, &ItSample::sustainEnd}, {72, FieldWidth::Le32, &ItSample::dataOffset},
    {76, FieldWidth::U8, &ItSample::vibratoRate},  {77, FieldWidth::U8, &ItSample::vibratoDepth},
    {78, FieldWidth::U8, &ItSample::vibratoSweep}, {79, FieldWidth::U8, &ItSample::vibratoType},
};

// The song's flags, title, volumes, speed and tempo from the header.
void SetSong(CSoundFile &song, const Image &image, const ItHeader &h) {
  song.type = TypeIt;
  if (h.flags & 0x08) song.songFlags |= SongLinearSlides;
  if (h.flags & 0x10) song.songFlags |= SongItOldEffects;
  if (h.flags & 0x20) song.songFlags |= SongItCompatible;
  if (h.flags & 0x80) song.songFlags |= SongEmbeddedMidiConfig;
  if (h.flags & 0x1000) song.songFlags |= SongExtendedFilterRange;
  cadrel::CopyName(song.names[0], NameLength, image.data + 4, 26);
  // A zero volume, speed or tempo keeps the value the song already has. The volume is doubled from
  // 0 to 128 up to 256, so 100 becomes 200.
  if (h.globalVolume) song.defaultGlobalVolume = h.globalVolume > 128 ? 256 : h.globalVolume * 2u;
  if (h.speed) song.defaultSpeed = h.speed;
  if (h.tempo) song.defaultTempo = h.tempo;
  song.songPreAmp = h.mixVolume & 0x7F;
}

// The channel pan and volume tables; a pan of 0xFF leaves the channel as it is.
void ReadChannels(CSoundFile &song, const Image &image) {
  for (uint32_t i = 0; i < MaxPatternChannels; ++i) {
    const uint8_t pan = image.u8(kChannelPans + i);
    // Skipping here also leaves out the channel's volume.
    if (pan == 0xFF) continue;
    ChannelSettings &c = song.channelSettings[i];
    c.pan = 128;
    c.volume = image.u8(kChannelVolumes + i);
    if (pan & 0x80) c.flags |= ChnMute;
    // Bit 7 mutes the channel and the rest is the position. 0xA0 is a muted channel at 32, which
    // gives the centre, 128. The value 100 means surround and keeps the centre set above.
    const uint8_t value = pan & 0x7F;
    if (value <= 64) c.pan = value * 4u;
    if (value == 100) c.flags |= ChnSurround;
  }
  if (song.channelCount < 4) song.channelCount = 4;
}

// What follows the offset tables at pos: the edit history, the MIDI configuration, then the pattern names,
// channel names and mix plug-ins. Channel names may raise the channel count.
void ReadChunks(CSoundFile &song, const Image &image, uint64_t pos) {
  const uint8_t *data = image.data;
  const uint64_t size = image.size;
  if (image.has(pos, 2)) {
    // The history is a 16-bit count followed by entries of eight bytes. If they would not fit,
    // only the count is stepped over.
    const uint64_t history = 8ull * image.le16(pos);
    pos += 2;
    if (image.has(pos, history)) pos += history;
  }
  if ((song.songFlags & SongEmbeddedMidiConfig) && pos + sizeof(song.midiConfig) < size) {
    memcpy(&song.midiConfig, data + pos, sizeof(song.midiConfig));
    pos += sizeof(song.midiConfig);
  }
  if (!image.has(pos, 8)) return;
  if (image.matches(pos, "PNAM")) {
    const uint32_t length = image.le32(pos + 4);
    pos += 8;
    // The table must hold at least one name and no more than MaxPatterns of them. Otherwise only
    // the chunk's eight-byte header is stepped over, and reading goes on from there.
    if (length >= NameLength && length <= MaxPatterns * NameLength && image.has(pos, length)) {
      const uint32_t count = length / NameLength;
      song.patternNames = static_cast<char *>(calloc(count, NameLength));
      if (song.patternNames) {
        memcpy(song.patternNames, data + pos, static_cast<size_t>(count) * NameLength);
        song.patternNameCount = count;
      }
      // The step covers the whole stored length, including a last partial name that the count
      // above dropped.
      pos += length;
    }
  }
  // The count starts again from four here. Channel names may raise it, and CountChannels raises it
  // further afterwards, so that call has to come later.
  song.channelCount = 4;
  if (!image.has(pos, 8)) return;
  // Without a names chunk, everything that is left goes to the plug-in loader.
  if (!image.matches(pos, "CNAM")) {
    song.LoadMixPlugins(data + pos, static_cast<uint32_t>(size - pos));
    return;
  }
  const uint32_t length = image.le32(pos + 4);
  if (length <= MaxPatternChannels * kChannelNameLength && image.has(pos + 8, length)) {
    const uint32_t count = length / kChannelNameLength;
    for (uint32_t c = 0; c < count; ++c) {
      // One byte less than the entry is offered, so the last byte of each stored name is not
      // taken.
      cadrel::CopyName(song.channelSettings[c].name, sizeof(song.channelSettings[c].name),
                       data + pos + 8 + c * kChannelNameLength, kChannelNameLength - 1);
    }
    if (count > 4) song.channelCount = count;
    pos += 8 + length;
  } else {
    pos += 8;
  }
  if (image.has(pos, 8)) song.LoadMixPlugins(data + pos, static_cast<uint32_t>(size - pos));
}

// A packed pattern that can be walked: its rows, packed length and first data byte.
bool PackedPattern(const Image &image, uint32_t offset, uint32_t &rows, uint64_t &start, uint64_t &end) {
  if (offset == 0 || !image.has(offset, 8)) return false;
  const uint32_t length = image.le16(offset);
  rows = image.le16(offset + 2);
  start = offset + 8ull;
  end = start + length;
  return rows >= 4 && rows <= 256 && length != 0 && end <= image.size;
}

// The channel count: one past the highest channel any pattern gives a field to.
void CountChannels(CSoundFile &song, const Image &image, const uint32_t *patOffsets, uint32_t patternCount) {
  for (uint32_t p = 0; p < patternCount; ++p) {
    uint32_t rows;
    uint64_t q, end;
    if (!PackedPattern(image, patOffsets[p], rows, q, end)) continue;
    WalkPattern(image.data, q, end, rows, [&](uint32_t, uint32_t channel, uint8_t m, const uint8_t *) {
      // Only the low four bits count, as they bring new fields. A channel whose entries do nothing
      // but repeat has nothing to repeat.
      if ((m & 0x0F) && channel + 1 > song.channelCount) song.channelCount = channel + 1;
    });
  }
}

// Sample slot n from the header at offset, and its data in the stored encoding.
void ReadItSample(CSoundFile &song, const Image &image, uint32_t n, uint32_t offset, uint32_t version) {
  if (offset == 0 || !image.has(offset, kSampleHeaderSize)) return;
  const Image h = image.sub(offset, kSampleHeaderSize);
  _MODINSTRUMENT &s = song.samples[n];
  // The name is taken before the signature is tested, so a slot without a valid header still shows
  // its text.
  cadrel::CopyName(song.names[n], NameLength, h.data + 20, 26);
  if (!h.matches(0, "IMPS")) return;
  const ItSample r = ReadFields(h, 0, kItSample);
  cadrel::CopyName(s.name, sizeof(s.name), h.data + 4, 12);
  s.flags = 0;
  // The length stays zero until the data is known to start inside the file. A sample without data
  // thus keeps its settings but has nothing to play.
  s.length = 0;
  s.loopStart = r.loopStart;
  s.loopEnd = r.loopEnd;
  s.sustainStart = r.sustainStart;
  s.sustainEnd = r.sustainEnd;
  s.baseFrequency = r.rate < 256 ? 256 : r.rate;
  s.volume = static_cast<uint16_t>(r.volume > 64 ? 256 : r.volume * 4);
  s.globalVolume = static_cast<uint16_t>(r.globalVolume > 64 ? 64 : r.globalVolume);
  if (r.flags & 0x10) s.flags |= ChnLoop;
  if (r.flags & 0x20) s.flags |= ChnSustainLoop;
  if (r.flags & 0x40) s.flags |= ChnPingPongLoop;
  if (r.flags & 0x80) s.flags |= ChnPingPongSustain;
  // The low seven bits are scaled by four and held to 256, so 32 gives the centre, 128. Bit 7 says
  // whether the sample's pan is to be used.
  const uint32_t samplePan = 4u * (r.pan & 0x7F);
  s.pan = static_cast<uint16_t>(samplePan > 256 ? 256 : samplePan);
  if (r.pan & 0x80) s.flags |= ChnHasPan;
  s.vibratoType = kVibratoTypes[r.vibratoType & 7];
  s.vibratoRate = static_cast<uint8_t>(r.vibratoRate);
  s.vibratoDepth = static_cast<uint8_t>(r.vibratoDepth & 0x7F);
  // Divides by four and rounds up, so a small sweep does not become zero: 1 gives 1, 5 gives 2 and
  // 255 gives 64.
  s.vibratoSweep = static_cast<uint8_t>((r.vibratoSweep + 3) / 4);
  if (r.dataOffset == 0 || r.dataOffset >= image.size || r.length == 0) return;
  s.length = r.length > kMaxLength ? kMaxLength : r.length;
  const bool it215 = version > 0x214 && (r.conversion & 4);
  // The code is built by adding to the 8-bit PCM constants: 8 for flag 0x04, and 5 more for 16-bit
  // data below. This relies on the spacing of the Samp constants, so renumbering them would select
  // the wrong decoder.
  uint32_t code = ((r.conversion & 1) ? SampPcm8S : SampPcm8U) + ((r.flags & 0x04) ? 8 : 0);
  if (r.flags & 0x02) {
    s.flags |= Chn16Bit;
    // Compressed data replaces the sum altogether, so the sign bit and flag 0x04 have no effect on
    // it.
    code = (r.flags & 0x08) ? (it215 ? SampIt215_16 : SampIt214_16) : code + 5;
  } else if (r.conversion == 0xFF) {
    // The ADPCM mark is looked for only in 8-bit samples, and it goes before the compression flag.
    code = SampAdpcm4;
  } else if (r.flags & 0x08) {
    code = it215 ? SampIt215_8 : SampIt214_8;
  }
  // The length and the 16-bit flag must be set by now, as the sample is passed along with its
  // data. The size given is all that remains of the file, since the header stores no packed size.
  song.ReadSample(&s, code, image.data + r.dataOffset, static_cast<uint32_t>(image.size - r.dataOffset));
}

// Pattern p from offset: the entries' fields, and the remembered ones their mask repeats. A missing
// pattern is 64 empty rows.
void ReadItPattern(CSoundFile &song, const Image &image, uint32_t p, uint32_t offset) {
  const uint32_t channelCount = song.channelCount;
  if (offset == 0 || !image.has(offset, 4)) {
    song.patternRows[p] = 64;
    CSoundFile::FreePattern(song.patterns[p]);
    song.patterns[p] = CSoundFile::AllocatePattern(64, channelCount);
    return;
  }
  uint32_t rows;
  uint64_t q, end;
  // A pattern with an offset but an unusable header leaves its slot as it was, unlike the missing
  // one above.
  if (!PackedPattern(image, offset, rows, q, end)) return;
  // The new cells are allocated before the old ones are freed, so a failed allocation loses
  // nothing.
  _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, channelCount);
  if (cells == nullptr) return;
  CSoundFile::FreePattern(song.patterns[p]);
  song.patterns[p] = cells;
  song.patternRows[p] = static_cast<uint16_t>(rows);
  // The last values of each channel, for all 64 that WalkPattern can report, whatever the song's
  // channel count is.
  _MODCOMMAND last[64] = {};
  WalkPattern(image.data, q, end, rows, [&](uint32_t row, uint32_t channel, uint8_t m, const uint8_t *in) {
    // CountChannels leaves out channels whose entries only repeat, yet the walk still reports
    // them. Their entries land in this spare cell instead of spilling into the next row.
    _MODCOMMAND scratch{};
    _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : scratch;
    _MODCOMMAND &l = last[channel];
    if (channel < channelCount) {
      // Repeated values are put in first so that new ones in the same entry replace them.
      if (m & 0x10) c.note = l.note;
      if (m & 0x20) c.instrument = l.instrument;
      if (m & 0x40) {
        c.volumeCommand = l.volumeCommand;
        c.volume = l.volume;
      }
      if (m & 0x80) {
        c.command = l.command;
        c.param = l.param;
      }
    }
    if (m & 1) {
      const uint8_t note = *in++;
      // Notes 0 to 127 move up by one, because zero means no note in a cell. Codes from 0x80
      // upwards are special and stay unchanged.
      c.note = note < 0x80 ? static_cast<uint8_t>(note + 1) : note;
      l.note = c.note;
    }
    if (m & 2) l.instrument = c.instrument = *in++;
    if (m & 4) {
      ItVolume(c, *in++);
      // What is remembered is the split command and amount, not the raw byte, so a repeat needs no
      // second look at the ranges.
      l.volumeCommand = c.volumeCommand;
      l.volume = c.volume;
    }
    if (m & 8) {
      c.command = in[0];
      c.param = in[1];
      // Conversion comes before the remembering below, so a repeated effect is copied in its final
      // form and is not converted twice.
      if (c.command) song.S3MConvert(&c, true);
      l.command = c.command;
      l.param = c.param;
    }
  });
}

}  // namespace

// The caller must pass kInstrumentSize readable bytes and a zeroed ins: flags are only added, and
// entries with unusable values are skipped and stay zero. The version picks the layout, with 0x200
// as the first of the newer one.
bool CSoundFile::ITInstrToCadrel(const uint8_t *p, _INSTRUMENTHEADER *ins, uint32_t version) {
  const Image in(p, kInstrumentSize);
  cadrel::CopyName(ins->name, sizeof(ins->name), p + 32, 26);
  cadrel::CopyName(ins->fileName, sizeof(ins->fileName), p + 4, sizeof(ins->fileName) - 1);
  for (uint32_t j = 0; j < 120; ++j) {
    // The map has 120 pairs of note and sample, from 64 up to 304, where the first envelope of the
    // newer layout starts.
    const uint8_t note = in.u8(64 + 2 * j), sample = in.u8(65 + 2 * j);
    if (sample < MaxSamples) ins->keyboard[j] = sample;
    if (note <= 127) {
      ins->noteMap[j] = static_cast<uint8_t>(note + 1);
    } else if (note >= 254) {
      // 254 and 255 are special codes and are kept. Values from 128 to 253 leave the entry at
      // zero.
      ins->noteMap[j] = note;
    }
  }
  if (version >= 0x200) {
    ins->midiProgram = in.u8(61);
    ins->midiChannel = in.u8(60);
    ins->midiBank = in.le16(62);
    ins->fadeOut = in.le16(20) * 32u;
    // Halves the stored 0 to 128 into 0 to 64; 130 and above are held at 64.
    ins->globalVolume = in.u8(24) >= 130 ? 64 : in.u8(24) / 2;
    // Describes where one envelope lies in the file and which flags and arrays it fills, so that
    // one loop can read all three. The pointers lead into ins.
    struct Envelope {
      uint32_t at, on, loop, sustain, carry;
      uint16_t *points;
      uint8_t *values;
      int bias;
      uint8_t *count, *loopStart, *loopEnd, *sustainStart, *sustainEnd;
    };
    const Envelope envelopes[3] = {
        {304, EnvVolume, EnvVolumeLoop, EnvVolumeSustain, EnvVolumeCarry, ins->volumePoints, ins->volumeValues, 0,
         &ins->volumeCount, &ins->volumeLoopStart, &ins->volumeLoopEnd, &ins->volumeSustainStart,
         &ins->volumeSustainEnd},
        {386, EnvPan, EnvPanLoop, EnvPanSustain, EnvPanCarry, ins->panPoints, ins->panValues, 32, &ins->panCount,
         &ins->panLoopStart, &ins->panLoopEnd, &ins->panSustainStart, &ins->panSustainEnd},
        {468, EnvPitch, EnvPitchLoop, EnvPitchSustain, EnvPitchCarry, ins->pitchPoints, ins->pitchValues, 32,
         &ins->pitchCount, &ins->pitchLoopStart, &ins->pitchLoopEnd, &ins->pitchSustainStart, &ins->pitchSustainEnd},
    };
    for (const Envelope &e : envelopes) {
      const uint8_t flags = in.u8(e.at);
      if (flags & 0x01) ins->flags |= e.on;
      if (flags & 0x02) ins->flags |= e.loop;
      if (flags & 0x04) ins->flags |= e.sustain;
      if (flags & 0x08) ins->flags |= e.carry;
      // Bit 7 has a meaning only in the pitch envelope, where it turns the curve into a filter
      // envelope.
      if (e.on == EnvPitch && (flags & 0x80)) ins->flags |= EnvFilter;
      const uint8_t count = in.u8(e.at + 1);
      *e.count = count > kEnvelopeNodes ? kEnvelopeNodes : count;
      *e.loopStart = in.u8(e.at + 2);
      *e.loopEnd = in.u8(e.at + 3);
      *e.sustainStart = in.u8(e.at + 4);
      *e.sustainEnd = in.u8(e.at + 5);
      for (uint32_t j = 0; j < kEnvelopeNodes; ++j) {
        // Pan and pitch values are signed around zero, and the bias of 32 moves them to an
        // unsigned scale with its middle at 32. A stored -32 is 0xE0, and 224 + 32 = 256 is cut to
        // 0. Each node takes three bytes: the value, then a 16-bit tick.
        e.values[j] = static_cast<uint8_t>(in.u8(e.at + 6 + 3 * j) + e.bias);
        e.points[j] = in.le16(e.at + 7 + 3 * j);
      }
    }
    ins->newNoteAction = in.u8(17);
    ins->duplicateCheck = in.u8(18);
    ins->duplicateAction = in.u8(19);
    ins->pitchPanSeparation = in.s8(22);
    ins->pitchPanCentre = in.u8(23);
    ins->filterCutoff = in.u8(58);
    ins->filterResonance = in.u8(59);
    ins->volumeSwing = in.u8(26);
    ins->panSwing = in.u8(27);
    const uint32_t pan = 4u * (in.u8(25) & 0x7F);
    ins->pan = static_cast<uint16_t>(pan <= 64 ? pan : 128);
    // The stored bit is the reverse of the flag: when it is set, the instrument's pan is not used.
    if (!(in.u8(25) & 0x80)) ins->flags |= EnvSetPan;
  } else {
    ins->globalVolume = 64;
    ins->fadeOut = in.le16(24) * 64u;
    const uint8_t flags = in.u8(17);
    if (flags & 0x01) ins->flags |= EnvVolume;
    if (flags & 0x02) ins->flags |= EnvVolumeLoop;
    if (flags & 0x04) ins->flags |= EnvVolumeSustain;
    ins->volumeLoopStart = in.u8(18);
    ins->volumeLoopEnd = in.u8(19);
    ins->volumeSustainStart = in.u8(20);
    ins->volumeSustainEnd = in.u8(21);
    // The older layout stores no node count. It is taken as full here and lowered if the 0xFF end
    // mark turns up among the ticks.
    ins->volumeCount = kEnvelopeNodes;
    for (uint32_t j = 0; j < kEnvelopeNodes; ++j) {
      const uint8_t tick = in.u8(504 + 2 * j);
      if (tick == 0xFF) {
        ins->volumeCount = static_cast<uint8_t>(j);
        break;
      }
      ins->volumePoints[j] = tick;
      ins->volumeValues[j] = in.u8(505 + 2 * j);
    }
    ins->newNoteAction = in.u8(26);
    ins->duplicateCheck = in.u8(27);
    ins->pan = 128;
  }
  // In both layouts the loop starts come from the file unchecked. A start past the last node
  // switches its loop off, so that it is not used as an index.
  if (ins->volumeLoopStart > kEnvelopeNodes - 1) ins->flags &= ~EnvVolumeLoop;
  if (ins->volumeSustainStart > kEnvelopeNodes - 1) ins->flags &= ~EnvVolumeSustain;
  return true;
}

bool CSoundFile::ReadIT(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < kMinItSize || !image.matches(0, "IMPM")) return false;
  const ItHeader h = ReadFields(image, 0, kItHeader);
  const uint32_t insCount = h.instrumentCount, smpCount = h.sampleCount, patCount = h.patternCount;
  // All refusals come before the song is changed. Instruments and samples must fit their tables
  // with slot 0 left over, while too many patterns are no reason to refuse: the extra ones are
  // dropped below.
  if (insCount >= MaxInstruments || smpCount == 0 || smpCount >= MaxSamples || h.orderCount == 0) return false;
  // The orders and the three offset tables must fit in the file. The 4ull makes the sum 64 bits
  // wide, so large counts cannot wrap round.
  if (size < kHeaderSize + h.orderCount + 4ull * (insCount + smpCount + patCount)) return false;

  SetSong(*this, image, h);
  ReadChannels(*this, image);
  if ((h.special & 0x01) && h.messageLength && static_cast<uint64_t>(h.messageOffset) + h.messageLength < size) {
    songMessage = static_cast<char *>(calloc(h.messageLength + 1u, 1));
    if (songMessage) memcpy(songMessage, data + h.messageOffset, h.messageLength);
  }

  image.copy(orders, kHeaderSize, h.orderCount < MaxOrders ? h.orderCount : MaxOrders);
  // The position moves by the stored order count, even when fewer orders were copied. The offset
  // tables start after all of them.
  uint64_t pos = kHeaderSize + h.orderCount;
  uint32_t insOffsets[MaxInstruments] = {}, smpOffsets[MaxSamples] = {}, patOffsets[MaxPatterns] = {};
  for (uint32_t i = 0; i < insCount; ++i) insOffsets[i] = image.le32(pos + 4ull * i);
  pos += 4ull * insCount;
  for (uint32_t i = 0; i < smpCount; ++i) smpOffsets[i] = image.le32(pos + 4ull * i);
  pos += 4ull * smpCount;
  const uint32_t patterns240 = patCount < MaxPatterns ? patCount : MaxPatterns;
  for (uint32_t i = 0; i < patterns240; ++i) patOffsets[i] = image.le32(pos + 4ull * i);
  // This steps over every stored pattern offset, including those past MaxPatterns, since the
  // chunks begin after the full table.
  pos += 4ull * patCount;
  ReadChunks(*this, image, pos);
  // The order matters: ReadChunks may reset the channel count, this call raises it to fit the
  // patterns, and only then may the patterns be allocated.
  CountChannels(*this, image, patOffsets, patterns240);

  // Without flag 0x04 the song plays its samples directly and the count is zero, though the
  // instrument headers are still loaded below.
  instrumentCount = (h.flags & 0x04) ? insCount : 0;
  for (uint32_t i = 0; i < insCount; ++i) {
    const uint32_t offset = insOffsets[i];
    // The size is tested first because size - kInstrumentSize is unsigned and would wrap for a
    // small file.
    if (offset == 0 || size < kInstrumentSize || offset >= size - kInstrumentSize) continue;
    // Zeroed memory is required, since ITInstrToCadrel leaves out fields it has no valid value
    // for.
    _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (ins == nullptr) continue;
    free(instruments[i + 1]);
    instruments[i + 1] = ins;
    ITInstrToCadrel(data + offset, ins, h.version);
  }
  sampleCount = smpCount;
  for (uint32_t i = 0; i < smpCount; ++i) ReadItSample(*this, image, i + 1, smpOffsets[i], h.version);
  for (uint32_t p = 0; p < patterns240; ++p) ReadItPattern(*this, image, p, patOffsets[p]);

  // Channels beyond the final count get full volume and lose a mute set by the header's tables.
  for (uint32_t i = channelCount; i < MaxPatternChannels; ++i) {
    channelSettings[i].volume = 64;
    channelSettings[i].flags &= ~ChnMute;
  }
  minPeriod = 8;
  maxPeriod = 0xF000;
  return true;
}
