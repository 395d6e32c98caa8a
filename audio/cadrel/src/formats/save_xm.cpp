// The XM writer: header and orders, packed patterns, instruments with their envelopes, sample tables and
// sample data, then the extension and mix plug-in chunks.
#include <string.h>

#include "cadrel_song.h"
#include "module_layouts.h"
#include "save_file.h"
#include "suite/byte_order.h"

using namespace cadrel::xm_layout;

namespace {

// Saves a song as an XM file by appending its parts in a fixed order. SaveXM drives the run:
// WriteHeader works out how many patterns and instruments the file will hold, and those totals
// then bound the pattern and instrument loops. Patterns go through PackPattern, which turns each
// cell into XM note, volume and effect bytes. Instruments are written with their samples right
// behind them, so a sample used by two instruments is stored twice. Extension chunks and plug-in
// data come last.
constexpr uint32_t kXmHeaderSize = 276;
constexpr uint32_t kInstrumentSize = 263;
constexpr uint32_t kMaxTableSamples = 32;
constexpr uint32_t kMaxRows = 256;
constexpr uint32_t kMaxPackedPattern = 20476;
constexpr uint8_t kXmKeyOff = 97;

// The high nibble of the result names the command and the low nibble holds its parameter. The
// exception is set volume, which spans 0x10 to 0x50, so volume 64 gives 0x50. A result of 0 means
// no volume entry, which PackPattern recognises by testing for at least 0x10.
uint8_t VolumeByte(const _MODCOMMAND &c) {
  // Limited to 15 so that a large parameter cannot carry into the command nibble.
  const uint8_t low = c.volume > 15 ? 15 : c.volume;
  switch (c.volumeCommand) {
    case VolSetVolume: return static_cast<uint8_t>(0x10 + (c.volume > 64 ? 64 : c.volume));
    case VolSlideDown: return static_cast<uint8_t>(0x60 + low);
    case VolSlideUp: return static_cast<uint8_t>(0x70 + low);
    case VolFineDown: return static_cast<uint8_t>(0x80 + low);
    case VolFineUp: return static_cast<uint8_t>(0x90 + low);
    case VolVibratoSpeed: return static_cast<uint8_t>(0xA0 + low);
    case VolVibratoDepth: return static_cast<uint8_t>(0xB0 + low);
    // Panning 0..63 is reduced to sixteen steps: 32 becomes 8 and gives 0xC8. At 64 the shift
    // would yield 16 and spill into 0xD0, another command, hence the fixed 0xCF.
    case VolSetPan: return c.volume >= 64 ? 0xCF : static_cast<uint8_t>(0xC0 + (c.volume >> 2));
    case VolPanSlideLeft: return static_cast<uint8_t>(0xD0 + low);
    case VolPanSlideRight: return static_cast<uint8_t>(0xE0 + low);
    case VolTonePortamento: return static_cast<uint8_t>(0xF0 + low);
    default: return 0;
  }
}

// Shifts notes 13..108 down to the XM range 1..96, so 61 becomes 49. Cut and off both become the
// key-off value; other notes outside the range become 0, no note.
uint8_t NoteByte(uint8_t note) {
  if (note >= 13 && note <= 108) return static_cast<uint8_t>(note - 12);
  if (note == NoteValueCut || note == NoteValueOff) return kXmKeyOff;
  return 0;
}

// Packs the rows (at most 256, as many as the reader takes) into out; returns the bytes used.
uint32_t PackPattern(const CSoundFile &song, uint32_t p, uint32_t rows, uint8_t *out) {
  const _MODCOMMAND *cells = song.patterns[p];
  uint32_t n = 0;
  for (uint32_t i = 0; i < rows * song.channelCount && n < kMaxPackedPattern; ++i) {
    const _MODCOMMAND &c = cells[i];
    const uint8_t note = NoteByte(c.note), volume = VolumeByte(c);
    const uint16_t word = song.ModSaveCommand(&c, true);
    const uint8_t effect = static_cast<uint8_t>(word >> 8), param = static_cast<uint8_t>(word);
    // A cell with five non-zero fields needs no flag byte. Its first byte is a note of 1..97,
    // whose top bit is clear, so a reader can tell it from a flag, whose top bit is set.
    if (note != 0 && c.instrument != 0 && volume >= 0x10 && effect != 0 && param != 0) {
      const uint8_t all[5] = {note, c.instrument, volume, effect, param};
      memcpy(out + n, all, 5);
      n += 5;
      continue;
    }
    // An empty cell is this single byte. Note 49 with instrument 1 and nothing else becomes 0x83,
    // 0x31, 0x01.
    uint8_t flag = 0x80;
    if (note != 0) flag |= 0x01;
    if (c.instrument != 0) flag |= 0x02;
    if (volume >= 0x10) flag |= 0x04;
    if (effect != 0) flag |= 0x08;
    // Tested apart from the effect, because effect 0 with a non-zero parameter is an arpeggio in
    // XM and must survive.
    if (param != 0) flag |= 0x10;
    out[n++] = flag;
    if (flag & 0x01) out[n++] = note;
    if (flag & 0x02) out[n++] = c.instrument;
    if (flag & 0x04) out[n++] = volume;
    if (flag & 0x08) out[n++] = effect;
    if (flag & 0x10) out[n++] = param;
  }
  return n;
}

// A borrowed view of one envelope, so that volume and panning share the same writing code. The
// pointers lead into the instrument, which must outlive it.
struct EnvelopeFields {
  const uint16_t *points;
  const uint8_t *values;
  uint8_t count, sustain, loopStart, loopEnd;
  uint8_t type;
};

// Writes the 12 points of an envelope at at (tick, value pairs).
void PutEnvelope(uint8_t *at, const EnvelopeFields &e) {
  for (uint32_t j = 0; j < kEnvelopePoints; ++j) {
    suite::store_le16(at + 4 * j, e.points[j]);
    suite::store_le16(at + 4 * j + 2, e.values[j]);
  }
}

// The file header and order list; the patterns and instruments the file holds.
void WriteHeader(CSoundFile &song, cadrel::SaveFile &out, uint32_t packing, uint32_t &patternTotal,
                 uint32_t &instrumentTotal) {
  uint8_t h[60 + kXmHeaderSize] = {};
  memcpy(h, "Extended Module: ", 17);
  cadrel::PutText(h + 17, song.names[0], 20);
  h[37] = 0x1A;
  memset(h + 38, ' ', 20);
  const char *program = packing != 0 ? "Cadrel packed" : "FastTracker v2.00";
  memcpy(h + 38, program, strlen(program));
  suite::store_le16(h + 58, 0x0104);
  // The size counts from this field itself, at offset 60, so it ends exactly where h does, at byte
  // 336.
  suite::store_le32(h + 60, kXmHeaderSize);
  // XM needs one order at least: a song without any is written as one order of pattern 0.
  uint32_t orderCount = song.GetNumPatterns();
  uint8_t orderList[MaxOrders] = {};
  // Copied before the count is raised to 1, so an empty song keeps the zero already in the list.
  // The order table at offset 80 has room for 256 bytes, which the count must not exceed.
  memcpy(orderList, song.orders, orderCount);
  if (orderCount == 0) orderCount = 1;
  // Every pattern the song holds is written, played or not, and every one the orders name.
  patternTotal = MaxPatterns;
  while (patternTotal > 1 && song.patterns[patternTotal - 1] == nullptr) --patternTotal;
  for (uint32_t i = 0; i < orderCount; ++i) {
    // Order values of MaxPatterns and above do not count as patterns. If the last stored pattern
    // is 4 but an order names 9, the total becomes 10 and WritePatterns gives the missing ones a
    // header without cells.
    if (orderList[i] < MaxPatterns && orderList[i] + 1u > patternTotal) patternTotal = orderList[i] + 1u;
  }
  instrumentTotal = song.instrumentCount != 0 ? song.instrumentCount : song.sampleCount;
  suite::store_le16(h + 64, static_cast<uint16_t>(orderCount));
  suite::store_le16(h + 66, static_cast<uint16_t>(song.restartPos));
  suite::store_le16(h + 68, static_cast<uint16_t>(song.channelCount));
  suite::store_le16(h + 70, static_cast<uint16_t>(patternTotal));
  suite::store_le16(h + 72, static_cast<uint16_t>(instrumentTotal));
  uint16_t flags = 0;
  if (song.songFlags & SongLinearSlides) flags |= 0x01;
  if (song.songFlags & SongExtendedFilterRange) flags |= 0x1000;
  suite::store_le16(h + 74, flags);
  suite::store_le16(h + 76, static_cast<uint16_t>(song.defaultSpeed));
  suite::store_le16(h + 78, static_cast<uint16_t>(song.defaultTempo));
  memcpy(h + 80, orderList, orderCount);
  out.bytes(h, sizeof h);
}

// Patterns 0..patternTotal-1, each a 9-byte header and its packed cells (none for a missing pattern).
void WritePatterns(const CSoundFile &song, cadrel::SaveFile &out, uint32_t patternTotal) {
  // PackPattern checks its limit before each cell, and a cell takes at most 5 bytes: either five
  // plain fields, or a flag with up to four. The length therefore peaks at 20475 + 5 = 20480,
  // which fits both this buffer and the 16-bit length field.
  uint8_t packed[kMaxPackedPattern + 8];
  for (uint32_t p = 0; p < patternTotal; ++p) {
    const uint32_t rows = song.patternRows[p] > kMaxRows ? kMaxRows : song.patternRows[p];
    uint32_t length = 0;
    if (song.patterns[p] != nullptr) length = PackPattern(song, p, rows, packed);
    // The 9 is the low byte of a 32-bit header length; the remaining bytes, including the packing
    // type, start at zero.
    uint8_t ph[9] = {9};
    suite::store_le16(ph + 5, static_cast<uint16_t>(rows));
    suite::store_le16(ph + 7, static_cast<uint16_t>(length));
    out.bytes(ph, sizeof ph);
    out.bytes(packed, length);
  }
}

// The caller passes the masks, so one function serves both envelopes. Enabled and looped without
// sustain gives 1 + 4 = 5.
uint8_t EnvelopeType(uint32_t flags, uint32_t on, uint32_t sustain, uint32_t loop) {
  return static_cast<uint8_t>(((flags & on) ? 1 : 0) | ((flags & sustain) ? 2 : 0) | ((flags & loop) ? 4 : 0));
}

// An instrument's keymap into the head ih: its samples for notes 13..108 gathered into table, at most 32
// (the key that adds the 32nd gets no entry); its envelopes and fade-out.
uint32_t PutInstrument(uint8_t *ih, const _INSTRUMENTHEADER *ins, uint8_t (&table)[kMaxTableSamples]) {
  uint32_t tableCount = 0;
  cadrel::PutText(ih + 4, ins->name, 22);
  ih[26] = ins->midiProgram;
  for (uint32_t note = 13; note <= 108; ++note) {
    const uint8_t s = ins->keyboard[note - 1];
    // WriteSamples later uses table entries as indices without checking them, so out-of-range
    // sample numbers must be stopped here.
    if (s == 0 || s >= MaxSamples) continue;
    uint32_t k = 0;
    while (k < tableCount && table[k] != s) ++k;
    if (k == tableCount) {
      table[tableCount++] = s;
      if (tableCount == kMaxTableSamples) break;
    }
    // The keymap stores positions in the table, not song sample numbers. If the first three keys
    // use samples 7, 7 and 3, the table is {7, 3} and the entries are 0, 0, 1.
    ih[33 + note - 13] = static_cast<uint8_t>(k);
  }
  const EnvelopeFields volume{ins->volumePoints,
                              ins->volumeValues,
                              ins->volumeCount,
                              ins->volumeSustainStart,
                              ins->volumeLoopStart,
                              ins->volumeLoopEnd,
                              EnvelopeType(ins->flags, EnvVolume, EnvVolumeSustain, EnvVolumeLoop)};
  const EnvelopeFields pan{ins->panPoints,
                           ins->panValues,
                           ins->panCount,
                           ins->panSustainStart,
                           ins->panLoopStart,
                           ins->panLoopEnd,
                           EnvelopeType(ins->flags, EnvPan, EnvPanSustain, EnvPanLoop)};
  // Twelve points of 4 bytes fill 48 bytes: volume occupies 129..176 and panning 177..224, just
  // before the counts.
  PutEnvelope(ih + 129, volume);
  PutEnvelope(ih + 177, pan);
  // Capped to the number of points PutEnvelope writes, so the count never claims points that are
  // not there.
  ih[225] = volume.count > kEnvelopePoints ? kEnvelopePoints : volume.count;
  ih[226] = pan.count > kEnvelopePoints ? kEnvelopePoints : pan.count;
  ih[227] = volume.sustain;
  ih[228] = volume.loopStart;
  ih[229] = volume.loopEnd;
  ih[230] = pan.sustain;
  ih[231] = pan.loopStart;
  ih[232] = pan.loopEnd;
  ih[233] = volume.type;
  ih[234] = pan.type;
  // Saturated, since a plain cast would turn 65536 into no fade-out.
  suite::store_le16(ih + 239, static_cast<uint16_t>(ins->fadeOut > 0xFFFF ? 0xFFFF : ins->fadeOut));
  return tableCount;
}

// The sample headers of table, then their data; with a packing level, 8-bit mono samples the measure
// accepts go out as 4-bit ADPCM.
void WriteSamples(CSoundFile &song, cadrel::SaveFile &out, uint32_t packing, const uint8_t *table,
                  uint32_t tableCount) {
  // Remembers the format each header declared, so that the second loop writes the data in that
  // same format.
  uint32_t codes[kMaxTableSamples];
  for (uint32_t k = 0; k < tableCount; ++k) {
    const _MODINSTRUMENT &s = song.samples[table[k]];
    uint8_t sh[kSampleHeaderSize] = {};
    // Scale is the number of bytes per frame, used to turn frame positions into the byte positions
    // XM stores: 100 frames of 16-bit stereo become 400.
    uint32_t scale = 1, code = SampPcm8D;
    uint8_t sampleType = (s.flags & ChnLoop) ? ((s.flags & ChnPingPongLoop) ? 2 : 1) : 0;
    // With packing on, a sample that does not qualify keeps the 8-bit delta code and a scale of 1,
    // and its type carries neither the 16-bit nor the stereo bit.
    if (packing != 0) {
      if (!(s.flags & (Chn16Bit | ChnStereo)) && song.CanPackSample(s.data, s.length, packing, nullptr)) {
        sh[17] = kAdpcmMark;
        code = SampAdpcm4;
      }
    } else {
      if (s.flags & Chn16Bit) {
        sampleType |= 0x10;
        scale *= 2;
        code = SampPcm16D;
      }
      if (s.flags & ChnStereo) {
        sampleType |= 0x20;
        scale *= 2;
        code = (s.flags & Chn16Bit) ? SampStereo16D : SampStereo8D;
      }
    }
    codes[k] = code;
    // XM stores a loop length instead of an end. The comparison keeps the unsigned subtraction
    // from wrapping when the end is not past the start.
    const uint32_t loopLength = s.loopEnd > s.loopStart ? s.loopEnd - s.loopStart : 0;
    // Must agree with the skip in the data loop: a length declared without data would make a
    // reader take the next sample's bytes for this one.
    suite::store_le32(sh, s.data != nullptr ? s.length * scale : 0);
    suite::store_le32(sh + 4, s.loopStart * scale);
    suite::store_le32(sh + 8, loopLength * scale);
    sh[12] = static_cast<uint8_t>(s.volume >> 2);
    sh[13] = static_cast<uint8_t>(s.fineTune);
    sh[14] = sampleType;
    // Full right is 256, which would wrap to 0, hard left, in one byte.
    sh[15] = static_cast<uint8_t>(s.pan >= 256 ? 255 : s.pan);
    sh[16] = static_cast<uint8_t>(s.relativeTone);
    cadrel::PutText(sh + 18, song.names[table[k]], 22);
    out.bytes(sh, sizeof sh);
  }
  for (uint32_t k = 0; k < tableCount; ++k) {
    const _MODINSTRUMENT &s = song.samples[table[k]];
    if (s.data == nullptr || s.length == 0) continue;
    // The delta table belongs to the last sample measured.
    if (codes[k] == SampAdpcm4) song.CanPackSample(s.data, s.length, packing, nullptr);
    song.WriteSample(out.file(), &s, codes[k], 0);
  }
}

// Instrument i: its head with the sample table, then the table's samples. A song without instruments
// writes each sample as an instrument of its own.
void WriteInstrument(CSoundFile &song, cadrel::SaveFile &out, uint32_t packing, uint32_t i) {
  // The head has the same size with or without samples, and whatever is not filled in below stays
  // zero.
  uint8_t ih[kInstrumentSize] = {};
  suite::store_le32(ih, kInstrumentSize);
  cadrel::PutText(ih + 4, song.names[i < MaxSamples ? i : 0], 22);
  uint8_t table[kMaxTableSamples];
  uint32_t tableCount = 0;
  // An empty slot in a song with instruments is still written, as a head with no samples, so that
  // later instruments keep their numbers.
  const _INSTRUMENTHEADER *ins = song.instrumentCount != 0 && i < MaxInstruments ? song.instruments[i] : nullptr;
  if (ins != nullptr) {
    tableCount = PutInstrument(ih, ins, table);
  } else if (song.instrumentCount == 0 && i < MaxSamples) {
    // The keymap stays zero in this case, so each key plays table entry 0, the only sample.
    table[tableCount++] = static_cast<uint8_t>(i);
  }
  ih[27] = static_cast<uint8_t>(tableCount);
  if (tableCount != 0) {
    suite::store_le32(ih + 29, kSampleHeaderSize);
    // XM keeps auto-vibrato per instrument while the song keeps it per sample, so the first sample
    // of the table speaks for the rest.
    const _MODINSTRUMENT &first = song.samples[table[0]];
    ih[235] = first.vibratoType;
    ih[236] = first.vibratoSweep;
    ih[237] = first.vibratoDepth;
    ih[238] = first.vibratoRate;
  }
  out.bytes(ih, sizeof ih);
  WriteSamples(song, out, packing, table, tableCount);
}

// The extension chunks the song has something for: message, MIDI configuration, pattern and channel names.
void WriteChunks(const CSoundFile &song, cadrel::SaveFile &out) {
  // Each chunk is a four-byte tag, a 32-bit size and the body. The size must match the bytes that
  // follow, or a reader loses its place. The message goes out without its terminator.
  if (song.songMessage != nullptr && song.songMessage[0] != 0) {
    const uint32_t length = static_cast<uint32_t>(strlen(song.songMessage));
    out.bytes("text", 4);
    out.le32(length);
    out.bytes(song.songMessage, length);
  }
  if (song.songFlags & SongEmbeddedMidiConfig) {
    out.bytes("MIDI", 4);
    out.le32(sizeof(song.midiConfig));
    // The structure is written as it lies in memory, so changing its layout changes the file
    // format.
    out.bytes(&song.midiConfig, sizeof(song.midiConfig));
  }
  uint32_t named = 0;
  for (uint32_t p = 0; song.patternNames != nullptr && p < song.patternNameCount; ++p) {
    // Names are found by position, so the list runs up to the last one in use, with blanks kept:
    // if only pattern 3 is named, four entries are written.
    if (song.patternNames[p * NameLength] != 0) named = p + 1;
  }
  if (named != 0) {
    out.bytes("PNAM", 4);
    out.le32(named * NameLength);
    out.bytes(song.patternNames, named * NameLength);
  }
  uint32_t channelNames = 0;
  for (uint32_t c = 0; c < song.channelCount && c < MaxPatternChannels; ++c) {
    if (song.channelSettings[c].name[0] != 0) channelNames = c + 1;
  }
  if (channelNames != 0) {
    out.bytes("CNAM", 4);
    out.le32(channelNames * kChannelNameLength);
    for (uint32_t c = 0; c < channelNames; ++c) out.bytes(song.channelSettings[c].name, kChannelNameLength);
  }
}

}  // namespace

// A packing of 0 writes plain PCM; other values are the level handed to CanPackSample. Returns
// false for a null path, a song without channels or a file that cannot be opened.
bool CSoundFile::SaveXM(const char *path, uint32_t packing) {
  if (path == nullptr || channelCount == 0) return false;
  cadrel::SaveFile out(path);
  if (out.file() == nullptr) return false;
  uint32_t patternTotal, instrumentTotal;
  WriteHeader(*this, out, packing, patternTotal, instrumentTotal);
  WritePatterns(*this, out, patternTotal);
  // Counting starts at 1 because sample number 0 means no sample and names[0] holds the song
  // title.
  for (uint32_t i = 1; i <= instrumentTotal; ++i) WriteInstrument(*this, out, packing, i);
  WriteChunks(*this, out);
  SaveMixPlugins(out.file(), true);
  // XM readers refuse files shorter than 512 bytes; zeros after the chunks read as no further chunk.
  if (out.tell() < kMinSize) out.fill(0, kMinSize - out.tell());
  return true;
}
