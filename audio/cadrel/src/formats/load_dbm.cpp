// DBM (DigiBooster Pro) modules: big-endian chunks of instruments, volume envelopes, packed patterns and
// big-endian sample data.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {
// A 30-byte name and the fields up to offset 48, whose last one takes two bytes: 50 in all.
constexpr uint32_t kInstrumentRecord = 50;
// Eight bytes of header, then 128 bytes of points, which is room for 32 points of four bytes each.
constexpr uint32_t kEnvelopeRecord = 136;

using cadrel::Field;
using cadrel::FieldWidth;
using cadrel::Image;

// The INFO chunk's counts and the SONG chunk's order count, at their places in the file.
struct DbmHeader {
  uint32_t instruments, samples, songs, patterns, channels, orderCount;
};
// These are absolute offsets, so they hold only because ReadDBM first insists on a 44-byte NAME
// chunk at 8, a 10-byte INFO chunk at 60 and SONG at 78.
constexpr Field<DbmHeader> kDbmHeader[] = {
    {68, FieldWidth::Be16, &DbmHeader::instruments}, {70, FieldWidth::Be16, &DbmHeader::samples},
    {72, FieldWidth::Be16, &DbmHeader::songs},       {74, FieldWidth::Be16, &DbmHeader::patterns},
    {76, FieldWidth::Be16, &DbmHeader::channels},    {130, FieldWidth::Be16, &DbmHeader::orderCount},
};
constexpr uint32_t kOrders = 132;

// An instrument record (the name first, 30 bytes).
struct DbmInstrument {
  uint32_t sample, volume, rate, loopStart, loopLength, pan, flags;
};
constexpr Field<DbmInstrument> kDbmInstrument[] = {
    {30, FieldWidth::Be16, &DbmInstrument::sample},     {32, FieldWidth::Be16, &DbmInstrument::volume},
    {34, FieldWidth::Be32, &DbmInstrument::rate},       {38, FieldWidth::Be32, &DbmInstrument::loopStart},
    {42, FieldWidth::Be32, &DbmInstrument::loopLength}, {46, FieldWidth::Be16, &DbmInstrument::pan},
    {48, FieldWidth::Be16, &DbmInstrument::flags},
};

// A volume envelope record; the points (position, value as two 16-bit words) start at 8.
struct DbmEnvelope {
  uint32_t instrument, flags, last, sustain, loopStart, loopEnd;
};
constexpr Field<DbmEnvelope> kDbmEnvelope[] = {
    {0, FieldWidth::Be16, &DbmEnvelope::instrument}, {2, FieldWidth::U8, &DbmEnvelope::flags},
    {3, FieldWidth::U8, &DbmEnvelope::last},         {4, FieldWidth::U8, &DbmEnvelope::sustain},
    {5, FieldWidth::U8, &DbmEnvelope::loopStart},    {6, FieldWidth::U8, &DbmEnvelope::loopEnd},
};

// The instrument records; each names one sample, which takes the record's volume, rate and loop.
void ReadInstruments(CSoundFile &song, const Image &chunk, uint32_t insCount) {
  // Record i fills slot i + 1 and slot 0 stays unused, so one slot fewer than the table size is
  // available.
  const uint32_t count = insCount > MaxInstruments - 1 ? MaxInstruments - 1 : insCount;
  for (uint32_t i = 0; i < count && chunk.has(kInstrumentRecord * i, kInstrumentRecord); ++i) {
    const Image r = chunk.sub(kInstrumentRecord * i, kInstrumentRecord);
    const DbmInstrument d = ReadFields(r, 0, kDbmInstrument);
    _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (ins == nullptr) break;
    // A repeated INST chunk replaces the earlier header. The old one is freed only once the new
    // one has been allocated, so a failed allocation leaves the slot intact.
    free(song.instruments[i + 1]);
    song.instruments[i + 1] = ins;
    song.instrumentCount = i + 1;
    cadrel::CopyName(ins->name, sizeof(ins->name), r.data, 30);
    ins->fadeOut = 1024;
    ins->globalVolume = 64;
    ins->pitchPanCentre = 60;
    // A pan of 0 or above 255 falls back to the centre, 128, and leaves EnvSetPan clear.
    if (d.pan >= 1 && d.pan <= 255) {
      ins->pan = static_cast<uint16_t>(d.pan);
      ins->flags |= EnvSetPan;
    } else {
      ins->pan = 128;
    }
    // Each key plays the same sample at its own pitch. Notes count from 1, so key 0 maps to note
    // 1.
    for (uint32_t n = 0; n < 120; ++n) {
      ins->keyboard[n] = static_cast<uint8_t>(d.sample);
      ins->noteMap[n] = static_cast<uint8_t>(n + 1);
    }
    // The instrument is kept even when its sample number is out of range; only the sample setup
    // below is skipped, as it indexes the sample table.
    if (d.sample < 1 || d.sample >= MaxSamples) continue;
    _MODINSTRUMENT &s = song.samples[d.sample];
    cadrel::CopyName(song.names[d.sample], NameLength, r.data, 30);
    // Scales 0..64 to 0..256: 32 becomes 128, while 0 and anything above 64 become full volume,
    // 256.
    const uint32_t volume = d.volume * 4u;
    s.volume = static_cast<uint16_t>(volume == 0 || volume > 256 ? 256 : volume);
    s.globalVolume = 64;
    s.baseFrequency = d.rate;
    // The transpose counts 128 steps to a semitone. The shift rounds down, so the fine part is
    // never negative: -100 splits into tone -1 and fine tune 28, since -128 + 28 = -100.
    const int t = CSoundFile::FrequencyToTranspose(s.baseFrequency);
    s.relativeTone = static_cast<int8_t>(t >> 7);
    s.fineTune = static_cast<int8_t>(t & 0x7F);
    // A loop needs a length and one of the two low flag bits; bit 1 makes it ping-pong. The end is
    // one past the last looped frame: start 100 and length 50 give 150.
    if (d.loopLength && (d.flags & 3)) {
      s.loopStart = d.loopStart;
      s.loopEnd = s.loopStart + d.loopLength;
      s.flags |= ChnLoop;
      if (d.flags & 2) s.flags |= ChnPingPongLoop;
    }
  }
}

void ReadEnvelopes(CSoundFile &song, const Image &chunk) {
  // Records are bounded by the chunk: a count larger than the chunk holds reads only what is there.
  const uint32_t count = chunk.be16(0) & 0xFF;
  for (uint32_t k = 0; k < count && chunk.has(2 + kEnvelopeRecord * k, kEnvelopeRecord); ++k) {
    const Image r = chunk.sub(2 + kEnvelopeRecord * k, kEnvelopeRecord);
    const DbmEnvelope e = ReadFields(r, 0, kDbmEnvelope);
    const uint32_t n = e.instrument;
    // The envelope attaches to an existing instrument, so INST has to come before VENV. A last
    // index of 0 means a single point, and such a record is ignored.
    if (n < 1 || n >= MaxInstruments || song.instruments[n] == nullptr || e.last == 0) continue;
    _INSTRUMENTHEADER *ins = song.instruments[n];
    if (e.flags & 1) ins->flags |= EnvVolume;
    if (e.flags & 2) ins->flags |= EnvVolumeSustain;
    if (e.flags & 4) ins->flags |= EnvVolumeLoop;
    // The record holds the index of the last point, not a count: 5 means six points.
    ins->volumeCount = static_cast<uint8_t>(e.last + 1u > MaxEnvelopePoints ? MaxEnvelopePoints : e.last + 1u);
    ins->volumeLoopStart = static_cast<uint8_t>(e.loopStart);
    ins->volumeLoopEnd = static_cast<uint8_t>(e.loopEnd);
    // Sustain is a single point, so its start and end are the same.
    ins->volumeSustainStart = ins->volumeSustainEnd = static_cast<uint8_t>(e.sustain);
    for (uint32_t p = 0; p < MaxEnvelopePoints; ++p) {
      ins->volumePoints[p] = r.be16(8 + 4 * p);
      ins->volumeValues[p] = static_cast<uint8_t>(r.be16(10 + 4 * p));
    }
  }
}

// A cell's two effects: a volume command (0x0C) goes to the volume column, and where both remain the
// first MOD-range one plays.
void SetEffects(const CSoundFile &song, _MODCOMMAND &c, uint8_t e1, uint8_t p1, uint8_t e2, uint8_t p2) {
  uint8_t effect, param;
  // If both effects are 0x0C, the first sets the volume column and the second goes on as an
  // ordinary command.
  if (e1 == 0x0C) {
    c.volumeCommand = VolSetVolume;
    c.volume = p1;
    effect = e2;
    param = p2;
  } else if (e2 == 0x0C) {
    c.volumeCommand = VolSetVolume;
    c.volume = p2;
    effect = e1;
    param = p1;
  } else if (e1 >= 16 && e2 < 16) {
    // An absent first effect is 0xFF, so it also gives way here to a second effect below 16.
    effect = e2;
    param = p2;
  } else {
    effect = e1;
    param = p1;
  }
  // Drops the absent marker 0xFF and other numbers above 19. ConvertModCommand works on the cell
  // in place, so the raw command and parameter are stored first.
  if (effect <= 19) {
    c.command = effect;
    c.param = param;
    song.ConvertModCommand(&c);
  }
}

// One packed pattern from start to end: a channel byte (0 ends the row), a mask and the fields it names.
void UnpackPattern(const CSoundFile &song, const Image &chunk, uint64_t r, uint64_t end, _MODCOMMAND *cells,
                   uint32_t rows) {
  const uint32_t channelCount = song.channelCount;
  uint32_t row = 0;
  while (r + 4 <= end && row < rows) {
    const uint8_t channel = chunk.u8(r++);
    if (channel == 0) {
      ++row;
      continue;
    }
    const uint8_t info = chunk.u8(r++);
    // A channel beyond the song's count is not stored, but its fields must still be stepped over
    // or the next byte would be misread. Mask 0x13 has three of the low six bits set, so three
    // bytes are skipped.
    if (channel > channelCount) {
      for (int bit = 0; bit < 6; ++bit) r += (info >> bit) & 1;
      continue;
    }
    // Channels count from 1: with 8 channels, row 2, channel 3 is cell 2 * 8 + 3 - 1 = 18.
    _MODCOMMAND &c = cells[row * channelCount + channel - 1];
    if (info & 0x01) {
      const uint8_t n = chunk.u8(r++);
      // The high nibble is the octave and the low one the semitone: 0x35 gives 3 * 12 + 13 + 5 =
      // 54. 0x1F is tested first because it also lies in the 1..253 range; 0, 254 and 255 pass
      // unchanged.
      c.note = n == 0x1F              ? static_cast<uint8_t>(NoteValueOff)
               : (n >= 1 && n <= 253) ? static_cast<uint8_t>((n >> 4) * 12 + 13 + (n & 0x0F))
                                      : n;
    }
    if (info & 0x02) c.instrument = chunk.u8(r++);
    // 0xFF marks an effect the mask does not name. It cannot be 0, which is a valid command
    // number.
    uint8_t e1 = 0xFF, p1 = 0, e2 = 0xFF, p2 = 0;
    if (info & 0x04) e1 = chunk.u8(r++);
    if (info & 0x08) p1 = chunk.u8(r++);
    if (info & 0x10) e2 = chunk.u8(r++);
    if (info & 0x20) p2 = chunk.u8(r++);
    SetEffects(song, c, e1, p1, e2, p2);
  }
}

void ReadPatterns(CSoundFile &song, const Image &chunk, uint32_t patCount) {
  const uint32_t count = patCount > MaxPatterns ? MaxPatterns : patCount;
  uint64_t q = 0;
  for (uint32_t p = 0; p < count && chunk.has(q, 6); ++p) {
    const uint32_t rows = chunk.be16(q);
    const uint64_t packed = chunk.be32(q + 2), start = q + 6, end = start + packed;
    if (!chunk.has(start, packed)) break;
    // Moves on before the checks below, so a pattern that is skipped does not throw off the
    // position of the next one.
    q = end;
    if (rows < 4 || rows > 256) continue;
    // The cells are laid out by channelCount, which ReadDBM sets before it walks the chunks.
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, song.channelCount);
    if (cells == nullptr) continue;
    // A pattern read again replaces the earlier one.
    CSoundFile::FreePattern(song.patterns[p]);
    song.patterns[p] = cells;
    song.patternRows[p] = static_cast<uint16_t>(rows);
    UnpackPattern(song, chunk, start, end, cells, rows);
  }
}

// The samples: flags, frame count and big-endian 8- or 16-bit data each.
void ReadSamples(CSoundFile &song, const Image &chunk, uint32_t smpCount) {
  song.sampleCount = smpCount > MaxSamples - 1 ? MaxSamples - 1 : smpCount;
  uint64_t q = 0;
  for (uint32_t i = 1; i <= song.sampleCount && chunk.has(q, 8); ++i) {
    const uint32_t flags = chunk.be32(q), frames = chunk.be32(q + 4);
    // Computed in 64 bits, since a large 32-bit frame count doubled for 16-bit data would wrap and
    // pass the bounds check.
    const uint64_t bytes = static_cast<uint64_t>(frames) * ((flags & 2) ? 2 : 1);
    if (!chunk.has(q + 8, bytes)) break;
    // A sample read again replaces the earlier frames; its length never outgrows the frames it holds.
    _MODINSTRUMENT &s = song.samples[i];
    CSoundFile::FreeSample(s.data);
    // A record with neither format bit loads no frames, so the slot must not keep a pointer to the
    // freed ones.
    s.data = nullptr;
    s.length = frames;
    if (flags & 3)
      song.ReadSample(&s, (flags & 2) ? SampPcm16M : SampPcm8S, chunk.data + q + 8, static_cast<uint32_t>(bytes));
    // Eight header bytes plus the data: 100 frames of 16 bits advance by 208.
    q += 8 + bytes;
  }
}

}  // namespace

// Checks the fixed layout at the front, then walks the chunks and hands each known one to its
// reader. A rejected file returns false before any member is changed.
bool CSoundFile::ReadDBM(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size <= 132 || !image.matches(0, "DBM0") || !image.matches(8, "NAME") ||
      image.be32(12) != 44 || !image.matches(60, "INFO") || image.be32(64) != 10 || !image.matches(78, "SONG"))
    return false;
  const DbmHeader h = ReadFields(image, 0, kDbmHeader);
  if (h.songs == 0 || h.channels == 0 || kOrders + 2ull * h.orderCount + 24 >= size) return false;
  type = TypeDbm;
  // Raises 2 channels to 4, for example, and caps the count at what a pattern can hold.
  channelCount = h.channels < 4 ? 4 : h.channels > MaxPatternChannels ? MaxPatternChannels : h.channels;
  // Takes the title from the NAME chunk at 16, or from the song's own name at 86 when the first is
  // empty.
  cadrel::CopyName(names[0], NameLength, data + (data[16] ? 16 : 86), 31);
  for (uint32_t i = 0; i < h.orderCount && i < 255; ++i)
    orders[i] = static_cast<uint8_t>(image.be16(kOrders + 2ull * i));

  uint64_t pos = kOrders + 2ull * h.orderCount;
  while (image.has(pos, 10)) {
    const uint64_t length = image.be32(pos + 4), body = pos + 8;
    // A chunk that runs past the file ends the walk, and the song keeps what was read up to there.
    if (length > size || !image.has(body, length)) break;
    const Image chunk = image.sub(body, length);
    if (image.matches(pos, "INST")) {
      ReadInstruments(*this, chunk, h.instruments);
    } else if (image.matches(pos, "VENV")) {
      ReadEnvelopes(*this, chunk);
    } else if (image.matches(pos, "PATT")) {
      ReadPatterns(*this, chunk, h.patterns);
    } else if (image.matches(pos, "SMPL")) {
      ReadSamples(*this, chunk, h.samples);
    }
    // Chunks with other names are stepped over by their length.
    pos = body + length;
  }
  return true;
}
