// PSM modules ("PSM " "FILE"): DSMP samples, PBOD patterns named by 4-byte identifiers, and a SONG whose
// play list orders them.
#include <string.h>

#include "cadrel_song.h"
#include "image.h"

using cadrel::Image;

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

  uint64_t song = 0, songLength = 0;
  uint64_t bodies[MaxPatterns], bodyLengths[MaxPatterns];
  uint32_t patternCount = 0;
  for (uint64_t pos = 12; image.has(pos, 8);) {
    const uint64_t length = image.le32(pos + 4), body = pos + 8;
    if (length >= static_cast<uint64_t>(size) - 8 || !image.has(body, length)) break;
    if (length != 0) {
      if (image.matches(pos, "SONG") && song == 0 && length > 18) {
        song = body;
        songLength = length;
      } else if (image.matches(pos, "PBOD") && length > 11 && patternCount < MaxPatterns) {
        bodies[patternCount] = body;
        bodyLengths[patternCount++] = length;
      } else if (image.matches(pos, "TITL")) {
        const uint64_t skip = image.u8(body) == 0 ? 1 : 0;
        image.name(names[0], NameLength, body + skip, length - skip < 31 ? length - skip : 31);
      } else if (image.matches(pos, "DSMP") && length > 95 && sampleCount < MaxSamples - 1) {
        const uint32_t n = ++sampleCount;
        _MODINSTRUMENT &s = samples[n];
        image.name(names[n], NameLength, body + 13, 31);
        s.baseFrequency = image.le32(body + 73);
        s.length = image.le32(body + 54);
        s.loopStart = image.le32(body + 58);
        if (s.loopStart) --s.loopStart;
        s.loopEnd = image.le32(body + 62);
        s.globalVolume = 64;
        s.pan = 128;
        s.volume = static_cast<uint16_t>(2 * image.u8(body + 68) + 2);
        if (image.u8(body) & 0x80) s.flags |= ChnLoop;
        if (length - 96 < 4 || s.length < 4) {
          s.length = 0;
        } else {
          ReadSample(&s, SampPcm8D, data + body + 96, static_cast<uint32_t>(length - 96));
        }
      }
    }
    pos = body + length;
  }

  if (song != 0 && image.u8(song + 10) >= 2 && image.u8(song + 10) <= 32) {
    channelCount = image.u8(song + 10);
    for (uint64_t q = song + 11; q + 8 <= song + songLength;) {
      const uint64_t length = image.le32(q + 4), body = q + 8;
      if (body + length > song + songLength) break;
      if (image.matches(q, "OPLH") && length > 31) {
        auto isPattern = [&](uint64_t at) {
          for (uint32_t j = 0; j < patternCount; ++j) {
            if (image.le32(at) == image.le32(bodies[j] + 4)) return static_cast<int>(j);
          }
          return -1;
        };
        int64_t p = static_cast<int64_t>(length) - 8;
        for (; p + 5 >= 6; p -= 5) {
          const uint64_t at = body + static_cast<uint64_t>(p);
          if (isPattern(at) >= 0) continue;
          const uint8_t speed = image.u8(at + 1), tempo = image.u8(at + 3);
          if (speed >= 1 && speed <= 16 && tempo >= 65 && tempo <= 191) {
            defaultSpeed = speed;
            defaultTempo = tempo;
            break;
          }
        }
        if (p < 0) p = 0;
        uint32_t orderCount = 0;
        for (; static_cast<uint64_t>(p) + 5 < length && orderCount < MaxOrders; p += 5) {
          const int j = isPattern(body + static_cast<uint64_t>(p));
          if (j >= 0) orders[orderCount++] = static_cast<uint8_t>(j);
        }
      }
      q = body + length;
    }
  }

  for (uint32_t j = 0; j < patternCount; ++j) {
    const uint64_t body = bodies[j];
    const uint64_t dataLength = image.le32(body) < bodyLengths[j] - 12 ? image.le32(body) : bodyLengths[j] - 12;
    uint32_t rows = image.le16(body + 8);
    if (rows < 64 || rows > 256) rows = 64;
    _MODCOMMAND *cells = AllocatePattern(rows, channelCount);
    if (cells == nullptr) break;
    patterns[j] = cells;
    patternRows[j] = static_cast<uint16_t>(rows);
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
        const uint8_t e = data[q], p = data[q + 1];
        q += 2;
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
    }
  }
  return true;
}
