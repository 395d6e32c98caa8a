// DMF (X-Tracker) modules: chunks, patterns packed per track with skip counters and a global track of
// tempo changes, and samples that may be Huffman-packed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

constexpr uint32_t kMaxDmfTracks = 32;

struct Effects {
  bool hasNote, hasVolume;
};

void DmfEffect(_MODCOMMAND &c, int kind, uint8_t type, uint8_t p, const Effects &f) {
  auto set = [&](uint8_t command, uint32_t param) {
    c.command = command;
    c.param = static_cast<uint8_t>(param);
  };
  auto quarter = [](uint8_t v) {
    const uint32_t q = (v + 3u) >> 2;
    return q > 15 ? 15u : q;
  };
  if (kind == 0) {  // instrument effects
    if (type == 1 && !f.hasNote) c.note = NoteValueCut;
    if (type == 4 && (p & 0xE0)) set(CmdS3mExtended, 0xD0 | (p >> 5));
    if (type == 5 && (p & 0xE0)) set(CmdRetrigger, p >> 5);
    if (type == 6) set(CmdOffset, p);
  } else if (kind == 1) {  // note effects
    if (type == 1 && (p & 0xF0)) set(CmdS3mExtended, 0x20 | (p >> 4));
    if (type == 2 && (p & 0xE0)) set(CmdS3mExtended, 0xD0 | (p >> 5));
    if (type == 3 && p) set(CmdArpeggio, p);
    if (type == 4) set(CmdPortamentoUp, p > 0xDF ? 0xDF : p);
    if (type == 5) set(CmdPortamentoDown, p > 0xDF ? 0xDF : p);
    if (type == 6) set(CmdTonePortamento, p);
    if (type == 8) set(CmdVibrato, p);
    if (type == 12) {
      if (p & 0xE0) {
        set(CmdS3mExtended, 0xC0 | (p >> 5));
      } else if (!f.hasNote) {
        c.note = NoteValueCut;
      }
    }
  } else {  // volume effects
    if (type == 1 && p != 0xFF) set(CmdVolumeSlide, quarter(p) << 4);
    if (type == 2 && p != 0xFF) set(CmdVolumeSlide, quarter(p));
    if (type == 7) {
      if (f.hasVolume) {
        set(CmdPanning, p);
      } else {
        c.volumeCommand = VolSetPan;
        c.volume = static_cast<uint8_t>((p + 3) >> 2);
      }
    }
    if (type == 8) set(CmdPanningSlide, quarter(p) << 4);
    if (type == 9) set(CmdPanningSlide, quarter(p));
  }
}

using cadrel::Field;
using cadrel::FieldWidth;
using cadrel::Image;

// A sample record after its name.
struct DmfSample {
  uint32_t length, loopStart, loopEnd, rate, volume, flags;
};
constexpr Field<DmfSample> kDmfSample[] = {
    {0, FieldWidth::Le32, &DmfSample::length},  {4, FieldWidth::Le32, &DmfSample::loopStart},
    {8, FieldWidth::Le32, &DmfSample::loopEnd}, {12, FieldWidth::Le16, &DmfSample::rate},
    {14, FieldWidth::U8, &DmfSample::volume},   {15, FieldWidth::U8, &DmfSample::flags},
};
constexpr uint32_t kSampleRecord = 16;

// The song message of a CMSG (after a flag byte) or INFO chunk, as lines of 40 printable characters.
void ReadMessage(CSoundFile &song, const Image &image, uint64_t body, uint64_t length, bool flagByte) {
  if (length <= 7 || song.songMessage != nullptr) return;
  const uint64_t n = length - 1;
  song.songMessage = static_cast<char *>(calloc(n + 1, 1));
  if (song.songMessage == nullptr) return;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = image.u8(body + (flagByte ? 1 : 0) + i);
    song.songMessage[i] = (i % 40 == 39) ? '\r' : (c < 0x20 || c > 0x7F) ? ' ' : static_cast<char>(c);
  }
}

void ReadSequence(CSoundFile &song, const Image &image, uint64_t body, uint64_t length) {
  const uint32_t n = static_cast<uint32_t>(length / 2 < 255 ? length / 2 : 255);
  if (image.le16(body) < n) song.restartPos = image.le16(body);
  for (uint32_t i = 0; i < n; ++i) song.orders[i] = static_cast<uint8_t>(image.le16(body + 4 + 2ull * i));
}

// The global track's tempo state: ticks per beat, beat or BPM mode, and whether the row changes the tempo.
struct DmfTempo {
  uint32_t beatTicks;
  bool changed, beatMode;
  uint32_t bpm;
};

// A global track entry at r (a row with skip 0): a tempo, beat or ticks-per-beat change.
void ReadGlobalCommand(const Image &image, uint64_t &r, uint64_t end, uint32_t &globalSkip, DmfTempo &tempo) {
  const uint8_t b = image.u8(r++);
  if ((b & 0x80) && r < end) globalSkip = image.u8(r++);
  const uint8_t command = b & 0x7F;
  if (!command || r >= end) return;
  const uint8_t param = image.u8(r++);
  if (command == 1) {
    tempo.beatMode = false;
    tempo.bpm = param;
    tempo.changed = true;
  } else if (command == 2) {
    tempo.beatMode = true;
    tempo.bpm = param;
    tempo.changed = true;
  } else if (command == 3) {
    tempo.beatTicks = param >> 4;
    if (tempo.beatMode) tempo.changed = true;
  }
}

// A track's cell at r: its skip count, instrument, note, volume and three effects.
void ReadTrackCell(const Image &image, uint64_t &r, uint32_t &skip, _MODCOMMAND &c) {
  const uint8_t info = image.u8(r++);
  if (info & 0x80) skip = image.u8(r++);
  if (info & 0x40) c.instrument = image.u8(r++);
  Effects f{false, false};
  if (info & 0x20) {
    const uint8_t n = image.u8(r++);
    if (n >= 1 && n <= 253) {
      const uint32_t v = (n & 0x7F) + 24u;
      c.note = (n & 0x7F) ? static_cast<uint8_t>(v) : 0;
    } else if (n >= 254) {
      c.note = n;
    }
    f.hasNote = c.note != 0;
  }
  if (info & 0x10) {
    c.volumeCommand = VolSetVolume;
    c.volume = static_cast<uint8_t>((image.u8(r++) + 3) >> 2);
    f.hasVolume = true;
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (!(info & (0x08 >> kind))) continue;
    const uint8_t effect = image.u8(r), param = image.u8(r + 1);
    r += 2;
    DmfEffect(c, kind, effect, param, f);
  }
}

// A tempo change as a speed and a tempo command in the row's first free channels.
void SetRowTempo(_MODCOMMAND *line, uint32_t channelCount, const DmfTempo &t) {
  const uint32_t tempo = (t.beatTicks == 0 || !t.beatMode) ? (t.bpm + 1) * 15 : t.beatTicks * t.bpm;
  uint32_t speed = 1, value = tempo * 2 / 24;
  for (uint32_t s = 30; s >= 2; --s) {
    const uint32_t v = tempo * s / 24;
    if (v <= 200 || (v < 256 && s < 6)) {
      speed = s;
      value = v;
      break;
    }
  }
  bool speedDone = false;
  for (uint32_t ch = 0; ch < channelCount; ++ch) {
    if (line[ch].command != CmdNone) continue;
    if (!speedDone) {
      line[ch].command = CmdSpeed;
      line[ch].param = static_cast<uint8_t>(speed);
      speedDone = true;
    } else {
      if (value >= 32 && value <= 255) {
        line[ch].command = CmdTempo;
        line[ch].param = static_cast<uint8_t>(value);
      }
      break;
    }
  }
}

// A pattern's rows from start to end: the global track, then each track's cell unless it is skipped.
void UnpackPattern(const Image &image, uint64_t start, uint64_t end, _MODCOMMAND *cells, uint32_t rows,
                   uint32_t channelCount, uint32_t tracks, uint8_t beat) {
  DmfTempo tempo{beat >> 4 ? beat >> 4 : 8u, (beat >> 4) != 0, true, 125};
  uint32_t globalSkip = 0, skip[kMaxDmfTracks] = {};
  uint64_t r = start;
  for (uint32_t row = 0; row < rows && r < end; ++row) {
    _MODCOMMAND *line = cells + row * channelCount;
    if (globalSkip == 0) {
      ReadGlobalCommand(image, r, end, globalSkip, tempo);
    } else {
      --globalSkip;
    }
    for (uint32_t t = 0; t < tracks && r <= end; ++t) {
      if (skip[t] != 0) {
        --skip[t];
        continue;
      }
      _MODCOMMAND scratch{};
      ReadTrackCell(image, r, skip[t], t < channelCount ? line[t] : scratch);
    }
    if (tempo.changed) {
      tempo.changed = false;
      SetRowTempo(line, channelCount, tempo);
    }
  }
}

// The pattern chunk; false when a pattern runs past the image or cannot be allocated (the chunk walk
// stops there).
bool ReadPatterns(CSoundFile &song, const Image &image, uint64_t body) {
  const uint64_t size = image.size;
  const uint32_t patternCount = image.le16(body) > MaxPatterns ? uint32_t{MaxPatterns} : image.le16(body);
  uint32_t channels = image.u8(body + 2);
  if (image.u8(body + 3) > channels) channels = image.u8(body + 3);
  song.channelCount = channels < 4 ? 4 : channels > kMaxDmfTracks ? kMaxDmfTracks : channels;
  uint64_t q = body + 3;
  for (uint32_t p = 0; p < patternCount; ++p) {
    const uint32_t tracks = image.u8(q) > kMaxDmfTracks ? kMaxDmfTracks : image.u8(q);
    const uint8_t beat = image.u8(q + 1);
    uint32_t rows = image.le16(q + 2);
    rows = rows < 16 ? 16 : rows > 256 ? 256 : rows;
    const uint64_t packed = image.le32(q + 4);
    if (packed >= size) break;
    const uint64_t start = q + 8, end = start + packed;
    if (end > size) return false;
    _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, song.channelCount);
    if (cells == nullptr) return false;
    song.patterns[p] = cells;
    song.patternRows[p] = static_cast<uint16_t>(rows);
    UnpackPattern(image, start, end, cells, rows, song.channelCount, tracks, beat);
    q = end;
    if (!image.has(q, 8)) break;
  }
  return true;
}

// The sample records: names, lengths, loops, rates, volumes and the flags kept for the data chunk.
void ReadSampleInfo(CSoundFile &song, const Image &image, uint64_t body, uint64_t length, uint32_t version,
                    uint8_t (&sampleFlags)[MaxSamples]) {
  const uint32_t count = image.u8(body);
  song.sampleCount = count > MaxSamples - 1 ? MaxSamples - 1 : count;
  uint64_t q = body + 1;
  const uint64_t end = body + length;
  for (uint32_t i = 1; i <= song.sampleCount; ++i) {
    const uint32_t nameLength = image.u8(q);
    if (q + 1 + nameLength + kSampleRecord > end) break;
    _MODINSTRUMENT &s = song.samples[i];
    // A header read again drops the frames read for the earlier one: they may be fewer.
    CSoundFile::FreeSample(s.data);
    s.data = nullptr;
    cadrel::CopyName(song.names[i], NameLength, image.data + q + 1, nameLength < 31 ? nameLength : 31);
    const uint64_t at = q + 1 + nameLength;
    const DmfSample r = ReadFields(image, at, kDmfSample);
    s.length = r.length;
    s.loopStart = r.loopStart;
    s.loopEnd = r.loopEnd;
    s.baseFrequency = r.rate;
    s.globalVolume = 64;
    s.volume = static_cast<uint16_t>(r.volume ? r.volume + 1 : 256);
    sampleFlags[i] = static_cast<uint8_t>(r.flags);
    if (r.flags & 0x02) {
      s.flags |= Chn16Bit;
      s.length /= 2;
    }
    if (r.flags & 0x01) s.flags |= ChnLoop;
    q = at + kSampleRecord + (version < 8 ? 6 : 14);
  }
}

// The sample data, each behind its byte count, plain or Huffman-packed; the position after them.
uint64_t ReadSampleData(CSoundFile &song, const Image &image, uint64_t body, const uint8_t (&sampleFlags)[MaxSamples]) {
  uint64_t q = body;
  for (uint32_t i = 1; i <= song.sampleCount && q < image.size; ++i) {
    uint64_t bytes = image.le32(q);
    q += 4;
    if (bytes > image.left(q)) bytes = image.left(q);
    if (bytes > 0) {
      _MODINSTRUMENT &s = song.samples[i];
      const bool wide = s.flags & Chn16Bit;
      uint32_t code = wide ? SampPcm16S : SampPcm8S;
      if (sampleFlags[i] & 0x04) code = wide ? SampDmf16 : SampDmf8;
      song.ReadSample(&s, code, image.data + q, static_cast<uint32_t>(bytes));
    }
    q += bytes;
  }
  return q;
}

}  // namespace

bool CSoundFile::ReadDMF(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "DDMF") || data[4] < 1 || data[4] > 15) return false;
  const uint32_t version = data[4];
  cadrel::CopyName(names[0], NameLength, data + 13, 30);
  type = TypeDmf;
  channelCount = 0;
  uint8_t sampleFlags[MaxSamples] = {};
  bool patternsRead = false;
  uint64_t pos = 66;
  // Every chunk but the sample data must fit; the first one that does not ends the walk.
  while (image.has(pos, 8)) {
    const uint64_t length = image.le32(pos + 4);
    const bool fits = image.has(pos + 8, length);
    const uint64_t body = pos + 8;
    if (image.matches(pos, "ENDE")) break;
    if (image.matches(pos, "CMSG") || image.matches(pos, "INFO")) {
      if (!fits) break;
      ReadMessage(*this, image, body, length, image.matches(pos, "CMSG"));
      pos = body + length;
    } else if (image.matches(pos, "SEQU")) {
      if (!fits) break;
      ReadSequence(*this, image, body, length);
      pos = body + length;
    } else if (image.matches(pos, "PATT")) {
      if (!patternsRead) {
        if (!fits) break;
        patternsRead = true;
        if (!ReadPatterns(*this, image, body)) break;
      }
      pos = body + length;
    } else if (image.matches(pos, "SMPI")) {
      if (!fits) break;
      ReadSampleInfo(*this, image, body, length, version, sampleFlags);
      pos = body + length;
    } else if (image.matches(pos, "SMPD")) {
      pos = ReadSampleData(*this, image, body, sampleFlags);
    } else {
      pos += 4;
    }
  }
  if (channelCount == 0) {
    if (sampleCount == 0) {
      type = 0;
      return false;
    }
    channelCount = 4;
  }
  return true;
}
