// PSM modules ("PSM " "FILE"): DSMP samples, PBOD patterns named by 4-byte identifiers, and a SONG whose
// play list orders them.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

using cadrel::Field;
using cadrel::FieldWidth;

// A DSMP chunk's sample record; the name is at 13 and the delta-coded data at 96.
struct PsmSample {
  uint32_t flags, length, loopStart, loopEnd, volume, rate;
};
constexpr Field<PsmSample> kPsmSample[] = {
    {0, FieldWidth::U8, &PsmSample::flags},        {54, FieldWidth::Le32, &PsmSample::length},
    {58, FieldWidth::Le32, &PsmSample::loopStart}, {62, FieldWidth::Le32, &PsmSample::loopEnd},
    {68, FieldWidth::U8, &PsmSample::volume},      {73, FieldWidth::Le32, &PsmSample::rate},
};
constexpr uint32_t kSampleData = 96;

// Where the chunks are: the SONG chunk and the PBOD pattern bodies.
struct PsmChunks {
  uint64_t song = 0, songLength = 0;
  uint64_t bodies[MaxPatterns], bodyLengths[MaxPatterns];
  uint32_t patternCount = 0;
};

// A DSMP chunk as the next sample.
void ReadSampleChunk(CSoundFile &song, const Image &image, uint64_t body, uint64_t length) {
  const uint32_t n = ++song.sampleCount;
  _MODINSTRUMENT &s = song.samples[n];
  const PsmSample r = ReadFields(image, body, kPsmSample);
  image.name(song.names[n], NameLength, body + 13, 31);
  s.baseFrequency = r.rate;
  s.length = r.length;
  s.loopStart = r.loopStart;
  if (s.loopStart) --s.loopStart;
  s.loopEnd = r.loopEnd;
  s.globalVolume = 64;
  s.pan = 128;
  s.volume = static_cast<uint16_t>(2 * r.volume + 2);
  if (r.flags & 0x80) s.flags |= ChnLoop;
  if (length - kSampleData < 4 || s.length < 4) {
    s.length = 0;
  } else {
    song.ReadSample(&s, SampPcm8D, image.data + body + kSampleData, static_cast<uint32_t>(length - kSampleData));
  }
}

// The top-level chunks: title and samples are read here, the song and pattern bodies kept for later.
void ReadChunks(CSoundFile &song, const Image &image, PsmChunks &chunks) {
  for (uint64_t pos = 12; image.has(pos, 8);) {
    const uint64_t length = image.le32(pos + 4), body = pos + 8;
    if (length >= image.size - 8 || !image.has(body, length)) break;
    if (length != 0) {
      if (image.matches(pos, "SONG") && chunks.song == 0 && length > 18) {
        chunks.song = body;
        chunks.songLength = length;
      } else if (image.matches(pos, "PBOD") && length > 11 && chunks.patternCount < MaxPatterns) {
        chunks.bodies[chunks.patternCount] = body;
        chunks.bodyLengths[chunks.patternCount++] = length;
      } else if (image.matches(pos, "TITL")) {
        const uint64_t skip = image.u8(body) == 0 ? 1 : 0;
        image.name(song.names[0], NameLength, body + skip, length - skip < 31 ? length - skip : 31);
      } else if (image.matches(pos, "DSMP") && length > 95 && song.sampleCount < MaxSamples - 1) {
        ReadSampleChunk(song, image, body, length);
      }
    }
    pos = body + length;
  }
}

// An OPLH play list of 5-byte entries: the last speed and tempo entry before the pattern names from the
// end, then the patterns it names as the orders.
void ReadPlayList(CSoundFile &song, const Image &image, uint64_t body, uint64_t length, const PsmChunks &chunks) {
  auto isPattern = [&](uint64_t at) {
    for (uint32_t j = 0; j < chunks.patternCount; ++j) {
      if (image.le32(at) == image.le32(chunks.bodies[j] + 4)) return static_cast<int>(j);
    }
    return -1;
  };
  int64_t p = static_cast<int64_t>(length) - 8;
  for (; p + 5 >= 6; p -= 5) {
    const uint64_t at = body + static_cast<uint64_t>(p);
    if (isPattern(at) >= 0) continue;
    const uint8_t speed = image.u8(at + 1), tempo = image.u8(at + 3);
    if (speed >= 1 && speed <= 16 && tempo >= 65 && tempo <= 191) {
      song.defaultSpeed = speed;
      song.defaultTempo = tempo;
      break;
    }
  }
  if (p < 0) p = 0;
  uint32_t orderCount = 0;
  for (; static_cast<uint64_t>(p) + 5 < length && orderCount < MaxOrders; p += 5) {
    const int j = isPattern(body + static_cast<uint64_t>(p));
    if (j >= 0) song.orders[orderCount++] = static_cast<uint8_t>(j);
  }
}

// The SONG chunk: the channel count and the play lists in its sub-chunks.
void ReadSong(CSoundFile &song, const Image &image, const PsmChunks &chunks) {
  const uint64_t start = chunks.song, end = chunks.song + chunks.songLength;
  song.channelCount = image.u8(start + 10);
  for (uint64_t q = start + 11; q + 8 <= end;) {
    const uint64_t length = image.le32(q + 4), body = q + 8;
    if (body + length > end) break;
    if (image.matches(q, "OPLH") && length > 31) ReadPlayList(song, image, body, length, chunks);
    q = body + length;
  }
}

void PsmEffect(_MODCOMMAND &cell, uint8_t e, uint8_t p) {
  uint8_t command = CmdNone, param = 0;
  switch (e) {
    case 1:
      command = CmdVolumeSlide;
      param = p | 0x0F;
      break;
    case 4:
      command = CmdVolumeSlide;
      param = (p >> 4) | 0xF0;
      break;
    case 12:
      command = CmdPortamentoUp;
      param = static_cast<uint8_t>((p + 1) >> 1);
      break;
    case 14:
      command = CmdPortamentoDown;
      param = static_cast<uint8_t>((p + 1) >> 1);
      break;
    case 51:
      command = CmdPositionJump;
      param = p;
      break;
    case 52:
      command = CmdPatternBreak;
      param = p;
      break;
    case 61:
      command = CmdSpeed;
      param = p;
      break;
    case 62:
      command = CmdTempo;
      param = p;
      break;
    default: break;
  }
  cell.command = command;
  cell.param = param;
}

// A pattern body: events of a flag byte and a channel, then a note, volume and effect as the flags say;
// an event whose channel does not rise starts the next row. False when the pattern cannot be allocated.
bool ReadPatternBody(CSoundFile &song, const Image &image, uint32_t j, uint64_t body, uint64_t bodyLength) {
  const uint8_t *data = image.data;
  const uint32_t channelCount = song.channelCount;
  const uint64_t dataLength = image.le32(body) < bodyLength - 12 ? image.le32(body) : bodyLength - 12;
  uint32_t rows = image.le16(body + 8);
  if (rows < 64 || rows > 256) rows = 64;
  _MODCOMMAND *cells = CSoundFile::AllocatePattern(rows, channelCount);
  if (cells == nullptr) return false;
  song.patterns[j] = cells;
  song.patternRows[j] = static_cast<uint16_t>(rows);
  uint64_t q = body + 12;
  const uint64_t end = body + 12 + dataLength;
  uint32_t row = 0, previous = 0;
  while (q + 2 <= end && row < rows) {
    const uint8_t b = data[q], c = data[q + 1];
    if (c <= previous && (b >> 4) == 1 && q + 4 <= end && (data[q + 2] & 0x0F) == 0 && data[q + 3] < channelCount) {
      q += 2;
      ++row;
      previous = c;
      continue;
    }
    if (q + 3 > end) break;
    q += 2;
    if ((b >> 4) == 0) {
      ++row;
      previous = c;
      continue;
    }
    _MODCOMMAND &cell = cells[row * channelCount + (c < channelCount ? c : 0)];
    previous = c;
    if ((b & 0x40) && q + 2 <= end) {
      const uint8_t n = data[q];
      cell.note = n >= 1 && n <= 127 ? static_cast<uint8_t>((n & 0x0F) + 13 + (n >> 4) * 12) : n;
      cell.instrument = static_cast<uint8_t>(data[q + 1] + 1);
      q += 2;
    }
    if ((b & 0x20) && q < end) {
      cell.volumeCommand = VolSetVolume;
      cell.volume = data[q++] >> 1;
    }
    if ((b & 0x10) && q + 2 <= end) {
      PsmEffect(cell, data[q], data[q + 1]);
      q += 2;
    }
  }
  return true;
}

}  // namespace

bool CSoundFile::ReadPSM(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 256 || !image.matches(0, "PSM ") || !image.matches(8, "FILE")) return false;
  const uint64_t fileLength = image.le32(4);
  if (size < fileLength + 12) return false;
  const uint64_t firstLength = image.le32(16);
  if (firstLength >= static_cast<uint64_t>(size) - 8 || !image.has(20, firstLength)) return false;
  type = TypePsm;
  channelCount = 16;
  sampleCount = 0;
  for (uint32_t k = 0; k < MaxPatternChannels; ++k) channelSettings[k].pan = (k % 4 == 1 || k % 4 == 2) ? 192 : 64;
  PsmChunks chunks;
  ReadChunks(*this, image, chunks);
  if (chunks.song != 0 && image.u8(chunks.song + 10) >= 2 && image.u8(chunks.song + 10) <= 32)
    ReadSong(*this, image, chunks);
  for (uint32_t j = 0; j < chunks.patternCount; ++j) {
    if (!ReadPatternBody(*this, image, j, chunks.bodies[j], chunks.bodyLengths[j])) break;
  }
  return true;
}
