// MED modules in the MMD0..MMD3 layouts: big-endian structures that point at each other by file offset;
// every pointer is checked against the image before it is followed.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

namespace {

constexpr uint32_t kSongStructure = 788;
constexpr uint32_t kMaxMedSamples = 63;
constexpr uint64_t kPalClock = 3579545, kTempoDivisor = 948652;
constexpr uint8_t kFlagHexVolumes = 0x10, kFlagSlidesAfterFirst = 0x20, kFlagEightChannels = 0x40;
constexpr uint8_t kFlag2Bpm = 0x20;
constexpr uint8_t kEightChannelTempos[10] = {0, 179, 164, 152, 141, 131, 123, 116, 110, 104};

uint8_t Min15(uint8_t p) { return p > 15 ? 15 : p; }

}  // namespace

void CSoundFile::MedConvert(_MODCOMMAND *cell, const uint8_t *song) const {
  const uint8_t flags = song[767], flags2 = song[768];
  const uint8_t e = cell->command, p = cell->param;
  uint8_t command = CmdNone, param = p;
  switch (e) {
    case 0x00:
      if (p) command = CmdArpeggio;
      break;
    case 0x01: command = CmdPortamentoUp; break;
    case 0x02: command = CmdPortamentoDown; break;
    case 0x03: command = CmdTonePortamento; break;
    case 0x04:
    case 0x14: command = CmdVibrato; break;
    case 0x05: command = CmdTonePortaVolume; break;
    case 0x06: command = CmdVibratoVolume; break;
    case 0x07: command = CmdTremolo; break;
    case 0x09: command = p < 32 ? CmdSpeed : CmdTempo; break;
    case 0x0A:
    case 0x0D:
      if (p) {
        command = CmdVolumeSlide;
        param = (p & 0xF0) ? (p & 0xF0) : p;
      }
      break;
    case 0x0B: command = CmdPositionJump; break;
    case 0x0C:
      if (flags & kFlagHexVolumes) {
        if (p <= 0x7F) {
          command = CmdVolume;
          param = static_cast<uint8_t>((p + 1) >> 1);
        }
      } else if (p <= 0x99) {
        const uint32_t v = (p >> 4) * 10 + (p & 0x0F) % 10;
        command = CmdVolume;
        param = static_cast<uint8_t>(v > 64 ? 64 : v);
      }
      break;
    case 0x0F:
      if (p == 0) {
        command = CmdPatternBreak;
        param = 0;
      } else if (p <= 0xF0) {
        uint32_t tempo;
        if (flags & kFlagEightChannels) {
          // The eight-channel tempo list has nine entries; 10 and above play as the fastest.
          tempo = p < 10 ? kEightChannelTempos[p] : 99;
        } else if (p <= 10) {
          command = CmdSpeed;
          break;
        } else {
          tempo = (flags2 & kFlag2Bpm) ? p : static_cast<uint32_t>(p * kPalClock / kTempoDivisor);
        }
        tempo = tempo <= 32 ? 33 : tempo > 240 ? 240 : tempo;
        command = CmdTempo;
        param = static_cast<uint8_t>(tempo);
      } else {
        static const uint8_t kSpecial[15][2] = {
            {CmdModExtended, 0x93},    {CmdModExtended, 0xD3}, {CmdModExtended, 0x92}, {CmdModExtended, 0xD2},
            {CmdModExtended, 0xD4},    {CmdNone, 0},           {CmdNone, 0},           {CmdModExtended, 0x00},
            {CmdModExtended, 0x01},    {CmdNone, 0},           {CmdNone, 0},           {CmdNone, 0},
            {CmdTonePortamento, 0xFF}, {CmdSpeed, 0},          {CmdModExtended, 0xC0}};
        command = kSpecial[p - 0xF1][0];
        param = kSpecial[p - 0xF1][1];
      }
      break;
    case 0x11:
      command = CmdModExtended;
      param = 0x10 + Min15(p);
      break;
    case 0x12:
      command = CmdModExtended;
      param = 0x20 + Min15(p);
      break;
    case 0x15:
      command = CmdModExtended;
      param = 0x50 + (p & 0x0F);
      break;
    case 0x16:
      command = CmdModExtended;
      param = 0x60 + Min15(p);
      break;
    case 0x18:
      command = CmdModExtended;
      param = 0xC0 + Min15(p);
      break;
    case 0x19: command = CmdOffset; break;
    case 0x1A:
      command = CmdModExtended;
      param = 0xA0 + Min15(p);
      break;
    case 0x1B:
      command = CmdModExtended;
      param = 0xB0 + Min15(p);
      break;
    case 0x1D: command = CmdPatternBreak; break;
    case 0x1E:
      command = CmdModExtended;
      param = 0xE0 + Min15(p);
      break;
    case 0x1F:
      command = CmdRetrigger;
      param = p & 0x0F;
      break;
    case 0x2E:
      command = CmdModExtended;
      param = static_cast<uint8_t>(0x80 + Min15(static_cast<uint8_t>(((p + 16) & 0xFF) >> 1)));
      break;
    default: break;
  }
  // Effects without a model command keep their parameter only where the table says so.
  const bool keepsParam = command == CmdNone && e == 0x0C;
  cell->command = command;
  cell->param = command == CmdNone && !keepsParam ? 0 : param;
}

bool CSoundFile::ReadMed(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size <= 511 || !image.matches(0, "MMD") || data[3] < '0' || data[3] > '3') return false;
  const uint32_t version = data[3] - '0';
  const uint64_t song = image.be32(8);
  if (song == 0 || song + kSongStructure >= size) return false;
  const uint8_t *s = data + song;
  const uint64_t blockArray = image.be32(16), sampleArray = image.be32(24), expansion = image.be32(32);
  const bool hasExpansion = expansion != 0 && expansion + 80 < size;

  type = TypeMed;
  songPreAmp = 32;
  channelCount = 4;
  sampleCount = s[787] > kMaxMedSamples ? kMaxMedSamples : s[787];
  const cadrel::Image ss(s, kSongStructure);
  uint64_t tempo = ss.be16(764) ? ss.be16(764) : 125;
  const uint8_t flags = s[767], flags2 = s[768];
  if (flags2 & kFlag2Bpm) {
    tempo = tempo * ((flags2 & 0x1F) + 1) / 4;
  } else {
    tempo = tempo * kPalClock / kTempoDivisor;
  }
  uint32_t speed = s[769] ? s[769] : 6;
  if (tempo <= 32) {
    tempo = 33;
  } else if (tempo > 255) {
    if (tempo <= 260 || speed <= 3) {
      tempo = 255;
    } else {
      uint32_t reduced = speed;
      do {
        reduced = speed - 1;
        tempo = tempo * reduced / speed;
        speed = reduced;
      } while (tempo > 260 && reduced > 3);
      if (tempo > 255) tempo = 255;
    }
  }
  defaultTempo = static_cast<uint32_t>(tempo);
  defaultSpeed = speed;
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const uint32_t e = 8 * (i - 1);
    _MODINSTRUMENT &smp = samples[i];
    smp.loopStart = ss.be16(e) * 2u;
    smp.loopEnd = (ss.be16(e) + ss.be16(e + 2)) * 2u;
    if (smp.loopEnd) smp.flags |= ChnLoop;
    smp.globalVolume = 64;
    smp.volume = static_cast<uint16_t>(s[e + 6] * 4 > 256 ? 256 : s[e + 6] * 4);
    smp.pan = 128;
    smp.relativeTone = static_cast<int8_t>(-12 * static_cast<int8_t>(s[e + 7]));
  }
  if (!(flags & kFlagSlidesAfterFirst)) songFlags |= SongFastVolumeSlides;

  const uint32_t blocks = ss.be16(504);
  uint32_t orderCount = 0;
  if (version < 2) {
    const uint32_t length = s[507] ? s[507] : 1;
    memcpy(orders, s + 508, length);
    orderCount = length;
  } else {
    const uint32_t tracks = ss.be16(520);
    if (tracks >= 4 && tracks <= 32) channelCount = tracks;
    const uint64_t sequences = ss.be32(508), sectionTable = ss.be32(512);
    uint32_t sections = ss.be16(506);
    const bool validSections = sections != 0 && sectionTable != 0 && sectionTable < static_cast<uint64_t>(size) - 2;
    if (!validSections) sections = 1;
    for (uint32_t k = 0; k < sections; ++k) {
      const uint32_t entry = validSections ? image.be16(sectionTable + 2ull * k) & 0xFF : 0;
      const uint64_t sequence = image.be32(sequences + 4ull * entry);
      if (sequences == 0 || sequence == 0 || sequence >= static_cast<uint64_t>(size) - 1066) continue;
      if (names[0][0] == 0) cadrel::CopyName(names[0], NameLength, data + sequence, 31);
      const uint32_t count = image.be16(sequence + 40);
      if (sequence + count > size) continue;
      for (uint32_t j = 0; j < count && orderCount < 255; ++j) {
        const uint32_t block = image.be16(sequence + 42 + 2ull * j) & 0xFF;
        if (block < blocks) orders[orderCount++] = static_cast<uint8_t>(block);
      }
    }
  }
  memset(orders + orderCount, OrderEnd, MaxOrders - orderCount);

  if (hasExpansion) {
    const cadrel::Image x = image.sub(expansion, 80);
    if ((flags & kFlagEightChannels) && channelCount == 4) {
      for (int k = 0; k < 4; ++k) channelCount += x.u8(36 + k) != 0;
    }
    const uint64_t annotation = x.be32(12), annotationLength = x.be32(16);
    if (annotation && annotationLength && image.has(annotation, annotationLength) && annotationLength < size) {
      songMessage = static_cast<char *>(calloc(annotationLength + 1, 1));
      if (songMessage) memcpy(songMessage, data + annotation, annotationLength);
    }
    const uint64_t songName = x.be32(44), songNameLength = x.be32(48);
    if (songName && songNameLength && image.has(songName, songNameLength)) {
      cadrel::CopyName(names[0], NameLength, data + songName, songNameLength < 31 ? songNameLength : 31);
    }
    const uint64_t info = x.be32(20);
    const uint32_t infoCount = x.be16(24), infoSize = x.be16(26);
    if (info && infoSize && infoSize <= 255) {
      for (uint32_t i = 0; i < infoCount && i < sampleCount; ++i) {
        const uint64_t at = info + static_cast<uint64_t>(infoSize) * i;
        if (!image.has(at, infoSize)) break;
        cadrel::CopyName(names[i + 1], NameLength, data + at, infoSize < 31 ? infoSize : 31);
      }
    }
    const uint64_t trackInfo = x.be32(68);
    if (trackInfo) {
      for (uint32_t c = 0; c < channelCount; ++c) {
        const uint64_t list = image.be32(trackInfo + 4ull * c);
        if (list == 0) continue;
        uint64_t namePos = 0, nameLength = 0;
        for (uint64_t t = list; image.has(t, 8) && image.be32(t) != 0; t += 8) {
          if (image.be32(t) == 0x80000001u) namePos = image.be32(t + 4);
          if (image.be32(t) == 2) nameLength = image.be32(t + 4);
        }
        const uint64_t n = nameLength < 20 ? nameLength : 20;
        if (namePos && nameLength && image.has(namePos, n)) {
          cadrel::CopyName(channelSettings[c].name, sizeof(channelSettings[c].name), data + namePos, n < 19 ? n : 19);
        }
      }
    }
  }

  if (sampleArray != 0 && static_cast<uint64_t>(size) >= 4ull * sampleCount &&
      size - 4ull * sampleCount >= sampleArray) {
    for (uint32_t i = 1; i <= sampleCount; ++i) {
      const uint64_t header = image.be32(sampleArray + 4ull * (i - 1));
      if (header == 0 || header + 21 >= size) continue;
      _MODINSTRUMENT &smp = samples[i];
      uint64_t length = image.be32(header);
      const uint8_t kind = image.u8(header + 5);
      if (length > 16000000 || header + 6 + length > size) length = 0;
      smp.length = static_cast<uint32_t>(length);
      uint64_t at = header + 6;
      uint32_t code = SampPcm8S;
      if (kind & 0x80) {
        at = header + ((kind & 0x20) ? 20 : 12);
      } else if (kind & 0x10) {
        smp.flags |= Chn16Bit;
        smp.length /= 2;
        code = SampPcm16M;
        if (kind & 0x20) {
          smp.length /= 2;
          code = SampStereo16M;
        }
      } else if (kind & 0x20) {
        smp.length /= 2;
        code = SampStereo8S;
      }
      if (at < size) ReadSample(&smp, code, data + at, static_cast<uint32_t>(size - at));
    }
  }

  const uint32_t blockCount = blocks < MaxPatterns ? blocks : MaxPatterns;
  if (blockArray == 0 || static_cast<uint64_t>(size) < 4ull * blockCount || size - 4ull * blockCount < blockArray)
    return true;
  const int32_t transpose = static_cast<int8_t>(s[766]);
  const int32_t noteBase = (version == 3 ? 24 : 48) + transpose;
  for (uint32_t b = 0; b < blockCount; ++b) {
    const uint64_t block = image.be32(blockArray + 4ull * b);
    if (block == 0 || block >= static_cast<uint64_t>(size) - 8) continue;
    uint32_t tracks, rows;
    uint64_t cells;
    uint32_t cellSize;
    uint64_t blockInfo = 0;
    if (version == 0) {
      tracks = image.u8(block);
      rows = image.u8(block + 1) + 1u;
      cells = block + 2;
      cellSize = 3;
    } else {
      tracks = image.be16(block) & 0xFF;
      rows = (image.be16(block + 2) & 0xFF) + 1u;
      blockInfo = image.be32(block + 4);
      cells = block + 8;
      cellSize = 4;
    }
    if (tracks == 0) tracks = channelCount;
    _MODCOMMAND *pattern = AllocatePattern(rows, channelCount);
    if (pattern == nullptr) break;
    if (!image.has(cells, static_cast<uint64_t>(rows) * tracks * cellSize)) {
      FreePattern(pattern);
      break;
    }
    patterns[b] = pattern;
    patternRows[b] = static_cast<uint16_t>(rows);
    const uint8_t *commandPage = nullptr;
    if (blockInfo && image.has(blockInfo, 20)) {
      const uint64_t pages = image.be32(blockInfo + 16);
      const uint64_t page = pages ? image.be32(pages) : 0;
      if (page && image.has(page, static_cast<uint64_t>(rows) * tracks)) commandPage = data + page;
      const uint64_t name = image.be32(blockInfo + 4), nameLength = image.be32(blockInfo + 8);
      if (name && nameLength && image.has(name, nameLength)) {
        char text[NameLength];
        cadrel::CopyName(text, sizeof(text), data + name, nameLength);
        SetPatternName(b, text);
      }
    }
    for (uint32_t r = 0; r < rows; ++r) {
      for (uint32_t t = 0; t < tracks && t < channelCount; ++t) {
        const uint8_t *in = data + cells + (static_cast<uint64_t>(r) * tracks + t) * cellSize;
        _MODCOMMAND &c = pattern[r * channelCount + t];
        if (version == 0) {
          if (in[0] & 0x3F) c.note = static_cast<uint8_t>((in[0] & 0x3F) + noteBase);
          c.instrument = static_cast<uint8_t>((in[1] >> 4) | ((in[0] & 0x80) ? 0x10 : 0) | ((in[0] & 0x40) ? 0x20 : 0));
          c.command = in[1] & 0x0F;
          c.param = in[2];
        } else {
          if (in[0] >= 1 && in[0] <= 132) {
            const int32_t n = in[0] + noteBase;
            c.note = static_cast<uint8_t>(n < 1 ? 1 : n > 120 ? 120 : n);
          }
          c.instrument = in[1];
          c.command = in[2];
          c.param = in[3];
          if (commandPage) c.volume = commandPage[static_cast<uint64_t>(r) * tracks + t];
        }
        MedConvert(&c, s);
      }
    }
  }
  static const uint32_t kPans[4] = {64, 192, 192, 64};
  for (uint32_t c = 0; c < channelCount; ++c) {
    channelSettings[c].volume = 64;
    channelSettings[c].pan = kPans[c % 4];
  }
  return true;
}
