// AMF modules of both kinds: ASYLUM (8 channels of MOD-style cells) and DSMI (patterns assembled from
// shared per-channel tracks).
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

// The patterns follow the 64 sample records: 294 + 64 * 37 = 2662. If the sample offset or the
// record size changes, this number has to change with it.
constexpr uint32_t kAsylumPatterns = 2662;
// Bytes in one pattern: 64 rows of 8 cells with 4 bytes each, so 2048.
constexpr uint32_t kAsylumPattern = 64 * 8 * 4;

}  // namespace

// Unpacks one track into one channel. column is the channel's cell in row 0, and the cells of a
// row lie side by side, so the next row is channelsInRow cells further on. A track is a run of
// 3-byte events: row, command, value. They are applied in file order, and several may hit the same
// cell, each working on what the earlier ones left there.
void CSoundFile::AMF_Unpack(_MODCOMMAND *column, const uint8_t *track, uint32_t events, uint32_t rows,
                            uint32_t channelsInRow) {
  // Starts at 0 on each call, so an instrument chosen in one track does not carry over into the
  // next pattern.
  uint8_t lastInstrument = 0;
  auto cell = [&](uint32_t r) -> _MODCOMMAND & { return column[static_cast<uint64_t>(r) * channelsInRow]; };
  for (uint32_t e = 0; e < events; ++e) {
    const uint8_t *ev = track + 3ull * e;
    const uint32_t row = ev[0];
    const uint8_t c = ev[1];
    const int8_t p = static_cast<int8_t>(ev[2]);
    // A row outside the pattern ends the whole track, not just this event: row 255 in a 64-row
    // pattern stops the unpacking.
    if (row >= rows) break;
    _MODCOMMAND &m = cell(row);
    // The command is the note less one and the value is its volume: 0x3C with 0x40 gives note 61
    // at volume 64. An instrument set in this cell by an earlier event stays; otherwise the last
    // one chosen in the track is filled in.
    if (c < 0x7F) {
      m.note = static_cast<uint8_t>(c + 1);
      if (!m.instrument) m.instrument = lastInstrument;
      m.volumeCommand = VolSetVolume;
      m.volume = static_cast<uint8_t>(p);
      continue;
    }
    // Copies the cell a signed number of rows away: value 0xFC on row 20 is -4 and copies row 16.
    // The copy takes that cell as unpacked so far, so its events must have come earlier. Targets
    // outside the pattern, or the row itself, do nothing.
    if (c == 0x7F) {
      const int32_t from = static_cast<int32_t>(row) + p;
      if (from >= 0 && from < static_cast<int32_t>(rows) && from != static_cast<int32_t>(row)) m = cell(from);
      continue;
    }
    // File instruments count from 0 and cells from 1, with 0 meaning none. The choice is also kept
    // for later notes in the track that have no instrument of their own.
    if (c == 0x80) {
      lastInstrument = static_cast<uint8_t>(ev[2] + 1);
      m.instrument = lastInstrument;
      continue;
    }
    if (c == 0x83) {
      m.volumeCommand = VolSetVolume;
      m.volume = ev[2];
      continue;
    }
    const int32_t v = p;
    // Packs a signed slide into one byte, up in the high nibble and down in the low one: 5 becomes
    // 0x50 and -3 becomes 0x03.
    auto slide = [&](int32_t x) { return static_cast<uint8_t>(x < 0 ? (-x) & 0x0F : (x & 0x0F) << 4); };
    uint8_t command = CmdNone, param = ev[2];
    switch (c & 0x7F) {
      case 1: command = CmdSpeed; break;
      case 2:
      case 11:
        command = CmdVibratoVolume;
        param = slide(v);
        break;
      case 4:
        // The sign gives the direction and the parameter holds the size: -5 is a slide up by 5,
        // while 5 keeps its byte and slides down.
        if (v < 0) {
          command = CmdPortamentoUp;
          param = static_cast<uint8_t>((-v) & 0x7F);
        } else {
          command = CmdPortamentoDown;
        }
        break;
      case 6: command = CmdTonePortamento; break;
      case 7: command = CmdTremor; break;
      case 8: command = CmdArpeggio; break;
      case 9: command = CmdVibrato; break;
      case 10:
        command = CmdTonePortaVolume;
        param = slide(v);
        break;
      case 12: command = CmdPatternBreak; break;
      case 13: command = CmdPositionJump; break;
      case 15: command = CmdRetrigger; break;
      case 16: command = CmdOffset; break;
      case 17:
        // A nibble of F marks the slide as fine: 3 gives 0x3F (up) and -3 gives 0xF3 (down). Zero
        // leaves command at CmdNone, so the cell is not touched.
        if (v) {
          command = CmdVolumeSlide;
          param = static_cast<uint8_t>(v < 0 ? ((-v) | 0xF0) : (((v & 0x0F) << 4) | 0x0F));
        }
        break;
      case 18:
      case 22:
        if (v) {
          // The high nibble tells fine (F) from extra fine (E) portamento: command 18 with -3
          // gives 0xF3 upwards, command 22 with 3 gives 0xE3 downwards.
          const uint8_t base = (c & 0x7F) == 18 ? 0xF0 : 0xE0;
          command = v < 0 ? CmdPortamentoUp : CmdPortamentoDown;
          param = static_cast<uint8_t>(v < 0 ? (((-v) & 0x0F) | base) : (base | v));
        }
        break;
      // In S3M numbering, extended effect D is the note delay and C, in the next case, the note
      // cut; the low nibble is the tick.
      case 19:
        command = CmdS3mExtended;
        param = 0xD0 | (ev[2] & 0x0F);
        break;
      case 20:
        command = CmdS3mExtended;
        param = 0xC0 | (ev[2] & 0x0F);
        break;
      case 21: command = CmdTempo; break;
      case 23:
        if (m.command != CmdNone && m.volumeCommand == VolNone) {
          // The signed pan is scaled to the volume column's range: -64 gives 0, 0 gives 32 and 63
          // gives 63.
          m.volumeCommand = VolSetPan;
          m.volume = static_cast<uint8_t>(((v + 64) & 0x7F) >> 1);
        }
        break;
      default: break;
    }
    // A command that maps to nothing keeps the effect the cell already has; a later effect event
    // on the same row replaces an earlier one.
    if (command != CmdNone) {
      m.command = command;
      m.param = param;
    }
  }
}

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// An ASYLUM sample record (37 bytes, the name first).
struct AsylumSample {
  // ReadFields fills these from the table below. The fields are wider than the one-byte values in
  // the file, so range checks and scaling are done by ReadAsylum.
  uint32_t fineTune, volume, length, loopStart, loopLength;
};
constexpr Field<AsylumSample> kAsylumSample[] = {
    {22, FieldWidth::U8, &AsylumSample::fineTune},     {23, FieldWidth::U8, &AsylumSample::volume},
    {25, FieldWidth::Le32, &AsylumSample::length},     {29, FieldWidth::Le32, &AsylumSample::loopStart},
    {33, FieldWidth::Le32, &AsylumSample::loopLength},
};
// The order table starts at 38 and has room for 256 bytes, which puts the first sample record at
// 38 + 256 = 294.
constexpr uint32_t kAsylumSamples = 294, kAsylumSampleRecord = 37, kAsylumOrders = 38;

// The version is the byte right after the "AMF" mark. The 32-byte title at offset 4 is not in the
// table; ReadDsmi reads it separately.
struct DsmiHeader {
  uint32_t version, samples, patterns, tracks, channels;
};
constexpr Field<DsmiHeader> kDsmiHeader[] = {
    {3, FieldWidth::U8, &DsmiHeader::version},   {36, FieldWidth::U8, &DsmiHeader::samples},
    {37, FieldWidth::U8, &DsmiHeader::patterns}, {38, FieldWidth::Le16, &DsmiHeader::tracks},
    {40, FieldWidth::U8, &DsmiHeader::channels},
};
constexpr uint32_t kDsmiPans = 41;

// A DSMI sample record (59 bytes in version 10, 65 after): loops are 16-bit starts to the end in version
// 10, 32-bit start and end after.
struct DsmiSample {
  uint32_t type, dataIndex, length, rate, volume, loopStart16, loopStart, loopEnd;
};
// Offset 57 is listed twice, as a 16-bit and as a 32-bit loop start. Both are read for each
// record, and ReadDsmiSamples uses the one that fits the version.
constexpr Field<DsmiSample> kDsmiSample[] = {
    {0, FieldWidth::U8, &DsmiSample::type},         {46, FieldWidth::Le32, &DsmiSample::dataIndex},
    {50, FieldWidth::Le32, &DsmiSample::length},    {54, FieldWidth::Le16, &DsmiSample::rate},
    {56, FieldWidth::U8, &DsmiSample::volume},      {57, FieldWidth::Le16, &DsmiSample::loopStart16},
    {57, FieldWidth::Le32, &DsmiSample::loopStart}, {61, FieldWidth::Le32, &DsmiSample::loopEnd},
};

// An ASYLUM module: 8 channels, 64 sample records, MOD-style patterns, then the sample data.
bool ReadAsylum(CSoundFile &song, const Image &image) {
  const uint8_t *data = image.data;
  const uint64_t size = image.size;
  // Read ahead of the size test below, which is possible because ReadAMF calls this function for
  // files of at least 2048 bytes.
  const uint32_t patternCount = data[35], orderCount = data[36];
  // The last test covers all pattern data, so the pattern loop can read without further checks.
  // With 10 patterns the file must be longer than 2662 + 20480 = 23142 bytes.
  if (size <= 4096 || patternCount < 1 || patternCount > 240 || orderCount == 0 ||
      size <= kAsylumPatterns + patternCount * kAsylumPattern)
    return false;
  song.type = TypeAmf0;
  song.channelCount = 8;
  song.instrumentCount = 0;
  song.sampleCount = 31;
  song.defaultTempo = 125;
  song.defaultSpeed = 6;
  for (uint32_t i = 0; i < MaxOrders; ++i)
    song.orders[i] = i < orderCount ? data[kAsylumOrders + i] : uint8_t{OrderEnd};
  for (uint32_t i = 1; i <= 64; ++i) {
    const Image r = image.sub(kAsylumSamples + static_cast<uint64_t>(kAsylumSampleRecord) * (i - 1),
                              kAsylumSampleRecord);
    const AsylumSample a = ReadFields(r, 0, kAsylumSample);
    _MODINSTRUMENT &s = song.samples[i];
    r.name(song.names[i], NameLength, 0, 22);
    // The nibble becomes a signed value in steps of 16: 7 gives 112, 8 gives 128, which wraps to
    // -128, and 15 gives -16.
    s.fineTune = static_cast<int8_t>((a.fineTune & 0x0F) * 16);
    s.volume = static_cast<uint16_t>(a.volume <= 64 ? a.volume * 4 : 256);
    s.globalVolume = 64;
    s.length = a.length;
    const uint32_t start = a.loopStart;
    const uint64_t end = static_cast<uint64_t>(start) + a.loopLength;
    // The loop is kept when it is not empty and ends inside the sample. The end is a 64-bit sum,
    // so a huge start plus length cannot wrap round to a small, valid-looking end.
    if (start < end && end <= s.length) {
      s.loopStart = start;
      s.loopEnd = static_cast<uint32_t>(end);
      s.flags |= ChnLoop;
    }
    if (i > 32 && s.length) song.sampleCount = i;
  }
  uint64_t pos = kAsylumPatterns;
  for (uint32_t p = 0; p < patternCount; ++p, pos += kAsylumPattern) {
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(64, 8);
    if (cells == nullptr) break;
    song.patterns[p] = cells;
    song.patternRows[p] = 64;
    const uint8_t *in = data + pos;
    for (uint32_t i = 0; i < 512; ++i, in += 4) {
      _MODCOMMAND &c = cells[i];
      if (in[0]) c.note = static_cast<uint8_t>(in[0] + 13);
      c.instrument = in[1];
      // The raw effect number and parameter must be in the cell before ConvertModCommand, which
      // gets nothing but the cell. Numbers above 15 are outside the MOD set and become 0.
      c.command = in[2] > 15 ? 0 : in[2];
      c.param = in[3];
      song.ConvertModCommand(&c);
    }
  }
  // Worked out afresh because the loop above may have stopped early on a failed allocation; the
  // samples still start after the last pattern in the file.
  pos = kAsylumPatterns + static_cast<uint64_t>(patternCount) * kAsylumPattern;
  // Sample data lie back to back in record order, so each start depends on what ReadSample
  // returned for the one before. The loop covers all 64 records whatever sampleCount is, since
  // skipping one would shift the rest.
  for (uint32_t i = 1; i <= 64; ++i) {
    _MODINSTRUMENT &s = song.samples[i];
    if (s.length == 0) continue;
    if (pos >= size) return false;
    pos += song.ReadSample(&s, SampPcm8S, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

// The channel pans: 16 left-or-right bits before version 11, 32 signed pans (above the range: surround)
// after.
void ReadDsmiPans(CSoundFile &song, const Image &image, uint32_t version) {
  if (version < 11) {
    for (uint32_t i = 0; i < 16; ++i) song.channelSettings[i].pan = (image.u8(kDsmiPans + i) & 1) ? 48 : 208;
    return;
  }
  for (uint32_t i = 0; i < 32; ++i) {
    // -64 gives 0, 0 gives 128 and 64 gives 256, the highest plain pan. From 65 up the channel is
    // centred and flagged as surround; below -64 the pan is held at 0.
    const int32_t pan = image.s8(kDsmiPans + i) * 2 + 128;
    if (pan > 256) {
      song.channelSettings[i].flags |= ChnSurround;
      song.channelSettings[i].pan = 128;
    } else {
      song.channelSettings[i].pan = pan < 0 ? 0 : static_cast<uint32_t>(pan);
    }
  }
}

// The sample records from pos; dataIndex[i] is the place of sample i's data in the file's order.
void ReadDsmiSamples(CSoundFile &song, const Image &image, uint64_t pos, const DsmiHeader &h,
                     uint32_t (&dataIndex)[MaxSamples], uint32_t &highestIndex) {
  const uint32_t record = h.version == 10 ? 59 : 65;
  for (uint32_t i = 1; i <= h.samples; ++i) {
    const Image r = image.sub(pos + static_cast<uint64_t>(record) * (i - 1), record);
    if (i > song.sampleCount) continue;
    const DsmiSample d = ReadFields(r, 0, kDsmiSample);
    _MODINSTRUMENT &s = song.samples[i];
    r.name(song.names[i], NameLength, 1, 32);
    r.name(s.name, sizeof(s.name), 33, 13);
    s.length = d.length;
    s.baseFrequency = d.rate;
    s.volume = static_cast<uint16_t>(d.volume * 4);
    s.globalVolume = 64;
    if (h.version == 10) {
      // Version 10 stores no loop end, so the loop runs to the end of the sample.
      s.loopStart = d.loopStart16;
      s.loopEnd = s.length;
    } else {
      s.loopStart = d.loopStart;
      s.loopEnd = d.loopEnd;
    }
    // Samples without data keep index 0, which the loading loop in ReadDsmi skips by starting at
    // 1. The limit on dataIndex also bounds highestIndex, and with it the length of that loop, by
    // the file size.
    if (d.type != 0 && d.dataIndex < image.size - 1) {
      dataIndex[i] = d.dataIndex;
      if (d.dataIndex > highestIndex) highestIndex = d.dataIndex;
      if (static_cast<uint64_t>(s.loopStart) + 2 < s.loopEnd && s.loopEnd <= s.length) s.flags |= ChnLoop;
    }
  }
}

// The track map and the real tracks after it, then the patterns assembled from them; pos ends past the
// tracks.
void ReadDsmiTracks(CSoundFile &song, const Image &image, uint64_t &pos, const DsmiHeader &h,
                    const uint16_t (&trackNumbers)[MaxPatterns][32]) {
  const uint64_t map = pos;
  // The file gives no count of real tracks; the highest number in the map serves as the count.
  uint32_t realTracks = 0;
  for (uint32_t t = 0; t < h.tracks; ++t) {
    if (image.le16(map + 2ull * t) > realTracks) realTracks = image.le16(map + 2ull * t);
  }
  pos += 2ull * h.tracks;
  const uint8_t **trackData = nullptr;
  uint32_t *trackEvents = nullptr;
  if (realTracks) {
    trackData = static_cast<const uint8_t **>(calloc(realTracks, sizeof(*trackData)));
    trackEvents = static_cast<uint32_t *>(calloc(realTracks, sizeof(*trackEvents)));
    if (trackData == nullptr || trackEvents == nullptr) realTracks = 0;
  }
  for (uint32_t t = 0; t < realTracks; ++t) {
    // The event count has 24 bits, low word first: bytes 10 00 01 (hex) give 0x010010, or 65552
    // events.
    const uint32_t events = image.le16(pos) | image.u8(pos + 2) << 16;
    // A track cut by the end of the file stays null and is passed over below. The pointers lead
    // into the image itself, so there is no track data to free, just the two tables.
    if (image.has(pos + 3, 3ull * events)) {
      trackData[t] = image.data + pos + 3;
      trackEvents[t] = events;
    }
    pos += 3 + 3ull * events;
  }
  for (uint32_t p = 0; p < h.patterns; ++p) {
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(song.patternRows[p], song.channelCount);
    if (cells == nullptr) break;
    song.patterns[p] = cells;
    for (uint32_t c = 0; c < song.channelCount; ++c) {
      const uint32_t t = trackNumbers[p][c];
      // Two steps lead to a track, both counted from 1 with 0 for none. Track number 5 reads map
      // entry 4; if that holds 3, the events are those of trackData[2]. Patterns can share tracks
      // this way, each unpacking its own copy.
      if (t == 0 || t > h.tracks) continue;
      const uint32_t real = image.le16(map + 2ull * (t - 1));
      if (real == 0 || real > realTracks || trackData[real - 1] == nullptr) continue;
      song.AMF_Unpack(cells + c, trackData[real - 1], trackEvents[real - 1], song.patternRows[p], song.channelCount);
    }
  }
  free(trackData);
  free(trackEvents);
}

// A DSMI module: pans, tempo, the pattern table of track numbers, sample records, tracks and sample data.
bool ReadDsmi(CSoundFile &song, const Image &image) {
  const DsmiHeader h = ReadFields(image, 0, kDsmiHeader);
  if (h.version < 10 || h.version > 14 || h.samples < 1 || h.samples > 240 || h.patterns < 1 || h.patterns > 240 ||
      h.tracks == 0 || h.channels < 4 || h.channels > 32)
    return false;
  image.name(song.names[0], NameLength, 4, 32);
  song.type = TypeAmf;
  song.channelCount = h.channels;
  song.instrumentCount = 0;
  song.sampleCount = h.samples > MaxSamples - 1 ? MaxSamples - 1 : h.samples;
  ReadDsmiPans(song, image, h.version);
  uint64_t pos = kDsmiPans + (h.version < 13 ? 16 : 32);
  song.defaultTempo = 125;
  song.defaultSpeed = 6;
  if (h.version >= 13) {
    if (image.u8(pos) >= 32) song.defaultTempo = image.u8(pos);
    if (image.u8(pos + 1) <= 32) song.defaultSpeed = image.u8(pos + 1);
    pos += 2;
  }
  uint16_t trackNumbers[MaxPatterns][32] = {};
  for (uint32_t p = 0; p < h.patterns; ++p) {
    // No order list is read: the patterns are played once each, in file order.
    song.orders[p] = static_cast<uint8_t>(p);
    song.patternRows[p] = 64;
    if (h.version == 14) {
      song.patternRows[p] = static_cast<uint16_t>(image.le16(pos));
      pos += 2;
    }
    for (uint32_t c = 0; c < song.channelCount; ++c) trackNumbers[p][c] = image.le16(pos + 2ull * c);
    pos += 2ull * song.channelCount;
  }
  for (uint32_t i = h.patterns; i < MaxOrders; ++i) song.orders[i] = OrderEnd;
  // A file too short for its sample records still counts as loaded, with its header, pans and
  // orders but no patterns.
  if (image.size < pos + 65ull * h.samples) return true;
  uint32_t dataIndex[MaxSamples] = {}, highestIndex = 0;
  ReadDsmiSamples(song, image, pos, h, dataIndex, highestIndex);
  // ReadDsmiSamples takes pos by value, so the step over all records, including those beyond
  // sampleCount, is made here.
  pos += static_cast<uint64_t>(h.version == 10 ? 59 : 65) * h.samples;
  ReadDsmiTracks(song, image, pos, h, trackNumbers);
  // Sample data are stored by dataIndex, not by record number: if sample 1 has index 2 and sample
  // 2 has index 1, sample 2 is read first. An index that no sample uses takes no bytes, and of two
  // samples with the same index the lower-numbered one gets the data.
  for (uint32_t index = 1; index <= highestIndex && pos < image.size; ++index) {
    for (uint32_t i = 1; i <= song.sampleCount; ++i) {
      if (dataIndex[i] != index) continue;
      pos += song.ReadSample(&song.samples[i], SampPcm8U, image.data + pos, static_cast<uint32_t>(image.size - pos));
      break;
    }
  }
  return true;
}

}  // namespace

bool CSoundFile::ReadAMF(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr) return false;
  // Compares 25 bytes, the 24 characters and the zero after them. Past this point the file is
  // treated as ASYLUM, and a failure there does not fall back to DSMI.
  if (size >= 2048 && image.has(0, 25) && memcmp(data, "ASYLUM Music Format V1.0", 25) == 0)
    return ReadAsylum(*this, image);
  if (!image.matches(0, "AMF")) return false;
  return ReadDsmi(*this, image);
}
