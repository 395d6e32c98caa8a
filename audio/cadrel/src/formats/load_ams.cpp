// AMS modules of both kinds: version 1 ("Extreme") and version 2 ("AMShdr"); samples mostly packed at
// the end of the file. Every field is read through the bounded image, so a record cut by the end of the
// file reads as zeros past it and the reader stops at the next size check.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

namespace {

// Extended effect 0x0E of version 1 files into a model command; false when it gives nothing.
bool AmsExtended(_MODCOMMAND &c, uint8_t p) {
  const uint8_t h = p >> 4, x = p & 0x0F;
  switch (h) {
    case 0x0:
      if (!(x & 8)) return false;
      c.command = CmdS3mExtended;
      c.param = 0x90 | (x & 7);
      return true;
    case 0x1:
      c.command = CmdPortamentoUp;
      c.param = 0xF0 | x;
      return true;
    case 0x2:
      c.command = CmdPortamentoDown;
      c.param = 0xF0 | x;
      return true;
    case 0x3:
      c.command = CmdS3mExtended;
      c.param = 0x10 | x;
      return true;
    case 0x4:
      c.command = CmdS3mExtended;
      c.param = 0x30 | x;
      return true;
    case 0x5:
      c.command = CmdS3mExtended;
      c.param = 0x20 | x;
      return true;
    case 0x6:
      c.command = CmdS3mExtended;
      c.param = 0xB0 | x;
      return true;
    case 0x7:
      c.command = CmdS3mExtended;
      c.param = 0x40 | x;
      return true;
    case 0x9:
      c.command = CmdRetrigger;
      c.param = x;
      return true;
    case 0xA:
      if (!x) return false;
      c.command = CmdVolumeSlide;
      c.param = static_cast<uint8_t>(x << 4 | 0x0F);
      return true;
    case 0xB:
      if (!x) return false;
      c.command = CmdVolumeSlide;
      c.param = 0xF0 | x;
      return true;
    default:
      c.command = CmdS3mExtended;
      c.param = p;
      return true;
  }
}

void ModEffect(const CSoundFile *song, _MODCOMMAND &c, uint8_t effect, uint8_t param) {
  c.command = effect;
  c.param = param;
  song->ConvertModCommand(&c);
}

// One effect byte e of either version; param reads its parameter byte when it has one.
template <class Param> void AmsEffect(const CSoundFile *song, _MODCOMMAND &c, uint8_t e, Param &&param, bool version2) {
  if (e & 0x40) {
    c.volumeCommand = VolSetVolume;
    c.volume = e & 0x3F;
    return;
  }
  const uint8_t p = param(), code = e & 0x3F;
  if (code == 0x0C) {
    c.volumeCommand = VolSetVolume;
    c.volume = p >> 1;
  } else if (version2) {
    if (code < 0x10) ModEffect(song, c, code, p);
  } else if (code == 0x0E) {
    if (c.command == CmdNone) AmsExtended(c, p);
  } else {
    ModEffect(song, c, code, p);
  }
}

}  // namespace

bool CSoundFile::ReadAMS(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || size < 1024) return false;
  if (!image.matches(0, "Extreme")) return ReadAMS2(data, size);
  const uint32_t samplesInFile = image.u8(10), patternCount = image.le16(11), orderCount = image.le16(13);
  if (image.u8(8) != 1 || samplesInFile < 1 || samplesInFile > 240 || patternCount < 1 || patternCount > 240 ||
      orderCount < 1 || orderCount > 256)
    return false;
  const uint64_t start = 18ull + image.le16(16);
  if (size <= start + 17ull * samplesInFile + 256) return false;
  type = TypeAms;
  instrumentCount = 0;
  channelCount = (image.u8(9) & 0x1F) + 1u;
  sampleCount = samplesInFile > MaxSamples - 1 ? MaxSamples - 1 : samplesInFile;
  uint8_t packed[MaxSamples] = {};
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    const Image r = image.sub(start + 17ull * (i - 1), 17);
    _MODINSTRUMENT &s = samples[i];
    s.globalVolume = 64;
    s.length = r.le32(0);
    s.loopStart = r.le32(4);
    s.loopEnd = r.le32(8);
    const uint8_t panTune = r.u8(12);
    s.volume = static_cast<uint16_t>(r.u8(15) * 2);
    s.baseFrequency = r.le16(13);
    s.pan = static_cast<uint16_t>((panTune >> 4) * 16 + (panTune < 0x80 ? 16 : 0));
    s.fineTune = static_cast<int8_t>((panTune & 0x0F) * 16);
    if (r.u8(16) & 0x80) s.flags |= Chn16Bit;
    if (s.loopEnd <= s.length && static_cast<uint64_t>(s.loopStart) + 4 <= s.loopEnd) s.flags |= ChnLoop;
    packed[i] = 1;
  }
  uint64_t pos = start + 17ull * samplesInFile;
  // Length-prefixed names; fewer than 32 bytes after one's position end the reading.
  auto name = [&](char *dst, size_t dstSize) {
    if (image.left(pos) < 32) return false;
    const uint32_t n = image.u8(pos);
    if (dst) image.name(dst, dstSize, pos + 1, n < 31 ? n : 31);
    pos += 1 + n;
    return true;
  };
  if (image.left(pos) >= 2) {
    if (!name(names[0], NameLength)) return true;
  }
  for (uint32_t i = 1; i <= samplesInFile; ++i) {
    if (!name(i <= sampleCount ? names[i] : nullptr, NameLength)) return true;
  }
  for (uint32_t c = 0; c < channelCount; ++c) {
    if (!name(nullptr, 0)) return true;
  }
  for (uint32_t p = 0; p < patternCount; ++p) {
    char text[NameLength];
    if (!name(text, sizeof(text))) return true;
    SetPatternName(p, text);
  }
  const uint32_t messageLength = image.le16(pos);
  pos += 2;
  if (!image.has(pos, messageLength)) return true;
  if (messageLength) {
    songMessage = static_cast<char *>(calloc(messageLength + 1u, 1));
    if (songMessage) memcpy(songMessage, data + pos, messageLength);
  }
  pos += messageLength;
  for (uint32_t i = 0; i < orderCount; ++i) orders[i] = static_cast<uint8_t>(image.le16(pos + 2ull * i));
  pos += 2ull * orderCount;
  for (uint32_t p = 0; p < patternCount; ++p) {
    const uint64_t length = image.le32(pos);
    pos += 4;
    if (!image.has(pos, length)) return true;
    _MODCOMMAND *cells = AllocatePattern(64, channelCount);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    patternRows[p] = 64;
    const uint64_t end = pos + length;
    uint64_t q = pos;
    uint32_t row = 0;
    while (row < 64 && q + 2 <= end) {
      const uint8_t b = data[q++];
      uint8_t n = data[q++];
      const uint32_t channel = b & 0x3F;
      _MODCOMMAND scratch{};
      _MODCOMMAND &c = channel < channelCount ? cells[row * channelCount + channel] : scratch;
      bool effects;
      if (!(b & 0x40)) {
        if (n & 0x7F) c.note = static_cast<uint8_t>((n & 0x7F) + 25);
        c.instrument = image.u8(q++);
        effects = n & 0x80;
        if (effects) n = image.u8(q++);
      } else {
        effects = true;
      }
      while (effects && q <= end) {
        const uint8_t e = n;
        AmsEffect(
            this, c, e, [&] { return image.u8(q++); }, false);
        effects = e & 0x80;
        if (effects) n = image.u8(q++);
      }
      if (b & 0x80) ++row;
    }
    pos = end;
  }
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0 || !packed[i]) continue;
    if (image.left(pos) < 9) break;
    pos += ReadSample(&s, (s.flags & Chn16Bit) ? SampAms16 : SampAms8, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}

bool CSoundFile::ReadAMS2(const uint8_t *data, uint32_t size) {
  const Image image(data, size);
  if (data == nullptr || !image.matches(0, "AMShdr\x1A")) return false;
  const uint32_t titleLength = image.u8(7);
  const uint64_t p = 8 + titleLength;
  const uint32_t insCount = image.u8(p + 2), patternCount = image.le16(p + 3), orderCount = image.le16(p + 5);
  if (titleLength >= 31 || (image.le16(p) >> 8) != 2 || insCount < 1 || insCount > 240 || patternCount == 0 ||
      orderCount == 0)
    return false;
  image.name(names[0], NameLength, 8, titleLength);
  type = TypeAms;
  channelCount = 32;
  defaultTempo = image.u8(p + 8);
  defaultSpeed = image.u8(p + 9);
  if (image.u8(p + 13) & 0x40) songFlags |= SongLinearSlides;
  sampleCount = 0;
  instrumentCount = insCount > MaxInstruments - 1 ? MaxInstruments - 1 : insCount;
  uint8_t packing[MaxSamples] = {};
  uint64_t pos = p + 15;
  for (uint32_t i = 1; i <= instrumentCount; ++i) {
    const uint32_t nameLength = image.u8(pos);
    if (image.left(pos + 1 + nameLength) <= 1145) return true;
    _INSTRUMENTHEADER *ins = static_cast<_INSTRUMENTHEADER *>(calloc(1, sizeof(_INSTRUMENTHEADER)));
    if (ins == nullptr) return true;
    instruments[i] = ins;
    image.name(ins->name, sizeof(ins->name), pos + 1, nameLength < 31 ? nameLength : 31);
    pos += 1 + nameLength;
    const uint32_t sampleTotal = image.u8(pos++);
    ins->globalVolume = 64;
    ins->pan = 128;
    ins->pitchPanCentre = 60;
    uint8_t numbers[16] = {};
    for (uint32_t k = 0; k < sampleTotal && k < 16; ++k) {
      if (sampleCount + 1 < MaxSamples) numbers[k] = static_cast<uint8_t>(++sampleCount);
    }
    for (uint32_t n = 1; n <= 120; ++n) {
      ins->noteMap[n - 1] = static_cast<uint8_t>(n);
      ins->keyboard[n - 1] = numbers[image.u8(pos + n - 1) & 0x0F];
    }
    pos += 120;
    for (int env = 0; env < 3; ++env) {
      const uint32_t points = image.u8(pos + 4);
      if (env == 0) {
        ins->volumeCount = static_cast<uint8_t>(points < 16 ? points : 16);
        ins->volumeSustainStart = ins->volumeSustainEnd = image.u8(pos + 1);
        ins->volumeLoopStart = image.u8(pos + 2);
        ins->volumeLoopEnd = image.u8(pos + 3);
        uint32_t x = 0;
        for (uint32_t k = 0; k < ins->volumeCount; ++k) {
          const uint64_t at = pos + 5 + 3ull * k;
          x += image.u8(at) | (image.u8(at + 1) & 1) << 8;
          ins->volumePoints[k] = static_cast<uint16_t>(x);
          ins->volumeValues[k] = (image.u8(at + 2) & 0x7F) >> 1;
        }
      }
      pos += 5 + 3ull * points;
    }
    ins->fadeOut = ((image.u8(pos + 1) | (image.u8(pos + 2) & 0x0F) << 8)) * 8u;
    const uint8_t envelopeFlags = image.u8(pos + 3);
    if (envelopeFlags & 1) ins->flags |= EnvVolumeLoop;
    if (envelopeFlags & 2) ins->flags |= EnvVolumeSustain;
    if (envelopeFlags & 4) ins->flags |= EnvVolume;
    pos += 5;
    for (uint32_t k = 0; k < sampleTotal; ++k) {
      const uint32_t sampleNameLength = image.u8(pos);
      const uint64_t r = pos + 1 + sampleNameLength;
      const uint32_t n = k < 16 ? numbers[k] : 0;
      if (n != 0) {
        _MODINSTRUMENT &s = samples[n];
        if (sampleNameLength >= 1 && sampleNameLength <= 22)
          image.name(names[n], NameLength, pos + 1, sampleNameLength);
        s.globalVolume = 64;
        s.pan = 128;
        s.length = image.le32(r);
        s.loopStart = image.le32(r + 4);
        s.loopEnd = image.le32(r + 8);
        s.baseFrequency = image.le16(r + 15);
        s.relativeTone = image.s8(r + 17);
        s.volume = image.u8(r + 18) >> 1;
        const uint8_t flags = image.u8(r + 19);
        if (flags & 4) s.flags |= Chn16Bit;
        if (flags & 8) s.flags |= ChnLoop;
        if (flags & 16) s.flags |= ChnPingPongLoop;
        packing[n] = flags & 3;
      }
      pos = r + 20;
    }
  }
  if (image.left(pos) < 256) return true;
  const uint32_t composerLength = image.u8(pos);
  if (composerLength) {
    songMessage = static_cast<char *>(calloc(composerLength + 1u, 1));
    if (songMessage) image.copy(songMessage, pos + 1, composerLength);
  }
  pos += 1 + composerLength;
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t n = image.u8(pos);
    if (image.left(pos) < 256ull + n) return true;
    if (n >= 1 && n <= 19) image.name(channelSettings[c].name, sizeof(channelSettings[c].name), pos + 1, n);
    pos += 1 + n;
  }
  pos += image.le32(pos);
  for (uint32_t i = 0; i < MaxOrders; ++i) {
    if (i >= orderCount) {
      orders[i] = OrderEnd;
      continue;
    }
    if (image.left(pos) < 2) return true;
    orders[i] = static_cast<uint8_t>(image.le16(pos));
    pos += 2;
  }
  for (uint32_t k = 0; k < patternCount; ++k) {
    const uint64_t length = image.le32(pos);
    const uint64_t block = pos + 4;
    pos = block + length;
    if (pos > size) return true;
    const uint32_t rows = image.u8(block) + 1u;
    if (k >= MaxPatterns || rows < 8) continue;
    const uint32_t nameLength = image.u8(block + 2);
    if (nameLength >= 1 && nameLength <= 31) {
      char text[NameLength];
      image.name(text, sizeof(text), block + 3, nameLength);
      SetPatternName(k, text);
    }
    _MODCOMMAND *cells = AllocatePattern(rows, 32);
    if (cells == nullptr) return true;
    patterns[k] = cells;
    patternRows[k] = static_cast<uint16_t>(rows);
    uint64_t q = block + 3 + nameLength;
    uint32_t row = 0;
    while (row < rows && q < pos) {
      const uint8_t b = data[q++];
      if (!(b & 0x40)) {
        _MODCOMMAND &c = cells[row * 32 + (b & 0x1F)];
        const uint8_t n = image.u8(q++);
        c.instrument = image.u8(q++);
        if ((n & 0x7F) == 1) {
          c.note = NoteValueOff;
        } else if (n & 0x7F) {
          c.note = static_cast<uint8_t>((n & 0x7F) - 1);
        }
        uint8_t last = n;
        while ((last & 0x80) && q < pos) {
          const uint8_t e = image.u8(q++);
          last = e;
          AmsEffect(
              this, c, e, [&] { return image.u8(q++); }, true);
        }
      }
      if (b & 0x80) ++row;
    }
  }
  for (uint32_t i = 1; i <= sampleCount; ++i) {
    _MODINSTRUMENT &s = samples[i];
    if (s.length == 0) continue;
    if (image.left(pos) < 9) break;
    const bool wide = s.flags & Chn16Bit;
    const uint32_t code = packing[i] ? (wide ? SampAms16 : SampAms8) : (wide ? SampPcm16S : SampPcm8S);
    pos += ReadSample(&s, code, data + pos, static_cast<uint32_t>(size - pos));
  }
  return true;
}
