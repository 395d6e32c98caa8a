// MDL (Digitrakker) modules: chunks; patterns refer to a shared pool of packed tracks; instruments map
// note ranges to samples and carry envelopes; sample data may be bit-packed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

// Loads an MDL module from memory: ReadMDL checks the header, walks the chunks in file order and
// passes each to ReadChunk, which fills the song directly or leaves data in an MdlLoad. Patterns
// and envelopes are built after the walk, so the tracks and envelope records they name may come in
// later chunks. Sample data is read as soon as its chunk is met, so it relies on sample records
// seen before it. MdlLoad keeps bare pointers into chunk data and owns none of it. Offsets are
// held in 64 bits, so adding a length from the file cannot wrap them.
constexpr uint32_t kMaxMdlChannels = 32;
constexpr uint32_t kSampleRecord = 59;
constexpr uint32_t kMapEntry = 14;
constexpr uint32_t kEnvelope = 33;
constexpr uint32_t kEnvelopePoints = 15;

using cadrel::Field;
using cadrel::FieldWidth;

// The info chunk: the title (32 bytes), then these; channel settings at 59, orders at 91.
struct MdlInfo {
  uint32_t orderCount, restartPos, globalVolume, speed, tempo;
};
constexpr Field<MdlInfo> kMdlInfo[] = {
    {52, FieldWidth::Le16, &MdlInfo::orderCount}, {54, FieldWidth::Le16, &MdlInfo::restartPos},
    {56, FieldWidth::U8, &MdlInfo::globalVolume}, {57, FieldWidth::U8, &MdlInfo::speed},
    {58, FieldWidth::U8, &MdlInfo::tempo},
};
constexpr uint32_t kInfoChannels = 59, kInfoOrders = 91;

// One entry of an instrument's sample map: the sample for the notes up to last and its settings.
struct MdlMapEntry {
  // The two envelope bytes hold an on switch in bit 7 and a record number in the low six bits;
  // MapNotes takes them apart.
  uint32_t sample, last, volume, volumeEnvelope, pan, panEnvelope, fadeOut;
  uint32_t vibratoRate, vibratoDepth, vibratoSweep, vibratoType;
};
constexpr Field<MdlMapEntry> kMdlMapEntry[] = {
    {0, FieldWidth::U8, &MdlMapEntry::sample},       {1, FieldWidth::U8, &MdlMapEntry::last},
    {2, FieldWidth::U8, &MdlMapEntry::volume},       {3, FieldWidth::U8, &MdlMapEntry::volumeEnvelope},
    {4, FieldWidth::U8, &MdlMapEntry::pan},          {5, FieldWidth::U8, &MdlMapEntry::panEnvelope},
    {6, FieldWidth::Le16, &MdlMapEntry::fadeOut},    {8, FieldWidth::U8, &MdlMapEntry::vibratoRate},
    {9, FieldWidth::U8, &MdlMapEntry::vibratoDepth}, {10, FieldWidth::U8, &MdlMapEntry::vibratoSweep},
    {11, FieldWidth::U8, &MdlMapEntry::vibratoType},
};

// A sample record: its number, then the names (32 and 8 bytes), then these.
struct MdlSample {
  // Length and loop fields count bytes, also for 16-bit samples, and ReadSampleInfo turns them
  // into frames. In flags, bit 0 means 16-bit, bit 1 a ping-pong loop, and bits 2 and 3 give the
  // packing.
  uint32_t number, rate, length, loopStart, loopLength, flags;
};
constexpr Field<MdlSample> kMdlSample[] = {
    {0, FieldWidth::U8, &MdlSample::number},        {41, FieldWidth::Le32, &MdlSample::rate},
    {45, FieldWidth::Le32, &MdlSample::length},     {49, FieldWidth::Le32, &MdlSample::loopStart},
    {53, FieldWidth::Le32, &MdlSample::loopLength}, {58, FieldWidth::U8, &MdlSample::flags},
};

// An envelope chunk: a count, then records of kEnvelope bytes (number, 15 steps and values, sustain and
// loop bytes).
struct EnvelopePool {
  // Points at the first record, just past the chunk's count byte, into memory the pool does not
  // own.
  const uint8_t *records = nullptr;
  uint32_t count = 0;
};

// What the chunks leave for the patterns and envelopes built after them.
struct MdlLoad {
  // Track numbers start at 1, and 0 means the channel has no track in that pattern, so the zero
  // fill makes unread entries empty.
  uint16_t tracksOf[MaxPatterns][kMaxMdlChannels] = {};
  uint32_t patternCount = 0, trackCount = 0;
  const uint8_t *trackData = nullptr;
  // The bytes left after the track count; UnpackMDLTrack uses this as its limit.
  uint32_t trackLength = 0;
  // Kept by ReadSampleInfo for ReadSampleData: 0 is plain data, 1 and 2 are bit-packed, and 3 is
  // passed over.
  uint8_t packing[MaxSamples] = {};
  // Record number plus one, so that 0 can mean no envelope while record 0 stays usable.
  uint8_t volumeEnvelopeOf[MaxInstruments] = {}, panEnvelopeOf[MaxInstruments] = {};
  EnvelopePool volumeEnvelopes, panEnvelopes;
};

// The channel count becomes the highest unmuted channel plus one: with channels 0 to 5 open and
// the rest muted it is 6. It is assigned here but only raised in ReadPatternTable, so a wider
// pattern table counts only if its chunk comes after this one.
void ReadInfo(CSoundFile &song, const Image &chunk) {
  const MdlInfo info = ReadFields(chunk, 0, kMdlInfo);
  cadrel::CopyName(song.names[0], NameLength, chunk.data, chunk.size < 32 ? chunk.size : 32);
  song.restartPos = info.restartPos;
  song.defaultGlobalVolume = info.globalVolume;
  song.defaultSpeed = info.speed;
  song.defaultTempo = info.tempo;
  song.channelCount = 0;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint8_t v = chunk.u8(kInfoChannels + c);
    song.channelSettings[c].volume = 64;
    // The low seven bits are the pan, doubled for the player's scale: 64 becomes 128. Bit 7 is the
    // mute switch.
    song.channelSettings[c].pan = (v & 0x7F) * 2u;
    if (v & 0x80) {
      song.channelSettings[c].flags |= ChnMute;
    } else {
      song.channelCount = c + 1;
    }
  }
  // With every channel muted the loop leaves 0, which could not hold a pattern.
  if (song.channelCount == 0) song.channelCount = 4;
  chunk.copy(song.orders, kInfoOrders, info.orderCount < MaxOrders ? info.orderCount : MaxOrders);
}

// The pattern table: rows and the track of each channel.
void ReadPatternTable(CSoundFile &song, const Image &chunk, MdlLoad &load) {
  const uint32_t count = chunk.u8(0) > MaxPatterns ? uint32_t{MaxPatterns} : chunk.u8(0);
  // Each entry is a channel count, the row count less one, 16 bytes that are stepped over, then
  // one 16-bit track number per channel. An 8-channel entry thus takes 18 + 16 = 34 bytes.
  uint64_t q = 1;
  for (uint32_t p = 0; p < count; ++p) {
    const uint32_t channels = chunk.u8(q);
    // An entry that is too wide would overrun tracksOf, and a cut one has no full track list;
    // either ends the table, and the patterns before it stay.
    if (channels > kMaxMdlChannels || !chunk.has(q, 18 + 2ull * channels)) break;
    song.patternRows[p] = static_cast<uint16_t>(chunk.u8(q + 1) + 1);
    if (channels > song.channelCount) song.channelCount = channels;
    for (uint32_t c = 0; c < channels; ++c) load.tracksOf[p][c] = chunk.le16(q + 18 + 2ull * c);
    q += 18 + 2ull * channels;
    // Set last, so patternCount covers only entries read in full.
    load.patternCount = p + 1;
  }
}

// Instrument ins's sample map entry at m, over the notes from note up to its last one.
void MapNotes(CSoundFile &song, _INSTRUMENTHEADER *ins, uint32_t number, const MdlMapEntry &m, uint32_t &note,
              MdlLoad &load) {
  // File note 1 is keyboard index 12, hence the offset of 11: a first entry with last = 59 fills
  // indexes 12 to 70. An entry whose last lies below the current note fills nothing.
  const uint32_t last = m.last + 11u;
  for (; note <= last && note < 120; ++note) {
    // The map holds note numbers counted from 1, so index 12 gives note 13, the same number
    // UnpackMDLTrack makes of file note 1.
    ins->noteMap[note] = static_cast<uint8_t>(note + 1);
    if (m.sample < MaxSamples) {
      ins->keyboard[note] = static_cast<uint8_t>(m.sample);
      // MDL keeps these settings per map entry, but the player keeps them per sample. When several
      // entries share a sample, the last one that covers a note decides.
      _MODINSTRUMENT &s = song.samples[m.sample];
      s.volume = static_cast<uint16_t>(m.volume);
      s.pan = static_cast<uint16_t>(m.pan * 2);
      s.vibratoRate = static_cast<uint8_t>(m.vibratoRate);
      s.vibratoDepth = static_cast<uint8_t>(m.vibratoDepth);
      s.vibratoSweep = static_cast<uint8_t>(m.vibratoSweep);
      s.vibratoType = static_cast<uint8_t>(m.vibratoType);
    }
  }
  // Fade-out and envelopes belong to the whole instrument, so each later entry overwrites the
  // fade-out, and the envelope choice too if its switch is on. They are set even if the entry
  // covers no note.
  ins->fadeOut = m.fadeOut == 0xFFFF ? 0 : m.fadeOut;
  if (m.volumeEnvelope & 0x80) {
    ins->flags |= EnvVolume;
    // For example 0x83 switches the envelope on and stores 4, which FindEnvelope matches to the
    // record numbered 3.
    load.volumeEnvelopeOf[number] = static_cast<uint8_t>((m.volumeEnvelope & 0x3F) + 1);
  }
  if (m.panEnvelope & 0x80) {
    ins->flags |= EnvPan;
    load.panEnvelopeOf[number] = static_cast<uint8_t>((m.panEnvelope & 0x3F) + 1);
  }
}

// The instruments: names and sample maps; every number up to the highest gets an instrument.
void ReadInstruments(CSoundFile &song, const Image &chunk, MdlLoad &load) {
  const uint32_t count = chunk.u8(0);
  uint64_t q = 1;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t number = chunk.u8(q), entries = chunk.u8(q + 1);
    // The number indexes the instrument table and the arrays in MdlLoad, so it must be in range
    // before any use. The size covers the 34-byte head and the whole sample map, which lets the
    // reads below go unchecked.
    if (number == 0 || number >= MaxInstruments || !chunk.has(q, 34 + static_cast<uint64_t>(kMapEntry) * entries))
      break;
    if (number > song.instrumentCount) song.instrumentCount = number;
    _INSTRUMENTHEADER *ins = song.instruments[number];
    // A number seen twice reuses the instrument already there, so nothing is leaked.
    if (ins == nullptr) {
      ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
      if (ins == nullptr) break;
      song.instruments[number] = ins;
    }
    cadrel::CopyName(ins->name, sizeof(ins->name), chunk.data + q + 2, 31);
    ins->pitchPanCentre = 60;
    ins->globalVolume = 64;
    // Shared by reference with MapNotes, so each entry goes on where the one before it stopped.
    uint32_t note = 12;
    for (uint32_t e = 0; e < entries; ++e) {
      MapNotes(song, ins, number, ReadFields(chunk, q + 34 + kMapEntry * e, kMdlMapEntry), note, load);
    }
    q += 34 + static_cast<uint64_t>(kMapEntry) * entries;
  }
  // Numbers in a file may have gaps; zeroed instruments fill them. The allocation may still fail,
  // so ApplyEnvelopes tests for null.
  for (uint32_t i = 1; i <= song.instrumentCount; ++i) {
    if (song.instruments[i] == nullptr)
      song.instruments[i] = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
  }
}

// Fills the sample headers that ReadSampleData depends on. Volume and pan are not touched, since
// MapNotes sets them, so the instrument and sample chunks may come in either order.
void ReadSampleInfo(CSoundFile &song, const Image &chunk, MdlLoad &load) {
  const uint32_t count = chunk.u8(0);
  for (uint32_t k = 0; k < count; ++k) {
    const uint64_t at = 1 + static_cast<uint64_t>(kSampleRecord) * k;
    if (!chunk.has(at, kSampleRecord)) break;
    const MdlSample r = ReadFields(chunk, at, kMdlSample);
    if (r.number == 0 || r.number >= MaxSamples) break;
    _MODINSTRUMENT &s = song.samples[r.number];
    // A header read again drops the frames read for the earlier one: they may be fewer.
    CSoundFile::FreeSample(s.data);
    // ReadSampleData passes over samples that already have data, so the pointer must be null for
    // the new header's data to be read.
    s.data = nullptr;
    cadrel::CopyName(song.names[r.number], NameLength, chunk.data + at + 1, 32);
    cadrel::CopyName(s.name, sizeof(s.name), chunk.data + at + 33, 8);
    s.baseFrequency = r.rate;
    s.length = r.length;
    s.loopStart = r.loopStart;
    // Added in 64 bits and capped, because two 32-bit values from the file could wrap to an end
    // before the start.
    const uint64_t loopEnd = static_cast<uint64_t>(s.loopStart) + r.loopLength;
    s.loopEnd = static_cast<uint32_t>(loopEnd > 0xFFFFFFFFu ? 0xFFFFFFFFu : loopEnd);
    if (s.loopEnd > s.loopStart) s.flags |= ChnLoop;
    if (r.flags & 1) {
      s.flags |= Chn16Bit;
      // Bytes become frames: a loop from 1000 over 500 bytes ends at 1500 and is stored as 500 to
      // 750.
      s.length /= 2;
      s.loopStart /= 2;
      s.loopEnd /= 2;
    }
    if (r.flags & 2) s.flags |= ChnPingPongLoop;
    load.packing[r.number] = (r.flags >> 2) & 3;
    s.globalVolume = 64;
    if (r.number > song.sampleCount) song.sampleCount = r.number;
  }
}

// The sample data in sample order: plain, or bit-packed behind a byte count.
void ReadSampleData(CSoundFile &song, const Image &chunk, const MdlLoad &load) {
  uint64_t q = 0;
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    _MODINSTRUMENT &s = song.samples[i];
    // A skipped sample does not move q, so the next one is read from the same place.
    if (s.length == 0 || s.data != nullptr || load.packing[i] == 3) continue;
    const bool wide = s.flags & Chn16Bit;
    if (load.packing[i] == 0) {
      // Keeps the subtraction below from wrapping once the chunk is used up.
      if (q >= chunk.size) break;
      q += song.ReadSample(&s, wide ? SampPcm16S : SampPcm8S, chunk.data + q, static_cast<uint32_t>(chunk.size - q));
    } else {
      const uint64_t bytes = chunk.le32(q);
      // A block that is too short or runs past the chunk gives no sample, yet q still moves by its
      // stated size, so the following samples keep their places.
      if (bytes >= 5 && chunk.has(q + 4, bytes)) {
        song.ReadSample(&s, wide ? SampMdl16 : SampMdl8, chunk.data + q + 4, static_cast<uint32_t>(bytes));
      }
      q += 4 + bytes;
    }
  }
}

EnvelopePool ReadEnvelopePool(const Image &chunk) {
  // The count is cut to the whole records present: a chunk that claims 5 records but has 100 bytes
  // after the count keeps 100 / 33 = 3. FindEnvelope relies on this and checks no bounds.
  EnvelopePool pool{chunk.data + 1, chunk.u8(0)};
  if (static_cast<uint64_t>(pool.count) * kEnvelope > chunk.left(1))
    pool.count = static_cast<uint32_t>(chunk.left(1) / kEnvelope);
  return pool;
}

// One chunk by its two-letter identifier; unknown ones are stepped over.
void ReadChunk(CSoundFile &song, char a, char b, const Image &chunk, MdlLoad &load) {
  if (a == 'I' && b == 'N') {
    ReadInfo(song, chunk);
  } else if (a == 'M' && b == 'E' && chunk.size > 0 && song.songMessage == nullptr) {
    song.songMessage = static_cast<char *>(malloc(chunk.size));
    if (song.songMessage) {
      memcpy(song.songMessage, chunk.data, chunk.size);
      song.songMessage[chunk.size - 1] = 0;
    }
  } else if (a == 'P' && b == 'A') {
    ReadPatternTable(song, chunk, load);
  } else if (a == 'T' && b == 'R' && load.trackData == nullptr) {
    load.trackCount = chunk.le16(0);
    load.trackData = chunk.data + (chunk.size >= 2 ? 2 : chunk.size);
    load.trackLength = static_cast<uint32_t>(chunk.size >= 2 ? chunk.size - 2 : 0);
  } else if (a == 'I' && b == 'I') {
    ReadInstruments(song, chunk, load);
  } else if (a == 'I' && b == 'S') {
    ReadSampleInfo(song, chunk, load);
  } else if (a == 'S' && b == 'A') {
    ReadSampleData(song, chunk, load);
  } else if (a == 'V' && b == 'E') {
    load.volumeEnvelopes = ReadEnvelopePool(chunk);
  } else if (a == 'P' && b == 'E') {
    load.panEnvelopes = ReadEnvelopePool(chunk);
  }
}

// An envelope: points from x = 1, each later one step further; its count ends at the first zero step.
void SetEnvelope(const uint8_t *env, uint16_t *points, uint8_t *values, uint8_t &count) {
  // Steps of 5, 10, 20, 0 give points at 1, 11, 31, 31 and a count of 4: the first step is not
  // added to x, and the point with the zero step is still counted. A zero first step gives a count
  // of 1.
  uint32_t x = 1;
  count = kEnvelopePoints;
  for (uint32_t k = 0; k < kEnvelopePoints; ++k) {
    const uint8_t step = env[1 + 2 * k];
    if (k > 0) x += step;
    points[k] = static_cast<uint16_t>(x);
    values[k] = env[2 + 2 * k];
    // Comparing count with its starting value makes the first zero step decide; the points after
    // it are filled but not counted.
    if (step == 0 && count == kEnvelopePoints) count = static_cast<uint8_t>(k + 1);
  }
}

// The envelope record numbered want - 1 in pool, or null.
const uint8_t *FindEnvelope(const EnvelopePool &pool, uint8_t want) {
  for (uint32_t k = 0; k < pool.count && want; ++k) {
    const uint8_t *env = pool.records + kEnvelope * k;
    if (env[0] + 1u == want) return env;
  }
  return nullptr;
}

// Must run after the walk, when both the instruments' choices and the envelope pools are in place.
// An envelope number without a record leaves the points untouched.
void ApplyEnvelopes(CSoundFile &song, const MdlLoad &load) {
  for (uint32_t i = 1; i <= song.instrumentCount; ++i) {
    _INSTRUMENTHEADER *ins = song.instruments[i];
    if (ins == nullptr) continue;
    if (const uint8_t *env = FindEnvelope(load.volumeEnvelopes, load.volumeEnvelopeOf[i])) {
      SetEnvelope(env, ins->volumePoints, ins->volumeValues, ins->volumeCount);
      // Byte 31 packs the sustain point in its low nibble, sustain on in bit 4 and loop on in bit
      // 5: 0x35 means point 5 with both on. Byte 32 holds the loop, start in the low nibble and
      // end in the high one: 0x82 loops from 2 to 8.
      ins->volumeSustainStart = ins->volumeSustainEnd = env[31] & 0x0F;
      if (env[31] & 0x10) ins->flags |= EnvVolumeSustain;
      if (env[31] & 0x20) ins->flags |= EnvVolumeLoop;
      ins->volumeLoopStart = env[32] & 0x0F;
      ins->volumeLoopEnd = env[32] >> 4;
    }
    if (const uint8_t *env = FindEnvelope(load.panEnvelopes, load.panEnvelopeOf[i])) {
      SetEnvelope(env, ins->panPoints, ins->panValues, ins->panCount);
      if (env[31] & 0x10) ins->flags |= EnvPanSustain;
      if (env[31] & 0x20) ins->flags |= EnvPanLoop;
      ins->panLoopStart = env[32] & 0x0F;
      ins->panLoopEnd = env[32] >> 4;
    }
  }
}

}  // namespace

// Turns one MDL effect into a player command. Values up to 0x0F come from either the first effect
// column or 0 from an empty one; multiples of 0x10 come from the second column, and 0xEF is made
// up by UnpackMDLTrack for a long sample offset. An effect without a match leaves the cell as it
// was.
void CSoundFile::ConvertMDLCommand(_MODCOMMAND *cell, uint32_t effect, uint32_t p) const {
  uint32_t command = CmdNone, param = p & 0xFF;
  switch (effect) {
    case 0x01: command = CmdPortamentoUp; break;
    case 0x02: command = CmdPortamentoDown; break;
    case 0x03: command = CmdTonePortamento; break;
    case 0x04: command = CmdVibrato; break;
    case 0x05: command = CmdArpeggio; break;
    case 0x07: command = p < 32 ? CmdSpeed : CmdTempo; break;
    case 0x08:
      command = CmdPanning;
      param = (p * 2) & 0xFF;
      break;
    case 0x0B: command = CmdPositionJump; break;
    case 0x0C: command = CmdGlobalVolume; break;
    case 0x0D:
      command = CmdPatternBreak;
      // The parameter is decimal written in hex digits: 0x32 means row 32, not 50.
      param = ((p >> 4) & 0x0F) * 10 + (p & 0x0F);
      break;
    case 0x0E:
      switch (p & 0xF0) {
        case 0x10:
          if (p & 0x0F) {
            command = CmdPanningSlide;
            param = (p + 0xF0) & 0xFF;
          }
          break;
        case 0x20:
          if (p & 0x0F) {
            command = CmdPanningSlide;
            // The amount moves to the high nibble with F below it: 0x23 becomes 0x3F. A zero
            // amount gives no command.
            param = ((p << 4) & 0xFF) + 0x0F;
          }
          break;
        case 0x30:
          command = CmdS3mExtended;
          param = 0x10 + (p & 0x0F);
          break;
        case 0x40:
          command = CmdS3mExtended;
          param = 0x30 + (p & 0x0F);
          break;
        case 0x60:
          command = CmdS3mExtended;
          param = 0xB0 + (p & 0x0F);
          break;
        case 0x70:
          command = CmdS3mExtended;
          param = 0x40 + (p & 0x0F);
          break;
        case 0x90:
          command = CmdRetrigger;
          param = p & 0x0F;
          break;
        case 0xA0:
          command = CmdGlobalVolumeSlide;
          param = (p << 4) & 0xFF;
          break;
        case 0xB0:
          command = CmdGlobalVolumeSlide;
          param = p & 0x0F;
          break;
        case 0xF0:
          command = CmdS3mExtended;
          param = 0xA0 + ((p >> 8) & 0x0F);
          break;
        case 0x50:
        case 0x80:
        case 0xC0:
        case 0xD0:
        case 0xE0: command = CmdS3mExtended; break;
        default: break;
      }
      break;
    case 0x0F: command = CmdSpeed; break;
    case 0x10:
      // Leaving here keeps command at CmdNone, so a command from the first effect column survives.
      if ((p & 0xF0) == 0xE0) break;
      command = CmdVolumeSlide;
      // A high nibble of F marks a fine slide, and the two slide effects place the amount on
      // opposite sides: 0xF3 becomes 0x3F here and stays 0xF3 for effect 0x20. Other values are
      // divided by four.
      param = (p & 0xF0) == 0xF0 ? ((p << 4) & 0xFF) + 0x0F : (p >> 2) & 0xFF;
      break;
    case 0x20:
      if ((p & 0xF0) == 0xE0) break;
      command = CmdVolumeSlide;
      param = (p & 0xF0) == 0xF0 ? p & 0xFF : (p >> 2) & 0xFF;
      break;
    case 0x30: command = CmdRetrigger; break;
    case 0x40: command = CmdTremolo; break;
    case 0x50: command = CmdTremor; break;
    case 0xEF:
      command = CmdOffset;
      // The cell's parameter is one byte, while the offset can reach 0xFFF, so large ones are held
      // at 255 instead of wrapping.
      param = p > 255 ? 255 : p;
      break;
    default: break;
  }
  // UnpackMDLTrack calls this twice for one cell, and an empty second effect must not wipe the
  // first.
  if (command == CmdNone) return;
  cell->command = static_cast<uint8_t>(command);
  cell->param = static_cast<uint8_t>(param);
}

// Writes one packed track down one channel: column is that channel's cell in row 0, and each row
// is channelsInRow cells further on. Tracks have no index, so the one wanted is found by stepping
// over those before it, counted from 1.
void CSoundFile::UnpackMDLTrack(_MODCOMMAND *column, uint32_t channelsInRow, uint32_t rows, uint32_t track,
                                const uint8_t *tracks, uint32_t length) {
  const Image image(tracks, length);
  // tracks: the TR chunk after its count; each track is a u16 byte length and its bytes.
  uint64_t pos = 0;
  for (uint32_t t = 1; t < track; ++t) {
    if (!image.has(pos, 2)) return;
    pos += 2ull + image.le16(pos);
  }
  if (!image.has(pos, 2)) return;
  const uint64_t end = pos + 2 + image.le16(pos);
  // A track that runs past the data is dropped whole, which makes end a valid limit for every read
  // below.
  if (end > length) return;
  pos += 2;
  uint32_t row = 0;
  auto cell = [&](uint32_t r) -> _MODCOMMAND & { return column[static_cast<uint64_t>(r) * channelsInRow]; };
  while (pos < end && row < rows) {
    const uint8_t b = tracks[pos++];
    // The low two bits choose the action and the upper six are its operand: 0x08 skips 3 rows,
    // 0x0D repeats the previous row 4 times, 0x0A copies row 2, and 0x07 starts a cell that has
    // only a note.
    const uint32_t x = b >> 2;
    switch (b & 3) {
      case 0: row += x + 1; break;
      case 1:
        for (uint32_t k = 0; k <= x && row < rows; ++k, ++row) {
          // In row 0 there is nothing to repeat, but the row still passes.
          if (row > 0) cell(row) = cell(row - 1);
        }
        break;
      case 2:
        // Only rows already passed can be copied; a reference to this row or a later one leaves
        // the cell alone.
        if (x < row) cell(row) = cell(x);
        ++row;
        break;
      default: {
        // One byte follows for each bit set in x, so this is how many must remain before end.
        const uint32_t need = ((x & 1) ? 1 : 0) + ((x & 2) ? 1 : 0) + ((x & 4) ? 1 : 0) + ((x & 8) ? 1 : 0) +
                              ((x & 16) ? 1 : 0) + ((x & 32) ? 1 : 0);
        if (pos + need > end) return;
        _MODCOMMAND c{};
        uint8_t effects = 0, p1 = 0, p2 = 0;
        if (x & 1) {
          const uint8_t note = tracks[pos++];
          // Notes move up an octave to match the keyboard index used in MapNotes; other values are
          // passed on unchanged.
          c.note = note >= 1 && note <= 107 ? static_cast<uint8_t>(note + 12) : note;
        }
        if (x & 2) c.instrument = tracks[pos++];
        if (x & 4) {
          const uint8_t v = tracks[pos++];
          if (v) {
            c.volumeCommand = VolSetVolume;
            // Scales 1 to 255 onto 0 to 64: 255 gives 256 >> 2 = 64. Zero sets no volume command.
            c.volume = static_cast<uint8_t>((v + 1) >> 2);
          }
        }
        if (x & 8) effects = tracks[pos++];
        if (x & 16) p1 = tracks[pos++];
        if (x & 32) p2 = tracks[pos++];
        uint32_t e1 = effects & 0x0F, e2 = effects >> 4, q1 = p1;
        // Both parameters join into a 12-bit offset: 0xF1 and 0x20 make 0x120. This is possible
        // only when the second effect is unused.
        if (e1 == 0x0E && p1 >= 0xF0 && e2 == 0) {
          e1 = 0xEF;
          q1 = static_cast<uint32_t>((p1 & 0x0F) << 8) | p2;
          p2 = 0;
        }
        ConvertMDLCommand(&c, e1, q1);
        // The cell holds one command, so the second effect replaces the first unless the first is
        // a speed, tempo or pattern break, which steers the whole song.
        if (c.command != CmdSpeed && c.command != CmdTempo && c.command != CmdPatternBreak) {
          ConvertMDLCommand(&c, e2 * 16, p2);
        }
        cell(row) = c;
        ++row;
        break;
      }
    }
  }
}

bool CSoundFile::ReadMDL(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  // Tested before anything in the song is changed. The high nibble of byte 4 may be 0 or 1.
  if (data == nullptr || size < 1024 || !image.matches(0, "DMDL") || (data[4] >> 4) > 1) return false;
  sampleCount = instrumentCount = 0;
  MdlLoad load;
  uint64_t pos = 5;
  bool first = true;
  for (;;) {
    // A chunk is two letters, a 32-bit length and its data. A cut chunk ends the walk, and what
    // was read before it is kept.
    if (!image.has(pos, 6)) break;
    const uint64_t length = image.le32(pos + 2);
    if (!image.has(pos + 6, length)) break;
    first = false;
    const char a = static_cast<char>(data[pos]), b = static_cast<char>(data[pos + 1]);
    ReadChunk(*this, a, b, image.sub(pos + 6, length), load);
    pos += 6 + length;
  }
  // Without a single whole chunk the file is refused.
  if (first) return false;
  // tracksOf has kMaxMdlChannels columns, so the loop below must not go beyond that.
  if (channelCount > kMaxMdlChannels) channelCount = kMaxMdlChannels;
  if (channelCount == 0) channelCount = 4;

  if (load.patternCount && load.trackData && load.trackCount && channelCount) {
    for (uint32_t p = 0; p < load.patternCount; ++p) {
      _MODCOMMAND *cells = AllocatePattern(patternRows[p], channelCount);
      if (cells == nullptr) break;
      patterns[p] = cells;
      for (uint32_t c = 0; c < channelCount; ++c) {
        const uint32_t track = load.tracksOf[p][c];
        // Track 0 or a number above the count leaves the channel's column as allocated.
        if (track >= 1 && track <= load.trackCount)
          UnpackMDLTrack(cells + c, channelCount, patternRows[p], track, load.trackData, load.trackLength);
      }
    }
  }
  ApplyEnvelopes(*this, load);
  songFlags |= SongLinearSlides;
  type = TypeMdl;
  return true;
}
