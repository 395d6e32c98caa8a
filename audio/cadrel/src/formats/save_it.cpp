// The IT writer: header, orders and offset tables, the chunks after them, instruments, packed patterns with
// the per-channel repeat masks, sample headers and sample data. The offset tables are written last.
#include <string.h>

#include "cadrel_song.h"
#include "module_layouts.h"
#include "save_file.h"
#include "suite/byte_order.h"

using namespace cadrel::it_layout;

namespace {

// Writes a song as an IT module, front to back, and then seeks back to fill in what could not be
// known earlier. Layout measures the chunks before anything is written, because the header holds
// the offset of the message that ends them, so WriteHeader and WriteChunks must agree with its
// sums byte for byte. SaveIT collects the offset of each instrument, sample header and pattern as
// it is reached and stores these in the tables at the end. PackRow compresses the cells against a
// ChannelMemory that lives for one pattern.
constexpr uint32_t kItChannels = 64;
constexpr uint32_t kMaxPackedPattern = 65535;
// Indexed by the low three bits of vibratoType, so types 5 to 7 fall back to waveform 0; type 1
// becomes 2 and type 3 becomes 1.
constexpr uint8_t kVibratoWaveforms[8] = {0, 2, 4, 1, 3, 0, 0, 0};
// A mask PackRow cannot produce, since a repeat bit replaces its value bit and the two are never
// set together. The first cell of a channel therefore has its mask written out.
constexpr uint8_t kNoRepeat = 0xFF;

// Clamps before narrowing, so a value above 255 gives the limit instead of wrapping.
uint8_t Limited(uint32_t v, uint32_t limit) { return static_cast<uint8_t>(v > limit ? limit : v); }

// The volume column as IT writes it; false when it has no IT form.
bool VolumeByte(const _MODCOMMAND &c, uint8_t &out) {
  // One byte holds both the command and its value. The slides and portamentos each own a band of
  // ten values, hence the limit of 9: a slide up of 12 becomes 85 + 9 = 94, while 95 would already
  // be a slide down.
  const uint32_t v = c.volume;
  switch (c.volumeCommand) {
    case VolSetVolume: out = Limited(v, 64); return true;
    // Pan 0 to 64 lands on 128 to 192, so a centre of 32 is written as 160.
    case VolSetPan: out = Limited(v + 128, 192); return true;
    case VolSlideUp: out = static_cast<uint8_t>(85 + Limited(v, 9)); return true;
    case VolSlideDown: out = static_cast<uint8_t>(95 + Limited(v, 9)); return true;
    case VolFineUp: out = static_cast<uint8_t>(65 + Limited(v, 9)); return true;
    case VolFineDown: out = static_cast<uint8_t>(75 + Limited(v, 9)); return true;
    case VolVibratoSpeed: out = static_cast<uint8_t>(203 + Limited(v, 9)); return true;
    case VolVibratoDepth: out = 203; return true;
    case VolTonePortamento: out = static_cast<uint8_t>(193 + Limited(v, 9)); return true;
    case VolPortamentoUp: out = static_cast<uint8_t>(115 + Limited(v, 9)); return true;
    case VolPortamentoDown: out = static_cast<uint8_t>(105 + Limited(v, 9)); return true;
    default: return false;
  }
}

// What a channel last wrote, for the repeat bits.
struct ChannelMemory {
  uint8_t mask = kNoRepeat;
  // Wider than a byte so that -1 matches no real value; the first note, instrument, volume or
  // effect of a channel is then written in full.
  int note = -1, instrument = -1, volume = -1, command = -1, param = -1;
};

// Packs one row into out at n; returns the new length.
uint32_t PackRow(const CSoundFile &song, const _MODCOMMAND *row, ChannelMemory *memory, uint8_t *out, uint32_t n) {
  // Channels past the 64th are dropped here, but the cells in memory keep the song's own row
  // width.
  const uint32_t channels = song.channelCount < kItChannels ? song.channelCount : kItChannels;
  for (uint32_t ch = 0; ch < channels; ++ch) {
    const _MODCOMMAND &c = row[ch];
    ChannelMemory &m = memory[ch];
    uint8_t mask = 0, volume = 0;
    // IT counts notes from 0: note 61 is written as 60. Values above 127 are special notes and
    // pass unchanged.
    const uint8_t note = c.note >= 1 && c.note <= 127 ? static_cast<uint8_t>(c.note - 1) : c.note;
    if (c.note != 0) mask |= 0x01;
    if (c.instrument != 0) mask |= 0x02;
    if (VolumeByte(c, volume)) mask |= 0x04;
    uint32_t command = c.command, param = c.param;
    // The conversion works on these copies through pointers, so the comparison with the memory
    // below sees the converted pair. A zero result leaves the effect out of the cell.
    if (command != CmdNone && song.S3MSaveConvert(&command, &param, true) != 0) mask |= 0x08;
    // A cell with nothing to say takes no bytes and leaves the channel's memory as it was.
    if (mask == 0) continue;
    // A repeated value trades its low bit for the matching high one and gets no data byte. With
    // the same note and instrument but a new volume, mask 0x07 becomes 0x34 and just the volume
    // byte follows.
    if ((mask & 0x01) && m.note == note) mask = static_cast<uint8_t>((mask & ~0x01) | 0x10);
    if ((mask & 0x02) && m.instrument == c.instrument) mask = static_cast<uint8_t>((mask & ~0x02) | 0x20);
    if ((mask & 0x04) && m.volume == volume) mask = static_cast<uint8_t>((mask & ~0x04) | 0x40);
    // Command and parameter repeat as a pair; if either differs, both are written again.
    if ((mask & 0x08) && m.command == static_cast<int>(command) && m.param == static_cast<int>(param))
      mask = static_cast<uint8_t>((mask & ~0x08) | 0x80);
    // Channel numbers start at 1 because a zero byte ends the row. Without 0x80 the reader reuses
    // the channel's last mask: channel 0 gives 0x01 for an unchanged mask, or 0x81 and then the
    // mask.
    if (mask == m.mask) {
      out[n++] = static_cast<uint8_t>(ch + 1);
    } else {
      out[n++] = static_cast<uint8_t>((ch + 1) | 0x80);
      out[n++] = mask;
      m.mask = mask;
    }
    // The assignments update the memory with exactly what goes to the file. The byte order must
    // stay note, instrument, volume, command, parameter.
    if (mask & 0x01) out[n++] = m.note = note;
    if (mask & 0x02) out[n++] = static_cast<uint8_t>(m.instrument = c.instrument);
    if (mask & 0x04) out[n++] = static_cast<uint8_t>(m.volume = volume);
    if (mask & 0x08) {
      out[n++] = static_cast<uint8_t>(m.command = static_cast<int>(command));
      out[n++] = static_cast<uint8_t>(m.param = static_cast<int>(param));
    }
  }
  // Ends the row, so even a blank row costs one byte.
  out[n++] = 0;
  return n;
}

// Tells whether the pattern can be left out. A zero offset reads as 64 blank rows, so a blank
// pattern of another length has to be stored to keep its length. The pattern pointer must not be
// null.
bool EmptyPattern(const CSoundFile &song, uint32_t p) {
  if (song.patternRows[p] != 64) return false;
  const _MODCOMMAND *cells = song.patterns[p];
  for (uint32_t i = 0; i < 64 * song.channelCount; ++i) {
    // A volume or parameter without its command is ignored, as PackRow would write nothing for it
    // either.
    if (cells[i].note || cells[i].instrument || cells[i].volumeCommand || cells[i].command) return false;
  }
  return true;
}

// Lets PutEnvelope treat volume, pan and pitch envelopes alike. The first four fields are bits to
// test in the instrument's flags, and the pointers borrow the instrument's own arrays.
struct EnvelopeSource {
  uint32_t on, loop, sustain, carry;
  const uint16_t *points;
  const uint8_t *values;
  int bias;
  uint8_t count, loopStart, loopEnd, sustainStart, sustainEnd;
};

void PutEnvelope(uint8_t *at, const _INSTRUMENTHEADER &ins, const EnvelopeSource &e, bool filter) {
  // Bit 0x80 turns the pitch envelope into a filter envelope, so filter is passed as true for that
  // one alone.
  at[0] = static_cast<uint8_t>(((ins.flags & e.on) ? 0x01 : 0) | ((ins.flags & e.loop) ? 0x02 : 0) |
                               ((ins.flags & e.sustain) ? 0x04 : 0) | ((ins.flags & e.carry) ? 0x08 : 0) |
                               (filter && (ins.flags & EnvFilter) ? 0x80 : 0));
  at[1] = Limited(e.count, kEnvelopeNodes);
  at[2] = e.loopStart;
  at[3] = e.loopEnd;
  at[4] = e.sustainStart;
  at[5] = e.sustainEnd;
  // Each node is a value byte followed by a 16-bit position. All node slots are filled, whatever
  // the count in at[1] says.
  for (uint32_t j = 0; j < kEnvelopeNodes; ++j) {
    // The bias turns values centred on 32 into signed ones: 32 becomes 0, and 0 becomes -32,
    // stored as 0xE0.
    at[6 + 3 * j] = static_cast<uint8_t>(e.values[j] - e.bias);
    suite::store_le16(at + 7 + 3 * j, e.points[j]);
  }
}

// Expects h to be zeroed, since fields that are not set here are left as they are.
void PutInstrument(uint8_t *h, const _INSTRUMENTHEADER *ins) {
  memcpy(h, "IMPI", 4);
  // An unused slot still gets a full header, because instruments are found by number. Its keyboard
  // maps each note to itself with sample 0.
  if (ins == nullptr) {
    for (uint32_t j = 0; j < 120; ++j) h[64 + 2 * j] = static_cast<uint8_t>(j);
    h[23] = 60;
    h[24] = 128;
    h[25] = 32;
    h[58] = 0xFF;
    return;
  }
  cadrel::PutText(h + 4, ins->fileName, 12);
  cadrel::PutText(h + 32, ins->name, 26);
  h[17] = ins->newNoteAction;
  h[18] = ins->duplicateCheck;
  h[19] = ins->duplicateAction;
  // The fade is kept at 32 times the file's unit, so 8192 is written as 256. The limit is applied
  // after the division, before narrowing to 16 bits.
  suite::store_le16(h + 20, static_cast<uint16_t>(ins->fadeOut / 32 > 0xFFFF ? 0xFFFF : ins->fadeOut / 32));
  h[22] = static_cast<uint8_t>(ins->pitchPanSeparation);
  h[23] = ins->pitchPanCentre;
  h[24] = static_cast<uint8_t>(2 * ins->globalVolume);
  // Pan 0 to 256 becomes 0 to 64. Here the top bit means that the pan is not used, so it is set
  // when EnvSetPan is absent.
  h[25] = static_cast<uint8_t>((ins->pan / 4) | ((ins->flags & EnvSetPan) ? 0 : 0x80));
  h[26] = ins->volumeSwing;
  h[27] = ins->panSwing;
  h[58] = ins->filterCutoff;
  h[59] = ins->filterResonance;
  h[60] = ins->midiChannel;
  h[61] = ins->midiProgram;
  suite::store_le16(h + 62, ins->midiBank);
  bool seen[MaxSamples] = {};
  uint8_t distinct = 0;
  for (uint32_t j = 0; j < 120; ++j) {
    const uint8_t s = ins->keyboard[j];
    // A key with a sample number out of range keeps note 0 and sample 0 from the zeroed header.
    // This test also guards the index into seen.
    if (s >= MaxSamples) continue;
    h[64 + 2 * j] = static_cast<uint8_t>(ins->noteMap[j] - 1);
    h[65 + 2 * j] = s;
    if (s != 0 && !seen[s]) {
      seen[s] = true;
      ++distinct;
    }
  }
  // Counts different samples, not keys: 120 keys that all play sample 5 give 1.
  h[30] = distinct;
  if (distinct != 0) suite::store_le16(h + 28, 0x0211);
  const EnvelopeSource envelopes[3] = {
      {EnvVolume, EnvVolumeLoop, EnvVolumeSustain, EnvVolumeCarry, ins->volumePoints, ins->volumeValues, 0,
       ins->volumeCount, ins->volumeLoopStart, ins->volumeLoopEnd, ins->volumeSustainStart, ins->volumeSustainEnd},
      {EnvPan, EnvPanLoop, EnvPanSustain, EnvPanCarry, ins->panPoints, ins->panValues, 32, ins->panCount,
       ins->panLoopStart, ins->panLoopEnd, ins->panSustainStart, ins->panSustainEnd},
      {EnvPitch, EnvPitchLoop, EnvPitchSustain, EnvPitchCarry, ins->pitchPoints, ins->pitchValues, 32, ins->pitchCount,
       ins->pitchLoopStart, ins->pitchLoopEnd, ins->pitchSustainStart, ins->pitchSustainEnd},
  };
  // The envelope blocks start 82 bytes apart, which bounds the six leading bytes plus three for
  // each node.
  PutEnvelope(h + 304, *ins, envelopes[0], false);
  PutEnvelope(h + 386, *ins, envelopes[1], false);
  PutEnvelope(h + 468, *ins, envelopes[2], true);
}

// Where everything goes: the counts of the offset tables and the sizes of what lies between the tables
// and the first instrument (the message's offset is written before it is).
struct ItLayout {
  uint32_t orderCount, patternTotal, instrumentTotal, sampleTotal;
  // channelNames and named are byte lengths, not counts. extra stops short of the message, whose
  // length includes its terminator.
  uint32_t channelNames, named, extra, tableBytes, messageLength;
};

// Any chunk added to WriteChunks must be counted here under the same condition, or the message
// offset in the header points to the wrong place.
ItLayout Layout(CSoundFile &song) {
  ItLayout l{};
  // The end marker is written too: found at index 3, it gives 4 orders. Without one the whole
  // array is written.
  l.orderCount = MaxOrders;
  for (uint32_t i = 0; i < MaxOrders; ++i) {
    if (song.orders[i] == OrderEnd) {
      l.orderCount = i + 1;
      break;
    }
  }
  // Trailing null patterns are cut off, while a gap between patterns keeps its table slot.
  l.patternTotal = MaxPatterns;
  while (l.patternTotal > 0 && song.patterns[l.patternTotal - 1] == nullptr) --l.patternTotal;
  // IT readers refuse a file without samples: a song without any gets one empty sample header.
  l.instrumentTotal = song.instrumentCount;
  l.sampleTotal = song.sampleCount != 0 ? song.sampleCount : 1;
  // The last named channel sets the length: names on channels 0 and 2 give three records, the
  // middle one empty.
  for (uint32_t c = 0; c < song.channelCount && c < MaxPatternChannels; ++c) {
    if (song.channelSettings[c].name[0] != 0) l.channelNames = (c + 1) * kChannelNameLength;
  }
  l.named = song.patternNames != nullptr ? song.patternNameCount * NameLength : 0;
  while (l.named >= NameLength && song.patternNames[l.named - NameLength] == 0) l.named -= NameLength;
  // The two bytes are the edit history count. The 8 added to each name chunk is its four-letter
  // tag and 32-bit length.
  l.extra = 2;
  if (l.channelNames > 0) l.extra += l.channelNames + 8;
  if (song.songFlags & SongEmbeddedMidiConfig) l.extra += sizeof(song.midiConfig);
  if (l.named >= NameLength) l.extra += l.named + 8;
  // With no file and true, this asks just for the size; WriteChunks repeats the call with the file
  // to write the data.
  l.extra += song.SaveMixPlugins(nullptr, true);
  l.tableBytes = 4 * (l.instrumentTotal + l.sampleTotal + l.patternTotal);
  l.messageLength = song.songMessage != nullptr ? static_cast<uint32_t>(strlen(song.songMessage)) + 1 : 0;
  return l;
}

void WriteHeader(const CSoundFile &song, cadrel::SaveFile &out, const ItLayout &l) {
  uint8_t h[kHeaderSize] = {};
  memcpy(h, "IMPM", 4);
  cadrel::PutText(h + 4, song.names[0], 26);
  suite::store_le16(h + 30, 0x1004);
  suite::store_le16(h + 32, static_cast<uint16_t>(l.orderCount));
  suite::store_le16(h + 34, static_cast<uint16_t>(l.instrumentTotal));
  suite::store_le16(h + 36, static_cast<uint16_t>(l.sampleTotal));
  suite::store_le16(h + 38, static_cast<uint16_t>(l.patternTotal));
  suite::store_le16(h + 40, 0x0217);
  suite::store_le16(h + 42, 0x0200);
  uint16_t flags = 0x01, special = 0x06;
  // Without this bit a reader takes the instrument column as sample numbers.
  if (song.instrumentCount != 0) flags |= 0x04;
  if (song.songFlags & SongLinearSlides) flags |= 0x08;
  if (song.songFlags & SongItOldEffects) flags |= 0x10;
  if (song.songFlags & SongItCompatible) flags |= 0x20;
  if (song.songFlags & SongExtendedFilterRange) flags |= 0x1000;
  // Both words announce the block that WriteChunks emits under the same test.
  if (song.songFlags & SongEmbeddedMidiConfig) {
    flags |= 0x80;
    special |= 0x08;
  }
  if (l.messageLength != 0) special |= 0x01;
  suite::store_le16(h + 44, flags);
  suite::store_le16(h + 46, special);
  h[48] = static_cast<uint8_t>(song.defaultGlobalVolume / 2);
  h[49] = static_cast<uint8_t>(song.songPreAmp < 32 ? 32 : song.songPreAmp > 127 ? 127 : song.songPreAmp);
  h[50] = static_cast<uint8_t>(song.defaultSpeed);
  h[51] = static_cast<uint8_t>(song.defaultTempo);
  h[52] = static_cast<uint8_t>(CSoundFile::m_nStereoSeparation);
  if (l.messageLength != 0) {
    suite::store_le16(h + 54, static_cast<uint16_t>(l.messageLength));
    // The message comes last among the chunks, so its offset is the sum of everything before it.
    suite::store_le32(h + 56, kHeaderSize + l.orderCount + l.tableBytes + l.extra);
  }
  // Channels the song lacks keep 0xFF, which includes the mute bit 0x80.
  memset(h + 64, 0xFF, kItChannels);
  memset(h + 128, 64, kItChannels);
  for (uint32_t c = 0; c < song.channelCount && c < kItChannels; ++c) {
    const ChannelSettings &cs = song.channelSettings[c];
    // Pan 256 becomes 64, and surround is 100, outside the pan range, so the two cannot be
    // confused.
    uint8_t pan = (cs.flags & ChnSurround) ? 100 : static_cast<uint8_t>(cs.pan / 4);
    if (cs.flags & ChnMute) pan |= 0x80;
    h[64 + c] = pan;
    h[128 + c] = static_cast<uint8_t>(cs.volume);
  }
  out.bytes(h, sizeof h);
}

// What follows the (still empty) offset tables: the edit history count, the MIDI configuration, pattern
// and channel names, mix plug-ins and the message.
void WriteChunks(CSoundFile &song, cadrel::SaveFile &out, const ItLayout &l) {
  // This order follows the sums in Layout, with the message last.
  out.le16(0);
  if (song.songFlags & SongEmbeddedMidiConfig) out.bytes(&song.midiConfig, sizeof(song.midiConfig));
  if (l.named >= NameLength) {
    out.bytes("PNAM", 4);
    out.le32(l.named);
    out.bytes(song.patternNames, l.named);
  }
  if (l.channelNames > 0) {
    out.bytes("CNAM", 4);
    out.le32(l.channelNames);
    for (uint32_t c = 0; c < l.channelNames / kChannelNameLength; ++c)
      out.bytes(song.channelSettings[c].name, kChannelNameLength);
  }
  song.SaveMixPlugins(out.file(), false);
  if (l.messageLength != 0) out.bytes(song.songMessage, l.messageLength);
}

// The non-empty patterns, each an 8-byte header (filled in last) and its packed rows.
void WritePatterns(const CSoundFile &song, cadrel::SaveFile &out, uint32_t patternTotal, uint32_t *patternOffsets) {
  // A row of 64 channels packs to at most 64 x 7 + 1 bytes.
  static constexpr uint32_t kMaxRowBytes = kItChannels * 7 + 1;
  // The seven bytes are channel, mask, note, instrument, volume, command and parameter; the extra
  // one ends the row.
  uint8_t row[kMaxRowBytes];
  for (uint32_t p = 0; p < patternTotal; ++p) {
    // A skipped pattern keeps the zero offset of the caller's table. The null test must come
    // first, as EmptyPattern reads the cells.
    if (song.patterns[p] == nullptr || EmptyPattern(song, p)) continue;
    const uint32_t start = out.tell();
    patternOffsets[p] = start;
    uint8_t ph[8] = {};
    out.bytes(ph, sizeof ph);
    // Starts afresh for each pattern, because a repeat bit may refer only to values within the
    // same pattern.
    ChannelMemory memory[kItChannels];
    uint32_t packed = 0, rows = 0;
    for (; rows < song.patternRows[p]; ++rows) {
      // The row is packed aside first, so that its size can be checked before any of it reaches
      // the file.
      const uint32_t n = PackRow(song, song.patterns[p] + rows * song.channelCount, memory, row, 0);
      // The packed length is 16 bits: the pattern ends at the last row that fits.
      if (packed + n > kMaxPackedPattern) break;
      out.bytes(row, n);
      packed += n;
    }
    suite::store_le16(ph, static_cast<uint16_t>(packed));
    // rows is the number written, however the loop ended: if row 100 does not fit, it is 100 for
    // rows 0 to 99.
    suite::store_le16(ph + 2, static_cast<uint16_t>(rows));
    out.seek(start);
    out.bytes(ph, sizeof ph);
    // The next pattern takes its offset from tell, so the position must be back at the end.
    out.seekEnd();
  }
}

// Sample i's data at the end of the file and its header, into the place kept for it at headerOffset.
void WriteItSample(CSoundFile &song, cadrel::SaveFile &out, uint32_t packing, uint32_t i, uint32_t headerOffset) {
  const _MODINSTRUMENT &s = song.samples[i];
  uint8_t sh[kSampleHeaderSize] = {};
  memcpy(sh, "IMPS", 4);
  cadrel::PutText(sh + 4, s.name, 12);
  cadrel::PutText(sh + 20, song.names[i], 26);
  sh[17] = static_cast<uint8_t>(s.globalVolume);
  // With instruments, a sample counts as mapped once any keyboard holds its number; without them
  // every sample does.
  bool mapped = song.instrumentCount == 0;
  for (uint32_t k = 1; !mapped && k < MaxInstruments; ++k) {
    const _INSTRUMENTHEADER *ins = song.instruments[k];
    if (ins != nullptr) mapped = memchr(ins->keyboard, static_cast<int>(i), sizeof(ins->keyboard)) != nullptr;
  }
  uint8_t sampleFlags = mapped ? 0x01 : 0;
  if (s.flags & ChnLoop) sampleFlags |= 0x10;
  if (s.flags & ChnSustainLoop) sampleFlags |= 0x20;
  if (s.flags & ChnPingPongLoop) sampleFlags |= 0x40;
  if (s.flags & ChnPingPongSustain) sampleFlags |= 0x80;
  uint32_t rate = s.baseFrequency;
  // The stored frequency comes first, then one computed from the tuning, and 8363 if both are
  // zero.
  if (rate == 0) rate = song.GetFreqFromPeriod(song.GetPeriodFromNote(61 + s.relativeTone, s.fineTune, 0), 0, 0);
  if (rate == 0) rate = 8363;
  suite::store_le32(sh + 48, s.length);
  suite::store_le32(sh + 52, s.loopStart);
  suite::store_le32(sh + 56, s.loopEnd);
  suite::store_le32(sh + 60, rate);
  suite::store_le32(sh + 64, s.sustainStart);
  suite::store_le32(sh + 68, s.sustainEnd);
  sh[19] = static_cast<uint8_t>(s.volume / 4);
  // The top bit has the opposite sense to the one in the instrument header: set, it means that the
  // pan is used.
  sh[47] = static_cast<uint8_t>((s.pan / 4) | ((s.flags & ChnHasPan) ? 0x80 : 0));
  sh[76] = s.vibratoRate;
  sh[77] = s.vibratoDepth;
  // 63 becomes 252, but 64 would give 256 and wrap to 0, so larger sweeps are held at 255.
  sh[78] = s.vibratoSweep >= 64 ? 255 : static_cast<uint8_t>(4 * s.vibratoSweep);
  sh[79] = kVibratoWaveforms[s.vibratoType & 7];
  const bool hasData = s.data != nullptr && s.length != 0;
  if (hasData) sh[46] = 1;
  // Must be read before the seek to the header, while the position is still where the data will
  // begin.
  suite::store_le32(sh + 72, out.tell());
  uint32_t code = SampPcm8S;
  // With packing on, the 16-bit and stereo bits stay clear to match the two codes possible there.
  // Flags and code have to change together, since a reader decodes the data by the flags.
  if (packing != 0) {
    if (!(s.flags & (Chn16Bit | ChnStereo)) && song.CanPackSample(s.data, s.length, packing, nullptr)) {
      sh[46] = 0xFF;
      code = SampAdpcm4;
    }
  } else {
    if (s.flags & ChnStereo) {
      sampleFlags |= 0x04;
      code = SampStereo8S;
    }
    if (s.flags & Chn16Bit) {
      sampleFlags |= 0x02;
      code = (s.flags & ChnStereo) ? SampStereo16S : SampPcm16S;
    }
  }
  sh[18] = sampleFlags;
  const uint32_t end = out.tell();
  out.seek(headerOffset);
  out.bytes(sh, sizeof sh);
  // The header went into reserved room, so the position has to return before the data is written.
  out.seek(end);
  if (hasData) song.WriteSample(out.file(), &s, code, 0);
}

}  // namespace

bool CSoundFile::SaveIT(const char *path, uint32_t packing) {
  if (path == nullptr) return false;
  cadrel::SaveFile out(path);
  if (out.file() == nullptr) return false;
  const ItLayout l = Layout(*this);
  WriteHeader(*this, out, l);
  out.bytes(orders, l.orderCount);
  // Reserves the tables at their final size, so that filling them later moves nothing.
  out.fill(0, l.tableBytes);
  WriteChunks(*this, out, l);

  // Instruments and room for the sample headers first; the offset tables are written last.
  uint32_t instrumentOffsets[MaxInstruments] = {}, sampleOffsets[MaxSamples] = {}, patternOffsets[MaxPatterns] = {};
  // Songs number instruments and samples from 1, while the tables start at 0, hence the i - 1.
  for (uint32_t i = 1; i <= l.instrumentTotal && i < MaxInstruments; ++i) {
    uint8_t ih[kInstrumentSize] = {};
    PutInstrument(ih, instruments[i]);
    instrumentOffsets[i - 1] = out.tell();
    out.bytes(ih, sizeof ih);
  }
  for (uint32_t i = 1; i <= l.sampleTotal && i < MaxSamples; ++i) {
    sampleOffsets[i - 1] = out.tell();
    out.fill(0, kSampleHeaderSize);
  }
  WritePatterns(*this, out, l.patternTotal, patternOffsets);
  for (uint32_t i = 1; i <= l.sampleTotal && i < MaxSamples; ++i)
    WriteItSample(*this, out, packing, i, sampleOffsets[i - 1]);
  // The tables start right after the orders and run instruments, samples, patterns, matching the
  // counts in the header.
  out.seek(kHeaderSize + l.orderCount);
  for (uint32_t i = 0; i < l.instrumentTotal; ++i) out.le32(instrumentOffsets[i]);
  for (uint32_t i = 0; i < l.sampleTotal; ++i) out.le32(sampleOffsets[i]);
  for (uint32_t i = 0; i < l.patternTotal; ++i) out.le32(patternOffsets[i]);
  return true;
}
