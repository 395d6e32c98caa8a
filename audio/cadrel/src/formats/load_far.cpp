// FAR (Farandole) modules: 16 channels, a song message, patterns sized in bytes with a break row, and a
// sample map.
#include <stdlib.h>
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

bool CSoundFile::ReadFAR(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "FAR\xFE") || data[44] != 13 || data[45] != 10 ||
      data[46] != 26)
    return false;
  const uint32_t headerLength = image.le16(47), messageLength = image.le16(96);
  if (headerLength >= size || 869u + messageLength >= size) return false;
  type = TypeFar;
  channelCount = 16;
  instrumentCount = 0;
  sampleCount = 0;
  songPreAmp = 32;
  defaultSpeed = data[75];
  defaultTempo = 80;
  defaultGlobalVolume = 256;
  cadrel::CopyName(names[0], NameLength, data + 4, 32);
  for (uint32_t i = 0; i < 16; ++i) {
    channelSettings[i].flags = 0;
    channelSettings[i].volume = 64;
    channelSettings[i].pan = ((data[76 + i] & 0x0F) << 4) + 8u;
  }
  if (messageLength > 0) {
    const uint32_t n = messageLength < size - 98 ? messageLength : size - 98;
    songMessage = static_cast<char *>(calloc(n + 1, 1));
    if (songMessage) memcpy(songMessage, data + 98, n);
  }
  const uint64_t orderBlock = 98 + messageLength;
  const uint32_t lastOrder = image.u8(orderBlock + 257);
  for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i <= lastOrder ? image.u8(orderBlock + i) : uint8_t{OrderEnd};
  restartPos = image.u8(orderBlock + 258);

  uint64_t pos = headerLength;
  for (uint32_t p = 0; p < 256; ++p) {
    const uint32_t patternSize = image.le16(orderBlock + 259 + 2 * p);
    if (patternSize == 0) continue;
    if (p >= MaxPatterns || patternSize < 2) {
      pos += patternSize;
      continue;
    }
    if (pos + patternSize >= size) return true;
    uint32_t rows = (patternSize - 2) / 64;
    if (rows == 0) {
      pos += patternSize;
      continue;
    }
    rows = rows < 16 ? 16 : rows > 256 ? 256 : rows;
    _MODCOMMAND *cells = AllocatePattern(rows, 16);
    if (cells == nullptr) return true;
    patterns[p] = cells;
    patternRows[p] = static_cast<uint16_t>(rows);
    uint32_t breakRow = data[pos];
    const uint32_t bytes = patternSize - 2 < 64 * rows ? patternSize - 2 : 64 * rows;
    const uint8_t *in = data + pos + 2;
    for (uint32_t i = 0; i < bytes / 4; ++i, in += 4) {
      _MODCOMMAND &c = cells[i];
      if (in[0]) {
        c.note = static_cast<uint8_t>(in[0] + 36);
        c.instrument = static_cast<uint8_t>(in[1] + 1);
      }
      const uint8_t v = in[2] & 0x0F;
      if (v) {
        c.volumeCommand = VolSetVolume;
        c.volume = v == 1 ? 0 : static_cast<uint8_t>(4 * v);
      }
      const uint8_t x = in[3] & 0x0F;
      switch (in[3] >> 4) {
        case 0x1:
          c.command = CmdPortamentoUp;
          c.param = x;
          break;
        case 0x2:
          c.command = CmdPortamentoDown;
          c.param = x;
          break;
        case 0x3:
          c.command = CmdTonePortamento;
          c.param = static_cast<uint8_t>(4 * x);
          break;
        case 0x4:
          c.command = CmdRetrigger;
          c.param = static_cast<uint8_t>(6 / (x + 1) + 1);
          break;
        case 0x5:
          c.command = CmdVibrato;
          c.param = x;
          break;
        case 0x6:
          c.command = CmdVibrato;
          c.param = static_cast<uint8_t>(x << 4);
          break;
        case 0x7:
          c.command = CmdVolumeSlide;
          c.param = static_cast<uint8_t>(x << 4);
          break;
        case 0x8:
          c.command = CmdVolumeSlide;
          c.param = x;
          break;
        case 0xA:
          c.volumeCommand = VolSetVolume;
          c.volume = static_cast<uint8_t>(4 * x + 4);
          break;
        case 0xB:
          c.command = CmdPanning;
          c.param = static_cast<uint8_t>(x << 4);
          break;
        case 0xF:
          c.command = CmdSpeed;
          c.param = x;
          break;
        default:
          if (breakRow != 0 && i / 16 == breakRow + 1 && breakRow + 1 != rows - 1) {
            c.command = CmdPatternBreak;
            c.param = 0;
            breakRow = 0;
          }
          break;
      }
    }
    pos += patternSize;
  }

  if (!image.has(pos, 8)) return true;
  const uint8_t *map = data + pos;
  pos += 8;
  for (uint32_t i = 0; i < 64; ++i) {
    if (!(map[i / 8] & (1 << (i & 7)))) continue;
    if (!image.has(pos, 48)) break;
    const cadrel::Image h = image.sub(pos, 48);
    sampleCount = i + 1;
    _MODINSTRUMENT &s = samples[i + 1];
    cadrel::CopyName(names[i + 1], NameLength, h.data, 32);
    const uint32_t stored = h.le32(32);
    s.length = stored;
    s.loopStart = h.le32(38);
    s.loopEnd = h.le32(42);
    s.fineTune = 0;
    s.baseFrequency = 16726;
    s.globalVolume = 64;
    s.volume = static_cast<uint16_t>(h.u8(37) * 16);
    s.flags = 0;
    if (s.length > 3 && image.left(pos + 48) > 4) {
      if (h.u8(46) & 1) {
        s.flags |= Chn16Bit;
        s.length /= 2;
        s.loopStart /= 2;
        s.loopEnd /= 2;
      }
      if ((h.u8(47) & 8) && s.loopEnd >= 5) s.flags |= ChnLoop;
      ReadSample(&s, (s.flags & Chn16Bit) ? SampPcm16S : SampPcm8S, data + pos + 48,
                 static_cast<uint32_t>(size - pos - 48));
    }
    pos += 48ull + stored;
  }
  return true;
}

bool CSoundFile::ReadDSM(const uint8_t *data, uint32_t size) {
  const cadrel::Image image(data, size);
  if (data == nullptr || size < 1024 || !image.matches(0, "RIFF")) return false;
  const uint64_t riffLength = image.le32(4), songLength = image.le32(16);
  if (riffLength < 1024 || riffLength + 8 > size || !image.matches(8, "DSMF") || !image.matches(12, "SONG") ||
      songLength > size)
    return false;
  type = TypeDsm;
  const uint32_t channels = image.le16(62);
  channelCount = channels < 4 ? 4 : channels > 16 ? 16 : channels;
  sampleCount = image.le16(58) > MaxSamples - 1 ? MaxSamples - 1 : image.le16(58);
  defaultSpeed = data[66];
  defaultTempo = data[67];
  const uint32_t gv = data[64] * 4u;
  defaultGlobalVolume = gv == 0 || gv > 256 ? 256 : gv;
  songPreAmp = data[65] & 0x7F;
  const uint32_t orderCount = image.le16(56);
  for (uint32_t i = 0; i < MaxOrders; ++i) orders[i] = i < orderCount && i < 128 ? data[84 + i] : uint8_t{OrderEnd};
  for (uint32_t i = 0; i < 16; ++i) channelSettings[i].pan = data[68 + i] <= 128 ? data[68 + i] * 2u : 128;
  cadrel::CopyName(names[0], NameLength, data + 20, 28);

  uint64_t pos = 20 + songLength;
  uint32_t patternNumber = 0, sampleNumber = 1;
  while (pos < static_cast<uint64_t>(size) - 8) {
    const uint64_t length = image.le32(pos + 4);
    if (image.matches(pos, "PATT")) {
      const uint64_t end = pos + 8 + length;
      if (end >= size) break;
      if (patternNumber < MaxPatterns) {
        _MODCOMMAND *cells = AllocatePattern(64, channelCount);
        if (cells == nullptr) break;
        patterns[patternNumber] = cells;
        patternRows[patternNumber] = 64;
        uint64_t q = pos + 8;
        uint32_t row = 0;
        while (row < 64 && q + 2 <= end) {
          const uint8_t flag = data[q++];
          if (flag == 0) {
            ++row;
            continue;
          }
          _MODCOMMAND &c = cells[row * channelCount + (flag & 0x0F) % channelCount];
          if ((flag & 0x80) && q < end) {
            const uint8_t n = data[q++];
            if (n) c.note = n <= 108 ? static_cast<uint8_t>(n + 12) : n;
          }
          if ((flag & 0x40) && q < end) c.instrument = data[q++];
          if ((flag & 0x20) && q < end) {
            c.volumeCommand = VolSetVolume;
            c.volume = data[q++];
          }
          if ((flag & 0x10) && q + 2 <= end) {
            const uint8_t e = data[q++], p = data[q++];
            int effect = -1;
            uint8_t param = p;
            if (e == 8) {
              switch (p >> 4) {
                case 0:
                  effect = 8;
                  param = static_cast<uint8_t>(p << 4);
                  break;
                case 1:
                  effect = 0x0A;
                  param = static_cast<uint8_t>((p & 0x0F) << 4);
                  break;
                case 2:
                  effect = 0x0E;
                  param = 0xA0 | (p & 0x0F);
                  break;
                case 3:
                  effect = 0x0E;
                  param = 0x10 | (p & 0x0F);
                  break;
                case 4:
                  effect = 0x0E;
                  param = 0x20 | (p & 0x0F);
                  break;
                default: break;
              }
            } else if (e == 0x11 || e == 0x12) {
              effect = e & 0x0F;
            } else if (e == 0x13) {
              effect = 33;
              param = 0x91;
            } else if (e >= 0x20 && e <= 0x2F) {
              effect = 9;
            }
            c.param = param;
            if (effect >= 0) {
              c.command = static_cast<uint8_t>(effect);
              ConvertModCommand(&c);
            }
          }
        }
      }
      // Patterns past the 240th have no place in the song: their chunks are stepped over.
      ++patternNumber;
    } else if (image.matches(pos, "INST") && sampleNumber <= sampleCount) {
      if (pos + length >= static_cast<uint64_t>(size) - 8) break;
      const cadrel::Image h = image.sub(pos, 72);
      _MODINSTRUMENT &s = samples[sampleNumber];
      cadrel::CopyName(names[sampleNumber], NameLength, h.data + 44, 28);
      cadrel::CopyName(s.name, sizeof(s.name), h.data + 8, 13);
      s.globalVolume = 64;
      s.baseFrequency = h.le16(40);
      s.flags = (h.u8(21) & 1) ? uint16_t{ChnLoop} : uint16_t{0};
      s.length = h.le32(24);
      s.loopStart = h.le32(28);
      s.loopEnd = h.le32(32);
      s.volume = static_cast<uint16_t>(h.u8(23) > 64 ? 256 : h.u8(23) * 4);
      if (pos + 72 < size) {
        ReadSample(&s, (h.u8(21) & 2) ? SampPcm8S : SampPcm8U, data + pos + 72, static_cast<uint32_t>(size - pos - 72));
      }
      ++sampleNumber;
    } else {
      break;
    }
    pos += 8 + length;
  }
  return true;
}
